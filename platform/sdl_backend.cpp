// sdl_backend.cpp - the real display: one borderless SDL2 window covering the
// desktop, SDL events as window messages, and a monotonic millisecond clock.
//
// The program draws on a logical screen of its own size in a buffer of ours;
// a released device context shows what it changed: those rectangles are
// scaled (or, at the display's own size, copied) into SDL's window surface,
// and only they go to the display. Since the pixels are retained, an
// exposure only shows them again, as a composited desktop does.
//
// SIGINT and SIGTERM close the window as the window manager's close button
// does; inside a message handler (the section highlight waits there for a
// second) the program then ends at once.
#include "core.h"
#include "wait.h"

#include "scaler.h"
#include "x11_shm.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/prctl.h>
#include <vector>

namespace {

// Scaled presents on X11 go out in bands, each sent to the server as soon
// as it is scaled; the server copies it while the next one is scaled. The
// first band is small, so that the server starts soon; as the scaler is
// faster than the server's copy, the bands after it can grow, and fewer
// sends (each a system call and a request) are made (see
// docs/performance.md). Display pixels a band, about.
constexpr int kFirstBandPixels = 16384;
constexpr int kLargestBandPixels = 262144;
// Where there is no X connection to sleep on, SDL's wait for events ends
// after this long at most, so that a signal is seen.
constexpr int kUnconnectedWaitMs = 50;

struct SdlState {
    bool initTried;
    bool open;
    char failure[512];
    // The logical screen asked for (0: the display's size), and its filter.
    int askedWidth, askedHeight;
    bool nearest;
    SDL_Window* window;
    std::vector<uint32_t> pixels;  // the logical screen
    Surface surface;
    // The display size the scaler is laid out for. On X11 the display is
    // an image shared with the server; elsewhere (or when the server
    // refuses to share memory) SDL's window surface, and staging holds the
    // scaled picture when that surface has a pixel format other than ours.
    int shownWidth, shownHeight;
    bool unshared;  // the shared image is not to be had: SDL's surface
    SDL_Surface* shownOn;
    Scaler scaler;
    SDL_Surface* staging;
    bool wholeDue;  // bars and picture must be drawn afresh
    std::vector<RECT> shown;
    std::vector<SDL_Rect> updates;
    SDL_Cursor* arrow;
    int cursorShown;  // -1 unknown
    int waitFd;       // the X connection, -1 when there is none to wait on
    bool closeSent;
    PresentStats stats;
    int firstBand = kFirstBandPixels;  // 0: SDL's surface
    int largestBand = kLargestBandPixels;
};
SdlState sdl = {};

volatile std::sig_atomic_t signalled = 0;

void onSignal(int number) {
    // A second signal while the first is handled ends the program as usual.
    if (signalled) {
        std::signal(number, SIG_DFL);
        std::raise(number);
        return;
    }
    signalled = number;
}

void catchSignals() {
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Outside a handler the loop takes the quit message next; inside one (a
// slide's activation, the section highlight) nothing would look for it for a
// while, so the program ends there, its window closed and display released.
void handleSignal() {
    if (!signalled || sdl.closeSent) return;
    sdl.closeSent = true;
    coreCloseRequest();
    if (coreDispatchDepth() > 0) {
        backendClose();
        std::exit(0);
    }
}

bool isOurFormat(const SDL_Surface* s) {
    return s->format->BytesPerPixel == 4 && s->format->Rmask == 0xFF0000 && s->format->Gmask == 0xFF00 &&
           s->format->Bmask == 0xFF;
}

// The scaler laid out for a display of this size; the whole of it is drawn
// next.
void layOut(int width, int height) {
    sdl.shownWidth = width;
    sdl.shownHeight = height;
    scalerSetup(&sdl.scaler, sdl.surface.width, sdl.surface.height, width, height, sdl.nearest);
    sdl.wholeDue = true;
}

// The shared image, made again when the window's size changes; false when
// there is none to be had.
bool sharedTarget() {
    if (!sdl.window || sdl.unshared || sdl.firstBand == 0) return false;
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl.window, &width, &height);
    if (x11ShmIsOpen() && width == sdl.shownWidth && height == sdl.shownHeight) return true;
    if (!x11ShmOpen(sdl.window, width, height)) {
        sdl.unshared = true;
        return false;
    }
    layOut(width, height);
    return true;
}

// SDL's window surface, with the scaler laid out for its size.
SDL_Surface* sdlTarget() {
    if (!sdl.window) return nullptr;
    SDL_Surface* target = SDL_GetWindowSurface(sdl.window);
    if (!target) return nullptr;
    if (target != sdl.shownOn || target->w != sdl.shownWidth || target->h != sdl.shownHeight) {
        sdl.shownOn = target;
        layOut(target->w, target->h);
        if (sdl.staging) SDL_FreeSurface(sdl.staging);
        sdl.staging = nullptr;
        if (!isOurFormat(target))
            sdl.staging = SDL_CreateRGBSurfaceWithFormat(0, target->w, target->h, 32, SDL_PIXELFORMAT_RGB888);
    }
    return target;
}

// Whether there is a display, the scaler laid out for it.
bool displayTarget() { return sharedTarget() || sdlTarget(); }

Surface surfaceOf(SDL_Surface* s) { return {(uint32_t*)s->pixels, s->w, s->h, s->pitch / 4}; }

void presentAll() {
    sdl.wholeDue = true;
    backendPresent(nullptr, 0);
}

// Virtual-key codes of the keys the program and the default handling look at.
WPARAM virtualKey(SDL_Keycode key) {
    switch (key) {
    case SDLK_PAGEUP: return VK_PRIOR;
    case SDLK_PAGEDOWN: return VK_NEXT;
    case SDLK_LEFT: return VK_LEFT;
    case SDLK_UP: return VK_UP;
    case SDLK_RIGHT: return VK_RIGHT;
    case SDLK_DOWN: return VK_DOWN;
    case SDLK_HOME: return VK_HOME;
    case SDLK_END: return VK_END;
    case SDLK_DELETE: return VK_DELETE;
    case SDLK_KP_0: return VK_NUMPAD0;
    case SDLK_KP_PERIOD: return VK_DECIMAL;
    case SDLK_KP_ENTER: return VK_RETURN;
    // Punctuation has keys of its own on Windows, not its ASCII code
    // ('.' is 0x2E, VK_DELETE).
    case SDLK_PERIOD: return VK_OEM_PERIOD;
    case SDLK_COMMA: return VK_OEM_COMMA;
    case SDLK_BACKSPACE:
    case SDLK_TAB:
    case SDLK_RETURN:
    case SDLK_ESCAPE:
    case SDLK_SPACE: return WPARAM(key);
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return WPARAM(VK_NUMPAD0 + 1 + (key - SDLK_KP_1));
    if (key >= SDLK_F1 && key <= SDLK_F12) return WPARAM(0x70 + (key - SDLK_F1));
    if (key >= 'a' && key <= 'z') return WPARAM(key - 'a' + 'A');
    if (key >= '0' && key <= '9') return WPARAM(key);
    return 0;
}

// A held key repeats its press with the "was down" bit set, as on Windows.
void keyMessage(const SDL_KeyboardEvent& k, bool down) {
    bool alt = (k.keysym.mod & KMOD_ALT) != 0;
    UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    LPARAM flags = 1 | (alt ? LPARAM(KF_ALTDOWN_BIT) : 0) | (down ? 0 : LPARAM(3u << 30));
    if (down && k.repeat) flags |= LPARAM(KF_REPEAT_BIT);
    corePostMessage(message, virtualKey(k.keysym.sym), flags);
}

UINT buttonMessage(Uint8 button, bool down) {
    if (button == SDL_BUTTON_LEFT) return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    if (button == SDL_BUTTON_RIGHT) return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    return 0;
}

void pointerInput(UINT message, int x, int y) {
    if (displayTarget()) {
        POINT p = scalerToLogical(&sdl.scaler, x, y);
        x = p.x;
        y = p.y;
    }
    coreMouseInput(message, x, y);
}

// Without SDL_VIDEODRIVER SDL would fall back to drivers that show nothing
// (offscreen, dummy and its evdev variant): offer it every other one, in its own order. Wayland
// cannot be reached without XDG_RUNTIME_DIR, and its library would say so on
// stderr.
void realDisplaysOnly() {
    if (SDL_getenv("SDL_VIDEODRIVER")) return;
    std::string drivers;
    for (int i = 0; i < SDL_GetNumVideoDrivers(); ++i) {
        const char* name = SDL_GetVideoDriver(i);
        if (!name || !std::strcmp(name, "offscreen") || !std::strcmp(name, "dummy") || !std::strcmp(name, "evdev"))
            continue;
        if (!std::strcmp(name, "wayland") && !SDL_getenv("XDG_RUNTIME_DIR")) continue;
        if (!drivers.empty()) drivers += ',';
        drivers += name;
    }
    SDL_SetHint(SDL_HINT_VIDEODRIVER, drivers.empty() ? "none" : drivers.c_str());
}

void describeFailure(const char* what) {
    const char* display = SDL_getenv("DISPLAY");
    const char* driver = SDL_getenv("SDL_VIDEODRIVER");
    char where[160];
    if (driver) std::snprintf(where, sizeof where, "SDL_VIDEODRIVER=%s", driver);
    else if (display) std::snprintf(where, sizeof where, "DISPLAY=%s", display);
    else std::snprintf(where, sizeof where, "DISPLAY is not set");
    std::snprintf(sdl.failure, sizeof sdl.failure, "%s (%s): %s", what, where, SDL_GetError());
}

// The X connection's socket, to sleep on until input comes.
int connectionOf(SDL_Window* window) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11)
        return ConnectionNumber(info.info.x11.display);
#else
    (void)window;
#endif
    return -1;
}

timespec monotonicNow() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t;
}

}  // namespace

void backendSetLogicalScreen(int width, int height, bool nearest) {
    sdl.askedWidth = width > 0 && height > 0 ? width : 0;
    sdl.askedHeight = width > 0 && height > 0 ? height : 0;
    sdl.nearest = nearest;
}

bool backendOpen() {
    if (!sdl.initTried) {
        sdl.initTried = true;
        sdl.cursorShown = -1;
        sdl.waitFd = -1;
        catchSignals();
        // Wakes from the wait between ticks come within microseconds of the
        // millisecond boundary rather than the default 50.
        prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
        // Small updates: SDL's accelerated framebuffer copies the whole window
        // through a texture for each one; the plain one copies only the
        // rectangles (see docs/performance.md).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        // A click that comes with the focus (during start-up, say) is a click.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        realDisplaysOnly();
        sdl.open = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
        if (!sdl.open) describeFailure("cannot open a display");
    }
    return sdl.open;
}

const char* backendFailure() { return sdl.failure[0] ? sdl.failure : "cannot open a display"; }

void backendClose() {
    backendDestroyWindow();
    scalerRelease(&sdl.scaler);
    if (sdl.arrow) SDL_FreeCursor(sdl.arrow);
    sdl.arrow = nullptr;
    if (sdl.open) SDL_Quit();
    sdl.open = false;
}

DisplayPlacement displayPlacement() {
    if (sdl.window && displayTarget() && sdl.scaler.memory) return scalerPlacement(&sdl.scaler);
    int width, height;
    backendScreenSize(&width, &height);
    return {width, height, width, height, {0, 0, width, height}};
}

void backendScreenSize(int* width, int* height) {
    if (sdl.askedWidth > 0) {
        *width = sdl.askedWidth;
        *height = sdl.askedHeight;
        return;
    }
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        *width = *height = 0;
        return;
    }
    *width = mode.w;
    *height = mode.h;
}

// The window covers the display whatever the logical screen's size; without
// a window manager to make it full screen, it is made the desktop's size.
bool backendCreateWindow(const char* title, int x, int y, int width, int height) {
    SDL_DisplayMode mode;
    int shownWidth = width, shownHeight = height;
    if (SDL_GetDesktopDisplayMode(0, &mode) == 0) shownWidth = mode.w, shownHeight = mode.h;
    sdl.window = SDL_CreateWindow(title, x, y, shownWidth, shownHeight,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!sdl.window) {
        describeFailure("cannot create the window");
        return false;
    }
    sdl.pixels.assign(size_t(width) * size_t(height), 0);
    sdl.surface = {sdl.pixels.data(), width, height, width};
    sdl.shownOn = nullptr;
    sdl.shownWidth = sdl.shownHeight = 0;
    sdl.waitFd = connectionOf(sdl.window);
    return true;
}

void backendDestroyWindow() {
    x11ShmClose();
    if (sdl.staging) SDL_FreeSurface(sdl.staging);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    sdl.staging = nullptr;
    sdl.window = nullptr;
    sdl.shownOn = nullptr;
    sdl.shownWidth = sdl.shownHeight = 0;
    sdl.unshared = false;
    sdl.pixels = {};
    sdl.surface = {nullptr, 0, 0, 0};
    sdl.waitFd = -1;
}

void backendShowWindow(bool) {
    if (!sdl.window) return;
    SDL_ShowWindow(sdl.window);
    SDL_RaiseWindow(sdl.window);
}

int backendWindowDisplay() {
    int display = sdl.window ? SDL_GetWindowDisplayIndex(sdl.window) : 0;
    return display > 0 ? display : 0;
}

// Without a window there is no screen to draw on either.
Surface* backendSurface(bool) { return sdl.window ? &sdl.surface : nullptr; }

namespace {

// The display rectangles that show logical `rects` (or, when the whole is
// due, the picture), in sdl.shown. Merged before and after scaling: the
// rectangles of neighbouring rows overlap on the display by the filter's
// reach.
int displayRects(const RECT* rects, int count) {
    if (sdl.wholeDue) {
        sdl.shown.assign(1, sdl.scaler.picture);
        return 1;
    }
    sdl.shown.assign(rects, rects + count);
    int n = gdiMergeRects(sdl.shown.data(), count);
    int m = 0;
    for (int i = 0; i < n; ++i) {
        RECT r = scalerDisplayRect(&sdl.scaler, sdl.shown[i]);
        if (r.left < r.right && r.top < r.bottom) sdl.shown[m++] = r;
    }
    return gdiMergeRects(sdl.shown.data(), m);
}

void countShown(const RECT& r) {
    ++sdl.stats.rects;
    sdl.stats.pixels += int64_t(r.right - r.left) * (r.bottom - r.top);
}

// Each band goes to the server as soon as it is scaled, and the server
// copies it while the next one is scaled; rectangles smaller than a band
// are sent together. One wait at the end.
void presentShared(const RECT* rects, int count) {
    Surface display = x11ShmSurface();
    int m = displayRects(rects, count);
    if (sdl.wholeDue) {
        sdl.wholeDue = false;
        scalerFillBars(&sdl.scaler, display);
        const RECT& p = sdl.scaler.picture;
        LONG w = display.width, h = display.height;
        for (RECT bar : {RECT{0, 0, w, p.top}, RECT{0, p.bottom, w, h}, RECT{0, p.top, p.left, p.bottom},
                         RECT{p.right, p.top, w, p.bottom}})
            x11ShmPut(bar);
    }
    int64_t unsent = 0, band = sdl.firstBand;
    for (int i = 0; i < m; ++i) {
        const RECT& r = sdl.shown[i];
        LONG width = std::max<LONG>(1, r.right - r.left);
        ScalerPass pass = scalerBeginPass(&sdl.scaler, sdl.surface, display, r);
        while (true) {
            int rows = int(std::max<int64_t>(1, (band - unsent + width - 1) / width));
            RECT done = scalerNextBand(&sdl.scaler, &pass, rows);
            if (done.top >= done.bottom) break;
            x11ShmPut(done);
            unsent += int64_t(width) * (done.bottom - done.top);
            if (unsent >= band) {
                x11ShmFlush();
                unsent = 0;
                band = std::min<int64_t>(2 * band, std::max(sdl.largestBand, sdl.firstBand));
            }
        }
        countShown(r);
    }
    x11ShmSync();
    if (m > 0) ++sdl.stats.presents;
}

// All rectangles scaled, then one call: SDL puts each on the display and
// then waits once for the display to have taken them.
void presentThroughSdl(SDL_Surface* target, const RECT* rects, int count) {
    if (!isOurFormat(target) && !sdl.staging) return;
    bool locked = SDL_MUSTLOCK(target) && SDL_LockSurface(target) == 0;
    Surface display = surfaceOf(sdl.staging ? sdl.staging : target);
    sdl.updates.clear();
    int m = displayRects(rects, count);
    if (sdl.wholeDue) {
        sdl.wholeDue = false;
        scalerFillBars(&sdl.scaler, display);
        scalerRender(&sdl.scaler, sdl.surface, display, sdl.scaler.picture);
        sdl.updates.push_back({0, 0, target->w, target->h});
    } else {
        for (int i = 0; i < m; ++i) {
            const RECT& r = sdl.shown[i];
            scalerRender(&sdl.scaler, sdl.surface, display, r);
            sdl.updates.push_back({r.left, r.top, r.right - r.left, r.bottom - r.top});
        }
    }
    if (locked) SDL_UnlockSurface(target);
    if (sdl.staging)
        for (SDL_Rect& r : sdl.updates) {
            SDL_Rect to = r;
            SDL_BlitSurface(sdl.staging, &r, target, &to);
        }
    if (sdl.updates.empty()) return;
    SDL_UpdateWindowSurfaceRects(sdl.window, sdl.updates.data(), int(sdl.updates.size()));
    ++sdl.stats.presents;
    for (const SDL_Rect& r : sdl.updates) countShown({r.x, r.y, r.x + r.w, r.y + r.h});
}

}  // namespace

void backendPresent(const RECT* rects, int count) {
    if (sharedTarget()) presentShared(rects, count);
    else if (SDL_Surface* target = sdlTarget()) presentThroughSdl(target, rects, count);
}

void backendSetPresentBands(int first, int largest) {
    // Between the shared image and SDL's surface, the one taken up next
    // has to be drawn whole.
    if ((first > 0) != (sdl.firstBand > 0)) sdl.wholeDue = true;
    sdl.firstBand = std::max(first, 0);
    sdl.largestBand = std::max(largest, 0);
}

PresentStats backendPresentStats() { return sdl.stats; }

namespace {

// The window an event is about, 0 for none (keys go to the talk from any
// window of the program, so that a presenter's window drives it too).
Uint32 windowOfEvent(const SDL_Event& e) {
    switch (e.type) {
    case SDL_MOUSEMOTION: return e.motion.windowID;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: return e.button.windowID;
    case SDL_MOUSEWHEEL: return e.wheel.windowID;
    case SDL_WINDOWEVENT: return e.window.windowID;
    }
    return 0;
}

}  // namespace

void backendPollEvents() {
    handleSignal();
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        // Pointer and window events of another window of ours are its own.
        Uint32 of = windowOfEvent(e);
        if (of && sdl.window && of != SDL_GetWindowID(sdl.window)) continue;
        switch (e.type) {
        case SDL_MOUSEMOTION: pointerInput(WM_MOUSEMOVE, e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (UINT m = buttonMessage(e.button.button, e.type == SDL_MOUSEBUTTONDOWN))
                pointerInput(m, e.button.x, e.button.y);
            break;
        case SDL_KEYDOWN: keyMessage(e.key, true); break;
        case SDL_KEYUP: keyMessage(e.key, false); break;
        case SDL_QUIT: coreCloseRequest(); break;
        case SDL_WINDOWEVENT:
            switch (e.window.event) {
            case SDL_WINDOWEVENT_FOCUS_GAINED: coreActivate(true); break;
            case SDL_WINDOWEVENT_FOCUS_LOST: coreActivate(false); break;
            case SDL_WINDOWEVENT_EXPOSED:
            case SDL_WINDOWEVENT_SIZE_CHANGED: presentAll(); break;
            case SDL_WINDOWEVENT_CLOSE: coreCloseRequest(); break;
            }
            break;
        }
    }
}

// SDL's queue is empty and the X connection's input read (PollEvent pumped
// it), so the socket becoming readable is the next event. SIGINT and SIGTERM
// are held back from the check of `signalled` until the sleep itself, which
// lets them in: one that comes in between ends the sleep rather than waiting
// for input that may never come.
void backendWait(bool forever, uint32_t until, int socket, bool writable) {
    timespec now = monotonicNow();
    uint32_t nowMs = uint32_t(uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u);
    int32_t leftMs = int32_t(until - nowMs);
    if (!forever && leftMs <= 0) return;
    // To the millisecond boundary at which the counter reads `until`.
    long long leftNs = (long long)leftMs * 1000000LL - now.tv_nsec % 1000000L;
    if (sdl.waitFd < 0) {
        // No connection to wait on (not X11): SDL's own wait, a little at a
        // time, the socket read at the next tick.
        SDL_WaitEventTimeout(nullptr, forever ? kUnconnectedWaitMs : std::clamp(int(leftMs), 1, kUnconnectedWaitMs));
        return;
    }
    pollfd fds[2] = {{sdl.waitFd, POLLIN, 0}, {socket, short(writable ? POLLOUT : POLLIN), 0}};
    timespec timeout = {time_t(leftNs / 1000000000LL), long(leftNs % 1000000000LL)};
    sigset_t signals, open;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, &open);
    if (!signalled) ppoll(fds, socket >= 0 ? 2 : 1, forever ? nullptr : &timeout, &open);
    pthread_sigmask(SIG_SETMASK, &open, nullptr);
}

bool drawsInputAtOnce() { return true; }

void backendSetCursorVisible(bool visible) {
    if (visible && !sdl.arrow) {
        sdl.arrow = SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
        if (sdl.arrow) SDL_SetCursor(sdl.arrow);
    }
    if (sdl.cursorShown == int(visible)) return;
    sdl.cursorShown = int(visible);
    SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

// Milliseconds since the system started, as Windows counts them.
uint32_t backendTicks() {
    // In the loop itself the next poll closes the window, before any tick.
    if (signalled && coreDispatchDepth() > 0) handleSignal();
    timespec t = monotonicNow();
    return uint32_t(uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u);
}

bool backendTracing() { return false; }
void backendTrace(TraceOp, HBITMAP, const RECT&, const RECT&) {}
