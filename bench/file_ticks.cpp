// file_ticks.cpp - the frame tick against a deck's worst files: the
// presentation's own start (the command line, the deck's screen, WinMain)
// on the real display, with a title slide whose recording is a 2 GB file of
// NUL bytes, the same behind a good header, 10 million samples drawn as a
// scanpath and 10 million replayed all at once, beside the demo deck's own
// title slide.
//
//   file_ticks MARVIDO MARVIDO_DECK [SECONDS]
//       (on an X display, e.g. tests/e2e/with_xvfb.sh 1024x768
//        build-asan/bench/file_ticks build-asan/marvido build-asan/marvido-deck;
//        bench/file_ticks.sh builds and runs it under the sanitizers)
//
// For each case a child process gives the talk for SECONDS (default 5; the
// scanpath until it is drawn whole and a second more) and reports the share
// of milliseconds with a frame tick, the longest time without one, and the
// time from SIGTERM to the end of WinMain. Then the real MARVIDO gives the
// same talk and is sent SIGTERM: the time until it has exited.
#include "platform/core.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "slides/slides.h"
#include "state/state.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <pthread.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage = "usage: file_ticks MARVIDO MARVIDO_DECK [SECONDS]   (on an X display)\n";
constexpr long kSamples = 10000000;

struct Case {
    const char* name;
    void (*make)(const fs::path& folder);
    bool untilDrawn;  // a scanpath: until it is whole, and a second more
};

// What a child measured.
struct Result {
    double tickShare;      // of the milliseconds, with a frame tick
    double longestGapMs;   // without a frame tick
    double termToEndMs;    // SIGTERM to the end of WinMain
    double measuredS;      // the time measured
    double drawnS;         // a scanpath: when it was whole (0 when not, or none)
    double presentsPerS, rectsPerPresent, pixelsPerPresent;  // handed to the display
};

double msBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// 10 million samples of a gaze-like walk; due 1 ms apart, or all at once.
void writeSamples(const fs::path& file, bool dueAtOnce) {
    FILE* f = std::fopen(file.c_str(), "w");
    if (!f) {
        std::perror(file.c_str());
        std::exit(1);
    }
    std::fprintf(f, "0 0\n");
    uint32_t seed = 1;
    int x = 4000, y = 3000;  // tenths of a pixel
    for (long i = 0; i < kSamples; ++i) {
        seed = seed * 1103515245u + 12345u;
        if (seed % 331 == 0) {
            x = int(seed >> 8) % 8000;
            y = int(seed >> 16) % 6000;
        } else {
            x = std::clamp(x + int(seed >> 12) % 31 - 15, 0, 7999);
            y = std::clamp(y + int(seed >> 20) % 31 - 15, 0, 5999);
        }
        long due = i + 1 == kSamples ? -1 : dueAtOnce ? 0 : i + 1;
        std::fprintf(f, "%d.%d %d.%d 0 %ld\n", x / 10, x % 10, y / 10, y % 10, due);
    }
    std::fclose(f);
}

void writeSparse(const fs::path& file, const std::string& start) {
    std::ofstream(file, std::ios::binary) << start;
    if (truncate(file.c_str(), off_t(2) << 30) != 0) {
        std::perror(file.c_str());
        std::exit(1);
    }
}

// The title slide of the deck's talk file with another recording and gaze.
void retitle(const fs::path& folder, const char* recording, const char* gaze) {
    std::ifstream in(folder / "talk.toml");
    std::stringstream text;
    text << in.rdbuf();
    std::string talk = text.str();
    std::string from = "recording = \"title.asc\", gaze = \"loop\"";
    size_t at = talk.find(from);
    if (at == std::string::npos) {
        std::fprintf(stderr, "file_ticks: the demo deck's talk.toml has no title slide to change\n");
        std::exit(1);
    }
    talk.replace(at, from.size(), std::string("recording = \"") + recording + "\", gaze = \"" + gaze + "\"");
    std::ofstream(folder / "talk.toml", std::ios::binary) << talk;
}

const Case kCases[] = {
    {"the demo deck's title slide", [](const fs::path&) {}, false},
    {"title.asc: 2 GB of NUL bytes", [](const fs::path& d) { writeSparse(d / "title.asc", ""); }, false},
    {"title.asc: a header, then 2 GB of NUL bytes", [](const fs::path& d) { writeSparse(d / "title.asc", "0 0 "); },
     false},
    {"title: 10^7 samples looped, all due at once",
     [](const fs::path& d) {
         writeSamples(d / "many.asc", true);
         retitle(d, "many.asc", "loop");
     },
     false},
    {"title: a scanpath of 10^7 samples",
     [](const fs::path& d) {
         writeSamples(d / "many.asc", false);
         retitle(d, "many.asc", "scanpath");
     },
     true},
};

// The demo deck's files in a folder of the case's own, linked, not copied.
fs::path caseFolder(const fs::path& demo, const fs::path& root, int index) {
    fs::path folder = root / ("case" + std::to_string(index));
    fs::create_directory(folder);
    for (const fs::directory_entry& e : fs::directory_iterator(demo)) {
        if (e.path().filename() == "talk.toml") fs::copy_file(e.path(), folder / "talk.toml");
        else fs::create_hard_link(e.path(), folder / e.path().filename());
    }
    return folder;
}

std::atomic<bool> stopWatching;

// In the child: the presentation as main() starts it, watched from a thread
// of its own that reads the frame tick count.
Result runHere(const fs::path& folder, double seconds, bool untilDrawn) {
    if (chdir(folder.c_str()) != 0) std::exit(1);
    char name[] = "marvido";
    char* argv[] = {name, nullptr};
    if (prepareStart(1, argv) >= 0) std::exit(1);
    int width = 0, height = 0;
    const SlideSpec* overview = slideScript(kOverviewSlide.section, kOverviewSlide.slide);
    if (overview && overview->imageC) bmpFileSize(overview->imageC, &width, &height);
    backendSetLogicalScreen(width, height, false);

    Result r = {};
    Clock::time_point termAt;
    // The watcher takes no signal: SIGTERM goes to the presentation's thread.
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    std::thread watcher([&] {
        // Ticks counted from the first one on, so that the start-up is not a pause.
        while (__atomic_load_n(&shell.frameTicks, __ATOMIC_RELAXED) == 0) std::this_thread::yield();
        Clock::time_point start = Clock::now(), lastChange = start;
        uint64_t first = __atomic_load_n(&shell.frameTicks, __ATOMIC_RELAXED), seen = first;
        double longest = 0;
        Clock::time_point drawn = {};
        for (;;) {
            std::this_thread::sleep_for(std::chrono::microseconds(100));
            Clock::time_point now = Clock::now();
            uint64_t ticks = __atomic_load_n(&shell.frameTicks, __ATOMIC_RELAXED);
            if (ticks != seen) {
                longest = std::max(longest, msBetween(lastChange, now));
                lastChange = now;
                seen = ticks;
            }
            if (untilDrawn && drawn == Clock::time_point() &&
                __atomic_load_n(&activeSlide.replayMode, __ATOMIC_RELAXED) != kReplayScanpath)
                drawn = now;
            double elapsed = msBetween(start, now) / 1000;
            bool done = untilDrawn ? (drawn != Clock::time_point() && msBetween(drawn, now) > 1000) || elapsed > 120
                                   : elapsed >= seconds;
            if (done) {
                longest = std::max(longest, msBetween(lastChange, now));
                r.tickShare = double(ticks - first) / msBetween(start, now);
                r.longestGapMs = longest;
                r.measuredS = elapsed;
                r.drawnS = drawn == Clock::time_point() ? 0 : msBetween(start, drawn) / 1000;
                termAt = Clock::now();
                kill(getpid(), SIGTERM);
                return;
            }
        }
    });
    pthread_sigmask(SIG_UNBLOCK, &term, nullptr);
    WinMain(nullptr, nullptr, nullptr, SW_SHOW);
    Clock::time_point ended = Clock::now();
    watcher.join();
    r.termToEndMs = msBetween(termAt, ended);
    PresentStats shown = backendPresentStats();
    double presents = double(std::max<int64_t>(1, shown.presents));
    r.presentsPerS = double(shown.presents) / r.measuredS;
    r.rectsPerPresent = double(shown.rects) / presents;
    r.pixelsPerPresent = double(shown.pixels) / presents;
    backendClose();
    return r;
}

// The real program in the folder, sent SIGTERM after `seconds`: the
// milliseconds until it has exited, or -1 when it had not after 10 s.
double realProgramTermMs(const std::string& program, const fs::path& folder, double seconds) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    Clock::time_point sent = Clock::now();
    kill(child, SIGTERM);
    for (;;) {
        int status;
        if (waitpid(child, &status, WNOHANG) == child) return msBetween(sent, Clock::now());
        if (msBetween(sent, Clock::now()) > 10000) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

bool parseSeconds(const char* text, double* seconds) {
    char* end = nullptr;
    *seconds = std::strtod(text, &end);
    return end != text && !*end && *seconds >= 1 && *seconds <= 600;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && !std::strcmp(argv[1], "--help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    double seconds = 5;
    if (argc < 3 || argc > 4 || (argc == 4 && !parseSeconds(argv[3], &seconds)) || argv[1][0] == '-' ||
        argv[2][0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string program = fs::absolute(argv[1]).string(), deckTool = fs::absolute(argv[2]).string();
    char pattern[] = "/tmp/marvido-file-ticks-XXXXXX";
    if (!mkdtemp(pattern)) {
        std::perror("file_ticks");
        return 1;
    }
    const fs::path root = pattern, demo = root / "demo";
    std::string make = "'" + deckTool + "' make '" + demo.string() + "' >/dev/null";
    if (std::system(make.c_str()) != 0) {
        std::fprintf(stderr, "file_ticks: %s failed\n", make.c_str());
        fs::remove_all(root);
        return 1;
    }
    std::printf("%-46s %9s %12s %10s %12s %9s  %s\n", "case", "ticks", "longest gap", "SIGTERM", "SIGTERM", "drawn",
                "presented");
    std::printf("%-46s %9s %12s %10s %12s %9s  %s\n", "", "in ms", "", "to quit", "to exit", "",
                "a second, rectangles and pixels each");
    int index = 0;
    for (const Case& c : kCases) {
        fs::path folder = caseFolder(demo, root, index++);
        c.make(folder);
        int pipes[2];
        if (pipe(pipes) != 0) return 1;
        std::fflush(stdout);
        pid_t child = fork();
        if (child == 0) {
            close(pipes[0]);
            Result r = runHere(folder, seconds, c.untilDrawn);
            if (write(pipes[1], &r, sizeof r) != sizeof r) _exit(1);
            _exit(0);
        }
        close(pipes[1]);
        Result r = {};
        bool got = read(pipes[0], &r, sizeof r) == sizeof r;
        close(pipes[0]);
        int status;
        waitpid(child, &status, 0);
        if (!got) {
            std::printf("%-46s the presentation did not run (status %d)\n", c.name, status);
            continue;
        }
        double exitMs = realProgramTermMs(program, folder, c.untilDrawn ? 2 : std::min(seconds, 2.0));
        char drawn[32] = "-";
        if (c.untilDrawn) std::snprintf(drawn, sizeof drawn, r.drawnS > 0 ? "%.1f s" : "never", r.drawnS);
        std::printf("%-46s %8.1f%% %9.1f ms %7.1f ms %9.1f ms %9s  %.0f, %.1f, %.0f\n", c.name, 100 * r.tickShare,
                    r.longestGapMs, r.termToEndMs, exitMs, drawn, r.presentsPerS, r.rectsPerPresent,
                    r.pixelsPerPresent);
        fs::remove_all(folder);
    }
    fs::remove_all(root);
    return 0;
}
