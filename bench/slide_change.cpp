// slide_change.cpp - slide changes, start-up and peak memory of the real
// program on the display, each figure beside its aim. Several builds are
// measured in one run, their rounds taken in turn, so that they are compared
// side by side on the same machine at the same time.
//
//   slide_change [--rounds N] PROGRAM...     (on an X screen, e.g.
//       tests/e2e/with_xvfb.sh 3840x2160 build-release/bench/slide_change build-release/marvido)
//
// It writes a deck of the display's size into a fresh folder: a talk file
// whose section steps through 12 slides of 24-bit pictures of that size,
// each naming three (image B white, shown on the slides that flicker), and
// gives the talk there. One slide change is the time from a click to the
// new slide whole on the screen: a grid of screen pixels showing the outside
// picture and the pointer's pixel the inside one, read through shared
// memory. Start-up is the time from the program's start to its title slide
// whole on the screen; peak memory the program's VmHWM at the end.
#include "cmdline/cmdline.h"
#include "deck/bmp_writer/bmp_writer.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUsage =
    "usage: slide_change [--rounds N] PROGRAM...\n"
    "  Gives a talk of the display's size with each PROGRAM in turn, N rounds\n"
    "  (default 3), and prints its slide changes, start-up and peak memory\n"
    "  beside their aims.\n";

constexpr int kSlides = 12;
// The section's slides that flicker (one in four), and their window.
constexpr int kFlickerEvery = 4;
constexpr int kWindow = 200;
// The outside and inside pictures' colours: a set for every slide, the
// title's and the overview's.
constexpr uint32_t kWhite = 0xFFFFFF;

uint32_t outsideColour(int slide) { return 0x102030u + uint32_t(slide) * 0x0B0907u; }
uint32_t insideColour(int slide) { return 0xF0E0D0u - uint32_t(slide) * 0x070B09u; }

struct X {
    Display* display;
    Window root;
    XImage* image;  // one pixel, in shared memory
    XShmSegmentInfo shm;
    int width, height;
};
X x;

double ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

void sleepMs(double t) { std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(t)); }

bool openX() {
    x.display = XOpenDisplay(nullptr);
    if (!x.display) return false;
    x.root = DefaultRootWindow(x.display);
    int screen = DefaultScreen(x.display);
    x.width = DisplayWidth(x.display, screen);
    x.height = DisplayHeight(x.display, screen);
    x.image = XShmCreateImage(x.display, DefaultVisual(x.display, screen), unsigned(DefaultDepth(x.display, screen)),
                              ZPixmap, nullptr, &x.shm, 1, 1);
    if (!x.image) return false;
    x.shm.shmid = shmget(IPC_PRIVATE, size_t(x.image->bytes_per_line) * size_t(x.image->height), IPC_CREAT | 0600);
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

void click(unsigned button) {
    XTestFakeButtonEvent(x.display, button, True, CurrentTime);
    XTestFakeButtonEvent(x.display, button, False, CurrentTime);
    XFlush(x.display);
}

void pressKey(KeySym key) {
    KeyCode code = XKeysymToKeycode(x.display, key);
    XTestFakeKeyEvent(x.display, code, True, CurrentTime);
    XTestFakeKeyEvent(x.display, code, False, CurrentTime);
    XFlush(x.display);
}

// ---- The deck ----------------------------------------------------------------------

std::string name(const char* kind, int slide) { return std::string(kind) + std::to_string(slide) + ".bmp"; }

bool writeDeck(const std::string& folder) {
    RgbImage image = makeImage(x.width, x.height, kWhite);
    auto picture = [&](const std::string& file, uint32_t colour) {
        std::fill(image.pixels.begin(), image.pixels.end(), colour);
        return writeFileBytes(folder + "/" + file, encodeBmp(image, kBmp24));
    };
    bool ok = picture("white.bmp", kWhite);
    // Slide 0 is the title, 1 the overview, 2 on the section's.
    for (int s = 0; s < kSlides + 2; ++s)
        ok = ok && picture(name("out", s), outsideColour(s)) && picture(name("in", s), insideColour(s));
    // The title and the overview without a window: the program knows no
    // pointer position before the pointer moves over it.
    std::string talk =
        "title = { image_a = \"in0.bmp\", image_b = \"white.bmp\", image_c = \"out0.bmp\" }\n"
        "overview = { image_a = \"in1.bmp\", image_b = \"white.bmp\", image_c = \"out1.bmp\" }\n\n"
        "[[section]]\nname = \"Slide changes\"\n";
    for (int k = 1; k <= kSlides; ++k) {
        int s = k + 1;
        bool flickers = k % kFlickerEvery == 0;
        talk += "\n[[section.slide]]\nimage_a = \"" + name("in", s) + "\"\nimage_b = \"white.bmp\"\nimage_c = \"" +
                name("out", s) + "\"\nwindow = " + std::to_string(kWindow) + "\n";
        // Without blanks, so that the first phase holds until it is
        // measured; the mode as a number, which every build reads.
        talk += flickers ? "mode = 7\nvariant = 1\n" : "mode = 5\n";
    }
    FILE* f = std::fopen((folder + "/talk.toml").c_str(), "w");
    if (!f) return false;
    ok = ok && std::fputs(talk.c_str(), f) >= 0;
    return std::fclose(f) == 0 && ok;
}

// ---- Measuring ---------------------------------------------------------------------

// Whether the screen shows slide s whole: the pointer's pixel (the middle)
// the inside picture (the outside one on the title and the overview, which
// have no window), a grid outside the window the outside one.
bool shows(int s) {
    int cx = x.width / 2, cy = x.height / 2;
    if (pixel(cx, cy) != (s < 2 ? outsideColour(s) : insideColour(s))) return false;
    for (int gy = 0; gy < 4; ++gy)
        for (int gx = 0; gx < 4; ++gx) {
            int px = (x.width - 1) * gx / 3, py = (x.height - 1) * gy / 3;
            if (std::abs(px - cx) < kWindow && std::abs(py - cy) < kWindow) continue;
            if (pixel(px, py) != outsideColour(s)) return false;
        }
    return true;
}

// Milliseconds from `start` until the screen shows slide s, or -1 after
// `limit` ms. The last probe is the pixel presented last.
double waitForSlide(int s, Clock::time_point start, double limit) {
    while (ms(start, Clock::now()) < limit) {
        if (pixel(x.width - 1, x.height - 1) == outsideColour(s) && shows(s)) return ms(start, Clock::now());
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    return -1;
}

long peakKb(pid_t pid) {
    FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/status").c_str(), "r");
    if (!f) return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (!std::strncmp(line, "VmHWM:", 6)) kb = std::atol(line + 6);
    std::fclose(f);
    return kb;
}

struct Figures {
    std::vector<double> changes, startups;
    std::vector<long> peaksKb;
    int lost = 0;
};

// One talk: start-up, the section stepped through forward and back, the
// peak memory.
void giveTalk(const std::string& program, const std::string& folder, Figures& f) {
    movePointer(x.width / 2, x.height / 2);
    Clock::time_point start = Clock::now();
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    double startup = waitForSlide(0, start, 20000);
    if (startup < 0) {
        std::fprintf(stderr, "slide_change: %s: the title slide does not show\n", program.c_str());
        ++f.lost;
    } else {
        f.startups.push_back(startup);
        // The pointer only counts once the window is there; the title and the
        // overview then lead to the section.
        movePointer(x.width / 2 + 3, x.height / 2);
        movePointer(x.width / 2, x.height / 2);
        sleepMs(300);
        click(1);
        if (waitForSlide(1, Clock::now(), 5000) < 0) {
            std::fprintf(stderr, "slide_change: %s: the overview does not show\n", program.c_str());
            ++f.lost;
        }
        // Section 1 by its digit, wherever the menu lays out its box.
        pressKey(XK_1);
        sleepMs(1300);
        movePointer(x.width / 2, x.height / 2);
        if (waitForSlide(2, Clock::now(), 5000) < 0) {
            std::fprintf(stderr, "slide_change: %s: the section does not show\n", program.c_str());
            ++f.lost;
        }
        // Forward to the last slide, then back to the first.
        for (int step = 0; step < 2 * (kSlides - 1); ++step) {
            bool forward = step < kSlides - 1;
            int to = forward ? step + 3 : 2 * kSlides - 1 - step;
            sleepMs(120 + step % 5 * 17);
            Clock::time_point t0 = Clock::now();
            click(forward ? 1 : 3);
            double t = waitForSlide(to, t0, 5000);
            if (t < 0) std::fprintf(stderr, "slide_change: %s: slide %d does not show\n", program.c_str(), to - 1);
            if (t < 0) ++f.lost;
            else f.changes.push_back(t);
        }
        f.peaksKb.push_back(peakKb(child));
    }
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
}

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

// The aims at the display's size: a slide change within 50 ms at 3840 x 2160
// and 12 ms at 1920 x 1080, start-up within 300 ms at 3840 x 2160, and peak
// memory within 1.5 times the three canvases and the screen.
void report(const std::vector<std::string>& programs, const std::vector<Figures>& figures) {
    bool uhd = x.width == 3840 && x.height == 2160, hd = x.width == 1920 && x.height == 1080;
    double screenMb = double(x.width) * x.height * 4 / 1e6;
    std::printf("slide changes at %dx%d, %zu changes and %zu start-ups a program\n", x.width, x.height,
                figures[0].changes.size(), figures[0].startups.size());
    std::printf("%-44s %22s %22s %24s\n", "program", "slide change med/p95", "start-up med/max",
                "peak memory / aim base");
    for (size_t i = 0; i < programs.size(); ++i) {
        const Figures& f = figures[i];
        long peak = f.peaksKb.empty() ? 0 : *std::max_element(f.peaksKb.begin(), f.peaksKb.end());
        std::printf("%-44s %9.1f / %5.1f ms %11.0f / %4.0f ms %9.0f MB = %4.2f x%s\n", programs[i].c_str(),
                    quantile(f.changes, 0.5), quantile(f.changes, 0.95), quantile(f.startups, 0.5),
                    quantile(f.startups, 1), double(peak) * 1024 / 1e6, double(peak) * 1024 / 1e6 / (4 * screenMb),
                    f.lost ? (" (" + std::to_string(f.lost) + " lost)").c_str() : "");
    }
    std::printf(
        "aims: slide change %s; start-up %s; peak memory at most 1.50 x the three canvases and the screen "
        "(4 x %.1f MB)\n",
        uhd  ? "at most 50 ms"
        : hd ? "at most 12 ms"
             : "(none at this size)",
        uhd ? "at most 300 ms" : "(none at this size)", screenMb);
}

}  // namespace

int main(int argc, char** argv) {
    static const std::vector<OptionSpec> kOptions = {{"--rounds", "a whole number, 1 to 100"}};
    CommandLine line;
    std::string problem = readCommandLine(argc, argv, 1, kOptions, 16, &line);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (problem.empty() && line.operands.empty()) problem = "no PROGRAM";
    int rounds = 3;
    for (const GivenOption& o : line.options)
        if (problem.empty() && isOption(o, "--rounds") && !parseWholeNumber(o.value, 1, 100, &rounds))
            problem = wantsMessage(o);
    if (!problem.empty()) return usageError("slide_change", problem, kUsage);
    if (!openX()) {
        std::fprintf(stderr, "slide_change: no X display with shared memory and XTest\n");
        return 1;
    }
    std::vector<std::string> programs;
    for (std::string p : line.operands) {
        if (p[0] != '/') p = std::string(getcwd(nullptr, 0)) + "/" + p;
        programs.push_back(p);
    }
    char folderName[] = "/tmp/marvido-slide-change-XXXXXX";
    if (!mkdtemp(folderName)) return 1;
    std::string folder = folderName;
    if (!writeDeck(folder)) {
        std::fprintf(stderr, "slide_change: cannot write the deck in %s\n", folder.c_str());
        return 1;
    }
    std::vector<Figures> figures(programs.size());
    for (int r = 0; r < rounds; ++r)
        for (size_t i = 0; i < programs.size(); ++i) giveTalk(programs[i], folder, figures[i]);
    std::system(("rm -rf " + folder).c_str());
    report(programs, figures);
    int lost = 0;
    for (const Figures& f : figures) lost += f.lost;
    return lost ? 1 : 0;
}
