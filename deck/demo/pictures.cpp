// pictures.cpp - the deck's drawn slides: the overview that serves as
// the section menu, the reading page and its masked and degraded versions,
// the result charts and the slides of text.
#include "deck/demo/internal.h"

#include "slides/menu.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>

namespace demo {

// ---- Overview ---------------------------------------------------------------------------

namespace {

// demoMenuBoxes asks menuLayout for kOverviewSections sections, so raising either constant alone
// has to stop the build here.
static_assert(kMenuMaxSections == kOverviewSections, "a box for every section of the menu");

// Where a section's texts begin, from its box's left edge, and how far they
// keep from its icon.
constexpr int kSectionTextX = 78;
constexpr int kIconGap = 16;
// Room below this after a narrow box's title leaves its subtitle out.
constexpr int kShortestSubtitle = 40;

// The left edge of the icon drawSectionIcon draws centred on cx.
int iconLeft(int section, int cx) { return section < 4 ? cx - 66 : cx - 17; }

// Small pictures at the right of each band, hinting at the section.
void drawSectionIcon(RgbImage& image, int section, int cx, int cy, uint32_t colour) {
    switch (section) {
    case 0:  // lines of text with the window over a few words
        for (int i = 0; i < 4; ++i) {
            int y = cy - 24 + i * 16;
            // Words are 13 wide with gaps of 4. The last one starts at cx + 59 and so ends at cx +
            // 72, further out than the loop's limit suggests.
            for (int x = cx - 60; x < cx + 60; x += 17) fillRect(image, x, y, x + 13, y + 5, rgb(150, 156, 164));
        }
        fillCircle(image, cx - 8, cy - 4, 22, colour, 0.25);
        break;
    case 1: {  // a fine checkerboard, sharp only in the middle
        // This icon is composed pixel by pixel, so its corner and size are first turned from
        // design units into image pixels. Dividing tx and ty by frame.scale below turns them back.
        const int left = int(std::lround(pixelX(cx - 60))), top = int(std::lround(pixelY(cy - 35)));
        const int width = int(std::lround(pixels(120))), height = int(std::lround(pixels(70)));
        RgbImage tile = makeImage(width, height, kWhite);
        for (int ty = 0; ty < height; ++ty)
            for (int tx = 0; tx < width; ++tx)
                if ((int(tx / frame.scale) / 6 + int(ty / frame.scale) / 6) % 2) tile.at(tx, ty) = colour;
        // The blur works on a copy because the sharp tile is still needed for the middle and for
        // the blend around it.
        RgbImage blurred = tile;
        blurImage(blurred, 3, 2);
        for (int ty = 0; ty < height; ++ty)
            for (int tx = 0; tx < width; ++tx) {
                int x = left + tx, y = top + ty;
                // These pixels are written straight into the image, so the ones outside it have to
                // be skipped here.
                if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
                double d = std::hypot(tx / frame.scale - 60.0, ty / frame.scale - 35.0);
                // Within 22 units of the tile's centre the pixel stays sharp, and over the next 6
                // it fades to the blurred one: at d = 25 the two mix half and half, from d = 28 on
                // only the blurred one counts.
                image.at(x, y) =
                    d < 22 ? tile.at(tx, ty) : mix(tile.at(tx, ty), blurred.at(tx, ty), std::min(1.0, (d - 22) / 6));
            }
        break;
    }
    case 2:  // picture, blank, changed picture
        for (int i = 0; i < 3; ++i) {
            int x = cx - 66 + i * 46;
            fillRect(image, x, cy - 18, x + 40, cy + 18, kWhite);
            strokeRect(image, x, cy - 18, x + 40, cy + 18, 1.5, rgb(120, 128, 136));
            // The middle frame keeps only its outline and so reads as the blank.
            if (i != 1) {
                fillCircle(image, x + 13, cy - 3, 7, colour);
                // The disc is the same in both pictures. The block alone turns from grey to the
                // section's colour, which makes it the change to find.
                fillRect(image, x + 22, cy + 2, x + 34, cy + 12, i == 0 ? rgb(120, 128, 136) : colour);
            }
        }
        break;
    case 3:  // many alike, one different
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 6; ++c) {
                bool odd = r == 1 && c == 4;
                fillCircle(image, cx - 55 + c * 22, cy - 33 + r * 22, 7, odd ? rgb(196, 71, 61) : rgb(78, 154, 91));
            }
        break;
    default:  // a tick
        drawPolyline(image, {{cx - 14.0, cy + 0.0}, {cx - 3.0, cy + 11.0}, {cx + 18.0, cy - 12.0}}, 5, colour);
        break;
    }
}

}  // namespace

// The order of the sections matters: a section's index also picks its number, its colour from
// kSeries and its case in drawSectionIcon, so moving a title here means moving its icon there.
OverviewText demoOverviewText() {
    return {"Gaze-contingent displays",
            "Overview of the talk",
            {{"Reading with a moving window", "How much text do we take in during one fixation?"},
             {"Multiresolution displays", "Peripheral degradation, and when it goes unnoticed"},
             {"Change blindness and flicker", "Why large changes between two glances are missed"},
             {"Visual search and window size", "Easy and hard search, features and conjunctions"},
             {"Summary and outlook", "What the displays tell us"}}};
}

// The boxes come from menuLayout at the deck's own size instead of being set here, so a change to
// that layout reaches the drawn overview too. The RECT's whole numbers become the doubles
// drawOverview takes.
std::vector<MenuBox> demoMenuBoxes() {
    const MenuLayout menu = menuLayout(kDeckWidth, kDeckHeight, kOverviewSections, nullptr, -1, true);
    std::vector<MenuBox> boxes;
    for (int s = 0; s < menu.sections; ++s) {
        const RECT& b = menu.section[s].box;
        boxes.push_back({double(b.left), double(b.top), double(b.right), double(b.bottom)});
    }
    return boxes;
}

// All positions inside a band follow from its box, so the function can draw with other texts and
// boxes than the demo's. Box heights decide between two layouts: title above subtitle, or both on
// one line.
RgbImage drawOverview(const OverviewText& text, const std::vector<MenuBox>& boxes) {
    RgbImage image = frameImage(kWhite);
    const int right = frame.designWidth - 40;
    // Rows above the first band: whitened with the rest during the highlight.
    FittedText caption = fitText(kFontSans, 16, 12, text.caption, 320);
    // The caption is fitted first, since the heading gets what it leaves. A caption 100 wide takes
    // 124 with its gap; an empty one takes nothing, not even the gap, and the heading may run to
    // the right margin.
    int captionWidth = caption.text.empty() ? 0 : measureText(kFontSans, caption.size, caption.text).width + 24;
    FittedText heading = fitText(kFontSansBold, 26, 16, text.heading, right - 40 - captionWidth);
    drawText(image, kFontSansBold, heading.size, kHeading, heading.text, 40, 8);
    drawText(image, kFontSans, caption.size, kMuted, caption.text, right, 16, kAlignRight);
    fillRect(image, 40, 44, right, 46, kAccent);
    // The shortest of the three counts ends the loop, so a missing text or a missing box drops
    // that band and nothing is read past either list.
    for (int s = 0; s < kOverviewSections && s < text.sectionCount && s < int(boxes.size()); ++s) {
        const MenuBox& b = boxes[size_t(s)];
        // The rounded background takes the box's fractions as they are, while the stripe, badge
        // and texts are placed on whole units.
        int top = int(std::lround(b.top)), bottom = int(std::lround(b.bottom));
        int left = int(std::lround(b.left)), boxRight = int(std::lround(b.right));
        int centreY = (top + bottom) / 2;
        uint32_t colour = kSeries[s];
        fillRoundedRect(image, b.left, b.top, b.right, b.bottom, 8, mix(kWhite, colour, 0.09));
        fillRect(image, left, top + 8, left + 5, bottom - 8, colour);
        const OverviewSection& e = text.sections[s];
        // Stacked texts start 27 above the centre and the subtitle 5 below it, which needs height.
        // A box less than 70 high puts the subtitle beside the title, with a smaller badge.
        bool narrow = bottom - top < 70;
        int radius = narrow ? 17 : 21;
        fillCircle(image, left + 44, centreY, radius, colour);
        drawSymbol(image, kFontSansBold, narrow ? 18 : 22, kWhite, std::to_string(s + 1), left + 44, centreY);
        // The texts end short of the icon, whatever their length.
        int iconX = narrow ? boxRight - 26 : boxRight - 80;
        int textX = left + kSectionTextX;
        // In a tall box of section 0 the icon's left edge is boxRight - 146, so with the gap of 16
        // and the texts at left + 78 the room is the box's width less 240: a box 700 wide leaves
        // 460.
        int room = iconLeft(s, iconX) - kIconGap - textX;
        if (narrow) {
            FittedText title = fitText(kFontSansBold, 23, 14, e.title, room);
            TextBox box = measureText(kFontSansBold, title.size, title.text);
            int y = centreY - box.height / 2 - 1;
            drawText(image, kFontSansBold, title.size, kInk, title.text, textX, y);
            // Here left means the room that remains beside the title and hides the box edge of the
            // same name. With a room of 500 and a title 300 wide it is 500 - 300 - 18 = 182.
            int left = room - box.width - 18;
            FittedText subtitle = fitText(kFontSans, 16, 12, e.subtitle, left);
            // A subtitle squeezed into less than kShortestSubtitle would be unreadable, so the
            // title then stands alone.
            if (!e.subtitle.empty() && left >= kShortestSubtitle) {
                TextBox small = measureText(kFontSans, subtitle.size, subtitle.text);
                // Both texts share a baseline: the smaller one is lowered by the difference of the
                // ascents, for example by 6 when they are 20 and 14.
                drawText(image, kFontSans, subtitle.size, kMuted, subtitle.text, textX + box.width + 18,
                         y + box.ascent - small.ascent);
            }
        } else {
            FittedText title = fitText(kFontSansBold, 24, 14, e.title, room);
            if (e.subtitle.empty()) {
                // A title alone stands in the middle of its box.
                TextBox box = measureText(kFontSansBold, title.size, title.text);
                drawText(image, kFontSansBold, title.size, kInk, title.text, textX, centreY - box.height / 2);
            } else {
                drawText(image, kFontSansBold, title.size, kInk, title.text, textX, centreY - 27);
                // The subtitle is drawn one unit further right than the title, so it has one unit
                // less to fill.
                FittedText subtitle = fitText(kFontSans, 16, 12, e.subtitle, room - 1);
                drawText(image, kFontSans, subtitle.size, kMuted, subtitle.text, textX + 1, centreY + 5);
            }
        }
        drawSectionIcon(image, s, iconX, centreY, colour);
    }
    return image;
}

// ---- The reading page -------------------------------------------------------------------

namespace {

constexpr const char* kReadingText =
    "When we read, our eyes do not glide smoothly along the line of print. They move in quick jumps, "
    "called saccades, and pause for about a quarter of a second on most words. The text is taken in "
    "during these pauses, yet only a few letters around the point of fixation are seen sharply. "
    "How many letters does a reader use on each fixation? A gaze-contingent display can tell: it "
    "changes the text outside a window that moves with the eyes. A large enough window goes "
    "unnoticed.";

// Digits count as letters too, so the masked page would hide them as well. Only ASCII is covered:
// a byte of an accented letter would pass unmasked.
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

}  // namespace

// Fills each line with as many whole words as fit in kTextColumns characters. Words are not split,
// so one longer than that would get an overlong line of its own. The text must have single spaces:
// a second one in a row would be added to the line as an empty word.
std::vector<std::string> readingLines() {
    std::vector<std::string> lines;
    std::string line, word;
    // A word is placed when the space after it is met, so the added space is what brings the last
    // word in.
    std::string text = std::string(kReadingText) + " ";
    for (char c : text) {
        if (c != ' ') {
            word += c;
            continue;
        }
        // The 1 is the space between the line and the new word: 40 characters and a word of 7 need
        // 48 columns. An empty line takes any word, so no empty line is ever stored.
        if (!line.empty() && line.size() + 1 + word.size() > size_t(kTextColumns)) {
            lines.push_back(line);
            line.clear();
        }
        line += (line.empty() ? "" : " ") + word;
        word.clear();
    }
    // The loop stores a line only when the next word does not fit, which leaves the last line to
    // be stored here.
    if (!line.empty()) lines.push_back(line);
    return lines;
}

// Version 1 masks the letters, version 2 blurs the page, and any other value gives the plain text.
// In all of them each character has the same cell, so the versions can be swapped or combined
// without the text shifting.
RgbImage drawReadingPage(int version) {
    RgbImage image = frameImage(kWhite);
    std::vector<std::string> lines = readingLines();
    for (size_t l = 0; l < lines.size(); ++l)
        for (size_t i = 0; i < lines[l].size(); ++i) {
            char c = lines[l][i];
            // A space needs no drawing, and since positions come from the index i the next word
            // still lands in its right column.
            if (c == ' ') continue;
            // The masked page keeps word spaces and punctuation and puts an x
            // in place of every letter, as in moving-window experiments.
            if (version == 1 && isLetter(c)) c = 'x';
            // Characters are drawn one at a time at multiples of kTextCell, not as a whole line,
            // so rounding in the font's own advance cannot add up and move the later columns.
            drawText(image, kFontMono, kTextSize, rgb(17, 17, 17), std::string(1, c), kTextLeft + int(i) * kTextCell,
                     kTextTop + int(l) * kTextLineStep);
        }
    // The degraded page keeps the shapes of words and lines but not their
    // letters, as the periphery sees them.
    if (version == 2) blurImage(image, 3, 3);
    return image;
}

// ---- Charts -----------------------------------------------------------------------------

namespace {

// Works on the value as a whole number of its last decimal place, so rounding carries into the
// whole part: 11.96 with one decimal becomes 120 and then "12.0". The scaled value has to fit in a
// long.
std::string formatNumber(double v, int decimals) {
    long scale = 1;
    for (int i = 0; i < decimals; ++i) scale *= 10;
    long n = std::lround(v * double(scale));
    // The sign is taken from the rounded number, so -0.04 with one decimal gives "0.0" without a
    // minus. It is kept apart because the whole part of -0.5 is 0 and would lose it.
    std::string sign = n < 0 ? "-" : "";
    n = std::labs(n);
    char digits[32];
    auto r = std::to_chars(digits, digits + sizeof digits, n / scale);
    std::string text = sign + std::string(digits, r.ptr);
    if (decimals > 0) {
        std::string fraction = std::to_string(n % scale);
        text += '.';
        // Puts back the zeros that a fraction loses as a number: 12.05 with two decimals leaves 5
        // after the division by 100, which has to be written "05".
        text.append(size_t(decimals) - fraction.size(), '0');
        text += fraction;
    }
    return text;
}

struct Series {
    const char* name;
    // One value for every category of the chart, in the same order. drawSeries indexes by
    // category, so a shorter list would be read past its end; the same goes for errors when it is
    // not empty.
    std::vector<double> values;
    std::vector<double> errors;  // standard errors, or empty
};

struct Bracket {
    int from, to;  // categories
    const char* label;
};

// The table below fills this struct by position, so a field inserted or moved here needs the same
// change in every entry.
struct Chart {
    const char* title;
    const char* subtitle;
    const char* yLabel;
    const char* xLabel;
    std::vector<const char*> categories;
    std::vector<Series> series;
    // yMax must not be zero, as plotY divides by it, and yStep must be above zero, or the tick
    // loop in drawChartFrame would not end.
    double yMax, yStep;
    int tickDecimals;
    // Line charts draw no value labels, whatever is set here; the suffix is likewise used on bars
    // only.
    int valueDecimals;  // labels on bars; -1 for none
    const char* valueSuffix;
    bool lines;
    double reference;   // dashed line at this value, below 0 for none
    bool colourPerBar;  // one series, a colour for every category
    std::vector<Bracket> brackets;
};

// Titles, axes, categories and series first; then the y axis's top and
// step, the decimals of its ticks and of the bar labels (-1: none), their
// suffix, lines or bars, a dashed reference value (-1: none), a colour for
// every bar, and significance brackets.
// clang-format off
const Chart kCharts[] = {
    // kChartQuartile
    {"Noticing the degradation", "Trials in which observers reported blur, by window size",
     "Degradation noticed (% of trials)", "Window size quartile (Q1: smallest windows)",
     {"Q1", "Q2", "Q3", "Q4"},
     {{"Strong blur", {86, 64, 41, 22}, {4, 5, 5, 4}}, {"Mild blur", {55, 33, 17, 8}, {5, 5, 4, 3}}},
     100, 20, 0, 0, "%", false, -1, false, {}},
    // kChartMatchMismatch
    {"Matched and mismatched resolution", "Fixation durations during free viewing of scenes",
     "Mean fixation duration (ms)", "Display",
     {"Full resolution", "Matched falloff", "Mismatched falloff"},
     {{"", {248, 255, 301}, {6, 7, 9}}},
     350, 50, 0, 0, "", false, -1, true, {{0, 1, "n.s."}, {1, 2, "p < .001"}}},
    // kChartSingleDual
    {"Detection under single and dual task", "Was the periphery degraded? Reports by eccentricity of the edge",
     "Degradation detected (% of trials)", "Eccentricity where degradation begins (degrees)",
     {"2", "4", "6", "8", "10"},
     {{"Single task", {96, 81, 58, 34, 17}, {}}, {"Dual task (search)", {88, 52, 27, 12, 6}, {}}},
     100, 20, 0, -1, "", true, -1, false, {}},
    // kChartChess
    {"Finding the change on the board", "Time until observers named the changing piece",
     "Detection time (s)", "Position",
     {"Game positions", "Random positions"},
     {{"Novices", {11.6, 12.3}, {0.9, 1.0}}, {"Experts", {5.2, 10.4}, {0.5, 0.9}}},
     14, 2, 0, 1, " s", false, -1, false, {}},
    // kChartAbsEasy
    {"Easy search: X among O", "Search time by window diameter",
     "Search time (ms)", "Window diameter (degrees of visual angle)",
     {"2", "4", "6", "8", "no window"},
     {{"", {1180, 820, 690, 650, 640}, {45, 30, 25, 22, 20}}},
     1400, 200, 0, 0, "", false, -1, false, {}},
    // kChartRelEasy
    {"Easy search: cost of the window", "Search time relative to viewing without a window (dashed)",
     "Relative search time (%)", "Window diameter (degrees of visual angle)",
     {"2", "4", "6", "8", "no window"},
     {{"", {184, 128, 108, 102, 100}, {}}},
     200, 25, 0, 0, "%", false, 100, false, {}},
    // kChartAbsHard
    {"Hard search: X among K, Y, V and Z", "Search time by window diameter",
     "Search time (ms)", "Window diameter (degrees of visual angle)",
     {"2", "4", "6", "8", "no window"},
     {{"", {4850, 3620, 3100, 2950, 2900}, {180, 140, 120, 110, 110}}},
     6000, 1000, 0, 0, "", false, -1, false, {}},
    // kChartRelHard
    {"Hard search: cost of the window", "Search time relative to viewing without a window (dashed)",
     "Relative search time (%)", "Window diameter (degrees of visual angle)",
     {"2", "4", "6", "8", "no window"},
     {{"", {167, 125, 107, 102, 100}, {}}},
     200, 25, 0, 0, "%", false, 100, false, {}},
    // kChartWinres1
    {"Feature search and window size", "Colour, shape and orientation targets",
     "Search time (ms)", "Window diameter (pixels)",
     {"87", "174", "261", "348", "no window"},
     {{"Colour", {820, 610, 560, 540, 530}, {}}, {"Shape", {1450, 1010, 820, 760, 740}, {}},
      {"Orientation", {1290, 930, 780, 720, 700}, {}}},
     1600, 200, 0, -1, "", true, -1, false, {}},
    // kChartWinres2
    {"Conjunction search and window size", "Targets defined by two features",
     "Search time (ms)", "Window diameter (pixels)",
     {"87", "174", "261", "348", "no window"},
     {{"Colour + shape", {2350, 1780, 1550, 1480, 1450}, {}},
      {"Colour + orientation", {2200, 1650, 1420, 1360, 1330}, {}},
      {"Shape + orientation", {2900, 2250, 1960, 1850, 1800}, {}}},
     3200, 400, 0, -1, "", true, -1, false, {}},
    // kChartWinres3
    {"Smallest window without a cost", "Window at which search is within 10% of no window",
     "Critical window diameter (pixels)", "Search display",
     {"Colour", "Shape", "Orient.", "Col.+sh.", "Col.+or.", "Sh.+or."},
     {{"", {170, 250, 230, 290, 280, 320}, {12, 15, 14, 16, 16, 18}}},
     400, 50, 0, 0, "", false, -1, true, {}},
    // kChartWinres4
    {"Fixation duration and window size", "Longer fixations in small windows",
     "Mean fixation duration (ms)", "Window diameter (pixels)",
     {"87", "174", "261", "348", "no window"},
     {{"Feature search", {268, 236, 221, 215, 212}, {}}, {"Conjunction search", {291, 254, 238, 231, 229}, {}}},
     320, 40, 0, -1, "", true, -1, false, {}},
    // kChartWinres5
    {"Fixations per search", "Small windows need more fixations",
     "Fixations until the target was found", "Window diameter (pixels)",
     {"87", "174", "261", "348", "no window"},
     {{"Feature search", {4.8, 3.1, 2.6, 2.4, 2.3}, {}}, {"Conjunction search", {9.6, 6.9, 5.8, 5.4, 5.2}, {}}},
     12, 2, 0, -1, "", true, -1, false, {}},
    // kChartWinres6
    {"Saccade amplitude and window size", "Saccades shrink with the window",
     "Mean saccade amplitude (degrees)", "Window diameter (pixels)",
     {"87", "174", "261", "348", "no window"},
     {{"Feature search", {3.1, 5.2, 6.8, 7.5, 7.9}, {}}, {"Conjunction search", {2.6, 4.1, 5.3, 5.9, 6.2}, {}}},
     10, 2, 0, -1, "", true, -1, false, {}},
};
// clang-format on

constexpr int kPlotLeft = 128, kPlotRight = 744, kPlotTop = 150, kPlotBottom = 480;

// Maps 0 to the bottom axis and yMax to the top of the plot, with larger values giving smaller y:
// 50 of 100 lands at 480 - 330 * 50 / 100 = 315. Nothing is clamped, so yMax has to leave room for
// values and their error bars.
double plotY(const Chart& c, double v) { return kPlotBottom - (kPlotBottom - kPlotTop) * v / c.yMax; }

void drawDashed(RgbImage& image, double x0, double x1, double y, uint32_t colour) {
    // Dashes are 8 long with gaps of 6, and one that would pass x1 is cut short there.
    for (double x = x0; x < x1; x += 14) drawLine(image, x, y, std::min(x + 8, x1), y, 2, colour);
}

void drawLegend(RgbImage& image, const Chart& c) {
    // A single series needs no key, and the charts that have just one leave its name empty.
    if (c.series.size() < 2) return;
    int x = kPlotRight;
    // Right-aligned: measure from the last entry back.
    for (size_t i = c.series.size(); i-- > 0;) {
        int w = measureText(kFontSans, 15, c.series[i].name).width;
        x -= w;
        drawText(image, kFontSans, 15, kInk, c.series[i].name, x, 112);
        // The key of either kind fits in the 18 units from the new x, which leaves 6 before the
        // name. The further 22 taken off below separate this entry from the one to its left.
        x -= 24;
        if (c.lines) {
            drawLine(image, x, 122, x + 18, 122, 3, kSeries[i]);
            fillCircle(image, x + 9, 122, 4.5, kSeries[i]);
        } else {
            fillRect(image, x + 3, 115, x + 17, 129, kSeries[i]);
        }
        x -= 22;
    }
}

// The grid, the y axis's ticks and the labels of both axes.
void drawChartFrame(RgbImage& image, const Chart& c, double groupWidth) {
    // The small allowance keeps the top tick when repeated adding of a fractional step ends a hair
    // above yMax.
    for (double v = 0; v <= c.yMax + 1e-9; v += c.yStep) {
        int y = int(std::lround(plotY(c, v)));
        // No grid line at zero, because renderChart draws the horizontal axis there at the end.
        if (v > 0) fillRect(image, kPlotLeft, y, kPlotRight, y + 1, kGridLine);
        std::string label = formatNumber(v, c.tickDecimals);
        TextBox box = measureText(kFontSans, 15, label);
        drawText(image, kFontSans, 15, kMuted, label, kPlotLeft - 10, y - box.height / 2, kAlignRight);
    }
    drawTextUp(image, kFontSans, 16, kMuted, c.yLabel, 46, (kPlotTop + kPlotBottom) / 2);
    for (size_t k = 0; k < c.categories.size(); ++k) {
        // Categories share the plot's width equally and each label stands in the middle of its
        // share: with five categories a share is 123.2 wide and the first label is centred on 190.
        // drawSeries and drawBrackets use the same formula and must keep to it.
        int cx = int(std::lround(kPlotLeft + groupWidth * (double(k) + 0.5)));
        drawText(image, kFontSans, 16, kInk, c.categories[k], cx, kPlotBottom + 10, kAlignCentre);
    }
    drawText(image, kFontSans, 16, kMuted, c.xLabel, (kPlotLeft + kPlotRight) / 2, kPlotBottom + 44, kAlignCentre);
    // The dashed line is drawn before the series, so bars cover it where they reach above it.
    if (c.reference >= 0) drawDashed(image, kPlotLeft, kPlotRight, plotY(c, c.reference), rgb(120, 128, 136));
}

// An error bar from v - e to v + e at x; the height of its top.
double drawErrorBar(RgbImage& image, const Chart& c, double x, double v, double e) {
    // A larger value has a smaller y, so v + e gives the upper end. For 86 with an error of 4 on a
    // scale to 100 it is plotY of 90, which is 183; the caller places the label and brackets above
    // it.
    double y0 = plotY(c, v + e), y1 = plotY(c, v - e);
    uint32_t ink = rgb(60, 66, 74);
    drawLine(image, x, y0, x, y1, 2, ink);
    drawLine(image, x - 6, y0, x + 6, y0, 2, ink);
    drawLine(image, x - 6, y1, x + 6, y1, 2, ink);
    return y0;
}

// Series s as bars or as a line with points; barTops keeps the highest
// mark of each category, for the brackets above them.
void drawSeries(RgbImage& image, const Chart& c, int s, double groupWidth, std::vector<double>& barTops) {
    const Series& series = c.series[size_t(s)];
    int seriesCount = int(c.series.size());
    std::vector<Point> points;
    for (size_t k = 0; k < c.categories.size(); ++k) {
        double v = series.values[k];
        double x = kPlotLeft + groupWidth * (double(k) + 0.5);
        if (!c.lines) {
            // The bars of one category together fill the middle 66% of its share. With four
            // categories and two series a share is 154 wide and each bar gets 50.82, less the 2
            // units trimmed from either side below.
            double barWidth = groupWidth * 0.66 / seriesCount;
            double x0 = x - groupWidth * 0.33 + barWidth * s;
            // From here on x is the middle of this bar, not of the category, so that the error bar
            // and the label stand over their own bar.
            x = x0 + barWidth / 2;
            // The remainder keeps the index within the first six colours if a chart has more
            // categories than that.
            uint32_t colour = c.colourPerBar ? kSeries[k % 6] : kSeries[size_t(s)];
            fillRect(image, int(std::lround(x0 + 2)), int(std::lround(plotY(c, v))),
                     int(std::lround(x0 + barWidth - 2)), kPlotBottom, colour);
        }
        double top = series.errors.empty() ? plotY(c, v) : drawErrorBar(image, c, x, v, series.errors[k]);
        // Up means a smaller y, so the minimum over all series called so far is the highest mark
        // in the category.
        barTops[k] = std::min(barTops[k], top);
        if (!c.lines && c.valueDecimals >= 0)
            drawText(image, kFontSans, 14, kInk, formatNumber(v, c.valueDecimals) + c.valueSuffix, int(std::lround(x)),
                     int(std::lround(top)) - 22, kAlignCentre);
        // Points are gathered for bars as well but are used only for lines, after the loop, so
        // that the markers lie over the whole line.
        points.push_back({x, plotY(c, v)});
    }
    if (!c.lines) return;
    drawPolyline(image, points, 3.5, kSeries[size_t(s)]);
    for (const Point& p : points) {
        // The wider white disc beneath leaves a ring of 2 units, which sets the point off from its
        // own line and from others crossing it.
        fillCircle(image, p.x, p.y, 7, kWhite);
        fillCircle(image, p.x, p.y, 5, kSeries[size_t(s)]);
    }
}

void drawBrackets(RgbImage& image, const Chart& c, double groupWidth, const std::vector<double>& barTops) {
    for (const Bracket& b : c.brackets) {
        double x0 = kPlotLeft + groupWidth * (b.from + 0.5), x1 = kPlotLeft + groupWidth * (b.to + 0.5);
        // Starts from the higher of the two ends. 34 clears the value label, which begins 22 above
        // its mark, and each later bracket goes 26 higher. In the chart of matched and mismatched
        // resolution the ends give y of about 199 for the first bracket and 128 for the second.
        // The pointer difference is the bracket's index, so b must stay a reference into the
        // vector.
        double y = std::min(barTops[size_t(b.from)], barTops[size_t(b.to)]) - 34 - 26 * (&b - c.brackets.data());
        uint32_t ink = rgb(60, 66, 74);
        drawLine(image, x0, y, x1, y, 2, ink);
        // The ends start one unit above the line's centre, so that they close the corners of a
        // stroke 2 wide.
        drawLine(image, x0, y - 1, x0, y + 10, 2, ink);
        drawLine(image, x1, y - 1, x1, y + 10, 2, ink);
        drawText(image, kFontSans, 14, kInk, b.label, int((x0 + x1) / 2), int(y) - 21, kAlignCentre);
    }
}

// The order matters: the grid goes under the series, every series must have updated barTops before
// the brackets read it, and later series cover earlier ones. The chart needs at least one
// category, because the plot's width is divided by their number.
RgbImage renderChart(const Chart& c) {
    RgbImage image = frameImage(kWhite);
    drawSlideHeading(image, c.title, c.subtitle);
    drawLegend(image, c);
    double groupWidth = double(kPlotRight - kPlotLeft) / int(c.categories.size());
    drawChartFrame(image, c, groupWidth);
    // Starting at the bottom axis, the lowest place in the plot, lets any mark above it replace
    // the value.
    std::vector<double> barTops(c.categories.size(), kPlotBottom);
    for (int s = 0; s < int(c.series.size()); ++s) drawSeries(image, c, s, groupWidth, barTops);
    drawBrackets(image, c, groupWidth, barTops);
    // Axes last, over the bars' feet.
    fillRect(image, kPlotLeft - 1, kPlotTop - 6, kPlotLeft + 1, kPlotBottom + 1, rgb(60, 66, 74));
    fillRect(image, kPlotLeft - 1, kPlotBottom - 1, kPlotRight, kPlotBottom + 1, rgb(60, 66, 74));
    return image;
}

}  // namespace

// Only the number of entries is checked. Two entries in the wrong order would still compile and
// show each other's chart, so a new one goes in at its ChartId's place.
static_assert(std::size(kCharts) == kChartWinres6 + 1, "a chart for every ChartId, in its order");

// The index is used as it comes, so which must be a ChartId from 0 to kChartWinres6.
RgbImage drawChart(int which) { return renderChart(kCharts[which]); }

// ---- Slides of text -----------------------------------------------------------------------

namespace {

// A framed example display: bars of the given angles (degrees) and colours.
struct ExampleItem {
    // Positions count from the panel's top left corner, and angles are turned into radians only
    // when drawn.
    double x, y, angle;
    uint32_t colour;
};

// Nothing is clipped to the panel, so the items have to fit: those of exampleItems stay between 21
// and 255 across and 24 and 120 down, within panels of 300 by 140. The caption goes below the
// panel and needs room there.
void drawExamplePanel(RgbImage& image, int x0, int y0, int x1, int y1, const std::vector<ExampleItem>& items,
                      const char* caption) {
    fillRoundedRect(image, x0, y0, x1, y1, 6, rgb(236, 238, 241));
    for (const ExampleItem& it : items)
        fillRotatedRect(image, x0 + it.x, y0 + it.y, 7, 28, it.angle * kPi / 180, it.colour);
    drawText(image, kFontSans, 15, kMuted, caption, (x0 + x1) / 2, y1 + 6, kAlignCentre);
}

std::vector<ExampleItem> exampleItems(bool conjunction) {
    std::vector<ExampleItem> items;
    // A fixed seed for each kind gives the same picture on every call. Adding, dropping or
    // reordering random draws below changes the whole arrangement.
    Rng rng = {conjunction ? 77u : 76u};
    const uint32_t red = rgb(196, 71, 61), green = rgb(78, 154, 91), grey = rgb(60, 66, 74);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c) {
            // The shifts keep the grid from looking regular without letting bars pile up: columns
            // 44 apart come no closer than 30, and so do rows 42 apart.
            double x = 28 + c * 44 + uniformIn(rng, -7, 7), y = 30 + r * 42 + uniformIn(rng, -6, 6);
            bool target = r == 1 && c == (conjunction ? 2 : 4);
            if (!conjunction) {
                items.push_back({x, y, target ? 40.0 : 0.0, grey});
            } else {
                // Distractors are either tilted and red or upright and green. The target is
                // upright and red, so it shares one feature with each kind and only the
                // combination is unique; letting it tilt by chance would make it a distractor.
                bool tilted = target ? false : chance(rng, 0.5);
                items.push_back({x, y, tilted ? 40.0 : 0.0, target ? red : tilted ? red : green});
            }
        }
    return items;
}

}  // namespace

RgbImage drawSearchIntro() {
    RgbImage image = frameImage(kWhite);
    // The heading returns the y from which the rest of the slide is measured, so a taller heading
    // moves the bullets and both panels down together.
    int y = drawSlideHeading(image, "Visual search", "Finding a target among distractors");
    drawBullets(image,
                {"Observers look for a target and press a key as soon as they find it.",
                 "Easy search: the target differs in one feature and pops out at once.",
                 "Hard search: the target shares its features with the distractors, so the eyes "
                 "move from item to item.",
                 "In a gaze-contingent window only the items near the gaze are shown as they are.",
                 "How large must the window be before search slows down?"},
                40, y + 24, 390, 19);
    // The panels start at 462, to the right of the bullets' column, which begins at 40 and is 390
    // wide. The second lies 200 lower than the first, leaving 60 below the first for its caption.
    drawExamplePanel(image, 462, y + 34, 762, y + 174, exampleItems(false), "Easy: the tilted bar pops out");
    drawExamplePanel(image, 462, y + 234, 762, y + 374, exampleItems(true), "Hard: the red upright bar");
    return image;
}

RgbImage drawChessIntro() {
    RgbImage image = frameImage(kWhite);
    int y = drawSlideHeading(image, "Change blindness in chess", "The flicker paradigm with chess positions");
    drawBullets(image,
                {"Two versions of a position alternate, separated by short blanks.",
                 "One piece differs; observers name it as soon as they see it.",
                 "Positions from real games and random ones, for novices and experts."},
                40, y + 22, 720, 19);
    ChessPair pair = chessPair(kChessGame1);
    const char* captions[4] = {"A: 1000 ms", "blank: 100 ms", "A': 1000 ms", "blank: 100 ms"};
    // Squares of 15 make each board 120 wide. With a step of 175 the four frames run from 70 to
    // 715, with gaps of 55 for the arrows.
    constexpr int kMini = 15, kTop = 340;
    for (int i = 0; i < 4; ++i) {
        int left = 70 + i * 175;
        // Even places show the boards, the first before the change and the third after it. Odd
        // places show an empty frame of the same size, so the row reads as the order in time.
        if (i % 2 == 0) {
            drawBoardAt(image, i == 0 ? pair.before : pair.after, left, kTop, kMini, false);
        } else {
            fillRect(image, left, kTop, left + 8 * kMini, kTop + 8 * kMini, kWhite);
            strokeRect(image, left, kTop, left + 8 * kMini, kTop + 8 * kMini, 1.5, rgb(150, 156, 164));
        }
        drawText(image, kFontSans, 15, kMuted, captions[i], left + 4 * kMini, kTop + 8 * kMini + 10, kAlignCentre);
        // The arrow leaves 12 units free at both ends: it runs from left + 132 to left + 163, and
        // the next frame starts at left + 175. The last frame has none to point to.
        if (i < 3) drawArrow(image, left + 8 * kMini + 12, kTop + 4 * kMini, left + 163, kTop + 4 * kMini, 3, kAccent);
    }
    drawText(image, kFontSans, 16, kInk, "... and again, until the observer finds the change", 400,
             kTop + 8 * kMini + 44, kAlignCentre);
    return image;
}

RgbImage drawClosing() {
    RgbImage image = frameImage(kWhite);
    int y = drawSlideHeading(image, "Summary", "");
    drawBullets(image,
                {"A gaze-contingent display changes what lies away from the gaze.",
                 "Reading: about fifteen letters around the gaze give normal speed.",
                 "Blur that follows the eye's falling acuity goes unnoticed.",
                 "Change blindness: without a motion signal, large changes are missed.",
                 "Visual search: the harder the search, the larger the window it needs."},
                40, y + 26, 720, 20);
    // The closing lines stand at fixed heights, not below the bullets, so a longer list would have
    // to end above 448 to stay clear of them.
    drawText(image, kFontSansBold, 34, kHeading, "Thank you for your attention!", 400, 448, kAlignCentre);
    drawText(image, kFontSans, 20, kMuted, "Questions and discussion are welcome", 400, 504, kAlignCentre);
    return image;
}

}  // namespace demo
