// soft_bench.cpp - one update of a soft-edged window (a circle with a
// 16-pixel cosine edge) against a hard-edged one of the same size, on a
// 1920 x 1080 screen, and each against the physical limit of the pixels it
// must write: the same runs as the update writes them, straight onto the
// screen with the tightest plain loops (memcpy per run for copied pixels,
// the engine's blend loop for blended ones), no GDI and no engine.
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
constexpr int kEdge = 16;
// Each size must stay larger than the small moves: a move equal to the size stands for the jump,
// so a size of 2 would make move 2 ambiguous.
constexpr int kSizes[] = {30, 100, 174, 348};
constexpr int kSizeCount = int(sizeof kSizes / sizeof kSizes[0]);
// Consecutive from 1, since moveIndex finds a small move's place as move - 1. kMoveCount must stay
// one above the number of entries here.
constexpr int kSmallMoves[] = {1, 2, 3};
constexpr int kMoveCount = 4;  // the last: a jump by the window's size
constexpr int kDeadZone = 2;
constexpr int kCentreX = kScreenWidth / 2;
constexpr int kCentreY = kScreenHeight / 2;

// The values index records, kVariantNames and the function table in registerSoftBenchmarks, so all
// of them must keep this order.
enum Variant { kSoft = 0, kSoftLimit = 1, kHard = 2, kHardLimit = 3 };
constexpr int kVariantCount = 4;
constexpr const char* kVariantNames[kVariantCount] = {"SoftEdge/Soft", "SoftEdge/SoftLimit", "SoftEdge/Hard",
                                                      "SoftEdge/HardLimit"};

int moveOf(int size, int m) { return m == kMoveCount - 1 ? size : kSmallMoves[m]; }

int sizeIndex(int size) {
    for (int i = 0; i < kSizeCount; ++i)
        if (kSizes[i] == size) return i;
    // A size missing from kSizes has no row in the records, so stop rather than return an index.
    std::abort();
}

// The inverse of moveOf: for size 100, moves 1, 2, 3 and 100 give 0, 1, 2 and 3. The size is
// tested first because 100 - 1 would lie outside the records.
int moveIndex(int size, int move) { return move == size ? kMoveCount - 1 : move - 1; }

// CPU time of the calling thread alone, so time spent waiting or preempted does not count; only
// the difference of two readings is of use.
double threadCpuNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// One run of the limit: `count` pixels to `out`, copied from `in`, or
// blended from `in` over `under` by `weights`.
struct LimitRun {
    // The pointers reach into the surfaces and the border's weights without owning them, so
    // runCase records the runs afresh after each prepare.
    uint32_t* out;
    const uint32_t* in;
    const uint32_t* under;  // null: a copy
    const uint16_t* weights;
    int count;
};

// A copy of a block by rows, its strides hoisted.
struct LimitBlock {
    uint32_t* out;
    const uint32_t* in;
    size_t bytes;
    int rows;
};

// The index is the position an update arrives at: 1 is moved right by `move`, 0 is back at the
// centre.
std::vector<LimitRun> softRuns[2];
std::vector<LimitBlock> hardBlocks[2];
// In pixels, not bytes, as they step uint32_t pointers. recordHardBlocks sets them together with
// the blocks.
ptrdiff_t screenStride, canvasStride;

struct Timing {
    int64_t iterations;
    double nsPerUpdate;
};

struct CaseRecord {
    // One entry per call of runCase, including trial runs with few iterations, which measuredNs
    // leaves out.
    std::vector<Timing> calls;
    double written, blended;  // pixels per update, from the trace and the runs
    double changed;           // pixels whose weight changes (soft) or that change side (hard)
    double calls_;            // drawing calls per update
    bool counted;
};
// Static storage starts zeroed, so `counted` is false and `calls` empty until runCase fills them;
// the summary tells cases that did not run by this.
CaseRecord records[kVariantCount][kSizeCount][kMoveCount];

bool softVariant(Variant v) { return v == kSoft || v == kSoftLimit; }

// The window at the screen's middle, drawn once, and the gaze that moves
// it by `move` and back (the held position trails the gaze by the dead
// zone).
struct MoveCase {
    int gazeX[2], gazeY;
};

MoveCase prepare(bool soft, int size, int move) {
    // The first case opens the stage and later ones reuse it; the layout is configured anew each
    // time because soft and hard cases differ in their edge.
    if (!shell.mainWindow) openBenchStage(kScreenWidth, kScreenHeight);
    GazeLayout layout =
        plainGazeLayout(size, size, shell.canvasA, shell.canvasB, shell.canvasC, shell.canvasC, kDeadZone);
    layout.levels[0].shape = kShapeCircle;
    layout.levels[0].edge = soft ? kEdge : 0;
    configureGazeLayout(layout, shell.mainWindow, shell.screenRect, 0);
    updateGazeWindow(kCentreX, kCentreY, kPhaseA);
    // With move 2 and a dead zone of 2, gaze 964 pulls the held window from 960 to 962, and gaze
    // 958 pulls it back to 960. Without the added dead zone the window would travel less than the
    // full move.
    return {{kCentreX - kDeadZone, kCentreX + move + kDeadZone}, kCentreY};
}

// The soft update's rectangles, from the trace, as runs on each line: copies
// of the outside or the inside, and blends across the band.
void recordSoftRuns(const MoveCase& c, int k) {
    headlessTraceStart();
    updateGazeWindow(c.gazeX[k], c.gazeY, kPhaseA);
    headlessTraceStop();
    const GazeWindow& g = gazeWindow;
    const LevelBorder& b = g.borders[0];
    Surface* screen = headlessScreen();
    Surface* inner = gdiBitmapSurface(shell.canvasA);
    Surface* outer = gdiBitmapSurface(shell.canvasC);
    std::vector<LimitRun>& runs = softRuns[k];
    runs.clear();
    // Both ends are inclusive, so x1 < x0 is an empty run and is dropped; the calls below rely on
    // this instead of testing each overlap. One offset serves the screen and both canvases, which
    // must therefore share a stride.
    auto add = [&](int y, int x0, int x1, bool blend, bool inside) {
        if (x1 < x0) return;
        size_t at = size_t(y) * size_t(screen->stride) + size_t(x0);
        const uint32_t* from = (inside ? inner : outer)->pixels + at;
        int i = y - b.newBox.top;
        // Weights are laid out by the window's box, not the screen, so its top and left are taken
        // off first.
        const uint16_t* w =
            blend ? b.weights + size_t(i) * size_t(b.weightStride) + size_t(x0 - b.newBox.left) : nullptr;
        runs.push_back({screen->pixels + at, blend ? inner->pixels + at : from, blend ? outer->pixels + at : nullptr, w,
                        x1 - x0 + 1});
    };
    for (const HeadlessTraceEntry& e : headlessTrace())
        for (LONG y = e.clipped.top; y < e.clipped.bottom; ++y) {
            // Trace rectangles are half-open; right - 1 gives the inclusive end that `add` and the
            // border's tables use.
            int x0 = e.clipped.left, x1 = e.clipped.right - 1;
            int i = y - b.newBox.top;
            // A line above or below the box has no entry in the border's tables and shows the
            // outside only.
            if (i < 0 || i >= b.height) {
                add(y, x0, x1, false, false);
                continue;
            }
            int ol = b.newBox.left + b.outerLeft[i], orr = b.newBox.left + b.outerRight[i];
            int sl = b.newBox.left + b.solidLeft[i], sr = b.newBox.left + b.solidRight[i];
            // A line can cross the band without reaching the solid inside; then sl > sr and its
            // whole span is blended.
            bool solid = sl <= sr;
            // Take a band from 100 to 199, solid from 116 to 183, and a rectangle over 90 to 150:
            // it gives a copy of 90 to 99, a blend of 100 to 115 and a copy of 116 to 150. The
            // right blend (184 to 150) and the last copy (200 to 150) are empty.
            add(y, x0, std::min(x1, ol - 1), false, false);
            if (solid) {
                add(y, std::max(x0, ol), std::min(x1, sl - 1), true, true);
                add(y, std::max(x0, sl), std::min(x1, sr), false, true);
                add(y, std::max(x0, sr + 1), std::min(x1, orr), true, true);
            } else {
                add(y, std::max(x0, ol), std::min(x1, orr), true, true);
            }
            add(y, std::max(x0, orr + 1), x1, false, false);
        }
}

// Also moves the window to k under the trace, but a hard edge needs no split by line: each
// rectangle is one block, copied from the same coordinates of its source.
void recordHardBlocks(const MoveCase& c, int k) {
    headlessTraceStart();
    updateGazeWindow(c.gazeX[k], c.gazeY, kPhaseA);
    headlessTraceStop();
    Surface* screen = headlessScreen();
    hardBlocks[k].clear();
    for (const HeadlessTraceEntry& e : headlessTrace()) {
        const Surface* from = gdiBitmapSurface(e.source);
        if (!from || e.clipped.right <= e.clipped.left) continue;
        size_t at = size_t(e.clipped.top) * size_t(screen->stride) + size_t(e.clipped.left);
        hardBlocks[k].push_back({screen->pixels + at, from->pixels + at, size_t(e.clipped.right - e.clipped.left) * 4,
                                 int(e.clipped.bottom - e.clipped.top)});
    }
    // All blocks step their source by canvas A's stride, so the other sources must have the same.
    screenStride = screen->stride;
    canvasStride = gdiBitmapSurface(shell.canvasA)->stride;
}

// Kept out of line so that each variant pays for the same call. Callers alternate k, since
// repeating a position would time an engine update that moves nothing.
[[gnu::noinline]] void updateOnce(Variant v, const MoveCase& c, int k) {
    switch (v) {
    case kSoft:
    case kHard: updateGazeWindow(c.gazeX[k], c.gazeY, kPhaseA); break;
    case kSoftLimit:
        for (const LimitRun& r : softRuns[k]) {
            if (r.under) blendPixelsApart(r.out, r.in, r.under, r.weights, r.count);
            else std::memcpy(r.out, r.in, size_t(r.count) * 4);
        }
        break;
    case kHardLimit: {
        // Read once into locals, since the compiler may otherwise have to reload the globals after
        // each memcpy.
        const ptrdiff_t outStride = screenStride, inStride = canvasStride;
        for (const LimitBlock& b : hardBlocks[k]) {
            uint32_t* out = b.out;
            const uint32_t* in = b.in;
            for (int row = 0; row < b.rows; ++row, out += outStride, in += inStride) std::memcpy(out, in, b.bytes);
        }
        break;
    }
    }
}

// Pixels whose weight truly changes between the two positions (soft), or
// that change side (hard): what no redraw can leave out.
double trulyChanged(bool soft, int move) {
    const LevelBorder& b = gazeWindow.borders[0];
    const GazeWindow& g = gazeWindow;
    int w = soft ? b.width : g.width, h = soft ? b.height : g.height;
    auto weight = [&](int x, int y) -> int {
        // Outside the box the weight is 0, which lets the scan below run past both sides.
        if (x < 0 || y < 0 || x >= w || y >= h) return 0;
        // Only equality matters to the count, so 256 merely has to differ from 0.
        if (!soft) return x >= g.rowLeft[y] && x <= g.rowRight[y] ? 256 : 0;
        return b.weights[size_t(y) * size_t(b.weightStride) + size_t(x)];
    };
    int64_t count = 0;
    for (int y = 0; y < h; ++y)
        for (int x = -move; x < w + move; ++x) count += weight(x, y) != weight(x - move, y);
    return double(count);
}

// The library may call this several times for one case with growing iteration counts, so the pixel
// counts are taken once while a timing is appended on each call.
void runCase(benchmark::State& state, Variant v) {
    int size = int(state.range(0)), move = int(state.range(1));
    bool soft = softVariant(v);
    MoveCase c = prepare(soft, size, move);
    CaseRecord& r = records[v][sizeIndex(size)][moveIndex(size, move)];
    if (v == kSoftLimit || v == kHardLimit) {
        // prepare leaves the window at position 0, so 1 comes first to record a true move, and 0
        // brings the window back.
        for (int k : {1, 0}) {
            if (v == kSoftLimit) recordSoftRuns(c, k);
            else recordHardBlocks(c, k);
        }
    }
    if (!r.counted && (v == kSoft || v == kHard)) {
        double written = 0, calls = 0;
        for (int k : {1, 0}) {
            headlessTraceStart();
            updateGazeWindow(c.gazeX[k], c.gazeY, kPhaseA);
            headlessTraceStop();
            for (const HeadlessTraceEntry& e : headlessTrace())
                written += double(e.clipped.right - e.clipped.left) * double(e.clipped.bottom - e.clipped.top);
            calls += double(headlessTrace().size());
        }
        // Two updates were traced, one each way, so the sums are halved.
        r.written = written / 2;
        r.calls_ = calls / 2;
        r.changed = trulyChanged(soft, move);
        if (soft) {
            // Moves the window out again to fill softRuns[1], so blended pixels come from the way
            // out alone; the update below returns it to position 0.
            recordSoftRuns(c, 1);
            double blended = 0;
            for (const LimitRun& run : softRuns[1]) blended += run.under ? run.count : 0;
            r.blended = blended;
            updateGazeWindow(c.gazeX[0], c.gazeY, kPhaseA);
        }
        r.counted = true;
    }
    // Whichever branches ran, the window now stands at position 0, so the first timed update must
    // go to 1.
    int k = 1;
    double start = threadCpuNs();
    for (auto _ : state) {
        updateOnce(v, c, k);
        k ^= 1;
    }
    double elapsed = threadCpuNs() - start;
    r.calls.push_back({int64_t(state.iterations()), elapsed / double(std::max<int64_t>(1, state.iterations()))});
}

void benchSoft(benchmark::State& s) { runCase(s, kSoft); }
void benchSoftLimit(benchmark::State& s) { runCase(s, kSoftLimit); }
void benchHard(benchmark::State& s) { runCase(s, kHard); }
void benchHardLimit(benchmark::State& s) { runCase(s, kHardLimit); }

// Keeps only the calls with the most iterations, which drops the library's trial runs, and takes
// their median. Iterations of 1, 100, 5000, 5000 and 5000 leave the last three; an even number
// left averages the middle two. NAN marks a case that did not run.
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

void printRatio(FILE* out, double a, double b) {
    if (std::isnan(a) || std::isnan(b)) std::fprintf(out, " %9s", "-");
    else std::fprintf(out, " %9.2f", a / b);
}

}  // namespace

void registerSoftBenchmarks() {
    void (*functions[kVariantCount])(benchmark::State&) = {benchSoft, benchSoftLimit, benchHard, benchHardLimit};
    // The variants are innermost, so the four timings behind a row's ratios are taken next to each
    // other. Args puts the size in range(0) and the move in range(1), as runCase reads them.
    for (int size : kSizes)
        for (int m = 0; m < kMoveCount; ++m)
            for (int v = 0; v < kVariantCount; ++v)
                benchmark::RegisterBenchmark(kVariantNames[v], functions[v])
                    ->Args({size, moveOf(size, m)})
                    ->Unit(benchmark::kMicrosecond);
}

void printSoftSummary(FILE* out) {
    bool any = false;
    for (int v = 0; v < kVariantCount; ++v)
        for (int s = 0; s < kSizeCount; ++s)
            for (int m = 0; m < kMoveCount; ++m) any = any || !records[v][s][m].calls.empty();
    // Prints nothing when a filter left out all of these benchmarks.
    if (!any) return;
    std::fprintf(out,
                 "\nSoft edge (%d px, cosine) against a hard edge on %d x %d: ratios of CPU time (medians) in this "
                 "run, and pixels per update\n",
                 kEdge, kScreenWidth, kScreenHeight);
    std::fprintf(out, "%5s %5s %9s %9s %9s %9s %10s %9s %9s %9s %10s %9s\n", "size", "move", "Soft/Hard", "Soft/Lim",
                 "Hard/Lim", "soft us", "soft pix", "blended", "changed", "calls", "hard pix", "calls");
    for (int s = 0; s < kSizeCount; ++s)
        for (int m = 0; m < kMoveCount; ++m) {
            const CaseRecord& soft = records[kSoft][s][m];
            const CaseRecord& hard = records[kHard][s][m];
            double tSoft = measuredNs(soft), tHard = measuredNs(hard);
            if (std::isnan(tSoft) && std::isnan(tHard)) continue;
            std::fprintf(out, "%5d %5d", kSizes[s], moveOf(kSizes[s], m));
            printRatio(out, tSoft, tHard);
            printRatio(out, tSoft, measuredNs(records[kSoftLimit][s][m]));
            printRatio(out, tHard, measuredNs(records[kHardLimit][s][m]));
            std::fprintf(out, " %9.2f", tSoft / 1000);
            if (soft.counted)
                std::fprintf(out, " %10.0f %9.0f %9.0f %9.0f", soft.written, soft.blended, soft.changed, soft.calls_);
            else std::fprintf(out, " %10s %9s %9s %9s", "-", "-", "-", "-");
            if (hard.counted) std::fprintf(out, " %10.0f %9.0f", hard.written, hard.calls_);
            else std::fprintf(out, " %10s %9s", "-", "-");
            std::fprintf(out, "\n");
        }
    // 348 must remain in kSizes, or sizeIndex aborts here.
    int big = sizeIndex(348), two = moveIndex(348, 2);
    double soft = measuredNs(records[kSoft][big][two]);
    std::fprintf(out, "348-pixel window moved 2 pixels: soft edge / hard edge = %.2f (aim: at most 2)\n",
                 soft / measuredNs(records[kHard][big][two]));
    std::fprintf(out, "348-pixel window moved 2 pixels: soft edge / its limit = %.2f (aim: at most 2)\n",
                 soft / measuredNs(records[kSoftLimit][big][two]));
}
