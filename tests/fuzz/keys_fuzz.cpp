// keys_fuzz.cpp - libFuzzer target for the keys and buttons of the talk,
// the keyboard and a remote being outside input: any bytes as presses,
// each pair a key (one of a slide program's, or any code) and what the
// clock does before it, with frame ticks between. The talk must stay on a
// slide it has, a number typed within its bounds and of digits with one
// point, the blank one of its kinds with the slide's clocks standing.
#include "platform/headless.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "slides/slides.h"

#include <cstring>

namespace {

// The keys that do something, most of the time; any code else.
const WPARAM kKeys[] = {VK_NEXT, VK_PRIOR, VK_RIGHT,  VK_LEFT,       VK_UP,         VK_DOWN, VK_SPACE, VK_BACK,
                        VK_HOME, VK_END,   VK_RETURN, VK_ESCAPE,     VK_OEM_PERIOD, VK_DECIMAL, VK_OEM_COMMA, 'B',
                        'W',     '0',      '1',       '2',           '3',           '4',     '5',      '9',
                        VK_NUMPAD0 + 1, VK_NUMPAD0 + 3};

void check(bool condition) {
    if (!condition) __builtin_trap();
}

void checkTheTalk() {
    if (!shell.mainWindow) return;
    check(currentSection >= 0 && currentSection < talkSectionCount());
    check(currentSlide >= 1 && currentSlide <= talkSlideCount(currentSection));
    size_t n = strnlen(talkKeys.typed, sizeof talkKeys.typed);
    check(n < sizeof talkKeys.typed);
    int points = 0;
    for (size_t i = 0; i < n; ++i) {
        char c = talkKeys.typed[i];
        check((c >= '0' && c <= '9') || c == '.');
        points += c == '.';
        check(c != '.' || i > 0);
    }
    check(points <= 1);
    check(talkKeys.blank == kNotBlank || talkKeys.blank == kBlankBlack || talkKeys.blank == kBlankWhite);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    headlessReset();
    resetPresentation();
    headlessSetScreenSize(64, 48);
    if (!openPresentation(nullptr, mainWindowProc, "", 64, 48)) __builtin_trap();
    currentSection = kTitleSlide.section;
    currentSlide = kTitleSlide.slide;
    showSlide();
    for (size_t i = 0; i + 1 < size && shell.mainWindow; i += 2) {
        uint8_t key = data[i], how = data[i + 1];
        // Up to about 4 s between presses: a typed number lapses after 3.
        headlessAdvanceTime(uint32_t(how & 0x3F) * 64 + 1);
        uint32_t slideClock = flicker.slideStartTime;
        Blank blank = talkKeys.blank;
        if ((how & 0xC0) == 0xC0) onLeftButtonDown();
        else if (how & 0x80) onRightButtonDown();
        else onKeyDown(key < 0xC0 ? kKeys[key % (sizeof kKeys / sizeof kKeys[0])] : WPARAM(key), how & 0x40 ? kKeyWasDown : 0);
        // The slide's clocks stand while the screen is blank.
        if (shell.mainWindow && blank && talkKeys.blank) check(flicker.slideStartTime == slideClock);
        if (shell.mainWindow) frameTick(shell.mouseX, shell.mouseY);
        checkTheTalk();
    }
    closePresentation();
    return 0;
}
