// record_session.cpp - recordSlide: the presentation's start-up and loop for
// one slide, with a window procedure of its own in front of the talk's.
#include "deck/lib/record_session.h"

#include "platform/core.h"
#include "recording/live_gaze.h"
#include "recording/recording.h"
#include "shell/shell.h"

#include <optional>

namespace {

constexpr WPARAM kEscapeKey = 0x1B;
// Polls after the close before giving up on the quit message.
constexpr int kMaxPollsAfterClose = 100000;

struct Session {
    bool ended;         // a left click or Escape
    bool pointerKnown;  // the pointer has moved over the window
};
Session session;

// The gaze in the slide's pixels, or false while there is none yet: as in
// the talk, an open tracker's while its sample is fresh (frameTick has just
// read what came), else the pointer.
bool currentGaze(uint32_t now, double* x, double* y, bool* fromTracker) {
    if (std::optional<GazePoint> live = liveGazeAt(now)) {
        *x = live->x;
        *y = live->y;
        *fromTracker = true;
        return true;
    }
    if (!session.pointerKnown) return false;
    *x = shell.mouseX;
    *y = shell.mouseY;
    *fromTracker = false;
    return true;
}

// The talk's window procedure, but for the buttons and keys: no slide
// changes, a left click or Escape ends the recording, and the pointer stays
// visible so that slides without a window still show where it is.
LRESULT CALLBACK recorderWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_LBUTTONDOWN: session.ended = true; return 1;
    case WM_RBUTTONDOWN: return 1;
    case WM_KEYDOWN:
        if (wParam == kEscapeKey) session.ended = true;
        return DefWindowProcA(window, message, wParam, lParam);
    case WM_KEYUP:
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP: return DefWindowProcA(window, message, wParam, lParam);
    case WM_SETCURSOR: SetCursor(shell.arrowCursor); return 1;
    case WM_MOUSEMOVE: session.pointerKnown = true; break;
    }
    return mainWindowProc(window, message, wParam, lParam);
}

// False when the gaze has not moved since the last sample.
bool addSample(GazeTrack& track, double ms, double x, double y) {
    if (!track.samples.empty()) {
        const TrackSample& last = track.samples.back();
        if (last.x == x && last.y == y) return false;
    }
    track.samples.push_back({ms, x, y});
    return true;
}

// The loop of the talk, one frame tick a millisecond, taking the gaze in
// every tick in which it moved, until a left click or Escape; false when the
// window was closed first. (x, y) is where the gaze was last.
bool sampleUntilEnd(uint32_t start, RecordedSession* result, double* x, double* y) {
    bool ticked = false;
    uint32_t lastTick = 0;
    while (!session.ended) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return false;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!shell.mainWindow) continue;
        uint32_t now = GetTickCount();
        if (ticked && now - lastTick < 1) continue;
        ticked = true;
        lastTick = now;
        frameTick(shell.mouseX, shell.mouseY);
        double ms = double(now - start);
        if (ms > kMaxTrackMs) break;
        // Freshness at a time no earlier than the tick's own read of the tracker.
        bool fromTracker = false;
        if (currentGaze(GetTickCount(), x, y, &fromTracker) && addSample(result->track, ms, *x, *y))
            result->trackerSamples += fromTracker;
    }
    return true;
}

// Ends the presentation as a close would, and waits for its quit message.
void endSession() {
    closePresentation();
    for (int i = 0; i < kMaxPollsAfterClose; ++i) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == WM_QUIT) break;
    }
}

}  // namespace

bool recordSlide(SlideRef slide, int width, int height, RecordedSession* result, std::string* error) {
    *result = RecordedSession();
    const SlideSpec* row = slideScript(slide.section, slide.slide);
    if (!row) {
        *error = "there is no such slide";
        return false;
    }
    session = Session();
    // The deck's size from the top-left corner, as the talk draws it.
    if (!openPresentation(nullptr, recorderWindowProc, "Marvido: recording the gaze", width, height)) {
        *error = "there is no display to show the slide on (run it in a desktop session)";
        return false;
    }
    currentSection = slide.section;
    currentSlide = slide.slide;
    // The slide as the talk shows it, its gaze the pointer's.
    SlideSpec shown = *row;
    shown.recordingFile = "";
    shown.replayMode = kReplayMouse;
    activateSlideRow(shown);
    uint32_t start = flicker.slideStartTime;
    result->startTick = start;
    double x = 0, y = 0;
    if (!sampleUntilEnd(start, result, &x, &y)) {
        // Closed: the canvases are left to the program.
        closePresentation();
        result->cancelled = true;
        result->track = GazeTrack();
        return true;
    }
    // The end of the recording, where the gaze was last.
    if (!result->track.samples.empty()) {
        double end = double(GetTickCount() - start);
        if (end <= result->track.samples.back().ms) end = result->track.samples.back().ms + 1;
        result->track.samples.push_back({end, x, y});
    }
    endSession();
    if (result->track.samples.empty()) {
        *error = liveGaze.open ? "the pointer never moved over the window and the tracker sent no gaze: nothing was "
                                 "recorded"
                               : "the pointer never moved over the window: nothing was recorded";
        return false;
    }
    return true;
}
