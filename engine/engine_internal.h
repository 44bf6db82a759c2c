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

// A blend's weight of the inner image, 0 to kFullWeight: each channel is
// (inner * w + outer * (kFullWeight - w) + 128) >> 8.
constexpr int kFullWeight = 256;
constexpr int kMaxBorders = kMaxLevels - 1;
// Columns of weight 0 kept on each side of a box's weights.
constexpr int kWeightPad = 32;

// The outline of one level but the last, as the layered redraw uses it.
struct LevelBorder {
    int width, height;
    // Per row i of the box, in box columns: the outline from outerLeft[i]
    // to outerRight[i] (the pixels whose centres lie in the shape), and
    // within it the part of full weight, solidLeft[i] to solidRight[i]
    // (none when solidLeft[i] > solidRight[i]).
    int outerLeft[kMaxRows], outerRight[kMaxRows];
    int solidLeft[kMaxRows], solidRight[kMaxRows];
    // width x height weights, rows weightStride apart, with kWeightPad
    // columns more on each side; 0 outside the outline.
    const uint16_t* weights;
    int weightStride;
    WindowRect newBox, oldBox;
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

    // Levels with soft edges or more than two of them: drawn by blending
    // (levels.cpp) instead of the row tables and strips above. newRect and
    // oldRect then hold the box around every outline; width and height its
    // size.
    bool layered;
    int levelCount;
    Canvas levelCanvasA[kMaxLevels], levelCanvasB[kMaxLevels];
    Canvas levelCanvas[kMaxLevels];  // chosen by the last phase change
    LevelBorder borders[kMaxBorders];
};

extern GazeWindow gazeWindow;

// For measurements of the running program only (bench/soft_marvido.cpp):
// every window configureGazeWindow makes that is at least four times as
// wide gets this soft edge; 0, as the program leaves it, draws the
// described window.
struct EngineHooks {
    int softEdge;
};
extern EngineHooks engineHooks;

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

// The pixels of a shape's outline per row of its box: its row tables.
void shapeRows(WindowShape shape, int width, int height, int* left, int* right);

// ---- Layered drawing (levels.cpp) ----------------------------------------------------

// A level's outline, weights and rows, for the given shape, box, edge and
// profile; the weights are computed once per such size and kept.
void buildLevelBorder(int slot, WindowShape shape, int width, int height, int edge, EdgeProfile profile);
// The buffer, rows of the screen's width, that blended pixels are put
// together in before they are drawn; false when it cannot be had.
bool prepareBlendBuffer(int width);
void releaseBlendBuffer();
// Every level's outline drawn whole at the borders' new boxes.
void drawLayersWhole();
// The same within the box of these inclusive corners, and the rest of the
// box copied from `around` (none: left as it is): each pixel drawn once.
void repaintLayersWithin(Canvas around, int left, int top, int right, int bottom);
// The change from the borders' old boxes to their new ones: exactly the
// pixels whose weights or side changed.
void redrawLayers();
// The blend of `count` pixels: out = inner weighted by `weights` over outer.
// `out` may be `outer`.
void blendPixels(uint32_t* out, const uint32_t* inner, const uint32_t* outer, const uint16_t* weights, int count);
// The same where `out` overlaps neither input; a little faster.
void blendPixelsApart(uint32_t* out, const uint32_t* inner, const uint32_t* outer, const uint16_t* weights,
                      int count);
