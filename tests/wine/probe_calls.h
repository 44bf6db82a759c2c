// probe_calls.h - the drawing calls of the GDI comparison, written once
// against platform/platform.h: gdi_probe.exe makes them through the system's
// GDI (under Wine, Wine's), wine_check through our software GDI.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <vector>

// Pixels 0x00RRGGBB, top row first; no pixels when the call could not be made.
struct ProbeImage {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;
};

// The file loaded as a slide loads an image, copied into a white
// screen-compatible bitmap of its size.
ProbeImage probeBitmap(const char* file);
// A solid pen line in the scanpath's colour across a white bitmap.
ProbeImage probeLine(int width, int height, int x0, int y0, int x1, int y1, int penWidth);
// Rectangle with the stock white brush and pen, for each group of four
// corners, on a black bitmap.
ProbeImage probeRectangles(int width, int height, const int* corners, int count);

// The pixels of a bitmap selected into no DC: each program reads them back
// its own way.
std::vector<uint32_t> readBackPixels(HBITMAP bitmap, int width, int height);
