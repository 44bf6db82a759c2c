// scaler.h - shows the logical screen the program draws on a display of
// another size: scaled to fill it with its aspect ratio kept, centred, the
// rest black. Used by the display backends only.
//
// Every display pixel is a fixed function of the logical pixels around it,
// read through tables made once per layout, so rescaling only the display
// pixels under a changed logical rectangle leaves the display exactly as a
// scale of the whole screen would.
#pragma once

#include "core.h"
#include "display.h"

// The instructions the rows are computed with; all give the same pixels.
enum ScalerPath { kScalerPortable, kScalerSse2, kScalerAvx2 };

struct Scaler {
    int logicalWidth, logicalHeight;
    int displayWidth, displayHeight;
    RECT picture;     // where the logical screen lands on the display
    bool copy;        // one logical pixel a display pixel: rows are copied
    bool nearest;     // nearest neighbour: asked for, or a whole-number factor
    ScalerPath path;  // the best this processor has; tests may choose a lower one
    // Smooth and shrunk down the screen: each display row is computed from
    // its two logical rows in one go, not from rows filtered across first.
    bool fused;
    // Display columns and rows that a logical column or row reaches:
    // logical [x0, x1) touches display [columnBegin[x0], columnEnd[x1]).
    int* columnBegin;
    int* columnEnd;
    int* rowBegin;
    int* rowEnd;
    // For each display column of the picture (index X - picture.left): the
    // logical column it reads, and with the smooth filter the weight of the
    // column after it in 128ths (0 to 128), once in each of four 16-bit
    // lanes. The same for the rows, the weight in a plain int.
    int* sourceColumn;
    uint64_t* columnWeight;
    int16_t* columnPairs;   // (128 - weight, weight), four times
    uint64_t* columnBytes;  // the same in bytes
    int* sourceRow;
    int* rowWeight;
    // Two logical rows filtered across (15 bits a channel), one display row
    // of the picture long each, and which rows they hold within a pass.
    uint16_t* filtered[2];
    int filteredRow[2];
    // Passes of at least streamFrom display pixels write whole lines of the
    // display with streaming stores (the display is read next by another
    // process, not by us); whether the pass under way does.
    int64_t streamFrom;
    bool streaming;
    void* memory;  // the one block the tables live in
};

// Lays out a logical screen on a display; smooth (bilinear) unless nearest.
// False (and an unusable scaler) for sizes of zero or below, or without
// memory. A scaler set up again drops what it had.
bool scalerSetup(Scaler* s, int logicalWidth, int logicalHeight, int displayWidth, int displayHeight, bool nearest);
void scalerRelease(Scaler* s);
// The best path this processor runs.
ScalerPath scalerBestPath();
// The display pixels whose value depends on a logical rectangle (right,
// bottom exclusive); empty when it is off the logical screen.
RECT scalerDisplayRect(const Scaler* s, const RECT& logical);

// One display rectangle computed a band of rows at a time, so that each band
// can go to the display while the next is computed. The logical screen must
// not change during a pass.
struct ScalerPass {
    Surface logical, display;
    RECT area;  // within the picture; rows [area.top, next) are done
    LONG next;
};
ScalerPass scalerBeginPass(Scaler* s, const Surface& logical, const Surface& display, const RECT& area);
// Computes the next `rows` rows (at least one) of the pass and returns them;
// an empty rectangle once the pass is done or when the surfaces do not fit
// the layout.
RECT scalerNextBand(Scaler* s, ScalerPass* pass, int rows);
// Computes the display pixels of `area` (within the picture) from the whole
// logical screen: one pass of a single band.
void scalerRender(Scaler* s, const Surface& logical, const Surface& display, const RECT& area);
// Paints the display outside the picture black.
void scalerFillBars(const Scaler* s, const Surface& display);
// The logical pixel under a display pixel; outside the picture the nearest
// one on its edge.
POINT scalerToLogical(const Scaler* s, int x, int y);
// The layout as the program may ask for it (display.h).
DisplayPlacement scalerPlacement(const Scaler* s);
