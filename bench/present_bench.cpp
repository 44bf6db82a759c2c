// present_bench.cpp - one present of the SDL backend on a real display: the
// rectangles a move of the gaze window draws, scaled (the deck's 800 x 600
// on the display) and put on the X server until the server has taken them,
// against the same logical rectangles on a screen of the display's own size.
// The ways of handing a scaled present to the server run side by side in
// one run.
//
//   present_bench [--presents N] [--rounds R]    (on an X display, e.g.
//       tests/e2e/with_xvfb.sh 1920x1080 build-release/bench/present_bench)
#include "cmdline/cmdline.h"
#include "platform/core.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

const char* const kUsage =
    "Usage: present_bench [--presents N] [--rounds R] [--pause US]\n"
    "  Times the SDL backend's present of a gaze window's moves on the X display\n"
    "  ($DISPLAY): the deck's 800 x 600 scaled, handed to the server in several\n"
    "  ways, against the display's own size.\n"
    "  --presents N   presents of each case and way in a round, 1 to 100000 (default 100)\n"
    "  --rounds R     rounds, each way in turn, 1 to 1000 (default 5)\n"
    "  --pause US     microseconds between presents, 0 to 1000000 (default 3000, as\n"
    "                 between a talk's moves: the processor has time to cool)\n";

const std::vector<OptionSpec> kOptions = {
    {"--presents", "a count from 1 to 100000"},
    {"--rounds", "a count from 1 to 1000"},
    {"--pause", "microseconds, 0 to 1000000"},
};

int pauseUs = 3000;

constexpr int kDeckWidth = 800, kDeckHeight = 600;

// A way to hand a scaled present on: display pixels in the first band and
// the largest (0: SDL's window surface, all scaled first).
struct Way {
    const char* name;
    int first, largest;
};
constexpr Way kWays[] = {
    {"SDL's window surface, scaled whole", 0, 0},
    {"shared image, scaled whole", 1 << 30, 1 << 30},
    {"shared image, bands of 32k pixels", 32768, 32768},
    {"shared image, bands of 256k pixels", 262144, 262144},
    {"shared image, bands from 16k to 256k", 16384, 262144},
};
constexpr int kWayCount = int(std::size(kWays));
// The backend's own choice, which the unscaled screen is measured with.
constexpr int kChosenWay = 4;

enum Move { kStep348, kJump348, kStep30, kJump30, kMoveCount };
constexpr const char* kMoveNames[kMoveCount] = {"348-pixel window, 2-pixel step", "348-pixel window, jump by 348",
                                                "30-pixel window, 2-pixel step", "30-pixel window, jump by 30"};

// The rectangles a move draws, as the engine draws them about the screen's
// centre: for a step the two crescents of each row, 2 pixels wide; for a
// jump the old and the new window's boxes.
std::vector<RECT> moveRects(Move move, int width, int height) {
    int size = move == kStep348 || move == kJump348 ? 348 : 30, r = size / 2;
    int cx = width / 2, cy = height / 2;
    std::vector<RECT> rects;
    if (move == kJump348 || move == kJump30) {
        rects.push_back({cx - size, cy - r, cx, cy + r});
        rects.push_back({cx, cy - r, cx + size, cy + r});
        return rects;
    }
    for (int y = -r; y < r; ++y) {
        double half = std::sqrt(double(r) * r - (y + 0.5) * (y + 0.5));
        int left = cx - int(half), right = cx + int(half);
        rects.push_back({left, cy + y, left + 2, cy + y + 1});
        rects.push_back({right, cy + y, right + 2, cy + y + 1});
    }
    return rects;
}

struct Samples {
    std::vector<double> us;
};
Samples scaled[kMoveCount][kWayCount], native[kMoveCount];

double quantile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(q * double(v.size() - 1) + 0.5))];
}

void pump(int ms) {
    auto until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
        backendPollEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// A window on a logical screen of this size (0: the display's), its pixels
// patterned.
Surface* openScreen(int width, int height) {
    backendSetLogicalScreen(width, height, false);
    int w = 0, h = 0;
    backendScreenSize(&w, &h);
    if (!backendCreateWindow("present_bench", 0, 0, w, h)) return nullptr;
    backendShowWindow(false);
    Surface* s = backendSurface(true);
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x)
            s->pixels[size_t(y) * s->stride + x] = (uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u) & 0xFFFFFF;
    pump(200);
    backendPresent(nullptr, 0);
    return s;
}

// One present of the move's rectangles after the pixels in them have
// changed and a pause.
double timePresent(Surface* s, const std::vector<RECT>& rects) {
    for (const RECT& r : rects)
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) s->pixels[size_t(y) * s->stride + x] ^= 0x0F0F0F;
    std::this_thread::sleep_for(std::chrono::microseconds(pauseUs));
    auto t0 = Clock::now();
    backendPresent(rects.data(), int(rects.size()));
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t0).count();
    backendPollEvents();
    return us;
}

int readOptions(int argc, char** argv, int* presents, int* rounds) {
    CommandLine line;
    std::string error = readCommandLine(argc, argv, 1, kOptions, 0, &line);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (size_t i = 0; error.empty() && i < line.options.size(); ++i) {
        const GivenOption& o = line.options[i];
        if (isOption(o, "--presents") && parseWholeNumber(o.value, 1, 100000, presents)) continue;
        if (isOption(o, "--rounds") && parseWholeNumber(o.value, 1, 1000, rounds)) continue;
        if (isOption(o, "--pause") && parseWholeNumber(o.value, 0, 1000000, &pauseUs)) continue;
        error = wantsMessage(o);
    }
    return error.empty() ? -1 : usageError("present_bench", error, kUsage);
}

}  // namespace

int main(int argc, char** argv) {
    int presents = 100, rounds = 5;
    if (int status = readOptions(argc, argv, &presents, &rounds); status >= 0) return status;
    if (!backendOpen()) {
        std::fprintf(stderr, "present_bench: %s\n", backendFailure());
        return 1;
    }
    int displayWidth = 0, displayHeight = 0;
    for (int round = 0; round < rounds; ++round) {
        Surface* s = openScreen(kDeckWidth, kDeckHeight);
        if (!s) {
            std::fprintf(stderr, "present_bench: %s\n", backendFailure());
            return 1;
        }
        // The ways through the shared image in turn, a present each, so that
        // all see the same spells of a busy machine; SDL's surface, another
        // buffer of the display's size, in a block of its own before them.
        for (int m = 0; m < kMoveCount; ++m) {
            std::vector<RECT> rects = moveRects(Move(m), s->width, s->height);
            backendSetPresentBands(kWays[0].first, kWays[0].largest);
            backendPresent(nullptr, 0);
            for (int i = 0; i < presents; ++i) scaled[m][0].us.push_back(timePresent(s, rects));
            for (int i = 0; i < presents; ++i)
                for (int w = 1; w < kWayCount; ++w) {
                    backendSetPresentBands(kWays[w].first, kWays[w].largest);
                    backendPresent(nullptr, 0);
                    scaled[m][w].us.push_back(timePresent(s, rects));
                }
        }
        backendDestroyWindow();
        backendSetPresentBands(kWays[kChosenWay].first, kWays[kChosenWay].largest);
        s = openScreen(0, 0);
        if (!s) return 1;
        displayWidth = s->width;
        displayHeight = s->height;
        // The same logical rectangles, about the deck's centre.
        Surface deck = {s->pixels, kDeckWidth, kDeckHeight, s->stride};
        for (int m = 0; m < kMoveCount; ++m) {
            std::vector<RECT> rects = moveRects(Move(m), deck.width, deck.height);
            for (int i = 0; i < presents; ++i) native[m].us.push_back(timePresent(&deck, rects));
        }
        backendDestroyWindow();
    }
    backendClose();

    std::printf("One present on a %dx%d X display, %d rounds of %d presents a case, %d us apart, microseconds:\n",
                displayWidth, displayHeight, rounds, presents, pauseUs);
    for (int m = 0; m < kMoveCount; ++m) {
        double base = quantile(native[m].us, 0.5);
        std::printf("%s\n  %-40s median %7.1f  p99 %7.1f\n", kMoveNames[m], "unscaled (the display's own size)", base,
                    quantile(native[m].us, 0.99));
        for (int w = 0; w < kWayCount; ++w) {
            double median = quantile(scaled[m][w].us, 0.5);
            std::printf("  %-40s median %7.1f  p99 %7.1f  %5.2f x unscaled%s\n", kWays[w].name, median,
                        quantile(scaled[m][w].us, 0.99), base > 0 ? median / base : 0.0,
                        w == kChosenWay ? "   (the backend's choice)" : "");
        }
    }
    return 0;
}
