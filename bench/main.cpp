// main.cpp - the benchmark executable: the usual benchmark flags, defaults
// that suit side-by-side ratios on a shared machine within about a minute,
// and the summaries of those ratios after the run.
#include "bench/bench.h"

#include "platform/headless.h"
#include "shell/shell.h"
#include "slides/slides.h"
#include "tests/support/stage.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Short repetitions, randomly interleaved across all cases, so that every
// case samples the same spells of a noisy machine; the summaries take the
// median. A flag given on the command line wins over its default here.
constexpr const char* kDefaultFlags[] = {
    "--benchmark_min_time=0.04",
    "--benchmark_repetitions=5",
    "--benchmark_enable_random_interleaving=true",
    "--benchmark_report_aggregates_only=true",
};

bool flagGiven(int argc, char** argv, const char* flag) {
    size_t length = std::strcspn(flag, "=");
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, length) == 0 && (argv[i][length] == '=' || argv[i][length] == 0)) return true;
    return false;
}

}  // namespace

void openBenchStage(int width, int height) {
    headlessReset();
    resetPresentation();
    // Three different images, so that a wrong copy would show.
    openHeadlessStage(width, height, 0x0000FF, 0x00FF00, 0xFF0000);
}

int main(int argc, char** argv) {
    std::vector<std::string> defaults;
    for (const char* flag : kDefaultFlags)
        if (!flagGiven(argc, argv, flag)) defaults.push_back(flag);
    std::vector<char*> args(argv, argv + argc);
    for (std::string& flag : defaults) args.insert(args.begin() + 1, flag.data());
    int count = int(args.size());
    args.push_back(nullptr);

    // Machine-readable output on stdout stays parseable: the summary then
    // goes to stderr. Initialize consumes the flags, so look first.
    bool console = true;
    for (int i = 1; i < count; ++i)
        if (std::strncmp(args[i], "--benchmark_format=", 19) == 0) console = std::strcmp(args[i] + 19, "console") == 0;

    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    registerRedrawBenchmarks();
    registerSoftBenchmarks();
    registerRecordingBenchmarks();
    registerScalerBenchmarks();
    registerGazeLogBenchmarks();
    registerBitmapBenchmarks();
    benchmark::RunSpecifiedBenchmarks();
    printRedrawSummary(console ? stdout : stderr);
    printSoftSummary(console ? stdout : stderr);
    printRecordingSummary(console ? stdout : stderr);
    printScalerSummary(console ? stdout : stderr);
    printGazeLogSummary(console ? stdout : stderr);
    printBitmapSummary(console ? stdout : stderr);
    benchmark::Shutdown();
    return 0;
}
