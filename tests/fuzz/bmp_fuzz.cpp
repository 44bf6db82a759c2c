// bmp_fuzz.cpp - libFuzzer target for loading bitmap files: any bytes
// through the decoder in memory, and as a file loaded through LoadImageA,
// read whole and copied straight into a canvas, as a slide loads its images.
// The three ways must agree.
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

constexpr int kCanvasWidth = 64, kCanvasHeight = 48;
// What the canvas holds before each load.
constexpr uint32_t kBefore = 0x5A5A5A;
// Larger images, which only run-length files of a few bytes declare, are
// decoded once: comparing the ways would take most of a run.
constexpr size_t kMostCompared = size_t(1) << 20;

std::string path;

void removeFile() { std::remove(path.c_str()); }

void setUp() {
    headlessReset();
    headlessSetScreenSize(kCanvasWidth, kCanvasHeight);
    if (!openPresentation(nullptr, DefWindowProcA, "", kCanvasWidth, kCanvasHeight)) __builtin_trap();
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

// The file loaded and read whole: the pixels decoded in memory.
void checkReadWhole(const uint32_t* pixels, int width, int height) {
    HBITMAP loaded = (HBITMAP)LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
    if (!loaded) __builtin_trap();
    const Surface* s = gdiBitmapSurface(loaded);
    if (!s || s->width != width || s->height != height) __builtin_trap();
    for (int y = 0; y < height; ++y)
        if (std::memcmp(s->pixels + size_t(y) * size_t(s->stride), pixels + size_t(y) * size_t(width),
                        size_t(width) * 4) != 0)
            __builtin_trap();
    DeleteObject(loaded);
}

// The canvas after the load: the decoded pixels from its top-left corner,
// or centred on it below 100 pixels of height, and what it held elsewhere;
// white all over after a file that does not load (no pixels).
void checkCanvas(const uint32_t* pixels, int width, int height) {
    const Surface* canvas = gdiBitmapSurface(shell.canvasA);
    int left = height < kCentredBelowHeight ? -(width / 2) : 0, top = height < kCentredBelowHeight ? -(height / 2) : 0;
    for (int y = 0; y < kCanvasHeight; ++y)
        for (int x = 0; x < kCanvasWidth; ++x) {
            int ix = x - left, iy = y - top;
            bool covered = ix >= 0 && iy >= 0 && ix < width && iy < height;
            uint32_t want = !pixels ? 0xFFFFFF : covered ? pixels[size_t(iy) * size_t(width) + size_t(ix)] : kBefore;
            if (canvas->pixels[size_t(y) * size_t(canvas->stride) + size_t(x)] != want) __builtin_trap();
        }
}

void fillCanvas() {
    Surface* canvas = gdiBitmapSurface(shell.canvasA);
    for (int y = 0; y < kCanvasHeight; ++y)
        std::fill_n(canvas->pixels + size_t(y) * size_t(canvas->stride), kCanvasWidth, kBefore);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (path.empty()) setUp();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    fillCanvas();
    // The header check and the decoder on the bytes themselves...
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    bool decoded = bmpDecode(data, size, &pixels, &width, &height) == kBmpOk;
    if (decoded && (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide)) __builtin_trap();
    bool compared = decoded && size_t(width) * size_t(height) <= kMostCompared;
    if (compared) {
        checkWiderRows(data, size, pixels, width, height);
        checkReadWhole(pixels, width, height);
    }
    // ...and the whole path from a file into a canvas, which takes the same
    // files.
    loadCanvasImage(shell.canvasA, path.c_str(), 0, 0);
    if (compared) checkCanvas(pixels, width, height);
    if (!decoded) {
        checkCanvas(nullptr, 0, 0);
        HANDLE loaded = LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        if (loaded) __builtin_trap();
    }
    delete[] pixels;
    GdiObjectCounts c = headlessObjectCounts();
    if (c.deviceContexts != 0 || c.bitmaps != 3) __builtin_trap();
    return 0;
}
