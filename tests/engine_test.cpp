// The gaze window: row tables, the coalescer, the incremental redraw against
// an independent model, the dead zone and the draw states.
#include "tests/support/fixture.h"

#include <random>
#include <set>
#include <tuple>
#include <vector>

namespace {

// Both even and odd sizes are needed. The box starts at the held centre minus size / 2 in integer
// division, so 87 puts 43 pixels before the centre pixel and 43 after, while 30 puts 15 before and
// 14 after.
constexpr int kScriptWindowSizes[] = {30, 87, 100, 128, 150, 172, 174, 200, 219, 266, 300, 348};

// Each canvas carries its own pattern number, so the colour of a screen pixel tells which canvas
// it was copied from and from which position. The pixel checks below rest on that.
struct EngineTest : PlatformTest {
    // Inside A, inside B, outside A, outside B: patterns 1 to 3 on A, B, C.
    void SetUp() override {
        // The base fixture must be set up before the stage is opened, and the canvases exist to be
        // painted only after that.
        PlatformTest::SetUp();
        openStage();
        paintPattern(shell.canvasA, 1);
        paintPattern(shell.canvasB, 2);
        paintPattern(shell.canvasC, 3);
    }
    // Mode 5: canvasA inside, canvasC outside; canvasB inside in kPhaseB.
    void configure(int size, int replayMode = 0) {
        // The canvases go in as inside A, inside B, outside A, outside B. With canvasC given for
        // both outsides, a phase change swaps only the inside image. The 2 is the dead zone in
        // pixels, which the expected positions in the tests below count on.
        configureGazeWindow(size, size, 0, 0, shell.canvasA, shell.canvasB, shell.canvasC, shell.canvasC,
                            shell.mainWindow, shell.screenRect, 2, replayMode);
    }
};

// The screen as a whole repaint leaves it: outside everywhere, inside within
// the ellipse of the box at (left, top).
uint32_t modelPixel(int x, int y, int left, int top, int size, uint32_t insideTag, uint32_t outsideTag) {
    // The ellipse test takes coordinates relative to the box, so they are negative to the left of
    // it or above it and must then count as outside.
    bool in = insideEllipse(size, size, x - left, y - top);
    return patternPixel(x, y, in ? insideTag : outsideTag);
}

// The end coordinates are exclusive and the range is cut to the screen, so callers may pass boxes
// that lie partly or wholly off it. Tags 1 and 3 stand for canvasA inside and canvasC outside,
// which fits configure() during kPhaseA and no other pairing.
void expectScreenMatchesModel(int left, int top, int size, int x0, int y0, int x1, int y1) {
    Surface* s = headlessScreen();
    for (int y = std::max(y0, 0); y < std::min(y1, s->height); ++y)
        for (int x = std::max(x0, 0); x < std::min(x1, s->width); ++x)
            if (s->pixels[size_t(y) * s->stride + x] != modelPixel(x, y, left, top, size, 1, 3)) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") of window " << size << " at (" << left << ", " << top
                              << ")";
                // One wrong pixel is enough to report. Going on could log thousands of failures
                // for a single misplaced strip.
                return;
            }
}

// Takes the requested rectangles, not the clipped ones, so a copy that falls off the screen still
// appears with its full size and can be compared with the recorded strips.
std::vector<std::tuple<int, int, int, int>> tracedCopies(HBITMAP source) {
    std::vector<std::tuple<int, int, int, int>> copies;
    for (const HeadlessTraceEntry& e : headlessTrace())
        if (e.op == kTraceBitBlt && e.source == source)
            copies.emplace_back(e.requested.left, e.requested.top, e.requested.right - e.requested.left,
                                e.requested.bottom - e.requested.top);
    return copies;
}

// Puts the strips of the last redraw into the same x, y, width, height form as tracedCopies(), so
// the two lists can be compared directly.
std::vector<std::tuple<int, int, int, int>> recordedStrips() {
    std::vector<std::tuple<int, int, int, int>> strips;
    for (int k = 0; k < gazeWindow.stripCount; ++k)
        strips.emplace_back(gazeWindow.strips[k].x, gazeWindow.strips[k].y, gazeWindow.strips[k].width,
                            gazeWindow.strips[k].height);
    return strips;
}

}  // namespace

TEST_F(EngineTest, RowTablesOfTheListedCircles) {
    struct Case {
        int size;
        std::vector<int> left, right;
    };
    std::vector<int> left30 = {11, 8, 7, 5, 4, 3, 3, 2, 1, 1, 1, 0, 0, 0, 0};
    left30.insert(left30.end(), left30.rbegin(), left30.rend());
    std::vector<int> right30;
    // A circle of 30 is symmetric from left to right, so the right edge is 29 minus the left one.
    // Row 0 runs from 11 to 18, which gives the width of 8 expected further down.
    for (int l : left30) right30.push_back(29 - l);
    // The small circles can be checked by hand. In size 4 the centre of pixel (0, 0) is 1.5 from
    // the middle on both axes, and 2.25 + 2.25 = 4.5 exceeds the squared radius 4, so row 0 starts
    // at 1. In size 3 the corner gives 1 + 1 = 2, below 2.25, so the whole square is filled.
    const Case cases[] = {
        {1, {0}, {0}},
        {2, {0, 0}, {1, 1}},
        {3, {0, 0, 0}, {2, 2, 2}},
        {4, {1, 0, 0, 1}, {2, 3, 3, 2}},
        {8, {2, 1, 0, 0, 0, 0, 1, 2}, {5, 6, 7, 7, 7, 7, 6, 5}},
        {30, left30, right30},
    };
    for (const Case& c : cases) {
        configure(c.size);
        for (int i = 0; i < c.size; ++i) {
            EXPECT_EQ(gazeWindow.rowLeft[i], c.left[size_t(i)]) << c.size << " row " << i;
            EXPECT_EQ(gazeWindow.rowRight[i], c.right[size_t(i)]) << c.size << " row " << i;
            // Both edges belong to the row, hence the 1 added to their difference.
            EXPECT_EQ(gazeWindow.rowWidth[i], c.right[size_t(i)] - c.left[size_t(i)] + 1);
        }
    }
    const int widths30[] = {8, 14, 16, 20, 22, 24, 24, 26, 28, 28, 28, 30};
    configure(30);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(gazeWindow.rowWidth[i], widths30[i]);

    // Top rows and full middle rows of larger circles.
    for (auto [size, top, topRight] : {std::tuple{100, 43, 56}, {174, 78, 95}, {348, 161, 186}}) {
        configure(size);
        EXPECT_EQ(gazeWindow.rowLeft[0], top) << size;
        EXPECT_EQ(gazeWindow.rowRight[0], topRight) << size;
        EXPECT_EQ(gazeWindow.rowLeft[size / 2], 0) << size;
        EXPECT_EQ(gazeWindow.rowRight[size / 2], size - 1) << size;
    }
}

// Every circle up to kMaxRows and every box up to 400 x 400: each row holds
// exactly the pixels whose centres lie in the ellipse, and the table is
// point-symmetric, as the redraw's mirror needs.
TEST_F(EngineTest, RowTablesHoldTheEllipseAndArePointSymmetric) {
    // The assertions here return from the lambda only, so after a failure the loops below go on to
    // the next box.
    auto check = [](int w, int h) {
        for (int i = 0; i < h; ++i) {
            int l = gazeWindow.rowLeft[i], r = gazeWindow.rowRight[i];
            ASSERT_GE(l, 0);
            ASSERT_LE(r, w - 1);
            // Row i turned by 180 degrees must land on row h - 1 - i. The redraw derives the
            // pixels to restore from the pixels to add by this turn, so a table off by one in a
            // single row would leave stale pixels behind. The check comes before the skip of empty
            // rows, so those must be symmetric too.
            ASSERT_EQ(l + gazeWindow.rowRight[h - 1 - i], w - 1) << w << "x" << h << " row " << i;
            if (w == h) {
                ASSERT_LE(l, r) << "every row of a circle holds a pixel";
            }
            // A narrow ellipse can have rows without a pixel, marked by a left edge beyond the
            // right one. For 8 x 400, the best pixel of row 0 gives 0.125 squared plus 0.9975
            // squared, about 1.011, which is outside.
            if (l > r) continue;
            ASSERT_TRUE(insideEllipse(w, h, l, i) && insideEllipse(w, h, r, i)) << w << "x" << h << " row " << i;
            // The neighbours just beyond both ends must be outside, so a row that is too short
            // fails as well as one that is too long. At l = 0 this asks about column -1.
            ASSERT_FALSE(insideEllipse(w, h, l - 1, i) || insideEllipse(w, h, r + 1, i)) << w << "x" << h;
        }
    };
    for (int d = 1; d <= kMaxRows; ++d) {
        // Only the row tables are read here and nothing is drawn, so no canvas, window or screen
        // rectangle is given.
        configureGazeWindow(d, d, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {}, 2, 0);
        check(d, d);
    }
    // The steps sample the boxes and still reach both ends, since 1 + 57 * 7 and 1 + 133 * 3 are
    // both 400.
    for (int w = 1; w <= 400; w += 7)
        for (int h = 1; h <= 400; h += 3) {
            configureGazeWindow(w, h, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, {}, 2, 0);
            check(w, h);
        }
}

TEST_F(EngineTest, SizesBeyondTheTablesAreClampedToThem) {
    configure(5000);
    EXPECT_EQ(gazeWindow.width, kMaxRows);
    EXPECT_EQ(gazeWindow.height, kMaxRows);
    updateGazeWindow(400, 300, kPhaseA);
    // The first update draws the window whole. Only this second one goes through the incremental
    // redraw and records strips, which must fit the strip array even at the largest size.
    updateGazeWindow(420, 330, kPhaseA);
    EXPECT_LE(gazeWindow.stripCount, kMaxStrips);
    // A negative size becomes an empty window, so loops over the rows have nothing to do.
    configure(-3);
    EXPECT_EQ(gazeWindow.height, 0);
}

// The moves of an 8-pixel circle whose box starts at (100, 100): the strips
// in recording order and their mirrors, painted from the outside canvas.
TEST_F(EngineTest, EightPixelCircleStripsAndMirrors) {
    using Rects = std::vector<std::tuple<int, int, int, int>>;
    struct Case {
        const char* move;
        int gazeX, gazeY;  // moves the held centre from (104, 104) by one pixel
        Rects strips, mirrors;
    };
    // Each gaze is 3 pixels from the held 104. With a dead zone of 2 the centre follows by 1, so
    // the box goes from 100 to 101 or 99 on one axis.
    const Case cases[] = {
        {"right",
         107,
         104,
         {{106, 100, 1, 1}, {107, 101, 1, 1}, {108, 102, 1, 4}, {106, 107, 1, 1}, {107, 106, 1, 1}},
         {{102, 107, 1, 1}, {101, 106, 1, 1}, {100, 102, 1, 4}, {102, 100, 1, 1}, {101, 101, 1, 1}}},
        {"down",
         104,
         107,
         {{100, 106, 1, 1}, {107, 106, 1, 1}, {101, 107, 1, 1}, {102, 108, 4, 1}, {106, 107, 1, 1}},
         {{107, 102, 1, 1}, {100, 102, 1, 1}, {106, 101, 1, 1}, {102, 100, 4, 1}, {101, 101, 1, 1}}},
        {"left",
         101,
         104,
         {{101, 100, 1, 1}, {100, 101, 1, 1}, {99, 102, 1, 4}, {101, 107, 1, 1}, {100, 106, 1, 1}},
         {{105, 107, 1, 1}, {106, 106, 1, 1}, {107, 102, 1, 4}, {105, 100, 1, 1}, {106, 101, 1, 1}}},
    };
    for (const Case& c : cases) {
        configure(8);
        // The whole drawing comes first and is left out of the trace. It puts the box at 104 - 4 =
        // 100 and makes the next update an incremental one.
        updateGazeWindow(104, 104, kPhaseA);
        ASSERT_EQ(gazeWindow.oldRect.left, 100);
        ASSERT_EQ(gazeWindow.oldRect.top, 100);
        headlessTraceStart();
        updateGazeWindow(c.gazeX, c.gazeY, kPhaseA);
        headlessTraceStop();
        EXPECT_EQ(recordedStrips(), c.strips) << c.move;
        // The copies from the inside canvas must match the recorded strips one for one, so none is
        // dropped, repeated or reordered between recording and painting.
        EXPECT_EQ(tracedCopies(shell.canvasA), c.strips) << c.move << ": strips copied last, in order";
        // A mirror is its strip turned about the common middle of the old and new boxes. For the
        // move to the right, strip (106, 100) goes to x = 101 + 107 - 106 = 102 and y = 100 + 107
        // - 100 = 107.
        EXPECT_EQ(tracedCopies(shell.canvasC), c.mirrors) << c.move;
        // Mirrors are painted while the rows are scanned, the strips at the end.
        const auto& t = headlessTrace();
        // One strip and one mirror for each closed run and nothing more, so a redraw that also
        // repainted the whole window would fail here.
        ASSERT_EQ(t.size(), 2 * c.strips.size());
        for (size_t k = 0; k < t.size(); ++k)
            EXPECT_EQ(t[k].source, k < c.strips.size() ? shell.canvasC : shell.canvasA);
        expectScreenMatchesModel(gazeWindow.newRect.left, gazeWindow.newRect.top, 8, 90, 90, 120, 120);
    }
}

// The coalescer on its own, fed the segments of the move to the right.
TEST_F(EngineTest, CoalescerJoinsSegmentsThatContinueARun) {
    configure(8);
    updateGazeWindow(104, 104, kPhaseA);
    // The old box is left at (100, 100) by the update above, and the new one is set by hand a
    // pixel further right. The coalescer needs both to place the mirrors.
    gazeWindow.newRect = {101, 100, 108, 107};
    HDC windowDC = GetDC(shell.mainWindow);
    // A run is mirrored onto the screen as soon as it closes, so the three device contexts must be
    // in place before the first segment. No canvas is selected into the memory ones, since only
    // the recorded rectangles are compared.
    gazeWindow.windowDC = windowDC;
    gazeWindow.insideDC = CreateCompatibleDC(windowDC);
    gazeWindow.outsideDC = CreateCompatibleDC(windowDC);
    // The begin call must come before the segments, and the end call after them, because the last
    // runs are still open when the rows run out. Here (106, 107) and (107, 106) are recorded only
    // by the end call.
    addSegment(0, 0, kBeginStrips);
    for (auto [x, y] :
         {std::pair{106, 100}, {107, 101}, {108, 102}, {108, 103}, {108, 104}, {108, 105}, {107, 106}, {106, 107}})
        addSegment(x, y, 1);
    addSegment(0, 0, kEndStrips);
    DeleteDC(gazeWindow.insideDC);
    DeleteDC(gazeWindow.outsideDC);
    ReleaseDC(shell.mainWindow, windowDC);
    EXPECT_EQ(recordedStrips(),
              (std::vector<std::tuple<int, int, int, int>>{
                  {106, 100, 1, 1}, {107, 101, 1, 1}, {108, 102, 1, 4}, {106, 107, 1, 1}, {107, 106, 1, 1}}));
}

TEST_F(EngineTest, StripCountsOfSteadyMoves) {
    for (auto [size, move, strips] : {std::tuple{30, 3, 17}, {174, 2, 101}}) {
        configure(size);
        updateGazeWindow(400, 300, kPhaseA);
        // The extra 2 is used up by the dead zone: for size 30 the gaze goes to 405 and the held
        // centre to 403, a move of exactly 3.
        updateGazeWindow(400 + move + 2, 300, kPhaseA);
        EXPECT_EQ(gazeWindow.newRect.left - gazeWindow.oldRect.left, 0) << "oldRect is updated after the redraw";
        EXPECT_EQ(gazeWindow.stripCount, strips) << size;
    }
}

namespace {

// Strips never overlap each other, even where they fall off the screen;
// their mirrors are their point images, so neither do they.
void expectStripsApart() {
    for (int a = 0; a < gazeWindow.stripCount; ++a)
        for (int b = a + 1; b < gazeWindow.stripCount; ++b) {
            const Strip &p = gazeWindow.strips[a], &q = gazeWindow.strips[b];
            // The ranges are half-open, so strips that merely touch are apart. (108, 102, 1, 4)
            // ends at row 106, where (107, 106, 1, 1) begins.
            bool overlap = p.x < q.x + q.width && q.x < p.x + p.width && p.y < q.y + q.height && q.y < p.y + p.height;
            ASSERT_FALSE(overlap) << "strips " << a << " and " << b;
        }
}

// Counts the redraw's writes per pixel (the traced copies) in `writes`.
// Within the two boxes each pixel that changes sides is written once and no
// other pixel is; the totals agree, so nothing outside them is written.
// `writes` is left all zero again.
void expectChangedPixelsWrittenOnce(std::vector<uint8_t>& writes, const WindowRect& before, int size, int move) {
    // Here the clipped rectangles are used, unlike in the order checks, because only pixels on the
    // screen can be written and `writes` has no room for others.
    const Surface* screen = headlessScreen();
    const WindowRect after = gazeWindow.newRect;
    auto at = [&](int x, int y) -> uint8_t& { return writes[size_t(y) * size_t(screen->width) + size_t(x)]; };
    size_t total = 0;
    for (const HeadlessTraceEntry& e : headlessTrace())
        for (LONG y = e.clipped.top; y < e.clipped.bottom; ++y)
            for (LONG x = e.clipped.left; x < e.clipped.right; ++x, ++total) ++at(x, y);
    size_t changed = 0;
    auto checkBox = [&](const WindowRect& box, bool skipOld) {
        for (int y = std::max(box.top, 0); y <= std::min(box.bottom, screen->height - 1); ++y)
            for (int x = std::max(box.left, 0); x <= std::min(box.right, screen->width - 1); ++x) {
                // The two boxes usually overlap. Leaving out the old box on the second pass keeps
                // a shared pixel from being counted twice in `changed`, which would break the
                // comparison of the totals.
                if (skipOld && x >= before.left && x <= before.right && y >= before.top && y <= before.bottom) continue;
                bool flips = insideEllipse(size, size, x - before.left, y - before.top) !=
                             insideEllipse(size, size, x - after.left, y - after.top);
                changed += flips;
                if (at(x, y) != (flips ? 1 : 0)) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") written " << int(at(x, y)) << " times; size "
                                  << size << ", move " << move;
                    return;
                }
            }
    };
    checkBox(before, false);
    checkBox(after, true);
    // A failure here returns before the counters are cleared. The caller stops at a fatal failure,
    // so the dirty counters are not used again.
    ASSERT_EQ(total, changed);
    // Clearing only what the trace touched is far cheaper than zeroing the whole screen's counters
    // after each of hundreds of moves.
    for (const HeadlessTraceEntry& e : headlessTrace())
        for (LONG y = e.clipped.top; y < e.clipped.bottom; ++y)
            for (LONG x = e.clipped.left; x < e.clipped.right; ++x) at(x, y) = 0;
}

// Each window size of the script.
struct IncrementalRedraw : EngineTest, ::testing::WithParamInterface<int> {};

}  // namespace

// Hundreds of random moves (small, large, partly and wholly off the
// screen): the screen equals a whole repaint, strips and mirrors do not
// overlap, and every pixel written is one that changes, written once.
TEST_P(IncrementalRedraw, EqualsAWholeRepaint) {
    const int size = GetParam();
    // A fixed seed makes a failure repeatable, and adding the size gives each window its own path.
    std::mt19937 random(20261222 + size);
    Surface* screen = headlessScreen();
    std::vector<uint8_t> writes(size_t(screen->width) * size_t(screen->height));
    configure(size);
    // The model starts without a held position, as the engine does after configure(), so both take
    // the first gaze as it is.
    int gx = 400, gy = 300, heldX = kNoGaze, heldY = kNoGaze;
    for (int move = 0; move < 500; ++move) {
        int kind = int(random() % 10);
        if (kind < 5) {  // a few pixels
            gx += int(random() % 9) - 4;
            gy += int(random() % 9) - 4;
        } else if (kind < 8) {  // a saccade
            gx += int(random() % 301) - 150;
            gy += int(random() % 301) - 150;
        } else {  // anywhere, off the screen included
            gx = int(random() % 1600) - 400;
            gy = int(random() % 1200) - 300;
        }
        // Keeps the random walk from drifting away for good, yet leaves enough room for the
        // largest window, 348, to lie wholly off the 800 x 600 screen on each side.
        gx = std::clamp(gx, -700, 1500);
        gy = std::clamp(gy, -700, 1300);
        // Dead zone of 2, worked out here on its own.
        auto follow = [](int held, int gaze) {
            if (held == kNoGaze) return gaze;
            return gaze < held - 2 ? gaze + 2 : gaze > held + 2 ? gaze - 2 : held;
        };
        heldX = follow(heldX, gx);
        heldY = follow(heldY, gy);
        bool first = move == 0;
        // This must be copied before the update, which overwrites oldRect with the new box once it
        // has drawn.
        WindowRect before = gazeWindow.oldRect;
        headlessTraceStart();
        updateGazeWindow(gx, gy, kPhaseA);
        headlessTraceStop();
        int left = heldX - size / 2, top = heldY - size / 2;
        ASSERT_EQ(gazeWindow.newRect.left, left);
        ASSERT_EQ(gazeWindow.newRect.top, top);
        // Comparing the whole screen is slow, so it is done on every hundredth move. In between,
        // the two boxes are compared, and the count of writes shows that nothing outside them was
        // touched.
        if (first || move % 100 == 0) {
            expectScreenMatchesModel(left, top, size, 0, 0, screen->width, screen->height);
            // The first update paints the screen and the window whole, so the rules for strips do
            // not apply to its trace.
            if (first) continue;
        }
        // The right and bottom of a box are inclusive, while the model check takes exclusive ends.
        expectScreenMatchesModel(left, top, size, before.left, before.top, before.right + 1, before.bottom + 1);
        expectScreenMatchesModel(left, top, size, left, top, left + size, top + size);
        // A row of the new window adds at most two segments, one on either side of the old window,
        // and joining segments can only lower the number.
        ASSERT_LE(gazeWindow.stripCount, 2 * size);
        ASSERT_NO_FATAL_FAILURE(expectStripsApart()) << "move " << move;
        ASSERT_NO_FATAL_FAILURE(expectChangedPixelsWrittenOnce(writes, before, size, move));
        EXPECT_ONLY_CANVASES_LIVE();
    }
}

INSTANTIATE_TEST_SUITE_P(EngineTest, IncrementalRedraw, ::testing::ValuesIn(kScriptWindowSizes),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return "window" + std::to_string(info.param);
                         });

// The redraw's copies as a plain scan makes them, row by row from the row
// tables: every segment through the two runs, each closed run's mirror at
// once from the outside canvas, then the strips from the inside canvas.
std::vector<std::tuple<HBITMAP, int, int, int, int>> rowByRowCopies(const WindowRect& n, const WindowRect& o,
                                                                    HBITMAP inside, HBITMAP outside) {
    // An open strip: its first column, its width, and its first and last rows. A width of 0 marks
    // a free slot.
    struct Run {
        int x, width, first, last;
    };
    // Two runs are needed because one row can add pixels on both sides. In the move down of the
    // 8-pixel circle, row 106 adds column 100 and column 107, and each side grows its own strip.
    Run runs[2] = {};
    std::vector<std::tuple<HBITMAP, int, int, int, int>> mirrors, strips;
    auto close = [&](const Run& r) {
        if (r.width == 0) return;
        int height = r.last - r.first + 1;
        // Turning about the common middle swaps the old and the new ellipse, so pixels only in the
        // new one become pixels only in the old one, which must show the outside again. The last
        // column and last row of the run become the left and top of the mirror.
        mirrors.emplace_back(outside, n.left + o.right - (r.x + r.width - 1), n.top + o.bottom - r.last, r.width,
                             height);
        strips.emplace_back(inside, r.x, r.first, r.width, height);
    };
    auto segment = [&](int x, int y, int width) {
        for (Run& r : runs)
            if (r.width != 0 && y == r.last + 1 && x == r.x && width == r.width) {
                r.last = y;
                return;
            }
        // The row weighs more than the column, so the run that ended further up is given up first.
        // With (106, 100) and (107, 101) open, the keys are 100106 and 101107, and the segment at
        // (108, 102) replaces the first.
        auto key = [](const Run& r) { return int64_t(r.last) * 1000 + r.x; };
        Run& chosen = runs[0].width == 0            ? runs[0]
                      : runs[1].width == 0          ? runs[1]
                      : key(runs[0]) < key(runs[1]) ? runs[0]
                                                    : runs[1];
        // The old run must be closed before its slot is reused, or its strip and its mirror would
        // be lost. For a free slot this does nothing.
        close(chosen);
        chosen = {x, width, y, y};
    };
    const GazeWindow& g = gazeWindow;
    for (int i = 0; i < g.height; ++i) {
        int y = n.top + i, nl = n.left + g.rowLeft[i], nr = n.left + g.rowRight[i];
        // The same screen row counted from the top of the old box. Outside 0 to height - 1 the old
        // window has no pixels on it, so the whole new row is added.
        int j = y - o.top;
        if (j < 0 || j >= g.height) {
            segment(nl, y, g.rowWidth[i]);
            continue;
        }
        int ol = o.left + g.rowLeft[j], orr = o.left + g.rowRight[j];
        // Both windows have this row but their pixels do not meet, so again the whole row is new.
        // The subtractions below hold only for rows that meet.
        if (orr < nl || ol > nr) {
            segment(nl, y, g.rowWidth[i]);
            continue;
        }
        if (nl < ol) segment(nl, y, ol - nl);
        // The old right edge is inclusive, so the new part starts one column after it. The left
        // part goes first, and that order decides which slot it takes.
        if (nr > orr) segment(orr + 1, y, nr - orr);
    }
    // The remaining runs close in slot order, not from top to bottom. This is why (106, 107) comes
    // before (107, 106) in the 8-pixel move to the right.
    close(runs[0]);
    close(runs[1]);
    mirrors.insert(mirrors.end(), strips.begin(), strips.end());
    return mirrors;
}

// The redraw finds rows of the same shape once; its copies, their order and
// rectangles, must still be those of the plain scan, for circles and
// ellipses, moves along one axis and both, small and large, on and off the
// screen.
TEST_F(EngineTest, IncrementalRedrawMakesTheCopiesOfARowByRowScan) {
    std::mt19937 random(4711);
    // Circles alone would not test rows whose width and height differ, so flat, tall and
    // one-pixel-wide boxes are included, and one box larger than the screen.
    const std::pair<int, int> boxes[] = {{30, 30}, {87, 87}, {174, 174}, {348, 348}, {1, 1},  {2, 2},    {3, 3},
                                         {8, 8},   {40, 9},  {9, 40},    {1, 17},    {17, 1}, {333, 77}, {1000, 1000}};
    for (auto [w, h] : boxes) {
        configureGazeWindow(w, h, 0, 0, shell.canvasA, shell.canvasB, shell.canvasC, shell.canvasC, shell.mainWindow,
                            shell.screenRect, 2, 0);
        int gx = 400, gy = 300;
        for (int move = 0; move < 300; ++move) {
            int kind = int(random() % 10);
            if (kind < 3) {  // along one axis
                (random() % 2 ? gx : gy) += int(random() % 13) - 6;
            } else if (kind < 7) {
                gx += int(random() % 13) - 6;
                gy += int(random() % 13) - 6;
            } else if (kind < 9) {
                gx += int(random() % 601) - 300;
                gy += int(random() % 601) - 300;
            } else {
                gx = int(random() % 2000) - 600;
                gy = int(random() % 1600) - 500;
            }
            gx = std::clamp(gx, -1200, 2000);
            gy = std::clamp(gy, -1200, 1800);
            // Read before the update, since the first update after a configuration draws
            // everything whole and leaves no strips to compare.
            bool shown = gazeWindow.drawState == kWindowShown;
            WindowRect before = gazeWindow.oldRect;
            headlessTraceStart();
            updateGazeWindow(gx, gy, kPhaseA);
            headlessTraceStop();
            if (!shown) continue;
            std::vector<std::tuple<HBITMAP, int, int, int, int>> copies;
            for (const HeadlessTraceEntry& e : headlessTrace())
                copies.emplace_back(e.source, e.requested.left, e.requested.top, e.requested.right - e.requested.left,
                                    e.requested.bottom - e.requested.top);
            // When the gaze stays in the dead zone both boxes are equal, the scan finds no
            // segment, and the expected list is empty, just as the trace must be.
            ASSERT_EQ(copies, rowByRowCopies(gazeWindow.newRect, before, shell.canvasA, shell.canvasC))
                << w << " x " << h << ", move " << move;
        }
    }
}

TEST_F(EngineTest, DeadZoneFiltersEachAxisOnItsOwn) {
    configure(30);
    struct Step {
        int gazeX, gazeY, heldX, heldY;
    };
    // From held 100, a gaze of 102 is still within 2 and 103 pulls it to 101. Then 95 is below 99
    // and pulls it to 97. On the other axis 48 leaves 50 alone, 47 pulls it to 49, 51 leaves it
    // there and 52 pulls it to 50.
    const Step steps[] = {{100, 50, 100, 50}, {102, 50, 100, 50}, {103, 48, 101, 50},
                          {95, 47, 97, 49},   {97, 51, 97, 49},   {97, 52, 97, 50}};
    for (const Step& s : steps) {
        updateGazeWindow(s.gazeX, s.gazeY, kPhaseA);
        EXPECT_EQ(gazeWindow.heldX, s.heldX) << s.gazeX;
        EXPECT_EQ(gazeWindow.heldY, s.heldY) << s.gazeY;
    }
}

TEST_F(EngineTest, GazeWithinTheDeadZoneRedrawsNothing) {
    configure(30);
    updateGazeWindow(200, 200, kPhaseA);
    int before = headlessObjectCounts().deviceContexts;
    headlessTraceStart();
    updateGazeWindow(201, 199, kPhaseA);
    headlessTraceStop();
    EXPECT_TRUE(headlessTrace().empty());
    EXPECT_EQ(gazeWindow.stripCount, 0);
    // The path that draws nothing must also give back any device context it took.
    EXPECT_EQ(headlessObjectCounts().deviceContexts, before);
}

TEST_F(EngineTest, DrawStatesAndBlankPhases) {
    configure(30);
    EXPECT_EQ(gazeWindow.drawState, kNeedsBackground);
    EXPECT_EQ(gazeWindow.lastPhase, -1);
    EXPECT_EQ(gazeWindow.heldX, kNoGaze);

    // The first update repaints the screen and draws the window whole.
    headlessTraceStart();
    updateGazeWindow(300, 200, kPhaseA);
    headlessTraceStop();
    EXPECT_EQ(gazeWindow.drawState, kWindowShown);
    ASSERT_EQ(tracedCopies(shell.canvasC).size(), 1u);
    EXPECT_EQ(tracedCopies(shell.canvasC)[0], std::make_tuple(0, 0, 801, 601)) << "one column and row too many";
    EXPECT_EQ(tracedCopies(shell.canvasA).size(), 30u) << "one copy per row";
    expectScreenMatchesModel(285, 185, 30, 0, 0, 800, 600);

    // A blank phase whitens the window once and then draws nothing.
    headlessTraceStart();
    updateGazeWindow(300, 200, kBlankAfterA);
    EXPECT_EQ(headlessTrace().size(), 1u);
    EXPECT_EQ(headlessTrace()[0].op, kTracePatBlt);
    EXPECT_EQ(headlessPixel(0, 0), kWhitePixel);
    EXPECT_EQ(headlessPixel(799, 599), kWhitePixel);
    EXPECT_EQ(gazeWindow.drawState, kNeedsBackground);
    // The gaze wanders far beyond the dead zone here, yet the trace must stay at the single
    // whitening copy.
    for (int k = 0; k < 5; ++k) updateGazeWindow(500 + 40 * k, 100, kBlankAfterA);
    headlessTraceStop();
    EXPECT_EQ(headlessTrace().size(), 1u);
    EXPECT_EQ(gazeWindow.heldX, 300) << "the window does not follow the gaze in a blank";

    // kPhaseB: outside B over the screen, the window whole from inside B at
    // the held position, which the blank left alone.
    configureGazeWindow(30, 30, 0, 0, shell.canvasA, shell.canvasB, shell.canvasC, shell.canvasA, shell.mainWindow,
                        shell.screenRect, 2, 0);
    // The new configuration starts without a held position, so this update sets it to (300, 200)
    // before the blank.
    updateGazeWindow(300, 200, kPhaseA);
    updateGazeWindow(300, 200, kBlankAfterA);
    // The dead zone also applies across the blank: the gaze at 600 pulls the held 300 to 598, not
    // to 600, and the box starts at 598 - 15 = 583.
    updateGazeWindow(600, 400, kPhaseB);
    for (int y = 170; y < 230; ++y)
        for (int x = 270; x < 330; ++x)
            ASSERT_EQ(headlessPixel(x, y), patternPixel(x, y, insideEllipse(30, 30, x - 583, y - 383) ? 2 : 1));
    EXPECT_EQ(gazeWindow.heldX, 598) << "trailing the gaze by the dead zone from where it was held";
    EXPECT_EQ(gazeWindow.heldY, 398);
}

TEST_F(EngineTest, FlickerWithoutBlanksRepaintsTheScreenAtEveryChange) {
    configure(30);
    updateGazeWindow(300, 200, kPhaseA);
    // The gaze stays put and each phase differs from the one before, beginning with the kPhaseA
    // drawn above, so any drawing comes from the phase change alone.
    for (Phase p : {kPhaseB, kPhaseA, kPhaseB}) {
        headlessTraceStart();
        updateGazeWindow(300, 200, p);
        headlessTraceStop();
        ASSERT_EQ(tracedCopies(shell.canvasC).size(), 1u) << "the whole screen from the outside canvas";
        EXPECT_EQ(tracedCopies(p == kPhaseA ? shell.canvasA : shell.canvasB).size(), 30u);
    }
}

TEST_F(EngineTest, WindowSizeZeroShowsTheOutsideImageOnly) {
    configure(0);
    headlessTraceStart();
    updateGazeWindow(300, 200, kPhaseA);
    updateGazeWindow(350, 250, kPhaseA);
    headlessTraceStop();
    // The single copy is the background of the first update. The second one moves an empty window,
    // which has no rows to draw.
    ASSERT_EQ(headlessTrace().size(), 1u);
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 5) ASSERT_EQ(headlessPixel(x, y), patternPixel(x, y, 3));
}

TEST_F(EngineTest, ScanpathConfigurationCopiesTheLastChosenOutsideCanvas) {
    headlessTraceStart();
    configure(30, 3);
    EXPECT_TRUE(headlessTrace().empty()) << "before any phase change nothing is chosen";
    updateGazeWindow(300, 200, kPhaseA);
    headlessTraceStart();
    // The new outside canvases are A and B, so a copy from canvasC cannot come from the new choice
    // of outside. The choice made by the kPhaseA update above must outlive the reconfiguration.
    configureGazeWindow(0, 0, 0, 0, shell.canvasC, shell.canvasC, shell.canvasA, shell.canvasB, shell.mainWindow,
                        shell.screenRect, 2, 3);
    headlessTraceStop();
    ASSERT_EQ(headlessTrace().size(), 1u);
    EXPECT_EQ(headlessTrace()[0].source, shell.canvasC) << "the previous slide's choice";
}

// A canvas that changed is shown again where the screen shows it: the
// outside canvas in the boxes but for the window's pixels, copied in one
// drawing; the inside canvas by drawing the window again; nothing of a
// canvas the screen does not show, and nothing while a whole repaint is due.
TEST_F(EngineTest, AChangedCanvasIsShownWhereTheScreenShowsIt) {
    configure(30);
    const RECT all = {0, 0, 800, 600};
    headlessTraceStart();
    repaintCanvasRects(shell.canvasC, &all, 1);
    EXPECT_TRUE(headlessTrace().empty()) << "before the first update";
    updateGazeWindow(300, 200, kPhaseA);
    // New patterns go onto the canvases but not yet onto the screen. From here on, tags 4 and 5
    // show where a canvas was copied again, and 3 and 1 show pixels left as they were.
    paintPattern(shell.canvasC, 4);
    paintPattern(shell.canvasA, 5);
    // The window shows `insideTag`, the boxes the new outside (4), the rest the old (3).
    auto expectScreen = [](std::vector<RECT> boxes, uint32_t insideTag, const char* what) {
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                bool inBox = false;
                for (const RECT& b : boxes) inBox |= x >= b.left && x < b.right && y >= b.top && y < b.bottom;
                // The window comes before the boxes, so a box that covers the window must not
                // paint the outside over it.
                uint32_t tag = insideEllipse(30, 30, x - 285, y - 185) ? insideTag : inBox ? 4 : 3;
                if (headlessPixel(x, y) != patternPixel(x, y, tag)) {
                    ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ")";
                    return;
                }
            }
    };
    using Copies = std::vector<std::tuple<int, int, int, int>>;
    const RECT away[] = {{100, 100, 200, 150}, {600, 400, 632, 432}};
    int presents = headlessPresentCount();
    headlessTraceStart();
    repaintCanvasRects(shell.canvasC, away, 2);
    EXPECT_EQ(tracedCopies(shell.canvasC), (Copies{{100, 100, 100, 50}, {600, 400, 32, 32}}));
    EXPECT_TRUE(tracedCopies(shell.canvasA).empty()) << "away from the window";
    EXPECT_EQ(headlessPresentCount(), presents + 1) << "one drawing";
    expectScreen({away[0], away[1]}, 1, "boxes away from the window");

    // A box over the window's: above and below it whole, beside it a line at a time.
    const RECT over = {250, 150, 350, 250};
    headlessTraceStart();
    repaintCanvasRects(shell.canvasC, &over, 1);
    Copies copies = tracedCopies(shell.canvasC);
    ASSERT_EQ(copies.size(), 2u + 2 * 30);
    EXPECT_EQ(copies[0], std::make_tuple(250, 150, 100, 35));
    EXPECT_EQ(copies[1], std::make_tuple(250, 215, 100, 35));
    EXPECT_TRUE(tracedCopies(shell.canvasA).empty()) << "the window is left as it is";
    expectScreen({away[0], away[1], over}, 1, "a box over the window");

    // canvasB is not on the screen during kPhaseA, and this corner does not meet the window, so a
    // change of either canvas there has nothing to show.
    const RECT corner = {0, 0, 10, 10};
    headlessTraceStart();
    repaintCanvasRects(shell.canvasB, &all, 1);
    repaintCanvasRects(shell.canvasA, &corner, 1);
    EXPECT_TRUE(headlessTrace().empty()) << "a canvas not shown there";
    repaintCanvasRects(shell.canvasA, &over, 1);
    EXPECT_EQ(tracedCopies(shell.canvasA).size(), 30u) << "the inside: the window drawn again whole";
    headlessTraceStart();
    // The first box spans more than an int can hold as a width, so it has to be cut to the screen
    // before its size is worked out. The second starts right of the screen, and the third has
    // equal left and right edges.
    const RECT beyond[] = {{INT32_MIN, -kGazeLimit, INT32_MAX, 180}, {900, 0, 1000, 600}, {10, 10, 10, 20}};
    repaintCanvasRects(shell.canvasC, beyond, 3);
    EXPECT_EQ(tracedCopies(shell.canvasC), (Copies{{0, 0, 800, 180}})) << "cut to the screen; empty ones left out";
    const RECT rest = {0, 180, 800, 600};
    repaintCanvasRects(shell.canvasC, &rest, 1);
    // The inside now shows tag 5, because canvasA was drawn again above. The last two repaints of
    // canvasC cover the screen between them, so no old outside pixel may remain.
    expectScreen({all}, 5, "the whole screen");

    updateGazeWindow(300, 200, kBlankAfterA);
    headlessTraceStart();
    repaintCanvasRects(shell.canvasC, &all, 1);
    headlessTraceStop();
    EXPECT_TRUE(headlessTrace().empty()) << "in a blank phase";
    EXPECT_EQ(headlessPixel(400, 400), kWhitePixel);
}

TEST_F(EngineTest, OffscreenAndExtremeGazeDrawsNothingVisibleAndFailsNothing) {
    configure(200);
    // The first gaze is taken as it is, so the box covers -599 to -400 on both axes and only the
    // outside image may be seen.
    updateGazeWindow(-499, -499, kPhaseA);
    for (int y = 0; y < 600; y += 11)
        for (int x = 0; x < 800; x += 13) ASSERT_EQ(headlessPixel(x, y), patternPixel(x, y, 3));
    // The sequence jumps between both ends of the int range, where a plain difference between two
    // gazes would overflow.
    for (auto [x, y] : {std::pair{INT32_MAX, INT32_MIN}, {INT32_MIN, INT32_MAX}, {-499, -499}, {65535, 65535}})
        updateGazeWindow(x, y, kPhaseA);
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(EngineTest, DrawingOnAWindowThatIsGoneDoesNothing) {
    configure(30);
    updateGazeWindow(100, 100, kPhaseA);
    SendMessageA(shell.mainWindow, WM_CLOSE, 0, 0);
    // Closing must really have destroyed the window, or the updates below would draw on a live one
    // and test something else.
    ASSERT_FALSE(coreIsWindow(shell.mainWindow));
    uint32_t before = headlessPixel(150, 100);
    // The three updates ask for a moved window, a blank and a change of phase, so each way of
    // drawing meets the missing window.
    updateGazeWindow(150, 100, kPhaseA);
    updateGazeWindow(150, 100, kBlankAfterA);
    updateGazeWindow(200, 100, kPhaseB);
    EXPECT_EQ(headlessPixel(150, 100), before);
    EXPECT_ONLY_CANVASES_LIVE();
}
