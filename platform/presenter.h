// presenter.h - the presenter's window: a second window beside the talk (on
// another display when there is one) with the slide's number, section and
// note, a picture of the next slide, the time and the tracker's state.
//
// The shell fills a PresenterFrame in the loop's idle time, at most ten
// times a second; the view draws only what changed. The SDL build draws it
// (presenter_sdl.cpp, with SDL_ttf); the headless backend keeps what it was
// given, for tests; the Windows build has none.
#pragma once

#include <cstddef>
#include <cstdio>

constexpr int kPresenterSlideSize = 16;
constexpr int kPresenterLineSize = 256;
constexpr int kPresenterNoteSize = 1024;

struct PresenterFrame {
    char slide[kPresenterSlideSize];    // "1.9"
    char section[kPresenterLineSize];   // what the slide is part of
    char note[kPresenterNoteSize];      // its note, "" for none
    char next[kPresenterSlideSize];     // the slide a step forward shows, "" for none
    char status[kPresenterLineSize];    // a blank screen, a number being typed; "" for none
    char elapsed[kPresenterSlideSize];  // since the talk began, "0:12:05"
    char clock[kPresenterSlideSize];    // the time of day, "14:03:27"
    char tracker[kPresenterLineSize];   // the eye tracker's state in a line
};

#ifndef _WIN32

// Opens the window. `deck` is the talk's folder (absolute), `width` x
// `height` the talk's screen, at which the next slide's picture is
// rendered. False, with why in `problem`, when it cannot be drawn.
bool presenterViewOpen(const char* deck, int width, int height, char* problem, size_t size);
// Shows the frame, drawing again only what differs from what is shown. The
// next slide's picture is rendered once a slide by marvido-deck shot, in a
// process of its own, and shown when it is there.
void presenterViewShow(const PresenterFrame& frame);
// Closes the window and ends a render under way; nothing when not open.
void presenterViewClose();

#else

inline bool presenterViewOpen(const char*, int, int, char* problem, size_t size) {
    std::snprintf(problem, size, "the Windows build has no presenter's window");
    return false;
}
inline void presenterViewShow(const PresenterFrame&) {}
inline void presenterViewClose() {}

#endif
