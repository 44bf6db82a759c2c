// main.cpp - the C entry point where the system has no WinMain of its own:
// the command line first, then how the talk is shown on the display, then
// the talk.
#include "recording/live_gaze.h"
#include "shell/options.h"
#include "shell/shell.h"

#include <cstdio>

#ifndef _WIN32
#include "platform/core.h"
#include "slides/slides.h"

#include <cstdio>
#include <cstdlib>

namespace {

// The deck's size: that of the overview slide's outside image, the one
// picture whose layout the program fixes; 0 x 0 when it cannot be read.
void deckSize(int* width, int* height) {
    const SlideSpec* overview = slideScript(kOverviewSlide.section, kOverviewSlide.slide);
    if (!overview || !overview->imageC || !bmpFileSize(overview->imageC, width, height)) *width = *height = 0;
}

// What the eye tracker sent, taken and dropped, said once at the end (a
// sender that writes the wrong format shows here, not on the screen). At
// exit, so that every way out says it: a signal during the section
// highlight ends the program from inside a handler.
void sayLiveGazeCounts() {
    char line[kGazeHostSize + 512];
    if (describeLiveGazeCounts(line, sizeof line)) std::fprintf(stderr, "marvido: %s\n", line);
    closeLiveGaze();
}

}  // namespace

int main(int argc, char** argv) {
    int status = prepareStart(argc, argv);
    if (status >= 0) return status;
    std::atexit(sayLiveGazeCounts);
    int width = 0, height = 0;
    if (startOptions.screenWidth > 0) {
        width = startOptions.screenWidth;
        height = startOptions.screenHeight;
    } else if (!startOptions.nativeScreen) {
        deckSize(&width, &height);
    }
    backendSetLogicalScreen(width, height, startOptions.nearestScale);
    status = WinMain(nullptr, nullptr, nullptr, SW_SHOW);
    if (status == -1) {
        std::fprintf(stderr, "marvido: %s\n", backendFailure());
        status = 1;
    }
    backendClose();
    return status;
}
#endif
