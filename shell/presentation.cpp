// presentation.cpp - the presentation's lifecycle: what the start-up makes,
// its end, and every module record back to its start.
#include "shell/shell.h"

#include "recording/gaze_log.h"
#include "recording/live_gaze.h"
#include "recording/recording.h"
#include "shell/options.h"
#include "slides/slides.h"
#include "slides/talk.h"

namespace {

// Deletes the canvases that exist, the levels' too, and leaves their
// handles null.
void releaseCanvases() {
    for (Canvas* canvas : {&shell.canvasA, &shell.canvasB, &shell.canvasC}) {
        if (*canvas) DeleteObject(*canvas);
        *canvas = nullptr;
    }
    releaseLevelCanvases();
}

}  // namespace

HWND openPresentation(HINSTANCE instance, WNDPROC windowProc, const char* title, int width, int height) {
    shell = ShellState();
    talkKeys = TalkKeys();
    lastSectionShown = 0;
    shell.arrowCursor = LoadCursorA(nullptr, IDC_ARROW);

    WNDCLASSA windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
    windowClass.hCursor = shell.arrowCursor;
    windowClass.lpszClassName = "Fullscreen";
    RegisterClassA(&windowClass);

    if (width <= 0 || height <= 0) {
        width = GetSystemMetrics(SM_CXSCREEN);
        height = GetSystemMetrics(SM_CYSCREEN);
    }
    shell.mainWindow = CreateWindowExA(WS_EX_APPWINDOW, "Fullscreen", title, WS_POPUP, 0, 0, width, height, nullptr,
                                       nullptr, instance, nullptr);
    if (!shell.mainWindow) return nullptr;
    ShowWindow(shell.mainWindow, SW_SHOW);
    UpdateWindow(shell.mainWindow);

    shell.screenRect = {0, 0, width, height};
    shell.canvasWidth = width;
    shell.canvasHeight = height;
    shell.canvasA = createCanvas(kWhite);
    shell.canvasB = createCanvas(kWhite);
    shell.canvasC = createCanvas(kWhite);
    settleMenu(width, height);
    return shell.mainWindow;
}

void closePresentation() {
    if (recording.isOpen) closeRecording();
    releaseCanvases();
    if (shell.mainWindow) SendMessageA(shell.mainWindow, WM_CLOSE, 0, 0);
}

// The canvases released and the close request sent, from inside showSlide
// with its recording already closed.
void quitPresentation() { closePresentation(); }

void resetPresentation() {
    resetRecording();
    resetGazeLog();
    resetLiveGaze();
    resetSlides();
    talkMenu = MenuLayout();
    resetGazeWindow();
    shell = ShellState();
    flicker = FlickerTimer();
    talkKeys = TalkKeys();
    startOptions = StartOptions();
    setViewingOption(nullptr);
    acceptAnglesWithoutViewing(false);
}
