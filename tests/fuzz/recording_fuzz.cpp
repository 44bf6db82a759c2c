// recording_fuzz.cpp - libFuzzer target for the gaze recording reader: any
// bytes as a recording on a slide of the presentation, replayed once, in a
// loop and drawn as a scanpath, with a tick's work now and then small.
#include "platform/headless.h"
#include "recording/recording.h"
#include "shell/shell.h"
#include "slides/slides.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string path;

void removeFile() { std::remove(path.c_str()); }

void setUp() {
    headlessReset();
    headlessSetScreenSize(160, 120);
    if (!openPresentation(nullptr, DefWindowProcA, "", 160, 120)) __builtin_trap();
    path = "/tmp/marvido-fuzz-recording-" + std::to_string(getpid()) + ".asc";
    std::atexit(removeFile);
}

// Shows a slide of this recording at `start`, as the slide's activation does.
void showRecording(int replayMode, int variant, uint32_t start) {
    headlessSetTime(start);
    configureSlide(shell.canvasA, shell.canvasB, shell.canvasC, 5, 30, path.c_str(), replayMode, variant);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (path.empty()) setUp();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // The first byte picks the scaling; the second starts the clock near its
    // wrap now and then, so that every comparison meets it, and makes the
    // work of a tick small now and then, so that small files span ticks.
    int variant = size ? data[0] % 4 : 0;
    uint32_t start = size > 1 && (data[1] & 1) ? 0xFFFFFF00u : 1000;
    recordingBudget = RecordingBudget();
    if (size > 2 && (data[1] & 2)) {
        recordingBudget.tickWork = 1 + (data[2] & 0x3F) * 16;
        recordingBudget.firstScanpathWork = recordingBudget.tickWork * (1 + (data[2] >> 6));
    }
    for (int mode : {1, 2}) {
        showRecording(mode, variant, start);
        // Ticks far apart make many records due at once.
        for (uint32_t tick = 1; tick <= 64; ++tick) {
            headlessSetTime(start + tick * tick * 97);
            frameTick(80, 60);
        }
        closeRecording();
    }
    // A scanpath is drawn whole in a bounded number of ticks: each reads a
    // record at least, or ends it.
    showRecording(3, variant, start);
    for (size_t tick = 1; tick <= size + 2 && activeSlide.replayMode == 3; ++tick) {
        headlessSetTime(start + uint32_t(tick));
        frameTick(80, 60);
    }
    if (recording.isOpen || activeSlide.replayMode != 0) __builtin_trap();
    GdiObjectCounts c = headlessObjectCounts();
    if (c.deviceContexts != 0 || c.pens != 0 || c.bitmaps != 3) __builtin_trap();
    return 0;
}
