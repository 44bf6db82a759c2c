// shell.h - the presentation shell: the full-screen window, the polling
// message loop with its frame tick and flicker timer, the mouse buttons and
// the section menu, and the way out.
#pragma once

#include "shell/quit.h"
#include "slides/menu.h"
#include "slides/slides.h"
#include "state/state.h"

#include <cstdint>
#include <optional>

LRESULT CALLBACK mainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// One frame: flicker timer, gaze choice, gaze-window update. (x, y) is the
// mouse position.
void frameTick(int x, int y);

// ---- The presentation's lifecycle ---------------------------------------------

// What the start-up makes before the first slide: the class "Fullscreen"
// with this procedure, a pop-up window of that title and size (0 x 0: the
// screen's) shown and painted, the screen recorded in `shell`, and the three
// white canvases. The shell record starts afresh. The window, or null (and
// nothing made) when it cannot be created.
HWND openPresentation(HINSTANCE instance, WNDPROC windowProc, const char* title, int width, int height);
// Ends what openPresentation began, in whatever state it is: an open
// recording closed, the canvases released, the window closed (WM_CLOSE to
// its procedure) if it is still there.
void closePresentation();
// Every module record as the program starts it: the shell's, the options,
// the flicker timer, the slide shown and in force, the built-in talk in
// place of a loaded talk file, the gaze window, the recording and the live
// gaze source (both closed). Window and canvas handles are forgotten, not
// released: close the presentation first, or reset the platform.
void resetPresentation();

// ---- Navigation buttons, keys and the section menu ---------------------------

// The menu's layout is talkMenu (slides/menu.h).
constexpr uint32_t kSectionHighlightMs = 1000;

// The buttons step (on the overview slide the left one picks the section
// whose zone of the menu the pointer is in, and nothing outside every
// zone); while the screen is blank they bring the slide back instead.
void onLeftButtonDown();
void onRightButtonDown();
// lParam bit of WM_KEYDOWN: the key was already down (an auto-repeat).
constexpr LPARAM kKeyWasDown = LPARAM(1) << 30;
// A key press (WM_KEYDOWN's wParam and lParam), as slide programs have them:
//   Page Down, Right, Down, Space   forward, as the left button; on the
//                                   overview slide the section after the
//                                   one shown last (section 1 at first,
//                                   and after the last), whatever the
//                                   pointer
//   Page Up, Left, Up, Backspace    back, as the right button; nothing on
//                                   the title slide
//   Escape                          ends the talk
//   B or '.', W or ','              a black or white screen; the same key,
//                                   or a step key, brings the slide back
//   Home, End                       the section's first or last slide
//   digits, '.', Enter              the slide typed: 1 . 9 Enter is 1.9, and
//                                   3 Enter is 3.1; a '.' right after the
//                                   digits of a section continues the number
//                                   (it blanks otherwise); on the overview
//                                   slide the first digit also picks its
//                                   section at once
// False for every other key, and for repeats of a held one.
bool onKeyDown(WPARAM key, LPARAM flags);

// ---- Blank screen and typed slide numbers --------------------------------------

enum Blank { kNotBlank = 0, kBlankBlack = 1, kBlankWhite = 2 };
constexpr COLORREF kBlack = 0x000000;
// A slide number typed is forgotten when no key follows for this long.
constexpr uint32_t kTypedNumberLapseMs = 3000;
constexpr int kTypedNumberSize = 16;

// The shell's record of what keys left standing: written by the key and
// button handlers, read by the frame tick, the repaint and the presenter's
// window.
struct TalkKeys {
    Blank blank;
    uint32_t blankSince;           // tick count when the screen went blank
    char typed[kTypedNumberSize];  // the number typed so far: "1", "1.", "1.9"
    uint32_t typedAt;              // tick count of its last key
};
extern TalkKeys talkKeys;

// Ends a blank: the slide's clocks go on from where they stood, and the next
// frame tick draws the slide again as it was.
void endBlank();
// Goes to the slide, also the one shown (which starts again); false, and
// nothing changed, when the talk has no such slide.
bool goToSlide(int section, int slide);
// What follows a slide that was shown: the line of --notes, the presenter's
// window told. Every way to a slide ends with it.
void slideShown();

// ---- The presenter's window (--presenter) ---------------------------------------

// The window is filled at most this often.
constexpr uint32_t kPresenterUpdateMs = 100;
// Opens it beside the talk's window; when it cannot be, one line on stderr
// says why and the talk goes on without it.
void openPresenter();
// From the loop's idle time, never inside a frame tick: fills the window
// with the slide's number, section and note, the next slide, a blank or a
// number being typed, the time and the tracker's state; at most once in
// kPresenterUpdateMs, and at once after a slide change.
void presenterIdle(uint32_t now);
// Milliseconds from `now` until the window is due its next fill (0: it is
// due); none while it is not open.
std::optional<uint32_t> presenterDueIn(uint32_t now);
void closePresenter();
// The slide a forward key shows (on the overview slide: the first of the
// section after the one shown last); section -1 when there is none.
SlideRef slideAfter();
// The section a forward key on the overview slide enters: the one after
// the section shown last, section 1 at first and after the last.
int nextSection();
// Whitens the screen but what the section's highlight leaves standing (of
// the described 800 x 600 menu: columns up to 798, rows up to 598).
void highlightSectionBand(int section);
