// The software GDI's objects: selection, deletion, stock objects, counts and
// compatible bitmaps.
#include "tests/support/platform_fixture.h"

TEST_F(GdiTest, SelectObjectReturnsWhatItReplacesAndSelectingBackRestores) {
    // Bitmaps: drawing goes into the one selected.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP first = CreateCompatibleBitmap(dc, 2, 2), second = CreateCompatibleBitmap(dc, 2, 2);
    HGDIOBJ original = SelectObject(dc, first);
    ASSERT_NE(original, nullptr);
    EXPECT_EQ(SelectObject(dc, second), first);
    PatBlt(dc, 0, 0, 2, 2, PATCOPY);
    EXPECT_EQ(pixelAt(gdiBitmapSurface(second), 1, 1), kWhitePixel);
    EXPECT_EQ(pixelAt(gdiBitmapSurface(first), 1, 1), 0u);
    EXPECT_EQ(SelectObject(dc, original), second);
    // Back on its own bitmap the DC holds neither.
    EXPECT_TRUE(DeleteObject(first));
    EXPECT_TRUE(DeleteObject(second));
    EXPECT_TRUE(DeleteDC(dc));

    // Brushes: a DC starts with the white stock brush.
    MemoryBitmap target = openBitmap(4, 4, kUntouched);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
    EXPECT_EQ(SelectObject(target.dc, red), GetStockObject(WHITE_BRUSH));
    EXPECT_EQ(brushPixel(target), 0xFF0000u);
    EXPECT_EQ(SelectObject(target.dc, blue), red);
    EXPECT_EQ(brushPixel(target), 0x0000FFu);
    EXPECT_EQ(SelectObject(target.dc, red), blue);
    EXPECT_EQ(brushPixel(target), 0xFF0000u);
    EXPECT_EQ(SelectObject(target.dc, GetStockObject(WHITE_BRUSH)), red);
    EXPECT_EQ(brushPixel(target), kWhitePixel);
    DeleteObject(red);
    DeleteObject(blue);

    // Pens: a DC starts with a black pen, which draws black again once
    // selected back.
    HPEN green = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    HGDIOBJ originalPen = SelectObject(target.dc, green);
    ASSERT_NE(originalPen, nullptr);
    EXPECT_EQ(penPixel(target), 0x00FF00u);
    EXPECT_EQ(SelectObject(target.dc, GetStockObject(WHITE_PEN)), green);
    EXPECT_EQ(penPixel(target), kWhitePixel);
    EXPECT_EQ(SelectObject(target.dc, originalPen), GetStockObject(WHITE_PEN));
    EXPECT_EQ(penPixel(target), 0u);
    DeleteObject(green);
    closeBitmap(target);
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(GdiTest, BitmapSitsInOneMemoryContextAndIsNotDeletedThere) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(a, 3, 3);
    HGDIOBJ originalA = SelectObject(a, bitmap);
    ASSERT_NE(originalA, nullptr);
    EXPECT_EQ(SelectObject(a, bitmap), bitmap) << "selecting it again where it is";
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    // b kept its own bitmap: a fill there does not reach the refused one.
    PatBlt(b, 0, 0, 3, 3, PATCOPY);
    EXPECT_EQ(pixelAt(gdiBitmapSurface(bitmap), 0, 0), 0u);
    EXPECT_FALSE(DeleteObject(bitmap));
    ASSERT_NE(gdiBitmapSurface(bitmap), nullptr) << "still alive";
    EXPECT_EQ(SelectObject(a, originalA), bitmap);

    // Display contexts hold no bitmap at all, not even a free one.
    HDC screen = GetDC(nullptr), windowDC = GetDC(window);
    EXPECT_EQ(SelectObject(screen, bitmap), nullptr);
    EXPECT_EQ(SelectObject(windowDC, bitmap), nullptr);
    ReleaseDC(nullptr, screen);
    ReleaseDC(window, windowDC);

    // Free, it may move to b; deleting b's DC lets it go again.
    EXPECT_NE(SelectObject(b, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_TRUE(DeleteObject(bitmap));
    // The deleted handle is refused from then on.
    BITMAP info;
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(SelectObject(a, bitmap), nullptr);
    EXPECT_EQ(GetObjectA(bitmap, sizeof info, &info), 0);
    EXPECT_TRUE(DeleteDC(a));
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(GdiTest, StockObjectsAreNeverDeleted) {
    MemoryBitmap m = openBitmap(4, 4, kUntouched);
    HGDIOBJ brush = GetStockObject(WHITE_BRUSH), pen = GetStockObject(WHITE_PEN);
    ASSERT_NE(brush, nullptr);
    ASSERT_NE(pen, nullptr);
    GdiObjectCounts before = headlessObjectCounts();
    DeleteObject(brush);
    DeleteObject(pen);
    DeleteObject(m.original);  // the DC's own bitmap
    expectLive(before, 0, 0, 0, 0);
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), brush);
    EXPECT_EQ(GetStockObject(WHITE_PEN), pen);

    // They still draw, and the DC can still take its own bitmap back.
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(m.dc, red);
    EXPECT_NE(SelectObject(m.dc, brush), nullptr);
    EXPECT_EQ(brushPixel(m), kWhitePixel);
    SelectObject(m.dc, pen);
    EXPECT_EQ(penPixel(m), kWhitePixel);

    // A brush or pen deleted while selected leaves the DC on a stock one.
    SelectObject(m.dc, red);
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_EQ(brushPixel(m), kWhitePixel);
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    SelectObject(m.dc, blue);
    EXPECT_TRUE(DeleteObject(blue));
    EXPECT_EQ(penPixel(m), 0u);

    EXPECT_EQ(SelectObject(m.dc, m.original), m.bitmap);
    EXPECT_TRUE(DeleteObject(m.bitmap));
    EXPECT_TRUE(DeleteDC(m.dc));
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(GdiTest, LiveObjectCountsFollowCreationAndDeletion) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    GdiObjectCounts base = headlessObjectCounts();
    HDC memory = CreateCompatibleDC(nullptr);
    expectLive(base, 1, 0, 0, 0);
    HDC screen = GetDC(nullptr), windowDC = GetDC(window);
    expectLive(base, 3, 0, 0, 0);
    HBITMAP bitmap = CreateCompatibleBitmap(memory, 4, 4);
    EXPECT_EQ(CreateCompatibleBitmap(memory, 0, 4), nullptr);
    expectLive(base, 3, 1, 0, 0);
    HBRUSH brush = CreateSolidBrush(0x123456);
    HPEN pen = CreatePen(PS_SOLID, 4, 0x654321);
    GetStockObject(WHITE_BRUSH);
    GetStockObject(WHITE_PEN);
    expectLive(base, 3, 1, 1, 1);
    HGDIOBJ original = SelectObject(memory, bitmap);
    SelectObject(memory, brush);
    SelectObject(memory, pen);
    EXPECT_FALSE(DeleteObject(bitmap));
    expectLive(base, 3, 1, 1, 1);
    ReleaseDC(nullptr, screen);
    ReleaseDC(window, windowDC);
    expectLive(base, 1, 1, 1, 1);
    DeleteObject(brush);
    expectLive(base, 1, 1, 0, 1);
    DeleteObject(pen);
    expectLive(base, 1, 1, 0, 0);
    SelectObject(memory, original);
    DeleteObject(bitmap);
    expectLive(base, 1, 0, 0, 0);
    DeleteDC(memory);
    expectLive(base, 0, 0, 0, 0);

    // A paint's DC lives from BeginPaint to EndPaint.
    PAINTSTRUCT paint;
    BeginPaint(window, &paint);
    expectLive(base, 1, 0, 0, 0);
    EndPaint(window, &paint);
    expectLive(base, 0, 0, 0, 0);
}

TEST_F(GdiTest, CompatibleBitmapsHaveTheirSizeOrAreRefused) {
    struct Case {
        int width, height;
        bool made;
    };
    const Case cases[] = {
        {1, 1, true},
        {3, 7, true},
        {800, 600, true},
        {kMaxImageSide, 1, true},
        {0, 10, false},
        {10, 0, false},
        {-1, 10, false},
        {10, -5, false},
        {INT_MIN, INT_MIN, false},
        {INT_MAX, 1, false},
        {1, INT_MAX, false},
        {kMaxImageSide + 1, 1, false},
        {100000, 100000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
        GdiObjectCounts before = headlessObjectCounts();
        HBITMAP b = CreateCompatibleBitmap(nullptr, c.width, c.height);
        if (!c.made) {
            EXPECT_EQ(b, nullptr);
            expectLive(before, 0, 0, 0, 0);
            continue;
        }
        ASSERT_NE(b, nullptr);
        BITMAP info = {};
        EXPECT_EQ(GetObjectA(b, sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmWidth, c.width);
        EXPECT_EQ(info.bmHeight, c.height);
        EXPECT_EQ(info.bmBitsPixel, 32);
        // Too small a buffer gets nothing.
        EXPECT_EQ(GetObjectA(b, sizeof info - 1, &info), 0);
        EXPECT_TRUE(DeleteObject(b));
    }
    // Only bitmaps have a size to give.
    HBRUSH brush = CreateSolidBrush(0);
    BITMAP info;
    EXPECT_EQ(GetObjectA(brush, sizeof info, &info), 0);
    DeleteObject(brush);
    EXPECT_ONLY_CANVASES_LIVE();
}
