// The program as a whole on the headless backend: start-up, the polling
// loop and its frame tick, the flicker schedule, the window procedure, the
// buttons and the section menu, and the slide script.
#include "tests/support/fixture.h"

#include "shell/options.h"

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

struct ShellTest : PlatformTest {};

SlideSpec flickerSlide(int variant) { return {"a.bmp", "b.bmp", "c.bmp", 6, 30, "", 0, variant}; }

void activate(const SlideSpec& s) {
    activateSlide(s.imageA, s.imageB, s.imageC, s.mode, s.windowSize, s.recordingFile, s.replayMode, s.variant);
}

}  // namespace

TEST_F(ShellTest, NoDisplayMeansExitCodeMinusOne) {
    headlessSetDisplayAvailable(false);
    EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOW), -1);
    EXPECT_EQ(shell.canvasA, nullptr) << "nothing is created";
    EXPECT_EQ(headlessObjectCounts().bitmaps, baseline.bitmaps);
}

TEST_F(ShellTest, StartsOnTheTitleSlideAndQuitEndsTheLoopWithItsCode) {
    uint64_t ticksAtQuit = 0;
    int polls = 0;
    headlessSetPollStep(1);
    int code = runProgram([&] {
        if (++polls == 1) {
            EXPECT_EQ(currentSection, 0);
            EXPECT_EQ(currentSlide, 1);
            EXPECT_TRUE(headlessWindowVisible());
            EXPECT_EQ(gazeWindow.width, 200) << "the title slide's window";
            EXPECT_EQ(shell.canvasWidth, 800);
        }
        if (polls == 50) {
            ticksAtQuit = shell.frameTicks;
            PostQuitMessage(7);
        }
    });
    EXPECT_EQ(code, 7);
    EXPECT_GT(ticksAtQuit, 40u);
    EXPECT_EQ(shell.frameTicks, ticksAtQuit) << "no frame tick after the quit message";
}

// The mouse gaze is (0, 0) until the pointer moves; positions are the two
// unsigned 16-bit words of lParam.
TEST_F(ShellTest, PointerPositionsAreUnsignedWords) {
    headlessSetPollStep(1);
    headlessLeftClick(10);  // to the overview slide, which follows the mouse
    headlessPost(60, WM_MOUSEMOVE, 0, LPARAM(0x7777FFFF9C40FFFFLL));
    headlessCloseRequest(100);
    int checks = 0;
    int code = runProgram([&] {
        if (headlessTime() == 50) {
            ++checks;
            EXPECT_EQ(currentSlide, 2);
            EXPECT_EQ(gazeWindow.heldX, 0);
            EXPECT_EQ(gazeWindow.heldY, 0);
        }
        if (headlessTime() == 90) {
            ++checks;
            EXPECT_EQ(shell.mouseX, 65535);
            EXPECT_EQ(shell.mouseY, 40000);
            EXPECT_EQ(gazeWindow.heldX, 65533) << "the tick passed the position on";
        }
    });
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(code, 0);
}

TEST_F(ShellTest, NoFrameTickOnceTheWindowIsGone) {
    headlessSetPollStep(1);
    uint64_t ticksAtClose = 0;
    int64_t pollsAtClose = 0;
    int code = runProgram([&] {
        if (headlessTime() != 100) return;
        // Messages for the thread keep the quit message waiting behind them.
        for (int k = 0; k < 5; ++k) headlessPostThreadMessage(WM_SETCURSOR, 0, 0);
        SendMessageA(shell.mainWindow, WM_CLOSE, 0, 0);
        EXPECT_EQ(shell.mainWindow, nullptr);
        ticksAtClose = shell.frameTicks;
        pollsAtClose = headlessPollCount();
    });
    EXPECT_EQ(code, 0);
    EXPECT_EQ(shell.frameTicks, ticksAtClose);
    EXPECT_GE(headlessPollCount(), pollsAtClose + 5) << "the loop went on polling meanwhile";
}

// One tick per value of the counter, whether it moves by 1 ms between many
// polls or in coarse steps, across the wrap of the 32-bit counter too.
TEST_F(ShellTest, AFrameTickAtMostOncePerCounterValue) {
    struct Case {
        uint32_t start;
        uint32_t step;
        int pollsPerStep;
        bool messageEveryPoll = false;  // no pass without a message to handle
    };
    const Case cases[] = {{1000, 1, 3}, {0xFFFFFFF0u, 1, 3}, {0xFFFFFF00u, 16, 7}, {1000, 1, 3, true}};
    for (const Case& c : cases) {
        headlessReset();
        headlessSetTime(c.start);
        int polls = 0, steps = 0;
        uint64_t ticksAtStart = 0;
        int code = runProgram([&] {
            ++polls;
            if (polls == 1) ticksAtStart = shell.frameTicks;
            // Until the end only: the quit message waits behind messages.
            if (c.messageEveryPoll && steps < 40) headlessPost(headlessTime(), WM_MOUSEMOVE, 0, MAKELPARAM(5, 5));
            if (polls % c.pollsPerStep != 0) return;
            if (steps == 40) {
                headlessCloseRequest(headlessTime());
                return;
            }
            headlessAdvanceTime(c.step);
            ++steps;
        });
        EXPECT_EQ(code, 0);
        EXPECT_EQ(ticksAtStart, 0u);
        EXPECT_EQ(shell.frameTicks, 41u) << "start " << c.start << ", steps of " << c.step
                                         << (c.messageEveryPoll ? ", a message every poll" : "");
        closeStage();
    }
}

// Phase changes of a flicker slide, with the counter near its wrap too.
TEST_F(ShellTest, FlickerScheduleWithAndWithoutBlanks) {
    writeBmp("a.bmp", patternImage(800, 600, 1));
    writeBmp("b.bmp", patternImage(800, 600, 2));
    openStage();
    struct Case {
        int variant;
        uint32_t start;
        std::vector<std::pair<uint32_t, Phase>> changes;
        int mode = 6;
    };
    const std::vector<std::pair<uint32_t, Phase>> withBlanks = {
        {1000, kBlankAfterA}, {1100, kPhaseB}, {2100, kBlankAfterB}, {2200, kPhaseA}, {3200, kBlankAfterA}};
    const std::vector<std::pair<uint32_t, Phase>> withoutBlanks = {{1000, kPhaseB}, {2000, kPhaseA}, {3000, kPhaseB}};
    const Case cases[] = {
        {0, 5000, withBlanks},    {2, 0xFFFFF800u, withBlanks},    {3, 0xFFFFFFFFu - 1099, withBlanks},
        {1, 5000, withoutBlanks}, {1, 0xFFFFFC00u, withoutBlanks}, {0, 5000, {}, 4}};
    for (const Case& c : cases) {
        headlessSetTime(c.start);
        SlideSpec slide = flickerSlide(c.variant);
        slide.mode = c.mode;
        activate(slide);
        std::vector<std::pair<uint32_t, Phase>> seen;
        Phase last = flicker.phase;
        for (uint32_t t = 0; t <= 3250; ++t) {
            headlessSetTime(c.start + t);
            frameTick(100, 100);
            if (flicker.phase != last) seen.emplace_back(t, flicker.phase);
            last = flicker.phase;
        }
        EXPECT_EQ(seen, c.changes) << "mode " << c.mode << ", variant " << c.variant << " from " << c.start;
        // At 3250 ms: a blank is white; without blanks image B shows outside,
        // without flicker image A.
        uint32_t outside = !(c.mode & kModeFlicker) ? patternPixel(300, 300, 1)
                           : c.variant == 1         ? patternPixel(300, 300, 2)
                                                    : kWhitePixel;
        EXPECT_EQ(headlessPixel(300, 300), outside) << "mode " << c.mode;
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(ShellTest, LateTicksMoveOnePhaseAndCatchUpWithoutDrift) {
    openStage();
    headlessSetTime(10000);
    activate(flickerSlide(0));
    frameTick(0, 0);
    struct Step {
        uint32_t at;
        Phase phase;
    };
    // Held back until 2500 ms: one phase per tick from there, then the
    // boundaries of the table again (3200, 3300, 4300).
    const Step steps[] = {{2500, kBlankAfterA}, {2501, kPhaseB}, {2502, kBlankAfterB}, {2503, kPhaseA},
                          {2504, kPhaseA},      {3199, kPhaseA}, {3200, kBlankAfterA}, {3299, kBlankAfterA},
                          {3300, kPhaseB},      {4299, kPhaseB}, {4300, kBlankAfterB}};
    for (const Step& s : steps) {
        headlessSetTime(10000 + s.at);
        frameTick(0, 0);
        EXPECT_EQ(flicker.phase, s.phase) << "at " << s.at;
    }
}

// A repaint fills its update rectangle white (asked one pixel wider and
// taller, clipped to the rectangle) and restores no slide content.
TEST_F(ShellTest, RepaintIsWhiteAndClippedToTheUpdateRectangle) {
    writeBmp("title_bg.bmp", patternImage(800, 600, 3));
    headlessSetPollStep(1);
    headlessExpose(30, RECT{10, 20, 110, 70});
    headlessCloseRequest(80);
    bool checked = false;
    int code = runProgram([&] {
        if (headlessTime() == 25) headlessTraceStart();
        if (headlessTime() != 60) return;
        checked = true;
        headlessTraceStop();
        bool sawPaint = false;
        for (const HeadlessTraceEntry& e : headlessTrace())
            if (e.op == kTracePatBlt && e.requested.left == 10 && e.requested.top == 20) {
                sawPaint = true;
                EXPECT_EQ(e.requested.right, 111);
                EXPECT_EQ(e.requested.bottom, 71);
                EXPECT_EQ(e.clipped.right, 110);
                EXPECT_EQ(e.clipped.bottom, 70);
            }
        EXPECT_TRUE(sawPaint);
        EXPECT_EQ(headlessPixel(10, 20), kWhitePixel);
        EXPECT_EQ(headlessPixel(109, 69), kWhitePixel);
        EXPECT_EQ(headlessPixel(110, 40), patternPixel(110, 40, 3));
        EXPECT_EQ(headlessPixel(50, 70), patternPixel(50, 70, 3));
        EXPECT_EQ(headlessPixel(9, 40), patternPixel(9, 40, 3));
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(code, 0);
}

TEST_F(ShellTest, PointerHiddenWhileActiveArrowWhileNot) {
    headlessSetPollStep(1);
    headlessMouseMove(10, 5, 5);
    headlessActivate(20, false);
    headlessMouseMove(30, 6, 6);
    headlessActivate(40, true);
    headlessCloseRequest(60);
    std::vector<std::pair<uint32_t, bool>> seen;
    runProgram([&] {
        for (uint32_t t : {15u, 25u, 35u, 45u})
            if (headlessTime() == t) seen.emplace_back(t, headlessCursorVisible());
    });
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, bool>>{{15, false}, {25, true}, {35, true}, {45, false}}));
}

// Keys other than those of a slide program get the default handling only,
// and so does a held key's repeat, and a slide program's key with Alt.
TEST_F(ShellTest, OtherKeysAndRepeatsHaveNoEffectOfTheirOwn) {
    headlessSetPollStep(1);
    headlessLeftClick(10);
    for (int key : {int('A'), int('Q'), 0x0D, 0x09, 0x74, 0x73, 0x2E, 0x6A, 0xBD})
        headlessKey(20 + uint32_t(key) % 17, key, false);
    headlessKey(40, 'B', true);
    headlessKey(42, VK_ESCAPE, true);
    headlessKey(44, VK_HOME, true);
    headlessPost(46, WM_KEYDOWN, 'W', 1 | kKeyWasDown);
    headlessPost(48, WM_KEYDOWN, VK_ESCAPE, 1 | kKeyWasDown);
    headlessKey(60, 'Q', true);
    headlessKey(62, VK_NEXT, true);
    headlessKey(64, VK_BACK, true);
    headlessPost(66, WM_KEYDOWN, VK_NEXT, 1 | kKeyWasDown);
    headlessPost(68, WM_KEYDOWN, VK_PRIOR, 1 | kKeyWasDown);
    headlessPost(70, WM_KEYDOWN, '3', 1 | kKeyWasDown);
    headlessCloseRequest(100);
    bool checked = false;
    int code = runProgram([&] {
        if (headlessTime() != 90) return;
        checked = true;
        EXPECT_EQ(currentSection, 0);
        EXPECT_EQ(currentSlide, 2);
        EXPECT_NE(shell.mainWindow, nullptr);
        EXPECT_EQ(talkKeys.blank, kNotBlank);
        EXPECT_STREQ(talkKeys.typed, "");
    });
    EXPECT_TRUE(checked);
    EXPECT_EQ(code, 0);
}

TEST_F(ShellTest, AltF4EndsTheProgramWithoutReleasingTheCanvases) {
    headlessSetPollStep(1);
    headlessKey(30, 0x73, true);
    EXPECT_EQ(runProgram([] {}), 0);
    EXPECT_EQ(shell.mainWindow, nullptr);
    EXPECT_NE(shell.canvasA, nullptr) << "a close command of the platform leaves them to the process";
}

// The built-in talk's menu at 800 x 600 picks by height alone, at any column.
TEST_F(ShellTest, PickSectionByHeight) {
    const MenuLayout described = menuLayout(800, 600, 5, nullptr, -1, true);
    ASSERT_EQ(described.kind, kMenuDescribed);
    const std::pair<int, int> cases[] = {{0, 1},   {159, 1}, {160, 2}, {299, 2}, {300, 3},
                                         {399, 3}, {400, 4}, {499, 4}, {500, 5}, {65535, 5}};
    for (auto [y, section] : cases)
        for (int x : {0, 400, 65535}) EXPECT_EQ(menuPick(described, x, y), section) << x << ", " << y;
}

// The highlight whitens columns 0 to 798 of rows 0 to the band's top and of
// the band's bottom to 598, leaving the band, column 799, row 599 and
// anything beyond 800 x 600 as they were.
TEST_F(ShellTest, HighlightLeavesTheBandAndTheRestOfALargerScreen) {
    openStage(1024, 768);
    Surface* s = headlessScreen();
    for (int section = 1; section <= 5; ++section) {
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) s->pixels[size_t(y) * s->stride + x] = patternPixel(x, y, 4);
        highlightSectionBand(section);
        int top = kSectionBandEdges[section - 1], bottom = kSectionBandEdges[section];
        for (int y = 0; y < 768; ++y)
            for (int x = 0; x < 1024; ++x) {
                bool white = x <= 798 && y <= 598 && (y < top || y >= bottom);
                ASSERT_EQ(headlessPixel(x, y), white ? kWhitePixel : patternPixel(x, y, 4))
                    << "section " << section << " at (" << x << ", " << y << ")";
            }
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

namespace {

// Presses of the buttons ('L', 'R') or of a key ('K'), each with the
// pointer height to use (-1: leave it).
struct Press {
    char button;
    int y;
    int key = 0;
};

struct Visit {
    std::vector<SlideRef> slides;     // the slide shown after each press
    std::vector<bool> recordingOpen;  // and whether a recording was open
    int exitCode;
    std::vector<HeadlessTraceEntry> drawnAfterTheEnd;
};

Visit visit(const std::vector<Press>& presses) {
    headlessSetPollStep(1);
    uint32_t at = 100;
    std::vector<uint32_t> looks;
    for (const Press& p : presses) {
        if (p.y >= 0) headlessMouseMove(at - 10, 400, p.y);
        if (p.button == 'L') headlessLeftClick(at);
        else if (p.button == 'K') headlessKey(at, p.key, false);
        else headlessRightClick(at);
        looks.push_back(at + 1500);
        at += 2000;
    }
    headlessCloseRequest(at);
    Visit v;
    size_t next = 0;
    v.exitCode = runProgram([&] {
        if (!shell.mainWindow) return;
        if (next < looks.size() && int32_t(headlessTime() - looks[next]) >= 0) {
            v.slides.push_back({currentSection, currentSlide});
            v.recordingOpen.push_back(recording.isOpen);
            ++next;
        }
        if (next < presses.size() && presses[next].button != 'L' && currentSection == 0 && currentSlide == 1)
            headlessTraceStart();
    });
    headlessTraceStop();
    if (!shell.mainWindow && shell.canvasA == nullptr) v.drawnAfterTheEnd = headlessTrace();
    return v;
}

}  // namespace

void PrintTo(const SlideRef& r, std::ostream* os) { *os << r.section << "." << r.slide; }

// Forward and back at the first, a middle and the last slide of every
// section, through the overview slide as the menu.
TEST_F(ShellTest, NavigationThroughEverySection) {
    const int heights[] = {0, 100, 200, 350, 450, 520};
    for (int s = 1; s <= 5; ++s) {
        headlessReset();
        int last = kSlideCounts[s];
        std::vector<Press> presses = {{'L', -1}, {'L', heights[s]}, {'R', -1}, {'L', heights[s]}};
        std::vector<SlideRef> expected = {{0, 2}, {s, 1}, {0, 2}, {s, 1}};
        for (int k = 2; k <= last; ++k) {
            presses.push_back({'L', -1});
            expected.push_back({s, k});
        }
        if (last >= 3) {
            presses.push_back({'R', -1});
            expected.push_back({s, last - 1});
            presses.push_back({'L', -1});
            expected.push_back({s, last});
        }
        presses.push_back({'L', -1});
        expected.push_back({0, 2});
        presses.push_back({'R', -1});
        expected.push_back({0, 1});
        Visit v = visit(presses);
        EXPECT_EQ(v.slides, expected) << "section " << s;
        EXPECT_EQ(v.exitCode, 0);
        closeStage();
    }
}

TEST_F(ShellTest, BackFromTheTitleEndsThePresentation) {
    writeText("title.asc", "0 100 1 1 0 -1");
    Visit v = visit({{'L', -1}, {'R', -1}, {'R', -1}});
    EXPECT_EQ(v.slides, (std::vector<SlideRef>{{0, 2}, {0, 1}}));
    EXPECT_EQ(v.recordingOpen, (std::vector<bool>{false, true})) << "the title's recording runs in a loop";
    EXPECT_FALSE(recording.isOpen) << "and is closed on the way out";
    EXPECT_EQ(v.exitCode, 0);
    EXPECT_EQ(shell.mainWindow, nullptr);
    EXPECT_EQ(shell.canvasA, nullptr);
    EXPECT_EQ(shell.canvasC, nullptr);
    EXPECT_TRUE(v.drawnAfterTheEnd.empty()) << "nothing drawn after the end";
    EXPECT_EQ(headlessObjectCounts().bitmaps, baseline.bitmaps) << "the canvases are released";
    EXPECT_ONLY_CANVASES_LIVE();
}

// The first press picks a section and holds the program for a second; the
// second, handled afterwards, steps on from that section's first slide.
TEST_F(ShellTest, TwoQuickPressesOnTheOverviewSlide) {
    for (auto [y, expected] : {std::pair{155, SlideRef{1, 2}}, {520, SlideRef{0, 2}}}) {
        headlessReset();
        headlessSetPollStep(1);
        headlessLeftClick(50);
        headlessMouseMove(80, 400, y);
        headlessLeftClick(100);
        headlessLeftClick(105);
        headlessCloseRequest(4000);
        std::vector<HeadlessTraceEntry> highlight;
        bool checked = false;
        runProgram([&] {
            if (headlessTime() == 95) headlessTraceStart();
            if (headlessTime() == 3000) {
                checked = true;
                EXPECT_EQ(currentSection, expected.section) << y;
                EXPECT_EQ(currentSlide, expected.slide) << y;
            }
        });
        EXPECT_TRUE(checked);
        std::vector<RECT> rectangles;
        for (const HeadlessTraceEntry& e : headlessTrace())
            if (e.op == kTraceRectangle) rectangles.push_back(e.requested);
        ASSERT_EQ(rectangles.size(), 2u) << "one highlight only";
        int section = menuPick(menuLayout(800, 600, 5, nullptr, -1, true), 400, y);
        EXPECT_EQ(rectangles[0].bottom, kSectionBandEdges[section - 1]);
        EXPECT_EQ(rectangles[1].top, kSectionBandEdges[section]);
        EXPECT_EQ(rectangles[1].right, 799);
        EXPECT_EQ(rectangles[1].bottom, 599);
        closeStage();
    }
}

// The highlight stands its full second however close the counter is to its
// wrap, and steps of the counter larger than a millisecond cannot skip its end.
TEST_F(ShellTest, HighlightLastsASecondAcrossTheCounterWrap) {
    for (uint32_t start : {1000u, 0xFFFFFC00u, 0xFFFFFE00u}) {
        headlessReset();
        headlessSetTime(start);
        headlessSetPollStep(1);
        headlessLeftClick(start + 10);
        headlessLeftClick(start + 20);
        headlessCloseRequest(start + 3000);
        uint32_t last = start, longestGap = 0;
        runProgram([&] {
            longestGap = std::max(longestGap, headlessTime() - last);
            last = headlessTime();
        });
        EXPECT_GE(longestGap, kSectionHighlightMs) << "from " << start;
        EXPECT_LT(longestGap, kSectionHighlightMs + 10) << "from " << start;
        // The wait began at the press's poll and ends at the read that shows
        // the full second; the spinning clock moves 1 ms at every read after
        // it, so the section's slide starts at least 1 ms later.
        EXPECT_GE(flicker.slideStartTime - (start + 20), kSectionHighlightMs + 1) << "from " << start;
        closeStage();
    }
}

// The pick goes by the last pointer move, not by the position that the
// button message carries.
TEST_F(ShellTest, TheSectionPickUsesTheLastPointerMove) {
    for (auto [moveY, pressY] : {std::pair{450, 100}, {100, 450}, {599, 0}}) {
        headlessReset();
        headlessSetPollStep(1);
        headlessLeftClick(50);
        headlessMouseMove(80, 400, moveY);
        headlessPost(100, WM_LBUTTONDOWN, 0, MAKELPARAM(400, pressY));
        headlessCloseRequest(2000);
        bool checked = false;
        runProgram([&] {
            if (headlessTime() != 1500) return;
            checked = true;
            EXPECT_EQ(currentSection, menuPick(talkMenu, 400, moveY))
                << "moved to " << moveY << ", pressed at " << pressY;
            EXPECT_EQ(currentSlide, 1);
        });
        EXPECT_TRUE(checked);
        closeStage();
    }
}

// Each forward key steps as the left button does (on the overview slide: the
// next section, whatever the pointer), each back key as the right button does,
// but on the title slide, where a remote's mis-press must not end the talk:
// there the right button ends it.
TEST_F(ShellTest, KeysStepAsTheButtons) {
    const std::pair<int, int> keys[] = {
        {VK_NEXT, VK_PRIOR}, {VK_RIGHT, VK_LEFT}, {VK_DOWN, VK_UP}, {VK_SPACE, VK_BACK}};
    for (auto [forward, back] : keys) {
        headlessReset();
        Visit v = visit({{'K', -1, forward},
                         {'K', 350, forward},
                         {'K', -1, forward},
                         {'K', -1, back},
                         {'K', -1, back},
                         {'K', -1, back},
                         {'K', -1, back},
                         {'R', -1}});
        EXPECT_EQ(v.slides, (std::vector<SlideRef>{{0, 2}, {1, 1}, {1, 2}, {1, 1}, {0, 2}, {0, 1}, {0, 1}}))
            << "keys " << forward << " and " << back;
        EXPECT_EQ(v.exitCode, 0);
        EXPECT_EQ(shell.mainWindow, nullptr);
        EXPECT_TRUE(v.drawnAfterTheEnd.empty());
        closeStage();
    }
}

// A remote alone: on the overview slide a forward key enters the section
// after the one shown last (section 1 at first, section 1 again after the
// last), wherever the pointer is, also over no section's zone; a digit's
// pick counts as shown. The pointer stays where it was for all of it.
TEST_F(ShellTest, ForwardKeysOnTheOverviewEnterTheSectionsInOrder) {
    for (int forward : {VK_NEXT, VK_RIGHT, VK_DOWN, VK_SPACE}) {
        headlessReset();
        std::vector<Press> presses = {{'K', 555, forward}};  // title to overview; the pointer on section 5's band
        std::vector<SlideRef> expected = {{0, 2}};
        for (int s : {1, 2, 3, 4, 5, 1}) {
            presses.push_back({'K', -1, forward});
            expected.push_back({s, 1});
            presses.push_back({'K', -1, VK_PRIOR});
            expected.push_back({0, 2});
        }
        presses.push_back({'K', -1, '4'});
        expected.push_back({4, 1});
        presses.push_back({'K', -1, VK_PRIOR});
        expected.push_back({0, 2});
        presses.push_back({'K', -1, forward});
        expected.push_back({5, 1});
        Visit v = visit(presses);
        EXPECT_EQ(v.slides, expected) << "key " << forward;
        closeStage();
    }
}

// The key's pick is a pick by the button: the same second of the same
// highlight, then the section's first slide.
TEST_F(ShellTest, AForwardKeysPickHighlightsAsTheButtonDoes) {
    std::vector<std::vector<RECT>> drawn;
    std::vector<uint32_t> stood;
    for (bool key : {true, false}) {
        headlessReset();
        headlessSetPollStep(1);
        headlessLeftClick(50);
        headlessMouseMove(80, 400, key ? 10 : 100);  // section 1's height for the button
        if (key) headlessKey(100, VK_NEXT, false);
        else headlessLeftClick(100);
        headlessCloseRequest(3000);
        uint32_t last = 0, longestGap = 0;
        runProgram([&] {
            longestGap = std::max(longestGap, headlessTime() - last);
            last = headlessTime();
            if (headlessTime() == 95) headlessTraceStart();
        });
        headlessTraceStop();
        std::vector<RECT> rectangles;
        for (const HeadlessTraceEntry& e : headlessTrace())
            if (e.op == kTraceRectangle) rectangles.push_back(e.requested);
        drawn.push_back(rectangles);
        stood.push_back(longestGap);
        EXPECT_EQ(currentSection, 1) << (key ? "key" : "button");
        closeStage();
    }
    ASSERT_EQ(drawn[0].size(), 2u);
    ASSERT_EQ(drawn[1].size(), 2u);
    for (size_t k = 0; k < 2; ++k) {
        EXPECT_EQ(drawn[0][k].top, drawn[1][k].top);
        EXPECT_EQ(drawn[0][k].bottom, drawn[1][k].bottom);
        EXPECT_EQ(drawn[0][k].right, drawn[1][k].right);
    }
    for (uint32_t gap : stood) {
        EXPECT_GE(gap, kSectionHighlightMs);
        EXPECT_LT(gap, kSectionHighlightMs + 10);
    }
}

// On the overview slide 1 to 5 (top row or keypad) pick their section, with
// the highlight of its band standing for a second; elsewhere they do nothing.
TEST_F(ShellTest, DigitsPickTheirSectionOnTheOverviewSlide) {
    for (int s = 1; s <= 5; ++s)
        for (int key : {int('0') + s, VK_NUMPAD0 + s}) {
            headlessReset();
            headlessSetPollStep(1);
            headlessMouseMove(40, 400, 10);  // the pointer's height plays no part
            headlessKey(50, key, false);     // on the title slide: nothing
            headlessLeftClick(100);
            headlessKey(200, key, false);
            headlessKey(210, '0' + (s % 5) + 1, false);  // after the highlight, on slide s.1: nothing
            headlessCloseRequest(3000);
            std::vector<SlideRef> seen;
            uint32_t last = 0, longestGap = 0;
            runProgram([&] {
                longestGap = std::max(longestGap, headlessTime() - last);
                last = headlessTime();
                if (headlessTime() == 90) seen.push_back({currentSection, currentSlide});
                if (headlessTime() == 150) headlessTraceStart();
                if (headlessTime() == 2500) seen.push_back({currentSection, currentSlide});
            });
            headlessTraceStop();
            EXPECT_EQ(seen, (std::vector<SlideRef>{{0, 1}, {s, 1}})) << "key " << key;
            EXPECT_GE(longestGap, kSectionHighlightMs) << "key " << key;
            EXPECT_LT(longestGap, kSectionHighlightMs + 10) << "key " << key;
            std::vector<RECT> rectangles;
            for (const HeadlessTraceEntry& e : headlessTrace())
                if (e.op == kTraceRectangle) rectangles.push_back(e.requested);
            ASSERT_EQ(rectangles.size(), 2u) << "key " << key;
            EXPECT_EQ(rectangles[0].bottom, kSectionBandEdges[s - 1]);
            EXPECT_EQ(rectangles[1].top, kSectionBandEdges[s]);
            closeStage();
        }
}

// The keys of a slide program, each sequence from its own start slide:
// Home and End, slide numbers typed with Enter (on the overview slide the
// first digit picks its section at once and the number goes on), a number
// the talk does not have, the keypad, and Escape.
TEST_F(ShellTest, HomeEndEscapeAndTypedSlideNumbers) {
    auto key = [](int k) { return Press{'K', -1, k}; };
    const int kEnter = VK_RETURN, kPoint = VK_OEM_PERIOD;
    struct Case {
        const char* what;
        SlideRef start;
        std::vector<Press> presses;
        std::vector<SlideRef> slides;
        bool ended;
    };
    const Case cases[] = {
        {"End, Home in a section", {3, 5}, {key(VK_END), key(VK_HOME), key(VK_END)}, {{3, 21}, {3, 1}, {3, 21}}, false},
        {"Home, End in section 0", {0, 2}, {key(VK_HOME), key(VK_END)}, {{0, 1}, {0, 2}}, false},
        {"1 . 9 Enter",
         {0, 1},
         {key('1'), key(kPoint), key('9'), key(kEnter)},
         {{0, 1}, {0, 1}, {0, 1}, {1, 9}},
         false},
        {"a section alone: its first slide", {2, 4}, {key('3'), key(kEnter)}, {{2, 4}, {3, 1}}, false},
        {"two digits after the point",
         {0, 1},
         {key('1'), key(kPoint), key('1'), key('0'), key(kEnter)},
         {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 10}},
         false},
        {"a slide the talk does not have",
         {2, 4},
         {key('1'), key(kPoint), key('1'), key('1'), key(kEnter)},
         {{2, 4}, {2, 4}, {2, 4}, {2, 4}, {2, 4}},
         false},
        {"on the overview: the first digit picks, the number goes on",
         {0, 2},
         {key('2'), key(kPoint), key('1'), key('2'), key(kEnter)},
         {{2, 1}, {2, 1}, {2, 1}, {2, 1}, {2, 12}},
         false},
        {"the keypad",
         {0, 1},
         {key(VK_NUMPAD0 + 4), key(VK_DECIMAL), key(VK_NUMPAD0 + 2), key(VK_NUMPAD0), key(kEnter)},
         {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {4, 20}},
         false},
        {"a step forgets the number", {1, 1}, {key('3'), key(VK_RIGHT), key(kEnter)}, {{1, 1}, {1, 2}, {1, 2}}, false},
        {"the slide shown, anew",
         {4, 3},
         {key('4'), key(kPoint), key('3'), key(kEnter)},
         {{4, 3}, {4, 3}, {4, 3}, {4, 3}},
         false},
        {"Escape on a slide", {2, 4}, {key(VK_ESCAPE)}, {}, true},
        {"Escape on the title", {0, 1}, {key(VK_ESCAPE)}, {}, true},
        {"back keys on the title",
         {0, 1},
         {key(VK_PRIOR), key(VK_BACK), key(VK_LEFT), key(VK_UP), key(VK_NEXT)},
         {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 2}},
         false},
    };
    for (const Case& c : cases) {
        headlessReset();
        resetPresentation();
        startOptions.startGiven = true;
        startOptions.startSection = c.start.section;
        startOptions.startSlide = c.start.slide;
        uint64_t activations = 0;
        Visit v = visit(c.presses);
        (void)activations;
        EXPECT_EQ(v.slides, c.slides) << c.what;
        EXPECT_EQ(v.exitCode, 0) << c.what;
        if (c.ended) {
            EXPECT_EQ(shell.canvasA, nullptr) << c.what << ": the canvases are released";
            EXPECT_TRUE(v.drawnAfterTheEnd.empty()) << c.what;
        }
        closeStage();
    }
}

// A slide shown anew by its number starts again: its replay from the start.
TEST_F(ShellTest, GoingToTheSlideShownStartsItAgain) {
    writeText("text_no.asc", "0 0 100 100 0 5000 700 100 0 9000 800 100 0 -1");
    startOptions.startGiven = true;
    startOptions.startSection = 1;
    startOptions.startSlide = 2;
    headlessSetPollStep(1);
    headlessMouseMove(1, 400, 300);
    for (auto [at, k] : {std::pair{6000u, int('1')}, {6010u, VK_OEM_PERIOD}, {6020u, int('2')}, {6030u, VK_RETURN}})
        headlessKey(at, k, false);
    headlessCloseRequest(7000);
    std::vector<int> seen;
    runProgram([&] {
        for (uint32_t t : {3000u, 5900u, 6500u})
            if (headlessTime() == t) seen.push_back(gazeWindow.heldX);
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_NEAR(seen[0], 100, 2);
    EXPECT_EQ(seen[1], 698);
    EXPECT_NEAR(seen[2], 100, 2) << "the replay began again";
}

// A number typed is forgotten after a pause of more than three seconds: a
// point after it is the blank key again.
TEST_F(ShellTest, ATypedNumberLapses) {
    headlessSetPollStep(1);
    headlessKey(100, '1', false);
    headlessKey(100 + kTypedNumberLapseMs, VK_OEM_PERIOD, false);
    headlessKey(3500, VK_RETURN, false);
    headlessKey(4000, '2', false);
    headlessKey(4001 + kTypedNumberLapseMs, VK_OEM_PERIOD, false);
    headlessCloseRequest(9000);
    std::vector<std::pair<std::string, Blank>> seen;
    runProgram([&] {
        for (uint32_t t : {3150u, 3600u, 8000u})
            if (headlessTime() == t) seen.emplace_back(talkKeys.typed, talkKeys.blank);
    });
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, Blank>>{{"1.", kNotBlank}, {"", kNotBlank}, {"", kBlankBlack}}));
}

namespace {

// The screen as one colour; 0x1000000 when it is not.
uint32_t screenColour() {
    Surface* s = headlessScreen();
    uint32_t first = s->pixels[0];
    for (int y = 0; y < s->height; ++y)
        for (int x = 0; x < s->width; ++x)
            if (s->pixels[size_t(y) * s->stride + x] != first) return 0x1000000;
    return first;
}

}  // namespace

// B and '.' black the screen, W and ',' white it; while it is blank the
// window is not drawn, a repaint keeps the colour, the other blank key
// changes it; the same key, a step key or a button brings the slide back as
// it was, without a step.
TEST_F(ShellTest, BlankScreens) {
    writeBmp("red.bmp", makeImage(800, 600, 0xFF0000));
    writeBmp("overview.bmp", patternImage(800, 600, 5));
    startOptions.startGiven = true;
    startOptions.startSection = 0;
    startOptions.startSlide = 2;
    headlessSetPollStep(1);
    headlessMouseMove(10, 400, 300);
    struct Step {
        uint32_t at;
        char kind;  // 'K' key, 'L' left, 'R' right, 'M' move, 'E' expose
        int key;
        uint32_t colour;  // the whole screen 100 ms later, or kSlide
    };
    const uint32_t kSlide = 0x2000000;
    const Step steps[] = {
        {200, 'K', 'B', 0x000000},
        {300, 'M', 0, 0x000000},
        {400, 'E', 0, 0x000000},
        {500, 'K', 'B', kSlide},
        {600, 'K', VK_OEM_PERIOD, 0x000000},
        {700, 'K', VK_OEM_COMMA, 0xFFFFFF},
        {800, 'K', 'W', kSlide},
        {900, 'K', 'W', 0xFFFFFF},
        {1000, 'K', 'B', 0x000000},
        {1100, 'K', VK_OEM_PERIOD, kSlide},
        {1200, 'K', 'B', 0x000000},
        {1300, 'K', VK_NEXT, kSlide},
        {1400, 'K', 'W', 0xFFFFFF},
        {1500, 'K', VK_BACK, kSlide},
        {1600, 'K', 'B', 0x000000},
        {1700, 'L', 0, kSlide},
        {1800, 'K', 'B', 0x000000},
        {1900, 'R', 0, kSlide},
    };
    for (const Step& st : steps) {
        if (st.kind == 'K') headlessKey(st.at, st.key, false);
        else if (st.kind == 'L') headlessLeftClick(st.at);
        else if (st.kind == 'R') headlessRightClick(st.at);
        else if (st.kind == 'M') headlessMouseMove(st.at, 200, 200);
        else headlessExpose(st.at, {0, 0, 800, 600});
    }
    headlessCloseRequest(2500);
    std::vector<std::string> wrong;
    int checks = 0;
    runProgram([&] {
        for (const Step& st : steps) {
            if (headlessTime() != st.at + 100) continue;
            ++checks;
            std::string when = std::to_string(st.at) + " ms";
            if (currentSection != 0 || currentSlide != 2) wrong.push_back(when + ": the slide changed");
            uint32_t colour = screenColour();
            if (st.colour != kSlide && colour != st.colour) wrong.push_back(when + ": not one blank colour");
            // The slide as it was: the pattern, the red window at the held point.
            if (st.colour == kSlide && (headlessPixel(50, 50) != patternPixel(50, 50, 5) ||
                                        headlessPixel(gazeWindow.heldX, gazeWindow.heldY) != 0xFF0000))
                wrong.push_back(when + ": not the slide");
        }
    });
    EXPECT_EQ(checks, int(std::size(steps)));
    EXPECT_EQ(wrong, std::vector<std::string>{});
}

namespace {

// The gaze window's held point after every frame tick, by the slide's own
// time (the tick count less slideStartTime), from the start at 0.1 s to
// `until`; with a blank from `blankAt` for `blankMs` when that is given.
std::vector<std::pair<uint32_t, std::pair<int, int>>> replayTrack(uint32_t until, uint32_t blankAt, uint32_t blankMs) {
    startOptions.startGiven = true;
    startOptions.startSection = 1;
    startOptions.startSlide = 2;
    headlessSetPollStep(1);
    if (blankMs) {
        headlessKey(blankAt, 'B', false);
        headlessKey(blankAt + blankMs, 'B', false);
    }
    headlessCloseRequest(until + blankMs);
    std::vector<std::pair<uint32_t, std::pair<int, int>>> track;
    uint64_t ticks = 0;
    runProgram([&] {
        if (shell.frameTicks == ticks || !shell.mainWindow || talkKeys.blank) return;
        ticks = shell.frameTicks;
        track.push_back({headlessTime() - flicker.slideStartTime, {gazeWindow.heldX, gazeWindow.heldY}});
    });
    return track;
}

}  // namespace

// A replay resumed after a blank goes on exactly as without the blank: the
// same samples at the same times of the slide's own clock.
TEST_F(ShellTest, ABlankFreezesTheReplayExactly) {
    std::string text = "0 10";
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string for an overlapping copy and warns.
    for (int i = 1; i <= 200; ++i)
        for (const std::string& part : {std::to_string(100 + 5 * i), std::to_string(300 + (i % 7) * 3),
                                        std::string("0"), std::to_string(i < 200 ? 10 + 10 * i : -1)})
            text += ' ' + part;
    writeText("text_no.asc", text);
    auto plain = replayTrack(2500, 0, 0);
    // The close request left the canvases, as the platform's close does.
    closePresentation();
    resetPresentation();
    headlessReset();
    auto blanked = replayTrack(2500, 733, 1000);
    ASSERT_GT(plain.size(), 2000u);
    // The ticks just before the blank and just after it see the same slide
    // time; after it each tick of the plain run has its twin.
    std::map<uint32_t, std::pair<int, int>> byTime(blanked.begin(), blanked.end());
    int compared = 0;
    for (auto [t, held] : plain) {
        auto it = byTime.find(t);
        if (it == byTime.end()) continue;
        ++compared;
        EXPECT_EQ(it->second, held) << "at " << t << " ms of the slide";
    }
    EXPECT_GT(compared, int(plain.size()) - 5);
    EXPECT_EQ(blanked.back(), plain.back()) << "the slide's clock ends where it would have";
}

// The flicker's clock stands too: its phases change at the same times of the
// slide's own clock, later by the blank on the counter.
TEST_F(ShellTest, ABlankFreezesTheFlicker) {
    startOptions.startGiven = true;
    startOptions.startSection = 3;
    startOptions.startSlide = 4;
    headlessSetPollStep(1);
    headlessKey(500, 'W', false);
    headlessKey(1700, VK_SPACE, false);
    headlessCloseRequest(3350);
    std::vector<std::pair<uint32_t, Phase>> changes;
    Phase last = kPhaseA;
    uint32_t shownAt = 0;
    runProgram([&] {
        if (!shownAt) shownAt = headlessTime();
        if (flicker.phase != last) changes.push_back({headlessTime() - shownAt, last = flicker.phase});
    });
    // Without the blank: 1000, 1100, 2100, 2200; the blank stood 1200 ms.
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_NEAR(double(changes[0].first), 2200, 2);
    EXPECT_EQ(changes[0].second, kBlankAfterA);
    EXPECT_EQ(changes[1].first - changes[0].first, 100u);
    EXPECT_EQ(changes[2].first - changes[1].first, 1000u);
}

// --notes: a line on stdout at every slide shown, the start's too: its
// number, its section's name and its note, each on one line.
TEST_F(ShellTest, NotesAtEverySlide) {
    writeText("talk.toml",
              "[[section]]\nname = \"First\\tpart\"\n"
              "[[section.slide]]\nimage_a = \"a.bmp\"\nnote = \"\"\"\nLook at\n  the window.\n\"\"\"\n"
              "[[section.slide]]\nimage_a = \"a.bmp\"\n");
    for (const char* name : {"a.bmp", "red.bmp", "overview.bmp"}) writeBmp(name, patternImage(8, 8, 1));
    char program[] = "marvido", notes[] = "--notes", start[] = "--start", at[] = "1.1";
    char* argv[] = {program, notes, start, at, nullptr};
    ASSERT_EQ(prepareStart(4, argv), -1);
    headlessSetPollStep(1);
    headlessKey(100, VK_NEXT, false);
    headlessKey(200, VK_NEXT, false);
    headlessKey(300, VK_NEXT, false);
    headlessKey(1500, VK_BACK, false);
    headlessCloseRequest(2000);
    testing::internal::CaptureStdout();
    runProgram([] {});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "1.1\tFirst part\tLook at the window.\n"
              "1.2\tFirst part\t\n"
              "0.2\t\t\n"
              "1.1\tFirst part\tLook at the window.\n"
              "0.2\t\t\n");
}

namespace {

struct Seen {
    uint32_t at;
    std::string slide, section, next, status, elapsed;
};

std::vector<Seen> presenterFrames() {
    std::vector<Seen> seen;
    for (const HeadlessPresenterShow& s : headlessPresenterShows())
        seen.push_back({s.at, s.frame.slide, s.frame.section, s.frame.next, s.frame.status, s.frame.elapsed});
    return seen;
}

// The frame shown last at or before `at`.
Seen frameAt(const std::vector<Seen>& frames, uint32_t at) {
    Seen last = {};
    for (const Seen& f : frames)
        if (int32_t(at - f.at) >= 0) last = f;
    return last;
}

}  // namespace

// --presenter: the window follows the talk: the slide, what it is part of,
// the slide a forward key shows (on the overview slide the section after the
// one shown last, wherever the pointer is), a blank or a number being typed, the time taken.
TEST_F(ShellTest, ThePresentersWindowFollowsTheTalk) {
    startOptions.presenter = true;
    startOptions.startGiven = true;
    startOptions.startSection = 1;
    startOptions.startSlide = 9;
    headlessSetTime(50000);
    headlessSetPollStep(1);
    headlessKey(51000, VK_RIGHT, false);
    headlessKey(52000, 'B', false);
    headlessKey(53000, 'B', false);
    headlessKey(53500, '3', false);
    headlessKey(54000, VK_RIGHT, false);
    headlessMouseMove(54500, 400, 350);
    headlessMouseMove(55500, 400, 10);
    headlessKey(56500, VK_BACK, false);
    headlessCloseRequest(58000);
    EXPECT_EQ(runProgram([] {}), 0);
    EXPECT_FALSE(headlessPresenterOpen()) << "closed with the talk";
    std::vector<Seen> frames = presenterFrames();
    ASSERT_FALSE(frames.empty());
    struct Expected {
        uint32_t at;
        const char *slide, *section, *next, *status, *elapsed;
    };
    const Expected expected[] = {
        {50500, "1.9", "Reading with a moving window", "1.10", "", "0:00:00"},
        {51500, "1.10", "Reading with a moving window", "0.2", "", "0:00:01"},
        {52500, "1.10", "Reading with a moving window", "0.2", "Black screen: B or . brings the slide back", "0:00:02"},
        {53800, "1.10", "Reading with a moving window", "0.2", "Going to 3 (Enter)", "0:00:03"},
        {55000, "0.2", "Overview: the menu of sections", "2.1", "", "0:00:04"},
        {56000, "0.2", "Overview: the menu of sections", "2.1", "", "0:00:05"},
        {57000, "0.1", "Title", "0.2", "", "0:00:06"},
    };
    for (const Expected& e : expected) {
        Seen f = frameAt(frames, e.at);
        EXPECT_EQ(f.slide, e.slide) << "at " << e.at;
        EXPECT_EQ(f.section, e.section) << "at " << e.at;
        EXPECT_EQ(f.next, e.next) << "at " << e.at;
        EXPECT_EQ(f.status, e.status) << "at " << e.at;
        EXPECT_EQ(f.elapsed, e.elapsed) << "at " << e.at;
    }
    const PresenterFrame& last = headlessPresenterShows().back().frame;
    EXPECT_EQ(std::string(last.tracker), "No eye tracker: the gaze is the mouse");
    EXPECT_EQ(std::strlen(last.clock), 8u) << last.clock;
}

// At most ten frames a second, in the loop's idle time; a slide change is
// shown at the next idle pass.
TEST_F(ShellTest, ThePresentersWindowIsFilledAtMostTenTimesASecond) {
    startOptions.presenter = true;
    headlessSetPollStep(1);
    headlessKey(1234, VK_RIGHT, false);
    headlessCloseRequest(3000);
    runProgram([] {});
    std::vector<Seen> frames = presenterFrames();
    ASSERT_GE(frames.size(), 29u);
    EXPECT_LE(frames.size(), 32u);
    int afterTheChange = 0;
    for (size_t i = 1; i < frames.size(); ++i) {
        uint32_t gap = frames[i].at - frames[i - 1].at;
        if (frames[i].slide != frames[i - 1].slide) {
            EXPECT_LE(frames[i].at, 1236u) << "the new slide at once";
            ++afterTheChange;
        } else {
            EXPECT_GE(gap, kPresenterUpdateMs) << "frame " << i;
        }
    }
    EXPECT_EQ(afterTheChange, 1);
}

// The presenter's window changes nothing of the talk: the same input gives
// the same screen, tick for tick, with it and without it.
TEST_F(ShellTest, ThePresentersWindowLeavesTheTalkAsItIs) {
    writeBmp("overview.bmp", patternImage(800, 600, 5));
    writeBmp("red.bmp", makeImage(800, 600, 0xFF0000));
    writeBmp("title_fg.bmp", patternImage(800, 600, 6));
    writeBmp("title_bg.bmp", patternImage(800, 600, 7));
    writeText("title.asc", "0 0 100 100 0 300 400 300 0 600 700 500 0 -1");
    auto run = [](bool presenter) {
        // A run's close request left the canvases, as the platform's close does.
        closePresentation();
        resetPresentation();
        headlessReset();
        startOptions.presenter = presenter;
        headlessSetPollStep(1);
        headlessMouseMove(700, 300, 200);
        headlessLeftClick(900);
        for (uint32_t t = 1000; t < 1600; t += 7) headlessMouseMove(t, 300 + int(t % 97), 200 + int(t % 53));
        headlessKey(1700, 'W', false);
        headlessKey(1900, 'W', false);
        headlessCloseRequest(2500);
        std::vector<uint64_t> screens;
        runProgram([&] {
            uint64_t h = 1469598103934665603ull;
            const Surface* s = headlessScreen();
            for (int y = 0; y < s->height; y += 3)
                for (int x = 0; x < s->width; x += 3) h = (h ^ s->pixels[size_t(y) * s->stride + x]) * 1099511628211ull;
            screens.push_back(h ^ shell.frameTicks);
        });
        return screens;
    };
    std::vector<uint64_t> without = run(false), with = run(true);
    EXPECT_FALSE(headlessPresenterShows().empty());
    EXPECT_EQ(with, without);
}

// A presenter's window that cannot be had: a line says why, and the talk
// goes on without it.
TEST_F(ShellTest, WithoutAPresentersWindowTheTalkGoesOn) {
    startOptions.presenter = true;
    headlessSetPresenterAvailable(false);
    headlessSetPollStep(1);
    headlessKey(100, VK_RIGHT, false);
    headlessCloseRequest(300);
    testing::internal::CaptureStderr();
    int code = runProgram([] {});
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(code, 0);
    EXPECT_EQ(said, "marvido: no presenter's window: no presenter's window on this display (a test said so)\n");
    EXPECT_EQ(currentSlide, 2);
}

TEST_F(ShellTest, OnEverySlideButTheOverviewThePointerDoesNotSteerTheLeftButton) {
    Visit low = visit({{'L', -1}, {'L', 350}, {'L', 0}, {'L', 599}});
    EXPECT_EQ(low.slides, (std::vector<SlideRef>{{0, 2}, {3, 1}, {3, 2}, {3, 3}}));
}

TEST_F(ShellTest, ScriptHasItsEightyRows) {
    int rows = 0;
    std::set<std::string> bitmaps, recordings;
    for (int s = 0; s < kSectionCount; ++s) {
        EXPECT_EQ(slideScript(s, 0), nullptr);
        EXPECT_EQ(slideScript(s, kSlideCounts[s] + 1), nullptr);
        for (int k = 1; k <= kSlideCounts[s]; ++k) {
            const SlideSpec* r = slideScript(s, k);
            ASSERT_NE(r, nullptr);
            ++rows;
            bitmaps.insert({r->imageA, r->imageB, r->imageC});
            if (r->recordingFile[0]) recordings.insert(r->recordingFile);
            EXPECT_EQ(r->mode & 4, 4);
            // A 30-pixel window is one solid colour; purple marks a replay once.
            if (r->windowSize == 30 && (r->mode & 1)) {
                std::string a = r->imageA;
                EXPECT_TRUE(a == "red.bmp" || a == "orange.bmp" || a == "purple.bmp" || a == "black.bmp" ||
                            a == "blue.bmp")
                    << s << "." << k;
                EXPECT_EQ(a == "purple.bmp", r->replayMode == 1) << s << "." << k;
            }
            if (r->mode & 2) {
                EXPECT_EQ(s, 3) << "flicker only in section 3";
            }
            EXPECT_EQ(r->variant == 1, s == 3 && k == 2);
            // A replay once is followed by the same recording as a scanpath.
            if (r->replayMode == 1) {
                const SlideSpec* next = slideScript(s, k + 1);
                ASSERT_NE(next, nullptr);
                EXPECT_STREQ(next->recordingFile, r->recordingFile);
                EXPECT_EQ(next->replayMode, 3);
                EXPECT_EQ(next->variant, r->variant);
            }
        }
    }
    EXPECT_EQ(rows, kScriptRows);
    EXPECT_EQ(bitmaps.size(), 59u);
    EXPECT_EQ(recordings.size(), 12u);
    EXPECT_EQ(slideScript(6, 1), nullptr);
    EXPECT_EQ(slideScript(-1, 1), nullptr);
}

TEST_F(ShellTest, ScriptRowsSingledOut) {
    auto expectRow = [](int s, int k, SlideSpec want) {
        const SlideSpec* r = slideScript(s, k);
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->imageA, want.imageA) << s << "." << k;
        EXPECT_STREQ(r->imageB, want.imageB) << s << "." << k;
        EXPECT_STREQ(r->imageC, want.imageC) << s << "." << k;
        EXPECT_EQ(r->mode, want.mode) << s << "." << k;
        EXPECT_EQ(r->windowSize, want.windowSize) << s << "." << k;
        EXPECT_STREQ(r->recordingFile, want.recordingFile) << s << "." << k;
        EXPECT_EQ(r->replayMode, want.replayMode) << s << "." << k;
        EXPECT_EQ(r->variant, want.variant) << s << "." << k;
    };
    expectRow(0, 1, {"title_fg.bmp", "white.bmp", "title_bg.bmp", 5, 200, "title.asc", 2, 0});
    expectRow(3, 2, {"sky.bmp", "sky_fg1.bmp", "red.bmp", 6, 30, "", 0, 1});
    expectRow(3, 18, {"reg2_fg.bmp", "reg2_eg.bmp", "reg2_bg.bmp", 7, 150, "", 0, 0});
    expectRow(3, 20, {"reg2_fg.bmp", "reg2_eg.bmp", "reg2_bg.bmp", 7, 172, "", 0, 0});
    expectRow(3, 21, {"reg2_fg.bmp", "reg2_eg.bmp", "reg2_bg.bmp", 7, 266, "", 0, 0});
    expectRow(2, 10, {"cmm1_fg.bmp", "white.bmp", "cmm1_bg.bmp", 5, 219, "", 0, 0});
    expectRow(2, 14, {"cmm1_fg.bmp", "white.bmp", "cmm1_bg.bmp", 5, 219, "", 0, 0});
    EXPECT_NE(slideScript(2, 10), slideScript(2, 14)) << "equal rows stay separate rows";
    expectRow(3, 16, {"rand1a.bmp", "rand1b.bmp", "purple.bmp", 6, 30, "chess_z.asc", 1, 3});
    expectRow(5, 1, {"red.bmp", "white.bmp", "schluss3.bmp", 5, 30, "", 0, 0});
}

// showSlide falls back to the overview slide outside a section, and closes
// a running replay first.
TEST_F(ShellTest, ShowSlideBounds) {
    openStage();
    writeText("x.asc", "0 10 1 1 1 20 2 2 2 -1");
    const std::pair<SlideRef, SlideRef> cases[] = {{{1, 0}, {0, 2}}, {{1, 11}, {0, 2}}, {{4, 32}, {0, 2}},
                                                   {{5, 2}, {0, 2}}, {{0, 3}, {0, 2}},  {{2, 15}, {2, 15}},
                                                   {{9, 1}, {0, 2}}};
    for (auto [from, to] : cases) {
        std::strcpy(activeSlide.recordingName, "x.asc");
        openRecording();
        ASSERT_TRUE(recording.isOpen);
        currentSection = from.section;
        currentSlide = from.slide;
        showSlide();
        EXPECT_EQ(currentSection, to.section);
        EXPECT_EQ(currentSlide, to.slide);
        EXPECT_FALSE(recording.isOpen) << "closed before the next slide";
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

// The open recording is closed before the next slide's images load: with no
// file descriptor to spare but the one the recording holds, they still load.
TEST_F(ShellTest, ShowSlideClosesTheRecordingBeforeLoadingTheImages) {
    openStage();
    writeBmp("title_fg.bmp", patternImage(800, 600, 1));
    writeText("title.asc", "77 100 1 1 0 -1");
    writeText("x.asc", "0 10 1 1 1 -1");
    std::strcpy(activeSlide.recordingName, "x.asc");
    openRecording();
    ASSERT_TRUE(recording.isOpen);
    // Every descriptor below the lowest free one is taken; limited to that
    // one, a file opens only where the recording's is freed.
    int lowestFree = open("/dev/null", O_RDONLY);
    ASSERT_GE(lowestFree, 0);
    close(lowestFree);
    rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowestFree);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    currentSection = kTitleSlide.section;
    currentSlide = kTitleSlide.slide;
    showSlide();
    setrlimit(RLIMIT_NOFILE, &saved);
    Surface& a = pixelsOf(shell.canvasA);
    EXPECT_EQ(a.pixels[10 * a.stride + 10], patternPixel(10, 10, 1)) << "the title image loaded";
    EXPECT_TRUE(recording.isOpen);
    EXPECT_EQ(recording.referenceTime, 77) << "the title's own recording is open";
}
