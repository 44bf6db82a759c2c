// scenes.cpp - the deck's pictures: the title picture, the two scenes
// of the multiresolution section, the sky scene with its changes, the chess
// boards and the search displays.
#include "deck/demo/internal.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace demo {

namespace {

// Ramps smoothly from 0 at a to 1 at b, level at both ends, and stays at 0 or 1 beyond them. For a
// = 0.2, b = 0.42 and x = 0.31, t is 0.5 and the result 0.5; a quarter of the way along it is
// 0.156. a and b must differ, since their difference is the divisor.
double smoothstep(double a, double b, double x) {
    double t = std::clamp((x - a) / (b - a), 0.0, 1.0);
    return t * t * (3 - 2 * t);
}

// The design's columns from its left edge to its right in the frame: beyond
// 0 to 800 on a picture wider than 4:3.
double designLeft() { return designX(0); }
// The design column of the frame's right border, one pixel past the last, so loops over columns
// run while x < designRight().
double designRight() { return designX(frame.width); }

// Film-like grain, so that photographs do not look flat.
void addGrain(RgbImage& image, double strength, uint32_t seed) {
    // The seed is fixed by the caller, so a picture gets the same grain each time it is drawn.
    Rng rng = {seed};
    // One factor for the whole pixel, centred on 1, so the grain changes brightness and not hue.
    // With strength 0.06 a draw from 0 to 1 gives factors from 0.97 to 1.03.
    for (uint32_t& p : image.pixels) p = scaleColour(p, 1.0 + strength * (uniform(rng) - 0.5));
}

// A ridge line across the picture, y = base - height * noise.
std::vector<Point> ridge(double base, double height, double scale, uint32_t seed, double bottom) {
    // The outline runs along the ridge from left to right, then down and back along the bottom,
    // ready for fillPolygon. Noise is looked up by design column, so code that repeats the formula
    // with the same numbers finds the same ridge.
    std::vector<Point> points;
    // Starting on a multiple of 4 keeps the samples on the same design columns however wide the
    // picture is. For a left edge at -107, first is -108 - 4 = -112.
    const double first = 4 * std::floor(designLeft() / 4) - 4, last = designRight() + 4;
    // Down to the picture's bottom when the design's is asked for.
    if (bottom >= kDeckHeight) bottom = std::max(bottom, designY(frame.height));
    // As last lies 4 past the right border and the step is 4, the last sample falls beyond the
    // border, and the slanting edge that closes the outline there stays out of sight.
    for (double x = first; x <= last; x += 4) points.push_back({x, base - height * fbm(x / scale, 0.5, 4, seed)});
    points.push_back({last, bottom});
    points.push_back({first, bottom});
    return points;
}

// Paints a cloud as noise thresholded inside an ellipse: the envelope is 1 at the centre, 0 on the
// ellipse and negative outside, so the noise needs to be ever higher to show. On the ellipse it
// has to exceed 0.2 + 0.35 = 0.55, at the centre just 0.
void drawNoiseClouds(RgbImage& image, double cx, double cy, double rx, double ry, uint32_t seed) {
    // At 1.3 radii the envelope is 1 - 1.69 = -0.69, and the noise would have to pass 0.93 to
    // leave a trace, so the box can stop there. The + 1 makes the end bounds exclusive.
    const int top = rowAt(int(cy - ry * 1.3)), bottom = rowAt(int(cy + ry * 1.3) + 1);
    const int left = columnAt(int(cx - rx * 1.3)), right = columnAt(int(cx + rx * 1.3) + 1);
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px) {
            double x = designX(px), y = designY(py);
            double dx = (x - cx) / rx, dy = (y - cy) / ry;
            double envelope = 1.0 - (dx * dx + dy * dy);
            // The noise is stretched about twice as wide as high (55 against 28), which gives
            // flat, drawn-out billows. Design coordinates keep a cloud's shape the same at each
            // frame size.
            double f = fbm(x / 55.0, y / 28.0, 5, seed) + envelope * 0.55 - 0.35;
            double alpha = smoothstep(0.2, 0.42, f);
            if (alpha <= 0) continue;
            // Lit from above: white tops, grey-blue undersides.
            double shade = std::clamp((y - (cy - ry)) / (2 * ry), 0.0, 1.0);
            // Squaring the shade holds the white longer: halfway down the cloud just a quarter of
            // the grey-blue is mixed in.
            uint32_t colour = mix(rgb(255, 255, 255), rgb(196, 207, 222), shade * shade);
            blendPixel(image, px, py, colour, alpha * 0.95);
        }
}

// x is the middle of the trunk, base the ground line, and size scales the rest; the crown can
// reach about twice size above base. The tree has its own generator, so leaving one tree out of a
// scene does not change the others.
void drawTree(RgbImage& image, double x, double base, double size, uint32_t seed) {
    Rng rng = {seed};
    // The trunk comes first, so that the crown covers its upper end.
    fillRect(image, int(x - size * 0.08), int(base - size * 0.9), int(x + size * 0.08), int(base), rgb(92, 64, 44));
    for (int i = 0; i < 9; ++i) {
        double ox = uniformIn(rng, -0.45, 0.45) * size, oy = uniformIn(rng, -0.5, 0.25) * size;
        double r = uniformIn(rng, 0.28, 0.42) * size;
        fillCircle(image, x + ox, base - size * 1.1 + oy, r, mix(rgb(44, 92, 44), rgb(70, 124, 58), uniform(rng)));
    }
    // Small light tufts over the crown. Their offsets lean to the left and upward (-0.35 to 0.25
    // across, -0.55 to 0 down), as if the light came from there.
    for (int i = 0; i < 6; ++i) {
        double ox = uniformIn(rng, -0.35, 0.25) * size, oy = uniformIn(rng, -0.55, 0.0) * size;
        fillCircle(image, x + ox, base - size * 1.15 + oy, size * 0.12, rgb(112, 160, 84), 0.7);
    }
}

}  // namespace

// ---- Title picture ------------------------------------------------------------------------

namespace {

// A line of the title as drawTitle paints it and titleWords measures it. Both read the same table,
// so the words' positions follow the text when a line is changed.
struct TitleLine {
    FontFace face;
    int size;
    uint32_t colour;
    const char* text;
    // The top of the line, not its baseline: titleWords adds part of the ascent to get to the
    // letters.
    int y;
};

constexpr int kTitleTextX = 404;
constexpr TitleLine kTitleLines[] = {
    {kFontSansBold, 38, kWhite, "Gaze-Contingent", 180},
    {kFontSansBold, 38, kWhite, "Displays", 230},
    {kFontSans, 20, rgb(191, 215, 230), "Seeing sharply only where we look", 312},
    {kFontSansBold, 19, kWhite, "Lena Hartwig", 404},
    {kFontSans, 17, rgb(191, 215, 230), "Perception Lab, University of Ostfeld", 432},
    {kFontSans, 17, rgb(191, 215, 230), "Colloquium of the Psychology Department", 456},
};

// The eye's almond: its half width, and how far the lids reach above and
// below the centre.
constexpr double kEyeHalfWidth = 172, kEyeUpper = 104, kEyeLower = 84;

// The lids' heights at t from -1 (left corner) to 1 (right corner).
Point upperLidAt(double t) {
    // t has to stay within -1 to 1, as a negative base with a fractional power gives no number. At
    // t = 0 the lid stands 104 above the centre, at t = 0.5 about 81, and at the corners 0.
    return {kTitleEyeX + kEyeHalfWidth * t, kTitleEyeY - kEyeUpper * std::pow(1 - t * t, 0.85)};
}
// Both lids come back to the centre's row at t = -1 and 1, so the two curves close into one
// outline there.
Point lowerLidAt(double t) {
    return {kTitleEyeX + kEyeHalfWidth * t, kTitleEyeY + kEyeLower * std::pow(1 - t * t, 0.9)};
}

// A soft glow, and the white, darker toward the corners and in the shadow
// of the upper lid.
void drawEyeWhite(RgbImage& image) {
    // Paints the glow, then the almond's white pixel by pixel, since its colour depends on the
    // distance from the corners and from the upper lid.
    const double cx = kTitleEyeX, cy = kTitleEyeY;
    // The outline goes along the upper lid from left to right and back along the lower one. The
    // second loop leaves out steps 0 and 60, because the corners are already there: 61 + 59 = 120
    // points.
    std::vector<Point> almond;
    for (int i = 0; i <= 60; ++i) almond.push_back(upperLidAt(-1 + 2.0 * i / 60));
    for (int i = 59; i > 0; --i) almond.push_back(lowerLidAt(-1 + 2.0 * i / 60));
    // Six ellipses from the widest to the narrowest, each at 0.06. They add up toward the eye: one
    // layer at the rim, six in the middle, which cover 1 - 0.94^6, about 31%.
    for (int i = 6; i > 0; --i)
        fillEllipse(image, cx, cy, kEyeHalfWidth + 12 * i, kEyeUpper + 10 * i, rgb(60, 110, 150), 0.06);
    // The almond is drawn white on a separate black picture, whose pixels then tell how much of
    // each belongs to the eye.
    RgbImage mask = frameImage(0);
    fillPolygon(mask, almond, kWhite);
    const int top = rowAt(int(cy - kEyeUpper) - 2), bottom = rowAt(int(cy + kEyeLower) + 3);
    const int left = columnAt(int(cx - kEyeHalfWidth) - 2), right = columnAt(int(cx + kEyeHalfWidth) + 3);
    for (int py = top; py < bottom; ++py)
        for (int px = left; px < right; ++px) {
            double x = designX(px), y = designY(py);
            // White and black have equal channels, so the lowest byte is enough for the coverage.
            double a = (mask.at(px, py) & 0xFF) / 255.0;
            if (a <= 0) continue;
            // The box is a little wider than the almond; without the clamp, u could pass -1 or 1
            // and upperLidAt would give no number.
            double u = std::clamp((x - cx) / kEyeHalfWidth, -1.0, 1.0);
            double lid = upperLidAt(u).y;
            // The cube keeps the middle clean and gathers the tint at the corners: 0.75 * 0.125 =
            // 0.09 halfway, 0.75 in the corner. The left corner is the redder one.
            uint32_t colour = mix(rgb(246, 243, 238), u < 0 ? rgb(222, 170, 166) : rgb(206, 188, 186),
                                  0.75 * std::pow(std::fabs(u), 3));
            // The lid's shadow is half strength right under the lid and falls to 1/e of that every
            // 12 rows down.
            colour = mix(colour, rgb(150, 138, 140), 0.5 * std::exp(-(y - lid) / 12));
            blendPixel(image, px, py, colour, a);
        }
}

// The iris: fibres from the pupil outward, a collarette, a dark limbal
// ring; the pupil and its highlights.
void drawIris(RgbImage& image) {
    // The layers build on each other from the back: base disc, fibres, collarette, limbal ring,
    // pupil, highlights. The collarette is a filled shape and not a ring, so the pupil must come
    // after it to cover its middle.
    const double cx = kTitleEyeX, cy = kTitleEyeY, r = kTitleIrisR;
    fillCircle(image, cx, cy, r, rgb(38, 96, 124));
    // A fixed seed gives the same fibres in each drawing.
    Rng rng = {2024};
    for (int i = 0; i < 420; ++i) {
        // The fibres are 2 * pi / 420, about 0.015, apart. A jitter of at most 0.004 to either
        // side breaks the regularity without letting them change places.
        double a = 2 * kPi * i / 420 + uniformIn(rng, -0.004, 0.004);
        // Fibres start at 0.36 of the radius or further out, which is where the pupil ends.
        double r0 = r * uniformIn(rng, 0.36, 0.5), r1 = r * uniformIn(rng, 0.8, 0.98);
        uint32_t colour = mix(rgb(62, 140, 170), rgb(140, 200, 222), uniform(rng));
        if (chance(rng, 0.25)) colour = rgb(22, 62, 84);
        drawLine(image, cx + r0 * std::cos(a), cy + r0 * std::sin(a), cx + r1 * std::cos(a), cy + r1 * std::sin(a),
                 uniformIn(rng, 0.8, 1.6), colour, 0.6);
    }
    std::vector<Point> collarette;
    for (int i = 0; i < 90; ++i) {
        // The noise moves the collarette's edge between 0.5 and 0.57 of the iris's radius, so that
        // it looks ragged and not like a drawn circle.
        double a = 2 * kPi * i / 90, rr = r * (0.5 + 0.07 * fbm(i * 0.35, 1.5, 3, 7));
        collarette.push_back({cx + rr * std::cos(a), cy + rr * std::sin(a)});
    }
    fillPolygon(image, collarette, rgb(196, 146, 70), 0.75);
    // Two outlines in one fill: the band between them, from 7 inside the iris's edge to 1 outside
    // it, becomes the ring.
    fillContours(image, {ellipsePoints(cx, cy, r + 1, r + 1), ellipsePoints(cx, cy, r - 7, r - 7)}, rgb(14, 40, 56),
                 0.8);
    fillCircle(image, cx, cy, r * 0.36, rgb(8, 10, 14));
    fillEllipse(image, cx - 24, cy - 28, 13, 10, kWhite, 0.92, -0.5);
    fillCircle(image, cx + 20, cy + 18, 4, kWhite, 0.8);
}

// Lids and lashes.
void drawLids(RgbImage& image) {
    // The upper lid follows the same 61 points as the edge of the white in drawEyeWhite, so its
    // thick line lies on that edge.
    std::vector<Point> upperLid, lowerLid;
    for (int i = 0; i <= 60; ++i) upperLid.push_back(upperLidAt(-1 + 2.0 * i / 60));
    drawPolyline(image, upperLid, 6, rgb(40, 34, 36));
    // Every second step from 3 to 57 makes 28 lashes and leaves the corners free.
    for (int i = 3; i <= 57; i += 2) {
        double t = -1 + 2.0 * i / 60;
        Point p = upperLidAt(t);
        // Lashes lean away from the middle and are longest there. At t = 0.5 the lean is 0.45 and
        // the length 12 + 9 = 21, which puts the tip 21 above the lid and 8.5 to the right.
        double lean = t * 0.9, length = 12 + 12 * (1 - t * t);
        // The middle point is over halfway up but just a third of the way out, so the lash rises
        // first and then curls outward.
        drawPolyline(image,
                     {p, {p.x + lean * length * 0.3, p.y - length * 0.55}, {p.x + lean * length * 0.9, p.y - length}},
                     1.8, rgb(34, 28, 30));
    }
    // The lower line stops four steps short of each corner, so it does not run into the upper lid.
    for (int i = 4; i <= 56; ++i) lowerLid.push_back(lowerLidAt(-1 + 2.0 * i / 60));
    drawPolyline(image, lowerLid, 2.5, rgb(120, 96, 100));
}

// The order matters: the white would cover the iris, and the lids have to lie over both.
void drawEye(RgbImage& image) {
    drawEyeWhite(image);
    drawIris(image);
    drawLids(image);
}

}  // namespace

// Splits the title into words and gives each its left and right end and the height of its middle,
// in reading order. Spaces and hyphens end a word; "Gaze-Contingent" becomes "Gaze-" and
// "Contingent".
std::vector<Word> titleWords() {
    std::vector<Word> words;
    for (const TitleLine& line : kTitleLines) {
        std::string text = line.text;
        TextBox box = measureText(line.face, line.size, text);
        // The middle of the lower-case letters: a little above halfway to the baseline.
        double y = line.y + box.ascent * 0.62;
        size_t start = 0;
        while (start < text.size()) {
            // A hyphen stays with the word before it, so end moves past it; a space belongs to no
            // word and end stays in front of it.
            size_t end = text.find_first_of(" -", start);
            if (end == std::string::npos) end = text.size();
            else if (text[end] == '-') ++end;
            // Both ends are measured from the start of the line, so the spaces and words before
            // are counted in as drawText sets them.
            double x0 = kTitleTextX + measureText(line.face, line.size, text.substr(0, start)).width;
            double x1 = kTitleTextX + measureText(line.face, line.size, text.substr(0, end)).width;
            words.push_back({x0, x1, y});
            // Steps over the space, if there is one. After a hyphen, end already points at the
            // next word. As a hyphen or a space moves start forward, the loop comes to its end
            // even at two spaces running.
            start = end + (end < text.size() && text[end] == ' ' ? 1 : 0);
        }
    }
    return words;
}

// Paints from back to front: gradient, dots, eye, text. The eye is laid over the dots, so none
// show through its white.
RgbImage drawTitle() {
    RgbImage image = frameImage(0);
    verticalGradient(image, 0, 0, kDeckWidth, kDeckHeight, rgb(14, 35, 64), rgb(29, 90, 112));
    // A mosaic of fine dots, like receptors, densest around the eye, over
    // the whole picture.
    const int firstRow = 8 - 14 * int(std::ceil(-designY(0) / 14));
    // The rows are 14 apart, and from row 8 down every second one is moved by half a step: y / 14
    // is 0 at row 8 and 1 at row 22, whose dots start 7 further right.
    for (int y = firstRow; y < designY(frame.height); y += 14)
        for (int x = 8 + ((y / 14 % 2 + 2) % 2) * 7 - 14 * int(std::ceil(-designLeft() / 14)); x < designRight();
             x += 14) {
            double d = std::hypot(x - kTitleEyeX, y - kTitleEyeY);
            // A dot's opacity is 0.10 plus up to 0.22 at the eye's centre. The extra part shrinks
            // to 1/e at a distance of 260, and the noise makes it patchy.
            double a = 0.10 + 0.22 * std::exp(-d / 260) * fbm(x / 90.0, y / 90.0, 3, 5);
            fillCircle(image, x, y, 1.4, rgb(150, 200, 230), a);
        }
    drawEye(image);
    for (const TitleLine& line : kTitleLines)
        drawText(image, line.face, line.size, line.colour, line.text, kTitleTextX, line.y);
    fillRect(image, kTitleTextX + 2, 292, kTitleTextX + 300, 295, rgb(227, 154, 69));
    return image;
}

// ---- Harbour scene (multiresolution) ----------------------------------------------------------

namespace {

// The design row where land meets water. The sky, the hills, the shore and the mirror image in
// drawWater are laid out from it.
constexpr int kWaterLine = 304;

// x is the left wall, w and h the size of the wall without the roof. The foot of the houses is
// fixed in drawVillage.
struct House {
    int x, w, h;
    uint32_t wall, roof;
};
// The gap between 268 and 348 is kept for the church, which reaches from 262 to 336 with its
// roofs.
constexpr House kHouses[] = {
    {8, 50, 44, rgb(232, 196, 125), rgb(150, 62, 48)},   {62, 42, 56, rgb(200, 88, 64), rgb(90, 70, 66)},
    {108, 56, 40, rgb(244, 240, 224), rgb(160, 70, 52)}, {168, 44, 60, rgb(92, 142, 124), rgb(96, 76, 70)},
    {216, 52, 46, rgb(240, 214, 150), rgb(150, 62, 48)}, {348, 46, 52, rgb(226, 150, 96), rgb(90, 70, 66)},
    {398, 58, 42, rgb(244, 240, 224), rgb(140, 58, 46)}, {460, 44, 54, rgb(120, 150, 180), rgb(96, 76, 70)},
};
// The positions from here to the rowing boat are used by the drawing code and by harbourSights
// alike, so a moved object takes its sight with it.
constexpr double kChurchX = 300, kChurchSpireTop = 150;
constexpr double kLighthouseX = 706, kLighthouseLamp = 166;
constexpr double kBoatX = 540, kBoatY = 412;
constexpr double kSmallBoatX = 230, kSmallBoatY = 356;
constexpr double kRowboatX = 660, kRowboatY = 496;

// x is the mast's column and y lies just above the keel: the hull spans y - 14 * s to y + 4 * s. s
// scales the boat.
void drawSailboat(RgbImage& image, double x, double y, double s, uint32_t hull) {
    fillPolygon(image,
                {{x - 48 * s, y - 14 * s}, {x + 52 * s, y - 14 * s}, {x + 38 * s, y + 4 * s}, {x - 40 * s, y + 4 * s}},
                hull);
    fillRect(image, int(x - 46 * s), int(y - 12 * s), int(x + 50 * s), int(y - 9 * s), rgb(200, 60, 50));
    // The lower limit keeps the mast of a small boat visible: at s = 0.55 it would be 1.375 thick
    // and gets 1.5.
    drawLine(image, x, y - 14 * s, x, y - 122 * s, std::max(1.5, 2.5 * s), rgb(80, 70, 60));
    fillPolygon(image, {{x + 3 * s, y - 118 * s}, {x + 3 * s, y - 20 * s}, {x + 60 * s, y - 20 * s}},
                rgb(248, 246, 240));
    fillPolygon(image, {{x - 3 * s, y - 110 * s}, {x - 3 * s, y - 22 * s}, {x - 46 * s, y - 22 * s}},
                rgb(232, 228, 218));
    // Seams on the mainsail.
    for (int i = 1; i < 5; ++i) {
        // The sail narrows from 57 * s at its foot to nothing 98 * s higher. The second seam, 38
        // up, is 57 * (1 - 38 / 98), about 35 wide, and so ends on the sail's sloping edge.
        double yy = y - 20 * s - i * 19 * s, w = 57 * s * (1 - i * 19.0 / 98);
        drawLine(image, x + 3 * s, yy, x + 3 * s + w, yy, 0.8, rgb(200, 196, 188));
    }
}

// Replaces everything from the water line down and mirrors what stands above it. The shore must
// therefore be finished before the call, and things that float or stand in the water come after
// it.
void drawWater(RgbImage& image) {
    RgbImage above = image;
    const int waterRow = rowAt(kWaterLine);
    for (int py = waterRow; py < image.height; ++py) {
        double y = designY(py);
        // 0 at the water line and 1 at the design's bottom. It stands for nearness to the viewer:
        // the colour, the waves and the glints depend on it.
        double depth = (y - kWaterLine) / (kDeckHeight - kWaterLine);
        uint32_t water = mix(rgb(102, 146, 174), rgb(28, 66, 96), depth);
        for (int px = 0; px < image.width; ++px) {
            // The shore and the hills mirrored, broken up by the waves.
            int sy = 2 * waterRow - py;
            // The noise varies slowly across and quickly down, so that whole stretches of a row
            // move together, as in flat ripples.
            double wave = valueNoise(designX(px) / 60.0, y * 0.7, 17) - 0.5;
            // The shift is worked out in design lengths and turned into pixels, so the ripples
            // look alike at each size. At depth 0.5 it is at most 16 * 0.5 = 8 to either side; the
            // clamp repeats the border column beyond the edges.
            int sx = std::clamp(px + int(std::lround(pixels(wave * (6 + 20 * depth)))), 0, image.width - 1);
            uint32_t c = water;
            // The mirror image is strongest at the shore, 0.42, and fades out toward the viewer.
            // Rows whose mirror row would lie above the picture stay plain water.
            if (sy >= 0 && sy < waterRow) c = mix(water, above.at(sx, sy), 0.42 * (1 - depth));
            image.at(px, py) = c;
        }
    }
    Rng rng = {99};
    // Short strokes of light and dark. They grow toward the viewer: at depth 0.5 they are 6 to 21
    // long and 1.75 thick.
    for (int i = 0; i < 900; ++i) {
        double y = uniformIn(rng, kWaterLine + 2, kDeckHeight);
        double depth = (y - kWaterLine) / (kDeckHeight - kWaterLine);
        double x = uniformIn(rng, designLeft(), designRight()), len = 6 + 30 * depth * uniform(rng);
        bool light = chance(rng, 0.6);
        drawLine(image, x, y, x + len, y, 1 + depth * 1.5, light ? rgb(200, 222, 236) : rgb(20, 50, 76),
                 light ? 0.35 : 0.3);
    }
}

void drawLighthouse(RgbImage& image) {
    // The rocks run on to the picture's right edge.
    const double edge = std::max(800.0, designRight());
    // The rocks reach down to row 330, below the water line; drawWater later paints over that part
    // and leaves a straight shore.
    fillPolygon(image,
                {{590, 316}, {620, 288}, {660, 276}, {700, 270}, {748, 274}, {edge, 286}, {edge, 330}, {590, 330}},
                rgb(110, 106, 100));
    Rng rng = {31};
    for (int i = 0; i < 14; ++i) {
        double x = uniformIn(rng, 600, 790), y = uniformIn(rng, 284, 326);
        fillEllipse(image, x, y, uniformIn(rng, 8, 22), uniformIn(rng, 5, 10),
                    mix(rgb(90, 86, 82), rgb(150, 146, 138), uniform(rng)));
    }
    const double x = kLighthouseX, base = 276, top = 186;
    // Five bands from the foot upward, light ones at 0, 2 and 4. The half width shrinks from 19 to
    // 13; band 2 goes from row 240 to 222 and from 16.6 to 15.4. Each band ends where the next
    // begins, so there are no gaps.
    for (int band = 0; band < 5; ++band) {
        double y0 = base - (base - top) * band / 5.0, y1 = base - (base - top) * (band + 1) / 5.0;
        double w0 = 19 - 6 * band / 5.0, w1 = 19 - 6 * (band + 1) / 5.0;
        fillPolygon(image, {{x - w0, y0}, {x + w0, y0}, {x + w1, y1}, {x - w1, y1}},
                    band % 2 ? rgb(196, 52, 44) : rgb(246, 244, 238));
    }
    // Gallery, lamp room, its bars, the cap, and then the glow over them, which has to come last
    // to tint them.
    fillRect(image, int(x - 18), int(top - 4), int(x + 18), int(top), rgb(50, 50, 54));
    fillRect(image, int(x - 10), int(top - 24), int(x + 10), int(top - 4), rgb(255, 226, 120));
    for (int i = -1; i <= 1; ++i)
        fillRect(image, int(x + i * 7), int(top - 24), int(x + i * 7 + 1), int(top - 4), rgb(60, 60, 64));
    fillPolygon(image, {{x - 13, top - 24}, {x + 13, top - 24}, {x, top - 40}}, rgb(176, 46, 40));
    fillCircle(image, x, kLighthouseLamp, 30, rgb(255, 240, 180), 0.18);
    fillRect(image, int(x - 4), int(base - 22), int(x + 4), int(base), rgb(70, 52, 40));
}

void drawVillage(RgbImage& image) {
    // Trees behind the houses.
    for (int i = 0; i < 12; ++i) drawTree(image, 16 + i * 46, 286, 20 + (i * 7 % 9), 500 + uint32_t(i));
    // The ground starts at least 4 columns left of the picture's border, also on wide frames. It
    // runs 4 rows below the water line so that no gap shows there; drawWater covers the surplus.
    const double edge = std::min(-4.0, designLeft() - 4);
    fillPolygon(image, {{edge, 290}, {560, 294}, {596, 316}, {560, kWaterLine + 4.0}, {edge, kWaterLine + 4.0}},
                rgb(108, 120, 76));
    for (const House& h : kHouses) {
        double base = 300, top = base - h.h;
        fillRect(image, h.x, int(top), h.x + h.w, int(base), h.wall);
        // The eaves stand out 4 on each side and the gable rises by 0.42 of the wall's width, so
        // wide houses get higher roofs.
        fillPolygon(image, {{h.x - 4.0, top}, {h.x + h.w + 4.0, top}, {h.x + h.w / 2.0, top - h.w * 0.42}}, h.roof);
        // Walls higher than 50 have room for three rows of windows. On a wall of 60 the top is at
        // 240 and the third row ends at 287, just above the door at 288.
        for (int r = 0; r < (h.h > 50 ? 3 : 2); ++r)
            for (int c = 0; c < 2; ++c) {
                // The second window is w - 24 further right, which leaves 8 of wall outside each
                // window whatever the width.
                int wx = h.x + 8 + c * (h.w - 24), wy = int(top) + 7 + r * 15;
                fillRect(image, wx, wy, wx + 8, wy + 10, rgb(60, 72, 88));
                fillRect(image, wx + 1, wy + 1, wx + 7, wy + 4, rgb(150, 176, 200));
            }
        fillRect(image, h.x + h.w / 2 - 4, int(base) - 12, h.x + h.w / 2 + 4, int(base), rgb(96, 60, 40));
    }
    // The church, nave and tower.
    const double cx = kChurchX;
    fillRect(image, int(cx - 34), 256, int(cx + 22), 300, rgb(236, 230, 214));
    fillPolygon(image, {{cx - 38, 256}, {cx + 26, 256}, {cx - 6, 234}}, rgb(120, 64, 52));
    // The tower is painted after the nave and covers its right end.
    fillRect(image, int(cx + 8), 196, int(cx + 34), 300, rgb(240, 236, 222));
    fillPolygon(image, {{cx + 6, 196}, {cx + 36, 196}, {cx + 21, kChurchSpireTop}}, rgb(70, 96, 90));
    fillCircle(image, cx + 21, 212, 6, rgb(250, 246, 236));
    drawLine(image, cx + 21, 212, cx + 21, 207, 1.2, rgb(40, 40, 40));
    drawLine(image, cx + 21, 212, cx + 25, 212, 1.2, rgb(40, 40, 40));
    fillRect(image, int(cx + 17), 226, int(cx + 25), 240, rgb(60, 72, 88));
    for (int i = 0; i < 4; ++i)
        fillRect(image, int(cx - 28 + i * 12), 268, int(cx - 22 + i * 12), 284, rgb(60, 72, 88));
}

void drawJetty(RgbImage& image) {
    // Wider toward the viewer; planks across, posts below.
    fillPolygon(image, {{398, 300}, {426, 300}, {446, 436}, {390, 436}}, rgb(122, 90, 60));
    // t is 0 at the shore end and 1 at the near end, 136 rows on. The planks widen with it like
    // the polygon above: at y = 352, t is 0.38 and the plank runs from 395 to 434.
    for (int i = 0; i < 12; ++i) {
        double y = 308 + i * 11, t = (y - 300) / 136;
        drawLine(image, 398 - 8 * t, y, 426 + 20 * t, y, 1, rgb(84, 60, 40));
    }
    // The posts follow the same widening edges and get longer toward the viewer, from 16 to about
    // 24 rows.
    for (int i = 0; i < 4; ++i) {
        double y = 330 + i * 34, t = (y - 300) / 136;
        fillRect(image, int(395 - 8 * t), int(y), int(399 - 8 * t), int(y + 16 + 8 * t), rgb(70, 50, 34));
        fillRect(image, int(424 + 20 * t), int(y), int(428 + 20 * t), int(y + 16 + 8 * t), rgb(70, 50, 34));
    }
}

}  // namespace

// Paints from far to near. The village and the lighthouse come before drawWater so that they are
// mirrored; the jetty and the boats come after it, since it would paint over them.
RgbImage drawHarbour() {
    RgbImage image = frameImage(0);
    verticalGradient(image, 0, 0, kDeckWidth, kWaterLine, rgb(98, 150, 206), rgb(214, 230, 242));
    drawNoiseClouds(image, 170, 70, 170, 34, 11);
    drawNoiseClouds(image, 560, 50, 200, 30, 12);
    // Mountains: far and hazy with snow, then a nearer green range.
    std::vector<Point> far = ridge(236, 120, 140, 3, kWaterLine);
    fillPolygon(image, far, rgb(136, 160, 186));
    // Snow on the far range. The rows searched start above the highest point the ridge can have,
    // 236 - 120 = 116, for noise up to 1.
    for (int py = rowAt(100); py < rowAt(200); ++py)
        for (int px = 0; px < image.width; ++px) {
            double x = designX(px), y = designY(py);
            // The same formula and numbers as in the ridge call for the far range. If one is
            // changed, the other has to follow, or the snow comes off the mountains.
            double ridgeY = 236 - 120 * fbm(x / 140.0, 0.5, 4, 3);
            // Snow lies at most 26 rows below the ridge, thinning out downward, and ends at an
            // uneven snow line between rows 176 and 194. Where the ridge is lower than that line
            // there is none.
            if (y >= ridgeY && y < ridgeY + 26 && y < 176 + 18 * fbm(x / 30.0, 2.0, 3, 8))
                blendPixel(image, px, py, rgb(244, 246, 250), 0.9 * (1 - (y - ridgeY) / 26));
        }
    fillPolygon(image, ridge(286, 64, 90, 4, kWaterLine), rgb(88, 118, 96));
    for (int py = rowAt(230); py < rowAt(kWaterLine); ++py)
        for (int px = 0; px < image.width; ++px) {
            double x = designX(px), y = designY(py);
            // Again the formula of the ridge call, here of the green range, so that the darker
            // patches stay on it.
            double ridgeY = 286 - 64 * fbm(x / 90.0, 0.5, 4, 4);
            if (y > ridgeY) blendPixel(image, px, py, rgb(62, 92, 70), 0.5 * fbm(x / 12.0, y / 12.0, 3, 21));
        }
    drawVillage(image);
    drawLighthouse(image);
    drawWater(image);
    drawJetty(image);
    // The distant boat first, so that the larger one would cover it where they meet.
    drawSailboat(image, kSmallBoatX, kSmallBoatY, 0.55, rgb(240, 236, 226));
    drawSailboat(image, kBoatX, kBoatY, 1.0, rgb(34, 58, 96));
    // The rowing boat and its rower.
    fillPolygon(image,
                {{kRowboatX - 40, kRowboatY - 8},
                 {kRowboatX + 42, kRowboatY - 10},
                 {kRowboatX + 30, kRowboatY + 6},
                 {kRowboatX - 32, kRowboatY + 6}},
                rgb(150, 84, 44));
    fillCircle(image, kRowboatX + 2, kRowboatY - 30, 7, rgb(226, 186, 150));
    fillRect(image, int(kRowboatX - 6), int(kRowboatY - 23), int(kRowboatX + 10), int(kRowboatY - 8),
             rgb(220, 180, 40));
    drawLine(image, kRowboatX - 30, kRowboatY + 10, kRowboatX + 26, kRowboatY - 20, 2, rgb(110, 80, 50));
    // Gulls.
    const double gulls[4][2] = {{470, 120}, {500, 104}, {534, 126}, {612, 92}};
    for (const auto& g : gulls)
        drawPolyline(
            image,
            {{g[0] - 9, g[1] - 2}, {g[0] - 4, g[1] - 5}, {g[0], g[1]}, {g[0] + 4, g[1] - 5}, {g[0] + 9, g[1] - 2}}, 1.6,
            rgb(60, 64, 72));
    // The grain goes on last, over the whole finished scene, so that no object stands out by being
    // smooth.
    addGrain(image, 0.06, 77);
    return image;
}

// The places worth looking at in drawHarbour's picture, in design coordinates. The first six
// follow the constants; the other six are plain numbers (the jetty, three houses, the gulls, the
// mountains) and must be moved by hand along with the drawing.
std::vector<Sight> harbourSights() {
    return {{kChurchX + 21, kChurchSpireTop + 30, 1.0},
            {kLighthouseX, kLighthouseLamp, 1.2},
            {kBoatX + 25, kBoatY - 60, 1.2},
            {kBoatX, kBoatY - 6, 0.7},
            {kSmallBoatX, kSmallBoatY - 30, 0.8},
            {kRowboatX, kRowboatY - 18, 0.9},
            {420, 430, 0.5},
            {90, 270, 0.6},
            {192, 262, 0.6},
            {428, 276, 0.5},
            {530, 115, 0.5},
            {180, 150, 0.4}};
}

// ---- Market scene (multiresolution, colour) ------------------------------------------------------

namespace {

// What a crate holds and its price tag. rx and ry are half the width and height of one fruit and
// also set how densely drawMarket packs them.
struct Produce {
    const char* name;
    const char* price;
    uint32_t colour;
    double rx, ry;
};
constexpr Produce kProduce[8] = {
    {"Oranges", "2.40 / kg", rgb(240, 140, 30), 17, 17}, {"Apples", "1.90 / kg", rgb(196, 36, 40), 18, 17},
    {"Lemons", "0.80 each", rgb(244, 214, 60), 18, 13},  {"Limes", "0.60 each", rgb(120, 176, 58), 13, 12},
    {"Plums", "3.20 / kg", rgb(104, 48, 108), 13, 14},   {"Tomatoes", "2.10 / kg", rgb(218, 50, 36), 15, 14},
    {"Pears", "2.50 / kg", rgb(196, 190, 76), 14, 18},   {"Green apples", "1.80 / kg", rgb(146, 196, 78), 17, 17},
};

struct Crate {
    int x0, y0, x1, y1;
};
// Two rows of four. A crate and the entry of kProduce at the same index belong together, so both
// tables need the same length and order.
constexpr Crate kCrates[8] = {
    {16, 236, 202, 392}, {210, 236, 396, 392}, {404, 236, 590, 392}, {598, 236, 784, 392},
    {16, 410, 202, 580}, {210, 410, 396, 580}, {404, 410, 590, 580}, {598, 410, 784, 580},
};

// One fruit in four layers: shadow, dark rim, body, highlight. It takes its draws from the
// caller's generator, so neighbouring fruit differ in size, tilt and colour.
void drawFruit(RgbImage& image, double x, double y, const Produce& p, Rng& rng) {
    double s = uniformIn(rng, 0.9, 1.08);
    double angle = uniformIn(rng, -0.5, 0.5);
    uint32_t colour = mix(p.colour, scaleColour(p.colour, 0.8), uniform(rng) * 0.6);
    fillEllipse(image, x + 2, y + 3, p.rx * s, p.ry * s, rgb(40, 24, 14), 0.45, angle);
    fillEllipse(image, x, y, p.rx * s, p.ry * s, scaleColour(colour, 0.72), 1.0, angle);
    // The body is 0.82 of the rim's size and moved up and left, which leaves a dark crescent at
    // the lower right.
    fillEllipse(image, x - p.rx * 0.12, y - p.ry * 0.12, p.rx * s * 0.82, p.ry * s * 0.82, colour, 1.0, angle);
    fillEllipse(image, x - p.rx * 0.38, y - p.ry * 0.42, p.rx * 0.26, p.ry * 0.18, kWhite, 0.55, angle);
}

}  // namespace

RgbImage drawMarket() {
    RgbImage image = frameImage(0);
    // The shop behind the stall, with shelves of jars.
    verticalGradient(image, 0, 0, kDeckWidth, 240, rgb(84, 66, 54), rgb(44, 34, 28));
    // One generator serves the jars and then the fruit: a change in the number of draws on the
    // shelves also changes every fruit after them.
    Rng rng = {4242};
    for (int shelf = 0; shelf < 2; ++shelf) {
        // The shelves are 44 apart. The tallest jar is 31 with a lid of 4, so from the lower shelf
        // at 194 it reaches 159 and stays clear of the upper board, which ends at 156.
        int y = 150 + shelf * 44;
        fillRect(image, 0, y, kDeckWidth, y + 6, rgb(120, 86, 56));
        // The step is drawn anew after each jar. It is at least 22 and a lid is 18 wide, so the
        // jars do not touch.
        for (int x = 10; x < kDeckWidth - 20; x += int(uniformIn(rng, 22, 34))) {
            int h = int(uniformIn(rng, 20, 32));
            uint32_t jar = mix(rgb(180, 60, 50), rgb(230, 180, 60), uniform(rng));
            if (chance(rng, 0.3)) jar = rgb(120, 150, 70);
            fillRect(image, x, y - h, x + 16, y, jar);
            fillRect(image, x + 2, y - h + 6, x + 14, y - h + 14, rgb(240, 232, 210));
            fillRect(image, x - 1, y - h - 4, x + 17, y - h, rgb(200, 190, 170));
        }
    }
    // The awning, striped with a scalloped edge, and the sign on it.
    // Across the whole picture, the first and last stripes to its edges.
    const int firstStripe = -50 * int(std::ceil(-designLeft() / 50));
    // In C++ the remainder of a negative number is negative. Adding 2 brings it back to 0 or 1, so
    // the stripes go on alternating left of column 0: x = -50 gives 1, the light colour.
    auto stripe = [](int x) { return (x / 50 % 2 + 2) % 2 ? rgb(244, 238, 226) : rgb(190, 52, 46); };
    for (int x = firstStripe; x < designRight(); x += 50) {
        // Neighbouring stripes round the same border to the same pixel, so there is no gap or
        // overlap between them. The outer ones are stretched to the frame's edges.
        const int x0 = x == firstStripe ? 0 : int(std::lround(pixelX(x)));
        const int x1 = x + 50 >= designRight() ? frame.width : int(std::lround(pixelX(x + 50)));
        for (int py = 0; py < rowAt(84); ++py)
            for (int px = std::max(x0, 0); px < std::min(x1, image.width); ++px) image.at(px, py) = stripe(x);
    }
    // Ellipses centred on the awning's lower edge in the stripe's own colour: the upper half
    // disappears in the stripe, the lower one hangs down as a scallop to row 100.
    for (int x = firstStripe; x < designRight(); x += 50) fillEllipse(image, x + 25, 84, 25, 16, stripe(x));
    // Darkens the awning toward the top, from 1.0 at row 100 to 0.86 at row 0. It runs before the
    // sign is painted, which therefore keeps its full colours.
    for (int py = 0; py < rowAt(100); ++py)
        for (int px = 0; px < image.width; ++px)
            image.at(px, py) = scaleColour(image.at(px, py), 0.86 + 0.14 * designY(py) / 100.0);
    fillRoundedRect(image, 236, 14, 564, 68, 6, rgb(34, 70, 52));
    strokeRect(image, 240, 18, 560, 64, 2, rgb(220, 200, 140));
    drawText(image, kFontSansBold, 26, rgb(246, 240, 220), "FRESH FRUIT DAILY", 400, 24, kAlignCentre);

    // The counter and the crates with their fruit and price tags.
    fillRect(image, 0, 226, kDeckWidth, kDeckHeight, rgb(96, 66, 40));
    for (int i = 0; i < 8; ++i) {
        const Crate& c = kCrates[i];
        fillRect(image, c.x0, c.y0, c.x1, c.y1, rgb(176, 126, 74));
        for (int y = c.y0 + 4; y < c.y1; y += 26) fillRect(image, c.x0, y, c.x1, y + 2, rgb(140, 96, 54));
        fillRect(image, c.x0 + 10, c.y0 + 10, c.x1 - 10, c.y1 - 10, rgb(70, 46, 28));
        const Produce& p = kProduce[i];
        // The steps are shorter than the fruit, so they overlap: oranges 34 wide lie 32.3 apart.
        // Later rows lie on top of earlier ones.
        double stepX = p.rx * 1.9, stepY = p.ry * 1.75;
        int row = 0;
        // Centres start one radius inside the crate and may come within 0.6 of a radius of the far
        // side, so the last fruit hang over the edge a little. The oranges get four rows, at 263,
        // 292.75, 322.5 and 352.25. Odd rows are moved by half a step.
        for (double y = c.y0 + 10 + p.ry; y <= c.y1 - 10 - p.ry * 0.6; y += stepY, ++row)
            for (double x = c.x0 + 10 + p.rx + (row % 2) * stepX / 2; x <= c.x1 - 10 - p.rx * 0.6; x += stepX)
                drawFruit(image, x + uniformIn(rng, -2, 2), y + uniformIn(rng, -2, 2), p, rng);
        // The tag is painted after its crate's fruit and so lies on them, in the lower left
        // corner.
        int tx = c.x0 + 14, ty = c.y1 - 52;
        fillRect(image, tx + 2, ty + 3, tx + 108, ty + 45, rgb(40, 26, 16));
        fillRect(image, tx, ty, tx + 106, ty + 42, rgb(250, 246, 228));
        // The half pixels put the middle of the 1 wide line inside the tag's border.
        strokeRect(image, tx + 0.5, ty + 0.5, tx + 105.5, ty + 41.5, 1, rgb(150, 130, 100));
        drawText(image, kFontSansBold, 13, rgb(30, 30, 30), p.name, tx + 6, ty + 4);
        drawText(image, kFontSans, 14, rgb(170, 30, 30), p.price, tx + 6, ty + 21);
    }
    addGrain(image, 0.05, 78);
    return image;
}

// Seventeen places: the sign, and for each crate its price tag and its fruit. They are taken from
// kCrates, so they follow a moved crate. The first crate gives (76, 362) and (109, 294), the
// latter 20 above its middle to keep clear of the tag.
std::vector<Sight> marketSights() {
    std::vector<Sight> sights = {{400, 40, 0.9}};
    for (int i = 0; i < 8; ++i) {
        const Crate& c = kCrates[i];
        sights.push_back({c.x0 + 60.0, c.y1 - 30.0, 1.0});
        sights.push_back({(c.x0 + c.x1) / 2.0, (c.y0 + c.y1) / 2.0 - 20, 0.6});
    }
    return sights;
}

// ---- Sky scene (change blindness) ---------------------------------------------------------

namespace {

struct Cloud {
    double x, y, rx, ry;
    uint32_t seed;
};
// Cloud 1, the largest, is the one that drawSky leaves out in version 2. Its index is part of the
// scene's changes, so the order matters.
constexpr Cloud kClouds[5] = {
    {130, 92, 120, 36, 41},  {430, 66, 170, 44, 42}, {668, 196, 110, 30, 43},
    {300, 262, 120, 28, 44}, {700, 340, 84, 20, 45},
};

// x and y are the centre of the round upper part and r its radius; the mouth and the basket hang
// below that. a and b alternate over the gores.
struct Balloon {
    double x, y, r;
    uint32_t a, b;
};
// Balloon 1 is missing in version 1 of the sky.
constexpr Balloon kBalloons[3] = {
    {184, 196, 54, rgb(210, 54, 44), rgb(246, 196, 52)},
    {536, 150, 38, rgb(40, 96, 176), rgb(244, 244, 240)},
    {666, 290, 26, rgb(60, 150, 80), rgb(240, 140, 40)},
};

constexpr double kFarmX = 590, kFarmBase = 492;
constexpr double kChangingTreeX = 508;

// Half-width of the envelope at s = depth below the centre in radii: a
// sphere above, tapering to the mouth below.
double envelopeWidth(double s) {
    // s runs from -1 at the top to 1.25 at the mouth. Both formulas give 1 at s = 0, so the
    // outline has no step there, and at 1.25 the width is 1 - 0.78 = 0.22. The max keeps the root
    // from a negative number when s is rounded to just below -1.
    return s <= 0 ? std::sqrt(std::max(0.0, 1 - s * s)) : 1 - 0.78 * std::pow(s / 1.25, 1.8);
}

// Builds the envelope from ten upright gores, each a polygon between two meridians, then adds the
// highlight, the ropes and the basket.
void drawBalloon(RgbImage& image, const Balloon& b) {
    constexpr int kGores = 10;
    for (int g = 0; g < kGores; ++g) {
        // The visible half, from -90 to 90 degrees, in equal slices of 18. The sine below turns
        // them into widths: the middle gores take 0.31 of the radius, the outermost 0.05, and this
        // makes the envelope look round.
        double p0 = -kPi / 2 + kPi * g / kGores, p1 = -kPi / 2 + kPi * (g + 1) / kGores;
        std::vector<Point> left, right;
        for (int i = 0; i <= 40; ++i) {
            double s = -1 + 2.25 * i / 40;
            double w = b.r * envelopeWidth(s), y = b.y + s * b.r;
            left.push_back({b.x + w * std::sin(p0), y});
            right.push_back({b.x + w * std::sin(p1), y});
        }
        // Down the left edge and back up the right one, so that the outline does not cross itself.
        std::vector<Point> gore = left;
        gore.insert(gore.end(), right.rbegin(), right.rend());
        // Light from the upper left.
        double light = 0.7 + 0.3 * std::cos((p0 + p1) / 2 + 0.5);
        // The light peaks at 1.0 half a radian left of the middle and drops to about 0.6 on the
        // rightmost gore.
        fillPolygon(image, gore, scaleColour(g % 2 ? b.b : b.a, light));
    }
    fillEllipse(image, b.x - b.r * 0.35, b.y - b.r * 0.45, b.r * 0.18, b.r * 0.3, kWhite, 0.3, 0.4);
    // The same 1.25 and 0.22 as at the lower end of envelopeWidth, so the ropes start at the
    // corners of the mouth.
    double mouth = b.y + 1.25 * b.r, halfMouth = 0.22 * b.r;
    double basketTop = mouth + 0.42 * b.r, basketW = 0.2 * b.r;
    uint32_t rope = rgb(80, 66, 50);
    drawLine(image, b.x - halfMouth, mouth, b.x - basketW, basketTop, 1, rope);
    drawLine(image, b.x + halfMouth, mouth, b.x + basketW, basketTop, 1, rope);
    fillRect(image, int(b.x - basketW), int(basketTop), int(b.x + basketW), int(basketTop + 0.22 * b.r),
             rgb(132, 88, 48));
}

// The roof's colour is a parameter because it is one of the things that change between the
// versions of the sky.
void drawFarm(RgbImage& image, uint32_t roof) {
    const double x = kFarmX, base = kFarmBase;
    fillRect(image, int(x - 40), int(base - 38), int(x + 40), int(base), rgb(238, 228, 208));
    fillPolygon(image, {{x - 48, base - 38}, {x + 48, base - 38}, {x + 30, base - 66}, {x - 30, base - 66}}, roof);
    fillRect(image, int(x + 14), int(base - 78), int(x + 22), int(base - 60), rgb(120, 90, 80));
    for (int i = 0; i < 3; ++i)
        fillRect(image, int(x - 32 + i * 24), int(base - 30), int(x - 22 + i * 24), int(base - 18), rgb(70, 84, 100));
    fillRect(image, int(x + 44), int(base - 30), int(x + 84), int(base), rgb(150, 60, 46));
    fillPolygon(image, {{x + 40, base - 30}, {x + 88, base - 30}, {x + 64, base - 46}}, rgb(110, 46, 38));
}

}  // namespace

// Version 1 lacks the tree at kChangingTreeX and the middle balloon; version 2 lacks the largest
// cloud and has a grey farm roof. Any other number gives the full scene. The seeds are fixed, and
// the optional objects take no draws from the shared generator, so the rest of the picture stays
// the same.
RgbImage drawSky(int version) {
    RgbImage image = frameImage(0);
    verticalGradient(image, 0, 0, kDeckWidth, 450, rgb(44, 104, 180), rgb(206, 226, 242));
    for (int py = 0; py < rowAt(300); ++py)
        for (int px = columnAt(560); px < image.width; ++px) {
            double d = std::hypot(designX(px) - 730.0, designY(py) - 70.0);
            // The sun's glow fades with the square of the remaining distance, so it ends without a
            // visible rim at 220.
            if (d < 220) blendPixel(image, px, py, rgb(255, 250, 230), 0.35 * (1 - d / 220) * (1 - d / 220));
        }
    for (int i = 0; i < 5; ++i)
        if (!(version == 2 && i == 1))
            drawNoiseClouds(image, kClouds[i].x, kClouds[i].y, kClouds[i].rx, kClouds[i].ry, kClouds[i].seed);
    // Birds.
    const double birds[5][2] = {{320, 300}, {340, 290}, {356, 306}, {374, 296}, {392, 310}};
    for (const auto& b : birds)
        drawPolyline(image, {{b[0] - 6, b[1] - 3}, {b[0], b[1]}, {b[0] + 6, b[1] - 3}}, 1.4, rgb(50, 56, 64));
    // Hills and fields.
    fillPolygon(image, ridge(450, 40, 160, 51, kDeckHeight), rgb(122, 158, 146));
    fillPolygon(image, ridge(486, 34, 120, 52, kDeckHeight), rgb(104, 152, 84));
    Rng rng = {606};
    for (int band = 0; band < 6; ++band) {
        // Bands get deeper and further apart toward the viewer: the first covers rows 490 to 508,
        // the second 511.5 to 532.5. The hill's green shows in between as a strip.
        double y0 = 490 + band * 20 + band * band * 1.5, y1 = y0 + 18 + band * 3;
        // Starts at least 20 columns left of the border, since the fields slant outward and would
        // leave a corner open.
        double x = 20 * std::floor(designLeft() / 20) - 20;
        while (x < designRight()) {
            double w = uniformIn(rng, 90, 200);
            uint32_t field = mix(rgb(96, 150, 70), rgb(200, 190, 96), uniform(rng) * 0.8);
            fillPolygon(image, {{x, y0}, {x + w, y0 + 2}, {x + w + 6, y1}, {x - 6, y1}}, field);
            drawLine(image, x - 6, y1, x + w + 6, y1, 2, rgb(60, 96, 50));
            x += w;
        }
    }
    // Roughens hills and fields by up to a tenth either way. The farm, the trees and the balloons
    // come later and stay smooth.
    for (int py = rowAt(470); py < image.height; ++py)
        for (int px = 0; px < image.width; ++px)
            image.at(px, py) =
                scaleColour(image.at(px, py), 0.9 + 0.2 * fbm(designX(px) / 6.0, designY(py) / 3.0, 3, 61));
    drawFarm(image, version == 2 ? rgb(70, 78, 90) : rgb(170, 52, 40));
    if (version != 1) drawTree(image, kChangingTreeX, 494, 30, 71);
    drawTree(image, 712, 506, 34, 72);
    drawTree(image, 96, 480, 26, 73);
    drawTree(image, 270, 500, 22, 74);
    for (int i = 0; i < 3; ++i)
        if (!(version == 1 && i == 1)) drawBalloon(image, kBalloons[i]);
    addGrain(image, 0.04, 79);
    return image;
}

// ---- Street scene -----------------------------------------------------------------------

namespace {

// The street's layout: facades on a pavement, the road in front.
constexpr int kFacadeBottom = 420, kKerb = 448;
// Picked by the running number of the facade modulo 8, as are the wall colours, so both lists need
// eight entries.
constexpr const char* kShopSigns[] = {"BAKERY", "CAFE", "BOOKS", "FLOWERS", "PHARMACY", "HOTEL", "BANK", "SHOES"};
constexpr uint32_t kFacadeColours[] = {rgb(178, 84, 64),   rgb(232, 214, 176), rgb(150, 166, 184), rgb(214, 170, 82),
                                       rgb(120, 150, 110), rgb(196, 120, 84),  rgb(224, 224, 214), rgb(160, 110, 120)};

// One house from x0 to x1, with its roof edge at top and its foot at kFacadeBottom. Windows take
// their colours from the street's generator, so a house with more windows changes the ones painted
// after it.
void drawFacade(RgbImage& image, double x0, double x1, double top, int index, Rng& rng) {
    const uint32_t wall = kFacadeColours[index % 8];
    fillRect(image, int(x0), int(top), int(x1), kFacadeBottom, wall);
    fillRect(image, int(x0), int(top) - 8, int(x1), int(top), scaleColour(wall, 0.7));
    // Upper floors: windows with sills and glazing bars.
    for (double y = top + 22; y + 40 < 330; y += 56)
        for (double x = x0 + 14; x + 24 < x1 - 8; x += 38) {
            fillRect(image, int(x - 2), int(y - 2), int(x + 26), int(y + 42), rgb(244, 240, 232));
            uint32_t glass =
                chance(rng, 0.25) ? rgb(236, 214, 140) : mix(rgb(58, 76, 98), rgb(96, 124, 150), uniform(rng));
            fillRect(image, int(x), int(y), int(x + 24), int(y + 40), glass);
            drawLine(image, x + 12, y, x + 12, y + 40, 1.5, rgb(244, 240, 232));
            drawLine(image, x, y + 18, x + 24, y + 18, 1.5, rgb(244, 240, 232));
            fillRect(image, int(x - 4), int(y + 42), int(x + 28), int(y + 46), scaleColour(wall, 0.75));
        }
    // The shop: its window, door, awning and sign.
    const double mid = (x0 + x1) / 2;
    // Two shop windows with a strip of wall between them; the right one stops 32 before the
    // house's end to leave room for the door.
    fillRect(image, int(x0 + 10), 356, int(mid - 8), kFacadeBottom - 6, rgb(70, 92, 110));
    fillRect(image, int(mid + 8), 356, int(x1 - 32), kFacadeBottom - 6, rgb(70, 92, 110));
    fillRect(image, int(x1 - 28), 352, int(x1 - 8), kFacadeBottom, rgb(76, 52, 38));
    const uint32_t awning = mix(kSeries[index % 6], rgb(255, 255, 255), 0.1);
    fillPolygon(image, {{x0 + 4, 340}, {x1 - 4, 340}, {x1 + 4, 356}, {x0 - 4, 356}}, awning);
    for (double x = x0 + 4; x < x1 - 4; x += 18)
        fillPolygon(image, {{x, 340}, {x + 9, 340}, {x + 7, 356}, {x - 2, 356}}, rgb(250, 246, 236), 0.5);
    // The sign board is painted after the windows above. It covers the sills that come down this
    // far: with the roof at 85 the lowest window ends at 315 and its sill at 321.
    fillRect(image, int(x0 + 8), 316, int(x1 - 8), 338, rgb(34, 40, 49));
    drawText(image, kFontSansBold, 15, rgb(246, 232, 190), kShopSigns[index % 8], int(mid), 318, kAlignCentre);
}

// x is the rear end and y the underside, on which the wheels are centred. Widths go with the
// length while heights are fixed. The headlight sits at the right end, so the cars face right.
void drawCar(RgbImage& image, double x, double y, double length, uint32_t paint) {
    fillRoundedRect(image, x, y - 30, x + length, y, 10, paint);
    fillPolygon(image,
                {{x + length * 0.22, y - 30},
                 {x + length * 0.3, y - 52},
                 {x + length * 0.68, y - 52},
                 {x + length * 0.8, y - 30}},
                paint);
    fillPolygon(image,
                {{x + length * 0.27, y - 31},
                 {x + length * 0.33, y - 48},
                 {x + length * 0.48, y - 48},
                 {x + length * 0.48, y - 31}},
                rgb(150, 182, 206));
    fillPolygon(image,
                {{x + length * 0.52, y - 31},
                 {x + length * 0.52, y - 48},
                 {x + length * 0.66, y - 48},
                 {x + length * 0.75, y - 31}},
                rgb(150, 182, 206));
    for (double w : {0.2, 0.8}) {
        fillCircle(image, x + length * w, y, 13, rgb(30, 30, 32));
        fillCircle(image, x + length * w, y, 6, rgb(170, 170, 176));
    }
    fillRect(image, int(x + length - 8), int(y - 24), int(x + length), int(y - 16), rgb(250, 220, 120));
}

}  // namespace

RgbImage drawStreet() {
    RgbImage image = frameImage(0);
    verticalGradient(image, 0, 0, kDeckWidth, 300, rgb(96, 150, 208), rgb(220, 232, 242));
    drawNoiseClouds(image, 180, 60, 150, 30, 31);
    drawNoiseClouds(image, 600, 44, 170, 26, 32);
    // The facades side by side across the whole picture.
    Rng rng = {5150};
    // Counts the houses from the left, also those outside the design's own 800 columns, and so
    // picks the sign, wall and awning of each.
    int index = 0;
    for (double x = 40 * std::floor(designLeft() / 40) - 40; x < designRight(); ++index) {
        // Widths from 110 to 170 in steps of 20, roof edges from row 70 to 145 in steps of 15. The
        // next house starts where this one ends.
        double width = 110 + 20 * randomBelow(rng, 4), top = 70 + 15 * randomBelow(rng, 6);
        drawFacade(image, x, x + width, top, index, rng);
        x += width;
    }
    // Pavement, kerb and road with its markings and a crossing.
    fillRect(image, 0, kFacadeBottom, kDeckWidth, kKerb, rgb(190, 186, 178));
    for (double x = 40 * std::floor(designLeft() / 40); x < designRight(); x += 40)
        drawLine(image, x, kFacadeBottom, x - 6, kKerb, 1, rgb(160, 156, 148));
    fillRect(image, 0, kKerb, kDeckWidth, kKerb + 6, rgb(140, 138, 132));
    fillRect(image, 0, kKerb + 6, kDeckWidth, kDeckHeight, rgb(72, 74, 78));
    for (double x = 60 * std::floor(designLeft() / 60); x < designRight(); x += 60)
        fillRect(image, int(x), 530, int(x + 32), 536, rgb(236, 236, 230));
    for (int i = 0; i < 7; ++i)
        fillRect(image, 330 + i * 22, kKerb + 10, 342 + i * 22, kDeckHeight, rgb(232, 232, 226));
    // Street furniture: a lamp, a sign with the street's name, trees, a traffic light.
    drawLine(image, 300, kKerb, 300, 250, 5, rgb(46, 52, 56));
    drawLine(image, 300, 252, 326, 244, 4, rgb(46, 52, 56));
    fillCircle(image, 328, 250, 9, rgb(250, 236, 170));
    fillRect(image, 232, 372, 296, 394, rgb(28, 96, 60));
    strokeRect(image, 234, 374, 294, 392, 1.5, rgb(236, 236, 230));
    drawText(image, kFontSans, 11, rgb(246, 246, 240), "Mill Street", 264, 376, kAlignCentre);
    drawTree(image, 90, kKerb - 2, 70, 81);
    drawTree(image, 700, kKerb - 2, 64, 82);
    drawLine(image, 520, kKerb, 520, 330, 5, rgb(46, 52, 56));
    fillRoundedRect(image, 508, 330, 532, 392, 5, rgb(34, 36, 40));
    // The red light is bright and the two below it dull, so the signal reads as stop.
    fillCircle(image, 520, 342, 7, rgb(220, 50, 40));
    fillCircle(image, 520, 361, 7, rgb(70, 60, 30));
    fillCircle(image, 520, 380, 7, rgb(40, 70, 44));
    // Cars and a cyclist.
    drawCar(image, 70, 520, 170, rgb(180, 40, 36));
    drawCar(image, 560, 580, 190, rgb(40, 84, 150));
    // Each wheel is a dark disc with a smaller one in the road's colour on top, which leaves a
    // tyre 3 wide. A new road colour has to be entered here too.
    fillCircle(image, 430, 495, 14, rgb(20, 20, 20), 1.0);
    fillCircle(image, 430, 495, 11, rgb(72, 74, 78), 1.0);
    fillCircle(image, 478, 495, 14, rgb(20, 20, 20), 1.0);
    fillCircle(image, 478, 495, 11, rgb(72, 74, 78), 1.0);
    drawPolyline(image, {{430, 495}, {452, 470}, {478, 495}, {462, 470}, {452, 470}}, 2.5, rgb(230, 180, 40));
    drawLine(image, 452, 470, 450, 440, 6, rgb(60, 120, 180));
    fillCircle(image, 450, 430, 8, rgb(226, 186, 150));
    addGrain(image, 0.05, 91);
    return image;
}

// ---- Chess ----------------------------------------------------------------------------

namespace {

// Game-like positions; upper case white, lower case black, rank 8 first.
constexpr const char* kGame1[8] = {"r..q.rk.", "pp..bppp", "..np.n..", "..p.p...",
                                   "..B.P...", "..NP.N..", "PPP..PPP", "R.BQ.RK."};
constexpr const char* kGame2[8] = {"r.b..rk.", "pp..qppp", "..n..n..", "..bpp...",
                                   "....P...", "..PP.N..", "PP..BPPP", "RNBQ.RK."};

// Each of the eight strings must have eight characters, because the squares are later reached by
// index.
ChessPosition positionOf(const char* const rows[8]) {
    ChessPosition p;
    for (int r = 0; r < 8; ++r) p.rows[r] = rows[r];
    return p;
}

// The case of the letter makes no difference here; the caller shows the side by its colours.
// Everything that is not one of the named pieces becomes a pawn, so empty squares must be sorted
// out before.
const char* pieceGlyph(char piece, bool solid) {
    switch (piece) {
    case 'K':
    case 'k': return solid ? "\u265A" : "\u2654";
    case 'Q':
    case 'q': return solid ? "\u265B" : "\u2655";
    case 'R':
    case 'r': return solid ? "\u265C" : "\u2656";
    case 'B':
    case 'b': return solid ? "\u265D" : "\u2657";
    case 'N':
    case 'n': return solid ? "\u265E" : "\u2658";
    default: return solid ? "\u265F" : "\u2659";
    }
}

}  // namespace

// Gives a position before and after one change, and the squares it concerns. Row 0 is rank 8 and
// column 0 the file a, so f6 is row 2, column 5.
ChessPair chessPair(ChessBoards which) {
    ChessPair pair;
    if (which == kChessGame1) {
        pair.before = positionOf(kGame1);
        pair.after = pair.before;
        // The knight on f6 becomes a bishop.
        pair.after.rows[2][5] = 'b';
        // The piece changes where it stands, so both squares are the same.
        pair.fromColumn = pair.toColumn = 5;
        pair.fromRow = pair.toRow = 2;
    } else if (which == kChessGame2) {
        pair.before = positionOf(kGame2);
        pair.after = pair.before;
        // The bishop on c5 goes to b4.
        pair.after.rows[3][2] = '.';
        pair.after.rows[4][1] = 'b';
        pair.fromColumn = 2;
        pair.fromRow = 3;
        pair.toColumn = 1;
        pair.toRow = 4;
    } else {
        // The pieces of the first game scattered at random, then one of them
        // moved to a free neighbouring square.
        Rng rng = {1357};
        std::string pieces;
        for (const char* row : kGame1)
            for (int c = 0; c < 8; ++c)
                if (row[c] != '.') pieces += row[c];
        // Each row needs its eight characters before pieces can be written to it by index.
        for (int r = 0; r < 8; ++r) pair.before.rows[r] = "........";
        for (char piece : pieces) {
            int r, c;
            // Draws squares until a free one turns up. The 31 pieces of the game leave room on 64
            // squares, so the loop ends.
            do {
                r = randomBelow(rng, 8);
                c = randomBelow(rng, 8);
            } while (pair.before.rows[r][size_t(c)] != '.');
            pair.before.rows[r][size_t(c)] = piece;
        }
        pair.after = pair.before;
        // The moving piece: a rook or a knight near the board's middle, to
        // an empty square beside it.
        for (int attempt = 0;; ++attempt) {
            // Rows 2 to 5 and columns 1 to 6: a step of one from there stays on the board, which
            // is why the target square needs no check of its bounds.
            int r = 2 + randomBelow(rng, 4), c = 1 + randomBelow(rng, 6);
            char piece = pair.before.rows[r][size_t(c)];
            // Empty squares and kings are passed over; any other piece can be the one that moves.
            if (piece == '.' || piece == 'k' || piece == 'K') continue;
            const int steps[4][2] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
            // The direction follows the number of the attempt, so rejected draws also turn it on
            // to the next one.
            const int* step = steps[attempt % 4];
            int r2 = r + step[0], c2 = c + step[1];
            if (pair.before.rows[r2][size_t(c2)] != '.') continue;
            // The move is made in the second position alone; the first keeps the piece on its old
            // square.
            pair.after.rows[r][size_t(c)] = '.';
            pair.after.rows[r2][size_t(c2)] = piece;
            pair.fromColumn = c;
            pair.fromRow = r;
            pair.toColumn = c2;
            pair.toRow = r2;
            break;
        }
    }
    return pair;
}

// The square's middle in design coordinates, from the same constants that drawChessBoard passes
// on. Column 2, row 3 lies 2.5 squares right and 3.5 squares down from the board's corner.
Point squareCentre(int column, int row) {
    return {kBoardLeft + (column + 0.5) * kSquare, kBoardTop + (row + 0.5) * kSquare};
}

// left and top are the corner of the first square; the border and the labels lie outside it. The
// border is a tenth of a square, but at least 2, so that small boards keep a visible frame.
void drawBoardAt(RgbImage& image, const ChessPosition& position, int left, int top, int square, bool labels) {
    int side = 8 * square, border = std::max(2, square / 10);
    fillRect(image, left - border, top - border, left + side + border, top + side + border, rgb(92, 64, 44));
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            // An even sum of row and column is a light square, beginning with a8 at the top left.
            uint32_t colour = (r + c) % 2 ? rgb(181, 136, 99) : rgb(240, 217, 181);
            fillRect(image, left + c * square, top + r * square, left + (c + 1) * square, top + (r + 1) * square,
                     colour);
            char piece = position.rows[r][size_t(c)];
            if (piece == '.') continue;
            double cx = left + (c + 0.5) * square, cy = top + (r + 0.5) * square;
            // Multiplied before it is divided, so that whole numbers lose little: a square of 40
            // gives 32.
            int size = square * 13 / 16;
            bool white = piece >= 'A' && piece <= 'Z';
            if (white)
                drawSymbol(image, kFontSans, size, rgb(28, 28, 28), pieceGlyph(piece, false), cx, cy,
                           pieceGlyph(piece, true), rgb(252, 252, 248));
            else drawSymbol(image, kFontSans, size, rgb(20, 20, 22), pieceGlyph(piece, true), cx, cy);
        }
    if (!labels) return;
    for (int i = 0; i < 8; ++i) {
        // Files count up from a on the left, ranks down from 8 at the top, matching the order of
        // the position's rows.
        std::string file(1, char('a' + i)), rank(1, char('8' - i));
        drawText(image, kFontSans, 16, kMuted, file, left + i * square + square / 2, top + side + border + 2,
                 kAlignCentre);
        TextBox box = measureText(kFontSans, 16, rank);
        drawText(image, kFontSans, 16, kMuted, rank, left - border - 8, top + i * square + (square - box.height) / 2,
                 kAlignRight);
    }
}

RgbImage drawChessBoard(const ChessPosition& position) {
    RgbImage image = frameImage(rgb(246, 244, 240));
    drawBoardAt(image, position, kBoardLeft, kBoardTop, kSquare, true);
    return image;
}

// ---- Search displays ------------------------------------------------------------------------

namespace {

// The background, the target's cell in the grid of 8 columns and 6 rows, and the seed for the
// scatter. A cell outside the grid would leave the display without a target.
struct SearchLook {
    uint32_t background;
    int targetColumn, targetRow;
    uint32_t seed;
};
constexpr SearchLook kSearchLooks[] = {
    {rgb(214, 214, 214), 6, 1, 101},  // bars, easy
    {rgb(214, 214, 214), 1, 4, 102},  // bars, hard
    {kWhite, 5, 4, 103},              // X among O
    {kWhite, 2, 1, 104},              // X among K, Y, V, Z
    {rgb(208, 208, 208), 6, 4, 105},  // colour
    {rgb(208, 208, 208), 1, 1, 106},  // shape
    {rgb(208, 208, 208), 5, 0, 107},  // orientation
    {rgb(208, 208, 208), 2, 5, 108},  // colour and shape
    {rgb(208, 208, 208), 7, 2, 109},  // colour and orientation
    {rgb(208, 208, 208), 0, 3, 110},  // shape and orientation
};

// This compares the count, with kSearchShapeOrientation as the last kind. Rows that have changed
// places would pass, so the order has to be kept by hand.
static_assert(std::size(kSearchLooks) == kSearchShapeOrientation + 1, "a look for every SearchKind, in its order");

constexpr uint32_t kSearchRed = rgb(204, 58, 48), kSearchGreen = rgb(58, 150, 72), kSearchBlue = rgb(46, 76, 136);
constexpr double kTilt = 45 * kPi / 180;

}  // namespace

// Works out the 48 items from the kind's fixed seed, so that each call for a kind gives the same
// display. drawSearch paints what this returns, and other callers can find the target's place
// without the picture.
SearchDisplay searchDisplay(SearchKind kind) {
    const SearchLook& look = kSearchLooks[kind];
    Rng rng = {look.seed};
    SearchDisplay d;
    for (int r = 0; r < 6; ++r)
        for (int c = 0; c < 8; ++c) {
            SearchItem item;
            // Cells are 90 by 87. With at most 20 sideways and 18 up or down, the centres of
            // neighbours stay at least 50 apart, so the items do not overlap.
            item.x = 85 + c * 90 + uniformIn(rng, -20, 20);
            item.y = 82 + r * 87 + uniformIn(rng, -18, 18);
            bool target = c == look.targetColumn && r == look.targetRow;
            // 0 marks the target, 1 and 2 are the two sorts of distractors. Which look they stand
            // for is decided in drawSearch.
            item.kind = target ? 0 : 1 + randomBelow(rng, 2);
            item.angle = 0;
            item.letter = 'O';
            switch (kind) {
            case kSearchBarsEasy: item.angle = target ? kTilt : 0; break;
            case kSearchBarsHard: item.angle = target ? 12 * kPi / 180 : 0; break;
            case kSearchLettersEasy: item.letter = target ? 'X' : 'O'; break;
            case kSearchLettersHard: item.letter = target ? 'X' : "KYVZN"[randomBelow(rng, 5)]; break;
            // The other kinds need neither an angle nor a letter here; drawSearch derives their
            // look from item.kind.
            default: break;
            }
            // Taken before the item is added, so it is the item's own index, row * 8 + column:
            // column 6 in row 1 gives 14.
            if (target) d.target = int(d.items.size());
            d.items.push_back(item);
        }
    return d;
}

RgbImage drawSearch(SearchKind kind) {
    SearchDisplay d = searchDisplay(kind);
    RgbImage image = frameImage(kSearchLooks[kind].background);
    for (const SearchItem& it : d.items) {
        bool target = it.kind == 0;
        switch (kind) {
        case kSearchBarsEasy:
        case kSearchBarsHard: fillRotatedRect(image, it.x, it.y, 6, 36, it.angle, rgb(28, 28, 30)); break;
        case kSearchLettersEasy:
        case kSearchLettersHard:
            drawSymbol(image, kFontSansBold, 34, rgb(28, 28, 30), std::string(1, it.letter), it.x, it.y);
            break;
        case kSearchColour: fillCircle(image, it.x, it.y, 15, target ? kSearchRed : kSearchGreen); break;
        case kSearchShape:
            // The square of 26 by 26 and the disc of radius 15 cover nearly the same area, 676 and
            // 707, so the target does not stand out by its size.
            if (target) fillRect(image, int(it.x - 13), int(it.y - 13), int(it.x + 13), int(it.y + 13), kSearchBlue);
            else fillCircle(image, it.x, it.y, 15, kSearchBlue);
            break;
        case kSearchOrientation: fillRotatedRect(image, it.x, it.y, 9, 34, target ? kTilt : 0, kSearchBlue); break;
        // The target shares its colour with one sort and its shape with the other, so neither
        // feature alone gives it away. The next two kinds are built in the same way.
        case kSearchColourShape:
            // Red square among green squares and red discs.
            if (target || it.kind == 1)
                fillRect(image, int(it.x - 13), int(it.y - 13), int(it.x + 13), int(it.y + 13),
                         target ? kSearchRed : kSearchGreen);
            else fillCircle(image, it.x, it.y, 15, kSearchRed);
            break;
        case kSearchColourOrientation:
            // Red tilted bar among green tilted and red upright bars.
            fillRotatedRect(image, it.x, it.y, 9, 34, target || it.kind == 1 ? kTilt : 0,
                            target || it.kind == 2 ? kSearchRed : kSearchGreen);
            break;
        case kSearchShapeOrientation:
            // Tilted oval among tilted bars and upright ovals.
            if (target || it.kind == 2) fillEllipse(image, it.x, it.y, 6.5, 18, kSearchBlue, 1.0, target ? kTilt : 0);
            else fillRotatedRect(image, it.x, it.y, 11, 34, kTilt, kSearchBlue);
            break;
        }
    }
    return image;
}

}  // namespace demo
