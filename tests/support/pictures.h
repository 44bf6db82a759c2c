// pictures.h - test pictures that differ at every pixel, and the gaze
// window's shape written apart from the engine, for the unit tests and the
// end-to-end programs alike.
#pragma once

#include "deck/bmp_writer/bmp_writer.h"

#include <cstdint>

// A pixel 0x00RRGGBB that differs from its neighbours and from other tags.
inline uint32_t patternPixel(int x, int y, uint32_t tag) {
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ tag * 2246822519u;
    h ^= h >> 13;
    return (h * 3266489917u) >> 8;
}

inline RgbImage patternImage(int width, int height, uint32_t tag) {
    RgbImage image = makeImage(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.at(x, y) = patternPixel(x, y, tag);
    return image;
}

// Whether pixel (x, y) of a box width x height lies in the inscribed ellipse:
// its centre on or inside it. Exact integer arithmetic, independent of the
// engine's row tables.
inline bool insideEllipse(int width, int height, int x, int y) {
    if (x < 0 || y < 0 || x >= width || y >= height) return false;
    int64_t dx = (2 * int64_t(x) + 1 - width) * int64_t(height);
    int64_t dy = (2 * int64_t(y) + 1 - height) * int64_t(width);
    int64_t r = int64_t(width) * height;
    return dx * dx + dy * dy <= r * r;
}
