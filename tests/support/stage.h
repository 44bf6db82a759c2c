// stage.h - the stage that tests and benchmarks draw on: the presentation
// opened on the headless screen as the start-up opens it, with a window
// procedure that does only the default handling, and no message loop.
#pragma once

#include "engine/engine.h"

// Makes a width x height screen, opens the presentation on it and fills the
// three canvases in the given colours (0x00BBGGRR).
// The window, or null when it could not be made.
HWND openHeadlessStage(int width, int height, COLORREF colourA = kWhite, COLORREF colourB = kWhite,
                       COLORREF colourC = kWhite);
