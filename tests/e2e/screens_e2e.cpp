// screens_e2e.cpp - the real program on an X screen of another size than its
// deck: the scaled picture after pointer moves against a whole-frame scale,
// the bars, the pointer mapped back, --screen native, the keys, SIGTERM
// during the section highlight, a still slide woken by input and ended by
// signals, and a click made during a slow start-up.
//
//   screens_e2e MARVIDO scaled|native|keys     (on an Xvfb screen, see tests/CMakeLists.txt)
#include "platform/scaler.h"
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/screen_checks.h"
#include "tests/support/x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::string program;

using Clock = std::chrono::steady_clock;

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

struct Screen {
    int width, height;
};

Screen screenSize() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return {0, 0};
    Screen s = {DisplayWidth(d, DefaultScreen(d)), DisplayHeight(d, DefaultScreen(d))};
    XCloseDisplay(d);
    return s;
}

// The logical picture as the display must show it: scaled whole, bars black.
RgbImage scaled(const RgbImage& logical, Screen screen, bool nearest) {
    RgbImage shown = makeImage(screen.width, screen.height, 0x123456);
    Surface from = {const_cast<uint32_t*>(logical.pixels.data()), logical.width, logical.height, logical.width};
    Surface to = {shown.pixels.data(), shown.width, shown.height, shown.width};
    Scaler s = {};
    scalerSetup(&s, logical.width, logical.height, screen.width, screen.height, nearest);
    scalerFillBars(&s, to);
    scalerRender(&s, from, to, s.picture);
    scalerRelease(&s);
    return shown;
}

POINT toLogical(int x, int y, Screen screen, int width, int height) {
    Scaler s = {};
    scalerSetup(&s, width, height, screen.width, screen.height, false);
    POINT p = scalerToLogical(&s, x, y);
    scalerRelease(&s);
    return p;
}

pid_t start(const std::vector<std::string>& options = {}) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

struct Deck {
    RgbImage titleBg, overview, red;
};

Deck writeDeck(int width, int height) {
    Deck d = {patternImage(width, height, 3), patternImage(width, height, 5), patternImage(width, height, 6)};
    writeFileBytes(folder + "/title_bg.bmp", encodeBmp(d.titleBg, kBmp24));
    writeFileBytes(folder + "/title_fg.bmp", encodeBmp(patternImage(width, height, 1), kBmp24));
    writeFileBytes(folder + "/overview.bmp", encodeBmp(d.overview, kBmp24));
    writeFileBytes(folder + "/red.bmp", encodeBmp(d.red, kBmp32));
    return d;
}

// The overview slide's 30-pixel window after moves to display pixels: it
// trails the last move, from `from` to `to`, by the dead zone of 2 pixels.
RgbImage overviewAfter(const Deck& d, POINT from, POINT to) {
    auto trail = [](LONG a, LONG b) { return b > a + 2 ? b - 2 : b < a - 2 ? b + 2 : a; };
    int x = trail(from.x, to.x), y = trail(from.y, to.y);
    return windowOver(d.overview, d.red, 30, x - 15, y - 15);
}

// The deck of 800 x 600 scaled to the whole screen: the title, then the
// overview slide's window after many random moves, into the bars too, with
// the smooth filter and with nearest neighbour.
void scaledScenario() {
    Screen screen = screenSize();
    Deck d = writeDeck(800, 600);
    for (bool nearest : {false, true}) {
        std::string how = std::string(nearest ? "nearest" : "smooth") + " " + std::to_string(screen.width) + "x" +
                          std::to_string(screen.height);
        pid_t child = nearest ? start({"--scale", "nearest"}) : start();
        expectScreen(how + ": title slide scaled", scaled(d.titleBg, screen, nearest));
        xdotool("click 1");
        std::mt19937 rng(nearest ? 2 : 1);
        int x = screen.width / 2, y = screen.height / 2;
        for (int i = 0; i < 40; ++i) {
            x = std::clamp(x + int(rng() % 41) - 20, 0, screen.width - 1);
            y = std::clamp(y + int(rng() % 41) - 20, 0, screen.height - 1);
            xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y));
        }
        struct Move {
            int x0, y0, x1, y1;
            const char* what;
        };
        const Move moves[] = {
            {screen.width / 2 - 100, screen.height / 2 - 80, screen.width / 2, screen.height / 2, "after random moves"},
            {screen.width / 2, screen.height / 2, 3, screen.height / 3, "in the left bar"},
            {3, screen.height / 3, screen.width - 1, screen.height - 1, "at the display's corner"},
        };
        for (const Move& m : moves) {
            xdotool("mousemove " + std::to_string(m.x0) + " " + std::to_string(m.y0));
            sleepMs(60);
            xdotool("mousemove " + std::to_string(m.x1) + " " + std::to_string(m.y1));
            RgbImage logical =
                overviewAfter(d, toLogical(m.x0, m.y0, screen, 800, 600), toLogical(m.x1, m.y1, screen, 800, 600));
            expectScreen(how + ": overview slide, window " + m.what, scaled(logical, screen, nearest));
        }
        xdotool("click 3");
        xdotool("click 3");
        expectExit(child, how + ": back from the title");
    }
}

// --screen native: the window at the display's size, the images 1:1 from
// the top-left, the rest of the canvases white.
void nativeScenario() {
    Screen screen = screenSize();
    Deck d = writeDeck(800, 600);
    RgbImage title = makeImage(screen.width, screen.height, 0xFFFFFF);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) title.at(x, y) = d.titleBg.at(x, y);
    pid_t child = start({"--screen", "native"});
    expectScreen("native: title slide at its own size", title);
    xdotool("click 1");
    xdotool("mousemove 200 150");
    sleepMs(60);
    xdotool("mousemove 300 200");
    RgbImage overview = makeImage(screen.width, screen.height, 0xFFFFFF);
    RgbImage small = overviewAfter(d, {200, 150}, {300, 200});
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) overview.at(x, y) = small.at(x, y);
    expectScreen("native: overview slide, window at the pointer", overview);
    xdotool("key alt+F4");
    expectExit(child, "native: Alt+F4");
}

// Keys step through the talk; other keys do nothing; a digit on the
// overview slide picks a section with its highlight; back keys on the title
// slide do nothing, and Escape ends the talk.
void keysScenario() {
    Screen screen = screenSize();
    Deck d = writeDeck(800, 600);
    RgbImage title = scaled(d.titleBg, screen, false);
    int px = screen.width / 2, py = screen.height - 100;
    POINT at = toLogical(px, py, screen, 800, 600);
    RgbImage overviewLogical = windowOver(d.overview, d.red, 30, at.x - 15, at.y - 15);
    RgbImage overview = scaled(overviewLogical, screen, false);
    pid_t child = start();
    expectScreen("keys: title slide", title);
    // The pointer moves only once the window is there.
    xdotool("mousemove " + std::to_string(px + 50) + " " + std::to_string(py - 50));
    xdotool("mousemove " + std::to_string(px) + " " + std::to_string(py));
    xdotool("key Right");
    expectScreen("keys: Right, the overview slide", overview);
    xdotool("key Return a 7 Return Tab F5 KP_Multiply Delete minus");
    sleepMs(300);
    expectScreen("keys: other keys leave the overview slide", overview, 0);
    xdotool("key BackSpace");
    expectScreen("keys: Backspace, the title slide", title);
    xdotool("key Next");
    expectScreen("keys: Page Down, the overview slide", overview);
    // The highlight of section 2 stands a second: rows 150 to 244 of the
    // layout as they were, the rest of 800 x 600 white but the last row and
    // column.
    auto picked = Clock::now();
    xdotool("key 2");
    RgbImage highlight = overviewLogical;
    for (int y = 0; y < 599; ++y)
        for (int x = 0; x < 799; ++x)
            if (y < 150 || y >= 245) highlight.at(x, y) = 0xFFFFFF;
    expectScreen("keys: 2 picks section 2, its band highlighted", scaled(highlight, screen, false), 0.8);
    double waited = std::chrono::duration<double>(Clock::now() - picked).count();
    if (waited > 0.9) fail("keys: the highlight was seen too late to tell (" + std::to_string(waited) + " s)");
    sleepMs(1200);
    // Slide 2.1's own images are not in this deck: it shows what the
    // canvases held, the overview with its window.
    xdotool("key Prior");
    expectScreen("keys: Page Up from 2.1, the overview slide", overview);
    xdotool("key Left");
    expectScreen("keys: Left, the title slide", title);
    xdotool("key Up Prior BackSpace");
    sleepMs(300);
    expectScreen("keys: back keys on the title slide leave it", title, 0);
    xdotool("key Escape");
    expectExit(child, "keys: Escape on the title slide", 5);
}

// SIGTERM while the section highlight stands ends the program with status 0
// before the highlight's second is over. A program that let the highlight
// run out would end a second after the pick at the earliest, so that second
// is the bound: it holds on a slow machine and under the sanitizers (whose
// leak check at exit alone takes a good part of a second there).
void signalScenario() {
    Screen screen = screenSize();
    Deck d = writeDeck(800, 600);
    pid_t child = start();
    expectScreen("signal: title slide", scaled(d.titleBg, screen, false));
    xdotool("key Right");
    sleepMs(300);
    auto picked = Clock::now();
    xdotool("key 1");
    sleepMs(100);
    kill(child, SIGTERM);
    int code = waitForExit(child, 5);
    double took = std::chrono::duration<double>(Clock::now() - picked).count();
    if (code != 0) fail("signal: SIGTERM during the highlight: exit status " + std::to_string(code));
    else if (took >= 1.0)
        fail("signal: SIGTERM during the highlight: the program ended " + std::to_string(took) +
             " s after the pick, not before the highlight was over");
    else
        std::printf("ok: SIGTERM during the highlight ends the program with status 0, %.0f ms after the pick\n",
                    took * 1000);
}

// On the overview slide, with nothing moving, the program sleeps until
// input: a pointer move after a still spell is drawn, and SIGINT and then
// (in a second talk) SIGTERM after one end the talk with status 0. Each
// signal comes at another point of the sleep, so that one that comes just
// before it begins would show as a hang.
void stillScenario() {
    Screen screen = screenSize();
    Deck d = writeDeck(800, 600);
    const int pauses[] = {400, 517, 733};
    for (int signal : {SIGINT, SIGTERM}) {
        std::string how = std::string("still: ") + (signal == SIGINT ? "SIGINT" : "SIGTERM");
        pid_t child = start();
        expectScreen(how + ": title slide", scaled(d.titleBg, screen, false));
        POINT from = {screen.width / 2, screen.height / 2};
        xdotool("mousemove " + std::to_string(from.x + 40) + " " + std::to_string(from.y));
        xdotool("mousemove " + std::to_string(from.x) + " " + std::to_string(from.y));
        xdotool("key Right");
        for (int pause : pauses) {
            sleepMs(pause);
            POINT to = {from.x + 37, from.y - 23};
            xdotool("mousemove " + std::to_string(to.x) + " " + std::to_string(to.y));
            RgbImage logical =
                overviewAfter(d, toLogical(from.x, from.y, screen, 800, 600), toLogical(to.x, to.y, screen, 800, 600));
            expectScreen(how + ": a move after " + std::to_string(pause) + " ms still", scaled(logical, screen, false));
            from = to;
        }
        sleepMs(signal == SIGINT ? 300 : 611);
        kill(child, signal);
        int code = waitForExit(child, 5);
        if (code != 0) fail(how + " on a still slide: exit status " + std::to_string(code) + " (-1000: still running)");
        else std::printf("ok: %s on a still slide ends the talk with status 0\n", how.c_str());
    }
}

// A right click made while the title slide's large images still load ends
// the talk once it runs: input made during start-up is not lost.
void startClickScenario() {
    Screen screen = screenSize();
    Deck d = writeDeck(800, 600);
    // Two pictures of 75 MB each take the start-up a good half second.
    RgbImage large = patternImage(8192, 3072, 8);
    writeFileBytes(folder + "/title_bg.bmp", encodeBmp(large, kBmp24));
    writeFileBytes(folder + "/title_fg.bmp", encodeBmp(large, kBmp24));
    xdotool("mousemove " + std::to_string(screen.width / 2) + " " + std::to_string(screen.height / 2));
    pid_t child = start();
    // The window shows white as soon as it is mapped, before the images load.
    Display* display = XOpenDisplay(nullptr);
    bool white = false;
    auto until = Clock::now() + std::chrono::seconds(10);
    while (display && !white && Clock::now() < until) {
        XImage* pixel = XGetImage(display, DefaultRootWindow(display), screen.width / 2, screen.height / 2, 1, 1,
                                  AllPlanes, ZPixmap);
        if (pixel) {
            white = (XGetPixel(pixel, 0, 0) & 0xFFFFFF) == 0xFFFFFF;
            XDestroyImage(pixel);
        }
        if (!white) sleepMs(2);
    }
    if (display) XCloseDisplay(display);
    if (!white) fail("start-up click: the window never showed");
    xdotool("click 3");
    auto clicked = Clock::now();
    int code = waitForExit(child, 10);
    double took = std::chrono::duration<double>(Clock::now() - clicked).count();
    if (code != 0) fail("start-up click: exit status " + std::to_string(code) + " (-1000: still running), not 0");
    else std::printf("ok: a right click during start-up ends the talk (%.2f s after it)\n", took);
    (void)d;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: screens_e2e MARVIDO scaled|native|keys\n");
        return 2;
    }
    program = argv[1];
    if (program[0] != '/') program = std::string(getcwd(nullptr, 0)) + "/" + program;
    std::string scenario = argv[2];
    char name[] = "/tmp/marvido-screens-XXXXXX";
    if (!mkdtemp(name)) return 2;
    folder = name;
    if (scenario == "scaled") {
        scaledScenario();
    } else if (scenario == "native") {
        nativeScenario();
    } else if (scenario == "keys") {
        keysScenario();
        signalScenario();
        stillScenario();
        startClickScenario();
    } else {
        std::fprintf(stderr, "screens_e2e: unknown scenario \"%s\"\n", scenario.c_str());
        return 2;
    }
    if (failures == 0) std::system(("rm -rf " + folder).c_str());
    return failures == 0 ? 0 : 1;
}
