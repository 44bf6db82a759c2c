// window.cpp - the window and message core shared by every display backend:
// window classes, the one top-level window, the thread's message queue,
// painting, cursors and the default handling of messages.
//
// Messages that Windows sends (activation, cursor, close, destroy, and the
// paint of UpdateWindow) call the window procedure at once, nested in the
// caller; posted and input messages wait in the queue for PeekMessageA.
#include "core.h"
#include "display.h"
#include "wait.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <new>

struct HICON__ {
    int id;
};

struct HWND__ {
    WNDPROC proc;
    HCURSOR classCursor;
    RECT rect;  // screen position and size
    bool visible;
    bool active;
    bool destroying;
    bool hasUpdate;  // an update rectangle is pending, to be painted
    bool erase;      // it must be erased first (WM_ERASEBKGND)
    RECT update;
};

namespace {

constexpr int kMaxClasses = 8;
constexpr int kMaxClassName = 64;
// As on Windows, a queue holds at most this many posted messages.
constexpr size_t kMaxQueuedMessages = 10000;

struct WindowClass {
    char name[kMaxClassName];
    WNDPROC proc;
    HCURSOR cursor;
};

HICON__ arrowCursor = {32512};
HICON__ applicationIcon = {32512};

struct CoreState {
    WindowClass classes[kMaxClasses];
    int classCount;
    HWND__* window;  // the one top-level window, or null
    std::deque<MSG> queue;
    bool quitPosted;
    int quitCode;
    HCURSOR cursor;
    int dispatchDepth;  // window procedure calls under way
    // The last tick count the program read, once it has read one.
    bool tickSeen;
    uint32_t lastTick;
    // What the loop told the next PeekMessageA's sleep, when it told it.
    bool wakeTold;
    LoopWake wake;
};
CoreState core;

HWND__* live(HWND window) { return window && window == core.window ? core.window : nullptr; }

void unionInto(RECT& into, const RECT& r) {
    into.left = std::min(into.left, r.left);
    into.top = std::min(into.top, r.top);
    into.right = std::max(into.right, r.right);
    into.bottom = std::max(into.bottom, r.bottom);
}

RECT clientRect(const HWND__* w) { return {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top}; }

void invalidate(HWND__* w, const RECT* rect) {
    RECT client = clientRect(w);
    RECT r = rect ? *rect : client;
    r = {std::max(r.left, client.left), std::max(r.top, client.top), std::min(r.right, client.right),
         std::min(r.bottom, client.bottom)};
    if (r.left >= r.right || r.top >= r.bottom) return;
    if (w->hasUpdate) unionInto(w->update, r);
    else w->update = r;
    w->hasUpdate = true;
    w->erase = true;
}

void post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (core.queue.size() >= kMaxQueuedMessages) return;
    MSG m = {};
    m.hwnd = window;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    m.time = backendTicks();
    core.queue.push_back(m);
}

void setActive(HWND__* w, bool active) {
    if (w->active == active) return;
    w->active = active;
    SendMessageA(w, WM_ACTIVATE, active ? WA_ACTIVE : WA_INACTIVE, 0);
}

void destroy(HWND__* w) {
    if (w->destroying) return;
    w->destroying = true;
    SendMessageA(w, WM_DESTROY, 0, 0);
    backendDestroyWindow();
    core.queue.erase(std::remove_if(core.queue.begin(), core.queue.end(), [w](const MSG& m) { return m.hwnd == w; }),
                     core.queue.end());
    core.window = nullptr;
    delete w;
    gdiDisplayChanged();
}

}  // namespace

// ---- Services for the GDI and the backends ----------------------------------

Surface* coreDisplaySurface(HWND window) {
    if (!window) return backendSurface(false);
    return live(window) ? backendSurface(true) : nullptr;
}

bool coreIsWindow(HWND window) { return live(window) != nullptr; }

int coreDispatchDepth() { return core.dispatchDepth; }

void corePostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (core.window) post(core.window, message, wParam, lParam);
}

void corePostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) { post(nullptr, message, wParam, lParam); }

LRESULT coreSendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return core.window ? SendMessageA(core.window, message, wParam, lParam) : 0;
}

// The pointer over the window: the window may set the cursor first, then the
// mouse message waits in the queue.
void coreMouseInput(UINT message, int x, int y) {
    if (!core.window) return;
    SendMessageA(core.window, WM_SETCURSOR, (WPARAM)core.window, MAKELPARAM(HTCLIENT, message));
    post(core.window, message, 0, MAKELPARAM(x, y));
}

void coreActivate(bool active) {
    if (!core.window) return;
    setActive(core.window, active);
    if (core.window) SendMessageA(core.window, WM_SETCURSOR, (WPARAM)core.window, MAKELPARAM(HTCLIENT, 0));
}

void coreInvalidate(const RECT* rect) {
    if (core.window) invalidate(core.window, rect);
}

// The window manager's close button and the system menu's close command both
// arrive as SC_CLOSE, which the default handling turns into WM_CLOSE.
void coreCloseRequest() { coreSendMessage(WM_SYSCOMMAND, SC_CLOSE, 0); }

void coreReset() {
    if (core.window) {
        backendDestroyWindow();
        delete core.window;
    }
    core = CoreState();
    gdiDisplayChanged();
}

// ---- Operations ----------------------------------------------------------------

DWORD WINAPI GetTickCount(void) {
    core.lastTick = backendTicks();
    core.tickSeen = true;
    return core.lastTick;
}

ATOM WINAPI RegisterClassA(const WNDCLASSA* wc) {
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc) return 0;
    if (std::strlen(wc->lpszClassName) >= size_t(kMaxClassName) || core.classCount == kMaxClasses) return 0;
    for (int i = 0; i < core.classCount; ++i)
        if (std::strcmp(core.classes[i].name, wc->lpszClassName) == 0) return 0;
    WindowClass& c = core.classes[core.classCount++];
    std::strcpy(c.name, wc->lpszClassName);
    c.proc = wc->lpfnWndProc;
    c.cursor = wc->hCursor;
    return ATOM(core.classCount);
}

// One top-level window at a time: that is all the presentation has.
HWND WINAPI CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD, int x, int y, int width, int height,
                            HWND, HMENU, HINSTANCE, LPVOID) {
    if (!className || core.window || width <= 0 || height <= 0) return nullptr;
    const WindowClass* c = nullptr;
    for (int i = 0; i < core.classCount; ++i)
        if (std::strcmp(core.classes[i].name, className) == 0) c = &core.classes[i];
    if (!c || !backendOpen()) return nullptr;
    if (!backendCreateWindow(windowName ? windowName : "", x, y, width, height)) return nullptr;
    HWND__* w = new (std::nothrow) HWND__();
    if (!w) {
        backendDestroyWindow();
        return nullptr;
    }
    w->proc = c->proc;
    w->classCursor = c->cursor;
    w->rect = {x, y, x + width, y + height};
    core.window = w;
    gdiDisplayChanged();
    return w;
}

// Showing a hidden window makes it the active one and leaves it all to be
// painted; UpdateWindow paints it.
BOOL WINAPI ShowWindow(HWND window, int showCommand) {
    HWND__* w = live(window);
    if (!w) return FALSE;
    bool wasVisible = w->visible;
    if (showCommand != SW_SHOW && showCommand != SW_SHOWMAXIMIZED) return wasVisible;
    w->visible = true;
    backendShowWindow(showCommand == SW_SHOWMAXIMIZED);
    if (!wasVisible) {
        invalidate(w, nullptr);
        setActive(w, true);
    }
    return wasVisible;
}

BOOL WINAPI UpdateWindow(HWND window) {
    HWND__* w = live(window);
    if (!w) return FALSE;
    if (w->hasUpdate) SendMessageA(w, WM_PAINT, 0, 0);
    return TRUE;
}

LRESULT WINAPI DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND__* w = live(window);
    if (!w) return 0;
    switch (message) {
    case WM_CLOSE: destroy(w); return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_CLOSE) SendMessageA(w, WM_CLOSE, 0, 0);
        return 0;
    case WM_SYSKEYDOWN:
        if (wParam == VK_F4 && (lParam & KF_ALTDOWN_BIT)) SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        BeginPaint(w, &paint);
        EndPaint(w, &paint);
        return 0;
    }
    case WM_SETCURSOR: SetCursor(w->classCursor); return TRUE;
    }
    return 0;
}

void WINAPI PostQuitMessage(int exitCode) {
    core.quitPosted = true;
    core.quitCode = exitCode;
}

namespace {

LRESULT callProcedure(HWND__* w, UINT message, WPARAM wParam, LPARAM lParam) {
    ++core.dispatchDepth;
    LRESULT result = w->proc(w, message, wParam, lParam);
    --core.dispatchDepth;
    return result;
}

}  // namespace

LRESULT WINAPI SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND__* w = live(window);
    return w ? callProcedure(w, message, wParam, lParam) : 0;
}

void setLoopWake(const LoopWake& wake) {
    core.wake = wake;
    core.wakeTold = true;
}

namespace {

// Nothing to take. A loop told nothing that polls again at once, with the
// tick counter where it last read it, would only spin: it sleeps until the
// counter moves on or an event comes. A loop that told us when it next has
// work sleeps until then.
void sleepUntilWork(bool told, const LoopWake& w) {
    int socket = told && w.socket != INVALID_SOCKET ? int(w.socket) : -1;
    if (told && w.untilInput) backendWait(true, 0, socket, w.writable);
    else if (told && int32_t(w.tick - backendTicks()) > 0) backendWait(false, w.tick, socket, w.writable);
    else if (!told && core.tickSeen && backendTicks() == core.lastTick)
        backendWait(false, core.lastTick + 1, -1, false);
}

}  // namespace

// Posted and input messages first, then the quit message, then a paint for a
// pending update; with none of them, the sleep above.
BOOL WINAPI PeekMessageA(LPMSG msg, HWND, UINT, UINT, UINT removeFlags) {
    if (!msg) return FALSE;
    bool told = core.wakeTold;
    core.wakeTold = false;
    backendPollEvents();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    if (!core.queue.empty()) {
        *msg = core.queue.front();
        if (remove) core.queue.pop_front();
        return TRUE;
    }
    if (core.quitPosted) {
        *msg = MSG{};
        msg->message = WM_QUIT;
        msg->wParam = WPARAM(core.quitCode);
        msg->time = backendTicks();
        if (remove) core.quitPosted = false;
        return TRUE;
    }
    if (core.window && core.window->hasUpdate) {
        *msg = MSG{};
        msg->hwnd = core.window;
        msg->message = WM_PAINT;
        msg->time = backendTicks();
        return TRUE;
    }
    sleepUntilWork(told, core.wake);
    return FALSE;
}

// Character messages are not used by anything; keys keep their key messages.
BOOL WINAPI TranslateMessage(const MSG*) { return FALSE; }

LRESULT WINAPI DispatchMessageA(const MSG* msg) {
    if (!msg) return 0;
    HWND__* w = live(msg->hwnd);
    return w ? callProcedure(w, msg->message, msg->wParam, msg->lParam) : 0;
}

HCURSOR WINAPI LoadCursorA(HINSTANCE, LPCSTR name) { return name == IDC_ARROW ? &arrowCursor : nullptr; }

HICON WINAPI LoadIconA(HINSTANCE, LPCSTR name) { return name == IDI_APPLICATION ? &applicationIcon : nullptr; }

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
    HCURSOR previous = core.cursor;
    core.cursor = cursor;
    backendSetCursorVisible(cursor != nullptr);
    return previous;
}

int WINAPI GetSystemMetrics(int index) {
    if ((index != SM_CXSCREEN && index != SM_CYSCREEN) || !backendOpen()) return 0;
    int width = 0, height = 0;
    backendScreenSize(&width, &height);
    return index == SM_CXSCREEN ? width : height;
}

BOOL WINAPI GetWindowRect(HWND window, LPRECT rect) {
    HWND__* w = live(window);
    if (!w || !rect) return FALSE;
    *rect = w->rect;
    return TRUE;
}

// ---- Window and screen device contexts ----------------------------------------

HDC WINAPI GetDC(HWND window) {
    if (window && !live(window)) return nullptr;
    return gdiCreateDisplayDC(window, nullptr);
}

int WINAPI ReleaseDC(HWND, HDC dc) { return gdiReleaseDisplayDC(dc) ? 1 : 0; }

// The context of a paint draws only inside the update rectangle, which the
// paint validates.
HDC WINAPI BeginPaint(HWND window, LPPAINTSTRUCT paint) {
    HWND__* w = live(window);
    if (!w || !paint) return nullptr;
    *paint = PAINTSTRUCT{};
    paint->rcPaint = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    bool erase = w->hasUpdate && w->erase;
    w->hasUpdate = false;
    w->erase = false;
    paint->hdc = gdiCreateDisplayDC(w, &paint->rcPaint);
    if (erase) paint->fErase = SendMessageA(w, WM_ERASEBKGND, (WPARAM)paint->hdc, 0) ? FALSE : TRUE;
    return paint->hdc;
}

BOOL WINAPI EndPaint(HWND, const PAINTSTRUCT* paint) { return paint && gdiReleaseDisplayDC(paint->hdc) ? TRUE : FALSE; }

bool pictureFileSize(const char* path, int* width, int* height) { return bmpFileSize(path, width, height); }
