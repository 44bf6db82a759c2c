// The non-Windows platform layer on its own: the software GDI, the window and
// message core, and the headless backend's clock, script and trace.
#include "tests/support.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

// A message of our own, above every system message.
constexpr UINT kProbeMessage = 0x0400;
// What a bitmap holds where nothing may draw.
constexpr uint32_t kUntouched = 0xA5A5A5;

// ---- Bitmaps ------------------------------------------------------------------

// A bitmap selected into a memory DC of its own.
struct MemoryBitmap {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ original;  // what the DC held before
    Surface* pixels;
};

MemoryBitmap openBitmap(int width, int height, uint32_t fill) {
    MemoryBitmap m = {};
    m.dc = CreateCompatibleDC(nullptr);
    m.bitmap = CreateCompatibleBitmap(m.dc, width, height);
    m.original = SelectObject(m.dc, m.bitmap);
    m.pixels = gdiBitmapSurface(m.bitmap);
    if (!m.pixels) {
        ADD_FAILURE() << "no bitmap of " << width << " x " << height;
        std::abort();
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) m.pixels->pixels[size_t(y) * m.pixels->stride + x] = fill;
    return m;
}

void closeBitmap(MemoryBitmap& m) {
    SelectObject(m.dc, m.original);
    DeleteObject(m.bitmap);
    DeleteDC(m.dc);
    m = MemoryBitmap();
}

uint32_t pixelAt(const Surface* s, int x, int y) { return s->pixels[size_t(y) * s->stride + x]; }

std::vector<uint32_t> copyOf(const Surface* s) {
    std::vector<uint32_t> pixels;
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) pixels.push_back(pixelAt(s, x, y));
    return pixels;
}

// Compares every pixel with expected(x, y); reports the first difference and
// how many there are.
template <typename Expected>
void expectPixels(const Surface* s, Expected expected) {
    int wrong = 0;
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x) {
            uint32_t want = expected(x, y), got = pixelAt(s, x, y);
            if (got == want) continue;
            if (wrong++ == 0)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << got << ", not " << want;
        }
    if (wrong > 1) ADD_FAILURE() << wrong << " pixels differ";
}

// The pixel a 1 x 1 fill with the DC's brush leaves at (0, 0).
uint32_t brushPixel(const MemoryBitmap& m) {
    PatBlt(m.dc, 0, 0, 1, 1, PATCOPY);
    return pixelAt(m.pixels, 0, 0);
}

// The pixel a short line with the DC's pen leaves at (1, 1).
uint32_t penPixel(const MemoryBitmap& m) {
    MoveToEx(m.dc, 0, 1, nullptr);
    LineTo(m.dc, 3, 1);
    return pixelAt(m.pixels, 1, 1);
}

void drawLine(const MemoryBitmap& m, int x0, int y0, int x1, int y1, int width, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, width, colour);
    HGDIOBJ previous = SelectObject(m.dc, pen);
    MoveToEx(m.dc, x0, y0, nullptr);
    LineTo(m.dc, x1, y1);
    SelectObject(m.dc, previous);
    DeleteObject(pen);
}

void expectLive(const GdiObjectCounts& base, int dcs, int bitmaps, int brushes, int pens) {
    GdiObjectCounts c = headlessObjectCounts();
    EXPECT_EQ(c.deviceContexts - base.deviceContexts, dcs);
    EXPECT_EQ(c.bitmaps - base.bitmaps, bitmaps);
    EXPECT_EQ(c.brushes - base.brushes, brushes);
    EXPECT_EQ(c.pens - base.pens, pens);
}

// ---- Models -------------------------------------------------------------------

struct BlitCase {
    int x, y, width, height, sourceX, sourceY;
};

// What destination pixel (px, py) holds after the copy: the source pixel it
// corresponds to, or what it held before where that lies outside the block
// or outside the source bitmap. `source` and `before` are copies taken before
// the call, so a copy within one bitmap reads what it read before any write.
uint32_t copiedPixel(const BlitCase& c, const std::vector<uint32_t>& before, int destWidth,
                     const std::vector<uint32_t>& source, int sourceWidth, int sourceHeight, int px, int py) {
    bool inBlock = px >= c.x && py >= c.y && px < int64_t(c.x) + c.width && py < int64_t(c.y) + c.height;
    int64_t sx = int64_t(c.sourceX) + px - c.x, sy = int64_t(c.sourceY) + py - c.y;
    if (inBlock && sx >= 0 && sy >= 0 && sx < sourceWidth && sy < sourceHeight)
        return source[size_t(sy * sourceWidth + sx)];
    return before[size_t(py) * destWidth + px];
}

// Whether the platform's stroke from (x0, y0) to (x1, y1) covers pixel
// (px, py), written as a point-in-polygon test rather than row by row: the
// pen's round end at both points (its box from (x - w / 2, y - w / 2),
// pixels whose centres lie within sqrt(w^2 - 3) half pixels of the box's
// centre), and the parallelogram through the points moved by whole-pixel
// offsets across the line (right-pointing offset rounded away from zero, the
// other to the nearest), holding (px, py) inside or on a left or top edge.
// Exact in 128 bits for any int coordinates.
bool strokeCovers(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, int px, int py) {
    auto inEnd = [&](int64_t x, int64_t y) {
        int64_t left = x - width / 2, top = y - width / 2;
        if (px < left || py < top || px >= left + width || py >= top + width) return false;
        int64_t dx = 2 * (px - left) + 1 - width, dy = 2 * (py - top) + 1 - width;
        return dx * dx + dy * dy <= std::max<int64_t>(int64_t(width) * width - 3, 2);
    };
    if (inEnd(x0, y0) || inEnd(x1, y1)) return true;
    if (x0 == x1 && y0 == y1) return false;
    long double dx = x1 - x0, dy = y1 - y0, scale = width / 2.0L / std::sqrt(dx * dx + dy * dy);
    auto offset = [](long double ox, long double oy, __int128* qx, __int128* qy) {
        bool away = ox > 0 || (ox == 0 && oy > 0);
        auto whole = [away](long double v) {
            return __int128(away ? (v >= 0 ? std::ceil(v) : -std::ceil(-v)) : std::floor(v + 0.5L));
        };
        *qx = whole(ox);
        *qy = whole(oy);
    };
    __int128 ax, ay, bx, by;
    offset(-dy * scale, dx * scale, &ax, &ay);
    offset(dy * scale, -dx * scale, &bx, &by);
    __int128 vx[4] = {x0 + ax, x1 + ax, x1 + bx, x0 + bx}, vy[4] = {y0 + ay, y1 + ay, y1 + by, y0 + by};
    // Corners in the order that puts the inside to the left of every edge's
    // cross product (clockwise on the screen).
    __int128 area = 0;
    for (int i = 0; i < 4; ++i) area += vx[i] * vy[(i + 1) % 4] - vx[(i + 1) % 4] * vy[i];
    if (area < 0) {
        std::swap(vx[1], vx[3]);
        std::swap(vy[1], vy[3]);
    }
    for (int i = 0; i < 4; ++i) {
        __int128 ex = vx[(i + 1) % 4] - vx[i], ey = vy[(i + 1) % 4] - vy[i];
        __int128 cross = ex * (py - vy[i]) - ey * (px - vx[i]);
        bool leftOrTop = ey < 0 || (ey == 0 && ex > 0);
        if (cross < 0 || (cross == 0 && !leftOrTop)) return false;
    }
    return true;
}

// Distance from a point to a segment, for coordinates beyond the exact model.
long double segmentDistance(long double px, long double py, long double ax, long double ay, long double bx,
                            long double by) {
    long double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    long double t = len2 > 0 ? ((px - ax) * dx + (py - ay) * dy) / len2 : 0;
    t = std::clamp(t, 0.0L, 1.0L);
    long double ex = px - (ax + t * dx), ey = py - (ay + t * dy);
    return std::sqrt(ex * ex + ey * ey);
}

bool inside(const RECT& r, int x, int y) { return x >= r.left && y >= r.top && x < r.right && y < r.bottom; }

bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

::testing::Message describe(const RECT& r) {
    return ::testing::Message() << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

// ---- The test window ----------------------------------------------------------

struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
constexpr int kMaxReceived = 256;

// What the test window's procedure received, and what it does besides.
struct ProbeWindow {
    Received received[kMaxReceived];
    int count;
    PAINTSTRUCT paint;  // of the last WM_PAINT
    int paints;
    // Drawing done between BeginPaint and EndPaint.
    void (*paintDrawing)(HDC dc, const RECT& update);
    // Paint at once on activation, as the shell does.
    bool updateOnActivate;
    // Look at the queue on WM_SETCURSOR: whether a mouse move waits there.
    bool peekOnSetCursor;
    bool moveQueuedAtSetCursor;
};
ProbeWindow probe;

// Records every message; paints through BeginPaint and EndPaint itself,
// answers kProbeMessage with twice its lParam and leaves all else to the
// default handling.
LRESULT CALLBACK probeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (probe.count < kMaxReceived) probe.received[probe.count++] = {message, wParam, lParam};
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(window, &paint);
        probe.paint = paint;
        ++probe.paints;
        if (probe.paintDrawing) probe.paintDrawing(paint.hdc, paint.rcPaint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ACTIVATE:
        if (probe.updateOnActivate && LOWORD(wParam) != WA_INACTIVE) UpdateWindow(window);
        break;
    case WM_SETCURSOR:
        if (probe.peekOnSetCursor) {
            MSG m;
            probe.moveQueuedAtSetCursor = PeekMessageA(&m, nullptr, 0, 0, 0) && m.message == WM_MOUSEMOVE;
        }
        break;
    case WM_ERASEBKGND: return 1;
    case kProbeMessage: return lParam * 2;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Index of the first message of this kind received at or after `from`, or -1.
int findReceived(UINT message, int from = 0) {
    for (int i = from; i < probe.count; ++i)
        if (probe.received[i].message == message) return i;
    return -1;
}

int countReceived(UINT message, int from = 0) {
    int n = 0;
    for (int i = from; i < probe.count; ++i) n += probe.received[i].message == message;
    return n;
}

// Takes and dispatches messages as a message loop would until there are none
// (WM_QUIT is taken and not dispatched); at most 64 of them.
void pumpMessages() {
    MSG m;
    for (int n = 0; n < 64 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++n) {
        if (m.message == WM_QUIT) continue;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

WNDCLASSA probeClass() {
    WNDCLASSA c = {};
    c.style = CS_HREDRAW | CS_VREDRAW;
    c.lpfnWndProc = probeWindowProc;
    c.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    c.lpszClassName = "Probe";
    return c;
}

HWND createProbeWindow(int x = 0, int y = 0, int width = 800, int height = 600) {
    return CreateWindowExA(WS_EX_APPWINDOW, "Probe", "Probe", WS_POPUP, x, y, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}

struct ProbeTest : PlatformTest {
    HWND window = nullptr;

    void SetUp() override {
        PlatformTest::SetUp();
        probe = ProbeWindow();
    }

    // A fresh platform with the probe window shown and painted: nothing
    // pending, nothing received yet.
    void openShown() {
        headlessReset();
        probe = ProbeWindow();
        WNDCLASSA c = probeClass();
        ASSERT_NE(RegisterClassA(&c), 0);
        window = createProbeWindow();
        ASSERT_NE(window, nullptr);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
        probe.count = 0;
        probe.paints = 0;
    }
};

struct GdiTest : ProbeTest {};
struct WindowTest : ProbeTest {};
struct HeadlessTest : ProbeTest {};

}  // namespace

// ---- Software GDI: objects ----------------------------------------------------------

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

// ---- Software GDI: drawing --------------------------------------------------------

TEST_F(GdiTest, BitBltCopiesClippedToTheSourceAndTheDestination) {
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
        MemoryBitmap source = openBitmap(8, 6, 0), dest = openBitmap(10, 8, kUntouched);
        paintPattern(source.bitmap, 1);
        std::vector<uint32_t> sourceBefore = copyOf(source.pixels), destBefore = copyOf(dest.pixels);
        EXPECT_TRUE(BitBlt(dest.dc, c.x, c.y, c.width, c.height, source.dc, c.sourceX, c.sourceY, SRCCOPY));
        expectPixels(dest.pixels,
                     [&](int x, int y) { return copiedPixel(c, destBefore, 10, sourceBefore, 8, 6, x, y); });
        expectPixels(source.pixels, [&](int x, int y) { return sourceBefore[size_t(y) * 8 + x]; });
        closeBitmap(source);
        closeBitmap(dest);
    }
}

TEST_F(GdiTest, OverlappingBitBltEqualsACopyThroughATemporary) {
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
        expectPixels(m.pixels, [&](int x, int y) { return copiedPixel(c, before, 12, before, 12, 10, x, y); });
        closeBitmap(m);
    }
}

TEST_F(GdiTest, RefusedCallsReturnFalseAndDrawNothing) {
    MemoryBitmap source = openBitmap(4, 4, 0x111111), dest = openBitmap(4, 4, kUntouched);
    HDC screen = GetDC(nullptr);
    HDC gone = CreateCompatibleDC(nullptr);
    DeleteDC(gone);
    struct Case {
        const char* call;
        BOOL result;
    };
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
    expectPixels(dest.pixels, [](int, int) { return kUntouched; });
    ReleaseDC(nullptr, screen);
    closeBitmap(source);
    closeBitmap(dest);
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(GdiTest, PatBltFillsExactlyItsRectangle) {
    struct Case {
        int x, y, width, height;
    };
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
        int64_t x0 = std::min<int64_t>(c.x, xEnd), x1 = std::max<int64_t>(c.x, xEnd);
        int64_t y0 = std::min<int64_t>(c.y, yEnd), y1 = std::max<int64_t>(c.y, yEnd);
        expectPixels(m.pixels,
                     [&](int x, int y) { return x >= x0 && x < x1 && y >= y0 && y < y1 ? 0x123456u : kUntouched; });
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
        Rectangle(m.dc, 0, 3, 6, 8);
        EXPECT_EQ(pixelAt(m.pixels, 0, 3), c.pixel) << "frame";
        EXPECT_EQ(pixelAt(m.pixels, 2, 5), c.pixel) << "inside";
        SelectObject(m.dc, previousBrush);
        SelectObject(m.dc, previousPen);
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
        EXPECT_TRUE(Rectangle(m.dc, c.left, c.top, c.right, c.bottom));
        int64_t x0 = std::min(c.left, c.right), x1 = std::max(c.left, c.right);
        int64_t y0 = std::min(c.top, c.bottom), y1 = std::max(c.top, c.bottom);
        // Columns x0 .. x1 - 1 and rows y0 .. y1 - 1; the frame on their border.
        expectPixels(m.pixels, [&](int x, int y) {
            if (x < x0 || x >= x1 || y < y0 || y >= y1) return kUntouched;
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

// Strokes as the platform's own GDI draws them, pixel for pixel (taken from
// it under Wine): the scanpath's 4-pixel pen in every kind of direction, at
// a bitmap's edge, and narrower and wider pens.
TEST_F(GdiTest, WidePenStrokesAreThoseOfThePlatform) {
    struct Case {
        int x0, y0, x1, y1, width;
        const char* rows[16];
    };
    const Case cases[] = {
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
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "(" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << "), width " << c.width);
        MemoryBitmap m = openBitmap(20, 16, 0);
        drawLine(m, c.x0, c.y0, c.x1, c.y1, c.width, RGB(255, 255, 255));
        expectPixels(m.pixels, [&](int x, int y) { return c.rows[y][x] == '#' ? kWhitePixel : 0u; });
        closeBitmap(m);
    }
}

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
        long double ax = c.x0, ay = c.y0, bx = c.x1, by = c.y1;
        int wrong = 0;
        if (c.width > 1) {
            long double radius = c.width / 2.0L;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x) {
                    long double d = segmentDistance(x + 0.5L, y + 0.5L, ax, ay, bx, by);
                    bool drawn = pixelAt(m.pixels, x, y) == kWhitePixel;
                    if ((drawn && d >= radius + 1) || (!drawn && d < radius - 1)) {
                        if (wrong++ == 0)
                            ADD_FAILURE() << "pixel (" << x << ", " << y << ") at " << double(d)
                                          << (drawn ? " is drawn" : " is not drawn");
                    }
                }
        } else {
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                    if (pixelAt(m.pixels, x, y) == kWhitePixel && segmentDistance(x, y, ax, ay, bx, by) > 1.5L &&
                        wrong++ == 0)
                        ADD_FAILURE() << "pixel (" << x << ", " << y << ") is drawn";
            bool xMajor = std::fabs(bx - ax) >= std::fabs(by - ay);
            int along = xMajor ? kWidth : kHeight, across = xMajor ? kHeight : kWidth;
            for (int k = 0; k < along; ++k) {
                long double t = xMajor ? (k - ax) / (bx - ax) : (k - ay) / (by - ay);
                long double at = xMajor ? ay + t * (by - ay) : ax + t * (bx - ax);
                // The end point itself is not drawn.
                if (t < 0 || t >= 1 || at < 2 || at > across - 3) continue;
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

// ---- Window core -------------------------------------------------------------------

TEST_F(WindowTest, CreationNeedsAClassAndADisplayAndMakesOneWindowAtATime) {
    EXPECT_EQ(createProbeWindow(), nullptr) << "no class yet";
    WNDCLASSA c = probeClass();
    EXPECT_NE(RegisterClassA(&c), 0);
    EXPECT_EQ(RegisterClassA(&c), 0) << "a name is registered once";
    WNDCLASSA noProcedure = probeClass();
    noProcedure.lpfnWndProc = nullptr;
    noProcedure.lpszClassName = "Other";
    EXPECT_EQ(RegisterClassA(&noProcedure), 0);

    headlessSetDisplayAvailable(false);
    EXPECT_EQ(createProbeWindow(), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);
    headlessSetDisplayAvailable(true);

    headlessSetScreenSize(1024, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    EXPECT_EQ(GetSystemMetrics(2), 0);
    EXPECT_EQ(createProbeWindow(0, 0, 0, 768), nullptr);
    HWND first = createProbeWindow(0, 0, 1024, 768);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(headlessWindowVisible()) << "not shown yet";
    RECT r;
    ASSERT_TRUE(GetWindowRect(first, &r));
    EXPECT_TRUE(sameRect(r, {0, 0, 1024, 768})) << describe(r);
    EXPECT_EQ(createProbeWindow(), nullptr) << "one window at a time";
    EXPECT_FALSE(GetWindowRect(nullptr, &r));

    // Once it is gone another one may be made.
    SendMessageA(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(GetWindowRect(first, &r));
    HWND second = createProbeWindow(10, 20, 300, 200);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(GetWindowRect(second, &r));
    EXPECT_TRUE(sameRect(r, {10, 20, 310, 220})) << describe(r);
}

TEST_F(WindowTest, ShowingActivatesInsideTheCallAndUpdateWindowPaintsAtOnce) {
    for (bool updateOnActivate : {false, true}) {
        SCOPED_TRACE(updateOnActivate ? "painting on activation" : "painting afterwards");
        headlessReset();
        probe = ProbeWindow();
        probe.updateOnActivate = updateOnActivate;
        WNDCLASSA c = probeClass();
        RegisterClassA(&c);
        window = createProbeWindow();
        ASSERT_NE(window, nullptr);

        EXPECT_FALSE(ShowWindow(window, SW_SHOW)) << "it was hidden";
        EXPECT_TRUE(headlessWindowVisible());
        int activation = findReceived(WM_ACTIVATE);
        ASSERT_GE(activation, 0);
        EXPECT_EQ(LOWORD(probe.received[activation].wParam), WA_ACTIVE);
        EXPECT_EQ(countReceived(WM_ACTIVATE), 1);
        if (updateOnActivate) {
            // The whole window was left to paint before the activation.
            EXPECT_EQ(countReceived(WM_PAINT), 1);
            EXPECT_TRUE(sameRect(probe.paint.rcPaint, {0, 0, 800, 600})) << describe(probe.paint.rcPaint);
        } else {
            EXPECT_EQ(countReceived(WM_PAINT), 0);
            int before = probe.count;
            EXPECT_TRUE(UpdateWindow(window));
            int paint = findReceived(WM_PAINT, before);
            ASSERT_GE(paint, 0);
            EXPECT_TRUE(sameRect(probe.paint.rcPaint, {0, 0, 800, 600})) << describe(probe.paint.rcPaint);
            EXPECT_GT(findReceived(WM_ERASEBKGND, before), paint) << "erased inside BeginPaint";
        }

        // Painted, nothing is left to paint or to take.
        int before = probe.count;
        EXPECT_TRUE(UpdateWindow(window));
        EXPECT_EQ(probe.count, before);
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        // Showing it again, maximised, activates and invalidates nothing.
        EXPECT_TRUE(ShowWindow(window, SW_SHOWMAXIMIZED));
        EXPECT_EQ(countReceived(WM_ACTIVATE), 1);
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    }
}

TEST_F(WindowTest, BeginPaintGivesTheUpdateRectangleErasesAndValidates) {
    struct Case {
        std::vector<RECT> exposed;
        bool paints;
        RECT update;
    };
    const Case cases[] = {
        {{{10, 20, 30, 40}}, true, {10, 20, 30, 40}},
        {{{10, 20, 30, 40}, {50, 5, 60, 25}}, true, {10, 5, 60, 40}},
        {{{790, 590, 900, 700}}, true, {790, 590, 800, 600}},
        {{{-20, -20, 5, 5}}, true, {0, 0, 5, 5}},
        {{{900, 0, 950, 10}}, false, {}},
        {{{30, 30, 30, 60}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.exposed[0]));
        ASSERT_NO_FATAL_FAILURE(openShown());
        for (const RECT& r : c.exposed) headlessExpose(0, r);
        MSG m = {};
        // The poll that delivers the exposure then reports the paint.
        ASSERT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE), c.paints ? TRUE : FALSE);
        if (!c.paints) continue;
        EXPECT_EQ(m.message, UINT(WM_PAINT));
        EXPECT_EQ(m.hwnd, window);
        DispatchMessageA(&m);
        EXPECT_TRUE(sameRect(probe.paint.rcPaint, c.update)) << describe(probe.paint.rcPaint);
        int erase = findReceived(WM_ERASEBKGND);
        ASSERT_GE(erase, 0);
        EXPECT_EQ(probe.received[erase].wParam, WPARAM(probe.paint.hdc)) << "erasing with the paint's DC";
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "validated";
        EXPECT_EQ(probe.paints, 1);
    }
}

namespace {

// The shell's repaint: one pixel wider and taller than the update rectangle.
void fillOneWider(HDC dc, const RECT& r) {
    HBRUSH brush = CreateSolidBrush(0x02FFFFFF);
    HGDIOBJ previous = SelectObject(dc, brush);
    PatBlt(dc, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, PATCOPY);
    SelectObject(dc, previous);
    DeleteObject(brush);
}
void fillEverything(HDC dc, const RECT&) { PatBlt(dc, -10, -10, 2000, 2000, PATCOPY); }
void copyEverything(HDC dc, const RECT&) {
    MemoryBitmap m = openBitmap(800, 600, kWhitePixel);
    BitBlt(dc, 0, 0, 800, 600, m.dc, 0, 0, SRCCOPY);
    closeBitmap(m);
}
// Its frame's left edge runs through the update rectangle.
void rectangleAcross(HDC dc, const RECT&) {
    SelectObject(dc, GetStockObject(WHITE_PEN));
    Rectangle(dc, 30, 0, 800, 600);
}
void wideLinesAcross(HDC dc, const RECT&) {
    HPEN pen = CreatePen(PS_SOLID, 4, 0xFFFFFF);
    HGDIOBJ previous = SelectObject(dc, pen);
    MoveToEx(dc, 0, 30, nullptr);
    LineTo(dc, 800, 30);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 800, 600);
    SelectObject(dc, previous);
    DeleteObject(pen);
}
void thinLinesAcross(HDC dc, const RECT&) {
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, 0, 30, nullptr);
    LineTo(dc, 800, 30);
    MoveToEx(dc, 40, 0, nullptr);
    LineTo(dc, 40, 600);
}

}  // namespace

// Whatever a paint's DC draws stays inside the update rectangle.
TEST_F(WindowTest, PaintContextDrawsOnlyInsideTheUpdateRectangle) {
    struct Case {
        const char* drawing;
        void (*draw)(HDC, const RECT&);
        bool fillsAll;  // every pixel of the update rectangle
    };
    const Case cases[] = {
        {"fill one pixel wider", fillOneWider, true},  {"fill everything", fillEverything, true},
        {"copy everything", copyEverything, true},     {"rectangle across", rectangleAcross, false},
        {"wide lines across", wideLinesAcross, false}, {"thin lines across", thinLinesAcross, false},
    };
    const RECT update = {20, 25, 60, 45};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing);
        ASSERT_NO_FATAL_FAILURE(openShown());
        probe.paintDrawing = c.draw;
        headlessExpose(0, update);
        pumpMessages();
        ASSERT_EQ(probe.paints, 1);
        ASSERT_TRUE(sameRect(probe.paint.rcPaint, update));
        Surface* screen = headlessScreen();
        int drawnInside = 0, drawnOutside = 0, area = 0;
        for (int y = 0; y < screen->height; ++y)
            for (int x = 0; x < screen->width; ++x) {
                bool drawn = pixelAt(screen, x, y) != 0;
                if (inside(update, x, y)) {
                    ++area;
                    drawnInside += drawn;
                } else {
                    drawnOutside += drawn;
                }
            }
        EXPECT_EQ(drawnOutside, 0);
        if (c.fillsAll) {
            EXPECT_EQ(drawnInside, area);
        } else {
            EXPECT_GT(drawnInside, 0);
        }
    }
}

TEST_F(WindowTest, PeekMessageTakesQueuedMessagesThenQuitThenPaintAndSendIsSynchronous) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    MSG m = {};
    uint32_t now = headlessTime();
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "nothing pending, and no waiting for it";
    EXPECT_EQ(headlessTime(), now);

    headlessPost(0, kProbeMessage, 1, 0);
    headlessMouseMove(0, 5, 6);
    headlessLeftClick(0);
    headlessPost(0, kProbeMessage, 2, 0);
    headlessExpose(0, {0, 0, 10, 10});
    PostQuitMessage(7);
    // Looking without PM_REMOVE leaves the message first in line.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, 0));
    EXPECT_EQ(m.message, kProbeMessage);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, 0));
    EXPECT_EQ(m.message, kProbeMessage);

    struct Expected {
        UINT message;
        WPARAM wParam;
        bool toWindow;
    };
    const Expected order[] = {
        {kProbeMessage, 1, true}, {WM_MOUSEMOVE, 0, true}, {WM_LBUTTONDOWN, 0, true}, {WM_LBUTTONUP, 0, true},
        {kProbeMessage, 2, true}, {WM_QUIT, 7, false},     {WM_PAINT, 0, true},       {WM_PAINT, 0, true},
    };
    for (const Expected& e : order) {
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << std::hex << e.message;
        EXPECT_EQ(m.message, e.message);
        EXPECT_EQ(m.wParam, e.wParam) << std::hex << e.message;
        EXPECT_EQ(m.hwnd, e.toWindow ? window : nullptr) << std::hex << e.message;
        if (e.message == WM_LBUTTONDOWN) {
            EXPECT_EQ(m.lParam, MAKELPARAM(5, 6)) << "where the pointer is";
        }
    }
    // The paint stays until it is done; the posted messages were only taken.
    EXPECT_EQ(countReceived(kProbeMessage), 0);
    DispatchMessageA(&m);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

    // A sent message runs the procedure before the call returns, with its answer.
    int before = probe.count;
    EXPECT_EQ(SendMessageA(window, kProbeMessage, 0, 21), 42);
    EXPECT_EQ(probe.count, before + 1);
    EXPECT_EQ(probe.received[before].message, kProbeMessage);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "nothing queued";
    EXPECT_EQ(SendMessageA(nullptr, kProbeMessage, 0, 21), 0);
    EXPECT_EQ(probe.count, before + 1);
}

namespace {

void closeByDefaultHandling(HWND window) { DefWindowProcA(window, WM_CLOSE, 0, 0); }
void closeBySending(HWND window) { SendMessageA(window, WM_CLOSE, 0, 0); }
// Dispatches up to and including the key press, as a message loop would.
void closeByAltF4(HWND) {
    headlessKey(0, VK_F4, true);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&m);
        if (m.message == WM_SYSKEYDOWN) return;
    }
    ADD_FAILURE() << "no key press";
}
void closeByRequest(HWND) {
    headlessCloseRequest(0);
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
}

}  // namespace

// Every way to close ends in the default handling of WM_CLOSE, which
// destroys the window before the call that closed it returns.
TEST_F(WindowTest, ClosingDestroysTheWindowBeforeTheCallReturns) {
    struct Case {
        const char* way;
        void (*close)(HWND);
        std::vector<UINT> messages;  // received in this order, WM_DESTROY last
    };
    const Case cases[] = {
        {"DefWindowProcA(WM_CLOSE)", closeByDefaultHandling, {WM_DESTROY}},
        {"SendMessageA(WM_CLOSE)", closeBySending, {WM_CLOSE, WM_DESTROY}},
        {"Alt+F4", closeByAltF4, {WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}},
        {"close request", closeByRequest, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ASSERT_NO_FATAL_FAILURE(openShown());
        MemoryBitmap image = openBitmap(800, 600, kWhitePixel);
        HDC earlier = GetDC(window);
        // Waiting for the window when it goes.
        corePostMessage(kProbeMessage, 9, 0);
        int presents = headlessPresentCount();

        c.close(window);
        ASSERT_GT(probe.count, 0);
        EXPECT_EQ(probe.received[probe.count - 1].message, UINT(WM_DESTROY));
        EXPECT_EQ(countReceived(WM_DESTROY), 1);
        int next = 0;
        for (UINT message : c.messages) {
            next = findReceived(message, next);
            ASSERT_GE(next, 0) << std::hex << message << " missing or out of order";
        }
        EXPECT_FALSE(coreIsWindow(window));
        EXPECT_FALSE(headlessWindowVisible());

        // The stale handle gives nothing, and nothing draws on it.
        EXPECT_EQ(GetDC(window), nullptr);
        EXPECT_FALSE(ShowWindow(window, SW_SHOW));
        EXPECT_FALSE(UpdateWindow(window));
        PatBlt(earlier, 0, 0, 800, 600, PATCOPY);
        BitBlt(earlier, 0, 0, 800, 600, image.dc, 0, 0, SRCCOPY);
        Rectangle(earlier, 0, 0, 800, 600);
        MoveToEx(earlier, 0, 0, nullptr);
        LineTo(earlier, 800, 600);
        EXPECT_EQ(headlessPixel(400, 300), 0u);
        EXPECT_EQ(headlessPixel(0, 0), 0u);
        ReleaseDC(window, earlier);
        EXPECT_EQ(headlessPresentCount(), presents);

        // Nothing more reaches the procedure, and what was queued for the
        // window went with it.
        int received = probe.count;
        EXPECT_EQ(SendMessageA(window, kProbeMessage, 0, 1), 0);
        EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(probe.count, received);
        closeBitmap(image);
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(WindowTest, NoKeyButAltF4HasAnEffectOfItsOwn) {
    struct Case {
        int key;
        bool alt;
        bool closes;
    };
    const Case cases[] = {
        {VK_F4, true, true},  {VK_F4, false, false}, {0x41, true, false},
        {0x1B, false, false}, {0x0D, false, false},  {0x12, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << std::hex << c.key << (c.alt ? " with Alt" : ""));
        ASSERT_NO_FATAL_FAILURE(openShown());
        headlessKey(0, c.key, c.alt);
        pumpMessages();
        int down = findReceived(c.alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
        ASSERT_GE(down, 0);
        EXPECT_EQ(probe.received[down].wParam, WPARAM(c.key));
        EXPECT_EQ(coreIsWindow(window), !c.closes);
        EXPECT_EQ(countReceived(WM_CLOSE), c.closes ? 1 : 0);
        if (!c.closes) {
            EXPECT_EQ(findReceived(c.alt ? WM_SYSKEYUP : WM_KEYUP, down), down + 1);
        }
    }
}

TEST_F(WindowTest, MouseMoveSetsTheCursorFirstThenQueuesThePosition) {
    struct Case {
        int x, y;
        WORD low, high;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {799, 599, 799, 599},
        {123, 456, 123, 456},
        {-1, -2, 0xFFFF, 0xFFFE},
        {70000, 65535, WORD(70000 & 0xFFFF), 65535},
    };
    ASSERT_NO_FATAL_FAILURE(openShown());
    probe.peekOnSetCursor = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        probe.count = 0;
        probe.moveQueuedAtSetCursor = true;
        headlessMouseMove(0, c.x, c.y);
        MSG m;
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        // WM_SETCURSOR was sent inside the poll, before the move was queued.
        ASSERT_EQ(probe.count, 1);
        EXPECT_FALSE(probe.moveQueuedAtSetCursor);
        EXPECT_EQ(probe.received[0].message, UINT(WM_SETCURSOR));
        EXPECT_EQ(probe.received[0].wParam, WPARAM(window));
        EXPECT_EQ(LOWORD(probe.received[0].lParam), HTCLIENT);
        EXPECT_EQ(HIWORD(probe.received[0].lParam), WM_MOUSEMOVE);
        EXPECT_EQ(m.message, UINT(WM_MOUSEMOVE));
        EXPECT_EQ(LOWORD(m.lParam), c.low);
        EXPECT_EQ(HIWORD(m.lParam), c.high);
        DispatchMessageA(&m);
        EXPECT_EQ(probe.received[1].message, UINT(WM_MOUSEMOVE));
        EXPECT_EQ(probe.received[1].lParam, m.lParam);
    }
}

TEST_F(WindowTest, NullCursorHidesThePointerAndTheArrowShowsIt) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_TRUE(headlessCursorVisible());
    SetCursor(nullptr);
    EXPECT_FALSE(headlessCursorVisible());
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_TRUE(headlessCursorVisible());
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_FALSE(headlessCursorVisible());
    // The default handling of WM_SETCURSOR puts the class's arrow back.
    headlessMouseMove(0, 10, 10);
    pumpMessages();
    EXPECT_TRUE(headlessCursorVisible());
}

// ---- Headless backend ------------------------------------------------------------

TEST_F(HeadlessTest, ScriptedEventsArriveAtTheFirstPollAtOrAfterTheirTime) {
    struct Case {
        uint32_t start, step, at;
        int poll;  // the poll that delivers it, from 1
    };
    const Case cases[] = {
        {0, 0, 0, 1},
        {100, 0, 100, 1},
        {0, 5, 12, 3},
        {0, 5, 15, 3},
        {0, 5, 16, 4},
        {5, 1, 0xFFFFFFF0u, 1},  // already past, across the wrap
        {0xFFFFFFF0u, 4, 0xFFFFFFF8u, 2},
        {0xFFFFFFF0u, 4, 0x00000008u, 6},  // across the wrap
        {0xFFFFFFF0u, 0x10, 0, 1},
        {0x7FFFFFF0u, 8, 0x80000000u, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "from " << c.start << " by " << c.step << " to " << c.at);
        ASSERT_NO_FATAL_FAILURE(openShown());
        headlessSetTime(c.start);
        headlessSetPollStep(c.step);
        headlessPost(c.at, kProbeMessage, 7, 0);
        MSG m = {};
        int poll = 0;
        bool arrived = false;
        while (!arrived && poll < 20) {
            ++poll;
            arrived = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        }
        EXPECT_EQ(poll, c.poll);
        EXPECT_EQ(m.message, kProbeMessage);
        EXPECT_EQ(m.time, c.start + c.step * uint32_t(c.poll));
        EXPECT_EQ(headlessTime(), c.start + c.step * uint32_t(c.poll));
        EXPECT_EQ(headlessPendingEvents(), 0);
    }
}

namespace {

struct PollLog {
    int calls;
    uint32_t times[8];
    int pending[8];  // scripted events not yet delivered when the hook ran
};

void recordPoll(void* context) {
    PollLog* log = (PollLog*)context;
    if (log->calls < 8) {
        log->times[log->calls] = headlessTime();
        log->pending[log->calls] = headlessPendingEvents();
    }
    // Steering from the hook: an event for now arrives in this very poll.
    if (++log->calls == 3) headlessPost(headlessTime(), kProbeMessage, 3, 0);
}

}  // namespace

TEST_F(HeadlessTest, PollHookRunsAtEveryPollBeforeTheScript) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    PollLog log = {};
    headlessSetPollStep(10);
    headlessPost(20, kProbeMessage, 1, 0);
    headlessSetPollHook(recordPoll, &log);
    int64_t polls = headlessPollCount();
    WPARAM taken[5] = {};
    for (WPARAM& t : taken) {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) t = m.wParam;
    }
    EXPECT_EQ(log.calls, 5);
    EXPECT_EQ(headlessPollCount() - polls, 5);
    const uint32_t times[] = {10, 20, 30, 40, 50};
    const int pending[] = {1, 1, 0, 0, 0};
    const WPARAM expected[] = {0, 1, 3, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(log.times[i], times[i]) << i;
        EXPECT_EQ(log.pending[i], pending[i]) << i;
        EXPECT_EQ(taken[i], expected[i]) << i;
    }
    headlessSetPollHook(nullptr, nullptr);
}

TEST_F(HeadlessTest, BusyWaitOnTheTickCounterEnds) {
    headlessSetTime(0xFFFFFE00u);
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    const uint32_t start = headlessTime();
    // A few reads between two polls see a still clock ...
    for (int i = 0; i < kHeadlessSpinReads; ++i) ASSERT_EQ(GetTickCount(), start) << "read " << i;
    // ... and every read beyond them moves it on by 1 ms.
    EXPECT_EQ(GetTickCount(), start + 1);
    EXPECT_EQ(GetTickCount(), start + 2);
    // A poll starts the count afresh.
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(GetTickCount(), start + 2);

    // So a one-second wait without polling ends, across the wrap.
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    uint32_t t0 = GetTickCount();
    int reads = 1;
    while (GetTickCount() - t0 < 1000u && reads < 100 * kHeadlessSpinReads) ++reads;
    EXPECT_LE(reads, kHeadlessSpinReads + 1000);
    EXPECT_EQ(headlessTime() - t0, 1000u);
}

TEST_F(HeadlessTest, TraceRecordsCopiesAndFillsOnTheWindow) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    MemoryBitmap image = openBitmap(50, 40, 0x112233);
    headlessTraceStart();
    HDC dc = GetDC(window);
    int presents = headlessPresentCount();
    struct Case {
        TraceOp op;
        int x, y, width, height, sourceX, sourceY;
        RECT requested, clipped;
    };
    const Case cases[] = {
        {TraceBitBlt, 10, 20, 50, 40, 0, 0, {10, 20, 60, 60}, {10, 20, 60, 60}},
        {TraceBitBlt, 780, 590, 50, 40, 0, 0, {780, 590, 830, 630}, {780, 590, 800, 600}},
        {TraceBitBlt, 5, 5, 50, 40, 30, 30, {5, 5, 55, 45}, {5, 5, 25, 15}},  // clipped by the source
        {TraceBitBlt, 900, 0, 50, 40, 0, 0, {900, 0, 950, 40}, {0, 0, 0, 0}},
        {TracePatBlt, -5, -5, 10, 10, 0, 0, {-5, -5, 5, 5}, {0, 0, 5, 5}},
        {TracePatBlt, 10, 10, -5, -5, 0, 0, {5, 5, 10, 10}, {5, 5, 10, 10}},
        // For Rectangle the four numbers are its edges.
        {TraceRectangle, 795, 0, 810, 8, 0, 0, {795, 0, 810, 8}, {795, 0, 800, 8}},
    };
    for (const Case& c : cases) {
        if (c.op == TraceBitBlt) BitBlt(dc, c.x, c.y, c.width, c.height, image.dc, c.sourceX, c.sourceY, SRCCOPY);
        if (c.op == TracePatBlt) PatBlt(dc, c.x, c.y, c.width, c.height, PATCOPY);
        if (c.op == TraceRectangle) Rectangle(dc, c.x, c.y, c.width, c.height);
    }
    // Drawing on a bitmap is not drawing on the window.
    PatBlt(image.dc, 0, 0, 10, 10, PATCOPY);
    ASSERT_EQ(headlessTrace().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const HeadlessTraceEntry& e = headlessTrace()[i];
        SCOPED_TRACE(describe(cases[i].requested));
        EXPECT_EQ(e.op, cases[i].op);
        EXPECT_EQ(e.source, cases[i].op == TraceBitBlt ? image.bitmap : nullptr);
        EXPECT_TRUE(sameRect(e.requested, cases[i].requested)) << describe(e.requested);
        EXPECT_TRUE(sameRect(e.clipped, cases[i].clipped)) << describe(e.clipped);
    }
    // A copy from the window itself has no source bitmap.
    BitBlt(dc, 0, 0, 10, 10, dc, 5, 5, SRCCOPY);
    ASSERT_EQ(headlessTrace().size(), std::size(cases) + 1);
    EXPECT_EQ(headlessTrace().back().source, nullptr);
    headlessTraceStop();
    PatBlt(dc, 0, 0, 10, 10, PATCOPY);
    EXPECT_EQ(headlessTrace().size(), std::size(cases) + 1);

    // Releasing a DC that drew presents once; one that drew nothing visible does not.
    ReleaseDC(window, dc);
    EXPECT_EQ(headlessPresentCount(), presents + 1);
    dc = GetDC(window);
    PatBlt(dc, 900, 900, 10, 10, PATCOPY);
    ReleaseDC(window, dc);
    EXPECT_EQ(headlessPresentCount(), presents + 1);
    closeBitmap(image);
    EXPECT_ONLY_CANVASES_LIVE();
}
