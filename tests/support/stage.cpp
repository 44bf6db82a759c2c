/*
 * Opens the presentation on a headless screen, then swaps its white canvases for ones in the
 * colours asked for.
 */
#include "tests/support/stage.h"

#include "platform/headless.h"
#include "shell/shell.h"
#include "slides/slides.h"

namespace {

LRESULT CALLBACK stageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// A canvas of another colour than the start-up's white, made the same way.
void recolour(Canvas* canvas, COLORREF colour) {
    if (colour == kWhite) return;
    // The old canvas goes first: overwriting its handle would lose the only way to free it through
    // this pointer.
    DeleteObject(*canvas);
    *canvas = createCanvas(colour);
}

}  // namespace

HWND openHeadlessStage(int width, int height, COLORREF colourA, COLORREF colourB, COLORREF colourC) {
    headlessSetScreenSize(width, height);
    if (!openPresentation(nullptr, stageWindowProc, "", width, height)) return nullptr;
    recolour(&shell.canvasA, colourA);
    recolour(&shell.canvasB, colourB);
    recolour(&shell.canvasC, colourC);
    return shell.mainWindow;
}
