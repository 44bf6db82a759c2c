// record_session.h - a slide shown as the talk shows it, with the gaze
// taken once a frame tick while it moves; the deck tool's record command
// (on the real display) and its tests (on the headless one) run it.
#pragma once

#include "deck/lib/track.h"
#include "slides/slides.h"

#include <cstddef>
#include <cstdint>
#include <string>

struct RecordedSession {
    GazeTrack track;        // times since the slide was shown; the last sample is the end
    uint32_t startTick;     // the tick count when the slide was shown
    bool cancelled;         // the window was closed before a left click or Escape
    size_t trackerSamples;  // samples of the track that came from a live tracker
};

// Opens a window of width x height, shows the slide through the
// presentation's own activation with the gaze following the pointer, and
// takes the gaze at every frame tick in which it moved, until a left click or
// Escape (the end, taken as the last sample) or the window's close (then
// cancelled, nothing kept). While a live tracker's source is open
// (openLiveGaze), its gaze takes the pointer's place whenever its sample is
// fresh, in the window as in the recording, as in the talk. The slide's
// files are read from the working folder. False with a message when there
// is no display or the gaze never came.
bool recordSlide(SlideRef slide, int width, int height, RecordedSession* session, std::string* error);
