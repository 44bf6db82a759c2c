// The headless backend: its scripted input, poll hook, clock and trace.
#include "tests/support/platform_fixture.h"

TEST_F(HeadlessTest, ScriptedEventsArriveAtTheFirstPollAtOrAfterTheirTime) {
    struct Case {
        uint32_t start, step, at;
        int poll;  // the poll that delivers it, from 1
    };
    const Case cases[] = {
        {0, 0, 0, 1},
        {100, 0, 100, 1},
        {0, 5, 12, 3},
        {0, 5, 15, 3},
        {0, 5, 16, 4},
        {5, 1, 0xFFFFFFF0u, 1},  // already past, across the wrap
        {0xFFFFFFF0u, 4, 0xFFFFFFF8u, 2},
        {0xFFFFFFF0u, 4, 0x00000008u, 6},  // across the wrap
        {0xFFFFFFF0u, 0x10, 0, 1},
        {0x7FFFFFF0u, 8, 0x80000000u, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "from " << c.start << " by " << c.step << " to " << c.at);
        ASSERT_NO_FATAL_FAILURE(openShown());
        headlessSetTime(c.start);
        headlessSetPollStep(c.step);
        headlessPost(c.at, kProbeMessage, 7, 0);
        MSG m = {};
        int poll = 0;
        bool arrived = false;
        while (!arrived && poll < 20) {
            ++poll;
            arrived = PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
        }
        EXPECT_EQ(poll, c.poll);
        EXPECT_EQ(m.message, kProbeMessage);
        EXPECT_EQ(m.time, c.start + c.step * uint32_t(c.poll));
        EXPECT_EQ(headlessTime(), c.start + c.step * uint32_t(c.poll));
        EXPECT_EQ(headlessPendingEvents(), 0);
    }
}

namespace {

struct PollLog {
    int calls;
    uint32_t times[8];
    int pending[8];  // scripted events not yet delivered when the hook ran
};

void recordPoll(void* context) {
    PollLog* log = (PollLog*)context;
    if (log->calls < 8) {
        log->times[log->calls] = headlessTime();
        log->pending[log->calls] = headlessPendingEvents();
    }
    // Steering from the hook: an event for now arrives in this very poll.
    if (++log->calls == 3) headlessPost(headlessTime(), kProbeMessage, 3, 0);
}

}  // namespace

TEST_F(HeadlessTest, PollHookRunsAtEveryPollBeforeTheScript) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    PollLog log = {};
    headlessSetPollStep(10);
    headlessPost(20, kProbeMessage, 1, 0);
    headlessSetPollHook(recordPoll, &log);
    int64_t polls = headlessPollCount();
    WPARAM taken[5] = {};
    for (WPARAM& t : taken) {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) t = m.wParam;
    }
    EXPECT_EQ(log.calls, 5);
    EXPECT_EQ(headlessPollCount() - polls, 5);
    const uint32_t times[] = {10, 20, 30, 40, 50};
    const int pending[] = {1, 1, 0, 0, 0};
    const WPARAM expected[] = {0, 1, 3, 0, 0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(log.times[i], times[i]) << i;
        EXPECT_EQ(log.pending[i], pending[i]) << i;
        EXPECT_EQ(taken[i], expected[i]) << i;
    }
    headlessSetPollHook(nullptr, nullptr);
}

TEST_F(HeadlessTest, BusyWaitOnTheTickCounterEnds) {
    headlessSetTime(0xFFFFFE00u);
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    const uint32_t start = headlessTime();
    // A few reads between two polls see a still clock ...
    for (int i = 0; i < kHeadlessSpinReads; ++i) ASSERT_EQ(GetTickCount(), start) << "read " << i;
    // ... and every read beyond them moves it on by 1 ms.
    EXPECT_EQ(GetTickCount(), start + 1);
    EXPECT_EQ(GetTickCount(), start + 2);
    // A poll starts the count afresh.
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    EXPECT_EQ(GetTickCount(), start + 2);

    // So a one-second wait without polling ends, across the wrap.
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
    uint32_t t0 = GetTickCount();
    int reads = 1;
    while (GetTickCount() - t0 < 1000u && reads < 100 * kHeadlessSpinReads) ++reads;
    EXPECT_LE(reads, kHeadlessSpinReads + 1000);
    EXPECT_EQ(headlessTime() - t0, 1000u);
}

TEST_F(HeadlessTest, TraceRecordsCopiesAndFillsOnTheWindow) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    MemoryBitmap image = openBitmap(50, 40, 0x112233);
    headlessTraceStart();
    HDC dc = GetDC(window);
    int presents = headlessPresentCount();
    struct Case {
        TraceOp op;
        int x, y, width, height, sourceX, sourceY;
        RECT requested, clipped;
    };
    const Case cases[] = {
        {kTraceBitBlt, 10, 20, 50, 40, 0, 0, {10, 20, 60, 60}, {10, 20, 60, 60}},
        {kTraceBitBlt, 780, 590, 50, 40, 0, 0, {780, 590, 830, 630}, {780, 590, 800, 600}},
        {kTraceBitBlt, 5, 5, 50, 40, 30, 30, {5, 5, 55, 45}, {5, 5, 25, 15}},  // clipped by the source
        {kTraceBitBlt, 900, 0, 50, 40, 0, 0, {900, 0, 950, 40}, {0, 0, 0, 0}},
        {kTracePatBlt, -5, -5, 10, 10, 0, 0, {-5, -5, 5, 5}, {0, 0, 5, 5}},
        {kTracePatBlt, 10, 10, -5, -5, 0, 0, {5, 5, 10, 10}, {5, 5, 10, 10}},
        // For Rectangle the four numbers are its edges.
        {kTraceRectangle, 795, 0, 810, 8, 0, 0, {795, 0, 810, 8}, {795, 0, 800, 8}},
    };
    for (const Case& c : cases) {
        if (c.op == kTraceBitBlt) BitBlt(dc, c.x, c.y, c.width, c.height, image.dc, c.sourceX, c.sourceY, SRCCOPY);
        if (c.op == kTracePatBlt) PatBlt(dc, c.x, c.y, c.width, c.height, PATCOPY);
        if (c.op == kTraceRectangle) Rectangle(dc, c.x, c.y, c.width, c.height);
    }
    // Drawing on a bitmap is not drawing on the window.
    PatBlt(image.dc, 0, 0, 10, 10, PATCOPY);
    ASSERT_EQ(headlessTrace().size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const HeadlessTraceEntry& e = headlessTrace()[i];
        SCOPED_TRACE(describe(cases[i].requested));
        EXPECT_EQ(e.op, cases[i].op);
        EXPECT_EQ(e.source, cases[i].op == kTraceBitBlt ? image.bitmap : nullptr);
        EXPECT_TRUE(sameRect(e.requested, cases[i].requested)) << describe(e.requested);
        EXPECT_TRUE(sameRect(e.clipped, cases[i].clipped)) << describe(e.clipped);
    }
    // A copy from the window itself has no source bitmap.
    BitBlt(dc, 0, 0, 10, 10, dc, 5, 5, SRCCOPY);
    ASSERT_EQ(headlessTrace().size(), std::size(cases) + 1);
    EXPECT_EQ(headlessTrace().back().source, nullptr);
    headlessTraceStop();
    PatBlt(dc, 0, 0, 10, 10, PATCOPY);
    EXPECT_EQ(headlessTrace().size(), std::size(cases) + 1);

    // Releasing a DC that drew presents once; one that drew nothing visible does not.
    ReleaseDC(window, dc);
    EXPECT_EQ(headlessPresentCount(), presents + 1);
    dc = GetDC(window);
    PatBlt(dc, 900, 900, 10, 10, PATCOPY);
    ReleaseDC(window, dc);
    EXPECT_EQ(headlessPresentCount(), presents + 1);
    closeBitmap(image);
    EXPECT_ONLY_CANVASES_LIVE();
}

// PeekMessageA sleeps (here: counts a wait) only when a loop that polls
// again at once would spin: nothing to take, and the tick counter where the
// program last read it.
TEST_F(HeadlessTest, PeekSleepsOnlyWhenTheLoopWouldSpin) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    MSG m;
    int64_t waits = headlessWaitCount();
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(headlessWaitCount(), waits) << "the counter was never read";

    GetTickCount();
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(headlessWaitCount(), ++waits) << "nothing to do until the counter moves";

    headlessAdvanceTime(1);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(headlessWaitCount(), waits) << "the counter moved: a tick is due";

    GetTickCount();
    headlessPost(headlessTime(), kProbeMessage, 1, 0);
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(headlessWaitCount(), waits) << "a message to take";
    headlessExpose(headlessTime(), {0, 0, 10, 10});
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_PAINT));
    DispatchMessageA(&m);
    PostQuitMessage(3);
    EXPECT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, UINT(WM_QUIT));
    EXPECT_EQ(headlessWaitCount(), waits) << "a paint and the quit message are things to do";
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(headlessWaitCount(), ++waits);
}

// The program's loop ticks once a millisecond whatever it asks of its
// sleeps. On a slide where time moves nothing (the title slide without its
// recording) every poll that finds nothing to do asks to sleep until input;
// on one where it does (the title slide's replay) only the polls after the
// millisecond's tick ask, and only until the next millisecond.
TEST_F(HeadlessTest, TheLoopSleepsBetweenTicksAndTicksEachMillisecond) {
    struct Case {
        const char* recording;
        bool untilInput;
        int minWaits, maxWaits;  // of the four polls a millisecond
    };
    const Case cases[] = {{"", true, 3, 4}, {"0 0\n400 300 0 1000000\n400 300 0 -1\n", false, 2, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.recording[0] ? "a replay" : "a still slide");
        headlessReset();
        std::remove("title.asc");
        if (c.recording[0]) writeText("title.asc", c.recording);
        static int polls;
        polls = 0;
        // Each millisecond of virtual time takes four polls.
        headlessSetPollHook(
            [](void*) {
                if (++polls % 4 == 0) headlessAdvanceTime(1);
            },
            nullptr);
        headlessCloseRequest(500);
        int64_t waits = headlessWaitCount();
        EXPECT_EQ(WinMain(nullptr, nullptr, nullptr, SW_SHOW), 0);
        headlessSetPollHook(nullptr, nullptr);
        EXPECT_GE(shell.frameTicks, 495u);
        EXPECT_LE(shell.frameTicks, 501u);
        EXPECT_GE(headlessWaitCount() - waits, c.minWaits * 495);
        EXPECT_LE(headlessWaitCount() - waits, c.maxWaits * 501);
        EXPECT_EQ(headlessLastWait().forever, c.untilInput);
        closeStage();
        resetPresentation();
    }
}
