// bmp_fuzz.cpp - libFuzzer target for loading bitmap files: any bytes as a
// file loaded through LoadImageA into a canvas, as a slide loads its images.
#include "platform/headless.h"
#include "shell/shell.h"
#include "slides/slides.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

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

// Decoded into rows farther apart, the same pixels, and nothing written
// between the rows.
void checkWiderRows(const uint8_t* data, size_t size, const uint32_t* pixels, int width, int height) {
    BmpHeader header;
    if (bmpCheckHeader(data, size, &header) != kBmpOk) __builtin_trap();
    constexpr uint32_t kGap = 0xA5A5A5A5;
    int stride = width + 3;
    std::vector<uint32_t> spaced(size_t(stride) * size_t(height), kGap);
    if (bmpDecodeInto(data, size, header, spaced.data(), stride) != kBmpOk) __builtin_trap();
    for (int y = 0; y < height; ++y) {
        const uint32_t* row = &spaced[size_t(y) * size_t(stride)];
        if (std::memcmp(row, pixels + size_t(y) * size_t(width), size_t(width) * 4) != 0) __builtin_trap();
        for (int x = width; x < stride; ++x)
            if (row[x] != kGap) __builtin_trap();
    }
}

// Larger images, which only run-length files of a few bytes declare, are
// decoded once: a second decode and compare would take most of a run.
constexpr size_t kMostCompared = size_t(1) << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (path.empty()) setUp();
    // The header check and the decoder on the bytes themselves...
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    if (bmpDecode(data, size, &pixels, &width, &height) == kBmpOk) {
        if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) __builtin_trap();
        if (size_t(width) * size_t(height) <= kMostCompared) checkWiderRows(data, size, pixels, width, height);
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
