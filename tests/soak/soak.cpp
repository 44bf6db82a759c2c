// soak.cpp - the whole program (WinMain and its polling loop) on the headless
// backend for a long stretch of virtual time with random input, checked
// after every pass against the independent model of model.cpp.
//
//   soak [--seed N] [--events M] [--exported-talk]
//
// An event is one action of the driver at a poll: the clock moving on, a
// pointer move, a button press, a key, a focus change, an expose, a close
// request. Stepping back from the title slide ends the program; the driver
// then starts it again (a new WinMain in the same process, on a changed
// deck) until the events are used up. A failure prints the seed and the
// event, and the same seed runs the same course again. With --exported-talk
// the program takes the built-in talk from a talk.toml (as the walk can).
#include "cmdline/cmdline.h"
#include "platform/headless.h"
#include "recording/recording.h"
#include "shell/shell.h"
#include "tests/soak/deck.h"
#include "tests/soak/model.h"

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

struct Soak {
    uint64_t seed;
    int64_t budget;
    int64_t events;
    Rng rng;
    Model model;
    Deck deck;
    DeckNames names;
    int run;
    bool exportedTalk;  // the built-in talk given from a talk.toml
    int width, height;
    int watch;  // events left without button presses, so that a slide plays on
    int watchedSection, watchedSlide;
    bool closing;
    int pollsClosing;
    int pointerX, pointerY;
    uint32_t lastClock;
    uint64_t polls, virtualMs, programRuns, platformCloses;
    std::string folder;
};

Soak soak;

void removeFolder() {
    if (soak.folder.empty()) return;
    std::error_code ignored;
    fs::current_path("/", ignored);
    fs::remove_all(soak.folder, ignored);
}

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr,
                 "soak: FAILED at event %" PRId64 " (seed %" PRIu64 ", run %d, poll %" PRIu64 ", clock %" PRIu32
                 ", %dx%d screen): %s\n",
                 soak.events, soak.seed, soak.run, soak.polls, headlessTime(), soak.width, soak.height, what.c_str());
    std::fprintf(stderr, "soak: the deck is left in %s\n", soak.folder.c_str());
    std::fprintf(stderr, "soak: reproduce with: soak --seed %" PRIu64 " --events %" PRId64 "\n", soak.seed,
                 soak.events);
    std::exit(1);
}

int64_t pick(int64_t lo, int64_t hi) { return rngRange(soak.rng, lo, hi); }
bool chance(int percent) { return rngPercent(soak.rng, percent); }

// From no time at all to several seconds.
uint32_t timeStep() {
    int r = int(pick(0, 99));
    if (r < 20) return 0;
    if (r < 55) return 1;
    if (r < 75) return uint32_t(pick(2, 9));
    if (r < 88) return uint32_t(pick(10, 99));
    if (r < 96) return uint32_t(pick(100, 999));
    return uint32_t(pick(1000, 6000));
}

void movePointer(uint32_t at, int x, int y) {
    soak.pointerX = x;
    soak.pointerY = y;
    giveMove(soak.model, at, x, y);
}

void pointerAction(uint32_t at) {
    int r = int(pick(0, 99));
    int w = soak.width, h = soak.height;
    if (r < 55) {
        movePointer(at, soak.pointerX + int(pick(-4, 4)), soak.pointerY + int(pick(-4, 4)));
    } else if (r < 75) {
        movePointer(at, int(pick(0, w - 1)), int(pick(0, h - 1)));
    } else if (r < 87) {
        // Off the screen: the messages carry the low 16 bits.
        int x = chance(50) ? int(pick(-40000, -1)) : int(pick(w, 40000));
        int y = chance(50) ? int(pick(-40000, -1)) : int(pick(h, 40000));
        movePointer(at, chance(70) ? x : int(pick(0, w - 1)), chance(70) ? y : int(pick(0, h - 1)));
    } else {
        static const uint64_t kExtremes[] = {0xFFFFFFFFu,           0x0000FFFFu,           0xFFFF0000u,
                                             0x80007FFFu,           0x7FFF8000u,           0x00000000u,
                                             0x7777FFFF9C40FFFFull, 0xFFFFFFFFFFFFFFFFull, 0x8000000000010002ull};
        uint64_t lParam = chance(70) ? kExtremes[pick(0, int64_t(std::size(kExtremes)) - 1)] : rngNext(soak.rng);
        givePost(soak.model, at, chance(90) ? WM_MOUSEMOVE : 0, lParam);
    }
}

bool onSlide(int section, int slide) { return soak.model.section == section && soak.model.slide == slide; }

// The section with the fewest slides shown so far, to reach them all.
int leastShownSection() {
    int best = 1;
    double bestShare = 2;
    for (int s = 1; s < kTalkSections; ++s) {
        int shown = 0;
        for (int k = 1; k <= kTalkCounts[s]; ++k) shown += soak.model.shownSlide[s][k];
        double share = double(shown) / kTalkCounts[s];
        if (share < bestShare) best = s, bestShare = share;
    }
    return best;
}

// Mostly forward, so that sections are walked to their ends; back from the
// overview to the title, and from the title out of the program, now and then.
void pressAction(uint32_t at) {
    const Model& m = soak.model;
    bool unseenAhead = false;
    if (m.section > 0)
        for (int k = m.slide + 1; k <= kTalkCounts[m.section]; ++k) unseenAhead |= !m.shownSlide[m.section][k];
    bool left = onSlide(0, 1) ? chance(75) : onSlide(0, 2) ? chance(80) : chance(unseenAhead ? 95 : 80);
    if (left && onSlide(0, 2)) {
        // The menu reads the pointer: put it in a section's zone first,
        // often on its edges or just outside them, where nothing is picked.
        int s = chance(70) ? leastShownSection() : int(pick(1, 5));
        RECT z = modelMenuZone(m.menuWidth, m.menuHeight, s, !m.talkFile && m.menuWidth == 800 && m.menuHeight == 600);
        int x = int(pick(std::max<LONG>(z.left, 0), std::min<LONG>(z.right, 65536) - 1));
        int y = int(pick(std::max<LONG>(z.top, 0), std::min<LONG>(z.bottom, 65536) - 1));
        if (chance(40)) {
            const LONG edgesY[] = {z.top, z.bottom - 1, z.top - 1, z.bottom};
            const LONG edgesX[] = {z.left, z.right - 1, z.left - 1, z.right};
            if (chance(50)) y = int(std::clamp<LONG>(edgesY[pick(0, 3)], 0, 65535));
            else x = int(std::clamp<LONG>(edgesX[pick(0, 3)], 0, 65535));
        }
        movePointer(at, x, y);
        giveLeftClick(soak.model, at);
        // Presses during the highlight's second wait in the queue.
        if (chance(25)) {
            for (int k = int(pick(1, 3)); k > 0; --k) {
                uint32_t later = at + uint32_t(pick(1, 999));
                int r = int(pick(0, 99));
                if (r < 60) giveLeftClick(soak.model, later);
                else if (r < 80) giveRightClick(soak.model, later);
                else movePointer(later, int(pick(0, soak.width - 1)), int(pick(0, soak.height - 1)));
            }
        }
    } else if (left) {
        giveLeftClick(soak.model, at);
    } else {
        giveRightClick(soak.model, at);
    }
    if (chance(unseenAhead ? 5 : 15)) soak.watch = int(pick(20, 250));
}

void keyAction(uint32_t at) {
    if (pick(0, 999) < 3) {
        giveKey(soak.model, at, 0x73, true);  // Alt+F4
        return;
    }
    // Escape ends the talk: as seldom as the other ways out.
    if (pick(0, 999) < 3) {
        giveKey(soak.model, at, 0x1B, false);
        return;
    }
    // The keys that step, blank (B, W, '.', ','), go to the section's ends
    // (Home, End) and type slide numbers (digits, the points, Enter), and
    // some that do nothing.
    static const int kKeys[] = {0x73, 0x41, 0x0D, 0x0D, 0x20, 0x25, 0x27, 0x21, 0x22, 0x09, 0x08, 0x26,
                                0x28, 0x31, 0x33, 0x35, 0x36, 0x30, 0x62, 0x65, 0x42, 0x57, 0xBE, 0xBE,
                                0xBC, 0x6E, 0x24, 0x23, 0x31, 0x32, 0x34, 0x39, 0xBE, 0x0D};
    int key = kKeys[pick(0, int64_t(std::size(kKeys)) - 1)];
    bool alt = chance(20) && key != 0x73;
    giveKey(soak.model, at, key, alt);
}

// One event at this poll; returns the clock for the pass.
uint32_t act(uint32_t now) {
    int r = int(pick(0, 9999));
    if (r < 3800) return now + timeStep();
    uint32_t at = now + (chance(50) ? 0 : chance(60) ? 1 : uint32_t(pick(2, 50)));
    if (r < 6800) {
        pointerAction(at);
    } else if (r < 8800) {
        if (soak.watch > 0) return now + timeStep();
        pressAction(at);
    } else if (r < 9300) {
        keyAction(at);
    } else if (r < 9500) {
        giveActivate(soak.model, at, !soak.model.windowActive);
    } else if (r < 9700) {
        LONG left = LONG(pick(-50, soak.width)), top = LONG(pick(-50, soak.height));
        giveExpose(soak.model, at, {left, top, LONG(left + pick(0, soak.width)), LONG(top + pick(0, soak.height))});
    } else if (r < 9702) {
        giveClose(soak.model, at);
    } else if (r < 9752) {
        static const UINT kMessages[] = {0, WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_RBUTTONDOWN};
        for (int k = int(pick(1, 3)); k > 0; --k)
            giveThreadMessage(soak.model, kMessages[pick(0, int64_t(std::size(kMessages)) - 1)]);
        return now + timeStep();
    } else {
        return now + timeStep();
    }
    return at;
}

void onPoll(void*) {
    std::string what;
    if (!modelCheck(soak.model, what)) fail(what);
    ++soak.polls;
    uint32_t seen = headlessTime();
    soak.virtualMs += seen - soak.lastClock;
    uint32_t now = seen;
    if (soak.model.windowAlive &&
        (soak.model.section != soak.watchedSection || soak.model.slide != soak.watchedSlide)) {
        // Stay a while on a slide that plays: a replay, a loop, a flicker.
        soak.watchedSection = soak.model.section;
        soak.watchedSlide = soak.model.slide;
        const TalkSlide& t = talkSlide(soak.model.section, soak.model.slide);
        if ((t.replayMode == 2 && chance(40)) || ((t.replayMode == 1 || (t.mode & 2)) && chance(20)))
            soak.watch = int(pick(50, 400));
    }
    if (soak.model.windowAlive) {
        if (soak.events < soak.budget) {
            ++soak.events;
            if (soak.watch > 0) --soak.watch;
            now = act(now);
        } else {
            // Out of events: the window manager closes the window. The clock
            // moves on, so that input scheduled for later comes first.
            if (!soak.closing) giveClose(soak.model, now);
            soak.closing = true;
            now += 10;
            if (++soak.pollsClosing > 100000) fail("the program did not end after the close request");
        }
    }
    now = modelPass(soak.model, now);
    soak.virtualMs += now - seen;
    soak.lastClock = now;
    if (soak.events % 100000 == 0 && soak.model.windowAlive && soak.events)
        std::printf("soak: %" PRId64 " events, %d of 80 slides shown\n", soak.events, slidesShown(soak.model));
}

void runOnce() {
    ++soak.run;
    int r = int(pick(0, 99));
    soak.width = r < 60 ? 320 : r < 75 ? 256 : r < 90 ? 200 : 331;
    soak.height = r < 60 ? 240 : r < 75 ? 192 : r < 90 ? 150 : 247;
    makeRandomDeck(soak.deck, soak.names, soak.rng, soak.width, soak.height, soak.run == 1 ? 100 : 30);
    // Near the 32-bit wrap of the tick counter now and then.
    int t = int(pick(0, 99));
    uint32_t start = t < 35   ? 0
                     : t < 70 ? uint32_t(0xFFFFF000u + uint32_t(pick(-3000, 3000)))
                              : uint32_t(rngNext(soak.rng));
    headlessReset();
    headlessSetScreenSize(soak.width, soak.height);
    headlessSetTime(start);
    soak.lastClock = start;
    soak.closing = false;
    soak.pollsClosing = 0;
    soak.watch = 0;
    soak.watchedSection = soak.watchedSlide = -1;
    soak.pointerX = soak.pointerY = 0;
    modelStart(soak.model, soak.deck, soak.width, soak.height, start, soak.exportedTalk);
    headlessSetPollHook(onPoll, nullptr);
    int code = WinMain(nullptr, nullptr, nullptr, SW_SHOW);
    headlessSetPollHook(nullptr, nullptr);
    headlessTraceStop();
    ++soak.programRuns;
    std::string what;
    if (!modelCheckEnd(soak.model, code, what)) fail(what);
    // A close command of the platform leaves the canvases (and an open
    // recording) to the process; release them before the next start.
    if (soak.model.canvasesLive) ++soak.platformCloses;
    closePresentation();
}

}  // namespace

const char* const kUsage =
    "Usage: soak [--seed N] [--events M] [--exported-talk]\n"
    "  --seed N         the random run to make, 0 to 18446744073709551615 (default 1)\n"
    "  --events M       how many events, 1 to 1000000000000 (default 20000)\n"
    "  --exported-talk  give the built-in talk written out as talk.toml and read back\n";

const std::vector<OptionSpec> kOptions = {
    {"--seed", "a whole number, 0 to 18446744073709551615"},
    {"--events", "a count from 1 to 1000000000000"},
    {"--exported-talk", ""},
};

// -1 to go on, else the status to end with: 0 after --help, 2 after a
// usage error (reported).
int readOptions(int argc, char** argv, bool* exportedTalk) {
    CommandLine line;
    std::string error = readCommandLine(argc, argv, 1, kOptions, 0, &line);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (size_t i = 0; error.empty() && i < line.options.size(); ++i) {
        const GivenOption& o = line.options[i];
        uint64_t n = 0;
        if (isOption(o, "--exported-talk")) *exportedTalk = true;
        else if (isOption(o, "--seed") && parseWholeNumber(o.value, 0, UINT64_MAX, &n)) soak.seed = n;
        else if (isOption(o, "--events") && parseWholeNumber(o.value, 1, 1000000000000ull, &n))
            soak.budget = int64_t(n);
        else error = wantsMessage(o);
    }
    return error.empty() ? -1 : usageError("soak", error, kUsage);
}

int main(int argc, char** argv) {
    soak.seed = 1;
    soak.budget = 20000;
    bool& exportedTalk = soak.exportedTalk;
    if (int status = readOptions(argc, argv, &exportedTalk); status >= 0) return status;
    soak.rng = {soak.seed};
    soak.names = talkFileNames();
    std::string pattern = (fs::temp_directory_path() / "marvido-soak-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::perror("soak: mkdtemp");
        return 2;
    }
    soak.folder = pattern;
    fs::current_path(soak.folder);
    if (exportedTalk && !useExportedTalk("soak")) return 1;
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    auto started = std::chrono::steady_clock::now();
    headlessReset();
    modelBaselines(soak.model);
    while (soak.events < soak.budget) runOnce();
    double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

    int shown = slidesShown(soak.model);
    const Model& m = soak.model;
    std::printf("soak: seed %" PRIu64 ": %" PRId64 " events, %" PRIu64 " program runs (%" PRIu64
                " ended by a close command), %" PRIu64 " polls, %" PRIu64 " frame ticks, %.1f s of virtual time\n",
                soak.seed, soak.events, soak.programRuns, soak.platformCloses, soak.polls, m.ticks,
                double(soak.virtualMs) / 1000);
    std::printf("soak: %" PRIu64 " slide activations, %" PRIu64 " section highlights, %" PRIu64 " scanpaths, %" PRIu64
                " loop restarts, %" PRIu64 " blanks, %" PRIu64 " blank screens, %" PRIu64
                " slides typed; %d of 80 slides shown; %.1f s wall time\n",
                m.activations, m.highlights, m.scanpaths, m.loopRestarts, m.blanks, m.blankScreens, m.slidesTyped,
                shown, wall);
    // A run of the default length or longer must have shown the whole talk.
    if (soak.budget >= 20000 && shown < kTalkSlides) {
        std::string missing;
        for (const TalkSlide& s : kTalk)
            if (!m.shownSlide[s.section][s.slide]) {
                missing += ' ';
                missing += std::to_string(s.section);
                missing += '.';
                missing += std::to_string(s.slide);
            }
        fail("slides never shown:" + missing);
    }
    removeFolder();
    std::printf("soak: passed\n");
    return 0;
}
