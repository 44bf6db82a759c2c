// sdl_backend.cpp - the real display: one borderless SDL2 window covering the
// desktop, SDL events as window messages, and a monotonic millisecond clock.
//
// The window keeps its pixels in a buffer of its own, which the software GDI
// draws into; a released device context shows what it changed by copying
// those rectangles to SDL's window surface. Since the pixels are retained, an
// exposure only shows them again, as a composited desktop does.
#include "core.h"

#include <SDL.h>

#include <ctime>
#include <vector>

namespace {

struct SdlState {
    bool initTried;
    bool open;
    SDL_Window* window;
    std::vector<uint32_t> pixels;
    Surface surface;
    SDL_Surface* retained;  // SDL's view of `pixels`
    SDL_Cursor* arrow;
    int cursorShown;  // -1 unknown
};
SdlState sdl = {false, false, nullptr, {}, {nullptr, 0, 0, 0}, nullptr, nullptr, -1};

void presentAll() {
    RECT all = {0, 0, sdl.surface.width, sdl.surface.height};
    backendPresent(&all, 1);
}

// Virtual-key codes for the keys the default handling looks at.
WPARAM virtualKey(SDL_Keycode key) {
    if (key >= SDLK_F1 && key <= SDLK_F12) return WPARAM(0x70 + (key - SDLK_F1));
    if (key >= 'a' && key <= 'z') return WPARAM(key - 'a' + 'A');
    if (key < 0x80) return WPARAM(key);
    return 0;
}

void keyMessage(const SDL_KeyboardEvent& k, bool down) {
    bool alt = (k.keysym.mod & KMOD_ALT) != 0;
    UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    LPARAM flags = 1 | (alt ? LPARAM(KF_ALTDOWN_BIT) : 0) | (down ? 0 : LPARAM(3u << 30));
    corePostMessage(message, virtualKey(k.keysym.sym), flags);
}

UINT buttonMessage(Uint8 button, bool down) {
    if (button == SDL_BUTTON_LEFT) return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
    if (button == SDL_BUTTON_RIGHT) return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
    return 0;
}

}  // namespace

bool backendOpen() {
    if (!sdl.initTried) {
        sdl.initTried = true;
        // Small updates: SDL's accelerated framebuffer copies the whole window
        // through a texture for each one; the plain one copies only the
        // rectangles (see docs/performance.md).
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        sdl.open = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
    }
    return sdl.open;
}

void backendScreenSize(int* width, int* height) {
    SDL_DisplayMode mode;
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0) {
        *width = *height = 0;
        return;
    }
    *width = mode.w;
    *height = mode.h;
}

bool backendCreateWindow(const char* title, int x, int y, int width, int height) {
    sdl.window = SDL_CreateWindow(title, x, y, width, height,
                                  SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS | SDL_WINDOW_FULLSCREEN_DESKTOP);
    if (!sdl.window) return false;
    sdl.pixels.assign(size_t(width) * size_t(height), 0);
    sdl.surface = {sdl.pixels.data(), width, height, width};
    sdl.retained =
        SDL_CreateRGBSurfaceWithFormatFrom(sdl.pixels.data(), width, height, 32, width * 4, SDL_PIXELFORMAT_RGB888);
    if (!sdl.retained) {
        SDL_DestroyWindow(sdl.window);
        sdl.window = nullptr;
        return false;
    }
    return true;
}

void backendDestroyWindow() {
    if (sdl.retained) SDL_FreeSurface(sdl.retained);
    if (sdl.window) SDL_DestroyWindow(sdl.window);
    sdl.retained = nullptr;
    sdl.window = nullptr;
    sdl.pixels = {};
    sdl.surface = {nullptr, 0, 0, 0};
}

void backendShowWindow(bool) {
    if (!sdl.window) return;
    SDL_ShowWindow(sdl.window);
    SDL_RaiseWindow(sdl.window);
}

// Without a window there is no screen to draw on either.
Surface* backendSurface(bool) { return sdl.window ? &sdl.surface : nullptr; }

void backendPresent(const RECT* rects, int count) {
    if (!sdl.window) return;
    SDL_Surface* target = SDL_GetWindowSurface(sdl.window);
    if (!target) return;
    SDL_Rect shown[64];
    int n = 0;
    for (int i = 0; i < count; ++i) {
        SDL_Rect r = {rects[i].left, rects[i].top, rects[i].right - rects[i].left, rects[i].bottom - rects[i].top};
        SDL_Rect copy = r;
        if (SDL_BlitSurface(sdl.retained, &r, target, &copy) != 0 || copy.w <= 0 || copy.h <= 0) continue;
        shown[n++] = copy;
        if (n == 64) {
            SDL_UpdateWindowSurfaceRects(sdl.window, shown, n);
            n = 0;
        }
    }
    if (n > 0) SDL_UpdateWindowSurfaceRects(sdl.window, shown, n);
}

void backendPollEvents() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        switch (e.type) {
        case SDL_MOUSEMOTION: coreMouseInput(WM_MOUSEMOVE, e.motion.x, e.motion.y); break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (UINT m = buttonMessage(e.button.button, e.type == SDL_MOUSEBUTTONDOWN))
                coreMouseInput(m, e.button.x, e.button.y);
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
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return uint32_t(uint64_t(t.tv_sec) * 1000u + uint64_t(t.tv_nsec) / 1000000u);
}

bool backendTracing() { return false; }
void backendTrace(TraceOp, HBITMAP, const RECT&, const RECT&) {}
