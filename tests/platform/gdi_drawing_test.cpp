// The software GDI's drawing: block copies, fills, rectangles and pen strokes,
// against independent models.
#include "tests/support/platform_fixture.h"

TEST_F(GdiTest, BitBltCopiesClippedToTheSourceAndTheDestination) {
    // The source is 8 x 6 and the destination 10 x 8. For {2, 2, 5, 4, -2, -1} the first two
    // columns and the first row have no source, so only columns 4 to 6 and rows 3 to 5 change, (4,
    // 3) receiving source pixel (0, 0). For {-1000, 0, 1003, 3, -1000, 0} the two offsets cancel
    // and columns 0 to 2 are copied onto themselves in position. The cases with INT_MAX and
    // INT_MIN have edges that do not fit in 32 bits.
    const BlitCase cases[] = {
        {1, 1, 4, 3, 2, 1},       // inside both
        {-3, -2, 6, 5, 0, 0},     // at a negative position
        {7, 5, 6, 6, 0, 0},       // past the right and bottom edges
        {2, 2, 5, 4, -2, -1},     // source rectangle starting outside its bitmap
        {0, 0, 10, 8, 4, 3},      // source rectangle ending outside its bitmap
        {-4, 6, 20, 20, -1, -3},  // all at once
        {0, 0, 0, 5, 0, 0},       // nothing
        {0, 0, -3, 5, 3, 0},      // nothing
        {20, 0, 5, 5, 0, 0},      // beside the destination
        {INT_MAX, 0, INT_MAX, 8, 0, 0},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
        {-5, -5, INT_MAX, INT_MAX, 0, 0},
        {0, 0, 10, 8, INT_MIN, INT_MIN},
        {0, 0, 10, 8, INT_MAX, INT_MAX},
        {2, 2, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
        {INT_MIN, 0, INT_MAX, 8, INT_MAX, 0},
        {-1000, 0, 1003, 3, -1000, 0},
    };
    for (const BlitCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ") " << c.width << " x " << c.height
                                          << " from (" << c.sourceX << ", " << c.sourceY << ")");
        // Fresh bitmaps for each case, so what one copy leaves behind cannot hide a mistake in the
        // next.
        MemoryBitmap source = openBitmap(8, 6, 0), dest = openBitmap(10, 8, kUntouched);
        paintPattern(source.bitmap, 1);
        std::vector<uint32_t> sourceBefore = copyOf(source.pixels), destBefore = copyOf(dest.pixels);
        // Clipping is no failure: the call returns true even when no pixel is left to copy.
        EXPECT_TRUE(BitBlt(dest.dc, c.x, c.y, c.width, c.height, source.dc, c.sourceX, c.sourceY, SRCCOPY));
        expectPixels(dest.pixels,
                     [&](int x, int y) { return copiedPixel(c, destBefore, 10, sourceBefore, 8, 6, x, y); });
        // The source has to come out unchanged, which would show a copy running in the wrong
        // direction or past its bitmap.
        expectPixels(source.pixels, [&](int x, int y) { return sourceBefore[size_t(y) * 8 + x]; });
        closeBitmap(source);
        closeBitmap(dest);
    }
}

// Source and destination are one context, so the order in which rows and pixels are copied
// matters. The model reads a snapshot taken before the call, which is what a copy through a
// temporary would give.
TEST_F(GdiTest, OverlappingBitBltEqualsACopyThroughATemporary) {
    // The directions differ in which end must go first: down needs the last row first, and right
    // along the same rows needs the last pixel first. In {8, 7, 6, 6, 6, 5} the edges leave
    // columns 8 to 11 and rows 7 to 9, read from columns 6 to 9 and rows 5 to 7, so the overlap
    // remains after clipping.
    const BlitCase cases[] = {
        {3, 2, 6, 5, 1, 1},    // right and down
        {1, 1, 6, 5, 3, 2},    // left and up
        {4, 3, 7, 4, 1, 3},    // right along the rows
        {1, 3, 7, 4, 4, 3},    // left along the rows
        {2, 4, 5, 5, 2, 1},    // down the columns
        {2, 1, 5, 5, 2, 4},    // up the columns
        {4, 1, 6, 5, 1, 3},    // right and up
        {1, 4, 6, 5, 4, 1},    // left and down
        {1, 1, 1, 9, 0, 0},    // by one, one column
        {2, 2, 6, 5, 2, 2},    // onto itself
        {8, 7, 6, 6, 6, 5},    // clipped by the edges
        {-2, -1, 8, 8, 1, 2},  // clipped at a negative position
    };
    for (const BlitCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ") " << c.width << " x " << c.height
                                          << " from (" << c.sourceX << ", " << c.sourceY << ")");
        MemoryBitmap m = openBitmap(12, 10, 0);
        paintPattern(m.bitmap, 2);
        std::vector<uint32_t> before = copyOf(m.pixels);
        EXPECT_TRUE(BitBlt(m.dc, c.x, c.y, c.width, c.height, m.dc, c.sourceX, c.sourceY, SRCCOPY));
        // The snapshot serves as both source and old destination, since the two are the same 12 x
        // 10 bitmap.
        expectPixels(m.pixels, [&](int x, int y) { return copiedPixel(c, before, 12, before, 12, 10, x, y); });
        closeBitmap(m);
    }
}

// The display shows only the rectangles noted, so every copy must be noted,
// also the remembered pair's beyond the room of the context's list (the
// rules of what the GDI remembers are in gdi_cache_test.cpp).
TEST_F(GdiTest, EveryCopyOfThePairShowsBeyondTheListOfDrawnRectangles) {
    constexpr uint32_t kFirst = 0x112233;
    ASSERT_NO_FATAL_FAILURE(openShown());
    // The display is set up first, then the window from openShown is closed and another created,
    // so the copies go to a window made after the change.
    headlessSetDisplaySize(800, 600, true);
    SendMessageA(window, WM_CLOSE, 0, 0);
    window = createProbeWindow();
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    HDC dc = GetDC(window);
    MemoryBitmap first = openBitmap(16, 1, kFirst);
    // 100 copies to a row, 8 pixels apart, on every second line from 100 to 158. Copy 1234, for
    // example, goes to x = 34 * 8 = 272 and y = 100 + 12 * 2 = 124, and is 1 + 1234 % 16 = 3
    // pixels wide.
    constexpr int kCopies = 3000;
    for (int k = 0; k < kCopies; ++k)
        BitBlt(dc, (k % 100) * 8, 100 + k / 100 * 2, 1 + k % 16, 1, first.dc, 0, 0, SRCCOPY);
    ReleaseDC(window, dc);
    // Read from the display and not from the window's own surface, because a copy that was drawn
    // but not noted would be missing only here.
    const Surface* shown = headlessDisplay();
    for (int k = 0; k < kCopies; ++k) {
        int x = (k % 100) * 8, y = 100 + k / 100 * 2;
        ASSERT_EQ(pixelAt(shown, x, y), kFirst) << "copy " << k;
        // No copy touches the odd lines, so they must still be 0 on the display. Showing one large
        // rectangle around all the copies instead of the copies themselves could fail here.
        ASSERT_EQ(pixelAt(shown, x, y + 1), 0u) << "copy " << k;
    }
    closeBitmap(first);
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(GdiTest, RefusedCallsReturnFalseAndDrawNothing) {
    MemoryBitmap source = openBitmap(4, 4, 0x111111), dest = openBitmap(4, 4, kUntouched);
    HDC screen = GetDC(nullptr);
    // Deleted at once: the handle is kept to see that calls refuse a context that no longer
    // exists.
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    struct Case {
        const char* call;
        BOOL result;
    };
    // The calls run while the table is built, in the order written, and the loop below only reads
    // their results. Both bitmaps and `screen` must outlive the table, so the deletions listed
    // here have to be ones that are refused.
    const Case cases[] = {
        {"BitBlt PATCOPY", BitBlt(dest.dc, 0, 0, 4, 4, source.dc, 0, 0, PATCOPY)},
        {"BitBlt SRCPAINT", BitBlt(dest.dc, 0, 0, 4, 4, source.dc, 0, 0, 0x00EE0086)},
        {"BitBlt 0", BitBlt(dest.dc, 0, 0, 4, 4, source.dc, 0, 0, 0)},
        {"BitBlt from null", BitBlt(dest.dc, 0, 0, 4, 4, nullptr, 0, 0, SRCCOPY)},
        {"BitBlt from a deleted DC", BitBlt(dest.dc, 0, 0, 4, 4, gone, 0, 0, SRCCOPY)},
        {"BitBlt to null", BitBlt(nullptr, 0, 0, 4, 4, source.dc, 0, 0, SRCCOPY)},
        {"PatBlt SRCCOPY", PatBlt(dest.dc, 0, 0, 4, 4, SRCCOPY)},
        {"PatBlt on null", PatBlt(nullptr, 0, 0, 4, 4, PATCOPY)},
        {"PatBlt on a deleted DC", PatBlt(gone, 0, 0, 4, 4, PATCOPY)},
        {"Rectangle on null", Rectangle(nullptr, 0, 0, 4, 4)},
        {"MoveToEx on null", MoveToEx(nullptr, 0, 0, nullptr)},
        {"LineTo on null", LineTo(nullptr, 4, 4)},
        {"DeleteDC of a deleted DC", DeleteDC(gone)},
        {"DeleteDC of a display DC", DeleteDC(screen)},
        {"ReleaseDC of a memory DC", ReleaseDC(nullptr, dest.dc)},
        {"DeleteObject of null", DeleteObject(nullptr)},
        {"DeleteObject of a DC", DeleteObject(dest.dc)},
    };
    for (const Case& c : cases) EXPECT_FALSE(c.result) << c.call;
    // Checked once after all the calls, which is enough because a single pixel drawn by any of
    // them would remain.
    expectPixels(dest.pixels, [](int, int) { return kUntouched; });
    // DeleteDC was refused for this context, so it is still held and has to be given back in the
    // proper way.
    ReleaseDC(nullptr, screen);
    closeBitmap(source);
    closeBitmap(dest);
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(GdiTest, PatBltFillsExactlyItsRectangle) {
    struct Case {
        int x, y, width, height;
    };
    // The first four cases name the same rectangle, columns 2 to 5 and rows 3 to 4, from each of
    // its corners. {5, 5, INT_MIN, INT_MIN} fills columns 0 to 4 and rows 0 to 4. {INT_MAX,
    // INT_MAX, INT_MIN, INT_MIN} runs from -1 to INT_MAX and so covers the whole bitmap.
    const Case cases[] = {
        {2, 3, 4, 2},
        {6, 5, -4, -2},
        {6, 3, -4, 2},
        {2, 5, 4, -2},
        {-3, -2, 5, 4},
        {7, 6, 10, 10},
        {0, 0, 10, 8},
        {0, 0, 0, 5},
        {0, 0, 5, 0},
        {10, 0, 3, 8},
        {INT_MAX, 0, INT_MAX, 8},
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        {-5, -5, INT_MAX, INT_MAX},
        {5, 5, INT_MIN, INT_MIN},
        {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ") " << c.width << " x " << c.height);
        MemoryBitmap m = openBitmap(10, 8, kUntouched);
        HBRUSH brush = CreateSolidBrush(RGB(0x12, 0x34, 0x56));
        HGDIOBJ previous = SelectObject(m.dc, brush);
        EXPECT_TRUE(PatBlt(m.dc, c.x, c.y, c.width, c.height, PATCOPY));
        // A negative width or height fills the rectangle on the other side.
        int64_t xEnd = int64_t(c.x) + c.width, yEnd = int64_t(c.y) + c.height;
        // The sums are made in 64 bits, as INT_MAX + INT_MAX does not fit in an int. The smaller
        // edge is included and the larger one is not, whichever of them the call named.
        int64_t x0 = std::min<int64_t>(c.x, xEnd), x1 = std::max<int64_t>(c.x, xEnd);
        int64_t y0 = std::min<int64_t>(c.y, yEnd), y1 = std::max<int64_t>(c.y, yEnd);
        expectPixels(m.pixels,
                     [&](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1 ? 0x123456u : kUntouched; });
        // The old brush goes back first, because a brush must not be deleted while a context still
        // has it selected.
        SelectObject(m.dc, previous);
        DeleteObject(brush);
        closeBitmap(m);
    }
}

TEST_F(GdiTest, ColourRefsBecomeRgbPixelsWhateverTheirPaletteByte) {
    struct Case {
        COLORREF colour;
        uint32_t pixel;
    };
    // A COLORREF keeps red in its lowest byte and a pixel keeps it in bits 16 to 23, so the two
    // outer colour bytes change places: 0x00563412 becomes 0x123456. The top byte, 0x02 in some
    // cases, must not reach the pixel.
    const Case cases[] = {
        {0x00563412, 0x123456}, {0x02563412, 0x123456}, {0x02FFFFFF, 0xFFFFFF}, {0x000000FF, 0xFF0000},
        {0x0000FF00, 0x00FF00}, {0x02FF0000, 0x0000FF}, {0x00FF64FF, 0xFF64FF}, {0x02000000, 0x000000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.colour);
        MemoryBitmap m = openBitmap(12, 12, kUntouched);
        HBRUSH brush = CreateSolidBrush(c.colour);
        HPEN thin = CreatePen(PS_SOLID, 1, c.colour);
        HGDIOBJ previousBrush = SelectObject(m.dc, brush);
        HGDIOBJ previousPen = SelectObject(m.dc, thin);
        PatBlt(m.dc, 0, 0, 12, 2, PATCOPY);
        EXPECT_EQ(pixelAt(m.pixels, 5, 1), c.pixel) << "brush";
        // Covers columns 0 to 5 and rows 3 to 7, so (0, 3) is a corner of the frame, drawn by the
        // pen, and (2, 5) lies inside, filled by the brush. Both conversions are seen in one call.
        Rectangle(m.dc, 0, 3, 6, 8);
        EXPECT_EQ(pixelAt(m.pixels, 0, 3), c.pixel) << "frame";
        EXPECT_EQ(pixelAt(m.pixels, 2, 5), c.pixel) << "inside";
        SelectObject(m.dc, previousBrush);
        SelectObject(m.dc, previousPen);
        // A stroke 4 wide along row 10 covers rows 8 to 11, so (6, 10) is well inside it and does
        // not depend on the shape of its ends.
        drawLine(m, 3, 10, 9, 10, 4, c.colour);
        EXPECT_EQ(pixelAt(m.pixels, 6, 10), c.pixel) << "wide pen";
        DeleteObject(brush);
        DeleteObject(thin);
        closeBitmap(m);
    }
}

TEST_F(GdiTest, RectangleFillsWithTheBrushAndFramesWithThePen) {
    constexpr uint32_t kBrush = 0x102030, kPen = 0x405060;
    struct Case {
        int left, top, right, bottom;
    };
    // {9, 8, 2, 3} is the first case with its corners exchanged. {4, 4, 5, 9} is one column wide
    // and {4, 4, 6, 6} two by two, so both are all frame with no room for the brush. In {-3, -2,
    // 5, 4} the left and top sides are off the bitmap and must not be moved to its edge. The last
    // case has its frame far outside, leaving brush alone on the bitmap.
    const Case cases[] = {
        {2, 3, 9, 8}, {9, 8, 2, 3}, {-3, -2, 5, 4}, {6, 5, 20, 20}, {4, 4, 5, 9},
        {4, 4, 6, 6}, {4, 4, 4, 9}, {12, 0, 15, 5}, {0, 0, 12, 10}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.left << ", " << c.top << ", " << c.right << ", " << c.bottom);
        MemoryBitmap m = openBitmap(12, 10, kUntouched);
        HBRUSH brush = CreateSolidBrush(RGB(0x10, 0x20, 0x30));
        HPEN pen = CreatePen(PS_SOLID, 1, RGB(0x40, 0x50, 0x60));
        HGDIOBJ previousBrush = SelectObject(m.dc, brush), previousPen = SelectObject(m.dc, pen);
        // True is expected for the empty and the invisible rectangles too.
        EXPECT_TRUE(Rectangle(m.dc, c.left, c.top, c.right, c.bottom));
        int64_t x0 = std::min(c.left, c.right), x1 = std::max(c.left, c.right);
        int64_t y0 = std::min(c.top, c.bottom), y1 = std::max(c.top, c.bottom);
        // Columns x0 .. x1 - 1 and rows y0 .. y1 - 1; the frame on their border.
        expectPixels(m.pixels, [&](int x, int y) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) return kUntouched;
            // The frame lies inside the rectangle and wins over the brush where both would apply.
            // For {2, 3, 9, 8} it runs along columns 2 and 8 and rows 3 and 7.
            return x == x0 || x == x1 - 1 || y == y0 || y == y1 - 1 ? kPen : kBrush;
        });
        SelectObject(m.dc, previousBrush);
        SelectObject(m.dc, previousPen);
        DeleteObject(brush);
        DeleteObject(pen);
        closeBitmap(m);
    }
}

// The pixels of a wide pen's stroke against a pixel-by-pixel model of the
// platform's stroke, and for the simplest strokes against their shape: a
// block without its four corner pixels.
TEST_F(GdiTest, WidePenStrokesFollowThePlatformsModel) {
    struct Case {
        int x0, y0, x1, y1, width;
        bool block;
        RECT shape;  // inclusive, when `block`
    };
    // Half of width 4 is 2, so the first stroke reaches from column 8 - 2 = 6 to column 25 + 2 - 1
    // = 26, and from row 8 to row 11. Drawing it from the other end must give the same pixels. The
    // long cases at the end stop at 1048576, the largest coordinate tried here that must match the
    // model exactly.
    const Case cases[] = {
        {8, 10, 25, 10, 4, true, {6, 8, 26, 11}},     // horizontal: rows y - 2 .. y + 1
        {25, 10, 8, 10, 4, true, {6, 8, 26, 11}},     // the other way
        {12, 5, 12, 22, 4, true, {10, 3, 13, 23}},    // vertical
        {15, 15, 15, 15, 4, true, {13, 13, 16, 16}},  // a point
        {5, 4, 30, 20, 4, false, {}},                 // diagonal
        {30, 20, 6, 3, 4, false, {}},
        {10, 5, 30, 25, 4, false, {}},   // 45 degrees
        {20, 2, 23, 27, 4, false, {}},   // steep
        {-5, -3, 10, 6, 4, false, {}},   // from outside the bitmap
        {35, 25, 50, 40, 4, false, {}},  // into the corner
        {0, 0, 39, 29, 4, false, {}},
        {3, 3, 36, 26, 3, false, {}},
        {10, 20, 30, 21, 5, false, {}},
        {7, 7, 7, 7, 2, false, {}},
        {7, 7, 7, 7, 5, false, {}},
        // Directions of 3-4-5 triangles make an offset of an odd width
        // exactly half a pixel.
        {4, 6, 10, 14, 3, false, {}},
        {10, 10, 13, 14, 5, false, {}},
        // Long, but short of the clipping far outside: drawn exactly.
        {-1000000, 12, 1000000, 14, 4, false, {}},
        {20, -1048576, 22, 1048576, 4, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << "), width " << c.width);
        MemoryBitmap m = openBitmap(40, 30, 0);
        drawLine(m, c.x0, c.y0, c.x1, c.y1, c.width, RGB(255, 255, 255));
        expectPixels(m.pixels, [&](int x, int y) {
            return strokeCovers(c.x0, c.y0, c.x1, c.y1, c.width, x, y) ? kWhitePixel : 0u;
        });
        // A second check that does not use strokeCovers, so a mistake made both there and in the
        // drawing would still show up in the simplest strokes.
        if (c.block) {
            const RECT& b = c.shape;
            expectPixels(m.pixels, [&](int x, int y) {
                bool in = x >= b.left && x <= b.right && y >= b.top && y <= b.bottom;
                bool corner = (x == b.left || x == b.right) && (y == b.top || y == b.bottom);
                return in && !corner ? kWhitePixel : 0u;
            });
        }
        closeBitmap(m);
    }
}

namespace {

// A stroke and the picture it must give: 16 rows of 20 characters, where '#' is a drawn pixel. The
// picture starts at the bitmap's (0, 0), so parts of a stroke outside it are simply absent.
struct PlatformStroke {
    int x0, y0, x1, y1, width;
    const char* rows[16];
};

// Strokes as the platform's own GDI draws them, pixel for pixel (taken from
// it under Wine): the scanpath's 4-pixel pen in every kind of direction, at
// a bitmap's edge, and narrower and wider pens.
std::vector<PlatformStroke> platformStrokes() {
    const PlatformStroke cases[] = {
        {4,
         3,
         14,
         13,
         4,
         {"....................", "...##...............", "..#####.............", "..######............",
          "...######...........", "....######..........", ".....######.........", "......######........",
          ".......######.......", "........######......", ".........######.....", "..........######....",
          "...........#####....", "............####....", ".............##.....", "...................."}},
        {4,
         13,
         14,
         3,
         4,
         {"....................", ".............##.....", "............####....", "............####....",
          "...........####.....", "..........######....", ".........######.....", "........######......",
          ".......######.......", "......######........", ".....######.........", "...#######..........",
          "..#######...........", "..######............", "...####.............", "...................."}},
        {3,
         5,
         17,
         9,
         4,
         {"....................", "....................", "....................", "..##................",
          ".#######............", ".##########.........", "..#############.....", "..################..",
          "......#############.", ".........##########.", ".............#####..", "....................",
          "....................", "....................", "....................", "...................."}},
        // The same stroke drawn the other way.
        {17,
         9,
         3,
         5,
         4,
         {"....................", "....................", "....................", "..##................",
          ".#######............", ".##########.........", "..#############.....", "..################..",
          "......#############.", ".........##########.", ".............#####..", "....................",
          "....................", "....................", "....................", "...................."}},
        {8,
         2,
         11,
         14,
         4,
         {".......##...........", "......####..........", "......#####.........", ".......####.........",
          ".......####.........", ".......####.........", ".......#####........", "........####........",
          "........####........", "........####........", "........#####.......", ".........####.......",
          ".........####.......", ".........####.......", ".........####.......", "..........##........"}},
        {9,
         8,
         10,
         9,
         4,
         {"....................", "....................", "....................", "....................",
          "....................", "....................", "........##..........", ".......#####........",
          ".......#####........", "........####........", ".........##.........", "....................",
          "....................", "....................", "....................", "...................."}},
        {-5,
         -4,
         9,
         7,
         4,
         {"#####...............", "######..............", "########............", ".########...........",
          "..########..........", "...########.........", ".....######.........", "......#####.........",
          ".......###..........", "....................", "....................", "....................",
          "....................", "....................", "....................", "...................."}},
        {3,
         8,
         16,
         8,
         3,
         {"....................", "....................", "....................", "....................",
          "....................", "....................", "....................", "...##############...",
          "..################..", "...##############...", "....................", "....................",
          "....................", "....................", "....................", "...................."}},
        {10,
         8,
         10,
         8,
         6,
         {"....................", "....................", "....................", "....................",
          "....................", ".........##.........", "........####........", ".......######.......",
          ".......######.......", "........####........", ".........##.........", "....................",
          "....................", "....................", "....................", "...................."}},
        {2,
         12,
         18,
         6,
         2,
         {"....................", "....................", "....................", "....................",
          "....................", ".................##.", "................###.", ".............######.",
          "..........#######...", "........######......", ".....######.........", ".########...........",
          ".#####..............", "....................", "....................", "...................."}},
    };
    // The copies hold pointers to string literals, which live as long as the program, so they stay
    // valid after the local array is gone.
    return {std::begin(cases), std::end(cases)};
}

struct WidePenStroke : GdiTest, ::testing::WithParamInterface<PlatformStroke> {};

}  // namespace

TEST_P(WidePenStroke, IsThatOfThePlatform) {
    const PlatformStroke& c = GetParam();
    // The size has to match the pictures, 20 characters by 16 rows, because each pixel is looked
    // up as rows[y][x].
    MemoryBitmap m = openBitmap(20, 16, 0);
    drawLine(m, c.x0, c.y0, c.x1, c.y1, c.width, RGB(255, 255, 255));
    expectPixels(m.pixels, [&](int x, int y) { return c.rows[y][x] == '#' ? kWhitePixel : 0u; });
    closeBitmap(m);
}

INSTANTIATE_TEST_SUITE_P(GdiTest, WidePenStroke, ::testing::ValuesIn(platformStrokes()),
                         [](const ::testing::TestParamInfo<PlatformStroke>& info) {
                             const PlatformStroke& c = info.param;
                             // Test names may not contain a minus sign, so -5 is written as "minus
                             // 5". The sixth picture's stroke, for example, is described as "from
                             // 9 8 to 10 9 width 4" before caseName makes a name of it.
                             auto coordinate = [](int v) {
                                 return (v < 0 ? "minus " : "") + std::to_string(std::abs(v));
                             };
                             return caseName(info.index, "from " + coordinate(c.x0) + " " + coordinate(c.y0) + " to " +
                                                             coordinate(c.x1) + " " + coordinate(c.y1) + " width " +
                                                             std::to_string(c.width));
                         });

// Far outside the bitmap a line is clipped before it is drawn, which may move
// it by a pixel: every pixel drawn lies within half the pen's width plus one
// of the exact line, and every pixel within half the width minus one is
// drawn. A one-pixel pen's pixels lie within 1.5 of the line through the
// pixel coordinates, with one along every column (or row) it crosses.
TEST_F(GdiTest, FarLinesAreClippedAndDrawWhatTheExactLineDrawsNearby) {
    constexpr int kWidth = 160, kHeight = 120;
    struct Case {
        int x0, y0, x1, y1, width;
    };
    // The first line passes x = 0 about 32 percent of the way along, so it crosses the bitmap near
    // row 53. The lines at y = 200 and around INT_MAX miss the bitmap and must leave it empty. The
    // differences between end points reach almost 2^32, more than an int holds.
    const Case cases[] = {
        {-1000000000, 50, INT_MAX, 60, 4},    {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 4},
        {80, -1000000000, 90, 1000000000, 4}, {-1000000000, -1000000000, 70, 40, 4},  // ends on the bitmap
        {70, 40, INT_MAX, INT_MIN, 4},                                                // starts on it
        {INT_MAX, 60, INT_MIN, 61, 4},        {INT_MAX, INT_MAX, INT_MAX - 10, INT_MAX - 3, 4},
        {INT_MIN, 200, INT_MAX, 200, 4},      {-1048577, 30, 1048577, 70, 4},  // just past where clipping starts
        {INT_MIN, 100, INT_MAX, 20, 1},       {30, INT_MIN, 130, INT_MAX, 1},
        {-1000000000, 7, 50, 90, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << "), width " << c.width);
        MemoryBitmap m = openBitmap(kWidth, kHeight, 0);
        drawLine(m, c.x0, c.y0, c.x1, c.y1, c.width, RGB(255, 255, 255));
        // Converted before any subtraction, so the distances and slopes below cannot overflow.
        long double ax = c.x0, ay = c.y0, bx = c.x1, by = c.y1;
        // Counts every wrong pixel, but only the first one is reported in detail; otherwise a
        // misplaced line would print thousands of failures. The check at the end gives the count.
        int wrong = 0;
        if (c.width > 1) {
            // For width 4 the radius is 2: pixels nearer than 1 must be drawn, those at 3 or more
            // must not, and between the two either result passes.
            long double radius = c.width / 2.0L;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    // Measured from the pixel's centre, as a wide pen's stroke lies evenly around
                    // the line: for y = 10 and width 4 the rows 8 to 11 have their centres 1.5 and
                    // 0.5 away on both sides. The one-pixel pen below is measured from the pixel's
                    // coordinates instead.
                    long double d = segmentDistance(x + 0.5L, y + 0.5L, ax, ay, bx, by);
                    bool drawn = pixelAt(m.pixels, x, y) == kWhitePixel;
                    if ((drawn && d >= radius + 1) || (!drawn && d < radius - 1)) {
                        if (wrong++ == 0)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") at " << double(d)
                                          << (drawn ? " is drawn" : " is not drawn");
                    }
                }
        } else {
            // First half of the thin line's check: nothing may be drawn far from the line. An
            // empty bitmap would pass this, so the loop after it looks for the pixels that must be
            // there.
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (pixelAt(m.pixels, x, y) == kWhitePixel && segmentDistance(x, y, ax, ay, bx, by) > 1.5L &&
                        wrong++ == 0)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is drawn";
            // The line is walked along the axis on which it goes further, where it has a pixel at
            // each step. On the other axis a flat line would have many pixels in a row and a steep
            // one would have gaps.
            bool xMajor = std::fabs(bx - ax) >= std::fabs(by - ay);
            int along = xMajor ? kWidth : kHeight, across = xMajor ? kHeight : kWidth;
            for (int k = 0; k < along; ++k) {
                // The share of the way from the first point to the second at step k. The divisor
                // is not 0, since it is the larger of the two differences and no one-pixel case is
                // a single point. The line ending at (50, 90) reaches t = 1 at column 50, so
                // columns from there on are skipped.
                long double t = xMajor ? (k - ax) / (bx - ax) : (k - ay) / (by - ay);
                long double at = xMajor ? ay + t * (by - ay) : ax + t * (bx - ax);
                // The end point itself is not drawn.
                if (t < 0 || t >= 1 || at < 2 || at > across - 3) continue;
                // Steps where the line is within about two pixels of the border, or outside, were
                // skipped above, so the 1.5 pixels searched on each side are on the bitmap.
                bool found = false;
                for (int j = 0; j < across && !found; ++j)
                    found =
                        std::fabs(j - at) <= 1.5L && pixelAt(m.pixels, xMajor ? k : j, xMajor ? j : k) == kWhitePixel;
                if (!found && wrong++ == 0) ADD_FAILURE() << "nothing drawn near " << double(at) << " at " << k;
            }
        }
        EXPECT_EQ(wrong, 0);
        closeBitmap(m);
    }
}
