// walk.cpp - the program end to end on the headless backend with a small
// tidy deck: the title slide with its looping replay for a few seconds,
// then every one of the 80 slides in order with the buttons, out through
// the title slide. Every pass is checked against the model. Exit code 0
// when all went as it should; small and short enough to run under valgrind.
//
//   walk [--exported-talk]
//
// With --exported-talk the program takes its talk from a talk.toml holding
// the built-in talk as talkFileText writes it; the model keeps its own copy
// of the built-in talk, so the screens must be the same.
#include "cmdline/cmdline.h"
#include "platform/headless.h"
#include "recording/recording.h"
#include "shell/options.h"
#include "shell/shell.h"
#include "slides/talk.h"
#include "tests/soak/deck.h"
#include "tests/soak/model.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kWidth = 160, kHeight = 120;
constexpr uint32_t kTitleMs = 4000;

struct Walk {
    Model model;
    Deck deck;
    uint32_t start;
    int nextSection;  // the section to pick on the next visit of the overview slide
    int quiet;        // polls to let pass before the next press
    bool failed;
    std::string what;
    std::vector<std::pair<int, int>> visited;  // slides in the order shown
};

Walk walk;

void press(uint32_t now) {
    Model& m = walk.model;
    if (m.section == 0 && m.slide == 1) {
        // Forward to the overview slide once the whole talk is done; back out then.
        if (walk.nextSection > 5) giveRightClick(m, now);
        else giveLeftClick(m, now);
    } else if (m.section == 0 && m.slide == 2) {
        if (walk.nextSection > 5) {
            giveRightClick(m, now);
        } else {
            // The middle of the section's box.
            RECT box = modelMenuZone(m.menuWidth, m.menuHeight, walk.nextSection, false);
            giveMove(m, now, int(box.left + box.right) / 2, int(box.top + box.bottom) / 2);
            giveLeftClick(m, now);
            ++walk.nextSection;
        }
    } else {
        giveLeftClick(m, now);
    }
}

void onPoll(void*) {
    Model& m = walk.model;
    if (walk.failed) {
        // Let the close request come due.
        headlessAdvanceTime(10);
        return;
    }
    if (!modelCheck(m, walk.what)) {
        walk.failed = true;
        // End the program; nothing more is checked.
        giveClose(m, headlessTime());
        return;
    }
    if (walk.visited.empty() || walk.visited.back() != std::make_pair(m.section, m.slide)) {
        walk.visited.push_back({m.section, m.slide});
        // Long enough on a slide that plays for its replay to end and its
        // flicker to run through both blanks.
        if (m.windowAlive) {
            const TalkSlide& t = talkSlide(m.section, m.slide);
            walk.quiet = (t.mode & 2) ? 60 : t.replayMode ? 35 : 3;
        }
    }
    uint32_t now = headlessTime();
    if (m.windowAlive) {
        if (now - walk.start < kTitleMs) {
            // The title slide plays; the pointer wanders, the replay holds the gaze.
            now += 7;
            giveMove(m, now, int(now % kWidth), int(now / 3 % kHeight));
        } else if (walk.quiet > 0) {
            --walk.quiet;
            now += 40;
        } else {
            press(now);
            walk.quiet = 3;
        }
    }
    modelPass(m, now);
}

}  // namespace

int main(int argc, char** argv) {
    const char* usage = "Usage: walk [--exported-talk]\n";
    const std::vector<OptionSpec> options = {{"--exported-talk", ""}};
    CommandLine line;
    if (std::string error = readCommandLine(argc, argv, 1, options, 0, &line); !error.empty())
        return usageError("walk", error, usage);
    if (line.help) {
        std::fputs(usage, stdout);
        return 0;
    }
    bool exportedTalk = !line.options.empty();
    std::string pattern = (fs::temp_directory_path() / "marvido-walk-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("walk: mkdtemp");
        return 2;
    }
    fs::current_path(pattern);
    if (exportedTalk && !useExportedTalk("walk")) return 1;

    headlessReset();
    makePlainDeck(walk.deck, talkFileNames(), kWidth, kHeight);
    modelBaselines(walk.model);
    headlessSetScreenSize(kWidth, kHeight);
    // Just before the tick counter wraps, so that the walk crosses it.
    walk.start = 0xFFFFF800u;
    headlessSetTime(walk.start);
    walk.nextSection = 1;
    modelStart(walk.model, walk.deck, kWidth, kHeight, walk.start, exportedTalk);
    headlessSetPollHook(onPoll, nullptr);
    int code = WinMain(nullptr, nullptr, nullptr, SW_SHOW);
    headlessSetPollHook(nullptr, nullptr);
    headlessTraceStop();
    if (!walk.failed && !modelCheckEnd(walk.model, code, walk.what)) walk.failed = true;

    // The slides in the order the buttons must show them.
    std::vector<std::pair<int, int>> expected = {{0, 1}, {0, 2}};
    for (int s = 1; s <= 5; ++s) {
        for (int k = 1; k <= kTalkCounts[s]; ++k) expected.push_back({s, k});
        expected.push_back({0, 2});
    }
    expected.push_back({0, 1});
    // The way out leaves the model on slide 0 of section 0.
    if (!walk.visited.empty() && walk.visited.back() == std::make_pair(0, 0)) walk.visited.pop_back();

    const Model& m = walk.model;
    if (!walk.failed && walk.visited != expected) {
        walk.failed = true;
        walk.what = "the slides came in another order:";
        for (const auto& [s, k] : walk.visited) {
            walk.what += ' ';
            walk.what += std::to_string(s);
            walk.what += '.';
            walk.what += std::to_string(k);
        }
    }
    if (!walk.failed && slidesShown(m) != kTalkSlides) {
        walk.failed = true;
        walk.what = "only " + std::to_string(slidesShown(m)) + " of 80 slides were shown";
    }
    if (!walk.failed && (m.loopRestarts < 2 || m.highlights != 5 || m.scanpaths != 11)) {
        walk.failed = true;
        walk.what = "the title replay looped " + std::to_string(m.loopRestarts) + " times, " +
                    std::to_string(m.highlights) + " sections were picked, " + std::to_string(m.scanpaths) +
                    " scanpaths drawn";
    }

    closePresentation();
    headlessReset();
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(pattern, ignored);

    if (walk.failed) {
        std::fprintf(stderr, "walk: FAILED at clock %" PRIu32 ": %s\n", headlessTime(), walk.what.c_str());
        return 1;
    }
    std::printf("walk: %zu slides in order, %" PRIu64 " frame ticks, %" PRIu64
                " loop restarts of the title replay%s: "
                "passed\n",
                walk.visited.size(), m.ticks, m.loopRestarts, exportedTalk ? ", the talk from talk.toml" : "");
    return 0;
}
