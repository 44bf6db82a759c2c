// navigation.cpp - the two mouse buttons, the keys of a presenter's remote
// and the keyboard, and the section menu of the overview slide.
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

namespace {

bool onOverviewSlide() { return currentSection == kOverviewSlide.section && currentSlide == kOverviewSlide.slide; }

// The section's band stands for a second, then its first slide follows. A
// band of the menu that the talk has no section for does nothing: false.
bool pickFromOverview(int section) {
    if (section >= talkSectionCount()) return false;
    currentSection = section;
    currentSlide = 1;
    highlightSectionBand(section);
    // Busy wait, as everything here: no message and no frame tick until
    // the highlight has stood its time.
    uint32_t t0 = GetTickCount();
    while (GetTickCount() - t0 < kSectionHighlightMs) {}
    return true;
}

// The section a key names on the overview slide, or 0.
int sectionOfKey(WPARAM key) {
    for (int s = 1; s <= 5; ++s)
        if (key == WPARAM('0' + s) || key == WPARAM(VK_NUMPAD0 + s)) return s;
    return 0;
}

}  // namespace

void onLeftButtonDown() {
    if (!onOverviewSlide()) currentSlide = currentSlide + 1;
    else if (!pickFromOverview(pickSection(shell.mouseY))) return;
    showSlide();
}

void onRightButtonDown() {
    currentSlide = currentSlide - 1;
    showSlide();
}

bool onKeyDown(WPARAM key, LPARAM flags) {
    // A held key repeats its press: it steps once, not through the talk.
    if (flags & kKeyWasDown) return false;
    switch (key) {
    case VK_NEXT:
    case VK_RIGHT:
    case VK_DOWN:
    case VK_SPACE: onLeftButtonDown(); return true;
    case VK_PRIOR:
    case VK_LEFT:
    case VK_UP:
    case VK_BACK: onRightButtonDown(); return true;
    }
    int section = sectionOfKey(key);
    if (!section || !onOverviewSlide()) return false;
    if (pickFromOverview(section)) showSlide();
    return true;
}
