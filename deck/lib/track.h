// track.h - a gaze path in time, from the pointer or a tracker's export,
// and the recording text that replays it.
#pragma once

#include <string>
#include <vector>

// Where the gaze was, `ms` after the recording's start, in screen pixels.
struct TrackSample {
    double ms;
    double x, y;
};

// Samples in the order they were taken; their times never go backwards.
struct GazeTrack {
    std::vector<TrackSample> samples;
};

// Most milliseconds a recording can span: due times are signed 32-bit.
constexpr double kMaxTrackMs = 2147483646.0;

// A sample this soon after the slide appeared is where the pointer already
// was when the window opened, not a move.
constexpr double kAtStartMs = 100;
// Moves the track's times so that it starts with the first move, not when
// the slide was shown: the first sample at 0, or, when the first sample is
// where the pointer rested at the start, that place at 0 and the first move
// a millisecond later. The milliseconds taken off; 0 for an empty track.
double dropLead(GazeTrack* track);

// A duration for messages: "850 ms", "12.34 s".
std::string durationText(double ms);

// The recording, in the program's format, that replays the track on a slide
// of the given variant: reference time 0, each sample shown from the first
// whole millisecond at or after its time (at least the first), coordinates
// written so that the variant's scaling brings them back. The last sample
// ends the recording: a replay ends at its time, a scanpath ends at its
// place. False with a message for an empty track or one too long.
bool recordingText(const GazeTrack& track, int variant, std::string* text, std::string* error);
