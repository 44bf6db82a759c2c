/*
 * Supplies platform tests with memory bitmaps whose pixels can be read directly, geometry models
 * that predict single pixels of a blit or a wide line, and a window that records its messages.
 * Drawing goes through GDI calls, while checks read the bitmap's surface. The window procedure
 * writes to the one global `probe`, which findReceived and countReceived then search. The class
 * from probeClass must be registered before createProbeWindow can succeed, and posted messages are
 * recorded only once something dispatches them, as pumpMessages does.
 */
#include "tests/support/platform_fixture.h"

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
    // A bitmap must not be deleted while selected into a device context, so the original goes back
    // first.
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

// Shows the brush now selected by painting pixel (0, 0), whose old value is lost.
uint32_t brushPixel(const MemoryBitmap& m) {
    PatBlt(m.dc, 0, 0, 1, 1, PATCOPY);
    return pixelAt(m.pixels, 0, 0);
}

uint32_t penPixel(const MemoryBitmap& m) {
    MoveToEx(m.dc, 0, 1, nullptr);
    // LineTo leaves out its end point, so a one-pixel pen covers x 0 to 2 of row 1, and the pixel
    // read back lies in the middle.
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

// Predicts a pixel after a blit: inside the block it comes from the source, and where the source
// has no such pixel the old value stays. With x 10 and sourceX -2, px 11 maps to -1 and is kept,
// while px 12 maps to source column 0. The sums are 64-bit so that extreme positions do not
// overflow.
uint32_t copiedPixel(const BlitCase& c, const std::vector<uint32_t>& before, int destWidth,
                     const std::vector<uint32_t>& source, int sourceWidth, int sourceHeight, int px, int py) {
    bool inBlock = px >= c.x && py >= c.y && px < int64_t(c.x) + c.width && py < int64_t(c.y) + c.height;
    int64_t sx = int64_t(c.sourceX) + px - c.x, sy = int64_t(c.sourceY) + py - c.y;
    if (inBlock && sx >= 0 && sy >= 0 && sx < sourceWidth && sy < sourceHeight)
        return source[size_t(sy * sourceWidth + sx)];
    return before[size_t(py) * destWidth + px];
}

// A pixel is covered when it lies in the round pen at either end or in the four-cornered body
// between them.
bool strokeCovers(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, int px, int py) {
    auto inEnd = [&](int64_t x, int64_t y) {
        int64_t left = x - width / 2, top = y - width / 2;
        if (px < left || py < top || px >= left + width || py >= top + width) return false;
        // Doubled coordinates keep pixel centres whole. For width 3 the limit is 6, so a corner (4
        // + 4 = 8) is out and a side (4) is in, which makes a plus; for width 2 the floor of 2
        // keeps the full 2 x 2 block.
        int64_t dx = 2 * (px - left) + 1 - width, dy = 2 * (py - top) + 1 - width;
        return dx * dx + dy * dy <= std::max<int64_t>(int64_t(width) * width - 3, 2);
    };
    if (inEnd(x0, y0) || inEnd(x1, y1)) return true;
    // A line of no length has no direction, and the scale below would divide by zero.
    if (x0 == x1 && y0 == y1) return false;
    long double dx = x1 - x0, dy = y1 - y0, scale = width / 2.0L / std::sqrt(dx * dx + dy * dy);
    auto offset = [](long double ox, long double oy, __int128* qx, __int128* qy) {
        // The two sides round differently so that the body keeps its width: a level line of width
        // 3 has offsets 1.5 and -1.5, which become 2 and -1, three rows apart.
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
    // Twice the signed area; when it is negative, swapping corners 1 and 3 reverses the order.
    for (int i = 0; i < 4; ++i) area += vx[i] * vy[(i + 1) % 4] - vx[(i + 1) % 4] * vy[i];
    if (area < 0) {
        std::swap(vx[1], vx[3]);
        std::swap(vy[1], vy[3]);
    }
    for (int i = 0; i < 4; ++i) {
        __int128 ex = vx[(i + 1) % 4] - vx[i], ey = vy[(i + 1) % 4] - vy[i];
        __int128 cross = ex * (py - vy[i]) - ey * (px - vx[i]);
        // A pixel exactly on an edge counts only on a left or top edge, so the level line above
        // covers rows y - 1 to y + 1 and not y + 2.
        bool leftOrTop = ey < 0 || (ey == 0 && ex > 0);
        if (cross < 0 || (cross == 0 && !leftOrTop)) return false;
    }
    return true;
}

long double segmentDistance(long double px, long double py, long double ax, long double ay, long double bx,
                            long double by) {
    long double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
    // A segment of no length is measured from its first point. Otherwise t is clamped to the ends:
    // for (0, 0) to (10, 0), the point (13, 4) gives 1.3, cut to 1, and a distance of 5.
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

ProbeWindow probe;

LRESULT CALLBACK probeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Once the record is full, messages are still handled but no longer stored.
    if (probe.count < kMaxReceived) probe.received[probe.count++] = {message, wParam, lParam};
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint validates the update region; without it WM_PAINT would keep coming back.
        BeginPaint(window, &paint);
        probe.paint = paint;
        ++probe.paints;
        if (probe.paintDrawing) probe.paintDrawing(paint.hdc, paint.rcPaint);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_ACTIVATE:
        // UpdateWindow sends WM_PAINT directly, so the painting happens inside the activation.
        if (probe.updateOnActivate && LOWORD(wParam) != WA_INACTIVE) UpdateWindow(window);
        break;
    case WM_SETCURSOR:
        if (probe.peekOnSetCursor) {
            MSG m;
            // Flags of 0 leave the message in the queue, so looking does not disturb it.
            probe.moveQueuedAtSetCursor = PeekMessageA(&m, nullptr, 0, 0, 0) && m.message == WM_MOUSEMOVE;
        }
        break;
    case WM_ERASEBKGND: return 1;
    case kProbeMessage: return lParam * 2;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// To find the next match, pass the last index plus one.
int findReceived(UINT message, int from) {
    for (int i = from; i < probe.count; ++i)
        if (probe.received[i].message == message) return i;
    return -1;
}

int countReceived(UINT message, int from) {
    int n = 0;
    for (int i = from; i < probe.count; ++i) n += probe.received[i].message == message;
    return n;
}

void pumpMessages() {
    MSG m;
    // The limit of 64 ends the loop even when handling messages keeps producing more; a WM_QUIT is
    // dropped but counts towards it.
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

HWND createProbeWindow(int x, int y, int width, int height) {
    return CreateWindowExA(WS_EX_APPWINDOW, "Probe", "Probe", WS_POPUP, x, y, width, height, nullptr, nullptr, nullptr,
                           nullptr);
}
