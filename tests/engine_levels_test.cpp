// The gaze window as levels: shapes, soft edges and their weights, and the
// incremental redraw against a whole repaint worked out here on its own.
#include "tests/support/fixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kScreenWidth = 400, kScreenHeight = 300;
constexpr int kDeadZone = 2;

// The outline of one level but the last, as a case gives it.
struct Outline {
    WindowShape shape;
    int width, height, edge;
    EdgeProfile profile;
};

struct LevelsTest : PlatformTest {
    // Level k shows pattern 1 + k in kPhaseA and 11 + k in kPhaseB.
    std::vector<Canvas> canvasesA, canvasesB;
    void SetUp() override {
        PlatformTest::SetUp();
        openStage(kScreenWidth, kScreenHeight);
        // The shell's three canvases come first; the others are made as
        // they are, and deleted again by TearDown.
        Canvas shells[3] = {shell.canvasA, shell.canvasB, shell.canvasC};
        for (int k = 0; k < 2 * kMaxLevels; ++k) {
            Canvas c = k < 3 ? shells[k] : createCanvas(kWhite);
            (k < kMaxLevels ? canvasesA : canvasesB).push_back(c);
        }
        for (int k = 0; k < kMaxLevels; ++k) {
            paintPattern(canvasesA[size_t(k)], uint32_t(1 + k));
            paintPattern(canvasesB[size_t(k)], uint32_t(11 + k));
        }
        staged = headlessObjectCounts();
    }
    GdiObjectCounts staged;
    // Nothing but the canvases made here is left live by an update.
    void expectOnlyStageLive() {
        GdiObjectCounts c = headlessObjectCounts();
        EXPECT_EQ(c.deviceContexts, staged.deviceContexts);
        EXPECT_EQ(c.bitmaps, staged.bitmaps);
        EXPECT_EQ(c.brushes, staged.brushes);
        EXPECT_EQ(c.pens, staged.pens);
    }
    void TearDown() override {
        for (int k = 3; k < 2 * kMaxLevels; ++k) DeleteObject(k < kMaxLevels ? canvasesA[size_t(k)] : canvasesB[size_t(k - kMaxLevels)]);
        PlatformTest::TearDown();
    }
    GazeLayout layoutOf(const std::vector<Outline>& outlines) {
        GazeLayout layout = {};
        layout.levelCount = int(outlines.size()) + 1;
        for (int k = 0; k < layout.levelCount; ++k) {
            GazeLevel& l = layout.levels[k];
            l.canvasA = canvasesA[size_t(k)];
            l.canvasB = canvasesB[size_t(k)];
            if (k < int(outlines.size())) {
                const Outline& o = outlines[size_t(k)];
                l.shape = o.shape;
                l.width = o.width;
                l.height = o.shape == kShapeCircle ? o.width : o.height;
                l.edge = o.edge;
                l.profile = o.profile;
            }
        }
        layout.deadZone = kDeadZone;
        return layout;
    }
    void configure(const std::vector<Outline>& outlines, int replayMode = 0) {
        configureGazeLayout(layoutOf(outlines), shell.mainWindow, shell.screenRect, replayMode);
    }
};

// ---- The model: a whole repaint worked out here ----------------------------------------

// Whether box pixel (x, y) lies in the outline: its centre in the shape.
bool insideShape(const Outline& o, int x, int y) {
    int height = o.shape == kShapeCircle ? o.width : o.height;
    if (o.shape == kShapeRectangle) return x >= 0 && y >= 0 && x < o.width && y < height;
    return insideEllipse(o.width, height, x, y);
}

int heightOf(const Outline& o) { return o.shape == kShapeCircle ? o.width : o.height; }

// The screen as the levels at the held position (hx, hy) show it: weight 0
// outside an outline, full inside a hard one, the engine's table in a soft
// one's band (the tables are checked on their own below).
struct Model {
    std::vector<Outline> outlines;
    std::vector<const Surface*> levels;  // one more than outlines
    int hx, hy;

    int left(size_t k) const { return hx - outlines[k].width / 2; }
    int top(size_t k) const { return hy - heightOf(outlines[k]) / 2; }

    int weight(size_t k, int x, int y) const {
        const Outline& o = outlines[k];
        int bx = x - left(k), by = y - top(k);
        if (!insideShape(o, bx, by)) return 0;
        if (o.edge == 0) return 256;
        return gazeWindow.borders[k].weights[size_t(by) * size_t(gazeWindow.borders[k].weightStride) + size_t(bx)];
    }

    uint32_t pixel(int x, int y) const {
        auto at = [&](size_t level) { return levels[level]->pixels[size_t(y) * levels[level]->stride + x]; };
        uint32_t value = at(outlines.size());
        for (size_t k = outlines.size(); k-- > 0;) {
            int w = weight(k, x, y);
            if (w == 0) continue;
            uint32_t inner = at(k), mixed = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t a = (inner >> shift) & 0xFF, b = (value >> shift) & 0xFF;
                mixed |= ((a * uint32_t(w) + b * uint32_t(256 - w) + 128) / 256) << shift;
            }
            value = mixed;
        }
        return value;
    }

    // The union of every outline's box, at this position and at another.
    RECT boxes(const Model& other) const {
        RECT r = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
        for (const Model* m : {this, &other})
            for (size_t k = 0; k < outlines.size(); ++k) {
                r.left = std::min<LONG>(r.left, m->left(k));
                r.top = std::min<LONG>(r.top, m->top(k));
                r.right = std::max<LONG>(r.right, m->left(k) + outlines[k].width);
                r.bottom = std::max<LONG>(r.bottom, m->top(k) + heightOf(outlines[k]));
            }
        return {std::max<LONG>(r.left, 0), std::max<LONG>(r.top, 0), std::min<LONG>(r.right, kScreenWidth),
                std::min<LONG>(r.bottom, kScreenHeight)};
    }
};

// The first pixel in `box` where the screen and the model differ, as text;
// "" when none does.
std::string firstDifference(const Model& m, RECT box) {
    Surface* s = headlessScreen();
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            uint32_t got = s->pixels[size_t(y) * s->stride + x], want = m.pixel(x, y);
            if (got != want) {
                char text[96];
                std::snprintf(text, sizeof text, "pixel (%d, %d) is %06x, not %06x", x, y, got, want);
                return text;
            }
        }
    return "";
}

// Every pixel the last update wrote (from the trace) must be one whose
// weight changed for some level, or which changed side, and each of those
// must be written exactly once: in an outline before or after, and not of
// full weight both times, unless the levels stayed. `writes` is left all
// zero.
std::string writesAgainstChanges(const Model& before, const Model& after, std::vector<uint8_t>& writes) {
    auto at = [&](int x, int y) -> uint8_t& { return writes[size_t(y) * kScreenWidth + size_t(x)]; };
    size_t total = 0;
    for (const HeadlessTraceEntry& e : headlessTrace())
        for (LONG y = e.clipped.top; y < e.clipped.bottom; ++y)
            for (LONG x = e.clipped.left; x < e.clipped.right; ++x, ++total) ++at(x, y);
    std::string problem;
    size_t changed = 0;
    RECT box = after.boxes(before);
    // Levels that stay where they are change nothing.
    if (before.hx == after.hx && before.hy == after.hy) box = {0, 0, 0, 0};
    for (int y = box.top; y < box.bottom && problem.empty(); ++y)
        for (int x = box.left; x < box.right; ++x) {
            bool changes = false;
            for (size_t k = 0; k < after.outlines.size() && !changes; ++k) {
                int wb = before.weight(k, x, y), wa = after.weight(k, x, y);
                bool inAny = insideShape(before.outlines[k], x - before.left(k), y - before.top(k)) ||
                             insideShape(after.outlines[k], x - after.left(k), y - after.top(k));
                changes = inAny && !(wb == 256 && wa == 256);
            }
            changed += changes;
            if (at(x, y) != (changes ? 1 : 0)) {
                problem = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") written " +
                          std::to_string(at(x, y)) + " times";
                break;
            }
        }
    if (problem.empty() && total != changed)
        problem = std::to_string(total) + " pixels written, " + std::to_string(changed) + " changed";
    for (const HeadlessTraceEntry& e : headlessTrace())
        for (LONG y = e.clipped.top; y < e.clipped.bottom; ++y)
            for (LONG x = e.clipped.left; x < e.clipped.right; ++x) at(x, y) = 0;
    return problem;
}

// ---- Random walks ---------------------------------------------------------------------

struct WalkCase {
    const char* about;
    std::vector<Outline> outlines;
    int steps;
};

const WalkCase kWalks[] = {
    {"circle 60 hard", {{kShapeCircle, 60, 0, 0, kEdgeCosine}}, 3000},
    {"circle 61 edge 1", {{kShapeCircle, 61, 0, 1, kEdgeCosine}}, 3000},
    {"circle 90 edge 8 cosine", {{kShapeCircle, 90, 0, 8, kEdgeCosine}}, 3000},
    {"circle 160 edge 64 gaussian", {{kShapeCircle, 160, 0, 64, kEdgeGaussian}}, 1500},
    {"ellipse 120 x 50 hard", {{kShapeEllipse, 120, 50, 0, kEdgeCosine}}, 3000},
    {"ellipse 71 x 130 edge 8 linear", {{kShapeEllipse, 71, 130, 8, kEdgeLinear}}, 2000},
    {"ellipse 150 x 90 edge 64", {{kShapeEllipse, 150, 90, 64, kEdgeCosine}}, 1500},
    {"rectangle 100 x 30 hard", {{kShapeRectangle, 100, 30, 0, kEdgeCosine}}, 3000},
    {"rectangle 41 x 41 edge 1", {{kShapeRectangle, 41, 41, 1, kEdgeLinear}}, 3000},
    {"reading window 150 x 24 edge 8", {{kShapeRectangle, 150, 24, 8, kEdgeCosine}}, 3000},
    {"rectangle 120 x 80 edge 64", {{kShapeRectangle, 120, 80, 64, kEdgeGaussian}}, 1500},
    {"3 levels hard", {{kShapeCircle, 40, 0, 0, kEdgeCosine}, {kShapeCircle, 110, 0, 0, kEdgeCosine}}, 2000},
    {"3 levels circle edge 8 in circle edge 64",
     {{kShapeCircle, 40, 0, 8, kEdgeCosine}, {kShapeCircle, 140, 0, 64, kEdgeLinear}},
     1500},
    {"4 levels rectangle ellipse circle",
     {{kShapeRectangle, 30, 12, 1, kEdgeLinear},
      {kShapeEllipse, 80, 61, 8, kEdgeCosine},
      {kShapeCircle, 150, 0, 64, kEdgeGaussian}},
     1500},
    // Bands that overlap, an inner outline wider than an outer one, sizes
    // odd and even.
    {"5 levels crossing",
     {{kShapeCircle, 21, 0, 8, kEdgeCosine},
      {kShapeRectangle, 90, 15, 8, kEdgeLinear},
      {kShapeEllipse, 50, 101, 64, kEdgeCosine},
      {kShapeCircle, 120, 0, 1, kEdgeGaussian}},
     1500},
    {"1 level no window", {}, 300},
};

void PrintTo(const WalkCase& c, std::ostream* os) { *os << c.about; }

struct LevelsWalk : LevelsTest, ::testing::WithParamInterface<WalkCase> {};

}  // namespace

// Small steps, saccades, jumps anywhere (off the screen too) and stays
// within the dead zone: after every update the screen equals a whole
// repaint, and the update wrote exactly the pixels whose weights or side
// changed, each once.
TEST_P(LevelsWalk, EveryUpdateEqualsAWholeRepaint) {
    const WalkCase& c = GetParam();
    configure(c.outlines);
    Model m = {c.outlines, {}, kNoGaze, kNoGaze};
    for (size_t k = 0; k <= c.outlines.size(); ++k) m.levels.push_back(&pixelsOf(canvasesA[k]));
    std::mt19937 random(20270101 + unsigned(c.steps) + unsigned(c.outlines.size()));
    std::vector<uint8_t> writes(size_t(kScreenWidth) * kScreenHeight);
    int gx = 200, gy = 150;
    auto follow = [](int held, int gaze) {
        if (held == kNoGaze) return gaze;
        return gaze < held - kDeadZone ? gaze + kDeadZone : gaze > held + kDeadZone ? gaze - kDeadZone : held;
    };
    for (int step = 0; step < c.steps; ++step) {
        int kind = int(random() % 20);
        if (kind < 12) {
            gx += int(random() % 9) - 4;
            gy += int(random() % 9) - 4;
        } else if (kind < 17) {
            gx += int(random() % 161) - 80;
            gy += int(random() % 161) - 80;
        } else if (kind < 19) {
            gx = int(random() % 700) - 150;
            gy = int(random() % 600) - 150;
        }
        gx = std::clamp(gx, -300, 700);
        gy = std::clamp(gy, -300, 600);
        Model before = m;
        m.hx = follow(m.hx, gx);
        m.hy = follow(m.hy, gy);
        headlessTraceStart();
        updateGazeWindow(gx, gy, kPhaseA);
        headlessTraceStop();
        if (step == 0 || step % 250 == 0) {
            std::string d = firstDifference(m, {0, 0, kScreenWidth, kScreenHeight});
            ASSERT_EQ(d, "") << c.about << ", step " << step << ", the whole screen";
            if (step == 0) continue;
        }
        std::string d = firstDifference(m, m.boxes(before));
        ASSERT_EQ(d, "") << c.about << ", step " << step << " to (" << m.hx << ", " << m.hy << ")";
        std::string w = writesAgainstChanges(before, m, writes);
        ASSERT_EQ(w, "") << c.about << ", step " << step << " from (" << before.hx << ", " << before.hy << ") to ("
                         << m.hx << ", " << m.hy << ")";
    }
    expectOnlyStageLive();
}

INSTANTIATE_TEST_SUITE_P(LevelsTest, LevelsWalk, ::testing::ValuesIn(kWalks),
                         [](const ::testing::TestParamInfo<WalkCase>& info) {
                             return caseName(info.index, info.param.about);
                         });

namespace {

// The inner image's share at t of a band's width from the outline, as the
// profiles are defined.
double share(EdgeProfile profile, double t) {
    switch (profile) {
    case kEdgeLinear: return t;
    case kEdgeGaussian: return (std::exp(-4.5 * (1 - t) * (1 - t)) - std::exp(-4.5)) / (1 - std::exp(-4.5));
    case kEdgeCosine: break;
    }
    return (1 - std::cos(std::numbers::pi * t)) / 2;
}

struct WeightCase {
    const char* about;
    Outline outline;
};

const WeightCase kWeightCases[] = {
    {"circle 348 edge 16 cosine", {kShapeCircle, 348, 0, 16, kEdgeCosine}},
    {"circle 30 edge 64 linear", {kShapeCircle, 30, 0, 64, kEdgeLinear}},
    {"circle 101 edge 1 gaussian", {kShapeCircle, 101, 0, 1, kEdgeGaussian}},
    {"circle 1000 edge 200 gaussian", {kShapeCircle, 1000, 0, 200, kEdgeGaussian}},
    {"rectangle 150 x 24 edge 8", {kShapeRectangle, 150, 24, 8, kEdgeCosine}},
    {"rectangle 1000 x 3 edge 200", {kShapeRectangle, 1000, 3, 200, kEdgeLinear}},
    {"ellipse 300 x 120 edge 32", {kShapeEllipse, 300, 120, 32, kEdgeCosine}},
    {"ellipse 37 x 1000 edge 8", {kShapeEllipse, 37, 1000, 8, kEdgeGaussian}},
};

}  // namespace

// Weights are 0 outside the outline; circles and rectangles follow the
// profile over the distance to the outline within one step; every shape's
// weights are symmetric about both axes, rise towards the centre along every
// row and column, and are full exactly where the rows' full parts lie.
TEST_F(LevelsTest, WeightsFollowTheProfileAcrossTheBand) {
    for (const WeightCase& c : kWeightCases) {
        SCOPED_TRACE(c.about);
        const Outline& o = c.outline;
        configure({o});
        const LevelBorder& b = gazeWindow.borders[0];
        int w = o.width, h = heightOf(o);
        ASSERT_EQ(b.width, w);
        ASSERT_EQ(b.height, h);
        auto at = [&](int x, int y) { return int(b.weights[size_t(y) * size_t(b.weightStride) + size_t(x)]); };
        int wrong = 0;
        for (int y = 0; y < h && wrong == 0; ++y) {
            ASSERT_EQ(insideShape(o, b.outerLeft[y], y) || b.outerLeft[y] > b.outerRight[y], true);
            for (int x = 0; x < w; ++x) {
                int weight = at(x, y);
                bool in = insideShape(o, x, y);
                wrong += !in && weight != 0;
                wrong += in != (x >= b.outerLeft[y] && x <= b.outerRight[y]);
                wrong += weight != at(w - 1 - x, y) || weight != at(x, h - 1 - y);
                bool full = x >= b.solidLeft[y] && x <= b.solidRight[y];
                wrong += full != (weight == 256);
                if (in && 2 * x + 1 < w) wrong += weight > at(x + 1, y) && insideShape(o, x + 1, y);
                if (in && 2 * y + 1 < h) wrong += weight > at(x, y + 1) && insideShape(o, x, y + 1);
                if (in && o.shape != kShapeEllipse) {
                    double d = o.shape == kShapeCircle
                                   ? w / 2.0 - std::hypot(x + 0.5 - w / 2.0, y + 0.5 - h / 2.0)
                                   : std::min(std::min(x + 0.5, w - x - 0.5), std::min(y + 0.5, h - y - 0.5));
                    double want = d >= o.edge ? 256 : 256 * share(o.profile, std::max(d, 0.0) / o.edge);
                    wrong += std::fabs(weight - want) > 1;
                }
                if (wrong) {
                    ADD_FAILURE() << "weight " << weight << " at (" << x << ", " << y << ")";
                    break;
                }
            }
        }
    }
}

// With every edge hard the levels still blend nothing: full weight on
// every outline, none beyond it, drawn as copies of the levels' pixels.
TEST_F(LevelsTest, HardEdgesHaveFullWeightOnTheirOutline) {
    configure({{kShapeEllipse, 41, 23, 0, kEdgeCosine}, {kShapeRectangle, 90, 60, 0, kEdgeLinear}});
    for (int k = 0; k < 2; ++k) {
        const LevelBorder& b = gazeWindow.borders[k];
        for (int y = 0; y < b.height; ++y) {
            EXPECT_EQ(b.solidLeft[y], b.outerLeft[y]);
            EXPECT_EQ(b.solidRight[y], b.outerRight[y]);
        }
    }
}

// A layout of two hard levels is the described window: its row tables, and
// the very copies that configureGazeWindow's window makes, move for move.
TEST_F(LevelsTest, TwoHardLevelsAreTheDescribedWindow) {
    const int moves[][2] = {{200, 150}, {203, 150}, {203, 155}, {120, 90}, {125, 96}, {-40, 300}, {200, 151}};
    for (auto [w, h] : {std::pair{30, 30}, {87, 87}, {120, 41}}) {
        std::vector<std::vector<HeadlessTraceEntry>> traces[2];
        for (int way = 0; way < 2; ++way) {
            if (way == 0)
                configureGazeWindow(w, h, 0, 0, shell.canvasA, shell.canvasB, shell.canvasC, shell.canvasC,
                                    shell.mainWindow, shell.screenRect, 2, 0);
            else
                configureGazeLayout(plainGazeLayout(w, h, shell.canvasA, shell.canvasB, shell.canvasC, shell.canvasC, 2),
                                    shell.mainWindow, shell.screenRect, 0);
            EXPECT_FALSE(gazeWindow.layered);
            for (auto [x, y] : moves) {
                headlessTraceStart();
                updateGazeWindow(x, y, kPhaseA);
                headlessTraceStop();
                traces[way].push_back(headlessTrace());
            }
        }
        ASSERT_EQ(traces[0].size(), traces[1].size());
        for (size_t m = 0; m < traces[0].size(); ++m) {
            ASSERT_EQ(traces[0][m].size(), traces[1][m].size()) << w << " x " << h << ", move " << m;
            for (size_t k = 0; k < traces[0][m].size(); ++k) {
                const HeadlessTraceEntry &a = traces[0][m][k], &b = traces[1][m][k];
                EXPECT_TRUE(a.op == b.op && a.source == b.source && a.requested.left == b.requested.left && a.requested.top == b.requested.top &&
                            a.requested.right == b.requested.right && a.requested.bottom == b.requested.bottom);
            }
        }
    }
}

// Rectangles and ellipses with hard edges keep the row tables, the strips
// and their mirror: point-symmetric rows, whatever the box.
TEST_F(LevelsTest, HardShapesArePointSymmetricForTheMirror) {
    const Outline outlines[] = {{kShapeRectangle, 150, 24, 0, kEdgeCosine},  {kShapeRectangle, 1, 1000, 0, kEdgeCosine},
                                {kShapeEllipse, 1000, 37, 0, kEdgeCosine},   {kShapeEllipse, 999, 1000, 0, kEdgeCosine},
                                {kShapeEllipse, 403, 997, 0, kEdgeCosine},   {kShapeCircle, 1000, 5, 0, kEdgeCosine}};
    for (const Outline& o : outlines) {
        configure({o});
        int w = o.width, h = heightOf(o);
        EXPECT_FALSE(gazeWindow.layered);
        ASSERT_EQ(gazeWindow.height, h);
        for (int i = 0; i < h; ++i) {
            ASSERT_EQ(gazeWindow.rowLeft[i] + gazeWindow.rowRight[h - 1 - i], w - 1) << w << " x " << h << " row " << i;
            ASSERT_EQ(gazeWindow.rowWidth[i], gazeWindow.rowRight[i] - gazeWindow.rowLeft[i] + 1);
            if (o.shape == kShapeRectangle) {
                ASSERT_EQ(gazeWindow.rowWidth[i], w);
            }
        }
    }
}

// Flicker with levels: each phase shows its own canvases, a blank whitens
// the screen once and draws nothing more, and the next image phase
// repaints everything at the held position.
TEST_F(LevelsTest, PhasesAndBlanksWithLevels) {
    std::vector<Outline> outlines = {{kShapeCircle, 40, 0, 8, kEdgeCosine}, {kShapeEllipse, 120, 70, 16, kEdgeLinear}};
    configure(outlines);
    Model a = {outlines, {}, 200, 150}, b = a;
    for (size_t k = 0; k < 3; ++k) {
        a.levels.push_back(&pixelsOf(canvasesA[k]));
        b.levels.push_back(&pixelsOf(canvasesB[k]));
    }
    updateGazeWindow(200, 150, kPhaseA);
    EXPECT_EQ(firstDifference(a, {0, 0, kScreenWidth, kScreenHeight}), "");
    headlessTraceStart();
    updateGazeWindow(200, 150, kBlankAfterA);
    for (int k = 0; k < 4; ++k) updateGazeWindow(100 + 30 * k, 90, kBlankAfterA);
    headlessTraceStop();
    ASSERT_EQ(headlessTrace().size(), 1u);
    EXPECT_EQ(headlessTrace()[0].op, kTracePatBlt);
    EXPECT_EQ(headlessPixel(200, 150), kWhitePixel);
    updateGazeWindow(260, 120, kPhaseB);
    b.hx = 258;
    b.hy = 122;
    EXPECT_EQ(firstDifference(b, {0, 0, kScreenWidth, kScreenHeight}), "") << "held where the blank left it";
    updateGazeWindow(262, 121, kPhaseB);
    b.hx = 260;
    EXPECT_EQ(firstDifference(b, {0, 0, kScreenWidth, kScreenHeight}), "");
    expectOnlyStageLive();
}

// A gaze within the dead zone changes no weight: nothing is drawn and no
// device context is even asked for.
TEST_F(LevelsTest, GazeWithinTheDeadZoneDrawsNothing) {
    configure({{kShapeCircle, 60, 0, 8, kEdgeCosine}});
    updateGazeWindow(200, 150, kPhaseA);
    headlessTraceStart();
    updateGazeWindow(202, 148, kPhaseA);
    updateGazeWindow(201, 152, kPhaseA);
    headlessTraceStop();
    EXPECT_TRUE(headlessTrace().empty());
    expectOnlyStageLive();
}

// A scanpath slide with levels shows its background at configuration, and
// a canvas that changed is shown again wherever a level shows it.
TEST_F(LevelsTest, ChangedCanvasesAreShownThroughTheLevels) {
    std::vector<Outline> outlines = {{kShapeCircle, 50, 0, 8, kEdgeCosine}, {kShapeRectangle, 140, 90, 32, kEdgeGaussian}};
    configure(outlines);
    Model m = {outlines, {}, 200, 150};
    for (size_t k = 0; k < 3; ++k) m.levels.push_back(&pixelsOf(canvasesA[k]));
    headlessTraceStart();
    const RECT all = {0, 0, 400, 300};
    repaintCanvasRects(canvasesA[1], &all, 1);
    EXPECT_TRUE(headlessTrace().empty()) << "before the first update";
    updateGazeWindow(200, 150, kPhaseA);
    const RECT box = {150, 100, 260, 190};
    for (size_t k = 0; k < 3; ++k) {
        paintPattern(canvasesA[k], uint32_t(21 + k));
        repaintCanvasRects(canvasesA[k], &box, 1);
    }
    EXPECT_EQ(firstDifference(m, {150, 100, 260, 190}), "") << "the box shows the new pictures";
    EXPECT_EQ(headlessPixel(50, 50), patternPixel(50, 50, 3)) << "outside the box the last level as it was";
    headlessTraceStart();
    repaintCanvasRects(canvasesA[3], &all, 1);
    repaintCanvasRects(canvasesB[0], &all, 1);
    EXPECT_TRUE(headlessTrace().empty()) << "canvases no level shows";
    const RECT beyond = {INT32_MIN, -kGazeLimit, INT32_MAX, kGazeLimit};
    repaintCanvasRects(canvasesA[2], &beyond, 1);
    headlessTraceStop();
    EXPECT_EQ(firstDifference(m, {0, 0, kScreenWidth, kScreenHeight}), "");
    // Each pixel of the screen written once: the outside around the
    // outlines, the outlines blended.
    std::vector<uint8_t> writes(size_t(kScreenWidth) * kScreenHeight);
    for (const HeadlessTraceEntry& e : headlessTrace())
        for (LONG y = e.clipped.top; y < e.clipped.bottom; ++y)
            for (LONG x = e.clipped.left; x < e.clipped.right; ++x) ++writes[size_t(y) * kScreenWidth + size_t(x)];
    EXPECT_EQ(std::count(writes.begin(), writes.end(), 1), kScreenWidth * kScreenHeight);

    // The scanpath's background at configuration, from the last phase's
    // outside canvas.
    headlessTraceStart();
    configure(outlines, kReplayScanpath);
    headlessTraceStop();
    ASSERT_EQ(headlessTrace().size(), 1u);
    EXPECT_EQ(headlessTrace()[0].source, canvasesA[2]);
    expectOnlyStageLive();
}

// Out-of-range values are clamped: levels, sizes, edges, shapes and
// profiles; and canvases that are not DIB sections show only the
// background.
TEST_F(LevelsTest, LayoutsAreClampedAndNeedDibSections) {
    GazeLayout layout = layoutOf({{kShapeCircle, 5000, 0, 900, kEdgeCosine}});
    layout.levelCount = 9;
    layout.levels[0].shape = WindowShape(7);
    layout.levels[0].height = -4;
    layout.levels[0].profile = EdgeProfile(9);
    configureGazeLayout(layout, shell.mainWindow, shell.screenRect, 0);
    EXPECT_TRUE(gazeWindow.layered);
    EXPECT_EQ(gazeWindow.levelCount, kMaxLevels);
    EXPECT_EQ(gazeWindow.borders[0].width, kMaxRows);
    EXPECT_EQ(gazeWindow.borders[0].height, 0);
    layout.levelCount = 0;
    configureGazeLayout(layout, shell.mainWindow, shell.screenRect, 0);
    EXPECT_EQ(gazeWindow.levelCount, 1);
    EXPECT_FALSE(gazeWindow.layered);
    EXPECT_EQ(gazeWindow.height, 0);

    HBITMAP plain = CreateCompatibleBitmap(nullptr, kScreenWidth, kScreenHeight);
    layout = layoutOf({{kShapeCircle, 60, 0, 8, kEdgeCosine}});
    layout.levels[0].canvasA = plain;
    configureGazeLayout(layout, shell.mainWindow, shell.screenRect, 0);
    headlessTraceStart();
    updateGazeWindow(200, 150, kPhaseA);
    updateGazeWindow(220, 150, kPhaseA);
    headlessTraceStop();
    ASSERT_EQ(headlessTrace().size(), 1u) << "the background alone";
    EXPECT_EQ(headlessPixel(200, 150), patternPixel(200, 150, 2));
    DeleteObject(plain);
}

// Drawing on a window that is gone does nothing, with levels as without,
// and leaves no object behind.
TEST_F(LevelsTest, DrawingOnAWindowThatIsGoneDoesNothing) {
    configure({{kShapeCircle, 60, 0, 8, kEdgeCosine}, {kShapeRectangle, 150, 40, 16, kEdgeLinear}});
    updateGazeWindow(200, 150, kPhaseA);
    SendMessageA(shell.mainWindow, WM_CLOSE, 0, 0);
    ASSERT_FALSE(coreIsWindow(shell.mainWindow));
    uint32_t before = headlessPixel(230, 150);
    for (auto [x, y] : {std::pair{230, 150}, {240, 155}, {-300, 900}}) updateGazeWindow(x, y, kPhaseA);
    updateGazeWindow(240, 155, kBlankAfterA);
    updateGazeWindow(260, 150, kPhaseB);
    const RECT all = {0, 0, 400, 300};
    repaintCanvasRects(canvasesB[2], &all, 1);
    EXPECT_EQ(headlessPixel(230, 150), before);
    expectOnlyStageLive();
}
