// bmp_fuzz.cpp - libFuzzer target for loading bitmap files: any bytes as a
// file loaded through LoadImageA into a canvas, as a slide loads its images.
#include "platform/headless.h"
#include "shell/shell.h"
#include "slides/slides.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string path;

void removeFile() { std::remove(path.c_str()); }

void setUp() {
    headlessReset();
    headlessSetScreenSize(64, 48);
    if (!openPresentation(nullptr, DefWindowProcA, "", 64, 48)) __builtin_trap();
    path = "/tmp/marvido-fuzz-bitmap-" + std::to_string(getpid()) + ".bmp";
    std::atexit(removeFile);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (path.empty()) setUp();
    // The header check and the decoder on the bytes themselves...
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    if (bmpDecode(data, size, &pixels, &width, &height) == kBmpOk) {
        if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) __builtin_trap();
        delete[] pixels;
    }
    // ...and the whole path from a file into a canvas.
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    loadCanvasImage(shell.canvasA, path.c_str(), 0, 0);
    GdiObjectCounts c = headlessObjectCounts();
    if (c.deviceContexts != 0 || c.bitmaps != 3) __builtin_trap();
    return 0;
}
