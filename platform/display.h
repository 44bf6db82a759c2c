// display.h - where the talk's screen lies on the display, for what comes
// in the display's coordinates: the pointer, which the platform maps before
// the program sees it, and an eye tracker's gaze (a tracker is calibrated on
// the whole display), which the live gaze source maps with the same
// function.
#pragma once

#include "platform.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

// The talk's screen, talkWidth x talkHeight pixels, shown on a display of
// displayWidth x displayHeight at `picture` (right, bottom exclusive); the
// rest of the display is black bars.
struct DisplayPlacement {
    int displayWidth, displayHeight;
    int talkWidth, talkHeight;
    RECT picture;
};

// The talk's pixel shown at a point of the display, given in display pixels
// with their fractions (the centre of display pixel x is x + 0.5). On the
// bars and beyond the display: the nearest pixel on the talk's edge.
inline POINT displayToTalk(const DisplayPlacement& p, double x, double y) {
    auto map = [](double v, LONG offset, LONG shown, int talk) {
        if (shown <= 0 || talk <= 0) return LONG(0);
        double at = std::floor((v - double(offset)) * double(talk) / double(shown));
        // NaN and both infinities end on an edge too.
        if (!(at >= 0)) return LONG(0);
        return at >= double(talk - 1) ? LONG(talk - 1) : LONG(at);
    };
    return {map(x, p.picture.left, p.picture.right - p.picture.left, p.talkWidth),
            map(y, p.picture.top, p.picture.bottom - p.picture.top, p.talkHeight)};
}

// The talk's screen scaled to fill a display with its aspect ratio kept:
// the whole width or the whole height, centred, the rest black bars.
inline DisplayPlacement fitOnDisplay(int talkWidth, int talkHeight, int displayWidth, int displayHeight) {
    int64_t w = talkWidth, h = talkHeight, dw = displayWidth, dh = displayHeight;
    int64_t shownW = dw, shownH = dh;
    if (w > 0 && h > 0) {
        if (dw * h <= dh * w) shownH = std::clamp<int64_t>((2 * h * dw + w) / (2 * w), 1, std::max<int64_t>(dh, 1));
        else shownW = std::clamp<int64_t>((2 * w * dh + h) / (2 * h), 1, std::max<int64_t>(dw, 1));
    }
    LONG left = LONG((dw - shownW) / 2), top = LONG((dh - shownH) / 2);
    return {displayWidth, displayHeight, talkWidth, talkHeight, {left, top, left + LONG(shownW), top + LONG(shownH)}};
}

// How the talk lies on the display now: as the display backend (on
// Windows the window's presentation, platform/win_scaled.h) scales it, or,
// before there is a window, the talk's screen on a display of its own size.
DisplayPlacement displayPlacement();

// The width and height of a bitmap file whose headers LoadImageA would
// accept; false when it cannot be read or is no such file.
bool pictureFileSize(const char* path, int* width, int* height);
