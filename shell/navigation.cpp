// navigation.cpp - the two mouse buttons, the keys of a presenter's remote
// and the keyboard, the section menu of the overview slide, the blank
// screen and slide numbers typed.
#include "shell/shell.h"

#include "cmdline/cmdline.h"
#include "slides/slides.h"

#include <algorithm>
#include <cstring>

TalkKeys talkKeys;

int nextSection() {
    int sections = talkSectionCount() - 1;
    return lastSectionShown >= 1 && lastSectionShown < sections ? lastSectionShown + 1 : 1;
}

void highlightSectionBand(int section) {
    if (section < 1 || section > talkMenu.sections) return;
    const RECT& kept = talkMenu.section[section - 1].kept;
    // The described menu whitens within 799 x 599, whatever the screen.
    const bool described = talkMenu.kind == kMenuDescribed;
    const LONG right = described ? kHighlightRight : shell.canvasWidth;
    const LONG bottom = described ? kHighlightBottom : shell.canvasHeight;
    const LONG top = std::clamp(kept.top, LONG(0), bottom), below = std::clamp(kept.bottom, top, bottom);
    // Above, below, then left and right of what stays.
    const RECT white[4] = {{0, 0, right, top},
                           {0, below, right, bottom},
                           {0, top, std::clamp(kept.left, LONG(0), right), below},
                           {std::clamp(kept.right, LONG(0), right), top, right, below}};
    HDC dc = GetDC(shell.mainWindow);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    // Right and bottom edges are excluded; an empty one would draw its outline.
    for (const RECT& r : white)
        if (r.left < r.right && r.top < r.bottom) Rectangle(dc, r.left, r.top, r.right, r.bottom);
    ReleaseDC(shell.mainWindow, dc);
}

namespace {

bool onOverviewSlide() { return currentSection == kOverviewSlide.section && currentSlide == kOverviewSlide.slide; }
bool onTitleSlide() { return currentSection == kTitleSlide.section && currentSlide == kTitleSlide.slide; }

void show() {
    showSlide();
    slideShown();
}

// The section's band stands for a second, then its first slide follows.
// No section (0: a press outside every zone of the menu), or one the talk
// does not have, does nothing: false.
bool pickFromOverview(int section) {
    if (section < 1 || section >= talkSectionCount()) return false;
    currentSection = section;
    currentSlide = 1;
    highlightSectionBand(section);
    // Busy wait, as everything here: no message and no frame tick until
    // the highlight has stood its time.
    uint32_t t0 = GetTickCount();
    while (GetTickCount() - t0 < kSectionHighlightMs) {}
    return true;
}

// The digit a key types (top row or keypad), or -1.
int digitOfKey(WPARAM key) {
    if (key >= WPARAM('0') && key <= WPARAM('9')) return int(key - '0');
    if (key >= WPARAM(VK_NUMPAD0) && key <= WPARAM(VK_NUMPAD0 + 9)) return int(key - VK_NUMPAD0);
    return -1;
}

bool isForwardKey(WPARAM key) { return key == VK_NEXT || key == VK_RIGHT || key == VK_DOWN || key == VK_SPACE; }
bool isBackKey(WPARAM key) { return key == VK_PRIOR || key == VK_LEFT || key == VK_UP || key == VK_BACK; }
bool isPointKey(WPARAM key) { return key == VK_OEM_PERIOD || key == VK_DECIMAL; }

// The blank a key asks for, or kNotBlank.
Blank blankOfKey(WPARAM key) {
    if (key == 'B' || isPointKey(key)) return kBlankBlack;
    if (key == 'W' || key == VK_OEM_COMMA) return kBlankWhite;
    return kNotBlank;
}

void forgetTyped() { talkKeys.typed[0] = '\0'; }

void paintBlank() { fillWindow(talkKeys.blank == kBlankBlack ? kBlack : kWhite); }

void startBlank(Blank blank) {
    if (!talkKeys.blank) talkKeys.blankSince = GetTickCount();
    talkKeys.blank = blank;
    paintBlank();
}

// A '.' continues a number whose section has been typed and no point yet.
bool pointContinuesNumber() {
    size_t n = std::strlen(talkKeys.typed);
    return n > 0 && !std::strchr(talkKeys.typed, '.');
}

void type(char c) {
    size_t n = std::strlen(talkKeys.typed);
    // A number longer than any slide's is not one; it waits for Enter as is.
    if (n + 1 >= sizeof talkKeys.typed) return;
    talkKeys.typed[n] = c;
    talkKeys.typed[n + 1] = '\0';
    talkKeys.typedAt = GetTickCount();
}

// Enter: the slide typed, "S.K" or "S" for the section's first slide.
void goToTyped() {
    char text[kTypedNumberSize + 2];
    std::strcpy(text, talkKeys.typed);
    forgetTyped();
    if (!std::strchr(text, '.')) std::strcat(text, ".1");
    int section, slide;
    if (parseSlideNumber(text, &section, &slide)) goToSlide(section, slide);
}

void goToSectionEnd(bool last) {
    int slides = talkSlideCount(currentSection);
    if (slides > 0) goToSlide(currentSection, last ? slides : 1);
}

// A digit: typed, and on the overview slide the first one picks its section.
void onDigit(int digit) {
    bool first = !talkKeys.typed[0];
    type(char('0' + digit));
    if (first && !talkKeys.blank && onOverviewSlide() && digit >= 1 && digit <= 5 && pickFromOverview(digit)) show();
}

}  // namespace

void endBlank() {
    if (!talkKeys.blank) return;
    // The slide's clocks (replay and flicker both run on slideStartTime)
    // stood still while it was blank.
    flicker.slideStartTime += GetTickCount() - talkKeys.blankSince;
    talkKeys.blank = kNotBlank;
    repaintGazeWindow();
}

bool goToSlide(int section, int slide) {
    if (slide < 1 || slide > talkSlideCount(section)) return false;
    talkKeys.blank = kNotBlank;
    currentSection = section;
    currentSlide = slide;
    show();
    return true;
}

void onLeftButtonDown() {
    forgetTyped();
    if (talkKeys.blank) {
        endBlank();
        return;
    }
    if (!onOverviewSlide()) currentSlide = currentSlide + 1;
    else if (!pickFromOverview(menuPick(talkMenu, shell.mouseX, shell.mouseY))) return;
    show();
}

namespace {

// A forward key: on the overview slide the next section in order, as a
// remote alone can step through the talk; elsewhere the left button.
void onForwardKey() {
    if (!onOverviewSlide()) {
        onLeftButtonDown();
        return;
    }
    forgetTyped();
    if (pickFromOverview(nextSection())) show();
}

}  // namespace

void onRightButtonDown() {
    forgetTyped();
    if (talkKeys.blank) {
        endBlank();
        return;
    }
    currentSlide = currentSlide - 1;
    show();
}

bool onKeyDown(WPARAM key, LPARAM flags) {
    // A held key repeats its press: it steps once, not through the talk.
    if (flags & kKeyWasDown) return false;
    if (talkKeys.typed[0] && GetTickCount() - talkKeys.typedAt > kTypedNumberLapseMs) forgetTyped();
    if (key == VK_ESCAPE) {
        quitPresentation();
        return true;
    }
    if (int digit = digitOfKey(key); digit >= 0) {
        onDigit(digit);
        return true;
    }
    if (isPointKey(key) && pointContinuesNumber()) {
        type('.');
        return true;
    }
    if (key == VK_RETURN) {
        if (!talkKeys.typed[0]) return false;
        goToTyped();
        return true;
    }
    if (Blank blank = blankOfKey(key)) {
        forgetTyped();
        if (blank == talkKeys.blank) endBlank();
        else startBlank(blank);
        return true;
    }
    bool forward = isForwardKey(key), back = isBackKey(key);
    if (!forward && !back && key != VK_HOME && key != VK_END) return false;
    forgetTyped();
    if (forward || back) {
        // A step key while blank brings the slide back, without a step; a
        // back key on the title slide does nothing, so that a remote's
        // mis-press cannot end the talk.
        if (talkKeys.blank) endBlank();
        else if (forward) onForwardKey();
        else if (!onTitleSlide()) onRightButtonDown();
        return true;
    }
    goToSectionEnd(key == VK_END);
    return true;
}
