// pixman_scaler.h - the first scaler, kept as the reference that the
// platform's scaler is tested and measured against: pixman's bilinear or
// nearest filter, edges padded, one transform for the whole display.
#pragma once

#include "platform/scaler.h"

union pixman_image;

struct PixmanScaler {
    pixman_image* source;
    pixman_image* target;
};

// Images over the two surfaces, laid out as `layout` lays out the screen.
bool pixmanSetup(PixmanScaler* p, const Scaler& layout, const Surface& logical, const Surface& display);
void pixmanRelease(PixmanScaler* p);
// The display pixels of `area` (within the picture).
void pixmanRender(PixmanScaler* p, const RECT& area);
