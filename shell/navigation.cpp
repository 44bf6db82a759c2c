// navigation.cpp - the two mouse buttons and the section menu of the
// overview slide.
#include "shell/shell.h"

#include "slides/slides.h"

int pickSection(int y) {
    for (int s = 0; s < 4; ++s)
        if (y < kSectionPickLimits[s]) return s + 1;
    return 5;
}

void highlightSectionBand(int section) {
    HDC dc = GetDC(shell.mainWindow);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    // Right and bottom edges are excluded: rows and columns up to 598 and 798.
    Rectangle(dc, 0, 0, kHighlightRight, kSectionBandEdges[section - 1]);
    Rectangle(dc, 0, kSectionBandEdges[section], kHighlightRight, kHighlightBottom);
    ReleaseDC(shell.mainWindow, dc);
}

void onLeftButtonDown() {
    if (currentSection == kOverviewSlide.section && currentSlide == kOverviewSlide.slide) {
        int section = pickSection(shell.mouseY);
        // A band of the menu that the talk has no section for does nothing.
        if (section >= talkSectionCount()) return;
        currentSection = section;
        currentSlide = 1;
        highlightSectionBand(section);
        // Busy wait, as everything here: no message and no frame tick until
        // the highlight has stood its time.
        uint32_t t0 = GetTickCount();
        while (GetTickCount() - t0 < kSectionHighlightMs) {}
    } else {
        currentSlide = currentSlide + 1;
    }
    showSlide();
}

void onRightButtonDown() {
    currentSlide = currentSlide - 1;
    showSlide();
}
