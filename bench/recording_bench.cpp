// recording_bench.cpp - reading and replaying a recording of 100,000 records:
// the time per record consumed, against a plain read of the same file's
// bytes.
#include "bench/bench.h"

#include "platform/headless.h"
#include "recording/recording.h"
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

constexpr int kRecords = 100000;

// The values index kCaseNames and nsPerRecord, so the names must keep this order; kPlainRead is
// also the divisor of the summary's ratios.
enum Case { kPlainRead, kReplayAtOnce, kReplayRealTime, kCaseCount };
constexpr const char* kCaseNames[kCaseCount] = {"Recording/PlainRead", "Recording/ReplayAtOnce",
                                                "Recording/ReplayRealTime"};
// One entry for each call of run, which the framework makes several times per case.
std::vector<double> nsPerRecord[kCaseCount];

// Empty until the first case writes the file, which every later call then reuses.
std::string path;

// CPU time of the calling thread only, so spells when it is blocked or preempted don't count.
double threadCpuNs() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// A 500 Hz recording's worth of records, due 1 ms apart.
void writeRecording() {
    if (!path.empty()) return;
    path = "/tmp/marvido-bench-" + std::to_string(getpid()) + ".asc";
    FILE* f = std::fopen(path.c_str(), "w");
    std::fprintf(f, "1000000 1000001\n");
    // The last number rises by 1 a line, from 1000002 for i = 0, and the final line carries -1 in
    // its place.
    for (int i = 0; i < kRecords; ++i)
        std::fprintf(f, "%d.%d %d.%d %d.0 %d\n", 100 + i % 600, i % 10, 80 + (i * 7) % 440, (i * 3) % 10, 1000 + i % 50,
                     i + 1 == kRecords ? -1 : 1000002 + i);
    std::fclose(f);
    std::strcpy(activeSlide.recordingName, path.c_str());
    activeSlide.replayMode = 1;
}

// Times whole passes over the file, opening and closing included; writing it and allocating the
// buffer stay outside the clock.
void run(benchmark::State& state, Case which) {
    writeRecording();
    std::vector<char> buffer(1 << 16);
    double spent = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        double t0 = threadCpuNs();
        switch (which) {
        case kPlainRead: {
            FILE* f = std::fopen(path.c_str(), "r");
            size_t total = 0;
            while (size_t n = std::fread(buffer.data(), 1, buffer.size(), f)) total += n;
            std::fclose(f);
            benchmark::DoNotOptimize(total);
            break;
        }
        case kReplayAtOnce:
            // Every record due at once, read a tick's work at a time.
            headlessSetTime(0);
            flicker.slideStartTime = 0;
            openRecording();
            // 2147483632 ms lies far past the last record yet still fits a signed 32-bit integer.
            // Replay itself must clear isOpen at the end of the file, or this loop would not
            // finish.
            headlessSetTime(0x7FFFFFF0u);
            while (recording.isOpen) benchmark::DoNotOptimize(advanceReplay());
            break;
        case kReplayRealTime:
            // A tick a millisecond, a record falling due in each.
            headlessSetTime(0);
            flicker.slideStartTime = 0;
            openRecording();
            // The headless clock is set by hand, so nothing waits: the case costs about one
            // advanceReplay call per record.
            for (uint32_t t = 1; recording.isOpen; ++t) {
                headlessSetTime(t);
                benchmark::DoNotOptimize(advanceReplay());
            }
            break;
        case kCaseCount: break;
        }
        spent += threadCpuNs() - t0;
        ++runs;
    }
    state.SetItemsProcessed(state.iterations() * kRecords);
    // For example, 50,000,000 ns over 10 passes is 5,000,000 ns a pass, or 50 ns a record.
    nsPerRecord[which].push_back(spent / double(runs) / kRecords);
}

}  // namespace

// The lambda takes c by value because it runs only after this loop has ended. The minimum time set
// here takes precedence over the command-line flag's.
void registerRecordingBenchmarks() {
    for (int c = 0; c < kCaseCount; ++c)
        benchmark::RegisterBenchmark(kCaseNames[c], [c](benchmark::State& s) { run(s, Case(c)); })
            ->Unit(benchmark::kMillisecond)
            ->MinTime(0.2);
}

void printRecordingSummary(FILE* out) {
    double median[kCaseCount] = {};
    for (int c = 0; c < kCaseCount; ++c) {
        std::vector<double> v = nsPerRecord[c];
        // Prints nothing unless every case ran, as after a filter, since each ratio needs the
        // plain read.
        if (v.empty()) return;
        std::sort(v.begin(), v.end());
        // With an even count this is the upper middle value: of 4, the third smallest.
        median[c] = v[v.size() / 2];
    }
    std::fprintf(out, "\nA recording of %d records (%s): time per record, medians of this run\n", kRecords,
                 path.c_str());
    for (int c = 0; c < kCaseCount; ++c)
        std::fprintf(out, "  %-26s %8.1f ns   %6.1f x the plain read\n", kCaseNames[c], median[c],
                     median[c] / median[kPlainRead]);
    if (!path.empty()) std::remove(path.c_str());
}
