// engine_internal.h - the gaze window's record and the steps of its redraw,
// for the engine itself and for the tests and benchmarks that look inside it.
#pragma once

#include "engine/engine.h"

enum DrawState {
    kNeedsBackground = 1,   // the whole screen must first be repainted from outsideCanvas
    kWindowShown = 2,       // the window is on screen in oldRect
    kNeedsWholeWindow = 3,  // the background is on screen; the window must be drawn whole
};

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
