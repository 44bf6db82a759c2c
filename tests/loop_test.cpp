// The message loop between frame ticks, as the real display has it: input
// that comes within the millisecond of the last tick drawn at once, the
// flicker and the replays still on their ticks, and what the loop's sleeps
// wait for (input alone on a still slide).
#include "tests/support/fixture.h"

#include "recording/live_gaze.h"
#include "shell/options.h"
#include "tracker/tracker_link.h"

#include <cstring>
#include <string>
#include <sys/socket.h>
#include <vector>

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

struct LoopTest : PlatformTest {};

void startAt(int section, int slide) {
    startOptions.startGiven = true;
    startOptions.startSection = section;
    startOptions.startSlide = slide;
}

// The overview slide (0.2): a 30-pixel window of red over blue; and the
// title slide's pictures, which the program loads before it.
void writeOverviewSlide() {
    writeBmp("red.bmp", makeImage(800, 600, kRed));
    writeBmp("overview.bmp", makeImage(800, 600, kBlue));
    writeBmp("title_fg.bmp", makeImage(800, 600, kRed));
    writeBmp("title_bg.bmp", makeImage(800, 600, kBlue));
}

// Pixels the trace says were written since it started.
long long pixelsWritten() {
    long long n = 0;
    for (const HeadlessTraceEntry& e : headlessTrace())
        if (e.clipped.right > e.clipped.left && e.clipped.bottom > e.clipped.top)
            n += (long long)(e.clipped.right - e.clipped.left) * (e.clipped.bottom - e.clipped.top);
    return n;
}

std::vector<uint32_t> screenCopy() {
    const Surface* s = headlessScreen();
    std::vector<uint32_t> pixels;
    for (int y = 0; y < s->height; ++y)
        pixels.insert(pixels.end(), s->pixels + size_t(y) * s->stride, s->pixels + size_t(y) * s->stride + s->width);
    return pixels;
}

// What the screen shows after a whole repaint of the slide where its window
// is held now.
std::vector<uint32_t> wholeRepaint() {
    std::vector<uint32_t> before = screenCopy();
    repaintGazeWindow();
    updateGazeWindow(gazeWindow.heldX, gazeWindow.heldY, flicker.phase);
    std::vector<uint32_t> whole = screenCopy();
    const Surface* s = headlessScreen();
    for (int y = 0; y < s->height; ++y)
        std::memcpy(s->pixels + size_t(y) * s->stride, before.data() + size_t(y) * s->width, size_t(s->width) * 4);
    return whole;
}

}  // namespace

// A pointer move in the millisecond whose tick has run: with input drawn at
// once it shows in that very pass, the screen as a whole repaint would
// make it, no tick run for it; the next tick then writes no pixel. Without,
// the next tick draws it.
TEST_F(LoopTest, APointerMoveBetweenTicksIsDrawnAtOnce) {
    for (bool atOnce : {true, false}) {
        SCOPED_TRACE(atOnce ? "drawn at once" : "at the next tick");
        headlessReset();
        resetPresentation();
        writeOverviewSlide();
        headlessSetInputAtOnce(atOnce);
        headlessSetTime(1000);
        startAt(0, 2);
        int polls = 0;
        uint64_t ticks = 0;
        bool checked = false;
        int code = runProgram([&] {
            ++polls;
            if (polls == 3) {
                // The tick of 1000 ran in the first pass; this move comes in the same millisecond.
                ticks = shell.frameTicks;
                headlessMouseMove(headlessTime(), 400, 300);
            } else if (polls == 4) {
                EXPECT_EQ(headlessTime(), 1000u);
                EXPECT_EQ(shell.frameTicks, ticks) << "no frame tick for it";
                EXPECT_EQ(gazeWindow.heldX, atOnce ? 398 : 0);
                EXPECT_EQ(headlessPixel(398, 300), atOnce ? kRed : kBlue);
                if (atOnce) {
                    EXPECT_EQ(screenCopy(), wholeRepaint());
                }
                headlessAdvanceTime(1);
                headlessTraceStart();
            } else if (polls == 5) {
                headlessTraceStop();
                EXPECT_EQ(shell.frameTicks, ticks + 1);
                EXPECT_EQ(gazeWindow.heldX, 398);
                EXPECT_EQ(headlessPixel(398, 300), kRed);
                if (atOnce) {
                    EXPECT_EQ(pixelsWritten(), 0) << "the tick after it has nothing new to draw";
                } else {
                    EXPECT_GT(pixelsWritten(), 0);
                }
                checked = true;
                headlessCloseRequest(headlessTime());
            }
        });
        EXPECT_EQ(code, 0);
        EXPECT_TRUE(checked);
        closeStage();
    }
}

// With a move at every poll, three polls a millisecond, and input drawn at
// once or not: the flicker changes phase at the same ticks, and a replay's
// window stands where its recording puts it, the screen after every tick
// the same either way. (Where the pointer steers, the window follows more
// of its path when every move is drawn, and the dead zone makes that
// another place at times.) Drawn at once, the screen is what a whole
// repaint makes of it.
TEST_F(LoopTest, TheFlickerAndTheReplaysKeepTheirTicks) {
    writeBmp("red.bmp", makeImage(800, 600, kRed));
    writeBmp("sky.bmp", patternImage(800, 600, 1));
    writeBmp("sky_fg1.bmp", patternImage(800, 600, 2));
    writeBmp("sky_fg2.bmp", patternImage(800, 600, 3));
    writeBmp("purple.bmp", makeImage(800, 600, 0x800080));
    writeBmp("text_fg.bmp", patternImage(800, 600, 4));
    writeBmp("title_fg.bmp", patternImage(800, 600, 5));
    writeBmp("title_bg.bmp", patternImage(800, 600, 6));
    std::string replay = "0 0\n";
    for (int k = 0; k < 60; ++k)
        replay += std::to_string(100 + 11 * k) + " " + std::to_string(500 - 7 * k) + " 0 " +
                  std::to_string(40 * k + 40) + "\n";
    replay += "700 100 0 -1\n";
    writeText("text_no.asc", replay);
    writeText("title.asc", replay);
    struct Case {
        int section, slide;
        bool mouseSteers;
        const char* about;
    };
    const Case cases[] = {{3, 4, true, "flicker with blanks"},
                          {3, 2, true, "flicker without blanks"},
                          {1, 2, false, "replay once"},
                          {0, 1, false, "replay in a loop"}};
    struct Seen {
        uint32_t at;
        Phase phase;
        int heldX, heldY;
        uint64_t screen;
        bool operator==(const Seen&) const = default;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        std::vector<Seen> runs[2];
        for (int atOnce = 0; atOnce < 2; ++atOnce) {
            headlessReset();
            resetPresentation();
            headlessSetInputAtOnce(atOnce == 1);
            headlessSetTime(50000);
            startAt(c.section, c.slide);
            int polls = 0, repaints = 0;
            uint64_t ticks = 0;
            std::vector<Seen>& seen = runs[atOnce];
            runProgram([&] {
                ++polls;
                if (shell.frameTicks != ticks) {
                    ticks = shell.frameTicks;
                    bool phaseChanged = !seen.empty() && seen.back().phase != flicker.phase;
                    Seen s = {headlessTime(), flicker.phase, 0, 0, 0};
                    if (!c.mouseSteers) {
                        s.heldX = gazeWindow.heldX;
                        s.heldY = gazeWindow.heldY;
                        // The whole screen every 25th tick, and at every phase change.
                        if (ticks % 25 == 0 || phaseChanged)
                            for (uint32_t p : screenCopy()) s.screen = s.screen * 1099511628211ull ^ p;
                    }
                    if (atOnce && (ticks % 100 == 0 || phaseChanged) && flicker.phase != kBlankAfterA &&
                        flicker.phase != kBlankAfterB) {
                        ++repaints;
                        EXPECT_EQ(screenCopy(), wholeRepaint()) << "at " << headlessTime();
                    }
                    seen.push_back(s);
                }
                headlessMouseMove(headlessTime(), 100 + polls % 500, 200 + polls % 300);
                if (polls % 3 == 0) headlessAdvanceTime(1);
                if (headlessTime() == 52300) headlessCloseRequest(headlessTime());
            });
            if (atOnce) {
                EXPECT_GE(repaints, 20);
            }
            closeStage();
        }
        EXPECT_GE(runs[0].size(), 2290u) << "a tick a millisecond";
        EXPECT_EQ(runs[0].size(), runs[1].size());
        for (size_t i = 0; i < runs[0].size() && i < runs[1].size(); ++i)
            if (!(runs[0][i] == runs[1][i])) {
                ADD_FAILURE() << "the first difference at " << runs[0][i].at << " ms";
                break;
            }
    }
}

// A tracker's sample that comes between two ticks, on a slide that follows
// the gaze: read and drawn in the pass that woke for its socket, without a
// message and without a tick.
TEST_F(LoopTest, ATrackersSampleBetweenTicksIsDrawnAtOnce) {
    writeOverviewSlide();
    int port = freeLoopbackPort(SOCK_DGRAM);
    GazeSource source = {};
    ASSERT_TRUE(parseGazeSource(("udp:" + std::to_string(port)).c_str(), &source));
    ASSERT_EQ(openLiveGaze(source, 100, 1000), kLiveGazeReady) << liveGaze.problem;
    TrackerLink link;
    std::string error;
    ASSERT_TRUE(openUdpLink(&link, "127.0.0.1", port, &error)) << error;
    headlessSetInputAtOnce(true);
    headlessSetTime(1000);
    startAt(0, 2);
    int polls = 0;
    uint64_t ticks = 0;
    bool checked = false;
    int code = runProgram([&] {
        ++polls;
        if (polls == 3) {
            ticks = shell.frameTicks;
            EXPECT_EQ(headlessLastWait().socket, int(liveGaze.socket)) << "the loop sleeps on the tracker's socket";
            EXPECT_FALSE(headlessLastWait().forever) << "the tracker's samples age: the ticks go on";
            ASSERT_TRUE(sendGaze(&link, 300, 200, true, false, 800, 600));
        } else if (polls == 4) {
            EXPECT_EQ(headlessTime(), 1000u);
            EXPECT_EQ(shell.frameTicks, ticks) << "no frame tick for it";
            EXPECT_EQ(gazeWindow.heldX, 298);
            EXPECT_EQ(headlessPixel(300, 200), kRed);
            checked = true;
            headlessCloseRequest(headlessTime());
        }
    });
    closeLink(&link);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(checked);
}

// What ends the loop's sleep when nothing is queued, from a slide's second
// second on: input alone where time moves nothing, the next millisecond
// where it does, the presenter's window's next fill. Three polls a
// millisecond, so that the polls after a millisecond's tick find nothing.
TEST_F(LoopTest, TheLoopSleepsUntilInputWhereTimeMovesNothing) {
    writeOverviewSlide();
    writeBmp("sky.bmp", patternImage(800, 600, 1));
    writeBmp("sky_fg2.bmp", patternImage(800, 600, 3));
    writeBmp("text_fg.bmp", patternImage(800, 600, 4));
    writeText("text_no.asc", "0 0\n100 100 0 500\n200 200 0 -1\n");
    writeText("cmm.asc", "0 0\n100 100 0 5000000\n200 200 0 -1\n");
    enum Expect { kUntilInput, kNextMillisecond, kPresenter };
    struct Case {
        int section, slide;
        int key;  // pressed half a second after the start, or 0
        bool presenter;
        Expect expect;
        const char* about;
    };
    const Case cases[] = {
        {0, 2, 0, false, kUntilInput, "the overview slide, the pointer still"},
        {1, 1, 0, false, kUntilInput, "no window"},
        {3, 4, 0, false, kNextMillisecond, "a flicker"},
        {3, 4, 'B', false, kUntilInput, "a flicker blanked"},
        {2, 2, 0, false, kNextMillisecond, "a replay running"},
        {1, 2, 0, false, kUntilInput, "a replay that has ended"},
        {1, 3, 0, false, kUntilInput, "a scanpath drawn whole"},
        {0, 2, 0, true, kPresenter, "the presenter's window open"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.about);
        headlessReset();
        resetPresentation();
        headlessSetInputAtOnce(true);
        headlessSetTime(1000);
        startAt(c.section, c.slide);
        startOptions.presenter = c.presenter;
        if (c.key) headlessKey(1500, c.key, false);
        headlessCloseRequest(2500);
        int polls = 0;
        int64_t waitsBefore = 0;
        std::vector<std::pair<uint32_t, HeadlessWait>> waits;
        int code = runProgram([&] {
            if (++polls % 3 == 0) headlessAdvanceTime(1);
            if (headlessTime() == 2000 && !waitsBefore) waitsBefore = headlessWaitCount();
            if (headlessTime() > 2000) waits.emplace_back(headlessTime(), headlessLastWait());
        });
        EXPECT_EQ(code, 0);
        EXPECT_GE(headlessWaitCount() - waitsBefore, 500) << "the polls after a tick sleep";
        ASSERT_FALSE(waits.empty());
        for (const auto& [at, w] : waits) {
            EXPECT_EQ(w.forever, c.expect == kUntilInput) << "at " << at;
            EXPECT_EQ(w.socket, -1);
            int32_t ahead = int32_t(w.until - at);
            if (c.expect == kNextMillisecond) {
                EXPECT_LE(ahead, 1) << "at " << at;
            }
            if (c.expect == kPresenter) {
                EXPECT_LE(ahead, int32_t(kPresenterUpdateMs)) << "at " << at;
            }
        }
        closeStage();
    }
}

// A message handled between two ticks, a slide change here, is shown by the
// next tick: until that tick the loop sleeps only until the next
// millisecond, then until input again.
TEST_F(LoopTest, AMessageBetweenTicksIsShownByTheNextTick) {
    writeOverviewSlide();
    writeBmp("text_fg.bmp", makeImage(800, 600, 0x00FF00));
    headlessSetInputAtOnce(true);
    headlessSetTime(1000);
    startAt(1, 1);
    int polls = 0;
    bool checked = false;
    int code = runProgram([&] {
        ++polls;
        // The tick of 1000 ran in the first pass; the key comes in the same
        // millisecond: back from 1.1 to the overview slide.
        if (polls == 3) headlessKey(headlessTime(), VK_PRIOR, false);
        if (polls == 8) {
            EXPECT_EQ(currentSection, 0);
            EXPECT_FALSE(headlessLastWait().forever) << "the new slide is still to be shown";
            EXPECT_EQ(headlessLastWait().until, 1001u);
            EXPECT_EQ(headlessPixel(400, 300), kWhitePixel) << "whitened, nothing of the new slide before its tick";
            headlessAdvanceTime(1);
        }
        if (polls == 12) {
            EXPECT_EQ(headlessPixel(400, 300), kBlue);
            EXPECT_TRUE(headlessLastWait().forever);
            checked = true;
            headlessCloseRequest(headlessTime());
        }
    });
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(checked);
}
