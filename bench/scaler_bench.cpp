// scaler_bench.cpp - the scaler alone against pixman (the first scaler) on
// the display boxes the program scales: the 348-pixel window's jump, the
// window, a strip of a small move and the whole picture, for the layouts of
// today's screens. Each call's time is taken on its own, so the summary
// gives medians and 99th percentiles of one call.
#include "bench/bench.h"

#include "platform/scaler.h"
#include "tests/support/pixman_scaler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <random>
#include <string>
#include <vector>

namespace {

struct LayoutCase {
    const char* name;
    int logicalWidth, logicalHeight, displayWidth, displayHeight;
};
constexpr LayoutCase kLayouts[] = {
    {"800x600 on 1920x1080", 800, 600, 1920, 1080},
    {"1024x768 on 1920x1080", 1024, 768, 1920, 1080},
    {"800x600 on 2560x1080", 800, 600, 2560, 1080},
    {"3840x2160 on 1920x1080", 3840, 2160, 1920, 1080},
};

enum Box { kJump, kWindow, kStrip, kWholePicture, kBoxCount };
constexpr const char* kBoxNames[kBoxCount] = {"348 jump", "348 window", "strip", "picture"};

// The logical rectangle of a box, about the screen's centre: the jump's
// old and new window side by side, one window, the 4 columns at the
// window's edge that a 2-pixel move changes, the whole screen.
RECT logicalBox(const LayoutCase& l, Box box) {
    int cx = l.logicalWidth / 2, cy = l.logicalHeight / 2;
    switch (box) {
    case kJump: return {cx - 348, cy - 174, cx + 348, cy + 174};
    case kWindow: return {cx - 174, cy - 174, cx + 174, cy + 174};
    case kStrip: return {cx + 172, cy - 174, cx + 176, cy + 174};
    default: return {0, 0, l.logicalWidth, l.logicalHeight};
    }
}

enum Impl { kPixman, kPortable, kSse2, kAvx2, kAvx2Cached, kAvx2Bands, kImplCount };
constexpr const char* kImplNames[kImplCount] = {"pixman",           "portable", "SSE2", "AVX2", "AVX2, ordinary stores",
                                                "AVX2, bands of 64"};
constexpr int kBandRows = 64;

struct Case {
    int layout;
    Box box;
    bool nearest;
    Impl impl;
    std::vector<double> ns;  // one call each
    int64_t pixels;
};
std::vector<Case> cases;

double threadCpuNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

void run(benchmark::State& state, Case& c) {
    const LayoutCase& l = kLayouts[c.layout];
    std::vector<uint32_t> logicalPixels(size_t(l.logicalWidth) * l.logicalHeight);
    std::mt19937 rng(5);
    for (uint32_t& p : logicalPixels) p = rng() & 0xFFFFFF;
    std::vector<uint32_t> displayPixels(size_t(l.displayWidth) * l.displayHeight);
    Surface logical = {logicalPixels.data(), l.logicalWidth, l.logicalHeight, l.logicalWidth};
    Surface display = {displayPixels.data(), l.displayWidth, l.displayHeight, l.displayWidth};
    Scaler s = {};
    scalerSetup(&s, l.logicalWidth, l.logicalHeight, l.displayWidth, l.displayHeight, c.nearest);
    if (c.impl == kPortable) s.path = kScalerPortable;
    if (c.impl == kSse2) s.path = kScalerSse2;
    // Streaming stores, which large passes use, are slower than ordinary
    // ones here, where the same box is scaled again and again and stays in
    // the cache; on the display the box is cold and read by the X server.
    if (c.impl == kAvx2Cached) s.streamFrom = INT64_MAX;
    RECT area = scalerDisplayRect(&s, logicalBox(l, c.box));
    c.pixels = int64_t(area.right - area.left) * (area.bottom - area.top);
    PixmanScaler pixman = {};
    if (c.impl == kPixman) pixmanSetup(&pixman, s, logical, display);
    for (auto _ : state) {
        double t0 = threadCpuNs();
        if (c.impl == kPixman) {
            pixmanRender(&pixman, area);
        } else if (c.impl == kAvx2Bands) {
            ScalerPass pass = scalerBeginPass(&s, logical, display, area);
            while (scalerNextBand(&s, &pass, kBandRows).bottom > 0) {}
        } else {
            scalerRender(&s, logical, display, area);
        }
        benchmark::ClobberMemory();
        c.ns.push_back(threadCpuNs() - t0);
    }
    state.counters["display px"] = double(c.pixels);
    pixmanRelease(&pixman);
    scalerRelease(&s);
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

const Case* find(int layout, Box box, bool nearest, Impl impl) {
    for (const Case& c : cases)
        if (c.layout == layout && c.box == box && c.nearest == nearest && c.impl == impl) return &c;
    return nullptr;
}

}  // namespace

void registerScalerBenchmarks() {
    bool avx2 = scalerBestPath() >= kScalerAvx2;
    for (int layout = 0; layout < int(std::size(kLayouts)); ++layout)
        for (int box = 0; box < kBoxCount; ++box)
            for (bool nearest : {false, true}) {
                // All boxes on the first layout; the jump and the picture on
                // the others, nearest only where it is asked for in a talk.
                if (layout > 0 && box != kJump && box != kWholePicture) continue;
                if (nearest && layout > 1) continue;
                for (int impl = 0; impl < kImplCount; ++impl) {
                    if ((impl == kAvx2 || impl == kAvx2Cached || impl == kAvx2Bands) && !avx2) continue;
                    if (impl == kAvx2Bands && box != kJump) continue;
                    cases.push_back({layout, Box(box), nearest, Impl(impl), {}, 0});
                }
            }
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        std::string name = std::string("Scaler/") + kLayouts[c.layout].name + "/" + kBoxNames[c.box] + "/" +
                           (c.nearest ? "nearest" : "smooth") + "/" + kImplNames[c.impl];
        for (char& ch : name)
            if (ch == ' ' || ch == ',') ch = '_';
        benchmark::RegisterBenchmark(name.c_str(), [i](benchmark::State& s) {
            run(s, cases[i]);
        })->Unit(benchmark::kMicrosecond);
    }
}

void printScalerSummary(FILE* out) {
    bool any = false;
    for (const Case& c : cases) any |= !c.ns.empty();
    if (!any) return;
    std::fprintf(out,
                 "\nThe scaler alone against pixman, one call on a box of display pixels: median (p99) in us,\n"
                 "and the median's ratio to pixman's (the issue's prototype: smooth 0.35 to 0.63, nearest 0.21 to "
                 "0.29)\n");
    std::fprintf(out, "%-24s %-11s %-7s %8s %17s", "layout", "box", "filter", "pixels", "pixman");
    for (int impl = kPortable; impl < kImplCount; ++impl) std::fprintf(out, " %23s", kImplNames[impl]);
    std::fprintf(out, "\n");
    for (const Case& base : cases) {
        if (base.impl != kPixman || base.ns.empty()) continue;
        double reference = quantile(base.ns, 0.5);
        std::fprintf(out, "%-24s %-11s %-7s %8lld %8.1f (%6.1f)", kLayouts[base.layout].name, kBoxNames[base.box],
                     base.nearest ? "nearest" : "smooth", (long long)base.pixels, reference / 1000,
                     quantile(base.ns, 0.99) / 1000);
        for (int impl = kPortable; impl < kImplCount; ++impl) {
            const Case* c = find(base.layout, base.box, base.nearest, Impl(impl));
            if (!c || c->ns.empty()) {
                std::fprintf(out, " %23s", "-");
                continue;
            }
            double median = quantile(c->ns, 0.5);
            std::fprintf(out, " %7.1f (%6.1f) %5.2f", median / 1000, quantile(c->ns, 0.99) / 1000, median / reference);
        }
        std::fprintf(out, "\n");
    }
}
