// headless.h - controls of the headless display backend, for tests: a
// virtual screen whose pixels can be read, a virtual tick counter, scripted
// input, a trace of what is drawn on the window, and the GDI's object counts.
#pragma once

#include "core.h"
#include "presenter.h"

#include <vector>

// Puts the platform back to its state at program start: no window, no class,
// no message, an 800 x 600 black screen, the clock at 0, no script, no trace.
// The GDI's objects are not touched; the counts carry on.
void headlessReset();

// ---- Screen ---------------------------------------------------------------------

// Takes effect for the next window; the screen is black until drawn on.
void headlessSetScreenSize(int width, int height);
// Whether a display is there: without one CreateWindowExA fails.
void headlessSetDisplayAvailable(bool available);
// A display of its own size (0: none, the screen is the display) that shows
// the screen scaled as the real backend does, smooth or nearest; takes
// effect for the next window, and at once without one.
void headlessSetDisplaySize(int width, int height, bool nearest);
// The display's pixels: the scaled picture, or the screen without one.
Surface* headlessDisplay();
// How the screen lies on the display; null without one.
struct Scaler;
const Scaler* headlessScaler();
Surface* headlessScreen();
uint32_t headlessPixel(int x, int y);
bool headlessCursorVisible();
bool headlessWindowVisible();
// Times the window's pixels were presented (a released window DC that drew).
int headlessPresentCount();

// ---- Clock ----------------------------------------------------------------------

uint32_t headlessTime();
void headlessSetTime(uint32_t ms);
void headlessAdvanceTime(uint32_t ms);
// Milliseconds the clock moves at each PeekMessageA (default 0).
void headlessSetPollStep(uint32_t ms);
// Code that reads the clock more than this many times between two polls (or
// since the test last set it) is spinning on it, as a busy wait does; each
// further read moves the clock 1 ms on.
constexpr int kHeadlessSpinReads = 1000;

// ---- Scripted input ----------------------------------------------------------------
// An event takes effect at the first PeekMessageA at or after its time
// (compared with 32-bit wrapping differences), in the order scheduled.

void headlessMouseMove(uint32_t at, int x, int y);
// A move to a display pixel, mapped to the screen as the real backend maps it.
void headlessDisplayMouseMove(uint32_t at, int x, int y);
void headlessLeftClick(uint32_t at);
void headlessRightClick(uint32_t at);
// A key press and release; `alt` as with the Alt key held.
void headlessKey(uint32_t at, int virtualKey, bool alt);
// The window gains or loses the focus.
void headlessActivate(uint32_t at, bool active);
// Part of the window must be painted again.
void headlessExpose(uint32_t at, RECT rect);
// The window manager asks the window to close.
void headlessCloseRequest(uint32_t at);
// Any message, posted to the window as it is.
void headlessPost(uint32_t at, UINT message, WPARAM wParam, LPARAM lParam);
int headlessPendingEvents();
// A message for the thread, queued at once; it stays when the window goes.
void headlessPostThreadMessage(UINT message, WPARAM wParam, LPARAM lParam);

// Called at the start of every PeekMessageA, before scripted events are
// delivered: tests check the screen and steer the run from here.
void headlessSetPollHook(void (*hook)(void* context), void* context);
int64_t headlessPollCount();
// Times PeekMessageA found nothing to do and would have slept.
int64_t headlessWaitCount();
// What would have ended the last of those sleeps: input alone (`forever`),
// else also the counter reading `until`; and the socket (-1: none), its
// input or, `writable`, its readiness to write.
struct HeadlessWait {
    bool forever;
    uint32_t until;
    int socket;
    bool writable;
};
HeadlessWait headlessLastWait();
// Whether the program draws a pointer move or a tracker's sample between
// frame ticks, as it does on the real display (drawsInputAtOnce, wait.h);
// off at the start, so that every drawing waits for its tick.
void headlessSetInputAtOnce(bool atOnce);

// ---- Trace of drawing on the window or the screen ---------------------------------

struct HeadlessTraceEntry {
    TraceOp op;
    HBITMAP source;  // the bitmap copied from, for BitBlt from a memory DC
    RECT requested;  // as the call asked, in window pixels (right, bottom exclusive)
    RECT clipped;    // what it wrote; empty when nothing
};
void headlessTraceStart();  // clears the trace and records from now on
void headlessTraceStop();
const std::vector<HeadlessTraceEntry>& headlessTrace();

// ---- Objects ------------------------------------------------------------------------

// Live device contexts, bitmaps, brushes and pens (stock objects excluded).
GdiObjectCounts headlessObjectCounts();

// ---- The presenter's window (presenter.h) ---------------------------------------------

// Whether presenterViewOpen succeeds (it does until a test says otherwise).
void headlessSetPresenterAvailable(bool available);
bool headlessPresenterOpen();
// The frames shown since it opened, each with the clock when it was shown.
struct HeadlessPresenterShow {
    uint32_t at;
    PresenterFrame frame;
};
const std::vector<HeadlessPresenterShow>& headlessPresenterShows();
// Closed, available, nothing kept; headlessReset does this.
void headlessPresenterReset();
