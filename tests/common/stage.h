// stage.h - the stage that tests and benchmarks draw on: a window covering
// the headless screen, the screen geometry and the shell's three canvases,
// as the start-up leaves them, without the program's window procedure or
// message loop.
#pragma once

#include "engine/engine.h"

// Resets the platform and the shell, makes a width x height screen with a
// window on it and the three canvases in the given colours (0x00BBGGRR).
// The window, or null when it could not be made.
HWND openHeadlessStage(int width, int height, COLORREF colourA = kWhite, COLORREF colourB = kWhite,
                       COLORREF colourC = kWhite);
