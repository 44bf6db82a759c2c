// The software GDI's DIBs: sections whose pixels the program reaches, and
// pixels in the program's memory drawn with SetDIBitsToDevice, against the
// model of a clipped copy.
#include "tests/support/platform_fixture.h"

namespace {

// A negative height makes the DIB top-down, its first row in memory being the top one; a positive
// height makes it bottom-up. Zeroing the structure first leaves the image size at 0, which BI_RGB
// allows, and the palette fields empty.
BITMAPINFO dibFormat(int width, int height, int bitCount = 32) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = WORD(bitCount);
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

}  // namespace

// Follows one 7 x 5 section from creation to deletion: the memory handed to the program must be
// the surface the GDI draws on, and GetObjectA must describe it in as much detail as the caller
// has room for.
TEST_F(GdiTest, DibSectionsGiveTheirPixelsAndTheirHeader) {
    GdiObjectCounts before = headlessObjectCounts();
    BITMAPINFO info = dibFormat(7, -5);
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(b, nullptr);
    // One object more in the second count; the other three must stay as they were, so creating a
    // section leaves nothing else alive.
    expectLive(before, 0, 1, 0, 0);
    Surface* s = gdiBitmapSurface(b);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(bits, s->pixels) << "the pixels drawn on are the program's";
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(pixelAt(s, x, y), 0u) << "a new section is black";

    DIBSECTION dib = {};
    // The size passed selects the answer: room for a DIBSECTION gives the bitmap and its header,
    // room for a BITMAP gives just the first part. The return value is the number of bytes filled
    // in.
    ASSERT_EQ(GetObjectA(b, sizeof dib, &dib), int(sizeof dib));
    EXPECT_EQ(dib.dsBm.bmWidth, 7);
    EXPECT_EQ(dib.dsBm.bmHeight, 5);
    // 7 pixels of 4 bytes each make 28; 32-bit rows end on a DWORD boundary by themselves, so
    // there is no padding.
    EXPECT_EQ(dib.dsBm.bmWidthBytes, 28);
    EXPECT_EQ(dib.dsBm.bmBits, bits);
    EXPECT_EQ(dib.dsBmih.biWidth, 7);
    EXPECT_EQ(dib.dsBmih.biHeight, 5) << "positive, as Windows gives it for top-down sections too";
    EXPECT_EQ(dib.dsBmih.biBitCount, 32);
    EXPECT_EQ(dib.dsBmih.biCompression, DWORD(BI_RGB));
    EXPECT_EQ(dib.dshSection, nullptr);
    BITMAP plain = {};
    EXPECT_EQ(GetObjectA(b, sizeof plain, &plain), int(sizeof plain)) << "room for a BITMAP only";
    EXPECT_EQ(plain.bmBits, bits);

    // Other bitmaps are no sections: they give their BITMAP alone.
    HBITMAP compatible = CreateCompatibleBitmap(nullptr, 3, 3);
    // The buffer has room for a whole DIBSECTION here, so the smaller size returned comes from the
    // kind of bitmap and not from the room offered.
    EXPECT_EQ(GetObjectA(compatible, sizeof dib, &dib), int(sizeof(BITMAP)));
    EXPECT_TRUE(DeleteObject(compatible));
    EXPECT_TRUE(DeleteObject(b));
    EXPECT_TRUE(GdiFlush());
    EXPECT_ONLY_CANVASES_LIVE();
}

// Each case departs from an acceptable request in one respect, so a failure names the check that
// let it through. A refusal must return null, clear the caller's pixel pointer and leave no object
// behind.
TEST_F(GdiTest, DibSectionsOfOtherFormatsAreRefused) {
    struct Case {
        const char* about;
        BITMAPINFO info;
        UINT usage;
        bool section;
    };
    // Takes the format by value, so `good` stays unchanged and each case starts from the same
    // valid header.
    auto with = [](BITMAPINFO info, auto change) {
        change(info.bmiHeader);
        return info;
    };
    const BITMAPINFO good = dibFormat(4, -4);
    const Case cases[] = {
        {"bottom-up", dibFormat(4, 4), DIB_RGB_COLORS, false},
        {"24 bits", dibFormat(4, -4, 24), DIB_RGB_COLORS, false},
        {"bit fields", with(good, [](BITMAPINFOHEADER& h) { h.biCompression = 3; }), DIB_RGB_COLORS, false},
        {"two planes", with(good, [](BITMAPINFOHEADER& h) { h.biPlanes = 2; }), DIB_RGB_COLORS, false},
        {"short header", with(good, [](BITMAPINFOHEADER& h) { h.biSize = 12; }), DIB_RGB_COLORS, false},
        {"no width", dibFormat(0, -4), DIB_RGB_COLORS, false},
        {"too wide", dibFormat(16385, -1), DIB_RGB_COLORS, false},
        {"too high", dibFormat(1, -16385), DIB_RGB_COLORS, false},
        {"palette indices", good, 1, false},
        {"a file mapping", good, DIB_RGB_COLORS, true},
    };
    GdiObjectCounts before = headlessObjectCounts();
    for (const Case& c : cases) {
        // Starts as a non-null address, so finding null afterwards proves that the refused call
        // cleared it.
        void* bits = &bits;
        // Any non-null handle will do, because the call has to refuse a section argument before
        // using it.
        HANDLE section = c.section ? HANDLE(&bits) : nullptr;
        EXPECT_EQ(CreateDIBSection(nullptr, &c.info, c.usage, &bits, section, 0), nullptr) << c.about;
        EXPECT_EQ(bits, nullptr) << c.about;
    }
    // Neither a format nor a place for the pixel pointer: the call must return null without
    // writing through the null pointer.
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    expectLive(before, 0, 0, 0, 0);
}

// A DIB as tall as the call, its columns from xSource: the pixels of a
// clipped copy, on a bitmap and on the window, where the trace sees them.
TEST_F(GdiTest, SetDIBitsToDeviceCopiesLikeABlockCopy) {
    // The bitmap is 10 x 8 and the DIB 8 columns wide. For {7, 5, 6, 6, 0, 0} only columns 7 to 9
    // and rows 5 to 7 are on the bitmap; for {-3, -2, 6, 5, 0, 0} pixel (0, 0) comes from column
    // 3, row 2 of the DIB. The INT_MAX and INT_MIN cases overflow if an edge is added up in 32
    // bits.
    const BlitCase cases[] = {
        {1, 1, 4, 3, 2, 0},    {-3, -2, 6, 5, 0, 0},     {7, 5, 6, 6, 0, 0},    {2, 2, 5, 4, -2, 0},
        {0, 0, 10, 6, 4, 0},   {-4, 6, 20, 20, -1, 0},   {0, 0, 0, 6, 0, 0},    {20, 0, 5, 5, 0, 0},
        {INT_MAX, 0, 3, 6, 0, 0}, {INT_MIN, 0, 8, 6, INT_MAX, 0}, {0, 0, 8, 6, INT_MIN, 0},
    };
    for (const BlitCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ") " << c.width << " x " << c.height
                                          << " from column " << c.sourceX);
        // The DIB: 8 columns, as many rows as the call draws.
        int rows = std::max(c.height, 1);
        std::vector<uint32_t> dib(size_t(8) * size_t(rows));
        for (size_t i = 0; i < dib.size(); ++i) dib[i] = patternPixel(int(i % 8), int(i / 8), 7);
        BITMAPINFO info = dibFormat(8, -rows);
        MemoryBitmap dest = openBitmap(10, 8, kUntouched);
        std::vector<uint32_t> destBefore = copyOf(dest.pixels);
        // The result is the number of lines taken, not of lines visible: the case at x = 20 lies
        // beside the bitmap and still returns 5.
        EXPECT_EQ(SetDIBitsToDevice(dest.dc, c.x, c.y, DWORD(c.width), DWORD(rows), c.sourceX, 0, 0, UINT(rows),
                                    dib.data(), &info, DIB_RGB_COLORS),
                  rows);
        BlitCase drawn = c;
        drawn.height = rows;
        // The model works out each pixel from the contents before the call, so it also catches
        // pixels changed outside the clipped rectangle.
        expectPixels(dest.pixels, [&](int x, int y) { return copiedPixel(drawn, destBefore, 10, dib, 8, rows, x, y); });
        closeBitmap(dest);
    }

    // On the window: drawn, shown and traced as BitBlt's copies are.
    openShown();
    std::vector<uint32_t> dib(size_t(6) * 2);
    for (size_t i = 0; i < dib.size(); ++i) dib[i] = patternPixel(int(i % 6), int(i / 6), 8);
    BITMAPINFO info = dibFormat(6, -2);
    HDC dc = GetDC(window);
    headlessTraceStart();
    // Four columns are asked for from 798 and the window ends at 800, so two are drawn. They come
    // from DIB columns 1 and 2, because xSource is 1, and both lines still count in the result.
    EXPECT_EQ(SetDIBitsToDevice(dc, 798, 100, 4, 2, 1, 0, 0, 2, dib.data(), &info, DIB_RGB_COLORS), 2);
    headlessTraceStop();
    ReleaseDC(window, dc);
    ASSERT_EQ(headlessTrace().size(), 1u);
    const HeadlessTraceEntry& e = headlessTrace()[0];
    EXPECT_EQ(e.op, kTraceSetDIBits);
    // The pixels come from memory and not from a context, so the trace has no source to name.
    EXPECT_EQ(e.source, nullptr);
    EXPECT_TRUE(sameRect(e.requested, {798, 100, 802, 102})) << describe(e.requested);
    EXPECT_TRUE(sameRect(e.clipped, {798, 100, 800, 102})) << describe(e.clipped);
    for (int y = 100; y < 102; ++y)
        for (int x = 798; x < 800; ++x) EXPECT_EQ(headlessPixel(x, y), patternPixel(x - 798 + 1, y - 100, 8));
}

// Only the whole height of a top-down 32-bit DIB is taken; all else sets
// no line and draws nothing.
TEST_F(GdiTest, SetDIBitsToDeviceRefusesWhatItDoesNotTake) {
    struct Case {
        const char* about;
        BITMAPINFO info;
        DWORD height;
        int ySource;
        UINT startScan, lines, usage;
    };
    const Case cases[] = {
        {"bottom-up", dibFormat(4, 3), 3, 0, 0, 3, DIB_RGB_COLORS},
        {"24 bits", dibFormat(4, -3, 24), 3, 0, 0, 3, DIB_RGB_COLORS},
        {"part of its lines", dibFormat(4, -3), 3, 0, 0, 2, DIB_RGB_COLORS},
        {"lines from the second", dibFormat(4, -3), 3, 0, 1, 3, DIB_RGB_COLORS},
        {"from a lower row", dibFormat(4, -3), 2, 1, 0, 3, DIB_RGB_COLORS},
        {"less high than the DIB", dibFormat(4, -3), 2, 0, 0, 3, DIB_RGB_COLORS},
        {"palette indices", dibFormat(4, -3), 3, 0, 0, 3, 1},
    };
    // 4 x 3 pixels, enough for every format in the table, so even a call wrongly accepted reads
    // inside the buffer.
    std::vector<uint32_t> dib(12, 0x123456);
    for (const Case& c : cases) {
        MemoryBitmap dest = openBitmap(6, 6, kUntouched);
        EXPECT_EQ(SetDIBitsToDevice(dest.dc, 0, 0, 4, c.height, 0, c.ySource, c.startScan, c.lines, dib.data(),
                                    &c.info, c.usage),
                  0)
            << c.about;
        expectPixels(dest.pixels, [](int, int) { return kUntouched; });
        closeBitmap(dest);
    }
    BITMAPINFO info = dibFormat(4, -3);
    EXPECT_EQ(SetDIBitsToDevice(nullptr, 0, 0, 4, 3, 0, 0, 0, 3, dib.data(), &info, DIB_RGB_COLORS), 0);
}

// The DIB may be the very bitmap drawn on: the rows come out as a copy
// through a temporary would leave them.
TEST_F(GdiTest, SetDIBitsToDeviceFromTheBitmapDrawnOn) {
    // Both directions are needed. Moving down by 1 overwrites row 3 with row 2 before row 3 is
    // read, unless the copy starts at the bottom; moving up needs the opposite order. With 3, the
    // last line falls on row 8, outside the bitmap, and the call still returns 4.
    for (int shift : {-2, -1, 1, 3}) {
        MemoryBitmap m = openBitmap(9, 8, 0);
        paintPattern(m.bitmap, 3);
        std::vector<uint32_t> before = copyOf(m.pixels);
        // Rows 2 to 5 of the bitmap, as a DIB of its width, drawn `shift` lines lower.
        BITMAPINFO info = dibFormat(9, -4);
        // The DIB's rows are 9 pixels apart, so this reads the bitmap's own rows only while its
        // stride equals its width.
        const uint32_t* rows = m.pixels->pixels + 2 * m.pixels->stride;
        EXPECT_EQ(SetDIBitsToDevice(m.dc, 0, 2 + shift, 9, 4, 0, 0, 0, 4, rows, &info, DIB_RGB_COLORS), 4);
        expectPixels(m.pixels, [&](int x, int y) {
            // With a shift of 3, row 5 must hold the old row 2 and row 7 the old row 4, while rows
            // 0 to 4 keep what they had.
            int from = y - shift;
            bool moved = y >= 2 + shift && y < 6 + shift;
            return moved ? before[size_t(from) * 9 + x] : before[size_t(y) * 9 + x];
        });
        closeBitmap(m);
    }
}

// SetDIBitsToDevice remembers the window's context it drew on last, as
// BitBlt remembers its pair; each case makes one change that it must not
// miss.
namespace {

constexpr uint32_t kDibPixel = 0x0A0B0C, kBlankPixel = 0xFFFFFF;

struct DibRuleTest;
struct DibRule {
    const char* name;
    void (*run)(DibRuleTest& t);
};

// The test body opens the window and fills `dc` before it runs a rule. A rule that releases the
// context must set `dc` to null, or the body would release it a second time.
struct DibRuleTest : ProbeTest, ::testing::WithParamInterface<DibRule> {
    HDC dc = nullptr;
    uint32_t dib[2 * 3] = {kDibPixel, kDibPixel, kDibPixel, kDibPixel, kDibPixel, kDibPixel};
    BITMAPINFO info = dibFormat(2, -3);

    // Two blocks of 2 x 3 at (x, 10) and (x + 2, 10); the second takes the
    // remembered context when the first made it.
    int drawTwice(HDC to, int x) {
        // Each accepted call returns its 3 lines, so the sum is 6 when both draw and 0 when both
        // are refused.
        return SetDIBitsToDevice(to, x, 10, 2, 3, 0, 0, 0, 3, dib, &info, DIB_RGB_COLORS) +
               SetDIBitsToDevice(to, x + 2, 10, 2, 3, 0, 0, 0, 3, dib, &info, DIB_RGB_COLORS);
    }
    static void expectBlock(int x, uint32_t pixel) {
        for (int y = 10; y < 13; ++y)
            for (int px = x; px < x + 4; ++px) EXPECT_EQ(headlessPixel(px, y), pixel) << px << ", " << y;
    }
};

void releasedContextRefused(DibRuleTest& t) {
    ReleaseDC(t.window, t.dc);
    EXPECT_EQ(t.drawTwice(t.dc, 10), 0);
    t.dc = nullptr;
    DibRuleTest::expectBlock(10, kBlankPixel);
}

// A paint's context at the released one's address draws only inside the
// paint's rectangle.
void paintContextAtItsAddress(DibRuleTest& t) {
    HDC old = t.dc;
    ReleaseDC(t.window, old);
    t.dc = nullptr;
    // The lambda captures nothing, so the test and the context it was given pass through statics.
    static DibRuleTest* current;
    static HDC paintContext;
    current = &t;
    probe.paintDrawing = [](HDC paint, const RECT&) {
        paintContext = paint;
        current->drawTwice(paint, 20);
    };
    // The exposed rectangle ends before column 21, while the two blocks cover columns 20 to 23.
    // Only column 20 may change; a clip kept from the released context would let the others
    // through.
    headlessExpose(0, RECT{0, 0, 21, 13});
    pumpMessages();
    // Cleared so that no later paint draws through `current` once this test is over.
    probe.paintDrawing = nullptr;
    ASSERT_EQ(probe.paints, 1);
    EXPECT_EQ(paintContext, old) << "the case needs the address to come back";
    EXPECT_EQ(headlessPixel(20, 10), kDibPixel);
    for (int x = 21; x < 24; ++x) EXPECT_EQ(headlessPixel(x, 10), kBlankPixel) << x << ": outside the paint";
}

void windowGone(DibRuleTest& t) {
    SendMessageA(t.window, WM_CLOSE, 0, 0);
    ASSERT_FALSE(coreIsWindow(t.window));
    // The result is left unchecked; what counts is that the earlier block stays and nothing new
    // appears.
    t.drawTwice(t.dc, 10);
    DibRuleTest::expectBlock(0, kDibPixel);
    DibRuleTest::expectBlock(10, kBlankPixel);
}

void traceTurnedOn(DibRuleTest& t) {
    headlessTraceStart();
    t.drawTwice(t.dc, 10);
    headlessTraceStop();
    // The second entry belongs to the call that could take the remembered context, so both the
    // count and that entry's rectangle are checked.
    ASSERT_EQ(headlessTrace().size(), 2u);
    EXPECT_EQ(headlessTrace()[1].op, kTraceSetDIBits);
    EXPECT_TRUE(sameRect(headlessTrace()[1].clipped, RECT{12, 10, 14, 13})) << describe(headlessTrace()[1].clipped);
}

// Rows that lie in the window's own pixels are copied as memmove allows.
void rowsOfTheWindowItself(DibRuleTest& t) {
    Surface* s = headlessScreen();
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x) s->pixels[size_t(y) * s->stride + x] = patternPixel(x, y, 5);
    // The DIB is as wide as the window's stride, so each of its rows begins where a row of the
    // window begins, though only 8 columns are drawn.
    BITMAPINFO rows = dibFormat(s->stride, -3);
    // Rows 0 to 2 go to rows 1 to 3 of the same memory. Copied from the top, row 1 would be
    // overwritten before it was read.
    EXPECT_EQ(SetDIBitsToDevice(t.dc, 0, 1, 8, 3, 0, 0, 0, 3, s->pixels, &rows, DIB_RGB_COLORS), 3);
    for (int y = 1; y < 4; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(headlessPixel(x, y), patternPixel(x, y - 1, 5)) << x << ", " << y;
}

const DibRule kDibRules[] = {
    {"ReleasedContextRefused", releasedContextRefused}, {"PaintContextAtItsAddress", paintContextAtItsAddress},
    {"WindowGone", windowGone},                         {"TraceTurnedOn", traceTurnedOn},
    {"RowsOfTheWindowItself", rowsOfTheWindowItself},
};

TEST_P(DibRuleTest, DrawingAfterAChangeSeesIt) {
    openShown();
    dc = GetDC(window);
    // Whitens the area where the rules look, so kBlankPixel there means that nothing was drawn.
    PatBlt(dc, 0, 0, 40, 20, PATCOPY);
    // The context must be remembered before the rule makes its change, otherwise the rule would
    // test an ordinary first call.
    EXPECT_EQ(drawTwice(dc, 0), 6);
    expectBlock(0, kDibPixel);
    GetParam().run(*this);
    if (dc) ReleaseDC(window, dc);
    EXPECT_ONLY_CANVASES_LIVE();
}

INSTANTIATE_TEST_SUITE_P(Rules, DibRuleTest, ::testing::ValuesIn(kDibRules),
                         [](const ::testing::TestParamInfo<DibRule>& info) { return std::string(info.param.name); });

}  // namespace
