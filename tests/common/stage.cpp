/*
 * Sets up a window and three canvases for drawing without the program's own start-up. The order
 * matters: createCanvas is given only a colour, so the screen size, window and canvas sizes are
 * set before it. If the window fails, the geometry and canvases are left as they were.
 */
#include "tests/common/stage.h"

#include "platform/headless.h"
#include "shell/shell.h"
#include "slides/slides.h"

namespace {

LRESULT CALLBACK stageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

HWND openHeadlessStage(int width, int height, COLORREF colourA, COLORREF colourB, COLORREF colourC) {
    headlessSetScreenSize(width, height);
    WNDCLASSA c = {};
    c.lpfnWndProc = stageWindowProc;
    c.lpszClassName = "Stage";
    RegisterClassA(&c);
    shell.mainWindow =
        CreateWindowExA(0, "Stage", "", WS_POPUP, 0, 0, width, height, nullptr, nullptr, nullptr, nullptr);
    if (!shell.mainWindow) return nullptr;
    shell.screenRect = {0, 0, width, height};
    shell.canvasWidth = width;
    shell.canvasHeight = height;
    shell.canvasA = createCanvas(colourA);
    shell.canvasB = createCanvas(colourB);
    shell.canvasC = createCanvas(colourC);
    return shell.mainWindow;
}
