// gaze_latency.cpp - how long a tracker's sample takes to reach the screen:
// the real program on an X screen with its gaze from this program, which
// plays the eye tracker over loopback (UDP datagrams, or an Open Gaze
// server the program connects to) and watches the screen.
//
//   tests/e2e/with_xvfb.sh 1920x1080 build/bench/gaze_latency build/marvido [--before OLD] [--jumps N] [--raw FILE]
//
// Samples stream at 1000 and at 60 a second. Every 40 ms (at 1000 a second)
// or 50 ms (at 60), each time at another place in the millisecond, the
// gaze jumps between two points 960 pixels apart (--distance); the
// time from sending the jump's first sample to the moment the screen shows
// the window's inside image at the new point is one latency. The screen is
// read one pixel at a time (XShmGetImage, XGetImage where the server
// shares no memory), as fast as the X server answers;
// that read's own round trip is printed beside the results. The window is
// the overview slide's 30 pixels and slide 4.20's 348. With --before, OLD
// is measured too, before the program on each protocol, and the two are set
// side by side with the aims of a sample drawn as it comes.
#include "cmdline/cmdline.h"
#include "deck/bmp_writer/bmp_writer.h"
#include "tracker/tracker_link.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kWidth = 1920, kHeight = 1080;
constexpr int kPointY = 540;

struct Bench {
    std::string folder;
    Display* display;
    Window root;
    int jumps = 300;
    int pointAX = 480, pointBX = 1440;  // the two points the gaze jumps between
    // Between two reads of the screen: reads without a pause keep the X
    // server busy enough to slow the program's own requests.
    int probePauseUs = 100;
    FILE* raw = nullptr;
    std::vector<double> probeMs;  // round trips of the pixel reads
    const char* build = "after";  // the program measured, for the raw lines
};
Bench bench;

uint32_t pattern(int x, int y, uint32_t tag) {
    uint32_t h = uint32_t(x / 4) * 2654435761u ^ uint32_t(y / 4) * 40503u ^ tag * 2246822519u;
    h ^= h >> 13;
    return ((h * 3266489917u) >> 8) & 0xFFFFFF;
}

RgbImage patternImage(uint32_t tag) {
    RgbImage image = makeImage(kWidth, kHeight, 0);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) image.at(x, y) = pattern(x, y, tag);
    return image;
}

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// One pixel in memory shared with the server, or null where it shares none.
XImage* sharedPixel;
XShmSegmentInfo sharedSegment;

void shareOnePixel() {
    int screen = DefaultScreen(bench.display);
    if (!XShmQueryExtension(bench.display)) return;
    XImage* image =
        XShmCreateImage(bench.display, DefaultVisual(bench.display, screen),
                        unsigned(DefaultDepth(bench.display, screen)), ZPixmap, nullptr, &sharedSegment, 1, 1);
    if (!image) return;
    sharedSegment.shmid = shmget(IPC_PRIVATE, size_t(image->bytes_per_line) * image->height, IPC_CREAT | 0600);
    sharedSegment.shmaddr = image->data = (char*)shmat(sharedSegment.shmid, nullptr, 0);
    sharedSegment.readOnly = False;
    bool attached = XShmAttach(bench.display, &sharedSegment);
    XSync(bench.display, False);
    shmctl(sharedSegment.shmid, IPC_RMID, nullptr);
    if (attached) sharedPixel = image;
}

uint32_t readPixel(int x, int y) {
    if (sharedPixel) {
        if (!XShmGetImage(bench.display, bench.root, sharedPixel, x, y, AllPlanes)) return 0xFFFFFFFFu;
        return uint32_t(XGetPixel(sharedPixel, 0, 0)) & 0xFFFFFF;
    }
    XImage* image = XGetImage(bench.display, bench.root, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return 0xFFFFFFFFu;
    uint32_t pixel = uint32_t(XGetPixel(image, 0, 0)) & 0xFFFFFF;
    XDestroyImage(image);
    return pixel;
}

void xdotool(const std::string& arguments) {
    std::string command = "xdotool " + arguments;
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "gaze_latency: %s failed\n", command.c_str());
}

pid_t startProgram(const std::string& program, const std::string& gaze) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(bench.folder.c_str()) != 0) _exit(126);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(program.c_str(), program.c_str(), "--screen", "native", "--gaze", gaze.c_str(), (char*)nullptr);
        _exit(127);
    }
    return child;
}

// Waits until pixel (x, y) shows `value`, serving the link meanwhile.
bool waitForPixel(TrackerLink* link, int x, int y, uint32_t value, double seconds) {
    double until = nowMs() + seconds * 1000;
    while (nowMs() < until) {
        if (readPixel(x, y) == value) return true;
        serviceLink(link, 10);
    }
    return false;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    size_t i = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

struct Result {
    const char* protocol;
    int window;
    int rate;
    std::vector<double> latencies;
    int missed;  // jumps the screen did not show before the next one
};

// Streams `rate` samples a second and measures every jump; `inside` is the
// image inside the window, `outside` the one around it.
Result measure(TrackerLink* link, const char* protocol, int window, int rate, const RgbImage& inside,
               const RgbImage& outside) {
    Result r = {protocol, window, rate, {}, 0};
    int jumpEvery = rate >= 1000 ? 40 : 3;
    double interval = 1000.0 / rate;
    int warmUp = 2;
    int samples = (bench.jumps + warmUp) * jumpEvery;
    // Each jump at its own place in the millisecond, so that the wait for
    // the program's next tick (ticks fall on millisecond boundaries) is
    // measured over all of its range.
    std::mt19937 random(uint32_t(rate * 1000 + window));
    std::uniform_real_distribution<double> phase(0.0, 1.0);
    std::vector<double> offsets(size_t(samples / jumpEvery + 1));
    for (double& o : offsets) o = phase(random);
    double start = nowMs() + 20;
    double jumpSent = 0;
    bool waiting = false;
    int watchX = 0;
    uint32_t want = 0;
    for (int k = 0; k <= samples;) {
        double now = nowMs();
        if (now >= start + k * interval + offsets[size_t(k / jumpEvery)]) {
            if (k == samples) break;
            bool atB = (k / jumpEvery) % 2 == 1;
            int x = atB ? bench.pointBX : bench.pointAX;
            bool jump = k % jumpEvery == 0;
            if (jump && waiting) ++r.missed;
            serviceLink(link, 0);
            double sentAt = nowMs();
            sendGaze(link, x, kPointY, true, false, kWidth, kHeight);
            if (jump) {
                jumpSent = sentAt;
                waiting = k / jumpEvery >= warmUp;
                watchX = x;
                want = inside.at(x, kPointY);
                if (want == outside.at(x, kPointY)) std::fprintf(stderr, "gaze_latency: images alike at the point\n");
            }
            ++k;
            continue;
        }
        if (!waiting) {
            serviceLink(link, 0);
            continue;
        }
        if (bench.probePauseUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(bench.probePauseUs));
        double before = nowMs();
        uint32_t pixel = readPixel(watchX, kPointY);
        double after = nowMs();
        bench.probeMs.push_back(after - before);
        if (pixel == want) {
            r.latencies.push_back(after - jumpSent);
            if (bench.raw)
                std::fprintf(bench.raw, "%s %s %d %d %.4f\n", bench.build, protocol, window, rate, after - jumpSent);
            waiting = false;
        }
    }
    if (waiting) ++r.missed;
    return r;
}

// One protocol: the talk started with its gaze from `link`, measured on the
// overview slide and on slide 4.20.
std::vector<Result> runProtocol(const std::string& program, const char* protocol, TrackerLink* link,
                                const std::string& gaze, const RgbImage* images) {
    const RgbImage &titleBg = images[0], &overview = images[1], &red = images[2], &cBg = images[3], &cFg = images[4];
    std::vector<Result> results;
    xdotool("mousemove 960 100");
    pid_t child = startProgram(program, gaze);
    if (!waitForPixel(link, 100, 100, titleBg.at(100, 100), 20)) {
        std::fprintf(stderr, "gaze_latency: %s: the title slide did not come\n", protocol);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        return results;
    }
    // A click that comes while the window is still being shown can be lost.
    xdotool("click 1");
    if (!waitForPixel(link, 100, 100, overview.at(100, 100), 3)) xdotool("click 1");
    if (!waitForPixel(link, 100, 100, overview.at(100, 100), 10)) {
        std::fprintf(stderr, "gaze_latency: %s: the overview slide did not come\n", protocol);
    } else {
        for (int i = 0; i < 200 && !linkStreaming(link); ++i) serviceLink(link, 10);
        for (int rate : {1000, 60}) results.push_back(measure(link, protocol, 30, rate, red, overview));
        // Section 4 is picked by the pointer's height; slide 4.20 is the 20th.
        xdotool("mousemove 960 450");
        xdotool("click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(1300));
        xdotool("click --repeat 19 --delay 40 1");
        if (!waitForPixel(link, 100, 100, cBg.at(100, 100), 10)) {
            std::fprintf(stderr, "gaze_latency: %s: slide 4.20 did not come\n", protocol);
        } else {
            for (int rate : {1000, 60}) results.push_back(measure(link, protocol, 348, rate, cFg, cBg));
        }
    }
    kill(child, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        if (waitpid(child, nullptr, WNOHANG) == child) return results;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return results;
}

const char* const kUsage =
    "usage: gaze_latency MARVIDO [--before OLD] [--jumps N] [--probe-pause US] [--distance PX] [--raw FILE]\n"
    "       (on an X screen of 1920 x 1080)\n"
    "  --before OLD       measures OLD too, before MARVIDO on each protocol, side by side\n"
    "  --jumps N          jumps measured a case, 1 to 100000 (default 300)\n"
    "  --probe-pause US   microseconds between two reads of the screen, 0 to 100000 (default 100)\n"
    "  --distance PX      how far the gaze jumps, 400 to 1800 (default 960)\n"
    "  --raw FILE         every latency, a line each: build, protocol, window, rate, ms\n";

const std::vector<OptionSpec> kOptions = {
    {"--before", "a program"},
    {"--jumps", "a count from 1 to 100000"},
    {"--probe-pause", "microseconds, 0 to 100000"},
    {"--distance", "pixels, 400 to 1800"},
    {"--raw", "a file"},
};

// Aims of a sample drawn as it comes, ms: the 30-pixel window's median and
// 99th percentile, the 348-pixel window's median for a jump.
constexpr double kSmallMedianAim = 0.35, kSmallP99Aim = 1.0, kJumpMedianAim = 0.8;

std::string aimOf(const Result& r) {
    double median = percentile(r.latencies, 0.5), p99 = percentile(r.latencies, 0.99);
    char text[96];
    if (r.window == 30)
        std::snprintf(text, sizeof text, "median <= %.2f, p99 <= %.1f: %s", kSmallMedianAim, kSmallP99Aim,
                      median <= kSmallMedianAim && p99 <= kSmallP99Aim ? "met" : "missed");
    else
        std::snprintf(text, sizeof text, "median <= %.2f: %s", kJumpMedianAim,
                      median <= kJumpMedianAim ? "met" : "missed");
    return text;
}

void print(const Result& r) {
    std::printf("| %-8s | %4d | %5d | %5zu | %6.3f | %6.3f | %6.3f | %6.3f | %d | %s |\n", r.protocol, r.window, r.rate,
                r.latencies.size(), percentile(r.latencies, 0.5), percentile(r.latencies, 0.95),
                percentile(r.latencies, 0.99), percentile(r.latencies, 1.0), r.missed, aimOf(r).c_str());
}

std::string absolute(const std::string& path) {
    return path.empty() || path[0] == '/' ? path : std::string(getcwd(nullptr, 0)) + "/" + path;
}

// One program on both protocols, each with a tracker link of its own.
std::vector<Result> measureProgram(const std::string& program, const RgbImage* images, bool* failed) {
    std::vector<Result> results;
    std::string error;
    TrackerLink udp;
    int port = freeLoopbackPort(SOCK_DGRAM);
    if (!openUdpLink(&udp, "127.0.0.1", port, &error)) {
        std::fprintf(stderr, "gaze_latency: %s\n", error.c_str());
        *failed = true;
        return results;
    }
    for (Result& r : runProtocol(program, "udp", &udp, "udp:" + std::to_string(port), images)) results.push_back(r);
    closeLink(&udp);
    TrackerLink openGaze;
    if (!openOpenGazeLink(&openGaze, "127.0.0.1", 0, &error)) {
        std::fprintf(stderr, "gaze_latency: %s\n", error.c_str());
        *failed = true;
        return results;
    }
    for (Result& r : runProtocol(program, "opengaze", &openGaze, "opengaze:" + std::to_string(openGaze.port), images))
        results.push_back(r);
    closeLink(&openGaze);
    *failed |= results.size() != 8;
    return results;
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine line;
    std::string error = readCommandLine(argc, argv, 1, kOptions, 1, &line);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (error.empty() && line.operands.empty()) error = "MARVIDO, the program to measure, is missing";
    std::string before, rawPath;
    for (size_t i = 0; error.empty() && i < line.options.size(); ++i) {
        const GivenOption& o = line.options[i];
        const char* v = o.value;
        int distance = 0;
        if (isOption(o, "--before") && *v) before = absolute(v);
        else if (isOption(o, "--jumps") && parseWholeNumber(v, 1, 100000, &bench.jumps)) continue;
        else if (isOption(o, "--probe-pause") && parseWholeNumber(v, 0, 100000, &bench.probePauseUs)) continue;
        else if (isOption(o, "--distance") && parseWholeNumber(v, 400, 1800, &distance)) {
            bench.pointAX = (kWidth - distance) / 2;
            bench.pointBX = bench.pointAX + distance;
        } else if (isOption(o, "--raw") && *v) rawPath = v;
        else error = wantsMessage(o);
    }
    if (!error.empty()) return usageError("gaze_latency", error, kUsage);
    std::string program = absolute(line.operands[0]);
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    bench.display = XOpenDisplay(nullptr);
    if (!bench.display) {
        std::fprintf(stderr, "gaze_latency: no X display\n");
        return 1;
    }
    bench.root = DefaultRootWindow(bench.display);
    shareOnePixel();
    XWindowAttributes attributes;
    XGetWindowAttributes(bench.display, bench.root, &attributes);
    if (attributes.width != kWidth || attributes.height != kHeight) {
        std::fprintf(stderr, "gaze_latency: needs a screen of %d x %d, not %d x %d\n", kWidth, kHeight,
                     attributes.width, attributes.height);
        return 2;
    }
    // The raw latencies are written whole at the end, or not at all.
    std::string rawTemp = rawPath + ".part";
    if (!rawPath.empty() && !(bench.raw = std::fopen(rawTemp.c_str(), "w"))) {
        std::fprintf(stderr, "gaze_latency: cannot write %s\n", rawTemp.c_str());
        return 1;
    }

    char name[] = "/tmp/marvido-gaze-latency-XXXXXX";
    if (!mkdtemp(name)) return 1;
    bench.folder = name;
    const RgbImage images[5] = {patternImage(3), patternImage(5), patternImage(6), patternImage(7), patternImage(8)};
    const char* files[5] = {"title_bg.bmp", "overview.bmp", "red.bmp", "c_bg.bmp", "c_fg.bmp"};
    for (int i = 0; i < 5; ++i) writeFileBytes(bench.folder + "/" + files[i], encodeBmp(images[i], kBmp24));

    bool failed = false;
    std::vector<Result> old;
    if (!before.empty()) {
        bench.build = "before";
        old = measureProgram(before, images, &failed);
        bench.build = "after";
    }
    std::vector<Result> results = measureProgram(program, images, &failed);
    std::system(("rm -rf " + bench.folder).c_str());

    std::printf("\nFrom a sample sent to its pixels on the screen, ms (%d jumps of %d pixels a case):\n\n", bench.jumps,
                bench.pointBX - bench.pointAX);
    if (!before.empty()) {
        std::printf("before: %s\nafter:  %s\n\n", before.c_str(), program.c_str());
        std::printf(
            "| protocol | window | rate/s | before: median | p95 | p99 | missed | after: median | p95 | p99 "
            "| missed | after/before | aim (after) |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
        for (size_t i = 0; i < results.size() && i < old.size(); ++i) {
            const Result &a = old[i], &b = results[i];
            double ma = percentile(a.latencies, 0.5), mb = percentile(b.latencies, 0.5);
            std::printf("| %-8s | %4d | %5d | %6.3f | %6.3f | %6.3f | %d | %6.3f | %6.3f | %6.3f | %d | %5.2f | %s |\n",
                        b.protocol, b.window, b.rate, ma, percentile(a.latencies, 0.95), percentile(a.latencies, 0.99),
                        a.missed, mb, percentile(b.latencies, 0.95), percentile(b.latencies, 0.99), b.missed,
                        ma > 0 ? mb / ma : 0, aimOf(b).c_str());
        }
    } else {
        std::printf("| protocol | window | rate/s | jumps | median | p95 | p99 | max | missed | aim |\n");
        std::printf("|---|---:|---:|---:|---:|---:|---:|---:|---:|---|\n");
        for (const Result& r : results) print(r);
    }
    std::printf("\nOne pixel read of the screen, ms: median %.3f, p99 %.3f; %d us between reads\n",
                percentile(bench.probeMs, 0.5), percentile(bench.probeMs, 0.99), bench.probePauseUs);
    if (bench.raw) {
        std::fclose(bench.raw);
        if (failed) std::remove(rawTemp.c_str());
        else std::rename(rawTemp.c_str(), rawPath.c_str());
    }
    XCloseDisplay(bench.display);
    return failed ? 1 : 0;
}
