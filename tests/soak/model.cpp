// model.cpp - the presentation as the talk's rules describe it, kept apart
// from the program: its own slide table, navigation, flicker schedule, gaze
// window (with its own integer circle test), replay, scanpath strokes,
// image placement, and the platform's message queue as the headless backend
// documents it.
#include "tests/soak/model.h"

#include "platform/core.h"
#include "recording/recording.h"
#include "shell/shell.h"
#include "slides/slides.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>

// Columns, as activate and showsCanvas use them: section, slide, pictures A, B and C, mode, window
// size, recording, replay mode and variant. Mode bit 1 puts A inside the window and C around it,
// otherwise A lies outside; mode bit 2 makes the slide alternate between A and B. So mode 5 with
// size 200 is a steady C with a 200-pixel window onto A. The rows must stay sorted by section and
// slide, because talkSlide finds them by position.
const TalkSlide kTalk[kTalkSlides] = {
    {0, 1, "title_fg.bmp", "white.bmp", "title_bg.bmp", 5, 200, "title.asc", 2, 0},
    {0, 2, "red.bmp", "white.bmp", "overview.bmp", 5, 30, "", 0, 0},
    {1, 1, "text_fg.bmp", "white.bmp", "white.bmp", 4, 0, "", 0, 0},
    {1, 2, "purple.bmp", "white.bmp", "text_fg.bmp", 5, 30, "text_no.asc", 1, 0},
    {1, 3, "purple.bmp", "white.bmp", "text_fg.bmp", 5, 0, "text_no.asc", 3, 0},
    {1, 4, "text_fg.bmp", "white.bmp", "text_bg.bmp", 5, 100, "", 0, 0},
    {1, 5, "text_fg.bmp", "white.bmp", "text_bgd.bmp", 5, 100, "text_sm.asc", 1, 0},
    {1, 6, "purple.bmp", "white.bmp", "text_fg.bmp", 5, 0, "text_sm.asc", 3, 0},
    {1, 7, "text_fg.bmp", "white.bmp", "text_bgd.bmp", 5, 100, "", 0, 0},
    {1, 8, "text_fg.bmp", "white.bmp", "text_bgd.bmp", 5, 150, "", 0, 0},
    {1, 9, "text_fg.bmp", "white.bmp", "text_bgd.bmp", 5, 200, "", 0, 0},
    {1, 10, "text_fg.bmp", "white.bmp", "text_bgd.bmp", 5, 300, "", 0, 0},
    {2, 1, "orange.bmp", "white.bmp", "cmm1_fg.bmp", 5, 30, "", 0, 0},
    {2, 2, "purple.bmp", "white.bmp", "cmm1_fg.bmp", 5, 30, "cmm.asc", 1, 0},
    {2, 3, "orange.bmp", "white.bmp", "cmm1_fg.bmp", 5, 30, "cmm.asc", 3, 0},
    {2, 4, "orange.bmp", "white.bmp", "cm1_fg.bmp", 5, 30, "", 0, 0},
    {2, 5, "purple.bmp", "white.bmp", "cm1_fg.bmp", 5, 30, "cm.asc", 1, 0},
    {2, 6, "orange.bmp", "white.bmp", "cm1_fg.bmp", 5, 30, "cm.asc", 3, 0},
    {2, 7, "cm1_fg.bmp", "white.bmp", "cm1_bg.bmp", 5, 150, "", 0, 0},
    {2, 8, "red.bmp", "white.bmp", "quartile.bmp", 5, 30, "", 0, 0},
    {2, 9, "red.bmp", "white.bmp", "matchmis.bmp", 5, 30, "", 0, 0},
    {2, 10, "cmm1_fg.bmp", "white.bmp", "cmm1_bg.bmp", 5, 219, "", 0, 0},
    {2, 11, "cm1_fg.bmp", "white.bmp", "cm1_bg.bmp", 5, 87, "", 0, 0},
    {2, 12, "orange.bmp", "white.bmp", "cmm1_fg.bmp", 5, 30, "", 0, 0},
    {2, 13, "red.bmp", "white.bmp", "singdual.bmp", 5, 30, "", 0, 0},
    {2, 14, "cmm1_fg.bmp", "white.bmp", "cmm1_bg.bmp", 5, 219, "", 0, 0},
    {2, 15, "cmm1_fg.bmp", "white.bmp", "cmm1_bg.bmp", 5, 128, "", 0, 0},
    {3, 1, "sky.bmp", "white.bmp", "white.bmp", 4, 0, "", 0, 0},
    {3, 2, "sky.bmp", "sky_fg1.bmp", "red.bmp", 6, 30, "", 0, 1},
    {3, 3, "sky.bmp", "white.bmp", "white.bmp", 4, 0, "", 0, 0},
    {3, 4, "sky.bmp", "sky_fg2.bmp", "red.bmp", 6, 30, "", 0, 0},
    {3, 5, "reg1b.bmp", "white.bmp", "red.bmp", 4, 30, "", 0, 0},
    {3, 6, "reg1b.bmp", "reg1a.bmp", "red.bmp", 6, 30, "", 0, 0},
    {3, 7, "red.bmp", "white.bmp", "schach2.bmp", 5, 30, "", 0, 0},
    {3, 8, "reg1b.bmp", "white.bmp", "red.bmp", 4, 30, "", 0, 0},
    {3, 9, "reg1b.bmp", "reg1a.bmp", "purple.bmp", 6, 30, "chess_l.asc", 1, 2},
    {3, 10, "reg1b.bmp", "reg1a.bmp", "red.bmp", 4, 30, "chess_l.asc", 3, 2},
    {3, 11, "reg1b.bmp", "reg1a.bmp", "purple.bmp", 6, 30, "chess_e.asc", 1, 0},
    {3, 12, "reg1b.bmp", "reg1a.bmp", "red.bmp", 4, 30, "chess_e.asc", 3, 0},
    {3, 13, "rand1a.bmp", "white.bmp", "red.bmp", 4, 30, "", 0, 0},
    {3, 14, "rand1a.bmp", "rand1b.bmp", "red.bmp", 6, 30, "", 0, 0},
    {3, 15, "rand1a.bmp", "white.bmp", "red.bmp", 4, 30, "", 0, 0},
    {3, 16, "rand1a.bmp", "rand1b.bmp", "purple.bmp", 6, 30, "chess_z.asc", 1, 3},
    {3, 17, "rand1a.bmp", "rand1b.bmp", "red.bmp", 4, 30, "chess_z.asc", 3, 3},
    {3, 18, "reg2_fg.bmp", "reg2_eg.bmp", "reg2_bg.bmp", 7, 150, "", 0, 0},
    {3, 19, "red.bmp", "white.bmp", "chessres.bmp", 5, 30, "", 0, 0},
    {3, 20, "reg2_fg.bmp", "reg2_eg.bmp", "reg2_bg.bmp", 7, 172, "", 0, 0},
    {3, 21, "reg2_fg.bmp", "reg2_eg.bmp", "reg2_bg.bmp", 7, 266, "", 0, 0},
    {4, 1, "red.bmp", "white.bmp", "suche.bmp", 5, 30, "", 0, 0},
    {4, 2, "black.bmp", "white.bmp", "bars1.bmp", 5, 30, "", 0, 0},
    {4, 3, "purple.bmp", "white.bmp", "bars1.bmp", 5, 30, "bars1b.asc", 1, 0},
    {4, 4, "black.bmp", "white.bmp", "bars1.bmp", 5, 30, "bars1b.asc", 3, 0},
    {4, 5, "black.bmp", "white.bmp", "bars2.bmp", 5, 30, "", 0, 0},
    {4, 6, "purple.bmp", "white.bmp", "bars2.bmp", 5, 30, "bars2b.asc", 1, 0},
    {4, 7, "black.bmp", "white.bmp", "bars2.bmp", 5, 30, "bars2b.asc", 3, 0},
    {4, 8, "black.bmp", "white.bmp", "xe.bmp", 5, 30, "", 0, 0},
    {4, 9, "purple.bmp", "white.bmp", "xe.bmp", 5, 30, "xe.asc", 1, 0},
    {4, 10, "black.bmp", "white.bmp", "xe.bmp", 5, 30, "xe.asc", 3, 0},
    {4, 11, "orange.bmp", "white.bmp", "abs_easy.bmp", 5, 30, "", 0, 0},
    {4, 12, "orange.bmp", "white.bmp", "rel_easy.bmp", 5, 30, "", 0, 0},
    {4, 13, "black.bmp", "white.bmp", "xh.bmp", 5, 30, "", 0, 0},
    {4, 14, "purple.bmp", "white.bmp", "xh.bmp", 5, 30, "xh.asc", 1, 0},
    {4, 15, "black.bmp", "white.bmp", "xh.bmp", 5, 30, "xh.asc", 3, 0},
    {4, 16, "orange.bmp", "white.bmp", "abs_hard.bmp", 5, 30, "", 0, 0},
    {4, 17, "orange.bmp", "white.bmp", "rel_hard.bmp", 5, 30, "", 0, 0},
    {4, 18, "black.bmp", "white.bmp", "c_fg.bmp", 5, 30, "", 0, 0},
    {4, 19, "c_fg.bmp", "white.bmp", "c_bg.bmp", 5, 174, "", 0, 0},
    {4, 20, "c_fg.bmp", "white.bmp", "c_bg.bmp", 5, 348, "", 0, 0},
    {4, 21, "s_fg.bmp", "white.bmp", "s_bg.bmp", 5, 174, "", 0, 0},
    {4, 22, "o_fg.bmp", "white.bmp", "o_bg.bmp", 5, 174, "", 0, 0},
    {4, 23, "cs_fg.bmp", "white.bmp", "cs_bg.bmp", 5, 174, "", 0, 0},
    {4, 24, "co_fg.bmp", "white.bmp", "co_bg.bmp", 5, 174, "", 0, 0},
    {4, 25, "so_fg.bmp", "white.bmp", "so_bg.bmp", 5, 174, "", 0, 0},
    {4, 26, "blue.bmp", "white.bmp", "winres1.bmp", 5, 30, "", 0, 0},
    {4, 27, "blue.bmp", "white.bmp", "winres2.bmp", 5, 30, "", 0, 0},
    {4, 28, "blue.bmp", "white.bmp", "winres5.bmp", 5, 30, "", 0, 0},
    {4, 29, "blue.bmp", "white.bmp", "winres6.bmp", 5, 30, "", 0, 0},
    {4, 30, "blue.bmp", "white.bmp", "winres3.bmp", 5, 30, "", 0, 0},
    {4, 31, "blue.bmp", "white.bmp", "winres4.bmp", 5, 30, "", 0, 0},
    {5, 1, "red.bmp", "white.bmp", "schluss3.bmp", 5, 30, "", 0, 0},
};

// Slides per section, 80 in sum. These counts must agree with the rows of kTalk, since talkSlide
// adds them up to find where a section begins and showSlide takes them as the last valid slide
// number.
const int kTalkCounts[kTalkSections] = {2, 10, 15, 21, 31, 1};

// Slides count from 1, sections from 0. Slide 3.2 gives 1 + 2 + 10 + 15 = 28, the second row of
// section 3. Nothing is range-checked here, so callers must pass a slide that exists; showSlide
// corrects the number before it asks.
const TalkSlide& talkSlide(int section, int slide) {
    int index = slide - 1;
    for (int s = 0; s < section; ++s) index += kTalkCounts[s];
    return kTalk[index];
}

// Collects the file names that the talk refers to, once each and in order of first use. A
// recording that is used in several replay modes lands in the matching lists as well as in the
// general one, which is how the deck learns which recordings need moderate coordinates.
DeckNames talkFileNames() {
    DeckNames names;
    // Slides without a recording have an empty name, which is skipped so that no file without a
    // name is made. The search compares text, not pointers.
    auto add = [](std::vector<std::string>& list, const char* name) {
        if (name[0] && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
    };
    for (const TalkSlide& s : kTalk) {
        add(names.images, s.imageA);
        add(names.images, s.imageB);
        add(names.images, s.imageC);
        add(names.recordings, s.recording);
        if (s.replayMode == 3) add(names.scanpathRecordings, s.recording);
        if (s.replayMode == 2) add(names.loopedRecordings, s.recording);
    }
    return names;
}

// Counts this process's descriptors through /proc. The descriptor that opendir itself holds is
// counted too, which does no harm because the baseline is taken with the same function and carries
// the same extra one. Gives -1 when the folder cannot be opened.
int openFileCount() {
    int count = 0;
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return -1;
    while (dirent* entry = readdir(folder))
        if (entry->d_name[0] != '.') ++count;
    closedir(folder);
    return count;
}

// Counts distinct slides, not visits: frameTick sets the flag when it ticks on a slide that is not
// blanked. Slide numbers start at 1, so index 0 of a section is left out.
int slidesShown(const Model& m) {
    int shown = 0;
    for (int s = 0; s < kTalkSections; ++s)
        for (int k = 1; k <= kTalkCounts[s]; ++k) shown += m.shownSlide[s][k];
    return shown;
}

namespace {

constexpr uint32_t kWhiteRgb = 0xFFFFFF;
constexpr uint32_t kBlackRgb = 0x000000;
// The scanpath pen, 0x00FF64FF as a colour value, is this pixel.
constexpr uint32_t kPenPixel = 0xFF64FF;
// updateWindow clamps the gaze to this distance, 268,435,456 pixels, on either side of zero. It
// lies far beyond any screen, while a recording may hold numbers up to the 32-bit ends.
constexpr int64_t kGazeLimit = int64_t(1) << 28;
// Where the gaze stands before the first record and after the last. With a plain variant it
// becomes pixel -499, so that even the talk's widest window, 348, covers -673 to -326 and shows
// nothing.
constexpr float kOffscreen = -500.0f;
// Lower limits of the pick zones of sections 1 to 4 on the described menu; section 5 takes what
// lies below. They differ from the highlight's bands: a press at y = 155 picks section 1, though
// the highlight's band for that section ends at 150.
constexpr int kPickLimits[4] = {160, 300, 400, 500};
// Section s keeps the band from entry s - 1 to entry s visible while the highlight whitens the
// rest: for section 2 that is 150 to 245.
constexpr int kBandEdges[6] = {50, 150, 245, 390, 530, 590};
constexpr int kHighlightRight = 799, kHighlightBottom = 599;
constexpr int kF4 = 0x73;

// Ends the run with code 2 when the model cannot predict the program exactly. Going on would
// report a difference that says nothing about the program.
[[noreturn]] void modelLimit(const char* what) {
    std::fprintf(stderr, "soak model: %s\n", what);
    std::exit(2);
}

void fillScreen(Model& m, uint32_t pixel) { std::fill(m.screen.begin(), m.screen.end(), pixel); }

// ---- The gaze window ---------------------------------------------------------------

// Row i holds the pixels whose centres lie on or inside the circle inscribed
// in the size x size box: (2x + 1 - size)^2 + (2i + 1 - size)^2 <= size^2.
void buildSpans(ModelWindow& w) {
    w.spanLeft.assign(size_t(w.size), 0);
    // Doubling the coordinates keeps pixel centres whole for odd and even sizes alike. For size 5,
    // row 0 has dy = -4: x = 0 gives 16 + 16 = 32 > 25 and is out, x = 1 gives 4 + 16 = 20 and is
    // in, so the row holds pixels 1 to 3. Row 1 starts at 0.
    int64_t n = w.size;
    for (int64_t i = 0; i < n; ++i) {
        int64_t dy = 2 * i + 1 - n;
        int64_t x = 0;
        while (x < n && (2 * x + 1 - n) * (2 * x + 1 - n) + dy * dy > n * n) ++x;
        w.spanLeft[size_t(i)] = int(x);
    }
}

// The window's pixels on line y for a box at (left, top): false when none.
bool windowSpan(const ModelWindow& w, int64_t left, int64_t top, int64_t y, int64_t& first, int64_t& last) {
    // When the line misses the box, first and last are left untouched; callers that use them
    // regardless must preset an empty range.
    int64_t i = y - top;
    if (i < 0 || i >= w.size) return false;
    first = left + w.spanLeft[size_t(i)];
    // The circle is symmetric, so the left margin serves for the right side too. With size 5 and
    // left 10, the top row runs from 11 to 13.
    last = left + w.size - 1 - w.spanLeft[size_t(i)];
    return true;
}

// Pixels are copied from the same place in the inside canvas, so the window works as a hole onto a
// picture that stands still, not as a picture that travels. The surroundings must have been drawn
// already. Lines and columns off the screen are clipped.
void drawWholeWindow(Model& m, int64_t left, int64_t top) {
    const ModelWindow& w = m.window;
    const std::vector<uint32_t>& from = m.canvas[w.inside];
    for (int64_t y = std::max<int64_t>(top, 0); y < std::min<int64_t>(top + w.size, m.height); ++y) {
        int64_t a = 0, b = -1;
        windowSpan(w, left, top, y, a, b);
        for (int64_t x = std::max<int64_t>(a, 0); x <= std::min<int64_t>(b, m.width - 1); ++x)
            m.screen[size_t(y * m.width + x)] = from[size_t(y * m.width + x)];
    }
}

// A moved window: the pixels it left show the outside canvas, the pixels it
// newly covers the inside one; pixels in both windows are not touched.
void moveWindow(Model& m, int64_t left, int64_t top) {
    const ModelWindow& w = m.window;
    const std::vector<uint32_t>& in = m.canvas[w.inside];
    const std::vector<uint32_t>& out = m.canvas[w.outside];
    // The lines of both boxes together, clipped to the screen. When the boxes lie far apart, the
    // lines between them belong to neither window and fall through both branches below.
    int64_t y0 = std::max<int64_t>(std::min(top, w.oldTop), 0);
    int64_t y1 = std::min<int64_t>(std::max(top, w.oldTop) + w.size, m.height);
    for (int64_t y = y0; y < y1; ++y) {
        // The ranges start out empty because a line may cross just one of the two windows.
        int64_t oa = 0, ob = -1, na = 0, nb = -1;
        bool inOld = windowSpan(w, w.oldLeft, w.oldTop, y, oa, ob);
        bool inNew = windowSpan(w, left, top, y, na, nb);
        // Leaving shared pixels alone matters for the comparison: a repaint that whitened part of
        // the window stays white wherever old and new window overlap, until the slide is next
        // drawn whole.
        if (inOld)
            for (int64_t x = std::max<int64_t>(oa, 0); x <= std::min<int64_t>(ob, m.width - 1); ++x)
                if (!(inNew && x >= na && x <= nb)) m.screen[size_t(y * m.width + x)] = out[size_t(y * m.width + x)];
        if (inNew)
            for (int64_t x = std::max<int64_t>(na, 0); x <= std::min<int64_t>(nb, m.width - 1); ++x)
                if (!(inOld && x >= oa && x <= ob)) m.screen[size_t(y * m.width + x)] = in[size_t(y * m.width + x)];
    }
}

// The window trails the gaze with a slack of 2 pixels, so small tremor does not move it. Held at
// 100, a gaze of 102 leaves it at 100, 103 moves it to 101 and 110 to 108.
int64_t followGaze(int64_t held, int64_t gaze) {
    if (gaze < held - 2) return gaze + 2;
    if (gaze > held + 2) return gaze - 2;
    return held;
}

void updateWindow(Model& m, int64_t gazeX, int64_t gazeY) {
    ModelWindow& w = m.window;
    // A phase change picks the canvases for the new phase and asks for a whole redraw. activate
    // and unblank set lastPhase to -1, which no phase equals, so their next tick comes through
    // here as well.
    if (m.phase != w.lastPhase) {
        w.lastPhase = m.phase;
        w.needsBackground = true;
        if (m.phase == 0) {
            w.inside = w.insideA;
            w.outside = w.outsideA;
        } else if (m.phase == 2) {
            w.inside = w.insideB;
            w.outside = w.outsideB;
        } else {
            // Entering a blank whitens the screen once; later ticks of the same blank return below
            // without drawing. needsBackground stays set, and the next picture phase sets it
            // again.
            fillScreen(m, kWhiteRgb);
            ++m.blanks;
        }
    }
    // In a blank nothing is drawn and the held position stays.
    if (m.phase == 1 || m.phase == 3) return;
    gazeX = std::clamp(gazeX, -kGazeLimit, kGazeLimit);
    gazeY = std::clamp(gazeY, -kGazeLimit, kGazeLimit);
    // The first gaze after a slide starts is taken as it is, without slack, so the window appears
    // at the gaze instead of creeping in from an earlier place.
    if (!w.held) {
        w.heldX = gazeX;
        w.heldY = gazeY;
        w.held = true;
    } else {
        w.heldX = followGaze(w.heldX, gazeX);
        w.heldY = followGaze(w.heldY, gazeY);
    }
    // The halving drops the remainder: size 87 held at 100 gives a box from 57 to 143, which has
    // 100 at its middle; an even size reaches one pixel further to the left than to the right.
    int64_t left = w.heldX - w.size / 2, top = w.heldY - w.size / 2;
    if (w.needsBackground) {
        // The outside picture must go down first, since drawWholeWindow fills in the circle alone.
        m.screen = m.canvas[w.outside];
        drawWholeWindow(m, left, top);
        w.needsBackground = false;
    } else {
        moveWindow(m, left, top);
    }
    // Noted after a whole draw as well as after a move, because the next moveWindow works out from
    // this box which pixels to restore.
    w.oldLeft = left;
    w.oldTop = top;
}

// ---- Recordings ------------------------------------------------------------------------

// Toward zero, beyond the 32-bit range taken as its ends.
int64_t towardZero(double v) {
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int64_t(v);
}

// Variants 2 and 3 stretch the recorded coordinates by 1.25, and variant 3 also shifts them 25
// pixels to the right: a recorded x of 400 becomes 500, 525, or 400 in the other variants. Adding
// a half and cutting toward zero rounds positive values to the nearest, but turns -10 into -9, not
// -10.
void sampleOnScreen(const Model& m, int64_t& x, int64_t& y) {
    double sx = m.sampleX, sy = m.sampleY;
    if (m.variant == 2) {
        x = towardZero(sx * 1.25 + 0.5);
        y = towardZero(sy * 1.25 + 0.5);
    } else if (m.variant == 3) {
        x = towardZero(sx * 1.25 + 25.5);
        y = towardZero(sy * 1.25 + 0.5);
    } else {
        x = towardZero(sx + 0.5);
        y = towardZero(sy + 0.5);
    }
}

// Starts the current slide's recording from its first record. The sample stays off the screen
// until a record falls due. A missing file or a directory leaves the recording closed.
void openRecording(Model& m) {
    m.sampleX = m.sampleY = kOffscreen;
    m.recording = findRecording(*m.deck, m.current->recording);
    m.open = m.recording && m.recording->regularFile;
    if (!m.open) return;
    m.nextRecord = 0;
    if (m.recording->headerRead) {
        m.referenceTime = m.recording->referenceTime;
        // The header holds the due time of the first record, and each record then brings the due
        // time of the one after it. The value -1 marks the end.
        m.nextDue = m.recording->firstDue;
    } else {
        // A file whose header does not read is open but already at its end, so the next replay or
        // scanpath tick closes it without reading a record.
        m.nextDue = -1;
    }
}

// Sends the sample off the screen, so that the window leaves when a recording ends. nextRecord is
// kept on purpose: replayGaze still asks after the close whether this run read anything.
void closeRecording(Model& m) {
    m.open = false;
    m.sampleX = m.sampleY = kOffscreen;
}

// The next record, or false (and the end of the recording) when it does not read.
bool readRecord(Model& m) {
    // A failed read marks the end but leaves the last sample in place. A record that reads whole
    // can also end the recording, by carrying -1 as its next due time.
    if (m.nextRecord >= m.recording->records.size()) {
        m.nextDue = -1;
        return false;
    }
    const GazeRecord& g = m.recording->records[m.nextRecord++];
    m.sampleX = g.x;
    m.sampleY = g.y;
    m.nextDue = g.nextDue;
    return true;
}

void replayGaze(Model& m, int64_t& x, int64_t& y) {
    // Reads on until the next record lies in the future, so a late tick skips to the newest
    // sample. The test is strict: with reference 1000 and due time 1250, the record is taken from
    // 251 ms after the slide's start, not at 250. The subtraction is unsigned, so a due time
    // before the reference wraps to a huge value and holds the replay where it is.
    if (m.open)
        while (m.nextDue != -1 && uint32_t(m.nextDue) - uint32_t(m.referenceTime) < m.now - m.slideStart) readRecord(m);
    if (m.open && m.nextDue == -1) {
        closeRecording(m);
        // A run that read no record is not started again.
        if (m.replayMode == 2 && m.nextRecord > 0) {
            // A loop starts over with its time zero moved to now. Opening puts the sample off the
            // screen again, and records are not read before the next tick, so the tick that
            // restarts the loop shows no window at the gaze.
            openRecording(m);
            m.slideStart = m.now;
            ++m.loopRestarts;
        }
    }
    sampleOnScreen(m, x, y);
}

// The platform's 4-pixel pen. Each end point gets the 4 x 4 block from
// (x - 2, y - 2) without its corner pixels. Between them lies a
// parallelogram: the segment moved across itself by half the pen's width
// to either side, each offset in whole pixels. The offset whose x points
// right (on a horizontal segment: the one pointing down) is rounded away
// from zero, the other to the nearest. A pixel belongs to the parallelogram
// when its top-left corner does, with left and upper edges counted in and
// right and lower edges out.
bool inPenEnd(int64_t px, int64_t py, int64_t x, int64_t y) {
    // Distances are doubled and taken from the middle of the block, so they are -3, -1, 1 or 3. A
    // corner gives 9 + 9 = 18 and falls out, its neighbour gives 9 + 1 = 10 and stays: 12 of the
    // 16 pixels remain.
    int64_t dx = 2 * (px - (x - 2)) - 3, dy = 2 * (py - (y - 2)) - 3;
    return px >= x - 2 && px < x + 2 && py >= y - 2 && py < y + 2 && dx * dx + dy * dy <= 13;
}

// The two sides of a stroke round differently, which makes slanted strokes slightly lopsided. For
// a stroke running (3, 4) the offsets are (-1.6, 1.2) and (1.6, -1.2); the first is rounded to
// (-2, 1), the second away from zero to (2, -2).
void penOffset(double ox, double oy, int64_t& qx, int64_t& qy) {
    if (ox > 0 || (ox == 0 && oy > 0)) {
        qx = int64_t(ox >= 0 ? std::ceil(ox) : -std::ceil(-ox));
        qy = int64_t(oy >= 0 ? std::ceil(oy) : -std::ceil(-oy));
    } else {
        qx = int64_t(std::floor(ox + 0.5));
        qy = int64_t(std::floor(oy + 0.5));
    }
}

struct PenBand {
    int64_t x[4], y[4];  // corners in order around the parallelogram
};

// Turns the segment's direction by a right angle and scales it to 2 pixels, half the pen's width.
// The end points must differ, or the length is zero and the division fails; stroke sees to that.
PenBand penBand(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    double dx = double(bx - ax), dy = double(by - ay);
    double scale = 4 / 2.0 / std::sqrt(dx * dx + dy * dy);
    int64_t px, py, qx, qy;
    penOffset(-dy * scale, dx * scale, px, py);
    penOffset(dy * scale, -dx * scale, qx, qy);
    // The order a+p, b+p, b+q, a+q walks around the outline. inPenBand takes neighbouring corners
    // as edges, so another order would give crossing diagonals.
    return {{ax + px, bx + px, bx + qx, ax + qx}, {ay + py, by + py, by + qy, ay + qy}};
}

// Whether corner point (x, y) lies in the band: on line y, right of or on
// the left crossing and left of the right one, where an edge counts on the
// lines from its upper end (in) to its lower end (out).
bool inPenBand(const PenBand& b, int64_t x, int64_t y) {
    int crossings = 0;
    // Crossings as fractions n / d with d > 0; the point is between them.
    __int128 n[2] = {0, 0}, d[2] = {1, 1};
    // A line through the parallelogram crosses two of its slanted edges; horizontal ones are
    // passed over, as the others already bound the line.
    for (int e = 0; e < 4 && crossings < 2; ++e) {
        int64_t ex = b.x[e], ey = b.y[e], fx = b.x[(e + 1) % 4], fy = b.y[(e + 1) % 4];
        // Counting an edge's upper end and not its lower one makes a corner shared by two edges
        // that run on downward count once, not twice.
        if (ey == fy || y < std::min(ey, fy) || y >= std::max(ey, fy)) continue;
        __int128 num = __int128(ex) * (fy - ey) + __int128(y - ey) * (fx - ex), den = fy - ey;
        // A positive denominator keeps the direction of the comparisons when both sides are
        // multiplied by it further down.
        if (den < 0) num = -num, den = -den;
        n[crossings] = num, d[crossings] = den;
        ++crossings;
    }
    if (crossings < 2) return false;
    // Order the two crossings, then left <= x < right.
    if (n[0] * d[1] > n[1] * d[0]) std::swap(n[0], n[1]), std::swap(d[0], d[1]);
    // With a left crossing of 3/2, x = 1 gives 2 >= 3 and is out, x = 2 gives 4 >= 3 and is in. On
    // the right side equality is out, so two bands that share an edge would not both claim its
    // pixels.
    return __int128(x) * d[0] >= n[0] && __int128(x) * d[1] < n[1];
}

void stroke(Model& m, int canvas, int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    constexpr int64_t kFar = 100000;
    if (std::max({std::llabs(ax), std::llabs(ay), std::llabs(bx), std::llabs(by)}) > kFar)
        modelLimit("a scanpath vertex too far off the screen to model exactly");
    // A segment of no length is drawn as a pen end alone; it has no direction from which penBand
    // could work.
    bool band = ax != bx || ay != by;
    PenBand b = band ? penBand(ax, ay, bx, by) : PenBand();
    std::vector<uint32_t>& c = m.canvas[canvas];
    // Pen ends and band reach at most 2 pixels beyond the end points, so a margin of 4 covers the
    // stroke. The limits are clipped to the canvas before indexing.
    for (int64_t y = std::max<int64_t>(std::min(ay, by) - 4, 0);
         y <= std::min<int64_t>(std::max(ay, by) + 4, m.height - 1); ++y)
        for (int64_t x = std::max<int64_t>(std::min(ax, bx) - 4, 0);
             x <= std::min<int64_t>(std::max(ax, bx) + 4, m.width - 1); ++x)
            if (inPenEnd(x, y, ax, ay) || inPenEnd(x, y, bx, by) || (band && inPenBand(b, x, y)))
                c[size_t(y * m.width + x)] = kPenPixel;
}

// Reads the whole recording in a single tick, without regard to due times, and draws it into the
// canvas. Reports whether a record was read, and in lastX and lastY the last vertex; when nothing
// was read these hold -999 and the caller must not use them.
bool drawScanpath(Model& m, int64_t& lastX, int64_t& lastY) {
    bool any = false;
    // Stands for having no vertex yet. The first record therefore draws nothing, and a recording
    // with one record leaves no stroke, though it still places the window.
    int64_t px = -999, py = -999;
    while (m.open && m.nextDue != -1) {
        if (!readRecord(m)) break;
        int64_t x, y;
        sampleOnScreen(m, x, y);
        // A segment from a vertex at x -900 or less is left out.
        if (px > -900) stroke(m, m.scanpathCanvas, px, py, x, y);
        px = x, py = y, any = true;
    }
    closeRecording(m);
    // Clearing the replay mode makes this happen once per visit; on later ticks the window follows
    // the mouse.
    m.replayMode = 0;
    // The strokes went into a canvas, not onto the screen, so the canvases have to be compared
    // again in this pass.
    m.pass.canvasesChanged = true;
    ++m.scanpaths;
    lastX = px, lastY = py;
    return any;
}

// ---- Slides ------------------------------------------------------------------------------

void loadImage(Model& m, int canvas, const char* name) {
    // Without a name the canvas keeps its pixels.
    if (!name[0]) return;
    const DeckImage* d = findImage(*m.deck, name);
    // A picture that does not load: its canvas is white.
    if (!d || d->state != kImageLoadable) {
        std::fill(m.canvas[canvas].begin(), m.canvas[canvas].end(), kWhiteRgb);
        return;
    }
    const RgbImage& image = d->image;
    int64_t x0 = 0, y0 = 0;
    // Pictures lower than 100 pixels are centred on the screen's top left corner, so just their
    // lower right quarter shows: for 64 x 64 the origin is (-32, -32) and screen pixel (0, 0)
    // takes picture pixel (32, 32).
    if (image.height < 100) {
        x0 = -(image.width / 2);
        y0 = -(image.height / 2);
    }
    // The canvas is not cleared first. A picture smaller than the screen leaves the rest as
    // earlier slides made it, old scanpath strokes included.
    std::vector<uint32_t>& c = m.canvas[canvas];
    for (int64_t y = std::max<int64_t>(y0, 0); y < std::min<int64_t>(y0 + image.height, m.height); ++y)
        for (int64_t x = std::max<int64_t>(x0, 0); x < std::min<int64_t>(x0 + image.width, m.width); ++x)
            c[size_t(y * m.width + x)] = image.at(int(x - x0), int(y - y0));
}

// Sets a slide up without drawing its window; that is left to the next frame tick. The caller must
// have closed the previous recording, as showSlide does.
void activate(Model& m, const TalkSlide& s) {
    ++m.activations;
    fillScreen(m, kWhiteRgb);
    loadImage(m, 0, s.imageA);
    loadImage(m, 1, s.imageB);
    loadImage(m, 2, s.imageC);
    m.current = &s;
    m.mode = s.mode;
    m.replayMode = s.replayMode;
    m.variant = s.variant;
    // An odd mode shows A, then B, inside the window with C around it. An even one turns this
    // over: C is inside, and A, then B, surround it.
    bool odd = (s.mode & 1) != 0;
    ModelWindow& w = m.window;
    int size = std::clamp(s.windowSize, 0, 1000);
    // The circle depends on the size alone, so it is rebuilt only when that changes. Comparing the
    // table's length as well catches a window that has no table yet.
    if (size != w.size || w.spanLeft.size() != size_t(size)) {
        w.size = size;
        buildSpans(w);
    }
    w.insideA = odd ? 0 : 2;
    w.insideB = odd ? 1 : 2;
    w.outsideA = odd ? 2 : 0;
    w.outsideB = odd ? 2 : 1;
    // The canvases set above take effect when updateWindow sees a new phase. Without this reset a
    // slide starting in the phase the last one ended in would keep the old choice.
    w.lastPhase = -1;
    w.needsBackground = true;
    w.held = false;
    // A scanpath slide shows its outside image at once, from the canvas that
    // the last phase change chose.
    if (s.replayMode == 3 && w.outside >= 0) m.screen = m.canvas[w.outside];
    // The same canvas that surrounds the window in phase A, so that the strokes show around the
    // window when the first tick draws the slide whole.
    m.scanpathCanvas = odd ? 2 : 0;
    m.phase = 0;
    // Counted from slideStart, not from the clock's zero: the first phase lasts a second.
    m.deadline = 1000;
    m.slideStart = m.now;
    // openRecording takes the file name from m.current, which therefore has to be set before this.
    if (s.replayMode > 0) openRecording(m);
    m.pass.canvasesChanged = true;
}

// The window's messages go with it; the thread's stay, ahead of the quit message.
void closeWindow(Model& m) {
    // Closing leaves the canvases and an open recording as they are; Escape and the step back from
    // the title slide release those before they come here. The program returns later, when
    // modelPass finds the queue empty.
    m.quitPosted = true;
    m.windowAlive = false;
    std::erase_if(m.queue, [](const ModelMessage& msg) { return !msg.thread; });
    m.hasUpdate = false;
}

void showSlide(Model& m) {
    // Done before anything else, on the way out too, so that at most one recording is open at a
    // time.
    if (m.open) closeRecording(m);
    // Slide 0 of section 0 is reached by stepping back from the title slide.
    if (m.section == 0 && m.slide == 0) {
        // The way out: the canvases go, then the window.
        m.canvasesLive = false;
        closeWindow(m);
        return;
    }
    // Stepping off either end of a section leads to the overview slide: from 1.10 forward gives
    // 1.11 and from 1.1 back gives 1.0, and both become 0.2.
    if (m.slide <= 0 || m.slide > kTalkCounts[m.section]) {
        m.section = 0;
        m.slide = 2;
    }
    // Remembered through visits to the overview, where the forward key goes on with the section
    // after this one.
    if (m.section > 0) m.lastSection = m.section;
    activate(m, talkSlide(m.section, m.slide));
}

// The fixed pick limits and bands hold just for the built-in talk with an 800 x 600 overview;
// otherwise the menu is five boxes scaled to its height.
bool describedMenu(const Model& m) { return !m.talkFile && m.menuWidth == 800 && m.menuHeight == 600; }

// The section a left press picks at the pointer; 0 outside every zone.
int pickSection(const Model& m) {
    // Right and lower edges are out, so on the described menu y = 159 picks section 1 and y = 160
    // section 2. Between the boxes of the other layout a press picks nothing.
    for (int s = 1; s <= 5; ++s) {
        RECT r = modelMenuZone(m.menuWidth, m.menuHeight, s, describedMenu(m));
        if (m.mouseX >= r.left && m.mouseX < r.right && m.mouseY >= r.top && m.mouseY < r.bottom) return s;
    }
    return 0;
}

// Chooses the section's first slide but does not show it: the caller goes on to showSlide, whose
// start time then already includes the highlight's second.
void pickInMenu(Model& m, int s) {
    m.section = s;
    m.slide = 1;
    m.pass.highlight = s;
    ++m.highlights;
    // The highlight stands a second at least; the clock runs on meanwhile.
    m.now += 1000;
    // The exact clock is unknown from here to the end of the pass. That is bearable because the
    // first slides of sections 1 to 5 neither flicker nor replay; frameTick stops the run if one
    // does.
    m.pass.clockVague = true;
}

// The slide comes back from a blank screen as it was: its clocks went on
// from where they stood, and the next tick draws it whole.
void unblank(Model& m) {
    // Blanked at 500 and back at 2500, the start moves on by 2000, so the time since the slide's
    // start is what it was, and flicker and replay resume there.
    m.slideStart += m.now - m.blankSince;
    m.blank = 0;
    m.window.lastPhase = -1;
}

// A press on a blanked screen brings the slide back and does nothing else. On the overview slide a
// press outside the zones is ignored; elsewhere the slide number may run past the section's end,
// which showSlide turns into the overview.
void leftButton(Model& m) {
    m.typed.clear();
    if (m.blank) return unblank(m);
    if (m.section == 0 && m.slide == 2) {
        int s = pickSection(m);
        if (!s) return;
        pickInMenu(m, s);
    } else {
        ++m.slide;
    }
    showSlide(m);
}

// Stepping back needs no limit here: showSlide reads 0.0 as the way out and slide 0 of another
// section as the overview.
void rightButton(Model& m) {
    m.typed.clear();
    if (m.blank) return unblank(m);
    --m.slide;
    showSlide(m);
}

// A target outside the talk changes nothing, not even a blanked screen. For a valid one the blank
// is dropped without unblank, because activate restarts the slide's clocks anyway.
void goTo(Model& m, int64_t section, int64_t slide) {
    if (section < 0 || section >= kTalkSections || slide < 1 || slide > kTalkCounts[section]) return;
    m.blank = 0;
    m.section = int(section);
    m.slide = int(slide);
    showSlide(m);
}

// Enter: "S.K", or "S" for the section's first slide; digits alone, each
// part at most a million.
void goToTyped(Model& m) {
    // What was typed is used up whether or not it names a slide. "3.12" splits into 3 and 12, "3"
    // means 3.1, and "3." has an empty second part and is refused.
    std::string t = m.typed;
    m.typed.clear();
    size_t point = t.find('.');
    std::string a = t.substr(0, point), b = point == std::string::npos ? "1" : t.substr(point + 1);
    auto number = [](const std::string& d, int64_t& v) {
        // Limiting the length to 7 digits before the conversion keeps stoll from overflowing;
        // 1000000 is then the largest number that passes.
        if (d.empty() || d.size() > 7) return false;
        v = std::stoll(d);
        return v <= 1000000;
    };
    int64_t section, slide;
    if (number(a, section) && number(b, slide)) {
        // Counts well-formed entries, so 9.9 counts although goTo ignores it.
        ++m.slidesTyped;
        goTo(m, section, slide);
    }
}

// A key of a slide program.
void slideKey(Model& m, int key) {
    // A number left standing for more than 3 seconds after its last character is forgotten before
    // the new key is looked at.
    if (!m.typed.empty() && m.now - m.typedAt > 3000) m.typed.clear();
    bool forward = key == 0x22 || key == 0x27 || key == 0x28 || key == 0x20;
    bool back = key == 0x21 || key == 0x25 || key == 0x26 || key == 0x08;
    bool point = key == 0xBE || key == 0x6E;
    // Digits from the top row and from the numeric pad count alike; -1 means the key is no digit,
    // since 0 is one.
    int digit = key >= 0x30 && key <= 0x39 ? key - 0x30 : key >= 0x60 && key <= 0x69 ? key - 0x60 : -1;
    // The point has two meanings. The branches below first try it as part of a typed number, so it
    // blacks the screen only when nothing is typed or the number already has a point.
    int blank = key == 0x42 || point ? 1 : key == 0x57 || key == 0xBC ? 2 : 0;
    if (key == 0x1B) {
        // Escape: the way out, as back from the title slide.
        if (m.open) closeRecording(m);
        m.canvasesLive = false;
        closeWindow(m);
    } else if (digit >= 0) {
        // Taken before the digit is added, or it would not be known as the first.
        bool first = m.typed.empty();
        if (m.typed.size() < 15) {
            m.typed += char('0' + digit);
            m.typedAt = m.now;
        }
        // The section opens at once, but the digit stays in m.typed. Typing 3 on the overview
        // shows 3.1, and a following ".4" with Enter still goes to 3.4, provided it comes within
        // the 3 seconds, of which the highlight has already used one.
        if (first && !m.blank && m.section == 0 && m.slide == 2 && digit >= 1 && digit <= 5) {
            pickInMenu(m, digit);
            showSlide(m);
        }
    } else if (point && !m.typed.empty() && m.typed.find('.') == std::string::npos) {
        if (m.typed.size() < 15) {
            m.typed += '.';
            m.typedAt = m.now;
        }
    } else if (key == 0x0D) {
        if (!m.typed.empty()) goToTyped(m);
    } else if (blank) {
        m.typed.clear();
        // The same key again brings the slide back; the other one changes the colour.
        if (blank == m.blank) {
            unblank(m);
        } else {
            // Changing from black to white keeps the first time, so unblank makes up for the whole
            // blanked stretch and not just its last part.
            if (!m.blank) m.blankSince = m.now;
            m.blank = blank;
            ++m.blankScreens;
            fillScreen(m, blank == 1 ? kBlackRgb : kWhiteRgb);
        }
    } else if (forward || back) {
        m.typed.clear();
        if (m.blank) {
            unblank(m);
        } else if (forward && m.section == 0 && m.slide == 2) {
            // The next section in order, wherever the pointer is.
            pickInMenu(m, m.lastSection >= 1 && m.lastSection < 5 ? m.lastSection + 1 : 1);
            // After section 5, and before a section has been visited, the forward key starts at
            // section 1.
            showSlide(m);
        } else if (forward) {
            leftButton(m);
        } else if (!(m.section == 0 && m.slide == 1)) rightButton(m);
    } else if (key == 0x24 || key == 0x23) {
        m.typed.clear();
        // Within the current section: Home in section 4 goes to 4.1 and End to 4.31. In section 0
        // End means the overview slide.
        goTo(m, m.section, key == 0x24 ? 1 : kTalkCounts[m.section]);
    }
}

// ---- Frame tick ------------------------------------------------------------------------------

void stepPhase(Model& m) {
    // Deadlines add up from the slide's start, so a late tick does not shift the rhythm. With
    // blanks they fall at 1000, 1100, 2100, 2200 and 3200 ms; variant 1 has no blanks and changes
    // at 1000, 2000 and so on. One call moves one phase, so after a long gap the phases catch up
    // tick by tick.
    bool blanks = m.variant != 1;
    switch (m.phase) {
    case 0: m.phase = blanks ? 1 : 2, m.deadline += blanks ? 100 : 1000; break;
    case 1: m.phase = 2, m.deadline += 1000; break;
    case 2: m.phase = blanks ? 3 : 0, m.deadline += blanks ? 100 : 1000; break;
    default: m.phase = 0, m.deadline += 1000; break;
    }
}

void frameTick(Model& m) {
    // Counted before the blank test, because the program's own tick counter is expected to move on
    // a blanked screen too.
    ++m.ticks;
    m.pass.ticked = true;
    // A blank screen: nothing drawn, the slide's clocks stand.
    if (m.blank) return;
    m.shownSlide[m.section][m.slide] = true;
    // Flicker and timed replay depend on the exact millisecond, which is not known after the
    // highlight.
    bool timed = (m.mode & 2) || m.replayMode == 1 || m.replayMode == 2;
    if (timed && m.pass.clockVague) modelLimit("a timed slide right after the section highlight");
    if ((m.mode & 2) && m.now - m.slideStart >= m.deadline) stepPhase(m);
    int64_t x = m.mouseX, y = m.mouseY;
    // The strokes must be in the canvas before updateWindow runs, since this first tick copies the
    // canvas to the screen. The window stands at the last vertex for this tick, or at the mouse
    // when nothing was read.
    if (m.replayMode == 3) {
        int64_t lx, ly;
        if (drawScanpath(m, lx, ly)) x = lx, y = ly;
    } else if (m.replayMode == 1 || m.replayMode == 2) {
        replayGaze(m, x, y);
    }
    updateWindow(m, x, y);
}

// ---- The platform's queue ---------------------------------------------------------------------

void setCursor(Model& m) {
    // Until the first call the pointer's state is unknown and modelCheck does not compare it. An
    // active window hides the pointer.
    m.cursorKnown = true;
    m.cursorVisible = !m.windowActive;
}

// A repaint is white, black while the screen is blacked.
void paint(Model& m) {
    // The slide's picture is not drawn again here, so the painted area stays plain until a window
    // move or a whole redraw covers it.
    uint32_t colour = m.blank == 1 ? kBlackRgb : kWhiteRgb;
    for (int64_t y = m.update.top; y < m.update.bottom; ++y)
        for (int64_t x = m.update.left; x < m.update.right; ++x) m.screen[size_t(y * m.width + x)] = colour;
    m.hasUpdate = false;
}

void invalidate(Model& m, RECT r) {
    r = {std::max(r.left, 0), std::max(r.top, 0), std::min<LONG>(r.right, m.width), std::min<LONG>(r.bottom, m.height)};
    if (r.left >= r.right || r.top >= r.bottom) return;
    if (m.hasUpdate) {
        // Pending areas merge into the one rectangle around them, so more may be whitened than was
        // exposed: (0, 0)-(10, 10) and (50, 50)-(60, 60) become (0, 0)-(60, 60).
        m.update = {std::min(m.update.left, r.left), std::min(m.update.top, r.top), std::max(m.update.right, r.right),
                    std::max(m.update.bottom, r.bottom)};
    } else {
        m.update = r;
    }
    m.hasUpdate = true;
}

// Packs the position as a mouse message does, 16 bits each. A coordinate of -1 becomes 65535, and
// dispatch reads it back that way, unsigned.
uint64_t pointerWords(int x, int y) { return uint64_t(uint16_t(x)) | uint64_t(uint16_t(y)) << 16; }

void deliver(Model& m, const ModelInput& in) {
    // Without the window every input is dropped.
    if (!m.windowAlive) return;
    switch (in.kind) {
    case kInMove:
        setCursor(m);
        m.queue.push_back({kMsgMove, pointerWords(in.x, in.y), 0, false, false});
        break;
    case kInLeft:
    case kInRight:
        // A click is two messages, the press and a second one without effect. The second must
        // still be queued, because it uses up a pass of its own.
        setCursor(m);
        m.queue.push_back({in.kind == kInLeft ? kMsgLeftDown : kMsgRightDown, 0, 0, false, false});
        setCursor(m);
        m.queue.push_back({kMsgOther, 0, 0, false, false});
        break;
    case kInKey:
        m.queue.push_back({in.flag ? kMsgSysKeyDown : kMsgKeyDown, 0, in.x, in.flag, false});
        m.queue.push_back({kMsgOther, 0, in.x, in.flag, false});
        break;
    case kInActivate:
        // Repeating the present state paints nothing. On a real activation the pending area is
        // painted here, without waiting for the queue to run empty as a usual paint does.
        if (m.windowActive != in.flag) {
            m.windowActive = in.flag;
            // Activation shows the window and paints what is pending at once.
            if (in.flag && m.hasUpdate) paint(m);
        }
        setCursor(m);
        break;
    case kInExpose: invalidate(m, in.rect); break;
    case kInClose: closeWindow(m); break;
    case kInPost: {
        // A posted message goes straight to the queue, so unlike real mouse input it leaves the
        // pointer's visibility alone. Kinds other than these three count as having no effect.
        ModelMessageKind kind = in.message == WM_MOUSEMOVE     ? kMsgMove
                                : in.message == WM_LBUTTONDOWN ? kMsgLeftDown
                                : in.message == WM_RBUTTONDOWN ? kMsgRightDown
                                                               : kMsgOther;
        m.queue.push_back({kind, in.lParam, 0, false, false});
        break;
    }
    }
}

void dispatch(Model& m, const ModelMessage& msg) {
    // Indexed by msg.kind, so the texts must follow the order of ModelMessageKind.
    static const char* const kNames[] = {"a pointer move", "a left press", "a right press",
                                         "a key",          "a system key", "a message without effect"};
    m.pass.handled = msg.thread ? "a thread message" : kNames[msg.kind];
    switch (msg.kind) {
    case kMsgMove:
        m.mouseX = int(msg.lParam & 0xFFFF);
        m.mouseY = int((msg.lParam >> 16) & 0xFFFF);
        break;
    case kMsgLeftDown: leftButton(m); break;
    case kMsgRightDown: rightButton(m); break;
    case kMsgSysKeyDown:
        // Alt+F4 is the platform's close command.
        if (msg.key == kF4 && msg.alt) closeWindow(m);
        break;
    case kMsgKeyDown:
        // A remote's and the keyboard's keys: Page Down, Right, Down, Space
        // forward; Page Up, Left, Up, Backspace back (but on the title
        // slide); Escape out; B, W, '.', ',' blank; Home, End; digits, a
        // point and Enter go to a slide, and on the overview slide a first
        // digit 1 to 5 picks its section.
        slideKey(m, msg.key);
        break;
    case kMsgOther: break;
    }
}

// Input must be given in order of time: modelPass stops at the first entry that is not yet due,
// and an earlier one behind it would wait.
void schedule(Model& m, ModelInput in) { m.script.push_back(in); }

// ---- Checks ---------------------------------------------------------------------------------------

const char* const kPhaseNames[] = {"A", "blank after A", "B", "blank after B"};

std::string describeState(const Model& m) {
    const ModelWindow& w = m.window;
    std::string s = format("the pass at %" PRIu32 " ms handled %s%s; slide %d.%d, phase %s, window %d", m.pass.time,
                           m.pass.handled ? m.pass.handled : "no message", m.pass.ticked ? " and ticked" : "",
                           m.section, m.slide, kPhaseNames[m.phase & 3], w.size);
    if (w.held)
        s += format(" held at (%" PRId64 ", %" PRId64 "), box from (%" PRId64 ", %" PRId64 ")", w.heldX, w.heldY,
                    w.heldX - w.size / 2, w.heldY - w.size / 2);
    s += format(", mouse (%d, %d)", m.mouseX, m.mouseY);
    if (m.blank) s += m.blank == 1 ? ", blacked" : ", whitened";
    if (!m.typed.empty()) s += ", typed \"" + m.typed + "\"";
    if (m.current && m.current->recording[0]) {
        s += format(", recording %s %s", m.current->recording, m.open ? "open" : "closed");
        if (m.open) s += format(" at record %zu", m.nextRecord);
        if (m.recording) s += format(" (%s)", m.recording->how.c_str());
    }
    if (m.current) {
        const char* names[3] = {m.current->imageA, m.current->imageB, m.current->imageC};
        for (int c = 0; c < 3; ++c) {
            const DeckImage* d = findImage(*m.deck, names[c]);
            s += format("; %c %s: %s", 'A' + c, names[c], d ? d->how.c_str() : "?");
        }
    }
    return s;
}

// Gives null for a canvas that the program does not hold, which checkPixels reports as a wrong
// size.
Surface* programCanvas(int c) {
    Canvas handles[3] = {shell.canvasA, shell.canvasB, shell.canvasC};
    return handles[c] ? gdiBitmapSurface(handles[c]) : nullptr;
}

bool checkPixels(const Model& m, const Surface* s, const std::vector<uint32_t>& expected, const char* what,
                 std::string& out) {
    if (!s || s->width != m.width || s->height != m.height) {
        out = format("%s: not %dx%d pixels", what, m.width, m.height);
        return false;
    }
    // Lines are compared one at a time because the surface's stride may be wider than the screen.
    // Just when a line differs does the slower loop below count the pixels and find the first one.
    bool same = true;
    for (int y = 0; y < m.height && same; ++y)
        same = std::memcmp(s->pixels + size_t(y) * size_t(s->stride), expected.data() + size_t(y) * size_t(m.width),
                           size_t(m.width) * 4) == 0;
    if (same) return true;
    int fx = -1, fy = -1;
    long count = 0;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (s->pixels[size_t(y) * size_t(s->stride) + size_t(x)] !=
                expected[size_t(y) * size_t(m.width) + size_t(x)]) {
                if (!count) fx = x, fy = y;
                ++count;
            }
    size_t at = size_t(fy) * size_t(m.width) + size_t(fx);
    out = format(
        "%s: pixel (%d, %d) is %06X, the model has %06X (%ld pixels differ); model canvases there: A %06X, "
        "B %06X, C %06X",
        what, fx, fy, s->pixels[size_t(fy) * size_t(s->stride) + size_t(fx)], expected[at], count, m.canvas[0][at],
        m.canvas[1][at], m.canvas[2][at]);
    // Showing the program's canvases beside the model's helps to tell a wrongly loaded picture
    // from one drawn in the wrong place.
    for (int c = 0; c < 3; ++c)
        if (Surface* p = programCanvas(c))
            out += format("; program's canvas %c there: %06X", 'A' + c,
                          p->pixels[size_t(fy) * size_t(p->stride) + size_t(fx)]);
    return false;
}

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string rectText(const RECT& r) { return format("(%d, %d)-(%d, %d)", r.left, r.top, r.right, r.bottom); }

// The white rectangles of the highlight, each as asked and as clipped to
// the screen: on the described menu two, laid out for 800 x 600 whatever
// the screen; around a box, those above, below, left and right of it.
bool checkHighlight(const Model& m, std::string& what) {
    std::vector<HeadlessTraceEntry> rectangles;
    for (const HeadlessTraceEntry& e : headlessTrace())
        if (e.op == kTraceRectangle) rectangles.push_back(e);
    // Without a pick in this pass the program may draw no rectangle on the window at all.
    int s = m.pass.highlight;
    if (!s) {
        if (rectangles.empty()) return true;
        what = format("a rectangle drawn on the window outside the section highlight: %s",
                      rectText(rectangles[0].requested).c_str());
        return false;
    }
    std::vector<RECT> asked;
    if (describedMenu(m)) {
        // For section 2 these are (0, 0)-(799, 150) and (0, 245)-(799, 599).
        asked = {{0, 0, kHighlightRight, kBandEdges[s - 1]}, {0, kBandEdges[s], kHighlightRight, kHighlightBottom}};
    } else {
        // The box in the talk's pixels, within the screen.
        RECT b = modelMenuZone(m.menuWidth, m.menuHeight, s, false);
        LONG w = m.width, h = m.height;
        // The clamping keeps bottom at or below top and right at or beyond left, so a box partly
        // off the screen gives empty strips, which are left out, and not inverted ones.
        LONG top = std::clamp<LONG>(b.top, 0, h), bottom = std::clamp<LONG>(b.bottom, top, h);
        LONG left = std::clamp<LONG>(b.left, 0, w), right = std::clamp<LONG>(b.right, 0, w);
        for (RECT r :
             {RECT{0, 0, w, top}, RECT{0, bottom, w, h}, RECT{0, top, left, bottom}, RECT{right, top, w, bottom}})
            if (r.left < r.right && r.top < r.bottom) asked.push_back(r);
    }
    if (rectangles.size() != asked.size()) {
        what = format("the highlight of section %d drew %zu rectangles, not %zu", s, rectangles.size(), asked.size());
        return false;
    }
    // Compared by position, so the order of drawing counts as well.
    for (size_t k = 0; k < asked.size(); ++k) {
        RECT clip = {0, asked[k].top, std::min<LONG>(asked[k].right, m.width),
                     std::min<LONG>(asked[k].bottom, m.height)};
        clip.left = std::min(asked[k].left, clip.right);
        // A rectangle wholly off the screen is expected as four zeros. On a 480-line screen the
        // lower one of section 5 starts at 590 and ends up so.
        if (clip.left >= clip.right || clip.top >= clip.bottom) clip = {0, 0, 0, 0};
        if (!sameRect(rectangles[k].requested, asked[k]) || !sameRect(rectangles[k].clipped, clip)) {
            what = format("highlight of section %d, rectangle %zu: asked %s and drew %s, the model has %s and %s", s,
                          k + 1, rectText(rectangles[k].requested).c_str(), rectText(rectangles[k].clipped).c_str(),
                          rectText(asked[k]).c_str(), rectText(clip).c_str());
            return false;
        }
    }
    return true;
}

// Whether the slide shows canvas c (0 A, 1 B, 2 C) in any phase: the one
// outside its window, the one inside when it has a window, and B when it
// flickers.
bool showsCanvas(const TalkSlide& s, int c) {
    // Mode 5 with a window shows C and A, mode 4 without one just A. Phase 1 of this loop stands
    // for picture B and is looked at only when the slide flickers.
    bool aInside = s.mode & 1, flicker = s.mode & 2, window = s.windowSize > 0;
    int outside[2] = {aInside ? 2 : 0, aInside ? 2 : 1}, inside[2] = {aInside ? 0 : 2, aInside ? 1 : 2};
    for (int phase = 0; phase < (flicker ? 2 : 1); ++phase)
        if (outside[phase] == c || (window && inside[phase] == c)) return true;
    return false;
}

bool checkCommon(Model& m, std::string& what) {
    const ModelPassOutcome& p = m.pass;
    // The program's tick counter since modelPass began must have moved by one or not at all, as
    // the model decided.
    uint64_t ran = shell.frameTicks - p.ticksBefore;
    if (ran != (p.ticked ? 1u : 0u)) {
        what = format("%" PRIu64 " frame ticks ran in the pass, the model has %d; %s", ran, p.ticked ? 1 : 0,
                      describeState(m).c_str());
        return false;
    }
    if (!checkPixels(m, headlessScreen(), m.screen, "screen", what)) {
        what += "; " + describeState(m);
        return false;
    }
    // Comparing three canvases is left out of passes that did not touch them. They are compared
    // after a slide change or a scanpath, and before the first simulated pass.
    if (m.canvasesLive && (p.canvasesChanged || !p.simulated)) {
        for (int c = 0; c < 3; ++c) {
            // A canvas that the slide does not show may wait for its loads
            // until one that shows it: it is compared then.
            if (m.current && !showsCanvas(*m.current, c)) continue;
            char name[] = "canvas A";
            name[7] = char('A' + c);
            if (!checkPixels(m, programCanvas(c), m.canvas[c], name, what)) {
                what += "; " + describeState(m);
                return false;
            }
        }
    }
    if (recording.isOpen != m.open) {
        what = format("the recording is %s, the model has it %s; %s", recording.isOpen ? "open" : "closed",
                      m.open ? "open" : "closed", describeState(m).c_str());
        return false;
    }
    // The open recording should be the one descriptor beyond the baseline; a file left open after
    // a load or a slide change shows up here.
    int files = openFileCount();
    if (files != m.filesBaseline + (m.open ? 1 : 0)) {
        what = format("%d files open, the model has %d (the recording %s)", files, m.filesBaseline + (m.open ? 1 : 0),
                      m.open ? "open" : "closed");
        return false;
    }
    GdiObjectCounts c = headlessObjectCounts();
    const GdiObjectCounts& b = m.objectsBaseline;
    // Between passes the program may hold its three canvases and no other graphics object above
    // the baseline, so a brush or device context that is not released is noticed in the pass that
    // leaked it.
    int canvases = m.canvasesLive ? 3 : 0;
    if (c.deviceContexts != b.deviceContexts || c.brushes != b.brushes || c.pens != b.pens ||
        c.bitmaps != b.bitmaps + canvases) {
        what = format("live graphics objects: %d DCs, %d brushes, %d pens, %d bitmaps; the model has %d, %d, %d, %d",
                      c.deviceContexts - b.deviceContexts, c.brushes - b.brushes, c.pens - b.pens,
                      c.bitmaps - b.bitmaps, 0, 0, 0, canvases);
        return false;
    }
    return checkHighlight(m, what);
}

}  // namespace

// ---- Interface ------------------------------------------------------------------------------------

void modelBaselines(Model& m) {
    // To be taken while the program has neither canvases nor a recording open, because checkCommon
    // adds three bitmaps and one file to these counts itself.
    m.objectsBaseline = headlessObjectCounts();
    m.filesBaseline = openFileCount();
}

RECT modelMenuZone(int width, int height, int s, bool described) {
    // Full-width bands without a gap; 65536 lies beyond the largest 16-bit pointer coordinate, so
    // the last band and the right side are open.
    if (described) return {0, s > 1 ? kPickLimits[s - 2] : 0, 65536, s < 5 ? kPickLimits[s - 1] : 65536};
    // Lengths are given for a menu 600 high and scaled by the real height. At 800 x 600 the five
    // slots are (600 - 50 - 10) / 5 = 108 high, and 4 pixels come off above and below: section 1
    // is (40, 54)-(760, 154), and section 2 starts at 162.
    auto px = [&](double units) { return LONG(std::lround(units * height / 600.0)); };
    double top = double(px(50)), slot = (height - top - double(px(10))) / 5;
    LONG gap = px(8) / 2;
    return {px(40), LONG(std::lround(top + slot * (s - 1))) + gap, width - px(40),
            LONG(std::lround(top + slot * s)) - gap};
}

void modelStart(Model& m, const Deck& deck, int width, int height, uint32_t startTime, bool talkFile) {
    m.width = width;
    m.height = height;
    m.deck = &deck;
    // The talk's size is its overview picture's; without one the built-in
    // talk's is 800 x 600, a talk file's the screen's.
    m.talkFile = talkFile;
    m.menuWidth = talkFile ? width : 800;
    m.menuHeight = talkFile ? height : 600;
    if (const DeckImage* overview = findImage(deck, "overview.bmp"); overview && overview->state == kImageLoadable) {
        m.menuWidth = overview->image.width;
        m.menuHeight = overview->image.height;
    }
    m.windowAlive = true;
    m.quitPosted = m.returned = false;
    m.canvasesLive = true;
    // Showing the window activates it and paints it white.
    m.windowActive = true;
    m.cursorKnown = false;
    m.hasUpdate = false;
    m.queue.clear();
    m.script.clear();
    // Makes the first pass tick whatever the clock says.
    m.ticked = false;
    m.lastTickUnknown = false;
    m.now = startTime;
    m.mouseX = m.mouseY = 0;
    m.section = 0;
    m.slide = 1;
    m.lastSection = 0;
    m.blank = 0;
    m.typed.clear();
    m.open = false;
    m.recording = nullptr;
    m.window = ModelWindow();
    // No canvas has been chosen yet; activate tests for this before it shows an outside picture.
    m.window.inside = m.window.outside = -1;
    m.window.lastPhase = -1;
    for (std::vector<uint32_t>& c : m.canvas) c.assign(size_t(width) * size_t(height), kWhiteRgb);
    m.screen.assign(size_t(width) * size_t(height), kWhiteRgb);
    m.pass = ModelPassOutcome();
    // Comes last because it activates the title slide, which needs the deck, the clock and the
    // canvases set up above.
    showSlide(m);
    m.pass.canvasesChanged = true;
}

// This and the other give functions hand the same event to the headless backend and to the model's
// script. Calling the backend directly would leave the model behind the program.
void giveMove(Model& m, uint32_t at, int x, int y) {
    headlessMouseMove(at, x, y);
    schedule(m, {at, kInMove, x, y, false, {}, 0, 0});
}

void giveLeftClick(Model& m, uint32_t at) {
    headlessLeftClick(at);
    schedule(m, {at, kInLeft, 0, 0, false, {}, 0, 0});
}

void giveRightClick(Model& m, uint32_t at) {
    headlessRightClick(at);
    schedule(m, {at, kInRight, 0, 0, false, {}, 0, 0});
}

void giveKey(Model& m, uint32_t at, int key, bool alt) {
    headlessKey(at, key, alt);
    schedule(m, {at, kInKey, key, 0, alt, {}, 0, 0});
}

void giveActivate(Model& m, uint32_t at, bool active) {
    headlessActivate(at, active);
    schedule(m, {at, kInActivate, 0, 0, active, {}, 0, 0});
}

void giveExpose(Model& m, uint32_t at, RECT rect) {
    headlessExpose(at, rect);
    schedule(m, {at, kInExpose, 0, 0, false, rect, 0, 0});
}

void giveClose(Model& m, uint32_t at) {
    headlessCloseRequest(at);
    schedule(m, {at, kInClose, 0, 0, false, {}, 0, 0});
}

void givePost(Model& m, uint32_t at, UINT message, uint64_t lParam) {
    headlessPost(at, message, 0, LPARAM(lParam));
    schedule(m, {at, kInPost, 0, 0, false, {}, message, lParam});
}

// Has no time: it joins the model's queue at once, ahead of scripted input that is still to come,
// and it survives the closing of the window.
void giveThreadMessage(Model& m, UINT message) {
    headlessPostThreadMessage(message, 0, 0);
    // No window receives it, whatever it is.
    m.queue.push_back({kMsgOther, 0, 0, false, true});
}

uint32_t modelPass(Model& m, uint32_t now) {
    // The last tick's reading is not known after the highlight: move the
    // clock on, so that the next tick is due whatever it was.
    if (m.lastTickUnknown && m.windowAlive && now == headlessTime()) ++now;
    // The clock, the trace and the tick count are set before the program's own pass, which
    // modelCheck then compares with the state reached here. The returned time may be 1 ms later
    // than the one asked for, so callers go on from it.
    headlessSetTime(now);
    headlessTraceStart();
    m.pass = ModelPassOutcome();
    m.pass.simulated = true;
    m.pass.time = now;
    m.pass.ticksBefore = shell.frameTicks;
    m.now = now;
    // Scripted input takes effect in order, from the first poll at or after its time.
    while (!m.script.empty() && int32_t(now - m.script.front().at) >= 0) {
        ModelInput in = m.script.front();
        m.script.pop_front();
        deliver(m, in);
    }
    // One pass handles one thing: a queued message first, then the quit, then a pending paint. So
    // a repaint waits while messages remain, and the program returns only once the queue is empty.
    if (!m.queue.empty()) {
        ModelMessage msg = m.queue.front();
        m.queue.pop_front();
        dispatch(m, msg);
    } else if (m.quitPosted) {
        m.pass.returns = true;
        return now;
    } else if (m.windowAlive && m.hasUpdate) {
        m.pass.handled = "a paint";
        paint(m);
    }
    // Ticks are at least 1 ms apart, so two passes at the same time tick once. After a highlight
    // the last tick's time is uncertain, and the next pass ticks regardless.
    if (m.windowAlive && (!m.ticked || m.pass.clockVague || m.lastTickUnknown || m.now - m.lastTick >= 1)) {
        m.ticked = true;
        frameTick(m);
        m.lastTickUnknown = m.pass.clockVague;
        // Includes the second that pickInMenu added to the clock.
        m.lastTick = m.now;
    }
    return now;
}

bool modelCheck(Model& m, std::string& what) {
    const ModelPassOutcome& p = m.pass;
    if (p.returns) {
        what = "the program went on after the model's WinMain had returned";
        return false;
    }
    if (p.simulated) {
        // After the highlight's second the clock counts as spun on: the two
        // readings that follow in the pass (the new slide's start and the
        // loop's) move it on by 1 ms each.
        uint32_t elapsed = headlessTime() - p.time;
        // Outside the highlight the clock must stand still during a pass. With it, 1000 ms and the
        // two readings make 1002 the least, and up to 1100 is accepted.
        if (p.clockVague ? (elapsed < 1002 || elapsed > 1100) : elapsed != 0) {
            what = p.clockVague ? format("the section highlight held the program for %u ms, not a second", elapsed)
                                : format("the clock ran on by %u ms within a pass: something spun on it", elapsed);
            return false;
        }
    }
    if (m.windowAlive) {
        // Tested before the comparison with the model, so that a slide number outside the talk is
        // reported as such.
        if (currentSection < 0 || currentSection >= kTalkSections || currentSlide < 1 ||
            currentSlide > kTalkCounts[currentSection]) {
            what =
                format("slide %d.%d is outside the talk; %s", currentSection, currentSlide, describeState(m).c_str());
            return false;
        }
        if (currentSection != m.section || currentSlide != m.slide) {
            what = format("slide %d.%d shown, the model has %d.%d; %s", currentSection, currentSlide, m.section,
                          m.slide, describeState(m).c_str());
            return false;
        }
    }
    // Also runs once the window is gone, when files and graphics objects still have to match.
    if (!checkCommon(m, what)) return false;
    if (m.windowAlive) {
        if (m.cursorKnown && headlessCursorVisible() != m.cursorVisible) {
            what = format("the pointer is %s while the window is %s", headlessCursorVisible() ? "shown" : "hidden",
                          m.windowActive ? "active" : "inactive");
            return false;
        }
    }
    return true;
}

// The counterpart of modelCheck for the moment WinMain returns: the model must have reached its
// quit in the same pass, the code must be 0, and the screen, files and graphics objects are
// compared a last time.
bool modelCheckEnd(Model& m, int code, std::string& what) {
    if (!m.pass.returns) {
        what =
            format("WinMain returned %d while the model has the program running; %s", code, describeState(m).c_str());
        return false;
    }
    if (code != 0) {
        what = format("WinMain returned %d, not 0", code);
        return false;
    }
    m.returned = true;
    return checkCommon(m, what);
}
