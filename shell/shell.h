// shell.h - the presentation shell: the full-screen window, the polling
// message loop with its frame tick and flicker timer, the mouse buttons and
// the section menu, and the way out.
#pragma once

#include "shell/quit.h"
#include "state/state.h"

#include <cstdint>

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

// Pointer heights that separate sections 1 to 5 on the overview slide.
constexpr int kSectionPickLimits[4] = {160, 300, 400, 500};
// Rows of the edges of the five section bands on the overview image.
constexpr int kSectionBandEdges[6] = {50, 150, 245, 390, 530, 590};
constexpr uint32_t kSectionHighlightMs = 1000;
// The highlight is laid out for an 800 x 600 screen.
constexpr int kHighlightRight = 799;
constexpr int kHighlightBottom = 599;

void onLeftButtonDown();
void onRightButtonDown();
// lParam bit of WM_KEYDOWN: the key was already down (an auto-repeat).
constexpr LPARAM kKeyWasDown = LPARAM(1) << 30;
// A key press (WM_KEYDOWN's wParam and lParam): Page Down, Right, Down and
// Space step as the left button does, Page Up, Left, Up and Backspace as the
// right button; on the overview slide 1 to 5 pick that section. False for
// every other key, and for repeats of a held one.
bool onKeyDown(WPARAM key, LPARAM flags);
// Section 1 to 5 for a pointer height.
int pickSection(int y);
// Whitens everything of the 800 x 600 layout but the section's band.
void highlightSectionBand(int section);
