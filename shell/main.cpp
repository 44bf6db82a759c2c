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

}  // namespace

int main(int argc, char** argv) {
    int status = prepareStart(argc, argv);
    if (status >= 0) return status;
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
    // What the eye tracker sent that could not be used, said once at the end
    // (a sender that writes the wrong format shows here, not on the screen).
    LiveGazeCounts c = liveGazeCounts();
    closeLiveGaze();
    if (c.malformed || c.oversized || c.truncated)
        std::fprintf(stderr,
                     "marvido: from the eye tracker: %llu samples taken; dropped %llu malformed, %llu too long, "
                     "%llu cut off\n",
                     (unsigned long long)c.samples, (unsigned long long)c.malformed, (unsigned long long)c.oversized,
                     (unsigned long long)c.truncated);
    backendClose();
    return status;
}
#endif
