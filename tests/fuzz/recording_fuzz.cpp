// recording_fuzz.cpp - libFuzzer target for the gaze recording reader: any
// bytes as a recording, replayed once, in a loop and drawn as a scanpath.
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
    activeSlide.scanpathCanvas = shell.canvasC;
    path = "/tmp/marvido-fuzz-recording-" + std::to_string(getpid()) + ".asc";
    std::atexit(removeFile);
    std::strcpy(activeSlide.recordingName, path.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (path.empty()) setUp();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    // The first byte picks the scaling; the clock starts near its wrap now
    // and then, so that every comparison meets it.
    activeSlide.variant = size ? data[0] % 4 : 0;
    uint32_t start = size > 1 && (data[1] & 1) ? 0xFFFFFF00u : 1000;
    for (int mode : {1, 2}) {
        activeSlide.replayMode = mode;
        headlessSetTime(start);
        flicker.slideStartTime = start;
        openRecording();
        // Ticks far apart consume many records each; a bounded number of
        // them must get through any file.
        for (uint32_t tick = 1; tick <= 64; ++tick) {
            headlessSetTime(start + tick * tick * 97);
            advanceReplay();
        }
        closeRecording();
    }
    activeSlide.replayMode = 3;
    openRecording();
    drawScanpath();
    if (recording.isOpen || activeSlide.replayMode != 0) __builtin_trap();
    GdiObjectCounts c = headlessObjectCounts();
    if (c.deviceContexts != 0 || c.pens != 0 || c.bitmaps != 3) __builtin_trap();
    return 0;
}
