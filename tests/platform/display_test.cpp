// The logical screen shown on a display of another size: the scaled picture
// after incremental updates against a scale of the whole screen, every path
// against pixman, the bars, whole-number factors, the filter against a
// reference, and the pointer mapped back.
#include "tests/support/pixman_scaler.h"
#include "tests/support/platform_fixture.h"

#include "platform/scaler.h"

#include <random>

namespace {

struct DisplayTest : PlatformTest {};

struct Layout {
    int logicalWidth, logicalHeight, displayWidth, displayHeight;
    bool nearest;
};

std::string describe(const Layout& l) {
    return std::to_string(l.logicalWidth) + "x" + std::to_string(l.logicalHeight) + " on " +
           std::to_string(l.displayWidth) + "x" + std::to_string(l.displayHeight) +
           (l.nearest ? " nearest" : " smooth");
}

struct Picture {
    std::vector<uint32_t> pixels;
    Surface surface;
};

// The whole logical screen scaled at once, bars included, by a scaler of
// its own.
Picture wholeScale(const Surface& logical, const Layout& l) {
    Picture p;
    p.pixels.assign(size_t(l.displayWidth) * l.displayHeight, 0x123456);
    p.surface = {p.pixels.data(), l.displayWidth, l.displayHeight, l.displayWidth};
    Scaler s = {};
    EXPECT_TRUE(scalerSetup(&s, l.logicalWidth, l.logicalHeight, l.displayWidth, l.displayHeight, l.nearest));
    scalerFillBars(&s, p.surface);
    scalerRender(&s, logical, p.surface, s.picture);
    scalerRelease(&s);
    return p;
}

// Counts the display pixels that differ from the whole-frame scale; names
// the first.
int64_t differences(const Surface& shown, const Picture& expected) {
    int64_t wrong = 0;
    for (int y = 0; y < shown.height; ++y)
        for (int x = 0; x < shown.width; ++x) {
            uint32_t got = pixelAt(&shown, x, y), want = expected.pixels[size_t(y) * shown.width + x];
            if (got != want && wrong++ == 0)
                ADD_FAILURE() << "display pixel (" << x << ", " << y << ") is " << std::hex << got << ", not " << want;
        }
    return wrong;
}

Surface makeLogical(std::vector<uint32_t>& pixels, int width, int height, uint32_t tag) {
    pixels.resize(size_t(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = patternPixel(x, y, tag);
    return {pixels.data(), width, height, width};
}

// Noise in every channel, with runs of one colour, steps from black to
// white and back, so that the filter's weights meet its extremes.
Surface makeNoise(std::vector<uint32_t>& pixels, int width, int height, std::mt19937& rng) {
    pixels.resize(size_t(width) * height);
    for (uint32_t& p : pixels) {
        uint32_t r = rng();
        p = r % 5 == 0 ? 0u : r % 5 == 1 ? 0xFFFFFFu : (r >> 3) & 0xFFFFFF;
    }
    return {pixels.data(), width, height, width};
}

const char* pathName(ScalerPath p) { return p == kScalerAvx2 ? "AVX2" : p == kScalerSse2 ? "SSE2" : "portable"; }

// The paths this processor can run, the portable one first.
std::vector<ScalerPath> runnablePaths() {
    std::vector<ScalerPath> paths = {kScalerPortable};
    for (ScalerPath p : {kScalerSse2, kScalerAvx2})
        if (p <= scalerBestPath()) paths.push_back(p);
    return paths;
}

}  // namespace

// The engine moves windows of the script's sizes about at random (small
// steps, jumps, off the edges, phase changes that repaint everything), each
// update showing only the display pixels under what changed. After every
// few updates the display equals a scale of the whole logical screen, and
// the bars stay black.
TEST_F(DisplayTest, IncrementalUpdatesLeaveTheWholeFrameScale) {
    const Layout layouts[] = {
        {800, 600, 1920, 1080, false},                                 // 1.8, pillarbox
        {800, 600, 1920, 1080, true},  {800, 600, 1600, 1200, false},  // 2, exact
        {640, 480, 1000, 1000, false},                                 // 1.5625, letterbox
        {1024, 768, 800, 600, false},                                  // smaller
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(describe(l));
        headlessReset();
        headlessSetDisplaySize(l.displayWidth, l.displayHeight, l.nearest);
        ASSERT_NO_FATAL_FAILURE(openStage(l.logicalWidth, l.logicalHeight));
        paintPattern(shell.canvasA, 1);
        paintPattern(shell.canvasB, 2);
        paintPattern(shell.canvasC, 3);
        std::mt19937 rng(uint32_t(l.displayWidth + l.logicalWidth));
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
        const int sizes[] = {30, 87, 150, 266, 348};
        int x = l.logicalWidth / 2, y = l.logicalHeight / 2;
        for (int round = 0; round < 12; ++round) {
            int size = sizes[round % 5];
            configureGazeWindow(size, size, 0, 0, shell.canvasA, shell.canvasB, shell.canvasC, shell.canvasC,
                                shell.mainWindow, shell.screenRect, 2, 0);
            for (int update = 0; update < 40; ++update) {
                int r = pick(0, 99);
                if (r < 70) x += pick(-6, 6), y += pick(-6, 6);
                else if (r < 90) x = pick(-size, l.logicalWidth + size), y = pick(-size, l.logicalHeight + size);
                else x += pick(-size, size);
                updateGazeWindow(x, y, update % 17 == 16 ? kPhaseB : kPhaseA);
            }
            Picture expected = wholeScale(*headlessScreen(), l);
            ASSERT_EQ(differences(*headlessDisplay(), expected), 0) << "round " << round;
        }
        const RECT& p = headlessScaler()->picture;
        const Surface& d = *headlessDisplay();
        for (int py = 0; py < d.height; ++py)
            for (int px = 0; px < d.width; ++px)
                if (!inside(p, px, py)) {
                    ASSERT_EQ(pixelAt(&d, px, py), 0u) << "bar at " << px << ", " << py;
                }
        closeStage();
    }
}

// Each path gives, for the whole picture, what pixman gives: the same
// positions and weights, so the same colours exactly. Layouts up and down,
// odd sizes, bars either way, and the sizes of today's screens.
TEST_F(DisplayTest, EveryPathEqualsPixman) {
    const Layout layouts[] = {
        {800, 600, 1920, 1080, false},
        {800, 600, 1920, 1080, true},
        {800, 600, 2560, 1080, false},
        {800, 600, 1024, 768, false},
        {1024, 768, 800, 600, false},
        {1024, 768, 1920, 1080, false},
        {1920, 1080, 1280, 720, false},
        {1920, 1080, 1024, 768, true},
        {640, 480, 1000, 1000, false},
        {1280, 1024, 3840, 2160, false},
        {3840, 2160, 1920, 1080, false},
        {801, 601, 1919, 1079, false},
        {97, 61, 1003, 331, false},
        {97, 61, 1003, 331, true},
        {333, 250, 47, 35, false},
        {7, 5, 23, 19, false},
        {2, 2, 9, 13, false},
        {1, 1, 5, 3, false},
        {1, 40, 30, 50, false},
        {40, 1, 50, 30, false},
        {3, 300, 9, 200, true},
    };
    std::mt19937 rng(23);
    for (const Layout& l : layouts) {
        std::vector<uint32_t> pixels;
        Surface logical = makeNoise(pixels, l.logicalWidth, l.logicalHeight, rng);
        Scaler s = {};
        ASSERT_TRUE(scalerSetup(&s, l.logicalWidth, l.logicalHeight, l.displayWidth, l.displayHeight, l.nearest));
        std::vector<uint32_t> reference(size_t(l.displayWidth) * l.displayHeight, 0);
        Surface expected = {reference.data(), l.displayWidth, l.displayHeight, l.displayWidth};
        PixmanScaler pixman = {};
        ASSERT_TRUE(pixmanSetup(&pixman, s, logical, expected));
        pixmanRender(&pixman, s.picture);
        pixmanRelease(&pixman);
        // The unused byte: some of pixman's paths (a source of one pixel)
        // fill it.
        for (uint32_t& p : reference) p &= 0xFFFFFF;
        const ScalerPath best = s.path;
        for (ScalerPath path : runnablePaths()) {
            SCOPED_TRACE(describe(l) + ", " + pathName(path));
            Picture p;
            p.pixels.assign(reference.size(), 0);
            p.surface = {p.pixels.data(), l.displayWidth, l.displayHeight, l.displayWidth};
            s.path = std::min(path, best);
            scalerRender(&s, logical, p.surface, s.picture);
            Picture want = {reference, expected};
            ASSERT_EQ(differences(p.surface, want), 0);
        }
        scalerRelease(&s);
    }
}

// The guarantee the incremental updates stand on, in every path: after a
// change to any logical rectangle, computing only the display rectangle
// the scaler names for it, in bands of any height, leaves the display equal
// to a scale of the whole new screen; and nothing outside that rectangle is
// written. Random rectangles on random layouts up and down, and on the
// layouts of today's screens.
TEST_F(DisplayTest, PartialUpdatesEqualTheWholeFrameScale) {
    std::mt19937 rng(7);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(rng); };
    std::vector<Layout> layouts = {{800, 600, 1920, 1080, false},
                                   {800, 600, 1024, 768, true},
                                   {800, 600, 2560, 1080, false},
                                   {1024, 768, 800, 600, false}};
    for (int i = 0; i < 40; ++i)
        layouts.push_back({pick(1, 160), pick(1, 120), pick(1, 400), pick(1, 300), pick(0, 3) == 0});
    for (const Layout& l : layouts)
        for (ScalerPath path : runnablePaths()) {
            SCOPED_TRACE(describe(l) + ", " + pathName(path));
            std::vector<uint32_t> pixels;
            Surface logical = makeNoise(pixels, l.logicalWidth, l.logicalHeight, rng);
            Picture shown = wholeScale(logical, l);
            Scaler s = {};
            ASSERT_TRUE(scalerSetup(&s, l.logicalWidth, l.logicalHeight, l.displayWidth, l.displayHeight, l.nearest));
            s.path = std::min(s.path, path);
            int changes = l.displayWidth * l.displayHeight > 500000 ? 4 : 12;
            for (int change = 0; change < changes; ++change) {
                int x0 = pick(-3, l.logicalWidth - 1), y0 = pick(-3, l.logicalHeight - 1);
                RECT r = {x0, y0, x0 + pick(1, std::max(1, l.logicalWidth / (change % 3 + 1))),
                          y0 + pick(1, std::max(1, l.logicalHeight / (change % 2 + 1)))};
                for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, l.logicalHeight); ++y)
                    for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, l.logicalWidth); ++x)
                        pixels[size_t(y) * l.logicalWidth + x] = rng() & 0xFFFFFF;
                Picture before = shown;
                RECT d = scalerDisplayRect(&s, r);
                ScalerPass pass = scalerBeginPass(&s, logical, shown.surface, d);
                int bands = 0;
                while (true) {
                    RECT band = scalerNextBand(&s, &pass, pick(1, 40));
                    if (band.top >= band.bottom) break;
                    ASSERT_TRUE(band.left == d.left && band.right == d.right && band.top >= d.top &&
                                band.bottom <= d.bottom)
                        << describe(band) << " outside " << describe(d);
                    ++bands;
                }
                EXPECT_EQ(bands > 0, d.left < d.right && d.top < d.bottom);
                Picture want = wholeScale(logical, l);
                ASSERT_EQ(differences(shown.surface, want), 0) << "after " << describe(r) << " as " << describe(d);
                for (int y = 0; y < l.displayHeight; ++y)
                    for (int x = 0; x < l.displayWidth; ++x)
                        if (!inside(d, x, y)) {
                            size_t at = size_t(y) * l.displayWidth + x;
                            ASSERT_EQ(shown.pixels[at], before.pixels[at]) << "written at " << x << ", " << y;
                        }
            }
            scalerRelease(&s);
        }
}

TEST_F(DisplayTest, LayoutKeepsTheAspectRatioCentred) {
    struct Case {
        Layout layout;
        RECT picture;
        bool copy, nearest;
    };
    const Case cases[] = {
        {{800, 600, 1920, 1080, false}, {240, 0, 1680, 1080}, false, false},
        {{800, 600, 1600, 1200, false}, {0, 0, 1600, 1200}, false, true},  // a whole factor replicates
        {{800, 600, 2400, 1000, false}, {533, 0, 1866, 1000}, false, false},
        {{800, 600, 1920, 1200, false}, {160, 0, 1760, 1200}, false, true},  // 2, pillarbox
        {{640, 480, 1000, 1000, false}, {0, 125, 1000, 875}, false, false},
        {{800, 600, 800, 600, true}, {0, 0, 800, 600}, true, true},
        {{800, 600, 1000, 600, false}, {100, 0, 900, 600}, true, true},  // the same size, with bars
        {{1920, 1080, 1920, 1080, false}, {0, 0, 1920, 1080}, true, true},
        {{3, 1, 7, 7, false}, {0, 2, 7, 4}, false, false},  // 7/3 wide, rows rounded to 2
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.layout));
        Scaler s = {};
        ASSERT_TRUE(scalerSetup(&s, c.layout.logicalWidth, c.layout.logicalHeight, c.layout.displayWidth,
                                c.layout.displayHeight, c.layout.nearest));
        EXPECT_TRUE(sameRect(s.picture, c.picture)) << describe(s.picture);
        // The Windows build lays the talk out with display.h's function.
        EXPECT_TRUE(sameRect(
            fitOnDisplay(c.layout.logicalWidth, c.layout.logicalHeight, c.layout.displayWidth, c.layout.displayHeight)
                .picture,
            c.picture));
        EXPECT_EQ(s.copy, c.copy);
        EXPECT_EQ(s.nearest, c.nearest);
        scalerRelease(&s);
    }
    // And as the scaler does at every talk size on common displays.
    for (auto [w, h] : {std::pair{800, 600},
                        {1280, 720},
                        {1366, 768},
                        {1920, 1080},
                        {2560, 1080},
                        {1000, 1000},
                        {320, 240},
                        {7680, 4320},
                        {1080, 1920}})
        for (auto [dw, dh] : {std::pair{1024, 768}, {1920, 1080}, {1366, 768}, {3840, 2160}, {1280, 1024}}) {
            Scaler s = {};
            ASSERT_TRUE(scalerSetup(&s, w, h, dw, dh, false));
            EXPECT_TRUE(sameRect(fitOnDisplay(w, h, dw, dh).picture, s.picture))
                << w << "x" << h << " on " << dw << "x" << dh;
            scalerRelease(&s);
        }
    Scaler s = {};
    EXPECT_FALSE(scalerSetup(&s, 0, 600, 1920, 1080, false));
    EXPECT_FALSE(scalerSetup(&s, 800, 600, 1920, -1, false));
}

// Whatever the filter, a whole-number factor k makes each logical pixel a
// k x k block of its own colour, and factor 1 copies.
TEST_F(DisplayTest, WholeFactorsAreExact) {
    for (int k : {1, 2, 3})
        for (bool nearest : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "factor " << k << (nearest ? " nearest" : " smooth"));
            std::vector<uint32_t> pixels;
            Surface logical = makeLogical(pixels, 120, 90, 7);
            Layout l = {120, 90, 120 * k + 10, 90 * k, nearest};  // 5 columns of bar either side
            Picture p = wholeScale(logical, l);
            for (int y = 0; y < l.displayHeight; ++y)
                for (int x = 0; x < l.displayWidth; ++x) {
                    uint32_t want = x < 5 || x >= 5 + 120 * k ? 0u : pixelAt(&logical, (x - 5) / k, y / k);
                    ASSERT_EQ(p.pixels[size_t(y) * l.displayWidth + x], want) << x << ", " << y;
                }
        }
}

// The smooth filter against a plain bilinear reference in floating point
// (pixel centres, edges repeated): within a few levels per channel, as
// pixman's 7-bit weights give. Nearest shows the pixel under the centre.
TEST_F(DisplayTest, FiltersAgainstAReference) {
    std::vector<uint32_t> pixels;
    Surface logical = makeLogical(pixels, 80, 60, 3);
    for (bool nearest : {false, true}) {
        Layout l = {80, 60, 192, 108, nearest};
        Picture p = wholeScale(logical, l);
        const int left = 24, shown = 144;
        double k = 80.0 / shown;
        int worst = 0;
        for (int y = 0; y < 108; ++y)
            for (int x = left; x < left + shown; ++x) {
                double u = (x + 0.5 - left) * k, v = (y + 0.5) * k;
                uint32_t got = p.pixels[size_t(y) * 192 + x];
                for (int shift : {0, 8, 16}) {
                    double want;
                    if (nearest) {
                        want = (pixelAt(&logical, int(u), int(v)) >> shift) & 0xFF;
                    } else {
                        double fu = u - 0.5, fv = v - 0.5;
                        int u0 = int(std::floor(fu)), v0 = int(std::floor(fv));
                        double a = fu - u0, b = fv - v0;
                        auto at = [&](int cx, int cy) {
                            return double((pixelAt(&logical, std::clamp(cx, 0, 79), std::clamp(cy, 0, 59)) >> shift) &
                                          0xFF);
                        };
                        want = (1 - b) * ((1 - a) * at(u0, v0) + a * at(u0 + 1, v0)) +
                               b * ((1 - a) * at(u0, v0 + 1) + a * at(u0 + 1, v0 + 1));
                    }
                    worst = std::max(worst, int(std::lround(std::fabs(((got >> shift) & 0xFF) - want))));
                }
            }
        EXPECT_LE(worst, nearest ? 0 : 4) << (nearest ? "nearest" : "smooth");
    }
}

// A change to any logical pixel reaches the display only within the
// rectangle the scaler names for it.
TEST_F(DisplayTest, DisplayRectCoversEveryPixelAChangeReaches) {
    const Layout layouts[] = {{80, 60, 192, 108, false}, {80, 60, 192, 108, true}, {80, 60, 100, 77, false},
                              {80, 60, 160, 120, false}, {80, 60, 70, 50, false},  {80, 60, 80, 70, false}};
    for (const Layout& l : layouts) {
        SCOPED_TRACE(describe(l));
        std::vector<uint32_t> pixels;
        Surface logical = makeLogical(pixels, l.logicalWidth, l.logicalHeight, 5);
        Picture before = wholeScale(logical, l);
        Scaler s = {};
        ASSERT_TRUE(scalerSetup(&s, l.logicalWidth, l.logicalHeight, l.displayWidth, l.displayHeight, l.nearest));
        for (auto [cx, cy] : {std::pair{0, 0}, {79, 59}, {40, 30}, {1, 58}, {78, 1}, {13, 44}}) {
            uint32_t old = pixels[size_t(cy) * 80 + cx];
            pixels[size_t(cy) * 80 + cx] = ~old & 0xFFFFFF;
            Picture after = wholeScale(logical, l);
            RECT reach = scalerDisplayRect(&s, {cx, cy, cx + 1, cy + 1});
            int changed = 0;
            for (int y = 0; y < l.displayHeight; ++y)
                for (int x = 0; x < l.displayWidth; ++x)
                    if (before.pixels[size_t(y) * l.displayWidth + x] != after.pixels[size_t(y) * l.displayWidth + x]) {
                        ++changed;
                        ASSERT_TRUE(inside(reach, x, y)) << "pixel (" << cx << ", " << cy << ") reaches (" << x << ", "
                                                         << y << ") outside " << describe(reach);
                    }
            EXPECT_GT(changed, 0);
            pixels[size_t(cy) * 80 + cx] = old;
        }
        EXPECT_TRUE(sameRect(scalerDisplayRect(&s, {-5, -5, 0, 10}), {0, 0, 0, 0}));
        EXPECT_TRUE(sameRect(scalerDisplayRect(&s, {80, 0, 90, 10}), {0, 0, 0, 0}));
        scalerRelease(&s);
    }
}

// The pointer on the display comes to the program as the logical pixel shown
// under it; on the bars and at the display's edges, the nearest edge of the
// picture.
TEST_F(DisplayTest, PointerMapsBackToTheLogicalScreen) {
    Scaler s = {};
    ASSERT_TRUE(scalerSetup(&s, 800, 600, 1920, 1080, false));
    struct Case {
        int x, y;
        LONG lx, ly;
    };
    const Case cases[] = {
        {960, 540, 400, 300},   {240, 0, 0, 0},         {241, 1, 0, 0},     {242, 2, 1, 1},
        {1679, 1079, 799, 599}, {1677, 1076, 798, 598}, {0, 0, 0, 0},       {1919, 1079, 799, 599},
        {100, 500, 0, 278},     {1800, 500, 799, 278},  {239, 540, 0, 300}, {1680, 540, 799, 300},
        {-50, -50, 0, 0},       {5000, 5000, 799, 599}, {1000, -1, 422, 0},
    };
    for (const Case& c : cases) {
        POINT p = scalerToLogical(&s, c.x, c.y);
        EXPECT_EQ(p.x, c.lx) << c.x << ", " << c.y;
        EXPECT_EQ(p.y, c.ly) << c.x << ", " << c.y;
    }
    // With nearest neighbour the display shows, at every pixel of a row and
    // a column, the logical pixel the pointer there maps to.
    scalerRelease(&s);
    std::vector<uint32_t> pixels;
    Surface logical = makeLogical(pixels, 800, 600, 9);
    Layout l = {800, 600, 1920, 1080, true};
    Picture p = wholeScale(logical, l);
    ASSERT_TRUE(scalerSetup(&s, 800, 600, 1920, 1080, true));
    for (int x = 240; x < 1680; ++x) {
        POINT q = scalerToLogical(&s, x, 333);
        ASSERT_EQ(p.pixels[size_t(333) * 1920 + x], pixelAt(&logical, q.x, q.y)) << x;
    }
    for (int y = 0; y < 1080; ++y) {
        POINT q = scalerToLogical(&s, 1001, y);
        ASSERT_EQ(p.pixels[size_t(y) * 1920 + 1001], pixelAt(&logical, q.x, q.y)) << y;
    }
    scalerRelease(&s);

    // The program sees the mapped position, and the logical screen's size.
    headlessSetDisplaySize(1920, 1080, false);
    ASSERT_NO_FATAL_FAILURE(openStage(800, 600));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
    EXPECT_EQ(headlessDisplay()->width, 1920);
    EXPECT_EQ(headlessScreen()->width, 800);
    headlessDisplayMouseMove(0, 960, 540);
    headlessDisplayMouseMove(0, 100, 1079);
    std::vector<LPARAM> moves;
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
        if (m.message == WM_MOUSEMOVE) moves.push_back(m.lParam);
    EXPECT_EQ(moves, (std::vector<LPARAM>{MAKELPARAM(400, 300), MAKELPARAM(0, 599)}));
}
