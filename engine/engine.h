// engine.h - the gaze-contingent window: a circle centred on the gaze that
// shows one canvas while the rest of the screen shows another, redrawn
// incrementally when it moves.
#pragma once

#include "state/state.h"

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
// A canvas has changed within the box of these inclusive corners: shows the
// change where the screen shows the canvas, outside the window or inside
// it. Nothing before the first update or in a blank phase, whose next image
// phase repaints the whole screen anyway.
void repaintCanvasRect(Canvas canvas, int left, int top, int right, int bottom);
// The next update repaints the whole screen from the phase's canvases (white
// in a blank phase) and draws the window whole where it is held: after
// something else covered the screen.
void repaintGazeWindow();
// The record as the program starts it: nothing configured.
void resetGazeWindow();
// Paints the whole window in one colour; nothing without a window. A blank
// phase is painted with it, and the slides whiten the screen with it.
void paintWholeWindow(HWND window, COLORREF colour);
