// The software GDI's remembered handles and surfaces: once the window's
// context and a memory context have copied between each other, their copies
// skip every look-up. Each case makes one change that the GDI must not miss
// and checks that the copies after it see it.
#include "tests/support/platform_fixture.h"

namespace {

constexpr uint32_t kFirst = 0x112233, kSecond = 0x445566;
// What the window shows where no copy reached.
constexpr uint32_t kBlank = 0xFFFFFF;

struct GdiCacheTest;

struct CacheCase {
    const char* name;
    void (*run)(GdiCacheTest& t);
};

struct GdiCacheTest : ProbeTest, ::testing::WithParamInterface<CacheCase> {
    HDC dc = nullptr;
    MemoryBitmap first = {}, second = {};

    // Two copies of 2 x 3 pixels from `source` to (x, 10) and (x + 2, 10);
    // the second takes the remembered pair when the first made it.
    static void copyTwice(HDC to, HDC source, int x) {
        BitBlt(to, x, 10, 2, 3, source, 0, 0, SRCCOPY);
        BitBlt(to, x + 2, 10, 2, 3, source, 0, 0, SRCCOPY);
    }

    static void expectBlock(int x, uint32_t pixel) {
        for (int y = 10; y < 13; ++y)
            for (int px = x; px < x + 4; ++px) EXPECT_EQ(headlessPixel(px, y), pixel) << px << ", " << y;
    }

    // After copyTwice(x) from a context holding a 1 x 1 bitmap: the first
    // pixel of each block drawn, the rest blank.
    static void expectOnlyFirstPixels(int x) {
        for (int y = 10; y < 13; ++y)
            for (int px = x; px < x + 4; ++px) {
                if (y == 10 && (px == x || px == x + 2)) continue;
                EXPECT_EQ(headlessPixel(px, y), kBlank) << px << ", " << y;
            }
    }

    // The window shown and partly white, its context and the first bitmap's context copying
    // between each other, so the GDI remembers them as its pair.
    void openPair() {
        openShown();
        dc = GetDC(window);
        PatBlt(dc, 0, 0, 40, 20, PATCOPY);
        first = openBitmap(4, 4, kFirst);
        second = openBitmap(4, 4, kSecond);
        copyTwice(dc, first.dc, 0);
        expectBlock(0, kFirst);
    }

    void closePair() {
        if (dc) ReleaseDC(window, dc);
        if (first.dc) closeBitmap(first);
        if (second.dc) closeBitmap(second);
    }
};

// ---- Rule: a deleted context is remembered nowhere ---------------------------------

// The pair's memory context deleted; the next context made takes its
// address (the GDI keeps deleted contexts for the next ones) and holds no
// bitmap of ours, only the platform's 1 x 1 default: copies from it are
// clipped to that one pixel, though the bitmap the old one held is still
// there.
void memoryContextMadeAgainAtItsAddress(GdiCacheTest& t) {
    HDC old = t.first.dc;
    DeleteDC(old);
    HDC again = CreateCompatibleDC(nullptr);
    ASSERT_EQ(again, old) << "the case needs the address to come back";
    GdiCacheTest::copyTwice(t.dc, again, 10);
    GdiCacheTest::expectOnlyFirstPixels(10);
    t.first.dc = again;
}

// A deleted memory context's handle draws nothing: not on the window, not
// into the bitmap it held.
void deletedMemoryContextRefused(GdiCacheTest& t) {
    HDC old = t.first.dc;
    DeleteDC(old);
    EXPECT_FALSE(BitBlt(t.dc, 10, 10, 2, 3, old, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(t.dc, 12, 10, 2, 3, old, 0, 0, SRCCOPY));
    GdiCacheTest::expectBlock(10, kBlank);
    HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
    EXPECT_EQ(SelectObject(old, brush), nullptr);
    EXPECT_FALSE(PatBlt(old, 0, 0, 4, 4, PATCOPY));
    DeleteObject(brush);
    expectPixels(t.first.pixels, [](int, int) { return kFirst; });
    t.first.dc = CreateCompatibleDC(nullptr);
    t.first.original = SelectObject(t.first.dc, t.first.bitmap);
}

// The window's context released; its handle draws nothing, though the
// memory context of the pair is still there.
void releasedWindowContextRefused(GdiCacheTest& t) {
    HDC old = t.dc;
    ReleaseDC(t.window, old);
    t.dc = nullptr;
    EXPECT_FALSE(BitBlt(old, 10, 10, 2, 3, t.first.dc, 0, 0, SRCCOPY));
    EXPECT_FALSE(BitBlt(old, 12, 10, 2, 3, t.first.dc, 0, 0, SRCCOPY));
    GdiCacheTest::expectBlock(10, kBlank);
}

// A paint's context made at the address of the window's context just
// released draws only inside the paint's rectangle.
void paintContextAtAReleasedOnesAddress(GdiCacheTest& t) {
    HDC old = t.dc;
    ReleaseDC(t.window, old);
    t.dc = nullptr;
    static HDC paintSource, paintContext;
    paintSource = t.first.dc;
    paintContext = nullptr;
    probe.paintDrawing = [](HDC paint, const RECT&) {
        paintContext = paint;
        GdiCacheTest::copyTwice(paint, paintSource, 20);
    };
    headlessExpose(0, RECT{0, 0, 21, 13});
    pumpMessages();
    probe.paintDrawing = nullptr;
    ASSERT_EQ(probe.paints, 1);
    EXPECT_EQ(paintContext, old) << "the case needs the address to come back";
    EXPECT_EQ(headlessPixel(20, 10), kFirst);
    for (int x = 21; x < 24; ++x) EXPECT_EQ(headlessPixel(x, 10), kBlank) << x << ": outside the paint";
}

// ---- Rule: selecting a bitmap into the pair's memory context --------------------

void anotherBitmapSelected(GdiCacheTest& t) {
    HGDIOBJ held = SelectObject(t.second.dc, t.second.original);
    HGDIOBJ was = SelectObject(t.first.dc, held);
    GdiCacheTest::copyTwice(t.dc, t.first.dc, 10);
    GdiCacheTest::expectBlock(10, kSecond);
    SelectObject(t.first.dc, was);
    SelectObject(t.second.dc, held);
}

// Selected out and deleted, its pixels freed: the context draws from the
// bitmap it holds now, the platform's 1 x 1 default.
void bitmapSelectedOutAndDeleted(GdiCacheTest& t) {
    SelectObject(t.first.dc, t.first.original);
    ASSERT_TRUE(DeleteObject(t.first.bitmap));
    GdiCacheTest::copyTwice(t.dc, t.first.dc, 10);
    GdiCacheTest::expectOnlyFirstPixels(10);
    DeleteDC(t.first.dc);
    t.first = {};
}

// ---- Rule: a change of the display ------------------------------------------------

void windowGone(GdiCacheTest& t) {
    SendMessageA(t.window, WM_CLOSE, 0, 0);
    ASSERT_FALSE(coreIsWindow(t.window));
    GdiCacheTest::copyTwice(t.dc, t.first.dc, 10);
    GdiCacheTest::expectBlock(0, kFirst);
    GdiCacheTest::expectBlock(10, kBlank);
}

// A traced copy is recorded, even between the remembered pair.
void traceTurnedOn(GdiCacheTest& t) {
    headlessTraceStart();
    GdiCacheTest::copyTwice(t.dc, t.first.dc, 10);
    headlessTraceStop();
    ASSERT_EQ(headlessTrace().size(), 2u);
    EXPECT_TRUE(sameRect(headlessTrace()[1].clipped, RECT{12, 10, 14, 13})) << describe(headlessTrace()[1].clipped);
}

const CacheCase kCacheCases[] = {
    {"MemoryContextMadeAgainAtItsAddress", memoryContextMadeAgainAtItsAddress},
    {"DeletedMemoryContextRefused", deletedMemoryContextRefused},
    {"ReleasedWindowContextRefused", releasedWindowContextRefused},
    {"PaintContextAtAReleasedOnesAddress", paintContextAtAReleasedOnesAddress},
    {"AnotherBitmapSelected", anotherBitmapSelected},
    {"BitmapSelectedOutAndDeleted", bitmapSelectedOutAndDeleted},
    {"WindowGone", windowGone},
    {"TraceTurnedOn", traceTurnedOn},
};

TEST_P(GdiCacheTest, CopiesAfterAChangeSeeIt) {
    ASSERT_NO_FATAL_FAILURE(openPair());
    GetParam().run(*this);
    closePair();
    EXPECT_ONLY_CANVASES_LIVE();
}

INSTANTIATE_TEST_SUITE_P(Rules, GdiCacheTest, ::testing::ValuesIn(kCacheCases),
                         [](const ::testing::TestParamInfo<CacheCase>& info) { return std::string(info.param.name); });

}  // namespace
