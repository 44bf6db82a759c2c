/*
 * Checks a program from outside, through the X screen and its exit status, and counts failures
 * instead of stopping at the first. Failed checks end in fail(), which raises the shared counter.
 * expectScreen() grabs the screen repeatedly until it equals a picture, which windowOver() can
 * compose; folder must be set before that, since a mismatch saves its screenshot there.
 */
#include "tests/support/screen_checks.h"

#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/x11_grab.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int failures = 0;
std::string folder;

void fail(const std::string& what) {
    std::fprintf(stderr, "FAIL: %s\n", what.c_str());
    ++failures;
}

void xdotool(const std::string& arguments) {
    std::string command = "xdotool " + arguments;
    if (std::system(command.c_str()) != 0) fail(command);
}

bool expectScreen(const std::string& what, const RgbImage& expected, double seconds) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    RgbImage shot;
    for (;;) {
        shot = grabScreen();
        if (shot.width == expected.width && shot.height == expected.height && shot.pixels == expected.pixels) {
            std::printf("ok: %s\n", what.c_str());
            return true;
        }
        // Tested only after a grab, so even a limit of 0 seconds compares the screen once.
        if (std::chrono::steady_clock::now() > until) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string saved = folder + "/screenshot.bmp";
    if (shot.width > 0) writeFileBytes(saved, encodeBmp(shot, kBmp24));
    // Sizes must agree before the loop below, which reads both pictures at the same coordinates.
    if (shot.width != expected.width || shot.height != expected.height) {
        fail(what + ": the screen is " + std::to_string(shot.width) + "x" + std::to_string(shot.height) + ", not " +
             std::to_string(expected.width) + "x" + std::to_string(expected.height));
        return false;
    }
    // Rises only for a differing pixel and is 0 just once, so fx, fy keep the first one in row
    // order.
    long wrong = 0;
    int fx = 0, fy = 0;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (shot.at(x, y) != expected.at(x, y) && wrong++ == 0) fx = x, fy = y;
    char line[200];
    std::snprintf(line, sizeof line, ": %ld pixels differ, the first (%d, %d) is %06X, not %06X (screenshot in %s)",
                  wrong, fx, fy, shot.at(fx, fy), expected.at(fx, fy), saved.c_str());
    fail(what + line);
    return false;
}

void expectExit(pid_t child, const std::string& how, double seconds) {
    int code = waitForExit(child, seconds);
    if (code != 0) fail(how + ": exit status " + std::to_string(code) + ", not 0");
    else std::printf("ok: %s ends with status 0\n", how.c_str());
}

std::string readFile(const std::string& path) {
    std::string text;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
        std::fclose(f);
    }
    return text;
}

// Coordinates are shifted for the circle test only: with left 100, pixel x = 130 is tested as 30,
// yet inside is read at 130. So inside is laid out like the whole screen, not cropped to the
// circle's box.
RgbImage windowOver(const RgbImage& outside, const RgbImage& inside, int size, int left, int top) {
    RgbImage picture = outside;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (insideEllipse(size, size, x - left, y - top)) picture.at(x, y) = inside.at(x, y);
    return picture;
}
