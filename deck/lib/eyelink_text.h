// eyelink_text.h - EyeLink's EDF2ASC text files as trackers' exports.
//
// A line is blank, a comment (# ; /), preamble (**), a sample (it begins
// with its time in milliseconds) or an event or description (it begins
// with a keyword: MSG, START, SAMPLES, EFIX, SSACC, ...). A sample holds the
// x, y and pupil of one eye, or of the left and then the right eye, then
// optional velocities and resolutions and flags; "." marks what is missing
// (a blink, a lost eye). START and SAMPLES lines say which eyes a block
// records; without them the count of values tells. Two samples of the same
// time (a 2000 Hz recording) are half a millisecond apart. The screen is
// the DISPLAY_COORDS message's (else GAZE_COORDS's).
#pragma once

#include "deck/lib/export_samples.h"

#include <string>

// Whether the text is EyeLink's: a preamble or an event line among its
// first lines, or sample lines with no header before them.
bool looksLikeEyeLinkText(const char* data, const char* end);
// Reads the samples of the eye or eyes asked for; false with a message (a
// file of HREF or pupil data, an eye it does not hold, time going backwards,
// no sample line).
bool readEyeLinkText(const char* data, const char* end, const TrackerExportOptions& options, ExportSamples* in,
                     TrackerExport* out, std::string* error);
