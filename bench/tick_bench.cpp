// tick_bench.cpp - the frame tick on the real display: a 348-pixel window
// moved 2 pixels a tick (or held still), its changed pixels presented
// through SDL, in the program's own message loop, for 10 seconds.
//
//   tick_bench [SECONDS [move|still [INFLATION [WxH]]]]
//       (on an X display, e.g. tests/e2e/with_xvfb.sh 1920x1080 build/bench/tick_bench)
//
// Prints the median and 99th percentile time of a tick with its
// presentation, the share of millisecond counter values in which a tick
// ran, the process's CPU share, and the rectangles handed to the display per
// tick. INFLATION sets how far drawn rectangles merge before they are shown
// (default 2; 1000 merges almost all, 1 only what adds no pixel); WxH draws
// a logical screen of that size scaled to the display (default: the
// display's own size). Set
// SDL_FRAMEBUFFER_ACCELERATION=1 to compare SDL's accelerated framebuffer
// with the plain one the backend chooses.
#include "platform/core.h"
#include "shell/shell.h"
#include "slides/slides.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

uint32_t pattern(int x, int y, uint32_t tag) {
    uint32_t h = uint32_t(x) * 2654435761u ^ uint32_t(y) * 40503u ^ tag * 2246822519u;
    h ^= h >> 13;
    return (h * 3266489917u) >> 8;
}

// Fills a canvas with 8 x 8 blocks of varied colour through the GDI, so
// that every copy moves real pixels.
void paintCanvas(Canvas canvas, uint32_t tag) {
    HDC screenDC = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screenDC);
    HGDIOBJ previous = SelectObject(dc, canvas);
    for (int y = 0; y < shell.canvasHeight; y += 8)
        for (int x = 0; x < shell.canvasWidth; x += 8) {
            HBRUSH brush = CreateSolidBrush(pattern(x, y, tag) & 0xFFFFFF);
            HGDIOBJ old = SelectObject(dc, brush);
            PatBlt(dc, x, y, 8, 8, PATCOPY);
            SelectObject(dc, old);
            DeleteObject(brush);
        }
    SelectObject(dc, previous);
    DeleteDC(dc);
    ReleaseDC(nullptr, screenDC);
}

double processCpuSeconds() {
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && !std::strcmp(argv[1], "--help")) {
        std::printf("usage: tick_bench [SECONDS [move|still [INFLATION [WxH]]]]   (on an X display)\n");
        return 0;
    }
    char* end = nullptr;
    double seconds = argc > 1 ? std::strtod(argv[1], &end) : 10.0;
    bool still = argc > 2 && !std::strcmp(argv[2], "still");
    int inflation = argc > 3 ? std::atoi(argv[3]) : 2;
    int logicalWidth = 0, logicalHeight = 0;
    if ((argc > 1 && (*end || seconds <= 0)) || (argc > 2 && !still && std::strcmp(argv[2], "move")) ||
        inflation <= 0 || (argc > 4 && std::sscanf(argv[4], "%dx%d", &logicalWidth, &logicalHeight) != 2) || argc > 5) {
        std::fprintf(stderr, "usage: tick_bench [SECONDS [move|still [INFLATION [WxH]]]]\n");
        return 2;
    }
    gdiSetDirtyInflation(inflation);
    backendSetLogicalScreen(logicalWidth, logicalHeight, false);
    if (!openPresentation(nullptr, mainWindowProc, "Marvido Demo Application", 0, 0)) {
        std::fprintf(stderr, "tick_bench: no display\n");
        return 1;
    }
    const int width = shell.canvasWidth, height = shell.canvasHeight;
    paintCanvas(shell.canvasA, 1);
    paintCanvas(shell.canvasC, 3);
    configureSlide(shell.canvasA, shell.canvasB, shell.canvasC, 5, 348, "", 0, 0);

    // The loop as WinMain runs it, timing each frame tick.
    std::vector<double> ticks;
    ticks.reserve(size_t(seconds * 1000) + 100);
    int gazeX = 400, step = 2;
    const int gazeY = height / 2;
    bool ticked = false;
    uint32_t lastTick = 0, firstTick = 0;
    auto start = std::chrono::steady_clock::now();
    double cpuStart = processCpuSeconds();
    PresentStats shown = backendPresentStats();
    while (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() < seconds) {
        MSG msg;
        if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (!shell.mainWindow) break;
        uint32_t now = GetTickCount();
        if (ticked && now - lastTick < 1) continue;
        if (!ticked) firstTick = now;
        ticked = true;
        lastTick = now;
        // The gaze moves on 2 pixels a tick, so the held window does too.
        if (gazeX + step > width - 200 || gazeX + step < 200) step = -step;
        if (!still) gazeX += step;
        auto t0 = std::chrono::steady_clock::now();
        frameTick(gazeX, gazeY);
        ticks.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count());
    }
    double cpu = (processCpuSeconds() - cpuStart) /
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    uint32_t span = lastTick - firstTick + 1;
    // The first ticks repaint the whole screen; the steady state is the move.
    std::vector<double> steady(ticks.begin() + std::min<size_t>(ticks.size(), 5), ticks.end());
    std::sort(steady.begin(), steady.end());
    auto at = [&](double q) { return steady.empty() ? 0.0 : steady[size_t(q * double(steady.size() - 1))]; };
    const char* acceleration = std::getenv("SDL_FRAMEBUFFER_ACCELERATION");
    std::printf("screen %dx%d%s, window 348 px %s, merge factor %d, framebuffer acceleration %s\n", width, height,
                logicalWidth ? " scaled to the display" : "", still ? "held still" : "moved 2 px a tick", inflation,
                acceleration ? acceleration : "0 (the backend's choice)");
    std::printf("ticks: %zu over %u counter values (%.1f%% of the milliseconds had a tick)\n", ticks.size(), span,
                100.0 * double(ticks.size()) / double(span));
    std::printf("tick with presentation: median %.1f us, 99th percentile %.1f us, max %.1f us\n", at(0.5), at(0.99),
                steady.empty() ? 0.0 : steady.back());
    std::printf("CPU: %.1f %% of a core\n", cpu * 100);
    PresentStats now = backendPresentStats();
    double presents = double(std::max<int64_t>(1, now.presents - shown.presents));
    std::printf("handed to the display per present: %.1f rectangles of %.0f pixels\n",
                double(now.rects - shown.rects) / presents, double(now.pixels - shown.pixels) / presents);
    closePresentation();
    return 0;
}
