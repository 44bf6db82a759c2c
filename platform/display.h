// display.h - where the talk's screen lies on the display, for what comes
// in the display's coordinates: the pointer, which the platform maps before
// the program sees it, and an eye tracker's gaze (a tracker is calibrated on
// the whole display), which the live gaze source maps with the same
// function.
#pragma once

#include "platform.h"

#include <cmath>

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

#ifdef _WIN32

// On Windows the talk is drawn unscaled on the whole display.
inline DisplayPlacement displayPlacement() {
    int width = GetSystemMetrics(SM_CXSCREEN), height = GetSystemMetrics(SM_CYSCREEN);
    return {width, height, width, height, {0, 0, width, height}};
}

#else

// How the talk lies on the display now: as the display backend scales it,
// or, before there is a window, the talk's screen on a display of its own
// size.
DisplayPlacement displayPlacement();

#endif
