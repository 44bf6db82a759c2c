// headless_backend.cpp - a display with no device behind it: a virtual screen
// in memory, a virtual tick counter and input from a script.
#include "headless.h"

#include "scaler.h"
#include "wait.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>

namespace {

// Plays the display for the rest of the program: drawing lands in a pixel vector, time is a
// counter and input is a queue of events. One global state is shared by the backend functions,
// which serve the program, and the headless functions, with which a test sets things up and reads
// them back. backendPollEvents drives a run: it moves the clock, calls the test's hook and hands
// the due events to the core. Screen and display sizes set while a window is open reach the pixels
// when the next window is created.
enum EventKind { kEvMove, kEvLeft, kEvRight, kEvKey, kEvActivate, kEvExpose, kEvClose, kEvPost };

struct Event {
    uint32_t at;
    EventKind kind;
    // Their meaning goes with the kind: a position for kEvMove, the virtual key and the Alt flag
    // for kEvKey, and for kEvActivate x alone, 1 for gaining the focus.
    int x, y;
    RECT rect;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Runs that poll this often have lost their way; stop them rather than hang.
constexpr int64_t kMaxPolls = int64_t(1) << 34;

// The initial values are the state at program start. headlessReset assigns a fresh object, so a
// new field with an initial value is reset without further code; one that owns memory outside a
// container must be released there first, as the scaler is.
struct HeadlessState {
    int screenWidth = 800, screenHeight = 600;
    bool displayAvailable = true;
    std::vector<uint32_t> pixels = std::vector<uint32_t>(800 * 600, 0);
    // The pixel pointer starts null although the vector is filled; makeScreen joins the two, and
    // whoever hands out the screen checks for null first.
    Surface screen = {nullptr, 800, 600, 800};
    bool hasWindow = false;
    bool windowVisible = false;
    bool cursorVisible = true;
    int pointerX = 0, pointerY = 0;  // where the last scripted move left the pointer
    int presents = 0;
    uint32_t now = 0;
    uint32_t pollStep = 0;
    int readsSincePoll = 0;
    std::deque<Event> script;
    void (*pollHook)(void*) = nullptr;
    void* pollContext = nullptr;
    int64_t polls = 0;
    bool tracing = false;
    std::vector<HeadlessTraceEntry> trace;
    int64_t waits = 0;
    HeadlessWait lastWait = {false, 0, -1, false};
    bool inputAtOnce = false;
    // An emulated display of another size, showing the screen scaled.
    int displayWidth = 0, displayHeight = 0;
    bool nearest = false;
    Scaler scaler = {};
    std::vector<uint32_t> displayPixels;
    Surface display = {nullptr, 0, 0, 0};
};
HeadlessState headless;

// The vector may move when it is refilled, so the surface is pointed at it again in the same step.
// Pixel pointers taken earlier go stale, while a pointer to the surface itself stays good.
void makeScreen() {
    headless.pixels.assign(size_t(headless.screenWidth) * size_t(headless.screenHeight), 0);
    headless.screen = {headless.pixels.data(), headless.screenWidth, headless.screenHeight, headless.screenWidth};
}

// The width alone decides, since headlessSetDisplaySize keeps the height at 0 when the width is 0
// and at 1 or more otherwise.
bool emulating() { return headless.displayWidth > 0; }

// The display starts black, as the screen does.
void makeDisplay() {
    if (!emulating()) return;
    headless.displayPixels.assign(size_t(headless.displayWidth) * size_t(headless.displayHeight), 0);
    headless.display = {headless.displayPixels.data(), headless.displayWidth, headless.displayHeight,
                        headless.displayWidth};
    // The scaler is set up for the sizes and the filter of this moment; a later change of them
    // reaches it only through another makeDisplay.
    scalerSetup(&headless.scaler, headless.screenWidth, headless.screenHeight, headless.displayWidth,
                headless.displayHeight, headless.nearest);
}

void schedule(Event e) { headless.script.push_back(e); }

// The signed difference carries the comparison over the wrap of the counter: with at 0xFFFFFFF0
// and now 0x10 it is 32, so the event is due; the other way round it is -32 and the event waits.
// Times must lie less than 2^31 ms apart.
bool due(uint32_t at) { return int32_t(headless.now - at) >= 0; }

void deliver(const Event& e) {
    switch (e.kind) {
    case kEvMove:
        // The position is kept at delivery, not when scheduled, so a click lands where the moves
        // before it in the script have left the pointer.
        headless.pointerX = e.x;
        headless.pointerY = e.y;
        coreMouseInput(WM_MOUSEMOVE, e.x, e.y);
        break;
    case kEvLeft:
        coreMouseInput(WM_LBUTTONDOWN, headless.pointerX, headless.pointerY);
        coreMouseInput(WM_LBUTTONUP, headless.pointerX, headless.pointerY);
        break;
    case kEvRight:
        coreMouseInput(WM_RBUTTONDOWN, headless.pointerX, headless.pointerY);
        coreMouseInput(WM_RBUTTONUP, headless.pointerX, headless.pointerY);
        break;
    case kEvKey: {
        // The low word of lParam is the repeat count, 1 here. The release also sets bits 30 and
        // 31, key was down and key goes up: without Alt the press carries 1 and the release
        // 0xC0000001.
        LPARAM alt = e.y ? LPARAM(KF_ALTDOWN_BIT) : 0;
        corePostMessage(e.y ? WM_SYSKEYDOWN : WM_KEYDOWN, WPARAM(e.x), alt | 1);
        corePostMessage(e.y ? WM_SYSKEYUP : WM_KEYUP, WPARAM(e.x), alt | 1 | LPARAM(3u << 30));
        break;
    }
    case kEvActivate: coreActivate(e.x != 0); break;
    case kEvExpose: coreInvalidate(&e.rect); break;
    case kEvClose: coreCloseRequest(); break;
    case kEvPost: corePostMessage(e.message, e.wParam, e.lParam); break;
    }
}

}  // namespace

// ---- Backend ----------------------------------------------------------------------

void backendSetLogicalScreen(int width, int height, bool nearest) {
    // A width or height of 0 or less keeps the present screen size; the filter is stored either
    // way and used by the next makeDisplay.
    if (width > 0 && height > 0) headlessSetScreenSize(width, height);
    headless.nearest = nearest;
}

bool backendOpen() { return headless.displayAvailable; }

const char* backendFailure() { return "no display (headless)"; }

void backendClose() {}

DisplayPlacement displayPlacement() {
    // Until the scaler has been set up there is no scaled placement to report, so the screen's own
    // size stands for both sides, such as 800 x 600 with the rectangle 0, 0, 800, 600.
    if (emulating() && headless.scaler.memory) return scalerPlacement(&headless.scaler);
    return {headless.screenWidth,
            headless.screenHeight,
            headless.screenWidth,
            headless.screenHeight,
            {0, 0, headless.screenWidth, headless.screenHeight}};
}

void backendScreenSize(int* width, int* height) {
    *width = headless.screenWidth;
    *height = headless.screenHeight;
}

bool backendCreateWindow(const char*, int, int, int, int) {
    if (!headless.displayAvailable) return false;
    // Sizes differ here only when the screen size was changed while a window was open. Otherwise
    // the pixels are left alone, and a new window finds what was drawn before.
    if (headless.screen.width != headless.screenWidth || headless.screen.height != headless.screenHeight) makeScreen();
    makeDisplay();
    headless.hasWindow = true;
    headless.windowVisible = false;
    return true;
}

// The pixels are kept, so a test can still read the last picture after the window has gone.
void backendDestroyWindow() {
    headless.hasWindow = false;
    headless.windowVisible = false;
}

void backendShowWindow(bool) { headless.windowVisible = true; }

int backendWindowDisplay() { return 0; }

// The window covers the screen, so both draw on the same pixels.
Surface* backendSurface(bool window) {
    // Without a window there is no window surface, but the screen itself can be drawn on at any
    // time.
    if (window && !headless.hasWindow) return nullptr;
    if (!headless.screen.pixels) makeScreen();
    return &headless.screen;
}

// As the real backend shows them: merged, scaled, merged again, rendered.
void backendPresent(const RECT* rects, int count) {
    ++headless.presents;
    // The display's pixels are still null when its size was first set with a window already open;
    // such presents are counted but not scaled.
    if (!emulating() || !headless.display.pixels) return;
    // A copy, because the caller's rectangles are const and the merging and scaling below rewrite
    // the list in place.
    std::vector<RECT> shown(rects, rects + count);
    int n = gdiMergeRects(shown.data(), count), m = 0;
    for (int i = 0; i < n; ++i) {
        RECT r = scalerDisplayRect(&headless.scaler, shown[i]);
        // Rectangles that are empty on the display are dropped. m never passes i, so a write only
        // overwrites an entry already read: if the first is empty, the second moves to slot 0.
        if (r.left < r.right && r.top < r.bottom) shown[m++] = r;
    }
    m = gdiMergeRects(shown.data(), m);
    for (int i = 0; i < m; ++i) scalerRender(&headless.scaler, headless.screen, headless.display, shown[i]);
}

void backendSetPresentBands(int, int) {}

PresentStats backendPresentStats() { return {headless.presents, 0, 0}; }

void backendPollEvents() {
    if (++headless.polls > kMaxPolls) {
        std::fprintf(stderr, "headless: the program polled %lld times without ending\n", (long long)headless.polls);
        std::abort();
    }
    headless.readsSincePoll = 0;
    // The clock moves first, then the hook runs, then the script: the hook sees the new time, and
    // an event it schedules for now can still be delivered in this same poll.
    headless.now += headless.pollStep;
    if (headless.pollHook) headless.pollHook(headless.pollContext);
    // Only the front is tested, so an event waits for those scheduled before it: with times 100
    // and then 50, both are delivered at the first poll at 100 or later.
    while (!headless.script.empty() && due(headless.script.front().at)) {
        // Copied and removed before delivery, so that whatever deliver sets off finds the queue
        // without this event and may change it.
        Event e = headless.script.front();
        headless.script.pop_front();
        deliver(e);
    }
}

// Virtual time moves only as the test says: a wait is only counted, and
// what would have ended it kept.
void backendWait(bool forever, uint32_t until, int socket, bool writable) {
    ++headless.waits;
    headless.lastWait = {forever, until, socket, writable};
}

bool drawsInputAtOnce() { return headless.inputAtOnce; }

void backendSetCursorVisible(bool visible) { headless.cursorVisible = visible; }

uint32_t backendTicks() {
    // Reads 1 to 1000 after a poll return the same time and read 1001 is the first to move it, so
    // a busy wait of 20 ms ends at read 1020.
    if (++headless.readsSincePoll > kHeadlessSpinReads) headless.now += 1;
    return headless.now;
}

bool backendTracing() { return headless.tracing; }

void backendTrace(TraceOp op, HBITMAP source, const RECT& requested, const RECT& clipped) {
    if (headless.tracing) headless.trace.push_back({op, source, requested, clipped});
}

// ---- Test controls -------------------------------------------------------------------

void headlessReset() {
    coreReset();
    headlessPresenterReset();
    // Must come before the assignment below, which overwrites the scaler and would lose what it
    // holds.
    scalerRelease(&headless.scaler);
    headless = HeadlessState();
    makeScreen();
}

void headlessSetScreenSize(int width, int height) {
    headless.screenWidth = width;
    headless.screenHeight = height;
    // With a window open only the numbers change, so that pixels in use are not replaced under the
    // drawing; backendCreateWindow makes the new screen.
    if (!headless.hasWindow) makeScreen();
}

void headlessSetDisplayAvailable(bool available) { headless.displayAvailable = available; }

void headlessSetDisplaySize(int width, int height, bool nearest) {
    // A negative width counts as 0, no display. With a width the height is at least 1: 640 x 0
    // becomes 640 x 1, and 0 x 480 becomes 0 x 0.
    headless.displayWidth = std::max(width, 0);
    headless.displayHeight = headless.displayWidth > 0 ? std::max(height, 1) : 0;
    headless.nearest = nearest;
    // Dropping the display works at once even with a window open, whereas a new size then waits
    // for the next window.
    if (!emulating()) {
        scalerRelease(&headless.scaler);
        headless.displayPixels = {};
        headless.display = {nullptr, 0, 0, 0};
    } else if (!headless.hasWindow) {
        makeDisplay();
    }
}

Surface* headlessDisplay() { return emulating() ? &headless.display : headlessScreen(); }

const Scaler* headlessScaler() { return emulating() ? &headless.scaler : nullptr; }

Surface* headlessScreen() {
    if (!headless.screen.pixels) makeScreen();
    return &headless.screen;
}

uint32_t headlessPixel(int x, int y) {
    Surface* s = headlessScreen();
    // Outside the screen the answer is 0, the same as for a black pixel.
    if (x < 0 || y < 0 || x >= s->width || y >= s->height) return 0;
    return s->pixels[size_t(y) * s->stride + x];
}

bool headlessCursorVisible() { return headless.cursorVisible; }
bool headlessWindowVisible() { return headless.windowVisible; }
int headlessPresentCount() { return headless.presents; }

// Unlike backendTicks this read is not counted, so a test may look at the clock without pushing it
// on.
uint32_t headlessTime() { return headless.now; }
// A test that sets the clock drives it: reads since then are not spinning.
void headlessSetTime(uint32_t ms) {
    headless.now = ms;
    headless.readsSincePoll = 0;
}
void headlessAdvanceTime(uint32_t ms) {
    headless.now += ms;
    headless.readsSincePoll = 0;
}
void headlessSetPollStep(uint32_t ms) { headless.pollStep = ms; }

void headlessMouseMove(uint32_t at, int x, int y) { schedule({at, kEvMove, x, y, {}, 0, 0, 0}); }
void headlessDisplayMouseMove(uint32_t at, int x, int y) {
    if (emulating()) {
        // The mapping is done now, not at delivery, so the scaler must already be set up for the
        // display the test has in mind.
        POINT p = scalerToLogical(&headless.scaler, x, y);
        x = p.x;
        y = p.y;
    }
    headlessMouseMove(at, x, y);
}
void headlessLeftClick(uint32_t at) { schedule({at, kEvLeft, 0, 0, {}, 0, 0, 0}); }
void headlessRightClick(uint32_t at) { schedule({at, kEvRight, 0, 0, {}, 0, 0, 0}); }
void headlessKey(uint32_t at, int virtualKey, bool alt) {
    schedule({at, kEvKey, virtualKey, alt ? 1 : 0, {}, 0, 0, 0});
}
void headlessActivate(uint32_t at, bool active) { schedule({at, kEvActivate, active ? 1 : 0, 0, {}, 0, 0, 0}); }
void headlessExpose(uint32_t at, RECT rect) { schedule({at, kEvExpose, 0, 0, rect, 0, 0, 0}); }
void headlessCloseRequest(uint32_t at) { schedule({at, kEvClose, 0, 0, {}, 0, 0, 0}); }
void headlessPost(uint32_t at, UINT message, WPARAM wParam, LPARAM lParam) {
    schedule({at, kEvPost, 0, 0, {}, message, wParam, lParam});
}
int headlessPendingEvents() { return int(headless.script.size()); }
void headlessPostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    corePostThreadMessage(message, wParam, lParam);
}

void headlessSetPollHook(void (*hook)(void*), void* context) {
    headless.pollHook = hook;
    headless.pollContext = context;
}
int64_t headlessPollCount() { return headless.polls; }
int64_t headlessWaitCount() { return headless.waits; }
HeadlessWait headlessLastWait() { return headless.lastWait; }
void headlessSetInputAtOnce(bool atOnce) { headless.inputAtOnce = atOnce; }

void headlessTraceStart() {
    headless.trace.clear();
    headless.tracing = true;
    gdiDisplayChanged();
}
// The entries stay readable until the next start or reset.
void headlessTraceStop() { headless.tracing = false; }
const std::vector<HeadlessTraceEntry>& headlessTrace() { return headless.trace; }

GdiObjectCounts headlessObjectCounts() { return gdiObjectCounts(); }
