// The window and message core: creation, showing, painting, the queue,
// closing, keys, the mouse and the cursor.
#include "tests/support/platform_fixture.h"

// Each refusal is checked while just one condition for creation is unmet, so a null handle points
// at that condition: first the class, then the display, then the size, then the window that
// already exists. Reordering the steps would blur which rule refused.
TEST_F(WindowTest, CreationNeedsAClassAndADisplayAndMakesOneWindowAtATime) {
    EXPECT_EQ(createProbeWindow(), nullptr) << "no class yet";
    WNDCLASSA c = probeClass();
    EXPECT_NE(RegisterClassA(&c), 0);
    EXPECT_EQ(RegisterClassA(&c), 0) << "a name is registered once";
    WNDCLASSA noProcedure = probeClass();
    noProcedure.lpfnWndProc = nullptr;
    // A name of its own keeps the duplicate-name rule out of it, so only the null procedure can
    // explain the refusal.
    noProcedure.lpszClassName = "Other";
    EXPECT_EQ(RegisterClassA(&noProcedure), 0);

    headlessSetDisplayAvailable(false);
    EXPECT_EQ(createProbeWindow(), nullptr);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 0);
    headlessSetDisplayAvailable(true);

    headlessSetScreenSize(1024, 768);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1024);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 768);
    // Index 2 is neither of the two screen sizes, and the expected answer is 0.
    EXPECT_EQ(GetSystemMetrics(2), 0);
    // An empty width is refused. This has to run before the first window is made, or the
    // one-window rule would give the same null.
    EXPECT_EQ(createProbeWindow(0, 0, 0, 768), nullptr);
    HWND first = createProbeWindow(0, 0, 1024, 768);
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(headlessWindowVisible()) << "not shown yet";
    RECT r;
    ASSERT_TRUE(GetWindowRect(first, &r));
    EXPECT_TRUE(sameRect(r, {0, 0, 1024, 768})) << describe(r);
    EXPECT_EQ(createProbeWindow(), nullptr) << "one window at a time";
    EXPECT_FALSE(GetWindowRect(nullptr, &r));

    // Once it is gone another one may be made.
    SendMessageA(first, WM_CLOSE, 0, 0);
    // The close went through the probe's procedure to the default handling, which destroyed the
    // window before SendMessageA returned, so no message pump is needed in between.
    EXPECT_FALSE(GetWindowRect(first, &r));
    HWND second = createProbeWindow(10, 20, 300, 200);
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(GetWindowRect(second, &r));
    // Right and bottom are exclusive edges, position plus size: 10 + 300 = 310 and 20 + 200 = 220.
    EXPECT_TRUE(sameRect(r, {10, 20, 310, 220})) << describe(r);
}

// With the flag off, activation is only recorded and the later UpdateWindow paints. With it on,
// the probe's procedure calls UpdateWindow from WM_ACTIVATE, so the paint happens nested inside
// ShowWindow.
TEST_F(WindowTest, ShowingActivatesInsideTheCallAndUpdateWindowPaintsAtOnce) {
    for (bool updateOnActivate : {false, true}) {
        SCOPED_TRACE(updateOnActivate ? "painting on activation" : "painting afterwards");
        // The second round needs a fresh platform, because the class and the window of the first
        // would otherwise still be there and block new ones.
        headlessReset();
        probe = ProbeWindow();
        probe.updateOnActivate = updateOnActivate;
        WNDCLASSA c = probeClass();
        RegisterClassA(&c);
        window = createProbeWindow();
        ASSERT_NE(window, nullptr);

        // ShowWindow returns the earlier visibility, not success: FALSE here, TRUE when the window
        // is shown again below.
        EXPECT_FALSE(ShowWindow(window, SW_SHOW)) << "it was hidden";
        EXPECT_TRUE(headlessWindowVisible());
        int activation = findReceived(WM_ACTIVATE);
        ASSERT_GE(activation, 0);
        EXPECT_EQ(LOWORD(probe.received[activation].wParam), WA_ACTIVE);
        EXPECT_EQ(countReceived(WM_ACTIVATE), 1);
        if (updateOnActivate) {
            // The whole window was left to paint before the activation.
            EXPECT_EQ(countReceived(WM_PAINT), 1);
            EXPECT_TRUE(sameRect(probe.paint.rcPaint, {0, 0, 800, 600})) << describe(probe.paint.rcPaint);
        } else {
            EXPECT_EQ(countReceived(WM_PAINT), 0);
            // Marks the end of the record, so that the searches below see only what UpdateWindow
            // caused.
            int before = probe.count;
            EXPECT_TRUE(UpdateWindow(window));
            int paint = findReceived(WM_PAINT, before);
            ASSERT_GE(paint, 0);
            EXPECT_TRUE(sameRect(probe.paint.rcPaint, {0, 0, 800, 600})) << describe(probe.paint.rcPaint);
            // The procedure records WM_PAINT on entry and only then calls BeginPaint, so an erase
            // sent from there gets the higher index.
            EXPECT_GT(findReceived(WM_ERASEBKGND, before), paint) << "erased inside BeginPaint";
        }

        // Painted, nothing is left to paint or to take.
        int before = probe.count;
        // TRUE comes back even with nothing to paint; the unchanged count is what shows that no
        // message was sent.
        EXPECT_TRUE(UpdateWindow(window));
        EXPECT_EQ(probe.count, before);
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        // Showing it again, maximised, activates and invalidates nothing.
        EXPECT_TRUE(ShowWindow(window, SW_SHOWMAXIMIZED));
        EXPECT_EQ(countReceived(WM_ACTIVATE), 1);
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    }
}

TEST_F(WindowTest, BeginPaintGivesTheUpdateRectangleErasesAndValidates) {
    struct Case {
        // All of these are scripted before one poll and merge into their bounding box. {10, 20,
        // 30, 40} with {50, 5, 60, 25} gives the smallest left and top, 10 and 5, and the largest
        // right and bottom, 60 and 40. The result is also cut to the 800 x 600 window.
        std::vector<RECT> exposed;
        bool paints;
        RECT update;
    };
    const Case cases[] = {
        {{{10, 20, 30, 40}}, true, {10, 20, 30, 40}},
        {{{10, 20, 30, 40}, {50, 5, 60, 25}}, true, {10, 5, 60, 40}},
        {{{790, 590, 900, 700}}, true, {790, 590, 800, 600}},
        {{{-20, -20, 5, 5}}, true, {0, 0, 5, 5}},
        {{{900, 0, 950, 10}}, false, {}},
        {{{30, 30, 30, 60}}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(describe(c.exposed[0]));
        // The window has already been painted once here, so the update rectangle below comes from
        // the exposures alone.
        ASSERT_NO_FATAL_FAILURE(openShown());
        for (const RECT& r : c.exposed) headlessExpose(0, r);
        MSG m = {};
        // The poll that delivers the exposure then reports the paint.
        ASSERT_EQ(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE), c.paints ? TRUE : FALSE);
        // An exposure beside the window or without area leaves nothing to dispatch.
        if (!c.paints) continue;
        EXPECT_EQ(m.message, UINT(WM_PAINT));
        EXPECT_EQ(m.hwnd, window);
        DispatchMessageA(&m);
        EXPECT_TRUE(sameRect(probe.paint.rcPaint, c.update)) << describe(probe.paint.rcPaint);
        int erase = findReceived(WM_ERASEBKGND);
        ASSERT_GE(erase, 0);
        // Only the handle's value is compared; the DC itself ended with EndPaint, and probe.paint
        // is a copy taken before that.
        EXPECT_EQ(probe.received[erase].wParam, WPARAM(probe.paint.hdc)) << "erasing with the paint's DC";
        // Had BeginPaint not validated the rectangle, each further poll would report WM_PAINT
        // again.
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "validated";
        EXPECT_EQ(probe.paints, 1);
    }
}

namespace {

// The shell's repaint: one pixel wider and taller than the update rectangle.
void fillOneWider(HDC dc, const RECT& r) {
    // The top byte of the colour is a palette flag and does not reach the pixel, which becomes
    // plain white, 0xFFFFFF.
    HBRUSH brush = CreateSolidBrush(0x02FFFFFF);
    HGDIOBJ previous = SelectObject(dc, brush);
    // For the update rectangle {20, 25, 60, 45} this asks for 41 x 21 pixels, so column 60 and row
    // 45 lie just outside and must be cut off.
    PatBlt(dc, r.left, r.top, r.right - r.left + 1, r.bottom - r.top + 1, PATCOPY);
    SelectObject(dc, previous);
    DeleteObject(brush);
}
// Fills with the brush the DC starts with. The block runs from -10 to 1990 both ways and so
// overshoots the window on all four sides.
void fillEverything(HDC dc, const RECT&) { PatBlt(dc, -10, -10, 2000, 2000, PATCOPY); }
void copyEverything(HDC dc, const RECT&) {
    MemoryBitmap m = openBitmap(800, 600, kWhitePixel);
    BitBlt(dc, 0, 0, 800, 600, m.dc, 0, 0, SRCCOPY);
    closeBitmap(m);
}
// Its frame's left edge runs through the update rectangle.
void rectangleAcross(HDC dc, const RECT&) {
    // White is needed because the test takes any pixel that is not 0 as drawn, and a DC starts
    // with a black pen. A stock pen is never deleted, so it need not be deselected as a created
    // one is.
    SelectObject(dc, GetStockObject(WHITE_PEN));
    // With the update rectangle's columns 20 to 59, the frame falls on column 30 and columns 20 to
    // 29 stay untouched, which is why this case does not fill everything.
    Rectangle(dc, 30, 0, 800, 600);
}
void wideLinesAcross(HDC dc, const RECT&) {
    HPEN pen = CreatePen(PS_SOLID, 4, 0xFFFFFF);
    HGDIOBJ previous = SelectObject(dc, pen);
    MoveToEx(dc, 0, 30, nullptr);
    // Four pixels wide, this line covers rows 28 to 31, all within the update rectangle's rows 25
    // to 44. The diagonal that follows crosses the rectangle too, at (40, 30) for example.
    LineTo(dc, 800, 30);
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, 800, 600);
    SelectObject(dc, previous);
    DeleteObject(pen);
}
// Row 30 and column 40 both cross the update rectangle and run on to the window's edges, so each
// line has a part to keep and parts to cut.
void thinLinesAcross(HDC dc, const RECT&) {
    SelectObject(dc, GetStockObject(WHITE_PEN));
    MoveToEx(dc, 0, 30, nullptr);
    LineTo(dc, 800, 30);
    MoveToEx(dc, 40, 0, nullptr);
    LineTo(dc, 40, 600);
}

}  // namespace

// Whatever a paint's DC draws stays inside the update rectangle.
TEST_F(WindowTest, PaintContextDrawsOnlyInsideTheUpdateRectangle) {
    struct Case {
        const char* drawing;
        void (*draw)(HDC, const RECT&);
        bool fillsAll;  // every pixel of the update rectangle
    };
    const Case cases[] = {
        {"fill one pixel wider", fillOneWider, true},  {"fill everything", fillEverything, true},
        {"copy everything", copyEverything, true},     {"rectangle across", rectangleAcross, false},
        {"wide lines across", wideLinesAcross, false}, {"thin lines across", thinLinesAcross, false},
    };
    const RECT update = {20, 25, 60, 45};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.drawing);
        ASSERT_NO_FATAL_FAILURE(openShown());
        // This must follow openShown, which resets the whole probe and would drop the drawing. It
        // also keeps the first paint blank, so the screen is still black when the case begins.
        probe.paintDrawing = c.draw;
        headlessExpose(0, update);
        pumpMessages();
        ASSERT_EQ(probe.paints, 1);
        // The counts below sort pixels by this rectangle, so they mean nothing if the paint had
        // another one.
        ASSERT_TRUE(sameRect(probe.paint.rcPaint, update));
        Surface* screen = headlessScreen();
        int drawnInside = 0, drawnOutside = 0, area = 0;
        for (int y = 0; y < screen->height; ++y)
            for (int x = 0; x < screen->width; ++x) {
                // The screen started black and the cases draw in white, so any other value than 0
                // was drawn by this case.
                bool drawn = pixelAt(screen, x, y) != 0;
                if (inside(update, x, y)) {
                    ++area;
                    drawnInside += drawn;
                } else {
                    drawnOutside += drawn;
                }
            }
        EXPECT_EQ(drawnOutside, 0);
        if (c.fillsAll) {
            // The loop counts the area itself: 40 x 20 = 800 pixels for this rectangle.
            EXPECT_EQ(drawnInside, area);
        } else {
            EXPECT_GT(drawnInside, 0);
        }
    }
}

TEST_F(WindowTest, PeekMessageTakesQueuedMessagesThenQuitThenPaintAndSendIsSynchronous) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    MSG m = {};
    uint32_t now = headlessTime();
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "nothing pending, and no waiting for it";
    // The clock has not moved, so the empty poll returned without waiting.
    EXPECT_EQ(headlessTime(), now);

    // Events scripted for time 0 are already due, so the next poll delivers them all, in the order
    // they were scripted.
    headlessPost(0, kProbeMessage, 1, 0);
    headlessMouseMove(0, 5, 6);
    headlessLeftClick(0);
    headlessPost(0, kProbeMessage, 2, 0);
    headlessExpose(0, {0, 0, 10, 10});
    // Quit is posted before any poll has delivered the script, yet it is taken only after the
    // queued messages.
    PostQuitMessage(7);
    // Looking without PM_REMOVE leaves the message first in line.
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, 0));
    EXPECT_EQ(m.message, kProbeMessage);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, 0));
    EXPECT_EQ(m.message, kProbeMessage);

    struct Expected {
        UINT message;
        WPARAM wParam;
        bool toWindow;
    };
    // WM_PAINT is expected twice because taking it, even with PM_REMOVE, does not validate the
    // window. The WM_SETCURSOR that goes with the move is missing because it is sent, not queued.
    const Expected order[] = {
        {kProbeMessage, 1, true}, {WM_MOUSEMOVE, 0, true}, {WM_LBUTTONDOWN, 0, true}, {WM_LBUTTONUP, 0, true},
        {kProbeMessage, 2, true}, {WM_QUIT, 7, false},     {WM_PAINT, 0, true},       {WM_PAINT, 0, true},
    };
    for (const Expected& e : order) {
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << std::hex << e.message;
        EXPECT_EQ(m.message, e.message);
        EXPECT_EQ(m.wParam, e.wParam) << std::hex << e.message;
        EXPECT_EQ(m.hwnd, e.toWindow ? window : nullptr) << std::hex << e.message;
        if (e.message == WM_LBUTTONDOWN) {
            // The click is scripted without a position; (5, 6) comes from the move before it.
            EXPECT_EQ(m.lParam, MAKELPARAM(5, 6)) << "where the pointer is";
        }
    }
    // The paint stays until it is done; the posted messages were only taken.
    EXPECT_EQ(countReceived(kProbeMessage), 0);
    // m still holds the last WM_PAINT of the loop. Dispatching it runs BeginPaint, which ends the
    // repetition.
    DispatchMessageA(&m);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));

    // A sent message runs the procedure before the call returns, with its answer.
    int before = probe.count;
    // The probe's procedure answers with twice lParam, 2 * 21 = 42, which shows that the answer
    // comes back through the call.
    EXPECT_EQ(SendMessageA(window, kProbeMessage, 0, 21), 42);
    EXPECT_EQ(probe.count, before + 1);
    EXPECT_EQ(probe.received[before].message, kProbeMessage);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) << "nothing queued";
    // A null window gets 0 and reaches no procedure, as the unchanged count confirms.
    EXPECT_EQ(SendMessageA(nullptr, kProbeMessage, 0, 21), 0);
    EXPECT_EQ(probe.count, before + 1);
}

namespace {

// Skips the window's procedure, so WM_CLOSE is never recorded and WM_DESTROY is the only message
// seen.
void closeByDefaultHandling(HWND window) { DefWindowProcA(window, WM_CLOSE, 0, 0); }
void closeBySending(HWND window) { SendMessageA(window, WM_CLOSE, 0, 0); }
// Dispatches up to and including the key press, as a message loop would.
void closeByAltF4(HWND) {
    headlessKey(0, VK_F4, true);
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageA(&m);
        // Stopping right after the press means the window must have been destroyed within that one
        // dispatch, not by a later message.
        if (m.message == WM_SYSKEYDOWN) return;
    }
    ADD_FAILURE() << "no key press";
}
// One poll is enough and nothing is dispatched: the close is carried out by messages sent from
// inside PeekMessageA.
void closeByRequest(HWND) {
    headlessCloseRequest(0);
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
}

}  // namespace

// Every way to close ends in the default handling of WM_CLOSE, which
// destroys the window before the call that closed it returns.
TEST_F(WindowTest, ClosingDestroysTheWindowBeforeTheCallReturns) {
    struct Case {
        const char* way;
        void (*close)(HWND);
        std::vector<UINT> messages;  // received in this order, WM_DESTROY last
    };
    // Each list begins where its way enters the same chain: key press, system command, close,
    // destroy.
    const Case cases[] = {
        {"DefWindowProcA(WM_CLOSE)", closeByDefaultHandling, {WM_DESTROY}},
        {"SendMessageA(WM_CLOSE)", closeBySending, {WM_CLOSE, WM_DESTROY}},
        {"Alt+F4", closeByAltF4, {WM_SYSKEYDOWN, WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}},
        {"close request", closeByRequest, {WM_SYSCOMMAND, WM_CLOSE, WM_DESTROY}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        ASSERT_NO_FATAL_FAILURE(openShown());
        MemoryBitmap image = openBitmap(800, 600, kWhitePixel);
        // Taken before the close so that a DC outlives its window and drawing on it can be tried
        // afterwards.
        HDC earlier = GetDC(window);
        // Waiting for the window when it goes.
        corePostMessage(kProbeMessage, 9, 0);
        int presents = headlessPresentCount();

        c.close(window);
        ASSERT_GT(probe.count, 0);
        EXPECT_EQ(probe.received[probe.count - 1].message, UINT(WM_DESTROY));
        EXPECT_EQ(countReceived(WM_DESTROY), 1);
        int next = 0;
        for (UINT message : c.messages) {
            // The search resumes at the last match, not after it. That works because neighbouring
            // messages in each list differ.
            next = findReceived(message, next);
            ASSERT_GE(next, 0) << std::hex << message << " missing or out of order";
        }
        EXPECT_FALSE(coreIsWindow(window));
        EXPECT_FALSE(headlessWindowVisible());

        // The stale handle gives nothing, and nothing draws on it.
        EXPECT_EQ(GetDC(window), nullptr);
        EXPECT_FALSE(ShowWindow(window, SW_SHOW));
        EXPECT_FALSE(UpdateWindow(window));
        PatBlt(earlier, 0, 0, 800, 600, PATCOPY);
        BitBlt(earlier, 0, 0, 800, 600, image.dc, 0, 0, SRCCOPY);
        Rectangle(earlier, 0, 0, 800, 600);
        MoveToEx(earlier, 0, 0, nullptr);
        LineTo(earlier, 800, 600);
        EXPECT_EQ(headlessPixel(400, 300), 0u);
        EXPECT_EQ(headlessPixel(0, 0), 0u);
        ReleaseDC(window, earlier);
        // Releasing a DC that drew on the window presents it, so an unchanged count shows that
        // none of the calls above reached it.
        EXPECT_EQ(headlessPresentCount(), presents);

        // Nothing more reaches the procedure, and what was queued for the
        // window went with it.
        int received = probe.count;
        EXPECT_EQ(SendMessageA(window, kProbeMessage, 0, 1), 0);
        // Asking the default handling directly must not destroy the window a second time; the
        // count below would show another WM_DESTROY.
        EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
        MSG m;
        EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        EXPECT_EQ(probe.count, received);
        closeBitmap(image);
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(WindowTest, NoKeyButAltF4HasAnEffectOfItsOwn) {
    struct Case {
        int key;
        bool alt;
        bool closes;
    };
    // F4 without Alt and other keys with Alt test the two halves of the combination apart, so
    // neither alone may close the window.
    const Case cases[] = {
        {VK_F4, true, true},  {VK_F4, false, false}, {0x41, true, false},
        {0x1B, false, false}, {0x0D, false, false},  {0x12, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "key " << std::hex << c.key << (c.alt ? " with Alt" : ""));
        ASSERT_NO_FATAL_FAILURE(openShown());
        headlessKey(0, c.key, c.alt);
        pumpMessages();
        int down = findReceived(c.alt ? WM_SYSKEYDOWN : WM_KEYDOWN);
        ASSERT_GE(down, 0);
        EXPECT_EQ(probe.received[down].wParam, WPARAM(c.key));
        EXPECT_EQ(coreIsWindow(window), !c.closes);
        EXPECT_EQ(countReceived(WM_CLOSE), c.closes ? 1 : 0);
        if (!c.closes) {
            // The release comes right after the press, so neither the default handling nor
            // TranslateMessage in the pump put another message between them.
            EXPECT_EQ(findReceived(c.alt ? WM_SYSKEYUP : WM_KEYUP, down), down + 1);
        }
    }
}

TEST_F(WindowTest, MouseMoveSetsTheCursorFirstThenQueuesThePosition) {
    struct Case {
        int x, y;
        // The 16-bit halves of lParam. Coordinates are cut to their low 16 bits: -1 becomes
        // 0xFFFF, and 70000 becomes 70000 - 65536 = 4464.
        WORD low, high;
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {799, 599, 799, 599},
        {123, 456, 123, 456},
        {-1, -2, 0xFFFF, 0xFFFE},
        {70000, 65535, WORD(70000 & 0xFFFF), 65535},
    };
    ASSERT_NO_FATAL_FAILURE(openShown());
    probe.peekOnSetCursor = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "(" << c.x << ", " << c.y << ")");
        probe.count = 0;
        // Starts as true so that the false expected below proves the WM_SETCURSOR handler ran and
        // looked at the queue.
        probe.moveQueuedAtSetCursor = true;
        headlessMouseMove(0, c.x, c.y);
        MSG m;
        // While this poll runs, the probe's handler polls again from inside it, which is how it
        // can tell that the move is not queued yet.
        ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
        // WM_SETCURSOR was sent inside the poll, before the move was queued.
        ASSERT_EQ(probe.count, 1);
        EXPECT_FALSE(probe.moveQueuedAtSetCursor);
        EXPECT_EQ(probe.received[0].message, UINT(WM_SETCURSOR));
        EXPECT_EQ(probe.received[0].wParam, WPARAM(window));
        EXPECT_EQ(LOWORD(probe.received[0].lParam), HTCLIENT);
        EXPECT_EQ(HIWORD(probe.received[0].lParam), WM_MOUSEMOVE);
        EXPECT_EQ(m.message, UINT(WM_MOUSEMOVE));
        EXPECT_EQ(LOWORD(m.lParam), c.low);
        EXPECT_EQ(HIWORD(m.lParam), c.high);
        DispatchMessageA(&m);
        // Index 1, because the WM_SETCURSOR sent during the poll took index 0 after the count was
        // cleared.
        EXPECT_EQ(probe.received[1].message, UINT(WM_MOUSEMOVE));
        EXPECT_EQ(probe.received[1].lParam, m.lParam);
    }
}

TEST_F(WindowTest, NullCursorHidesThePointerAndTheArrowShowsIt) {
    ASSERT_NO_FATAL_FAILURE(openShown());
    HCURSOR arrow = LoadCursorA(nullptr, IDC_ARROW);
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(LoadCursorA(nullptr, MAKEINTRESOURCEA(1)), nullptr);
    EXPECT_TRUE(headlessCursorVisible());
    SetCursor(nullptr);
    EXPECT_FALSE(headlessCursorVisible());
    // SetCursor returns the cursor it replaces, so null here confirms the hidden state and the
    // arrow comes back at the next call.
    EXPECT_EQ(SetCursor(arrow), nullptr);
    EXPECT_TRUE(headlessCursorVisible());
    EXPECT_EQ(SetCursor(nullptr), arrow);
    EXPECT_FALSE(headlessCursorVisible());
    // The default handling of WM_SETCURSOR puts the class's arrow back.
    headlessMouseMove(0, 10, 10);
    pumpMessages();
    EXPECT_TRUE(headlessCursorVisible());
}
