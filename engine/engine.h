// engine.h - the gaze-contingent window: a circle centred on the gaze that
// shows one canvas while the rest of the screen shows another, redrawn
// incrementally when it moves.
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

enum DrawState {
    kNeedsBackground = 1,   // the whole screen must first be repainted from outsideCanvas
    kWindowShown = 2,       // the window is on screen in oldRect
    kNeedsWholeWindow = 3,  // the background is on screen; the window must be drawn whole
};

constexpr int kNoGaze = -32768;
// Rows of the row tables. A configured width or height above this is clamped
// to it (and below 0 to 0): the window stays a circle of at most kMaxRows.
constexpr int kMaxRows = 1000;
// Gaze coordinates beyond this are taken as this: far off any screen, and it
// keeps every box and mirror sum of the engine within 32 bits.
constexpr int kGazeLimit = 1 << 28;

// ---- Per slide and per frame ---------------------------------------------------------

// Once per slide activation, after its images are loaded: the window's size,
// its offset from the gaze, the canvases inside and outside it in kPhaseA and
// kPhaseB, the window drawn on, the screen, the dead zone's half-width and the
// slide's replayMode (a scanpath slide gets its background at once).
void configureGazeWindow(int width, int height, int xOffset, int yOffset, Canvas insideCanvasA, Canvas insideCanvasB,
                         Canvas outsideCanvasA, Canvas outsideCanvasB, HWND targetWindow, RECT screenRect, int deadZone,
                         int replayMode);
// Once per frame tick: the gaze in screen pixels and the flicker phase.
void updateGazeWindow(int x, int y, Phase phase);
// The record as the program starts it: nothing configured.
void resetGazeWindow();

// ---- The engine's record and the redraw's steps (for tests and benchmarks) -----------

// Every row yields at most two strips.
constexpr int kMaxStrips = 2 * kMaxRows;
constexpr int kBeginStrips = -1;
constexpr int kEndStrips = -2;

// A box by its inclusive corners.
struct WindowRect {
    int left, top, right, bottom;
};

struct StripRun {
    int x, width, firstRow, lastRow;  // width 0: empty
};

struct Strip {
    int x, y, width, height;
};

struct GazeWindow {
    // Configuration, written by configureGazeWindow only.
    int width, height;
    int xOffset, yOffset;
    Canvas insideCanvasA, insideCanvasB, outsideCanvasA, outsideCanvasB;
    HWND targetWindow;
    RECT screenRect;  // right and bottom are the screen's width and height
    int deadZone;

    // Selection and drawing state.
    Canvas insideCanvas, outsideCanvas;
    int lastPhase;  // -1 after configuration
    DrawState drawState;
    int heldX, heldY;
    WindowRect newRect;
    WindowRect oldRect;  // valid while drawState is kWindowShown

    // Row tables: the pixels of row i run from box left + rowLeft[i] to box
    // left + rowRight[i]; point-symmetric about the box's centre.
    int rowLeft[kMaxRows];
    int rowRight[kMaxRows];
    int rowWidth[kMaxRows];
    // The last row of the band that starts at row i: rows i to bandEnd[i]
    // all have row i's pixels.
    int bandEnd[kMaxRows];

    // Strip coalescer, live during one redrawIncrementally.
    StripRun runA, runB;
    Strip strips[kMaxStrips];
    int stripCount;
    HDC windowDC, insideDC, outsideDC;
};

extern GazeWindow gazeWindow;

// Copies the box with inclusive corners from the canvas to the same place of
// the target window.
void blitCanvasRect(Canvas canvas, int left, int top, int right, int bottom);
// Draws the whole window from insideCanvas with its box's top-left at (left, top).
void drawWholeWindow(int left, int top);
// Repaints the change from oldRect to newRect: only the pixels that change.
void redrawIncrementally();
// The strip coalescer: a row's newly covered run of pixels, and a finished strip.
void addSegment(int x, int y, int width);
void emitStrip(int x, int y, int width, int height);
