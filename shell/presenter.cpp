// presenter.cpp - what the presenter sees besides the talk: a line on
// stdout at each slide (--notes).
#include "shell/shell.h"

#include "recording/gaze_log.h"
#include "shell/options.h"
#include "slides/slides.h"
#include "slides/talk.h"

#include <cstdio>

namespace {

// Text on one line: every run of spaces and control characters (a note's
// line breaks and tabs) as one space, none at the ends.
void putOneLine(const char* text, FILE* out) {
    bool space = false, any = false;
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if (*p <= ' ' || *p == 0x7F) {
            space = true;
            continue;
        }
        if (space && any) std::fputc(' ', out);
        std::fputc(*p, out);
        space = false;
        any = true;
    }
}

}  // namespace

void slideShown() {
    if (!shell.mainWindow) return;
    // A new visit of the live gaze's log, on the slide's own clock.
    gazeLogSlideShown(currentSection, currentSlide, flicker.slideStartTime, GetTickCount());
    if (startOptions.notes) {
        // Tab-separated: number, section's name, note.
        std::printf("%d.%d\t", currentSection, currentSlide);
        putOneLine(talkSectionName(currentSection), stdout);
        std::fputc('\t', stdout);
        putOneLine(slideNote(currentSection, currentSlide), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
}
