// presenter_e2e.cpp - the presenter's window of the real program: on the
// second X screen when there are two, the talk untouched on the first; the
// next slide's picture, as marvido-deck shot renders it, follows the talk;
// on a display SDL takes for one (Xvfb's Xinerama lays its screens over
// each other) a window of its own beside the talk, to rehearse in.
//
//   presenter_e2e MARVIDO two|one    (two: Xvfb screens 800x600 and
//       1024x768; one: one display of 800x600)
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/screen_checks.h"
#include "tests/support/x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

// Four quarters in these colours, each slide its own arrangement.
struct Quarters {
    uint32_t topLeft, topRight, bottomLeft, bottomRight;
};
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kYellow = 0xFFFF00;
constexpr Quarters kSlides[3] = {
    {kRed, kGreen, kBlue, kYellow}, {kGreen, kBlue, kYellow, kRed}, {kBlue, kYellow, kRed, kGreen}};

RgbImage quarters(const Quarters& q) {
    RgbImage image = makeImage(800, 600, 0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            image.at(x, y) = y < 300 ? (x < 400 ? q.topLeft : q.topRight) : (x < 400 ? q.bottomLeft : q.bottomRight);
    return image;
}

struct Box {
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int count = 0;
    bool empty() const { return count == 0; }
    int width() const { return right - left + 1; }
    int height() const { return bottom - top + 1; }
};

// Where the picture shows each colour (its pixels of exactly that colour).
Box boxOf(const RgbImage& shot, uint32_t colour) {
    Box b;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x)
            if (shot.at(x, y) == colour) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
    return b;
}

// Whether the screen holds the slide's picture, scaled down: four boxes of
// its colours in its arrangement, touching, each about a quarter, in the
// talk's shape.
std::string pictureProblem(const RgbImage& shot, const Quarters& q) {
    Box tl = boxOf(shot, q.topLeft), tr = boxOf(shot, q.topRight), bl = boxOf(shot, q.bottomLeft),
        br = boxOf(shot, q.bottomRight);
    if (tl.empty() || tr.empty() || bl.empty() || br.empty()) return "not every colour of the picture shows";
    if (tl.width() < 40) return "the picture is smaller than 80 pixels across";
    auto near = [](int a, int b) { return std::abs(a - b) <= 3; };
    if (!near(tl.right + 1, tr.left) || !near(bl.right + 1, br.left) || !near(tl.bottom + 1, bl.top) ||
        !near(tr.bottom + 1, br.top) || !near(tl.left, bl.left) || !near(tl.top, tr.top))
        return "the colours are not the picture's four quarters";
    int width = tl.width() + tr.width(), height = tl.height() + bl.height();
    if (std::abs(width * 3 - height * 4) > 12) return "the picture is not of the talk's shape";
    // Nearly whole: the filter blends only the edges between quarters.
    if (tl.count < tl.width() * tl.height() * 9 / 10) return "the picture's quarters are not whole";
    return "";
}

Window windowNamed(const char* display, const char* title);

// The part of the screen the window covers; the whole screen without it.
RgbImage windowPart(const RgbImage& screen, const char* display, const char* title) {
    Display* d = XOpenDisplay(display);
    Window w = windowNamed(display, title);
    if (!d || !w) {
        if (d) XCloseDisplay(d);
        return screen;
    }
    XWindowAttributes a;
    int x = 0, y = 0;
    Window child;
    bool known = XGetWindowAttributes(d, w, &a) &&
                 XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    XCloseDisplay(d);
    if (!known) return screen;
    int width = std::min(a.width, screen.width - x), height = std::min(a.height, screen.height - y);
    if (x < 0 || y < 0 || width <= 0 || height <= 0) return screen;
    RgbImage part = makeImage(width, height, 0);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) part.at(i, j) = screen.at(x + i, y + j);
    return part;
}

bool expectPicture(const std::string& what, const char* display, const Quarters& q, double seconds) {
    auto until = Clock::now() + std::chrono::duration<double>(seconds);
    std::string problem;
    RgbImage shot;
    for (;;) {
        shot = windowPart(grabScreen(display), display, "Marvido presenter");
        problem = pictureProblem(shot, q);
        if (problem.empty()) {
            std::printf("ok: %s\n", what.c_str());
            return true;
        }
        if (Clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (shot.width > 0) writeFileBytes(folder + "/presenter.bmp", encodeBmp(shot, kBmp24));
    fail(what + ": " + problem + " (screenshot in " + folder + "/presenter.bmp)");
    return false;
}

// The window of that title on the screen's root, or 0.
Window windowNamed(const char* display, const char* title) {
    Display* d = XOpenDisplay(display);
    if (!d) return 0;
    Window root, parent, *children = nullptr, found = 0;
    unsigned n = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &n)) {
        for (unsigned i = 0; i < n && !found; ++i) {
            char* name = nullptr;
            if (XFetchName(d, children[i], &name) && name) {
                if (!std::strcmp(name, title)) found = children[i];
                XFree(name);
            }
        }
        if (children) XFree(children);
    }
    XCloseDisplay(d);
    return found;
}

pid_t start(const std::string& program) {
    pid_t child = fork();
    if (child == 0) {
        execl(program.c_str(), program.c_str(), "--presenter", "--start", "1.1", folder.c_str(), (char*)nullptr);
        _exit(127);
    }
    return child;
}

void writeDeck() {
    std::string toml = "[[section]]\nname = \"Quarters\"\n";
    for (int i = 0; i < 3; ++i) {
        // Appended piece by piece: GCC 12 at -O3 takes "q" + a temporary for
        // an overlapping copy (-Werror=restrict in the Release build).
        std::string name = "q";
        name += std::to_string(i + 1);
        name += ".bmp";
        writeFileBytes(folder + "/" + name, encodeBmp(quarters(kSlides[i]), kBmp24));
        toml += "[[section.slide]]\nimage_a = \"" + name + "\"\nmode = 4\nnote = \"Slide " + std::to_string(i + 1) +
                " of the quarters.\"\n";
    }
    writeFileBytes(folder + "/overview.bmp", encodeBmp(makeImage(800, 600, 0x808080), kBmp24));
    writeFileBytes(folder + "/red.bmp", encodeBmp(makeImage(800, 600, 0x800000), kBmp24));
    FILE* f = std::fopen((folder + "/talk.toml").c_str(), "w");
    if (f) {
        std::fputs(toml.c_str(), f);
        std::fclose(f);
    }
}

void twoScreens(const std::string& program) {
    std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : ":0";
    std::string first = display + ".0", second = display + ".1";
    xdotool("mousemove --screen 0 400 300");
    pid_t child = start(program);
    expectScreen("the talk on the first screen: slide 1.1", quarters(kSlides[0]));
    if (!windowNamed(second.c_str(), "Marvido presenter")) fail("no presenter's window on the second screen");
    else std::printf("ok: the presenter's window is on the second screen\n");
    if (windowNamed(first.c_str(), "Marvido presenter")) fail("a presenter's window on the talk's screen");
    expectPicture("the presenter's window shows the next slide, 1.2", second.c_str(), kSlides[1], 10);
    xdotool("key Right");
    expectScreen("Right: slide 1.2 on the talk's screen", quarters(kSlides[1]));
    expectPicture("the presenter's window shows the next slide, 1.3", second.c_str(), kSlides[2], 10);
    // Keys typed go to the talk, wherever they are typed.
    xdotool("key 1 period 1 Return");
    expectScreen("1 . 1 Enter: slide 1.1 again", quarters(kSlides[0]));
    expectPicture("and its next slide again, from the renders kept", second.c_str(), kSlides[1], 3);
    xdotool("key Escape");
    expectExit(child, "Escape with the presenter's window");
}

void oneDisplay(const std::string& program) {
    pid_t child = start(program);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    auto until = Clock::now() + std::chrono::seconds(5);
    while (!windowNamed(nullptr, "Marvido presenter") && Clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (!windowNamed(nullptr, "Marvido presenter")) fail("no presenter's window beside the talk");
    else std::printf("ok: a presenter's window beside the talk on the one display\n");
    expectPicture("the rehearsal's window shows the next slide, 1.2", nullptr, kSlides[1], 10);
    xdotool("key Escape");
    expectExit(child, "Escape with the rehearsal's window");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: presenter_e2e MARVIDO two|one\n");
        return 2;
    }
    std::string program = argv[1];
    if (program[0] != '/') program = std::string(getcwd(nullptr, 0)) + "/" + program;
    char name[] = "/tmp/marvido-presenter-e2e-XXXXXX";
    if (!mkdtemp(name)) return 2;
    folder = name;
    writeDeck();
    if (!std::strcmp(argv[2], "two")) twoScreens(program);
    else oneDisplay(program);
    if (failures == 0) std::system(("rm -rf " + folder).c_str());
    return failures == 0 ? 0 : 1;
}
