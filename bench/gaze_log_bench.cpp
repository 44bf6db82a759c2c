// gaze_log_bench.cpp - what keeping the live gaze (--log-gaze) costs a
// frame tick, side by side with what the tick's live gaze costs without it:
// a new sample mapped from the display into a letterboxed talk each tick,
// then logged; and, apart, the idle step that writes the records out.
#include "bench/bench.h"

#include "platform/headless.h"
#include "recording/gaze_log.h"
#include "recording/live_gaze.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

enum Case { kMapOnly, kMapAndLog, kIdleWrite, kCaseCount };
constexpr const char* kCaseNames[kCaseCount] = {"GazeLog/TickMapOnly", "GazeLog/TickMapAndLog",
                                                "GazeLog/IdleWriteChunk"};
// Nanoseconds per tick (the first two) or per idle write of a chunk.
std::vector<double> nsPerStep[kCaseCount];
constexpr int kTicksPerBatch = 1000;

double threadCpuNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

std::string folder;

// A live source with a sample as a tick has just read it, on a 4:3 talk
// letterboxed on a 16:9 display.
void stageLiveGaze() {
    headlessSetScreenSize(800, 600);
    headlessSetDisplaySize(1920, 1080, false);
    resetLiveGaze();
    liveGaze.open = true;
    liveGaze.source.protocol = kGazeUdp;
    liveGaze.hasSample = true;
    liveGaze.sample = {0.4, 0.6, true};
}

// The other benchmarks, interleaved with these, find the platform as it was.
void unstage() {
    resetLiveGaze();
    headlessSetDisplaySize(0, 0, false);
}

void openLog() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    openGazeLog(folder.c_str(), 0);
    gazeLogSlideShown(2, 4, 0, 0);
}

// One batch of ticks, each with a new sample at a new place.
void ticks(uint32_t* t, bool log, benchmark::State& state) {
    double begin = threadCpuNs();
    for (int k = 0; k < kTicksPerBatch; ++k) {
        ++*t;
        liveGaze.sampleTime = *t;
        liveGaze.inputTime = *t;
        liveGaze.sample.x = 0.3 + (*t % 400) * 0.001;
        std::optional<GazePoint> p = liveGazeAt(*t);
        benchmark::DoNotOptimize(p);
        if (log) gazeLogTick(*t);
    }
    nsPerStep[log ? kMapAndLog : kMapOnly].push_back((threadCpuNs() - begin) / kTicksPerBatch);
    if (log) {
        // The idle steps of the next seconds, not timed here.
        state.PauseTiming();
        while (gazeLog.pendingLength > 0) gazeLogIdle(*t + kGazeLogFlushMs);
        state.ResumeTiming();
    }
}

void benchTicks(benchmark::State& state) {
    bool log = state.range(0) != 0;
    stageLiveGaze();
    if (log) openLog();
    uint32_t t = 0;
    for (auto _ : state) ticks(&t, log, state);
    state.SetItemsProcessed(int64_t(state.iterations()) * kTicksPerBatch);
    closeGazeLog(t);
    unstage();
}

void benchIdleWrite(benchmark::State& state) {
    stageLiveGaze();
    openLog();
    uint32_t t = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // A chunk's worth of records waiting.
        while (gazeLog.pendingLength < kGazeLogChunk) {
            ++t;
            liveGaze.sampleTime = t;
            gazeLogTick(t);
        }
        state.ResumeTiming();
        double begin = threadCpuNs();
        gazeLogIdle(t);
        nsPerStep[kIdleWrite].push_back(threadCpuNs() - begin);
    }
    closeGazeLog(t);
    unstage();
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + long(v.size() / 2), v.end());
    return v[v.size() / 2];
}

}  // namespace

void registerGazeLogBenchmarks() {
    folder = (std::filesystem::temp_directory_path() / ("marvido-gaze-log-bench-" + std::to_string(getpid()))).string();
    benchmark::RegisterBenchmark(kCaseNames[kMapOnly], benchTicks)->Arg(0)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kCaseNames[kMapAndLog], benchTicks)->Arg(1)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(kCaseNames[kIdleWrite], benchIdleWrite)->Unit(benchmark::kMicrosecond);
}

void printGazeLogSummary(FILE* out) {
    double map = median(nsPerStep[kMapOnly]), logged = median(nsPerStep[kMapAndLog]);
    double idle = median(nsPerStep[kIdleWrite]);
    std::fprintf(out,
                 "Live gaze in a tick (a new sample each, letterboxed talk), median of batches of %d ticks:\n"
                 "  mapped only        %8.1f ns a tick\n"
                 "  mapped and logged  %8.1f ns a tick  (%.2fx; the log adds %.1f ns, no I/O)\n"
                 "  idle write of %zu KiB of records: %.1f us (outside the ticks)\n",
                 kTicksPerBatch, map, logged, map > 0 ? logged / map : 0, logged - map, kGazeLogChunk / 1024,
                 idle / 1000);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}
