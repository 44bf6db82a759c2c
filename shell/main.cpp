// main.cpp - the C entry point where the system has no WinMain of its own:
// the command line first, then the talk.
#include "recording/live_gaze.h"
#include "shell/options.h"
#include "shell/shell.h"

#include <cstdio>

#ifndef _WIN32
int main(int argc, char** argv) {
    int status = prepareStart(argc, argv);
    if (status >= 0) return status;
    int code = WinMain(nullptr, nullptr, nullptr, SW_SHOW);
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
    return code;
}
#endif
