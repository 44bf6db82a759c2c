// platform_fixture.h - what the platform layer's tests share: bitmaps in memory
// contexts, independent models of copies and strokes, and a test window that
// records the messages it receives.
#pragma once

#include "tests/support/fixture.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <vector>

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
MemoryBitmap openBitmap(int width, int height, uint32_t fill);
void closeBitmap(MemoryBitmap& m);
uint32_t pixelAt(const Surface* s, int x, int y);
std::vector<uint32_t> copyOf(const Surface* s);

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
uint32_t brushPixel(const MemoryBitmap& m);

// The pixel a short line with the DC's pen leaves at (1, 1).
uint32_t penPixel(const MemoryBitmap& m);
void drawLine(const MemoryBitmap& m, int x0, int y0, int x1, int y1, int width, COLORREF colour);
void expectLive(const GdiObjectCounts& base, int dcs, int bitmaps, int brushes, int pens);

// ---- Models -------------------------------------------------------------------

struct BlitCase {
    int x, y, width, height, sourceX, sourceY;
};

// What destination pixel (px, py) holds after the copy: the source pixel it
// corresponds to, or what it held before where that lies outside the block
// or outside the source bitmap. `source` and `before` are copies taken before
// the call, so a copy within one bitmap reads what it read before any write.
uint32_t copiedPixel(const BlitCase& c, const std::vector<uint32_t>& before, int destWidth,
                     const std::vector<uint32_t>& source, int sourceWidth, int sourceHeight, int px, int py);

// Whether the platform's stroke from (x0, y0) to (x1, y1) covers pixel
// (px, py), written as a point-in-polygon test rather than row by row: the
// pen's round end at both points (its box from (x - w / 2, y - w / 2),
// pixels whose centres lie within sqrt(w^2 - 3) half pixels of the box's
// centre), and the parallelogram through the points moved by whole-pixel
// offsets across the line (right-pointing offset rounded away from zero, the
// other to the nearest), holding (px, py) inside or on a left or top edge.
// Exact in 128 bits for any int coordinates.
bool strokeCovers(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int width, int px, int py);

// Distance from a point to a segment, for coordinates beyond the exact model.
long double segmentDistance(long double px, long double py, long double ax, long double ay, long double bx,
                            long double by);
bool inside(const RECT& r, int x, int y);
bool sameRect(const RECT& a, const RECT& b);
::testing::Message describe(const RECT& r);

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
extern ProbeWindow probe;

// Records every message; paints through BeginPaint and EndPaint itself,
// answers kProbeMessage with twice its lParam and leaves all else to the
// default handling.
LRESULT CALLBACK probeWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Index of the first message of this kind received at or after `from`, or -1.
int findReceived(UINT message, int from = 0);
int countReceived(UINT message, int from = 0);

// Takes and dispatches messages as a message loop would until there are none
// (WM_QUIT is taken and not dispatched); at most 64 of them.
void pumpMessages();
WNDCLASSA probeClass();
HWND createProbeWindow(int x = 0, int y = 0, int width = 800, int height = 600);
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
