// shell.cpp - start-up, the polling message loop, the window procedure, the
// frame tick with its flicker timer, and the way out.
#include "shell/shell.h"

#include "recording/gaze_log.h"
#include "recording/live_gaze.h"
#include "recording/recording.h"
#include "shell/options.h"
#include "slides/slides.h"

#include <cstdio>

#ifdef _WIN32
#include <cstdlib>  // __argc, __argv
#endif

namespace {

// One step of the flicker schedule; the deadline grows by the length of the
// phase entered, so boundaries stay offsets from the slide's start.
void advancePhase() {
    bool blanks = activeSlide.variant != 1;
    switch (flicker.phase) {
    case kPhaseA:
        flicker.phase = blanks ? kBlankAfterA : kPhaseB;
        flicker.phaseDeadline += blanks ? kBlankPhaseMs : kImagePhaseMs;
        break;
    case kBlankAfterA:
        flicker.phase = kPhaseB;
        flicker.phaseDeadline += kImagePhaseMs;
        break;
    case kPhaseB:
        flicker.phase = blanks ? kBlankAfterB : kPhaseA;
        flicker.phaseDeadline += blanks ? kBlankPhaseMs : kImagePhaseMs;
        break;
    case kBlankAfterB:
        flicker.phase = kPhaseA;
        flicker.phaseDeadline += kImagePhaseMs;
        break;
    }
}

// White, or the blank screen's colour while it is blank.
void paintUpdate(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    HBRUSH brush = CreateSolidBrush((talkKeys.blank == kBlankBlack ? kBlack : kWhite) | kPaletteRelative);
    HGDIOBJ previous = SelectObject(dc, brush);
    // One pixel wider and taller; the paint is clipped to its update region.
    const RECT& r = paint.rcPaint;
    PatBlt(dc, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, PATCOPY);
    SelectObject(dc, previous);
    DeleteObject(brush);
    EndPaint(window, &paint);
}

// After the tracker was read: its gaze logged, and a line when it went
// quiet, was lost or is back (at most one a second), or when the log
// stopped.
void followTracker() {
    gazeLogTick(GetTickCount());
    char news[kGazeLogFolderSize + 256];
    if (takeLiveGazeNews(news, sizeof news)) std::fprintf(stderr, "marvido: %s\n", news);
    if (takeGazeLogNews(news, sizeof news)) std::fprintf(stderr, "marvido: %s\n", news);
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
#ifdef _WIN32
    // Elsewhere main() has read the command line before.
    if (int status = prepareStart(__argc, __argv); status >= 0) return status;
#endif
    if (!openPresentation(instance, mainWindowProc, "Marvido Demo Application", 0, 0)) return -1;
    currentSection = startOptions.startGiven ? startOptions.startSection : kTitleSlide.section;
    currentSlide = startOptions.startGiven ? startOptions.startSlide : kTitleSlide.slide;
    showSlide();
    slideShown();
    if (startOptions.presenter) openPresenter();

    bool ticked = false;
    uint32_t lastTick = 0;
    for (;;) {
        MSG msg;
        bool handled = PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE);
        if (handled) {
            if (msg.message == WM_QUIT) {
                closeGazeLog(GetTickCount());
                closePresenter();
                return int(msg.wParam);
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!shell.mainWindow) continue;
        uint32_t now = GetTickCount();
        if (!ticked || now - lastTick >= 1) {
            ticked = true;
            lastTick = now;
            frameTick(shell.mouseX, shell.mouseY);
            // The rest of the millisecond is idle time.
            gazeLogIdle(now);
        }
        // Idle time: no message waited.
        if (!handled) presenterIdle(now);
    }
}

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_DESTROY:
        PostQuitMessage(0);
        shell.mainWindow = nullptr;
        break;
    case WM_ACTIVATE:
        shell.windowActive = LOWORD(wParam) != 0;
        if (shell.windowActive) {
            ShowWindow(shell.mainWindow, SW_SHOWMAXIMIZED);
            UpdateWindow(shell.mainWindow);
        }
        break;
    case WM_PAINT: paintUpdate(window); return 1;
    case WM_CLOSE: PostQuitMessage(0); break;
    case WM_ERASEBKGND: return 1;
    case WM_SETCURSOR: SetCursor(shell.windowActive ? nullptr : shell.arrowCursor); return 1;
    case WM_MOUSEMOVE:
        shell.mouseX = LOWORD(lParam);
        shell.mouseY = HIWORD(lParam);
        return 0;
    case WM_LBUTTONDOWN: onLeftButtonDown(); return 1;
    case WM_RBUTTONDOWN: onRightButtonDown(); return 1;
    // Keys that step or pick; every other key gets the default handling.
    case WM_KEYDOWN:
        if (onKeyDown(wParam, lParam)) return 1;
        break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void frameTick(int x, int y) {
    ++shell.frameTicks;
    // A blank screen: nothing drawn, the slide's clocks stand; the tracker
    // is still read.
    if (talkKeys.blank) {
        tickLiveGaze();
        followTracker();
        return;
    }
    if (activeSlide.mode & kModeFlicker) {
        if (GetTickCount() - flicker.slideStartTime >= flicker.phaseDeadline) advancePhase();
    }
    // The tracker is read on every tick, so that its newest sample is at hand
    // whenever a slide follows the mouse; the mouse still steers the rest.
    std::optional<GazePoint> live = tickLiveGaze();
    followTracker();
    int gazeX = x, gazeY = y;
    if (activeSlide.replayMode == kReplayScanpath) {
        if (std::optional<GazePoint> last = drawScanpath()) {
            gazeX = last->x;
            gazeY = last->y;
        }
    } else if (activeSlide.replayMode == kReplayOnce || activeSlide.replayMode == kReplayLoop) {
        GazePoint p = advanceReplay();
        gazeX = p.x;
        gazeY = p.y;
    } else if (live) {
        gazeX = live->x;
        gazeY = live->y;
    }
    updateGazeWindow(gazeX, gazeY, flicker.phase);
}
