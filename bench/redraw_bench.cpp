// redraw_bench.cpp - one gaze-window update on a 1920 x 1080 screen, for the
// script's window sizes and small moves and a jump by the window's size:
// the engine's incremental redraw against a whole repaint of the window and
// against a full-screen repaint, and against the physical limit of the same
// work: the incremental redraw's own pixel runs copied with plain loops, no
// GDI and no engine. Pixels written are counted from the headless trace in
// an untimed pass after a case's first timed loop.
#include "bench/bench.h"

#include "engine/engine_internal.h"
#include "platform/headless.h"
#include "shell/shell.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int kScreenWidth = 1920;
constexpr int kScreenHeight = 1080;
constexpr int kWindowSizes[] = {30, 87, 100, 128, 150, 172, 174, 200, 219, 266, 300, 348};
constexpr int kSizeCount = int(sizeof kWindowSizes / sizeof kWindowSizes[0]);
// Moves in pixels; the last stands for a jump by the window's size.
constexpr int kSmallMoves[] = {1, 2, 3};
constexpr int kMoveCount = 4;
constexpr int kJump = kMoveCount - 1;
constexpr int kDeadZone = 2;
// The window's centre in its first position: the middle of the screen, so
// that every case, the jump included, stays wholly on screen.
constexpr int kCentreX = kScreenWidth / 2;
constexpr int kCentreY = kScreenHeight / 2;

// Limit copies the incremental redraw's runs with memcpy per row, the
// pointers of each run worked out beforehand and the strides hoisted: the
// tightest loop the compiler makes of a plain copy. PlainLoop is the limit
// as it was measured before, a loop of pixels that works out every row's
// pointers from the surfaces. ShortCopies goes below a plain copy: rows of
// up to 8 pixels as one or two fixed-size moves, as the GDI copies them.
enum Variant { kIncremental = 0, kWindow = 1, kScreen = 2, kLimit = 3, kPlainLoop = 4, kShortCopies = 5 };
constexpr int kVariantCount = 6;
constexpr const char* kVariantNames[kVariantCount] = {"Redraw/Incremental", "Redraw/Window",    "Redraw/Screen",
                                                      "Redraw/Limit",       "Redraw/PlainLoop", "Redraw/ShortCopies"};

// The two positions a case moves the window between, alternately.
struct GazeCase {
    int size, move;
    int top;
    int boxLeft[2];  // box left edge in position 0 and 1
    int gazeX[2];    // gaze that brings the held window there from the other
    int gazeY;
};

struct Timing {
    int64_t iterations;
    double nsPerUpdate;  // thread CPU time
};

struct PixelCount {
    double written;   // per update, from the trace's clipped rectangles
    double copies;    // drawing calls on the window per update
    int64_t minimum;  // pixels in exactly one of the old and the new circle
};

struct CaseRecord {
    std::vector<Timing> calls;  // one per call of the benchmark function
    PixelCount pixels;
    bool counted;
};

CaseRecord records[kVariantCount][kSizeCount][kMoveCount];

int sizeIndex(int size) {
    for (int i = 0; i < kSizeCount; ++i)
        if (kWindowSizes[i] == size) return i;
    std::fprintf(stderr, "redraw bench: no window size %d\n", size);
    std::abort();
}

int moveIndex(int size, int move) { return move == size ? kJump : move - 1; }

int moveOf(int size, int m) { return m == kJump ? size : kSmallMoves[m]; }

// One copy of the incremental redraw: a block of a canvas to the same place
// on the screen.
struct Run {
    const Surface* from;
    RECT box;
};

// The same copy with its pointers, for the Limit variant.
struct Block {
    uint32_t* out;
    const uint32_t* in;
    size_t bytes;
    int rows;
};

// The copies of the update to position k, for the Limit variants; the
// strides every copy has.
std::vector<Run> limitRuns[2];
std::vector<Block> limitBlocks[2];
ptrdiff_t screenStride, canvasStride;

double threadCpuNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// Configures the window as a mouse slide does (canvasA inside, canvasC
// outside) and draws it once at position 0, leaving it in kWindowShown.
//
// Outside the dead zone the held position trails the gaze by kDeadZone, so
// with the window held at x, a gaze at x + move + kDeadZone holds it at
// x + move, and a gaze back at x - kDeadZone holds it at x again: every
// update is a real move by `move` pixels.
GazeCase prepareCase(int size, int move) {
    if (!shell.mainWindow) openBenchStage(kScreenWidth, kScreenHeight);
    configureGazeWindow(size, size, 0, 0, shell.canvasA, shell.canvasB, shell.canvasC, shell.canvasC, shell.mainWindow,
                        shell.screenRect, kDeadZone, 0);
    updateGazeWindow(kCentreX, kCentreY, kPhaseA);
    GazeCase c;
    c.size = size;
    c.move = move;
    c.top = gazeWindow.oldRect.top;
    c.boxLeft[0] = gazeWindow.oldRect.left;
    c.boxLeft[1] = c.boxLeft[0] + move;
    c.gazeX[0] = kCentreX - kDeadZone;
    c.gazeX[1] = kCentreX + move + kDeadZone;
    c.gazeY = kCentreY;
    return c;
}

// One update that moves the window from position 1 - k to position k. Out of
// line, so that a profiler can collect exactly the updates
// (valgrind --tool=callgrind --toggle-collect='*updateOnce*').
[[gnu::noinline]] void updateOnce(Variant variant, const GazeCase& c, int k) {
    const GazeWindow& g = gazeWindow;
    switch (variant) {
    case kLimit: {
        const ptrdiff_t outStride = screenStride, inStride = canvasStride;
        for (const Block& b : limitBlocks[k]) {
            uint32_t* out = b.out;
            const uint32_t* in = b.in;
            for (int row = 0; row < b.rows; ++row, out += outStride, in += inStride) std::memcpy(out, in, b.bytes);
        }
        break;
    }
    case kShortCopies: {
        const ptrdiff_t outStride = screenStride, inStride = canvasStride;
        for (const Block& b : limitBlocks[k]) {
            uint32_t* out = b.out;
            const uint32_t* in = b.in;
            size_t n = b.bytes / 4;
            for (int row = 0; row < b.rows; ++row, out += outStride, in += inStride) {
                uint64_t head, tail;
                if (n == 1) {
                    *out = *in;
                } else if (n <= 4) {
                    std::memcpy(&head, in, 8);
                    std::memcpy(&tail, in + n - 2, 8);
                    std::memcpy(out, &head, 8);
                    std::memcpy(out + n - 2, &tail, 8);
                } else if (n <= 8) {
                    uint32_t h[4], t[4];
                    std::memcpy(h, in, 16);
                    std::memcpy(t, in + n - 4, 16);
                    std::memcpy(out, h, 16);
                    std::memcpy(out + n - 4, t, 16);
                } else {
                    std::memcpy(out, in, b.bytes);
                }
            }
        }
        break;
    }
    case kPlainLoop: {
        Surface* to = headlessScreen();
        for (const Run& r : limitRuns[k]) {
            int width = r.box.right - r.box.left;
            for (LONG y = r.box.top; y < r.box.bottom; ++y) {
                uint32_t* out = to->pixels + size_t(y) * to->stride + r.box.left;
                const uint32_t* in = r.from->pixels + size_t(y) * r.from->stride + r.box.left;
                for (int i = 0; i < width; ++i) out[i] = in[i];
            }
        }
        break;
    }
    case kIncremental: updateGazeWindow(c.gazeX[k], c.gazeY, kPhaseA); break;
    case kWindow: {
        int from = c.boxLeft[1 - k];
        blitCanvasRect(g.outsideCanvas, from, c.top, from + c.size - 1, c.top + c.size - 1);
        drawWholeWindow(c.boxLeft[k], c.top);
        break;
    }
    case kScreen:
        // As the engine repaints the background at a phase change.
        blitCanvasRect(g.outsideCanvas, g.screenRect.left, g.screenRect.top, g.screenRect.right, g.screenRect.bottom);
        drawWholeWindow(c.boxLeft[k], c.top);
        break;
    }
}

// Pixels in exactly one of the circles at the two positions, from the row
// tables: the least any redraw must write.
int64_t changedPixels(const GazeCase& c) {
    const GazeWindow& g = gazeWindow;
    int64_t count = 0;
    for (int i = 0; i < g.height; ++i) {
        int64_t a0 = c.boxLeft[0] + g.rowLeft[i], a1 = c.boxLeft[0] + g.rowRight[i];
        int64_t b0 = c.boxLeft[1] + g.rowLeft[i], b1 = c.boxLeft[1] + g.rowRight[i];
        int64_t common = std::max<int64_t>(0, std::min(a1, b1) - std::max(a0, b0) + 1);
        count += (a1 - a0 + 1) + (b1 - b0 + 1) - 2 * common;
    }
    return count;
}

// The copies an incremental update makes, each way, from the trace.
void recordLimitRuns(int size, int move) {
    GazeCase c = prepareCase(size, move);
    for (int k : {1, 0}) {
        headlessTraceStart();
        updateOnce(kIncremental, c, k);
        headlessTraceStop();
        limitRuns[k].clear();
        limitBlocks[k].clear();
        Surface* screen = headlessScreen();
        for (const HeadlessTraceEntry& e : headlessTrace())
            if (e.op == kTraceBitBlt && e.source && e.clipped.right > e.clipped.left) {
                const Surface* from = gdiBitmapSurface(e.source);
                limitRuns[k].push_back({from, e.clipped});
                size_t at = size_t(e.clipped.top) * size_t(screen->stride) + size_t(e.clipped.left);
                limitBlocks[k].push_back({screen->pixels + at, from->pixels + at,
                                          size_t(e.clipped.right - e.clipped.left) * 4,
                                          int(e.clipped.bottom - e.clipped.top)});
                screenStride = screen->stride;
                canvasStride = from->stride;
            }
    }
}

// A move there and back with the trace on; the window must really move.
PixelCount countPixels(Variant variant, int size, int move) {
    if (variant == kLimit || variant == kPlainLoop || variant == kShortCopies)
        return countPixels(kIncremental, size, move);
    GazeCase c = prepareCase(size, move);
    headlessTraceStart();
    for (int k : {1, 0}) {
        updateOnce(variant, c, k);
        if (variant == kIncremental && gazeWindow.oldRect.left != c.boxLeft[k]) {
            std::fprintf(stderr, "redraw bench: window %d did not move to %d\n", size, c.boxLeft[k]);
            std::abort();
        }
    }
    headlessTraceStop();
    int64_t written = 0;
    for (const HeadlessTraceEntry& e : headlessTrace())
        written += int64_t(e.clipped.right - e.clipped.left) * (e.clipped.bottom - e.clipped.top);
    return {written / 2.0, headlessTrace().size() / 2.0, changedPixels(c)};
}

void runCase(benchmark::State& state, Variant variant) {
    int size = int(state.range(0)), move = int(state.range(1));
    if (variant == kLimit || variant == kPlainLoop || variant == kShortCopies) recordLimitRuns(size, move);
    GazeCase c = prepareCase(size, move);
    int k = 1;
    double start = threadCpuNs();
    for (auto _ : state) {
        updateOnce(variant, c, k);
        k ^= 1;
    }
    double elapsed = threadCpuNs() - start;

    CaseRecord& r = records[variant][sizeIndex(size)][moveIndex(size, move)];
    r.calls.push_back({int64_t(state.iterations()), elapsed / double(std::max<int64_t>(1, state.iterations()))});
    if (!r.counted) {
        r.pixels = countPixels(variant, size, move);
        r.counted = true;
    }
    state.counters["pixels"] = r.pixels.written;
    state.counters["minimum"] = double(r.pixels.minimum);
    state.counters["copies"] = r.pixels.copies;
}

void benchIncremental(benchmark::State& state) { runCase(state, kIncremental); }
void benchWindow(benchmark::State& state) { runCase(state, kWindow); }
void benchScreen(benchmark::State& state) { runCase(state, kScreen); }
void benchLimit(benchmark::State& state) { runCase(state, kLimit); }
void benchPlainLoop(benchmark::State& state) { runCase(state, kPlainLoop); }
void benchShortCopies(benchmark::State& state) { runCase(state, kShortCopies); }

// The framework first calls a case with few iterations to size it; the
// measured calls are those with the most. With repetitions, their median.
double measuredNs(const CaseRecord& r) {
    if (r.calls.empty()) return NAN;
    int64_t most = 0;
    for (const Timing& t : r.calls) most = std::max(most, t.iterations);
    std::vector<double> ns;
    for (const Timing& t : r.calls)
        if (t.iterations == most) ns.push_back(t.nsPerUpdate);
    std::sort(ns.begin(), ns.end());
    size_t n = ns.size();
    return n % 2 ? ns[n / 2] : (ns[n / 2 - 1] + ns[n / 2]) / 2;
}

void printRatio(FILE* out, double numerator, double denominator) {
    if (std::isnan(numerator) || std::isnan(denominator)) std::fprintf(out, " %9s", "-");
    else std::fprintf(out, " %9.2f", numerator / denominator);
}

// Slope of log(time) against log(window size) over the measured sizes:
// near 1 when the cost follows the window's height, near 2 when its area.
double growthExponent(int variant, int m) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    int n = 0;
    for (int s = 0; s < kSizeCount; ++s) {
        double t = measuredNs(records[variant][s][m]);
        if (std::isnan(t)) continue;
        double x = std::log(double(kWindowSizes[s])), y = std::log(t);
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
        ++n;
    }
    if (n < 2) return NAN;
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

// How each variant's time grows with the window size, move by move.
void printGrowth(FILE* out) {
    std::fprintf(out,
                 "\nGrowth of the update's time with the window size (slope of log time on log size;\n"
                 "1 follows the height, 2 the area)\n");
    std::fprintf(out, "%-20s %7s %7s %7s %7s\n", "", "move 1", "move 2", "move 3", "jump");
    for (int v = 0; v < kVariantCount; ++v) {
        std::fprintf(out, "%-20s", kVariantNames[v]);
        for (int m = 0; m < kMoveCount; ++m) {
            double e = growthExponent(v, m);
            if (std::isnan(e)) std::fprintf(out, " %7s", "-");
            else std::fprintf(out, " %7.2f", e);
        }
        std::fprintf(out, "\n");
    }
}

}  // namespace

void registerRedrawBenchmarks() {
    void (*functions[kVariantCount])(benchmark::State&) = {benchIncremental, benchWindow,    benchScreen,
                                                           benchLimit,       benchPlainLoop, benchShortCopies};
    // The three variants of a case run one after the other, so that their
    // ratio sees the same state of the machine.
    for (int size : kWindowSizes)
        for (int m = 0; m < kMoveCount; ++m)
            for (int v = 0; v < kVariantCount; ++v)
                benchmark::RegisterBenchmark(kVariantNames[v], functions[v])
                    ->Args({size, moveOf(size, m)})
                    ->Unit(benchmark::kMicrosecond);
}

void printRedrawSummary(FILE* out) {
    bool any = false;
    for (int v = 0; v < kVariantCount; ++v)
        for (int s = 0; s < kSizeCount; ++s)
            for (int m = 0; m < kMoveCount; ++m) any = any || !records[v][s][m].calls.empty();
    if (!any) return;

    std::fprintf(out,
                 "\nGaze-window update on %d x %d: ratios of CPU time (medians) measured in this run,\n"
                 "and pixels written per update\n",
                 kScreenWidth, kScreenHeight);
    std::fprintf(out, "%5s %5s %9s %9s %9s %9s %9s %11s %9s %9s %9s %9s %9s\n", "size", "move", "Win/Inc", "Scr/Inc",
                 "Inc/Loop", "Inc/Lim", "Inc/Short", "inc pixels", "minimum", "inc/min", "win/min", "scr/min",
                 "copies");
    for (int s = 0; s < kSizeCount; ++s)
        for (int m = 0; m < kMoveCount; ++m) {
            const CaseRecord& inc = records[kIncremental][s][m];
            const CaseRecord& win = records[kWindow][s][m];
            const CaseRecord& scr = records[kScreen][s][m];
            if (inc.calls.empty() && win.calls.empty() && scr.calls.empty() && records[kLimit][s][m].calls.empty())
                continue;
            double tInc = measuredNs(inc);
            std::fprintf(out, "%5d %5d", kWindowSizes[s], moveOf(kWindowSizes[s], m));
            printRatio(out, measuredNs(win), tInc);
            printRatio(out, measuredNs(scr), tInc);
            printRatio(out, tInc, measuredNs(records[kPlainLoop][s][m]));
            printRatio(out, tInc, measuredNs(records[kLimit][s][m]));
            printRatio(out, tInc, measuredNs(records[kShortCopies][s][m]));
            const CaseRecord& any = inc.counted ? inc : win.counted ? win : scr;
            if (inc.counted) std::fprintf(out, " %11.0f", inc.pixels.written);
            else std::fprintf(out, " %11s", "-");
            std::fprintf(out, " %9lld", (long long)any.pixels.minimum);
            if (inc.counted) std::fprintf(out, " %9.2f", inc.pixels.written / double(inc.pixels.minimum));
            else std::fprintf(out, " %9s", "-");
            if (win.counted) std::fprintf(out, " %9.2f", win.pixels.written / double(win.pixels.minimum));
            else std::fprintf(out, " %9s", "-");
            if (scr.counted) std::fprintf(out, " %9.0f", scr.pixels.written / double(scr.pixels.minimum));
            else std::fprintf(out, " %9s", "-");
            if (inc.counted) std::fprintf(out, " %9.0f", inc.pixels.copies);
            else std::fprintf(out, " %9s", "-");
            std::fprintf(out, "\n");
        }

    bool anyGrowth = false;
    for (int v = 0; v < kVariantCount; ++v)
        for (int m = 0; m < kMoveCount; ++m) anyGrowth = anyGrowth || !std::isnan(growthExponent(v, m));
    if (anyGrowth) printGrowth(out);

    int big = sizeIndex(348), two = moveIndex(348, 2);
    double aim = measuredNs(records[kWindow][big][two]) / measuredNs(records[kIncremental][big][two]);
    if (!std::isnan(aim))
        std::fprintf(
            out, "\n348-pixel window moved 2 pixels: whole-window repaint / incremental = %.2f (aim: at least 10)\n",
            aim);
    double loop = measuredNs(records[kIncremental][big][two]) / measuredNs(records[kPlainLoop][big][two]);
    double limit = measuredNs(records[kIncremental][big][two]) / measuredNs(records[kLimit][big][two]);
    if (!std::isnan(loop))
        std::fprintf(out, "348-pixel window moved 2 pixels: incremental / plain loop over its runs = %.2f\n", loop);
    if (!std::isnan(limit))
        std::fprintf(
            out, "348-pixel window moved 2 pixels: incremental / tight copy of its runs = %.2f (aim: at most 2.5)\n",
            limit);
    double shortCopies = measuredNs(records[kIncremental][big][two]) / measuredNs(records[kShortCopies][big][two]);
    if (!std::isnan(shortCopies))
        std::fprintf(out, "348-pixel window moved 2 pixels: incremental / fixed-size moves of its runs = %.2f\n",
                     shortCopies);
    int small = sizeIndex(30), smallTwo = moveIndex(30, 2);
    double smallLimit =
        measuredNs(records[kIncremental][small][smallTwo]) / measuredNs(records[kLimit][small][smallTwo]);
    if (!std::isnan(smallLimit))
        std::fprintf(out,
                     "30-pixel window moved 2 pixels: incremental / tight copy of its runs = %.2f (aim: at most 3)\n",
                     smallLimit);
}
