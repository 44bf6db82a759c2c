// flicker_e2e.cpp - the flicker's timing on the real display: gives a talk
// of one slide that flickers with the talk file's flicker_ms, polls one
// pixel of the X screen through shared memory as fast as it can, and sets
// the median of each phase's duration on the screen against the duration
// the talk file gives.
//
//   flicker_e2e MARVIDO [--ms A,BLANK,B,BLANK] [--cycles N] [--tolerance MS]
//       (on an X screen: tests/e2e/with_xvfb.sh 800x600 build/tests/flicker_e2e build/marvido)
//
// A phase begins at the first poll that sees its colour, so each duration
// is known to the poll's interval (tens of microseconds); the screen's own
// delay, the same for every frame, drops out of the differences.
#include "cmdline/cmdline.h"
#include "deck/bmp_writer/bmp_writer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Plays a one-slide talk in a child process and times it from outside, by watching the middle
// pixel of the X screen. main checks the options, opens the display, writes a throwaway deck and
// starts the program; it then records the pixel's colour changes with their times until enough
// cycles have passed. Only after the child has ended are the changes sorted into four phases and
// their medians judged, so no analysis slows the polling. The phase order A, blank, B, blank is
// shared by ms, names, next and durations, which are all indexed 0 to 3.
constexpr int kWidth = 800, kHeight = 600;
// Colours as pixel() returns them, red in the high byte and nothing above 24 bits. The three must
// differ, since a phase is recognised by colour alone.
constexpr uint32_t kImageA = 0xFF0000, kImageB = 0x00FF00, kBlank = 0xFFFFFF;

const char* const kUsage =
    "Usage: flicker_e2e MARVIDO [--ms A,BLANK,B,BLANK] [--cycles N] [--tolerance MS]\n"
    "  Gives a talk of one slide that flickers with flicker_ms = [A, BLANK, B, BLANK]\n"
    "  on the X display ($DISPLAY, 800 x 600) and measures each phase on the screen\n"
    "  by polling a pixel; fails when a phase's median is further than the\n"
    "  tolerance from its duration.\n"
    "  --ms A,BLANK,B,BLANK  the phases' milliseconds, images 1 to 60000, blanks 1\n"
    "                        to 60000 (default 240,80,240,80)\n"
    "  --cycles N            flicker cycles to measure, 3 to 10000 (default 20)\n"
    "  --tolerance MS        the medians' furthest distance from the durations,\n"
    "                        0 to 1000 (default 2)\n";

const std::vector<OptionSpec> kOptions = {
    {"--ms", "four whole numbers of milliseconds A,BLANK,B,BLANK, each 1 to 60000"},
    {"--cycles", "a count from 3 to 10000"},
    {"--tolerance", "milliseconds, 0 to 1000"},
};

struct X {
    Display* display;
    Window root;
    XImage* image;  // one pixel, in shared memory
    XShmSegmentInfo shm;
};
// Kept at file scope because the image made by XShmCreateImage keeps a pointer to x.shm, which
// must therefore stay where it is as long as the image is used.
X x;

bool openX() {
    x.display = XOpenDisplay(nullptr);
    if (!x.display) return false;
    x.root = DefaultRootWindow(x.display);
    int screen = DefaultScreen(x.display);
    // One pixel by one, so that each poll copies as little as possible.
    x.image = XShmCreateImage(x.display, DefaultVisual(x.display, screen), unsigned(DefaultDepth(x.display, screen)),
                              ZPixmap, nullptr, &x.shm, 1, 1);
    if (!x.image) return false;
    x.shm.shmid = shmget(IPC_PRIVATE, size_t(x.image->bytes_per_line) * size_t(x.image->height), IPC_CREAT | 0600);
    x.shm.shmaddr = x.image->data = static_cast<char*>(shmat(x.shm.shmid, nullptr, 0));
    x.shm.readOnly = False;
    bool attached = XShmAttach(x.display, &x.shm);
    // The attach request is only queued until this round trip; the server must have the segment
    // before it is marked for removal on the next line.
    XSync(x.display, False);
    // The segment lives on while this process and the server are attached and vanishes with the
    // last of them, so no exit path has to remove it.
    shmctl(x.shm.shmid, IPC_RMID, nullptr);
    return attached;
}

// Needs a successful openX. It waits for the server's answer, so its round trip sets the poll's
// interval.
uint32_t pixel(int px, int py) {
    XShmGetImage(x.display, x.root, x.image, px, py, AllPlanes);
    return uint32_t(XGetPixel(x.image, 0, 0)) & 0xFFFFFF;
}

double msSince(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// The deck: a red and a green picture, and the slide that flickers between them.
bool writeDeck(const std::string& folder, const int* ms) {
    std::filesystem::create_directories(folder);
    for (auto [name, colour] : {std::pair{"a.bmp", kImageA}, std::pair{"b.bmp", kImageB}}) {
        std::vector<uint8_t> bytes = encodeBmp(makeImage(kWidth, kHeight, colour), kBmp24);
        std::ofstream out(folder + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!out) return false;
    }
    std::ofstream talk(folder + "/talk.toml");
    talk << "[[section]]\n[[section.slide]]\nimage_a = \"a.bmp\"\nimage_b = \"b.bmp\"\nmode = \"flicker-inverse\"\n"
         << "flicker_ms = [" << ms[0] << ", " << ms[1] << ", " << ms[2] << ", " << ms[3] << "]\n";
    return bool(talk);
}

// Takes a copy, so sorting leaves the caller's durations in order of time. An even count gives the
// mean of the middle two: 79, 80, 81, 84 gives 80.5. Empty gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

int usage(const std::string& message) {
    std::fputs(usageErrorText("flicker_e2e", message, kUsage).c_str(), stderr);
    return kUsageErrorStatus;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string error = readCommandLine(argc, argv, 1, kOptions, 1, &line);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!error.empty()) return usage(error);
    int ms[4] = {240, 80, 240, 80}, cycles = 20, tolerance = 2;
    for (const GivenOption& o : line.options) {
        bool ok = true;
        if (isOption(o, "--ms")) {
            std::string text = o.value;
            int n = 0;
            for (size_t from = 0; ok && n < 4; ++n) {
                size_t comma = text.find(',', from);
                std::string part = text.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
                // A comma must follow the first three numbers and none the fourth: "240,80,240"
                // fails at n = 2 for want of a comma, "1,2,3,4,5" at n = 3 for having one.
                ok = parseWholeNumber(part.c_str(), 1, 60000, &ms[n]) && (n == 3) == (comma == std::string::npos);
                from = comma + 1;
            }
        } else if (isOption(o, "--cycles")) {
            ok = parseWholeNumber(o.value, 3, 10000, &cycles);
        } else if (isOption(o, "--tolerance")) {
            ok = parseWholeNumber(o.value, 0, 1000, &tolerance);
        }
        if (!ok) return usage(wantsMessage(o));
    }
    if (line.operands.empty()) return usage("the program to run is missing");
    if (!openX()) {
        std::fprintf(stderr, "flicker_e2e: cannot read the X display (DISPLAY=%s)\n", std::getenv("DISPLAY"));
        return 1;
    }
    char pattern[] = "/tmp/flicker-e2e-XXXXXX";
    if (!mkdtemp(pattern) || !writeDeck(pattern, ms)) {
        std::fprintf(stderr, "flicker_e2e: cannot write the deck\n");
        return 1;
    }
    const std::string folder = pattern;
    pid_t child = fork();
    if (child == 0) {
        execl(line.operands[0].c_str(), line.operands[0].c_str(), "--start", "1.1", folder.c_str(), nullptr);
        // Reached only when the exec fails. _exit keeps the child from running the parent's exit
        // handlers or flushing its buffers; the 127 shows up in the status check at the end.
        _exit(127);
    }

    // Until the slide shows, then every change of the pixel with its time.
    const int px = kWidth / 2, py = kHeight / 2;
    auto start = Clock::now();
    // White does not count as the slide showing, because a blank looks the same as any other white
    // screen. After 10 s the wait gives up, and the phases then fail for want of measurements.
    uint32_t last = pixel(px, py);
    while ((last != kImageA && last != kImageB) && msSince(start, Clock::now()) < 10000) last = pixel(px, py);
    struct Change {
        double at;
        uint32_t colour;
    };
    std::vector<Change> changes;
    const double period = ms[0] + ms[1] + ms[2] + ms[3];
    // One cycle more than asked for, as the phases cut off at either end are not measured: 640 ms
    // and 20 cycles give 13440 ms. The period is a double because the largest options come to
    // about 2.4e9 ms, more than a 32-bit int holds.
    const double until = period * (cycles + 1);
    // Kept because a first change to white can only be told as phase 1 or 3 by the picture before
    // it.
    const uint32_t first = last;
    start = Clock::now();
    for (double now = 0; now < until && (last == kImageA || last == kImageB || last == kBlank);) {
        uint32_t p = pixel(px, py);
        now = msSince(start, Clock::now());
        // A change to a foreign colour is still recorded before the loop ends on it, so the phase
        // before it is counted as misordered.
        if (p != last) changes.push_back({now, last = p});
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    // Only after waitpid, when the program can no longer be reading the deck.
    std::filesystem::remove_all(folder);

    // A phase's duration runs from its change to the next; the first and the
    // last change bound the measurement.
    const char* const names[4] = {"image A", "blank after A", "image B", "blank after B"};
    std::vector<double> durations[4];
    int misordered = 0;
    for (size_t i = 0; i + 1 < changes.size(); ++i) {
        const Change& c = changes[i];
        uint32_t before = i > 0 ? changes[i - 1].colour : first;
        int phase = c.colour == kImageA   ? 0
                    : c.colour == kImageB ? 2
                    : c.colour != kBlank  ? -1
                    : before == kImageA   ? 1
                    : before == kImageB   ? 3
                                          : -1;
        if (phase < 0) {
            ++misordered;
            continue;
        }
        const uint32_t next[4] = {kBlank, kImageB, kBlank, kImageA};
        // A skipped picture is caught here: A, white, A has phase 1 followed by red instead of
        // green. The duration is still kept for the printed figures, but the run fails.
        if (changes[i + 1].colour != next[phase]) ++misordered;
        durations[phase].push_back(changes[i + 1].at - c.at);
    }
    bool ok = misordered == 0;
    if (misordered) std::printf("flicker_e2e: %d phases out of order or of another colour\n", misordered);
    for (int k = 0; k < 4; ++k) {
        double m = median(durations[k]);
        // The limits are inclusive, 238 to 242 ms for 240 with a tolerance of 2. At least half the
        // cycles must have been seen, 10 of 20, so a median of few phases, or the 0 of none,
        // cannot pass.
        bool near = durations[k].size() >= size_t(cycles / 2) && m >= ms[k] - tolerance && m <= ms[k] + tolerance;
        std::printf("flicker_e2e: %-13s %3zu phases, median %7.2f ms, min %7.2f, max %7.2f (given %d ms: %+.2f)%s\n",
                    names[k], durations[k].size(), m,
                    durations[k].empty() ? 0 : *std::min_element(durations[k].begin(), durations[k].end()),
                    durations[k].empty() ? 0 : *std::max_element(durations[k].begin(), durations[k].end()), ms[k],
                    m - ms[k], near ? "" : "  FAIL");
        ok = ok && near;
    }
    // The SIGTERM must lead to an ordinary exit with status 0; a program killed by the signal
    // fails here even when its timing was right.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::printf("flicker_e2e: the talk did not end cleanly (status %d)\n", status);
        ok = false;
    }
    std::printf("flicker_e2e: %s (tolerance %d ms)\n", ok ? "ok" : "FAIL", tolerance);
    return ok ? 0 : 1;
}
