// win_scaled.cpp - Windows only: the talk's window drawn on a memory bitmap
// of the talk's size and shown scaled on the real window (win_scaled.h),
// where the talk lies on the display (display.h) and a bitmap file's size.
#define MARVIDO_WIN_SCALED_ITSELF
#include "platform/display.h"

#include <windowsx.h>

#include <algorithm>
#include <numeric>

namespace {

// Source columns or rows taken beyond a change, so that the smooth filter
// of every display pixel kept has its neighbours; and the longest step of
// source pixels that maps onto whole display pixels for a sub-rectangle to
// be shown (beyond it whole rows or columns are shown).
constexpr int kFilterMargin = 3;
constexpr int kLongestAlignment = 64;

struct ScaledScreen {
    bool on;  // the talk's screen differs from the display: drawn scaled
    bool nearest;
    int talkWidth, talkHeight;
    int displayWidth, displayHeight;
    RECT picture;      // where the talk lies on the display
    WNDPROC talkProc;  // the procedure of the class the talk's window is of
    HWND window;
    bool alive;
    HDC memoryDC;  // holds the talk's bitmap from the window's creation to its end
    HBITMAP bitmap;
    HGDIOBJ previousBitmap;
    // A bitmap of the display's size that a rectangle is scaled into before
    // the part of it to show is copied to the window.
    HDC scaleDC;
    HBITMAP scaleBitmap;
    HGDIOBJ previousScaleBitmap;
    int handedOut;  // GetDC's of the window not yet released
    bool painting;
    PAINTSTRUCT realPaint;
    RECT paintedTalk;
};
ScaledScreen scaled;

bool isTalkWindow(HWND window) { return scaled.on && scaled.alive && window && window == scaled.window; }

// A talk coordinate's display coordinate, rounded down or up; exact where
// the scale maps it onto a display pixel's edge.
LONG toDisplay(LONG c, int talk, LONG offset, LONG shown, bool up) {
    int64_t n = int64_t(c) * shown, d = talk;
    int64_t q = n / d;
    if (up && q * d != n) ++q;
    return LONG(offset + q);
}

// The talk coordinate under a display coordinate, rounded down or up.
LONG toTalk(LONG v, int talk, LONG offset, LONG shown, bool up) {
    int64_t n = int64_t(v - offset) * talk, d = shown;
    int64_t q = n >= 0 ? n / d : -((-n + d - 1) / d);
    if (up && q * d != n) ++q;
    return LONG(std::clamp<int64_t>(q, 0, talk));
}

// The source range, within [0, talk), that holds [from, to) and the filter's
// margin and maps onto whole display pixels.
void alignedRange(LONG from, LONG to, int talk, LONG shown, LONG* first, LONG* last) {
    const int64_t step = talk / std::gcd(int64_t(talk), int64_t(shown));
    if (step > kLongestAlignment) {
        *first = 0;
        *last = talk;
        return;
    }
    from = std::max<LONG>(from - kFilterMargin, 0);
    to = std::min<LONG>(to + kFilterMargin, talk);
    *first = LONG(from / step * step);
    *last = LONG(std::min<int64_t>((to + step - 1) / step * step, talk));
}

// Shows the talk's rectangle (talk pixels) on a DC of the real window:
// StretchBlt of an aligned rectangle around it, kept to the display pixels
// the change reaches, so that it lands as the whole picture scaled would.
// The scaling goes to a bitmap of its own first: Wine's StretchBlt maps a
// clipped destination's pixels off by a fraction of one.
void presentOn(HDC dc, const RECT& changed) {
    const RECT& p = scaled.picture;
    const LONG shownW = p.right - p.left, shownH = p.bottom - p.top;
    RECT c = {std::max<LONG>(changed.left, 0), std::max<LONG>(changed.top, 0),
              std::min<LONG>(changed.right, scaled.talkWidth), std::min<LONG>(changed.bottom, scaled.talkHeight)};
    if (c.left >= c.right || c.top >= c.bottom) return;
    LONG x0, x1, y0, y1;
    alignedRange(c.left, c.right, scaled.talkWidth, shownW, &x0, &x1);
    alignedRange(c.top, c.bottom, scaled.talkHeight, shownH, &y0, &y1);
    const LONG dx0 = toDisplay(x0, scaled.talkWidth, p.left, shownW, false);
    const LONG dx1 = toDisplay(x1, scaled.talkWidth, p.left, shownW, true);
    const LONG dy0 = toDisplay(y0, scaled.talkHeight, p.top, shownH, false);
    const LONG dy1 = toDisplay(y1, scaled.talkHeight, p.top, shownH, true);
    // The display pixels whose filter reads a changed pixel.
    const int reach = scaled.nearest ? 0 : 1;
    const LONG keepLeft = toDisplay(std::max<LONG>(c.left - reach, 0), scaled.talkWidth, p.left, shownW, false);
    const LONG keepRight =
        toDisplay(std::min<LONG>(c.right + reach, scaled.talkWidth), scaled.talkWidth, p.left, shownW, true);
    const LONG keepTop = toDisplay(std::max<LONG>(c.top - reach, 0), scaled.talkHeight, p.top, shownH, false);
    const LONG keepBottom =
        toDisplay(std::min<LONG>(c.bottom + reach, scaled.talkHeight), scaled.talkHeight, p.top, shownH, true);
    SetStretchBltMode(scaled.scaleDC, scaled.nearest ? COLORONCOLOR : HALFTONE);
    SetBrushOrgEx(scaled.scaleDC, 0, 0, nullptr);
    StretchBlt(scaled.scaleDC, 0, 0, dx1 - dx0, dy1 - dy0, scaled.memoryDC, x0, y0, x1 - x0, y1 - y0, SRCCOPY);
    BitBlt(dc, keepLeft, keepTop, keepRight - keepLeft, keepBottom - keepTop, scaled.scaleDC, keepLeft - dx0,
           keepTop - dy0, SRCCOPY);
}

void present(const RECT& changed) {
    HDC dc = ::GetDC(scaled.window);
    if (!dc) return;
    presentOn(dc, changed);
    ::ReleaseDC(scaled.window, dc);
}

// The bars around the picture, black, where they meet `within`.
void paintBars(HDC dc, const RECT& within) {
    const RECT& p = scaled.picture;
    const LONG w = scaled.displayWidth, h = scaled.displayHeight;
    const RECT bars[4] = {
        {0, 0, w, p.top}, {0, p.bottom, w, h}, {0, p.top, p.left, p.bottom}, {p.right, p.top, w, p.bottom}};
    for (const RECT& bar : bars) {
        RECT r;
        if (IntersectRect(&r, &bar, &within)) FillRect(dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    }
}

void releaseBitmap() {
    if (scaled.memoryDC) {
        SelectObject(scaled.memoryDC, scaled.previousBitmap);
        DeleteDC(scaled.memoryDC);
    }
    if (scaled.bitmap) DeleteObject(scaled.bitmap);
    if (scaled.scaleDC) {
        SelectObject(scaled.scaleDC, scaled.previousScaleBitmap);
        DeleteDC(scaled.scaleDC);
    }
    if (scaled.scaleBitmap) DeleteObject(scaled.scaleBitmap);
    scaled.memoryDC = scaled.scaleDC = nullptr;
    scaled.bitmap = scaled.scaleBitmap = nullptr;
    scaled.alive = false;
    scaled.handedOut = 0;
}

// A top-down 32-bit DIB section, as the canvases are, in a DC of its own.
bool makeDib(HDC screen, int width, int height, HBITMAP* bitmap, HDC* dc, HGDIOBJ* previous) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    *bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    *dc = *bitmap ? CreateCompatibleDC(screen) : nullptr;
    if (!*dc) return false;
    *previous = SelectObject(*dc, *bitmap);
    return true;
}

// The talk's bitmap, white, and the one it is scaled into.
bool makeBitmap() {
    HDC screen = ::GetDC(nullptr);
    bool made = makeDib(screen, scaled.talkWidth, scaled.talkHeight, &scaled.bitmap, &scaled.memoryDC,
                        &scaled.previousBitmap) &&
                makeDib(screen, scaled.displayWidth, scaled.displayHeight, &scaled.scaleBitmap, &scaled.scaleDC,
                        &scaled.previousScaleBitmap);
    ::ReleaseDC(nullptr, screen);
    if (!made) {
        releaseBitmap();
        return false;
    }
    PatBlt(scaled.memoryDC, 0, 0, scaled.talkWidth, scaled.talkHeight, WHITENESS);
    return true;
}

// Between the system and the talk's procedure: the pointer's display
// position becomes the talk's pixel under it, as on the other platforms.
LRESULT CALLBACK scaledWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (isTalkWindow(window) && message >= WM_MOUSEFIRST && message <= WM_MOUSELAST && message != WM_MOUSEWHEEL &&
        message != WM_MOUSEHWHEEL) {
        POINT p = displayToTalk(displayPlacement(), GET_X_LPARAM(lParam) + 0.5, GET_Y_LPARAM(lParam) + 0.5);
        lParam = MAKELPARAM(p.x, p.y);
    }
    LRESULT result = scaled.talkProc ? scaled.talkProc(window, message, wParam, lParam)
                                     : DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY && window == scaled.window) {
        releaseBitmap();
        scaled.window = nullptr;
    }
    return result;
}

}  // namespace

void scaledSetLogicalScreen(int width, int height, bool nearest) {
    scaled.displayWidth = ::GetSystemMetrics(SM_CXSCREEN);
    scaled.displayHeight = ::GetSystemMetrics(SM_CYSCREEN);
    scaled.nearest = nearest;
    scaled.on = width > 0 && height > 0 && (width != scaled.displayWidth || height != scaled.displayHeight);
    scaled.talkWidth = scaled.on ? width : scaled.displayWidth;
    scaled.talkHeight = scaled.on ? height : scaled.displayHeight;
    scaled.picture =
        fitOnDisplay(scaled.talkWidth, scaled.talkHeight, scaled.displayWidth, scaled.displayHeight).picture;
}

int WINAPI scaledGetSystemMetrics(int index) {
    if (scaled.on && index == SM_CXSCREEN) return scaled.talkWidth;
    if (scaled.on && index == SM_CYSCREEN) return scaled.talkHeight;
    return ::GetSystemMetrics(index);
}

ATOM WINAPI scaledRegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass) return ::RegisterClassA(windowClass);
    WNDCLASSA ours = *windowClass;
    scaled.talkProc = windowClass->lpfnWndProc;
    ours.lpfnWndProc = scaledWindowProc;
    return ::RegisterClassA(&ours);
}

HWND WINAPI scaledCreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR title, DWORD style, int x, int y, int width,
                                  int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID parameter) {
    if (!scaled.on || !(style & WS_POPUP) || scaled.window)
        return ::CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent, menu, instance,
                                 parameter);
    // The talk's window covers the display; it draws on the talk's bitmap.
    if (!makeBitmap()) return nullptr;
    HWND window = ::CreateWindowExA(exStyle, className, title, style, 0, 0, scaled.displayWidth, scaled.displayHeight,
                                    parent, menu, instance, parameter);
    if (!window) {
        releaseBitmap();
        return nullptr;
    }
    scaled.window = window;
    scaled.alive = true;
    return window;
}

HDC WINAPI scaledGetDC(HWND window) {
    if (!isTalkWindow(window)) return ::GetDC(window);
    // The same DC however often it is asked for, its state as at the first.
    if (scaled.handedOut++ == 0) {
        SaveDC(scaled.memoryDC);
        SetBoundsRect(scaled.memoryDC, nullptr, DCB_RESET | DCB_ENABLE);
    }
    return scaled.memoryDC;
}

int WINAPI scaledReleaseDC(HWND window, HDC dc) {
    if (!scaled.memoryDC || dc != scaled.memoryDC) return ::ReleaseDC(window, dc);
    if (scaled.handedOut == 0 || --scaled.handedOut > 0) return 1;
    RECT drawn = {};
    UINT bounds = GetBoundsRect(scaled.memoryDC, &drawn, DCB_RESET);
    SetBoundsRect(scaled.memoryDC, nullptr, DCB_DISABLE);
    RestoreDC(scaled.memoryDC, -1);
    if (bounds & DCB_SET) present(drawn);
    return 1;
}

HDC WINAPI scaledBeginPaint(HWND window, LPPAINTSTRUCT paint) {
    if (!isTalkWindow(window) || scaled.painting) return ::BeginPaint(window, paint);
    if (!::BeginPaint(window, &scaled.realPaint)) return nullptr;
    scaled.painting = true;
    const RECT& u = scaled.realPaint.rcPaint;
    paintBars(scaled.realPaint.hdc, u);
    // The talk's pixels under the update rectangle.
    const RECT& p = scaled.picture;
    const LONG shownW = p.right - p.left, shownH = p.bottom - p.top;
    RECT& t = scaled.paintedTalk;
    t = {toTalk(u.left, scaled.talkWidth, p.left, shownW, false),
         toTalk(u.top, scaled.talkHeight, p.top, shownH, false),
         toTalk(u.right, scaled.talkWidth, p.left, shownW, true),
         toTalk(u.bottom, scaled.talkHeight, p.top, shownH, true)};
    if (t.left >= t.right || t.top >= t.bottom) t = {0, 0, 0, 0};
    *paint = scaled.realPaint;
    paint->hdc = scaled.memoryDC;
    paint->rcPaint = t;
    SaveDC(scaled.memoryDC);
    IntersectClipRect(scaled.memoryDC, t.left, t.top, t.right, t.bottom);
    return scaled.memoryDC;
}

BOOL WINAPI scaledEndPaint(HWND window, const PAINTSTRUCT* paint) {
    if (!scaled.painting || window != scaled.window || !paint || paint->hdc != scaled.memoryDC)
        return ::EndPaint(window, paint);
    RestoreDC(scaled.memoryDC, -1);
    presentOn(scaled.realPaint.hdc, scaled.paintedTalk);
    scaled.painting = false;
    return ::EndPaint(window, &scaled.realPaint);
}

DisplayPlacement displayPlacement() {
    if (!scaled.on) {
        int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
        return {width, height, width, height, {0, 0, width, height}};
    }
    return {scaled.displayWidth, scaled.displayHeight, scaled.talkWidth, scaled.talkHeight, scaled.picture};
}

bool pictureFileSize(const char* path, int* width, int* height) {
    HBITMAP image = (HBITMAP)LoadImageA(nullptr, path, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (!image) return false;
    BITMAP info;
    bool known = GetObjectA(image, sizeof info, &info) == int(sizeof info);
    DeleteObject(image);
    if (!known) return false;
    *width = info.bmWidth;
    *height = info.bmHeight < 0 ? -info.bmHeight : info.bmHeight;
    return true;
}
