// canvas.cpp - canvases, image loading, window fills and slide activation.
#include "slides/slides.h"

#include "recording/recording.h"

#include <cstring>

Canvas createCanvas(COLORREF colour) {
    HDC screenDC = GetDC(nullptr);
    HDC memoryDC = CreateCompatibleDC(screenDC);
    Canvas canvas = CreateCompatibleBitmap(screenDC, shell.canvasWidth, shell.canvasHeight);
    HGDIOBJ previousBitmap = SelectObject(memoryDC, canvas);
    HBRUSH brush = CreateSolidBrush(colour | kPaletteRelative);
    HGDIOBJ previousBrush = SelectObject(memoryDC, brush);
    PatBlt(memoryDC, 0, 0, shell.canvasWidth, shell.canvasHeight, PATCOPY);
    SelectObject(memoryDC, previousBrush);
    DeleteObject(brush);
    SelectObject(memoryDC, previousBitmap);
    DeleteDC(memoryDC);
    ReleaseDC(nullptr, screenDC);
    return canvas;
}

void loadCanvasImage(Canvas canvas, const char* fileName, int x, int y) {
    // No file named (image B of a talk file's slide without flicker): the canvas keeps what it holds.
    if (!fileName[0]) return;
    HBITMAP image = (HBITMAP)LoadImageA(nullptr, fileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
    if (!image) return;
    BITMAP info = {};
    GetObjectA(image, sizeof info, &info);
    if (info.bmHeight < kCentredBelowHeight) {
        x -= info.bmWidth / 2;
        y -= info.bmHeight / 2;
    }
    HDC screenDC = GetDC(nullptr);
    HDC canvasDC = CreateCompatibleDC(screenDC);
    HDC imageDC = CreateCompatibleDC(screenDC);
    HGDIOBJ previousCanvas = SelectObject(canvasDC, canvas);
    HGDIOBJ previousImage = SelectObject(imageDC, image);
    BitBlt(canvasDC, x, y, info.bmWidth, info.bmHeight, imageDC, 0, 0, SRCCOPY);
    SelectObject(canvasDC, previousCanvas);
    SelectObject(imageDC, previousImage);
    DeleteDC(canvasDC);
    DeleteDC(imageDC);
    ReleaseDC(nullptr, screenDC);
    DeleteObject(image);
}

void fillWindow(COLORREF colour) { paintWholeWindow(shell.mainWindow, colour); }

void loadSlideImages(const char* imageA, const char* imageB, const char* imageC) {
    fillWindow(kWhite);
    loadCanvasImage(shell.canvasA, imageA, 0, 0);
    loadCanvasImage(shell.canvasB, imageB, 0, 0);
    loadCanvasImage(shell.canvasC, imageC, 0, 0);
}

void configureSlide(Canvas canvasA, Canvas canvasB, Canvas canvasC, int mode, int windowSize, const char* recordingFile,
                    int replayMode, int variant) {
    activeSlide.mode = mode;
    activeSlide.replayMode = replayMode;
    activeSlide.variant = variant;
    // A name that does not fit is not cut to another file's name: the slide
    // then has no recording.
    const char* name = recordingFile ? recordingFile : "";
    if (std::strlen(name) >= sizeof activeSlide.recordingName) name = "";
    std::strcpy(activeSlide.recordingName, name);

    bool odd = (mode & kModeInsideA) != 0;
    configureGazeWindow(windowSize, windowSize, 0, 0, odd ? canvasA : canvasC, odd ? canvasB : canvasC,
                        odd ? canvasC : canvasA, odd ? canvasC : canvasB, shell.mainWindow, shell.screenRect,
                        kSlideDeadZone, replayMode);
    activeSlide.scanpathCanvas = odd ? canvasC : canvasA;

    flicker.phase = kPhaseA;
    flicker.phaseDeadline = kFirstPhaseDeadlineMs;
    flicker.slideStartTime = GetTickCount();

    if (replayMode > kReplayMouse) openRecording();
}

void activateSlide(const char* imageA, const char* imageB, const char* imageC, int mode, int windowSize,
                   const char* recordingFile, int replayMode, int variant) {
    loadSlideImages(imageA, imageB, imageC);
    configureSlide(shell.canvasA, shell.canvasB, shell.canvasC, mode, windowSize, recordingFile, replayMode, variant);
}
