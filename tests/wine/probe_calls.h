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

// The DIBs of a soft-edged window: a top-down 32-bit DIB section whose
// pixels are written through its bits and copied with BitBlt at (1, 1), and
// a DIB in memory drawn with SetDIBitsToDevice at (x, y) from column
// xSource, both on a white bitmap; no pixels when the section does not
// describe itself as made.
ProbeImage probeDibs(int width, int height, int x, int y, int xSource);

// The pixels of a bitmap selected into no DC: each program reads them back
// its own way.
std::vector<uint32_t> readBackPixels(HBITMAP bitmap, int width, int height);
