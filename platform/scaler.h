// scaler.h - shows the logical screen the program draws on a display of
// another size: scaled to fill it with its aspect ratio kept, centred, the
// rest black. Used by the display backends only.
//
// Every display pixel is a fixed function of the logical pixels around it,
// so rescaling only the display pixels under a changed logical rectangle
// leaves the display exactly as a scale of the whole screen would.
#pragma once

#include "core.h"

union pixman_image;

struct Scaler {
    int logicalWidth, logicalHeight;
    int displayWidth, displayHeight;
    RECT picture;  // where the logical screen lands on the display
    bool copy;     // one logical pixel a display pixel: rows are copied
    bool nearest;  // nearest neighbour: asked for, or a whole-number factor
    // Display columns and rows that a logical column or row reaches:
    // logical [x0, x1) touches display [columnBegin[x0], columnEnd[x1]).
    int* columnBegin;
    int* columnEnd;
    int* rowBegin;
    int* rowEnd;
    // The surfaces the pixman images were made for.
    pixman_image* source;
    pixman_image* target;
    const uint32_t* sourcePixels;
    const uint32_t* targetPixels;
};

// Lays out a logical screen on a display; smooth (bilinear) unless nearest.
// False (and an unusable scaler) for sizes of zero or below, or without
// memory. A scaler set up again drops what it had.
bool scalerSetup(Scaler* s, int logicalWidth, int logicalHeight, int displayWidth, int displayHeight, bool nearest);
void scalerRelease(Scaler* s);
// The display pixels whose value depends on a logical rectangle (right,
// bottom exclusive); empty when it is off the logical screen.
RECT scalerDisplayRect(const Scaler* s, const RECT& logical);
// Computes the display pixels of `area` (within the picture) from the whole
// logical screen.
void scalerRender(Scaler* s, const Surface& logical, const Surface& display, const RECT& area);
// Paints the display outside the picture black.
void scalerFillBars(const Scaler* s, const Surface& display);
// The logical pixel under a display pixel; outside the picture the nearest
// one on its edge.
POINT scalerToLogical(const Scaler* s, int x, int y);
