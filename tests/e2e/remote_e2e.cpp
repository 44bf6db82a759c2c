// remote_e2e.cpp - the demo deck drawn at the display's size, given with a
// presenter's remote alone: on an X screen of 1920 x 1080 the deck made with
// --size 1920x1080 shows unscaled (the overview slide is its picture pixel
// for pixel but the window), and Page Down, with Page Up at the end, reaches
// every slide of every section in order and comes back to the title, the
// pointer never moved. The slides shown are read from --notes.
//
//   remote_e2e MARVIDO DECK     (on an Xvfb screen of 1920 x 1080)
#include "tests/support/bmp_reader.h"
#include "tests/support/process.h"
#include "tests/support/screen_checks.h"
#include "tests/support/x11_grab.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920, kHeight = 1080;
// Where the pointer rests the whole time: on section 5's band of the menu,
// which no forward key may pick for it.
constexpr int kPointerX = 6, kPointerY = 1070;

struct Talk {
    pid_t child = -1;
    int notes = -1;       // the program's stdout
    std::string pending;  // what came of it that is not yet a whole line
};

Talk start(const std::string& program, const std::string& deck) {
    Talk t;
    int out[2];
    if (pipe(out) != 0) return t;
    t.child = fork();
    if (t.child == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl(program.c_str(), program.c_str(), "--notes", deck.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    t.notes = out[0];
    return t;
}

// The number of the next slide shown, from its line of --notes; "" when
// none comes within `seconds`.
std::string nextSlide(Talk& t, double seconds) {
    Clock::time_point until =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (;;) {
        size_t end = t.pending.find('\n');
        if (end != std::string::npos) {
            std::string line = t.pending.substr(0, end);
            t.pending.erase(0, end + 1);
            return line.substr(0, line.find('\t'));
        }
        int left = int(std::chrono::duration<double, std::milli>(until - Clock::now()).count());
        if (left <= 0) return "";
        pollfd p = {t.notes, POLLIN, 0};
        if (poll(&p, 1, left) <= 0) continue;
        char buffer[4096];
        ssize_t n = read(t.notes, buffer, sizeof buffer);
        if (n <= 0) return "";
        t.pending.append(buffer, size_t(n));
    }
}

// The deck's slides as the remote reaches them: each section's from the
// overview, the overview after each, and the title again. The sections and
// their slides are counted in the deck's talk.toml.
std::vector<std::string> expectedWalk(const std::string& deck) {
    std::string toml = readFile(deck + "/talk.toml");
    std::vector<int> counts;
    for (size_t at = 0; (at = toml.find("\n[[section", at)) != std::string::npos; ++at) {
        if (toml.compare(at, 13, "\n[[section]]\n") == 0) counts.push_back(0);
        else if (toml.compare(at, 18, "\n[[section.slide]]") == 0 && !counts.empty()) ++counts.back();
    }
    std::vector<std::string> walk = {"0.1", "0.2"};
    for (size_t s = 1; s <= counts.size(); ++s) {
        for (int k = 1; k <= counts[s - 1]; ++k) walk.push_back(std::to_string(s) + "." + std::to_string(k));
        walk.push_back("0.2");
    }
    walk.push_back("0.1");
    return walk;
}

// The overview slide on the screen is its picture, unscaled, except inside
// the window at the pointer.
void expectUnscaledOverview(const std::string& deck) {
    RgbImage picture = readBmpImage(deck + "/overview.bmp");
    if (picture.width != kWidth || picture.height != kHeight) {
        fail("the deck's overview.bmp is " + std::to_string(picture.width) + " x " + std::to_string(picture.height) +
             ", not the display's size");
        return;
    }
    Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    long differ = 0;
    RgbImage shot;
    do {
        shot = grabScreen();
        differ = shot.width == kWidth ? 0 : -1;
        for (int y = 0; differ >= 0 && y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The deck's overview window, 54 pixels, at the pointer.
                if (std::abs(x - kPointerX) < 40 && std::abs(y - kPointerY) < 40) continue;
                differ += shot.at(x, y) != picture.at(x, y);
            }
        if (differ == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    } while (Clock::now() < until);
    if (differ != 0) {
        writeFileBytes(folder + "/overview-screenshot.bmp", encodeBmp(shot, kBmp24));
        fail("the overview slide is not overview.bmp unscaled: " + std::to_string(differ) +
             " pixels differ (screenshot in " + folder + "/overview-screenshot.bmp)");
        return;
    }
    std::printf("ok: the overview slide is overview.bmp at 1920 x 1080, pixel for pixel\n");
}

void scenario(const std::string& program, const std::string& deck) {
    xdotool("mousemove " + std::to_string(kPointerX) + " " + std::to_string(kPointerY));
    Talk talk = start(program, deck);
    if (talk.child < 0) {
        fail("cannot start " + program);
        return;
    }
    const std::vector<std::string> walk = expectedWalk(deck);
    if (walk.size() < 10) {
        fail("the deck's talk.toml has no sections");
        return;
    }
    std::string first = nextSlide(talk, 20);
    if (first != walk[0]) {
        fail("the talk began with \"" + first + "\", not the title slide");
        waitForExit(talk.child, 0);
        return;
    }
    size_t reached = 1;
    for (; reached < walk.size(); ++reached) {
        // Back from the last overview to the title; forward everywhere else.
        const bool back = reached + 1 == walk.size();
        xdotool(back ? "key Prior" : "key Next");
        // A section's first slide follows its second of highlight.
        std::string shown = nextSlide(talk, 10);
        if (shown != walk[reached]) {
            fail(std::string(back ? "Page Up" : "Page Down") + " after slide " + walk[reached - 1] + " showed \"" +
                 shown + "\", not slide " + walk[reached]);
            break;
        }
        if (reached == 1) expectUnscaledOverview(deck);
    }
    if (reached == walk.size())
        std::printf(
            "ok: Page Down and Page Up alone, the pointer at rest, showed all %zu steps: every slide of "
            "every section and the title again\n",
            walk.size());
    // On the title a back key does nothing; Escape ends the talk.
    xdotool("key Prior");
    if (std::string more = nextSlide(talk, 1.5); !more.empty()) fail("Page Up on the title slide showed slide " + more);
    xdotool("key Escape");
    expectExit(talk.child, "Escape");
    close(talk.notes);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: remote_e2e MARVIDO DECK\n");
        return 2;
    }
    std::string program = argv[1], deck = argv[2];
    char* here = getcwd(nullptr, 0);
    if (program[0] != '/') program = std::string(here) + "/" + program;
    if (deck[0] != '/') deck = std::string(here) + "/" + deck;
    std::free(here);
    folder = deck;
    RgbImage screen = grabScreen();
    if (screen.width != kWidth || screen.height != kHeight) {
        std::fprintf(stderr, "remote_e2e: needs an X screen of 1920 x 1080\n");
        return 2;
    }
    scenario(program, deck);
    return failures == 0 ? 0 : 1;
}
