// latency.cpp - gaze to pixel on the real display: moves the X pointer with
// XTest and polls, through shared memory, the one screen pixel the move must
// change, at random phases of the program's millisecond tick. Also the
// program's CPU share and wake-ups on a still slide, its CPU share with the
// pointer moving, and a flicker slide's phases as the screen shows them.
//
//   latency MARVIDO [--before OLD] [--moves N] [--screen native|scaled|both]
//           [--rounds R] [--still S] [--flicker S] [--presenter both]
//       (on an X screen, e.g. tests/e2e/with_xvfb.sh 1920x1080
//       build/bench/latency build/marvido --screen both)
//
// It writes a deck of flat colours (800 x 600) into a fresh folder, gives the
// talk there, and measures the 30-pixel window of the overview slide and the
// 348-pixel window of slide 4.20, each moved by 2 pixels (a step) and by its
// own size (a jump), and the 30-pixel window stepped on slide 3.2, whose
// flicker ticks every millisecond (its two images alike here), so that a
// move comes within the millisecond of a tick; then ends the talk with
// SIGTERM. Every move is drawn as it comes, where the program does so.
// With both screens, the talk is given unscaled and then scaled, and the
// scaled medians are set against the unscaled ones and their aim. With
// --before, OLD gives the talk too, before MARVIDO each time, and the two
// are set side by side. With --presenter both, the talk is given without
// the presenter's window and with it, three times each in turn on a second
// X screen (with_xvfb.sh 1920x1080,1280x1200), and the medians of each case
// are set side by side against the aim of 5 % at most. Each figure that has
// an aim is printed next to it.
#include "cmdline/cmdline.h"
#include "deck/bmp_writer/bmp_writer.h"
#include "platform/scaler.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kDeckWidth = 800, kDeckHeight = 600;
constexpr uint32_t kInside = 0x000000, kOutside = 0xFFFFFF;
// Slides 3.2 and 3.4: the sky and its two changed images; on 3.2 the
// change is the sky itself, so that only the window changes the screen.
constexpr uint32_t kSky = 0x3060C0, kSkyChanged = 0xC06030, kBlank = 0xFFFFFF;
constexpr int kDeadZone = 2;

const char* const kUsage =
    "Usage: latency MARVIDO [--before OLD] [--moves N] [--screen native|scaled|both] [--rounds R]\n"
    "               [--still S] [--flicker S] [--presenter both]\n"
    "  Gives the talk with MARVIDO on the X display ($DISPLAY) and measures the\n"
    "  time from a pointer move to the changed pixel on the screen, the\n"
    "  program's CPU share and wake-ups, and a flicker's phases on the screen.\n"
    "  --before OLD   gives the talk with OLD too, before MARVIDO each time, and\n"
    "                 sets the two side by side\n"
    "  --moves N      moves a case, 1 to 100000 (default 400)\n"
    "  --screen S     native: the display's own size (--screen native); scaled:\n"
    "                 the deck's 800 x 600 scaled to the display (the default);\n"
    "                 both: native, then scaled, and the ratios of their medians\n"
    "  --rounds R     gives the talk R times on each screen, the screens in turn, and\n"
    "                 pools the moves of each, 1 to 100 (default 1)\n"
    "  --still S      seconds of the still slide's CPU and wake-ups, 1 to 600 (default 10)\n"
    "  --flicker S    seconds of slide 3.4's flicker watched, 0 to 600 (default 5; 0: none)\n"
    "  --presenter both  the talk without --presenter and with it, in turn, and\n"
    "                 the ratios of their medians (the presenter's window goes\n"
    "                 on the display's second X screen, :N.1)\n";

// Aims of the move drawn as it comes: the 30-pixel window's median and
// 99th percentile, the unscaled 348-pixel jump's median, ms; a still slide's
// CPU share and wake-ups.
constexpr double kSmallMedianAim = 0.35, kSmallP99Aim = 1.0, kNativeJumpAim = 0.8;
constexpr double kStillCpuAim = 0.005;
constexpr int kStillWakeupAim = 0;

// Slide 3.4's phases, ms.
constexpr double kPhaseMs[4] = {1000, 100, 1000, 100};

// The presenter's window may cost the median this much at most.
constexpr double kPresenterAim = 1.05;
// Talks without it and with it, in turn, against the machine's drift.
constexpr int kPresenterRounds = 3;

const std::vector<OptionSpec> kOptions = {
    {"--before", "a program"},
    {"--moves", "a count from 1 to 100000"},
    {"--still", "seconds, 1 to 600"},
    {"--flicker", "seconds, 0 to 600"},
    {"--screen", "native, scaled or both"},
    {"--rounds", "a count from 1 to 100"},
    {"--presenter", "both"},
};

// The scaled 348-pixel jump against the unscaled one, medians.
constexpr double kScaledJumpAim = 1.5;

struct X {
    Display* display;
    Window root;
    XImage* image;  // one pixel, in shared memory
    XShmSegmentInfo shm;
};
X x;

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

void sleepUs(long us) { std::this_thread::sleep_for(std::chrono::microseconds(us)); }

bool openX() {
    x.display = XOpenDisplay(nullptr);
    if (!x.display) return false;
    x.root = DefaultRootWindow(x.display);
    int screen = DefaultScreen(x.display);
    x.image = XShmCreateImage(x.display, DefaultVisual(x.display, screen), unsigned(DefaultDepth(x.display, screen)),
                              ZPixmap, nullptr, &x.shm, 1, 1);
    if (!x.image) return false;
    x.shm.shmid = shmget(IPC_PRIVATE, size_t(x.image->bytes_per_line) * x.image->height, IPC_CREAT | 0600);
    x.shm.shmaddr = x.image->data = (char*)shmat(x.shm.shmid, nullptr, 0);
    x.shm.readOnly = False;
    bool attached = XShmAttach(x.display, &x.shm);
    XSync(x.display, False);
    shmctl(x.shm.shmid, IPC_RMID, nullptr);
    return attached;
}

uint32_t pixel(int px, int py) {
    XShmGetImage(x.display, x.root, x.image, px, py, AllPlanes);
    return uint32_t(XGetPixel(x.image, 0, 0)) & 0xFFFFFF;
}

void movePointer(int px, int py) {
    XTestFakeMotionEvent(x.display, -1, px, py, CurrentTime);
    XFlush(x.display);
}

// The left button: the talk's way forward in every build of the program.
void click() {
    XTestFakeButtonEvent(x.display, 1, True, CurrentTime);
    XTestFakeButtonEvent(x.display, 1, False, CurrentTime);
    XFlush(x.display);
}

// The right button: a step back.
void rightClick() {
    XTestFakeButtonEvent(x.display, 3, True, CurrentTime);
    XTestFakeButtonEvent(x.display, 3, False, CurrentTime);
    XFlush(x.display);
}

// Waits until the pixel shows `colour`; false after `limit` seconds.
bool waitFor(int px, int py, uint32_t colour, double limit) {
    auto until = Clock::now() + std::chrono::duration<double>(limit);
    while (Clock::now() < until) {
        if (pixel(px, py) == colour) return true;
        sleepUs(500);
    }
    return false;
}

double processSeconds(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) return 0;
    char buffer[1024];
    size_t n = std::fread(buffer, 1, sizeof buffer - 1, f);
    std::fclose(f);
    buffer[n] = 0;
    // Fields 14 and 15, after the command in parentheses.
    const char* p = std::strrchr(buffer, ')');
    unsigned long user = 0, system = 0;
    if (p) std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system);
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// The times the program's threads have gone to sleep and woken since they
// started, voluntarily or not: each a wake-up.
long long wakeups(pid_t pid) {
    std::string tasks = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(tasks.c_str());
    if (!d) return 0;
    long long n = 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        FILE* f = std::fopen((tasks + "/" + e->d_name + "/status").c_str(), "r");
        if (!f) continue;
        char line[256];
        long long v;
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "voluntary_ctxt_switches: %lld", &v) == 1 ||
                std::sscanf(line, "nonvoluntary_ctxt_switches: %lld", &v) == 1)
                n += v;
        std::fclose(f);
    }
    closedir(d);
    return n;
}

// A display pixel whose centre shows logical pixel (lx, ly), and the
// pointer position that the program reads as that logical pixel.
POINT displayOf(const Scaler& s, int lx, int ly) {
    const RECT& p = s.picture;
    double kx = double(p.right - p.left) / s.logicalWidth, ky = double(p.bottom - p.top) / s.logicalHeight;
    POINT d = {LONG(p.left + (lx + 0.5) * kx), LONG(p.top + (ly + 0.5) * ky)};
    POINT back = scalerToLogical(&s, d.x, d.y);
    if (back.x != lx || back.y != ly) std::fprintf(stderr, "latency: (%d, %d) does not map back\n", lx, ly);
    return d;
}

struct Result {
    std::string name;
    std::vector<double> ms;
    int lost;
};

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// The window of `size` held alternately at logical x = centre and centre +
// move, row `centre y`: the gaze goes to centre - 2 and centre + move + 2,
// outside the dead zone. The pixel in the middle of the columns that the
// move uncovers on the window's middle row flips at every move, between the
// inside image's colour and `outside`.
Result measure(const Scaler& s, const char* name, int size, int move, uint32_t outside, int moves, std::mt19937& rng) {
    Result r = {name, {}, 0};
    const int cx = kDeckWidth / 2 - move / 2, cy = kDeckHeight / 2;
    POINT gaze[2] = {displayOf(s, cx - kDeadZone, cy), displayOf(s, cx + move + kDeadZone, cy)};
    int rightEdge = cx - size / 2 + size - 1;
    POINT probe = displayOf(s, rightEdge + (move + 1) / 2, cy);
    // The window held at the first position: its edge column is outside.
    movePointer(gaze[1].x, gaze[1].y);
    sleepUs(30000);
    movePointer(gaze[0].x, gaze[0].y);
    POINT middle = displayOf(s, cx, cy);
    if (!waitFor(probe.x, probe.y, outside, 2) || !waitFor(middle.x, middle.y, kInside, 1)) {
        std::fprintf(stderr, "latency: %s: the window does not show where expected\n", name);
        r.lost = moves;
        return r;
    }
    int k = 1;
    std::uniform_int_distribution<int> phase(0, 2999);
    for (int i = 0; i < moves; ++i, k ^= 1) {
        // A random phase of the program's tick.
        sleepUs(2000 + phase(rng));
        uint32_t before = pixel(probe.x, probe.y);
        auto t0 = Clock::now();
        movePointer(gaze[k].x, gaze[k].y);
        bool changed = false;
        while (seconds(t0, Clock::now()) < 0.2)
            if (pixel(probe.x, probe.y) != before) {
                changed = true;
                break;
            }
        if (changed) r.ms.push_back(seconds(t0, Clock::now()) * 1000);
        else ++r.lost;
    }
    return r;
}

// Slide 3.4's phases as the screen shows them, far from the window: the
// lengths of the phases watched whole (PhaseA, the blank after it, PhaseB,
// the blank after it), and how far each later change lies from the
// schedule's offset counted from the first change watched.
struct FlickerTimes {
    std::vector<double> lengths[4];
    std::vector<double> offSchedule;
};

FlickerTimes watchFlicker(const Scaler& s, double limit) {
    FlickerTimes f = {};
    POINT probe = displayOf(s, 100, 100);
    std::vector<std::pair<double, int>> changes;  // time, phase entered
    uint32_t last = pixel(probe.x, probe.y);
    int phase = last == kSky ? 0 : last == kSkyChanged ? 2 : -1;
    auto start = Clock::now();
    while (seconds(start, Clock::now()) < limit) {
        uint32_t now = pixel(probe.x, probe.y);
        double at = seconds(start, Clock::now()) * 1000;
        if (now != last) {
            int entered = now == kSky ? 0 : now == kSkyChanged ? 2 : now == kBlank && phase >= 0 ? phase + 1 : -1;
            if (entered < 0) {
                std::fprintf(stderr, "latency: the flicker showed %06x\n", now);
                return f;
            }
            changes.emplace_back(at, entered);
            phase = entered;
            last = now;
        }
        sleepUs(100);
    }
    double scheduled = 0;
    for (size_t i = 1; i < changes.size(); ++i) {
        double length = changes[i].first - changes[i - 1].first;
        int p = changes[i - 1].second;
        f.lengths[p].push_back(length);
        scheduled += kPhaseMs[p];
        f.offSchedule.push_back(std::abs(changes[i].first - changes[0].first - scheduled));
    }
    return f;
}

void writeDeck(const std::string& folder) {
    auto flat = [&](const char* name, uint32_t colour) {
        writeFileBytes(folder + "/" + name, encodeBmp(makeImage(kDeckWidth, kDeckHeight, colour), kBmp24));
    };
    flat("overview.bmp", kOutside);
    flat("red.bmp", kInside);
    flat("c_bg.bmp", kOutside);
    flat("c_fg.bmp", kInside);
    flat("title_bg.bmp", 0x808080);
    flat("sky.bmp", kSky);
    flat("sky_fg1.bmp", kSky);
    flat("sky_fg2.bmp", kSkyChanged);
}

// One talk given and measured.
struct Session {
    std::vector<Result> results;
    double stillCpu, movingCpu;
    double stillWakeups;  // in the still spell
    double stillSeconds;
    FlickerTimes flicker;
    bool failed;
};

struct Options {
    std::string program, before;
    int moves = 400, rounds = 1, stillSeconds = 10, flickerSeconds = 5;
    bool native = false, scaled = true, presenter = false;
};
Options options;

void clicks(int n, void (*button)()) {
    for (int i = 0; i < n; ++i) {
        button();
        sleepUs(60000);
    }
}

Session giveTalk(const std::string& program, const std::string& folder, bool native, bool presenter, int moves,
                 int width, int height) {
    Session session = {};
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        // The deck has only the pictures measured: the program's lines
        // about the others are not wanted here.
        if (!std::freopen("/dev/null", "w", stderr)) _exit(126);
        const char* argv[5] = {program.c_str()};
        int n = 1;
        if (native) argv[n++] = "--screen", argv[n++] = "native";
        if (presenter) argv[n++] = "--presenter";
        argv[n] = nullptr;
        execv(program.c_str(), const_cast<char**>(argv));
        _exit(127);
    }
    Scaler s = {};
    if (native) scalerSetup(&s, width, height, width, height, false);
    else scalerSetup(&s, kDeckWidth, kDeckHeight, width, height, false);
    std::mt19937 rng(1);
    POINT centre = displayOf(s, kDeckWidth / 2, kDeckHeight / 2);
    if (!waitFor(centre.x, centre.y, 0x808080, 10)) {
        std::fprintf(stderr, "latency: the title slide does not show\n");
        session.failed = true;
    }
    std::vector<Result>& results = session.results;
    if (!session.failed) {
        // The pointer only counts once the window is there.
        movePointer(centre.x + 5, centre.y + 5);
        movePointer(centre.x, centre.y);
        // Clear of the focus's arrival: builds without the click-through
        // setting drop a click within 10 ms of it.
        sleepUs(200000);
        click();
        sleepUs(300000);
        results.push_back(measure(s, "30-pixel window, 2-pixel step", 30, 2, kOutside, moves, rng));
        results.push_back(measure(s, "30-pixel window, jump by 30", 30, 30, kOutside, moves, rng));

        // CPU and wake-ups: the overview slide with the pointer still, then
        // CPU with the pointer moving a pixel every millisecond.
        sleepUs(100000);
        double t0 = processSeconds(child);
        long long k0 = wakeups(child);
        auto w0 = Clock::now();
        sleepUs(long(options.stillSeconds) * 1000000);
        session.stillSeconds = seconds(w0, Clock::now());
        session.stillCpu = (processSeconds(child) - t0) / session.stillSeconds;
        session.stillWakeups = double(wakeups(child) - k0);
        t0 = processSeconds(child);
        w0 = Clock::now();
        for (int i = 0; seconds(w0, Clock::now()) < 3; ++i) {
            movePointer(centre.x + (i / 50) % 2 * 50 + i % 50, centre.y);
            sleepUs(1000);
        }
        session.movingCpu = (processSeconds(child) - t0) / seconds(w0, Clock::now());

        // To slide 3.2: section 3 (picked at a height of 350), then a slide
        // on; its flicker ticks every millisecond.
        POINT section = displayOf(s, kDeckWidth / 2, 350);
        movePointer(section.x, section.y);
        sleepUs(20000);
        click();
        sleepUs(1300000);
        clicks(1, click);
        sleepUs(300000);
        results.push_back(measure(s, "30-pixel window, step, flicker", 30, 2, kSky, moves, rng));
        // Slide 3.4, its flicker watched; then back to the overview slide.
        if (options.flickerSeconds > 0) {
            clicks(2, click);
            POINT probe = displayOf(s, 100, 100);
            if (!waitFor(probe.x, probe.y, kSky, 3)) std::fprintf(stderr, "latency: slide 3.4 does not show\n");
            session.flicker = watchFlicker(s, options.flickerSeconds);
            clicks(2, rightClick);
        }
        clicks(2, rightClick);

        // To slide 4.20: section 4 (picked at a height of 450), then 19
        // slides on.
        section = displayOf(s, kDeckWidth / 2, 450);
        sleepUs(300000);
        movePointer(section.x, section.y);
        sleepUs(20000);
        click();
        sleepUs(1300000);
        clicks(19, click);
        sleepUs(300000);
        results.push_back(measure(s, "348-pixel window, 2-pixel step", 348, 2, kOutside, moves, rng));
        results.push_back(measure(s, "348-pixel window, jump by 348", 348, 348, kOutside, moves, rng));
    }
    kill(child, SIGTERM);
    int status = 0;
    waitpid(child, &status, 0);
    scalerRelease(&s);
    for (const Result& r : results) session.failed |= r.lost > 0;
    return session;
}

// A later talk's moves, phases and CPU shares joined to the earlier ones',
// the CPU shares and wake-ups as the mean of the `count` talks joined so far.
void pool(Session* into, const Session& talk, int count) {
    if (into->results.empty()) {
        *into = talk;
        return;
    }
    for (size_t i = 0; i < into->results.size() && i < talk.results.size(); ++i) {
        std::vector<double>& ms = into->results[i].ms;
        ms.insert(ms.end(), talk.results[i].ms.begin(), talk.results[i].ms.end());
        into->results[i].lost += talk.results[i].lost;
    }
    into->stillCpu += (talk.stillCpu - into->stillCpu) / count;
    into->movingCpu += (talk.movingCpu - into->movingCpu) / count;
    into->stillWakeups += (talk.stillWakeups - into->stillWakeups) / count;
    into->stillSeconds += (talk.stillSeconds - into->stillSeconds) / count;
    for (int p = 0; p < 4; ++p)
        into->flicker.lengths[p].insert(into->flicker.lengths[p].end(), talk.flicker.lengths[p].begin(),
                                        talk.flicker.lengths[p].end());
    std::vector<double>& off = into->flicker.offSchedule;
    off.insert(off.end(), talk.flicker.offSchedule.begin(), talk.flicker.offSchedule.end());
    into->failed |= talk.failed;
}

// The aim of case `i` with its figures, "" for a case without one.
std::string aimOf(const Result& r, bool native) {
    double median = quantile(r.ms, 0.5), p99 = quantile(r.ms, 0.99);
    char text[128] = "";
    if (r.name.rfind("30-pixel", 0) == 0)
        std::snprintf(text, sizeof text, "median <= %.2f, p99 <= %.1f: %s", kSmallMedianAim, kSmallP99Aim,
                      median <= kSmallMedianAim && p99 <= kSmallP99Aim ? "met" : "missed");
    else if (native && r.name.find("jump") != std::string::npos)
        std::snprintf(text, sizeof text, "median <= %.2f: %s", kNativeJumpAim,
                      median <= kNativeJumpAim ? "met" : "missed");
    return text;
}

std::string figures(const Result& r) {
    char text[64];
    std::snprintf(text, sizeof text, "%5.2f %5.2f %5.2f", quantile(r.ms, 0.5), quantile(r.ms, 0.95),
                  quantile(r.ms, 0.99));
    return text;
}

std::string flickerText(const FlickerTimes& f) {
    if (f.offSchedule.empty()) return "not watched";
    std::string text;
    const char* names[4] = {"A", "blank", "B", "blank"};
    for (int p = 0; p < 3; ++p) {
        std::vector<double> all = f.lengths[p];
        if (p == 1) all.insert(all.end(), f.lengths[3].begin(), f.lengths[3].end());
        if (all.empty()) continue;
        char part[96];
        std::snprintf(part, sizeof part, "%s%s %.1f (%.1f-%.1f)", text.empty() ? "" : ", ", names[p],
                      quantile(all, 0.5), quantile(all, 0), quantile(all, 1));
        text += part;
    }
    char end[128];
    std::snprintf(end, sizeof end, "; changes off the schedule by %.2f ms (median), %.2f at most, of %zu",
                  quantile(f.offSchedule, 0.5), quantile(f.offSchedule, 1), f.offSchedule.size());
    return text + end;
}

// One build's talks, or two side by side (`before` null for one).
void printSessions(const Session* before, const Session& after, bool native, int moves, int width, int height) {
    std::printf("gaze to pixel, %dx%d, deck %dx%d %s, %d moves a case at random phases of the tick:\n", width, height,
                kDeckWidth, kDeckHeight, native ? "unscaled (--screen native)" : "scaled", moves);
    if (before) {
        std::printf("  %-32s %-23s %-23s %-7s %s\n", "case", "before: median p95 p99", "after: median p95 p99",
                    "aft/bef", "aim (after)");
        for (size_t i = 0; i < after.results.size() && i < before->results.size(); ++i) {
            const Result &a = before->results[i], &b = after.results[i];
            double ma = quantile(a.ms, 0.5), mb = quantile(b.ms, 0.5);
            std::printf("  %-32s %s ms   %s ms   %5.2f    %s%s\n", b.name.c_str(), figures(a).c_str(),
                        figures(b).c_str(), ma > 0 ? mb / ma : 0, aimOf(b, native).c_str(),
                        a.lost || b.lost ? " (moves lost)" : "");
        }
    } else {
        std::printf("  %-32s %-23s %s\n", "case", "median p95 p99", "aim");
        for (const Result& r : after.results)
            std::printf("  %-32s %s ms   %s%s\n", r.name.c_str(), figures(r).c_str(), aimOf(r, native).c_str(),
                        r.lost ? (" (" + std::to_string(r.lost) + " lost)").c_str() : "");
    }
    if (after.results.empty()) return;
    auto still = [](const Session& s) {
        char text[128];
        std::snprintf(text, sizeof text, "%.2f %% of a core, %.0f wake-ups in %.1f s", s.stillCpu * 100, s.stillWakeups,
                      s.stillSeconds);
        return std::string(text);
    };
    bool met = after.stillCpu < kStillCpuAim && after.stillWakeups <= kStillWakeupAim;
    if (before) std::printf("still slide: before %s; after %s", still(*before).c_str(), still(after).c_str());
    else std::printf("still slide: %s", still(after).c_str());
    std::printf("   aim: below %.1f %%, %d wake-ups: %s\n", kStillCpuAim * 100, kStillWakeupAim,
                met ? "met" : "missed");
    if (before)
        std::printf("pointer moving each millisecond: before %.1f %% of a core, after %.1f %%\n",
                    before->movingCpu * 100, after.movingCpu * 100);
    else std::printf("pointer moving each millisecond: %.1f %% of a core\n", after.movingCpu * 100);
    if (!after.flicker.offSchedule.empty()) {
        std::printf("flicker of slide 3.4 on the screen, ms, median (min-max) of its phases (schedule 1000 / 100):\n");
        if (before) std::printf("  before: %s\n", flickerText(before->flicker).c_str());
        std::printf("  %s%s\n", before ? "after:  " : "", flickerText(after.flicker).c_str());
    }
}

// -1 to go on, else the status to end with.
int readOptions(int argc, char** argv) {
    CommandLine line;
    std::string error = readCommandLine(argc, argv, 1, kOptions, 1, &line);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (error.empty() && line.operands.empty()) error = "MARVIDO, the program to measure, is missing";
    Options& o = options;
    for (size_t i = 0; error.empty() && i < line.options.size(); ++i) {
        const GivenOption& g = line.options[i];
        const char* v = g.value;
        if (isOption(g, "--before") && *v) {
            o.before = v;
            continue;
        }
        if (isOption(g, "--moves") && parseWholeNumber(v, 1, 100000, &o.moves)) continue;
        if (isOption(g, "--rounds") && parseWholeNumber(v, 1, 100, &o.rounds)) continue;
        if (isOption(g, "--still") && parseWholeNumber(v, 1, 600, &o.stillSeconds)) continue;
        if (isOption(g, "--flicker") && parseWholeNumber(v, 0, 600, &o.flickerSeconds)) continue;
        bool both = !std::strcmp(v, "both");
        if (isOption(g, "--screen") && (both || !std::strcmp(v, "native") || !std::strcmp(v, "scaled"))) {
            o.native = both || !std::strcmp(v, "native");
            o.scaled = both || !std::strcmp(v, "scaled");
            continue;
        }
        if (isOption(g, "--presenter") && both) {
            o.presenter = true;
            continue;
        }
        error = wantsMessage(g);
    }
    if (error.empty() && o.presenter && !o.before.empty())
        error = "--presenter both and --before measure one program each";
    if (!error.empty()) return usageError("latency", error, kUsage);
    auto absolute = [](std::string* path) {
        if (!path->empty() && (*path)[0] != '/') *path = std::string(getcwd(nullptr, 0)) + "/" + *path;
    };
    o.program = line.operands[0];
    absolute(&o.program);
    absolute(&o.before);
    return -1;
}

// The talk without the presenter's window and with it, in turn, three
// times each, the moves of each case pooled; the medians side by side, and the
// two talks without it against each other: what the machine's noise alone
// makes of a ratio.
int presenterSideBySide(const std::string& program, int moves, bool native) {
    if (ScreenCount(x.display) < 2) {
        std::fprintf(stderr,
                     "latency: --presenter wants a second X screen for the presenter's window, so that it covers "
                     "nothing measured (tests/e2e/with_xvfb.sh 1920x1080,1280x1200 ...)\n");
        return 1;
    }
    int width = DisplayWidth(x.display, DefaultScreen(x.display));
    int height = DisplayHeight(x.display, DefaultScreen(x.display));
    char name[] = "/tmp/marvido-latency-XXXXXX";
    if (!mkdtemp(name)) return 1;
    std::string folder = name;
    writeDeck(folder);
    Session pooled[2] = {}, withoutEach[2] = {};
    bool failed = false;
    for (int round = 0; round < 2 * kPresenterRounds; ++round) {
        bool presenter = round % 2 == 1;
        Session s = giveTalk(program, folder, native, presenter, moves, width, height);
        failed |= s.failed;
        if (!presenter && round / 2 < 2) withoutEach[round / 2] = s;
        pool(&pooled[presenter], s, round / 2 + 1);
    }
    std::system(("rm -rf " + folder).c_str());
    std::printf(
        "gaze to pixel, %dx%d, deck %dx%d %s, without and with --presenter in turn, %d times each, %d moves "
        "a case a talk:\n",
        width, height, kDeckWidth, kDeckHeight, native ? "unscaled" : "scaled", kPresenterRounds, moves);
    std::printf("  %-32s %-24s %-24s %-10s %s\n", "case", "without: median p95 p99", "with: median p95 p99",
                "with/without", "(without, 2nd/1st)");
    bool missed = false;
    for (size_t i = 0; i < pooled[0].results.size() && i < pooled[1].results.size(); ++i) {
        const Result &a = pooled[0].results[i], &b = pooled[1].results[i];
        double ma = quantile(a.ms, 0.5), mb = quantile(b.ms, 0.5), ratio = ma > 0 ? mb / ma : 0;
        double first = i < withoutEach[0].results.size() ? quantile(withoutEach[0].results[i].ms, 0.5) : 0;
        double second = i < withoutEach[1].results.size() ? quantile(withoutEach[1].results[i].ms, 0.5) : 0;
        missed |= ratio > kPresenterAim;
        std::printf("  %-32s %5.2f %5.2f %5.2f ms       %5.2f %5.2f %5.2f ms       %5.3f      (%5.3f)\n",
                    a.name.c_str(), ma, quantile(a.ms, 0.95), quantile(a.ms, 0.99), mb, quantile(b.ms, 0.95),
                    quantile(b.ms, 0.99), ratio, first > 0 ? second / first : 0);
    }
    std::printf("CPU of the program, still / moving: without %.1f %% / %.1f %%, with %.1f %% / %.1f %%\n",
                pooled[0].stillCpu * 100, pooled[0].movingCpu * 100, pooled[1].stillCpu * 100,
                pooled[1].movingCpu * 100);
    std::printf("wake-ups on the still slide in %.1f s: without %.0f, with %.0f\n", pooled[1].stillSeconds,
                pooled[0].stillWakeups, pooled[1].stillWakeups);
    std::printf("aim: the median with the presenter's window at most %.2f times the median without: %s\n",
                kPresenterAim, missed ? "missed" : "met");
    return failed;
}

}  // namespace

int main(int argc, char** argv) {
    if (int status = readOptions(argc, argv); status >= 0) return status;
    const Options& o = options;
    if (!openX()) {
        std::fprintf(stderr, "latency: no X display with shared memory and XTest\n");
        return 1;
    }
    if (o.presenter) return presenterSideBySide(o.program, o.moves, o.native);
    int width = DisplayWidth(x.display, DefaultScreen(x.display));
    int height = DisplayHeight(x.display, DefaultScreen(x.display));
    char name[] = "/tmp/marvido-latency-XXXXXX";
    if (!mkdtemp(name)) return 1;
    std::string folder = name;
    writeDeck(folder);

    // [before, after] on each screen; the builds and screens in turn.
    Session unscaled[2] = {}, shown[2] = {};
    bool comparing = !o.before.empty();
    for (int round = 1; round <= o.rounds; ++round)
        for (int build = comparing ? 0 : 1; build < 2; ++build) {
            const std::string& program = build == 0 ? o.before : o.program;
            if (o.native) pool(&unscaled[build], giveTalk(program, folder, true, false, o.moves, width, height), round);
            if (o.scaled) pool(&shown[build], giveTalk(program, folder, false, false, o.moves, width, height), round);
        }
    std::system(("rm -rf " + folder).c_str());

    int moves = o.moves * o.rounds;
    if (comparing) std::printf("before: %s\nafter:  %s\n", o.before.c_str(), o.program.c_str());
    if (o.native) printSessions(comparing ? &unscaled[0] : nullptr, unscaled[1], true, moves, width, height);
    if (o.scaled) printSessions(comparing ? &shown[0] : nullptr, shown[1], false, moves, width, height);
    // What a poll of one pixel costs: the resolution of the figures.
    std::vector<double> polls;
    for (int i = 0; i < 200; ++i) {
        auto t0 = Clock::now();
        pixel(0, 0);
        polls.push_back(seconds(t0, Clock::now()) * 1000);
    }
    std::printf("one poll of the screen pixel: median %.3f ms\n", quantile(polls, 0.5));
    for (int build = comparing ? 0 : 1; build < 2; ++build) {
        const Session &native = unscaled[build], &scaled = shown[build];
        if (!o.native || !o.scaled || native.results.size() != scaled.results.size()) continue;
        std::printf("scaled against unscaled, medians%s:\n", comparing ? (build ? ", after" : ", before") : "");
        for (size_t i = 0; i < scaled.results.size(); ++i) {
            double base = quantile(native.results[i].ms, 0.5);
            double ratio = base > 0 ? quantile(scaled.results[i].ms, 0.5) / base : 0;
            std::printf("  %-32s %5.2f", scaled.results[i].name.c_str(), ratio);
            if (i + 1 == scaled.results.size())
                std::printf("   aim: at most %.1f, %s", kScaledJumpAim, ratio <= kScaledJumpAim ? "met" : "missed");
            std::printf("\n");
        }
    }
    return unscaled[0].failed || unscaled[1].failed || shown[0].failed || shown[1].failed;
}
