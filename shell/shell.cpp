// shell.cpp - start-up, the polling message loop, the window procedure, the
// frame tick with its flicker timer, and the way out.
#include "shell/shell.h"

#include "platform/wait.h"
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
// phase entered, so boundaries stay offsets from the slide's start. A blank
// is skipped on a slide without blanks (variant 1) and where it lasts 0 ms.
void advancePhase() {
    Phase next = Phase((flicker.phase + 1) % 4);
    bool blank = next == kBlankAfterA || next == kBlankAfterB;
    if (blank && (activeSlide.variant == 1 || flicker.phaseMs[next] == 0)) next = Phase((next + 1) % 4);
    flicker.phase = next;
    flicker.phaseDeadline += flicker.phaseMs[next];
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

// Whether the frame ticks have work of their own that time moves on: a
// flicker, a replay or a scanpath still being drawn, or the tracker (its
// samples age, its connection is tried again, its log waits for the disk).
// Without it a tick only shows what input changed.
bool ticksHaveWork() {
    if (liveGaze.open || (gazeLog.visiting && gazeLog.pendingLength > 0)) return true;
    if (talkKeys.blank) return false;
    if (activeSlide.mode & kModeFlicker) return true;
    if (activeSlide.replayMode == kReplayScanpath) return true;
    return (activeSlide.replayMode == kReplayOnce || activeSlide.replayMode == kReplayLoop) && recording.isOpen;
}

// The window follows the pointer or the tracker, not a recording, and is shown.
bool followsInput() { return !talkKeys.blank && activeSlide.replayMode <= kReplayMouse; }

// Input that came within the millisecond of the last frame tick, drawn at
// once rather than at the next tick: the gaze as the tick chooses it on a
// slide that follows the mouse. The flicker and the replays keep to their
// ticks.
void followInput() {
    std::optional<GazePoint> live = tickLiveGaze();
    followTracker();
    int x = shell.mouseX, y = shell.mouseY;
    if (live) {
        x = live->x;
        y = live->y;
    }
    updateGazeWindow(x, y, flicker.phase);
}

// What ends the loop's next sleep when nothing is queued: the next
// millisecond while a tick is to come (it has something to show, or time
// moves the slide on); else input alone, or the presenter's window's next
// fill. Where the window follows the tracker, its samples too.
LoopWake loopWake(uint32_t now, uint32_t lastTick, bool toShow) {
    LoopWake wake = {false, lastTick + 1, INVALID_SOCKET, false};
    if (!toShow && !ticksHaveWork()) {
        std::optional<uint32_t> presenterDue = presenterDueIn(now);
        if (presenterDue) wake.tick = now + *presenterDue;
        else wake.untilInput = true;
    }
    if (!toShow && followsInput() && drawsInputAtOnce()) wake.socket = liveGazeSocket(&wake.writable);
    return wake;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
#ifdef _WIN32
    // Elsewhere main() has read the command line and set the screen before.
    if (int status = prepareStart(__argc, __argv); status >= 0) return status;
    int width, height;
    startScreenSize(&width, &height);
    scaledSetLogicalScreen(width, height, startOptions.nearestScale);
#endif
    if (!openPresentation(instance, mainWindowProc, "Marvido Demo Application", 0, 0)) return -1;
    currentSection = startOptions.startGiven ? startOptions.startSection : kTitleSlide.section;
    currentSlide = startOptions.startGiven ? startOptions.startSlide : kTitleSlide.slide;
    showSlide();
    slideShown();
    if (startOptions.presenter) openPresenter();

    bool ticked = false;
    uint32_t lastTick = 0;
    // Since the last frame tick: a message handled, whose effect the next
    // tick shows, and a pointer move not drawn yet.
    bool unshown = false, moved = false;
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
            if (msg.message == WM_MOUSEMOVE) moved = true;
            else unshown = true;
        }
        if (!shell.mainWindow) continue;
        uint32_t now = GetTickCount();
        if (!ticked || now - lastTick >= 1) {
            ticked = true;
            lastTick = now;
            unshown = moved = false;
            frameTick(shell.mouseX, shell.mouseY);
            // The rest of the millisecond is idle time.
            gazeLogIdle(now);
        } else if (!unshown && drawsInputAtOnce() && followsInput() && (moved || (!handled && liveGaze.open))) {
            // Input in the millisecond of the last tick: a pointer move, or
            // what woke a pass without a message, the tracker's socket.
            moved = false;
            followInput();
        }
        // Idle time: no message waited.
        if (!handled) presenterIdle(now);
        setLoopWake(loopWake(now, lastTick, unshown || moved));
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
