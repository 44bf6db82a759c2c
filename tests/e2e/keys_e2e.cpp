// keys_e2e.cpp - the real program on an X screen driven with keys alone, as
// a presenter with a slide program's habits drives it: started at a slide,
// blacked and whitened while a replay runs (which stands still meanwhile
// and goes on from where it stood), a slide number typed, Home, End, and
// Escape.
//
//   keys_e2e MARVIDO     (on an Xvfb screen of 800 x 600)
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/screen_checks.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

pid_t start(const std::string& program, const std::vector<std::string>& options) {
    pid_t child = fork();
    if (child == 0) {
        std::vector<char*> argv = {const_cast<char*>(program.c_str())};
        for (const std::string& o : options) argv.push_back(const_cast<char*>(o.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return child;
}

void write(const std::string& name, const RgbImage& image) {
    writeFileBytes(folder + "/" + name, encodeBmp(image, kBmp24));
}

// The recording of slide 1.2: the gaze at (200, 200) from the start, at
// (600, 400) from 3 s of the slide's own time on.
constexpr double kJumpSeconds = 3.0;

void scenario(const std::string& program) {
    RgbImage text = patternImage(800, 600, 21), degraded = patternImage(800, 600, 22),
             purple = makeImage(800, 600, 0x800080), blur = patternImage(800, 600, 23);
    write("overview.bmp", patternImage(800, 600, 5));
    write("text_fg.bmp", text);
    write("text_bgd.bmp", degraded);
    write("purple.bmp", purple);
    FILE* f = std::fopen((folder + "/text_no.asc").c_str(), "w");
    if (f) {
        std::fputs("0 0\n200 200 0 3000\n600 400 0 600000\n600 400 0 -1\n", f);
        std::fclose(f);
    }
    // The window at the first gaze, then held 2 pixels short of the next
    // (the dead zone).
    RgbImage before = windowOver(text, purple, 30, 200 - 15, 200 - 15);
    RgbImage after = windowOver(text, purple, 30, 598 - 15, 398 - 15);
    RgbImage black = makeImage(800, 600, 0x000000), white = makeImage(800, 600, 0xFFFFFF);

    xdotool("mousemove 400 300");
    pid_t child = start(program, {"--start", "1.2", folder});
    Clock::time_point shown = Clock::now();
    if (!expectScreen("--start 1.2: the replay's first gaze", before, 5)) return;
    shown = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    xdotool("key b");
    expectScreen("B: a black screen", black, 2);
    double replayed = secondsSince(shown);
    // Long enough that a replay running on would be past its jump.
    std::this_thread::sleep_for(std::chrono::milliseconds(int(kJumpSeconds * 1000) + 500));
    xdotool("key period");
    if (!expectScreen("'.' after the blank: the slide as it was, the gaze where it stood", before, 1)) return;
    Clock::time_point back = Clock::now();
    if (!expectScreen("the replay goes on to its jump", after, 5)) return;
    double total = replayed + secondsSince(back);
    if (total < kJumpSeconds - 0.4 || total > kJumpSeconds + 0.6)
        fail("the jump came after " + std::to_string(total) + " s of the slide's own time, not " +
             std::to_string(kJumpSeconds));
    else
        std::printf("ok: the replay's jump came after %.2f s of the slide's own time (%.1f s)\n", total, kJumpSeconds);

    xdotool("key w");
    expectScreen("W: a white screen", white, 2);
    xdotool("key comma");
    expectScreen("',' brings the slide back", after, 2);
    xdotool("key period");
    expectScreen("'.': black again", black, 2);
    xdotool("key Right");
    expectScreen("a step key brings the slide back, without a step", after, 2);

    // Slide 1.9 typed: its 200-pixel window of text_fg over text_bgd at the
    // pointer; the point right after the 1 is part of the number.
    xdotool("mousemove 300 250");
    xdotool("key 1 period 9 Return");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    xdotool("mousemove 340 260");
    expectScreen("1 . 9 Enter: slide 1.9", windowOver(degraded, text, 200, 338 - 100, 258 - 100));
    xdotool("key Home");
    expectScreen("Home: slide 1.1, the page of text", text);
    xdotool("key End");
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    xdotool("mousemove 400 300");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool("mousemove 420 310");
    expectScreen("End: slide 1.10, the 300-pixel window", windowOver(degraded, text, 300, 418 - 150, 308 - 150));
    xdotool("key Escape");
    expectExit(child, "Escape");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: keys_e2e MARVIDO\n");
        return 2;
    }
    std::string program = argv[1];
    if (program[0] != '/') program = std::string(getcwd(nullptr, 0)) + "/" + program;
    char name[] = "/tmp/marvido-keys-XXXXXX";
    if (!mkdtemp(name)) return 2;
    folder = name;
    scenario(program);
    if (failures == 0) std::system(("rm -rf " + folder).c_str());
    return failures == 0 ? 0 : 1;
}
