// engine.h - the gaze window: a circle centred on the gaze that shows one
// canvas while the rest of the screen shows another, redrawn incrementally
// when it moves. A slide may instead give levels: several windows of other
// shapes nested about the gaze, each with its own image and a soft edge.
#pragma once

#include "state/state.h"

constexpr int kNoGaze = -32768;
// Rows of the row tables. A configured width or height above this is clamped
// to it (and below 0 to 0): the window stays a circle of at most kMaxRows.
constexpr int kMaxRows = 1000;
// Gaze coordinates beyond this are taken as this: far off any screen, and it
// keeps every box and mirror sum of the engine within 32 bits.
constexpr int kGazeLimit = 1 << 28;

// ---- Shapes, soft edges and levels -------------------------------------------------

// A level's outline: the ellipse inscribed in its box (a circle: width x
// width), or the box itself. A pixel is inside when its centre is.
enum WindowShape : int { kShapeCircle = 0, kShapeEllipse = 1, kShapeRectangle = 2 };
// How the inner image's weight rises across a soft edge, from 0 at the
// outline to full at the band's inner side: a raised cosine, a straight
// line, or a Gaussian with the outline at three standard deviations.
enum EdgeProfile : int { kEdgeCosine = 0, kEdgeLinear = 1, kEdgeGaussian = 2 };

// Widest soft edge, in pixels.
constexpr int kMaxEdge = 200;
// Levels of a layout: up to four with an outline, and the last one.
constexpr int kMaxLevels = 5;

// One level: its image in kPhaseA and in kPhaseB and, for every level but
// the last, its outline: shape, box (0 to kMaxRows each way; a circle's
// diameter is width), and the soft edge's band inside the outline (0 for a
// hard edge, up to kMaxEdge) with its profile.
struct GazeLevel {
    Canvas canvasA, canvasB;
    WindowShape shape;
    int width, height;
    int edge;
    EdgeProfile profile;
};

// The gaze window as levels from the inside out, every outline centred on
// the held gaze plus the offset. The last level fills the rest of the
// screen. Where soft bands overlap, each level is blended over what the
// levels outside it give. Two levels with a hard edge are the described
// window; one level is a screen without a window.
struct GazeLayout {
    int levelCount;  // 1 to kMaxLevels
    GazeLevel levels[kMaxLevels];
    int xOffset, yOffset;
    int deadZone;
};

// The layout of the described window: the ellipse inscribed in width x
// height (a circle when they are equal), hard-edged, over the outside.
GazeLayout plainGazeLayout(int width, int height, Canvas insideCanvasA, Canvas insideCanvasB, Canvas outsideCanvasA,
                           Canvas outsideCanvasB, int deadZone);

// ---- Per slide and per frame ---------------------------------------------------------

// Once per slide activation, after its images are loaded: the window's size,
// its offset from the gaze, the canvases inside and outside it in kPhaseA and
// kPhaseB, the window drawn on, the screen, the dead zone's half-width and the
// slide's replayMode (a scanpath slide gets its background at once).
void configureGazeWindow(int width, int height, int xOffset, int yOffset, Canvas insideCanvasA, Canvas insideCanvasB,
                         Canvas outsideCanvasA, Canvas outsideCanvasB, HWND targetWindow, RECT screenRect, int deadZone,
                         int replayMode);
// The same for any layout. Values out of range are clamped to it (levels,
// sizes, edges; an unknown shape is an ellipse, an unknown profile the
// cosine). A layout with soft edges or more than two levels blends from the
// canvases' pixels: they must be top-down 32-bit DIB sections (createCanvas
// makes them so); with a canvas that is not, only the background is drawn.
void configureGazeLayout(const GazeLayout& layout, HWND targetWindow, RECT screenRect, int replayMode);
// Once per frame tick: the gaze in screen pixels and the flicker phase.
void updateGazeWindow(int x, int y, Phase phase);
// A canvas has changed within these boxes (right and bottom exclusive, as
// RECT has them): shows the change where the screen shows the canvas,
// outside the window (the boxes but for the window's pixels, copied in one
// drawing) or inside it (the window drawn again whole). Nothing before the
// first update or in a blank phase, whose next image phase repaints the
// whole screen anyway.
void repaintCanvasRects(Canvas canvas, const RECT* boxes, int count);
// The next update repaints the whole screen from the phase's canvases (white
// in a blank phase) and draws the window whole where it is held: after
// something else covered the screen.
void repaintGazeWindow();
// The canvas shown outside the window by the phase last drawn: what
// configureGazeWindow copies to the screen at once for a scanpath slide.
Canvas lastOutsideCanvas();
// The record as the program starts it: nothing configured.
void resetGazeWindow();
// Paints the whole window in one colour; nothing without a window. A blank
// phase is painted with it, and the slides whiten the screen with it.
void paintWholeWindow(HWND window, COLORREF colour);
