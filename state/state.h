// state.h - the records that more than one layer reads or writes, and the
// types and constants they are made of. Data only: the code that writes
// each field lives in the layer that owns it (docs/design.md says who).
#pragma once

#include "platform/platform.h"

#include <cstdint>

// A screen-sized bitmap compatible with the screen (created by createCanvas).
typedef HBITMAP Canvas;

// Every fill is white, painted palette-relative (on a palette screen the
// nearest colour, not a dither pattern).
constexpr COLORREF kWhite = 0xFFFFFF;
constexpr COLORREF kPaletteRelative = 0x02000000;

// Where a slide's gaze comes from (its replayMode).
constexpr int kReplayMouse = 0;
constexpr int kReplayOnce = 1;
constexpr int kReplayLoop = 2;
constexpr int kReplayScanpath = 3;

// Flicker phase, advanced by the frame tick.
enum Phase { kPhaseA = 0, kBlankAfterA = 1, kPhaseB = 2, kBlankAfterB = 3 };

// The shell's record: written by openPresentation and the window procedure;
// the slides read the window, the screen and the canvases.
struct ShellState {
    HWND mainWindow;  // null before creation and from WM_DESTROY on
    bool windowActive;
    HCURSOR arrowCursor;
    int mouseX, mouseY;  // last pointer position, unsigned 16-bit words
    RECT screenRect;     // 0, 0, screen width, screen height
    int canvasWidth, canvasHeight;
    Canvas canvasA, canvasB, canvasC;
    uint64_t frameTicks;  // frame ticks run so far, for tests and measurements
};
extern ShellState shell;

// Flicker timer: reset by configureSlide, advanced by frameTick; a looping
// replay restarts it (sets slideStartTime anew) at each start over. A phase
// ends phaseDeadline ms after slideStartTime.
struct FlickerTimer {
    Phase phase;
    uint32_t slideStartTime;
    uint32_t phaseDeadline;
    // How long each phase lasts, by Phase: the described durations below,
    // or a talk file's flicker_ms; a blank of 0 ms is left out.
    uint32_t phaseMs[4];
};
extern FlickerTimer flicker;

constexpr uint32_t kImagePhaseMs = 1000;
constexpr uint32_t kBlankPhaseMs = 100;
// configureSlide starts every slide's first phase with this deadline.
constexpr uint32_t kFirstPhaseDeadlineMs = 1000;

constexpr int kRecordingNameSize = 164;

// What stays in force while a slide is shown: written whole by
// configureSlide, read by the frame tick and the replay.
struct ActiveSlide {
    int mode;
    int replayMode;  // the replay sets it to 0 once it has drawn a scanpath
    int variant;
    char recordingName[kRecordingNameSize];
    Canvas scanpathCanvas;  // canvas shown outside the window in kPhaseA
};
extern ActiveSlide activeSlide;
