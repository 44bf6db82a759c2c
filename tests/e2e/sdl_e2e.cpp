// sdl_e2e.cpp - the real program on a real X screen: start marvido in a
// folder of generated bitmaps, drive it with xdotool, and compare what the
// screen shows with the picture it should show.
//
//   sdl_e2e MARVIDO [DECK | --talk]    (run on an Xvfb screen of 800 x 600)
//
// Without DECK it writes bitmaps of its own into a fresh folder; with DECK it
// gives part of the talk on a copy of that deck; with --talk it gives a talk
// file of two sections, after a wrong talk file that must stop the program.
#include "tests/support/bmp_reader.h"
#include "tests/support/pictures.h"
#include "tests/support/process.h"
#include "tests/support/screen_checks.h"
#include "tests/support/x11_grab.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

pid_t start(const std::string& program) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0) _exit(126);
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    return child;
}

// The talk on the demo deck: the overview as the menu, a text slide with its
// 200-pixel window, and back out to the end.
void deckScenario(const std::string& program) {
    auto image = [](const char* name) { return readBmpImage(folder + "/" + name); };
    RgbImage overview = image("overview.bmp"), red = image("red.bmp"), text = image("text_fg.bmp"),
             degraded = image("text_bgd.bmp");
    if (overview.width != 800 || text.width != 800) {
        std::fprintf(stderr, "FAIL: the deck's bitmaps do not load\n");
        ++failures;
        return;
    }
    xdotool("mousemove 400 300");
    pid_t child = start(program);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    xdotool("click 1");
    xdotool("mousemove 500 120");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool("mousemove 600 130");
    expectScreen("deck: overview slide with its window", windowOver(overview, red, 30, 598 - 15, 128 - 15));
    xdotool("click 1");  // section 1; the highlight stands for a second
    expectScreen("deck: slide 1.1, the text", text);
    for (int k = 2; k <= 9; ++k) {
        xdotool("click 1");
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    xdotool("mousemove 300 200");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool("mousemove 340 250");
    expectScreen("deck: slide 1.9, reading through a 200-pixel window",
                 windowOver(degraded, text, 200, 338 - 100, 248 - 100));
    for (int k = 9; k >= 0; --k) {
        xdotool("click 3");
        std::this_thread::sleep_for(std::chrono::milliseconds(80));
    }
    xdotool("click 3");
    expectExit(child, "deck: stepping back from the title");
}

void writeText(const std::string& name, const std::string& text) {
    if (FILE* f = std::fopen((folder + "/" + name).c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

// A talk file of two sections in place of the built-in talk: its own title
// and overview slides, a pick of a section it has and of one it has not,
// both ends of a section, and back out. First a wrong talk file: the
// program says where and ends with status 1 before it opens its window.
void talkScenario(const std::string& program) {
    writeText("talk.toml", "[[section]]\n[[section.slide]]\nimage_a = \"s1.bmp\"\nwindow = 1200\n");
    pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0 || !std::freopen("stderr.txt", "w", stderr)) _exit(126);
        execl(program.c_str(), program.c_str(), (char*)nullptr);
        _exit(127);
    }
    int code = waitForExit(child, 10);
    std::string said = readFile(folder + "/stderr.txt");
    if (code != 1 || said !=
                         "talk.toml:4:10: slide 1.1: window must be a whole number of pixels from 0 to 1000, or an "
                         "angle in quotes such as \"2.5deg\", not 1200\n") {
        std::fprintf(stderr, "FAIL: a wrong talk file: exit code %d, and it said: %s\n", code, said.c_str());
        ++failures;
    } else {
        std::printf("ok: a wrong talk file ends the program with status 1 and says where\n");
    }

    RgbImage titleIn = patternImage(800, 600, 11), titleOut = patternImage(800, 600, 12),
             menu = patternImage(800, 600, 13), dot = patternImage(800, 600, 14), one = patternImage(800, 600, 21),
             twoA = patternImage(800, 600, 22), twoC = patternImage(800, 600, 23);
    for (auto [name, image] : {std::pair{"t_in.bmp", &titleIn},
                               {"t_out.bmp", &titleOut},
                               {"menu.bmp", &menu},
                               {"dot.bmp", &dot},
                               {"s1.bmp", &one},
                               {"s2a.bmp", &twoA},
                               {"s2c.bmp", &twoC}})
        writeFileBytes(folder + "/" + name, encodeBmp(*image, kBmp24));
    writeText("talk.toml",
              "title = { inside = \"t_in.bmp\", outside = \"t_out.bmp\", window = 100 }\n"
              "overview = { image_a = \"dot.bmp\", image_c = \"menu.bmp\", window = 30 }\n"
              "[[section]]\nname = \"One\"\n"
              "[[section.slide]]\nimage_a = \"s1.bmp\"\nmode = 4\n"
              "[[section]]\nname = \"Two\"\n"
              "[[section.slide]]\nimage_a = \"s2a.bmp\"\nmode = 4\n"
              "[[section.slide]]\nimage_a = \"s2a.bmp\"\nimage_c = \"s2c.bmp\"\nwindow = 120\n");

    xdotool("mousemove 400 300");
    child = start(program);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    xdotool("mousemove 500 300");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool("mousemove 520 320");
    expectScreen("talk: its title slide", windowOver(titleOut, titleIn, 100, 518 - 50, 318 - 50));
    xdotool("click 1");
    xdotool("mousemove 600 310");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool("mousemove 610 320");
    RgbImage overview = windowOver(menu, dot, 30, 608 - 15, 318 - 15);
    expectScreen("talk: its overview slide", overview);
    // The menu of two sections is a box for each, rows 54 to 315 and 324 to
    // 585: a press between them picks nothing.
    xdotool("click 1");
    std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    expectScreen("talk: a press between the menu's boxes leaves the overview", overview, 0.5);
    xdotool("mousemove 600 400");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool("click 1");
    expectScreen("talk: slide 2.1", twoA);
    xdotool("click 1");
    xdotool("mousemove 300 200");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool("mousemove 320 210");
    expectScreen("talk: slide 2.2", windowOver(twoC, twoA, 120, 318 - 60, 208 - 60));
    xdotool("click 1");
    xdotool("mousemove 600 100");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool("mousemove 610 110");
    expectScreen("talk: past its last slide, the overview", windowOver(menu, dot, 30, 608 - 15, 108 - 15));
    xdotool("click 1");
    expectScreen("talk: slide 1.1", one);
    xdotool("click 3");
    xdotool("click 3");
    xdotool("click 3");
    expectExit(child, "talk: stepping back from the title");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sdl_e2e MARVIDO [DECK | --talk]\n");
        return 2;
    }
    std::string program = argv[1];
    if (program[0] != '/') program = std::string(getcwd(nullptr, 0)) + "/" + program;
    char name[] = "/tmp/marvido-e2e-XXXXXX";
    if (!mkdtemp(name)) return 2;
    folder = name;
    if (argc > 2 && std::string(argv[2]) == "--talk") {
        talkScenario(program);
        if (failures == 0) std::system(("rm -rf " + folder).c_str());
        return failures == 0 ? 0 : 1;
    }
    if (argc > 2) {
        std::system(("cp " + std::string(argv[2]) + "/* " + folder).c_str());
        deckScenario(program);
        if (failures == 0) std::system(("rm -rf " + folder).c_str());
        return failures == 0 ? 0 : 1;
    }

    RgbImage titleBg = patternImage(800, 600, 3), titleFg = patternImage(800, 600, 1),
             overview = patternImage(800, 600, 5), red = patternImage(800, 600, 6);
    writeFileBytes(folder + "/title_bg.bmp", encodeBmp(titleBg, kBmp24));
    writeFileBytes(folder + "/title_fg.bmp", encodeBmp(titleFg, kBmp24));
    writeFileBytes(folder + "/overview.bmp", encodeBmp(overview, kBmp24TopDown));
    writeFileBytes(folder + "/red.bmp", encodeBmp(red, kBmp32));

    // The title slide without its recording: the gaze is off the screen.
    xdotool("mousemove 400 300");
    pid_t child = start(program);
    expectScreen("title slide", titleBg);

    // Forward to the overview slide; the 30-pixel window of red.bmp trails
    // the pointer by the dead zone of 2 pixels.
    xdotool("click 1");
    xdotool("mousemove 200 150");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    xdotool("mousemove 300 200");
    expectScreen("overview slide, window at the pointer", windowOver(overview, red, 30, 298 - 15, 198 - 15));
    xdotool("mousemove 290 190");
    expectScreen("overview slide, window moved back", windowOver(overview, red, 30, 292 - 15, 192 - 15));

    // Back to the title, and back once more ends the talk with exit code 0.
    xdotool("click 3");
    expectScreen("title slide again", titleBg);
    xdotool("click 3");
    int code = waitForExit(child, 10);
    if (code != 0) {
        std::fprintf(stderr, "FAIL: exit code %d, not 0\n", code);
        ++failures;
    } else {
        std::printf("ok: exit code 0\n");
    }

    // Alt+F4 ends it too.
    child = start(program);
    expectScreen("title slide, second start", titleBg);
    xdotool("key alt+F4");
    code = waitForExit(child, 10);
    if (code != 0) {
        std::fprintf(stderr, "FAIL: Alt+F4: exit code %d, not 0\n", code);
        ++failures;
    } else {
        std::printf("ok: Alt+F4 ends with exit code 0\n");
    }

    if (failures == 0) std::system(("rm -rf " + folder).c_str());
    return failures == 0 ? 0 : 1;
}
