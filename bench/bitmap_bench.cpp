// bitmap_bench.cpp - loading a 3840 x 2160 image into a canvas, as a slide
// change does, against the limit of its work: the file's bytes copied out of
// the page cache and a screen of pixels written.
#include "bench/bench.h"

#include "deck/bmp_writer/bmp_writer.h"
#include "platform/headless.h"
#include "shell/shell.h"
#include "slides/slides.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 3840, kHeight = 2160;

// The formats timed, each a file of the screen's size.
struct Format {
    BmpFormat format;
    const char* name;
};
// The position in this table is the index f into ms, paths and files and the number in each file's
// name.
constexpr Format kFormats[] = {
    {kBmp24, "24-bit"}, {kBmp32, "32-bit"}, {kBmp32OddBitfields, "32-bit odd masks"}, {kBmp8, "8-bit palette"}};
constexpr int kFormatCount = int(sizeof kFormats / sizeof kFormats[0]);

// The order must match kCaseNames, and kCaseCount must stay last because it sizes the arrays.
enum Case { kLimit, kLoad, kDecodeInMemory, kCaseCount };
constexpr const char* kCaseNames[kCaseCount] = {"Bitmap/Limit", "Bitmap/LoadIntoCanvas", "Bitmap/DecodeInMemory"};

// One CPU time for each pass of the timing loop, by case and format. The library may call run()
// several times while it settles the iteration count, and the times of those calls gather here
// too.
std::vector<double> ms[kCaseCount][kFormatCount];
std::string paths[kFormatCount];
std::vector<uint8_t> files[kFormatCount];

// CPU time of the calling thread only, so time spent blocked on the disk or on other threads is
// not counted.
double threadCpuMs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

void writeFiles() {
    // Every run() calls this, and the first path doubles as the mark that the files exist.
    if (!paths[0].empty()) return;
    RgbImage image = makeImage(kWidth, kHeight, 0);
    // Red rises from left to right and green from top to bottom: x = 1920 gives 1920 * 255 / 3840
    // = 127.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) image.at(x, y) = uint32_t((x * 255 / kWidth) << 16 | (y * 255 / kHeight) << 8);
    RgbImage few = image;
    // Keeps the top two bits of red and of green, so 127 becomes 64. That leaves 4 x 4 = 16
    // colours, few enough for an 8-bit palette.
    for (uint32_t& p : few.pixels) p &= 0xC0C000;
    for (int f = 0; f < kFormatCount; ++f) {
        paths[f] = "/tmp/marvido-bench-" + std::to_string(getpid()) + "-" + std::to_string(f) + ".bmp";
        files[f] = encodeBmp(kFormats[f].format == kBmp8 ? few : image, kFormats[f].format);
        writeFileBytes(paths[f], files[f]);
    }
}

void run(benchmark::State& state, Case which, int f) {
    writeFiles();
    // The stage is shared with the other benchmarks and may stand at another size.
    if (!shell.canvasA || shell.canvasWidth != kWidth) openBenchStage(kWidth, kHeight);
    Surface* canvas = gdiBitmapSurface(shell.canvasA);
    // Both buffers are zero-filled here, before the clock starts, so the loop does not pay for
    // their first touch.
    std::vector<uint8_t> bytes(files[f].size());
    std::vector<uint32_t> pixels(size_t(kWidth) * kHeight);
    BmpHeader header;
    bmpCheckHeader(files[f].data(), files[f].size(), &header);
    for (auto _ : state) {
        double t0 = threadCpuMs();
        switch (which) {
        case kLimit: {
            // The file read into a buffer that stays, and the canvas written.
            FILE* file = std::fopen(paths[f].c_str(), "rb");
            size_t n = std::fread(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
            benchmark::DoNotOptimize(n);
            // Copied row by row because the canvas's stride, counted in pixels, need not equal
            // kWidth.
            for (int y = 0; y < kHeight; ++y)
                std::memcpy(canvas->pixels + size_t(y) * canvas->stride, pixels.data() + size_t(y) * kWidth,
                            kWidth * 4);
            // Makes the compiler treat the written pixels as read, so it cannot drop the copies.
            benchmark::ClobberMemory();
            break;
        }
        case kLoad: loadCanvasImage(shell.canvasA, paths[f].c_str(), 0, 0); break;
        case kDecodeInMemory: bmpDecodeInto(files[f].data(), files[f].size(), header, pixels.data(), kWidth); break;
        case kCaseCount: break;
        }
        ms[which][f].push_back(threadCpuMs() - t0);
    }
}

// Sorts its own copy. An even count gives the upper middle value, so 1, 2, 3, 4 gives 3, and an
// empty list gives 0.
double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

// The lambda takes c and f by value, since it runs after these loops have ended.
void registerBitmapBenchmarks() {
    for (int c = 0; c < kCaseCount; ++c)
        for (int f = 0; f < kFormatCount; ++f)
            benchmark::RegisterBenchmark((std::string(kCaseNames[c]) + "/" + kFormats[f].name).c_str(),
                                         [c, f](benchmark::State& s) { run(s, Case(c), f); })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(0.3);
}

void printBitmapSummary(FILE* out) {
    if (ms[kLoad][0].empty() && ms[kLimit][0].empty()) return;
    std::fprintf(out, "\nAn image of %d x %d loaded into a canvas: CPU time per image, medians of this run\n", kWidth,
                 kHeight);
    std::fprintf(out, "  %-18s %10s %16s %18s %12s\n", "format", "limit", "load into canvas", "decode in memory",
                 "load / limit");
    for (int f = 0; f < kFormatCount; ++f) {
        // A case that was filtered out has no times and shows as 0.
        double limit = median(ms[kLimit][f]), load = median(ms[kLoad][f]), decode = median(ms[kDecodeInMemory][f]);
        std::fprintf(out, "  %-18s %7.2f ms %13.2f ms %15.2f ms %12.2f\n", kFormats[f].name, limit, load, decode,
                     limit > 0 ? load / limit : 0);
    }
    // No case may run after this: the paths stay set, so writeFiles() would not write the files
    // again.
    for (const std::string& p : paths)
        if (!p.empty()) std::remove(p.c_str());
}
