// main.cpp - the C entry point where the system has no WinMain of its own:
// the command line first, then how the talk is shown on the display, then
// the talk.
#include "recording/gaze_log.h"
#include "recording/live_gaze.h"
#include "shell/options.h"
#include "shell/shell.h"

#include <cstdio>

#ifndef _WIN32
#include "platform/core.h"
#include "slides/slides.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// What the eye tracker sent, taken and dropped, said once at the end (a
// sender that writes the wrong format shows here, not on the screen). At
// exit, so that every way out says it: a signal during the section
// highlight ends the program from inside a handler.
void sayLiveGazeCounts() {
    closeGazeLog(GetTickCount());
    char line[kGazeLogFolderSize + 512];
    if (takeGazeLogNews(line, sizeof line)) std::fprintf(stderr, "marvido: %s\n", line);
    if (describeLiveGazeCounts(line, sizeof line)) std::fprintf(stderr, "marvido: %s\n", line);
    const GazeLog& l = gazeLog;
    if (l.recordings > 0)
        std::fprintf(stderr, "marvido: the gaze log in %s: %d recordings, %llu records%s\n", l.folder, l.recordings,
                     (unsigned long long)l.records, l.dropped ? " (some dropped: the disk was slow)" : "");
    closeLiveGaze();
}

}  // namespace

int main(int argc, char** argv) {
    int status = prepareStart(argc, argv);
    if (status >= 0) return status;
    std::atexit(sayLiveGazeCounts);
    // A file grown beyond the limit of the shell (ulimit -f) fails to be
    // written, and the gaze log says so, rather than ending the talk.
    std::signal(SIGXFSZ, SIG_IGN);
    int width, height;
    startScreenSize(&width, &height);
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
