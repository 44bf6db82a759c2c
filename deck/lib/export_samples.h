// export_samples.h - what the readers of trackers' exports (CSV and TSV,
// EyeLink text) hand on to their common end: the samples kept, in the
// file's own units, and what the file tells of them; the end turns them
// into the track on the deck's screen.
#pragma once

#include "deck/lib/tracker_export.h"

#include <string>
#include <vector>

struct RawSample {
    double time;  // in the file's unit
    double x, y;  // in the file's units and orientation
    int line;
};

// What a file says of its samples; each "why" is for the guesses' lines.
struct FileFacts {
    TimeUnit unit;  // kTimeUnitGuess when it does not say
    std::string unitWhy;
    CoordinateUnits units;
    std::string unitsWhy;
    Origin origin;
    std::string originWhy;
    int screenWidth, screenHeight;  // 0 x 0 when it does not say
    std::string screenWhy;
};

struct ExportSamples {
    std::vector<RawSample> samples;  // the samples kept, in order
    std::vector<double> intervals;   // between successive distinct times of all samples, kept or not
    FileFacts facts;
};

// The times of the sample rows, kept or not, in the order of the file: each
// sample's time is its offset from the first, in full precision.
struct SampleClock {
    bool any;
    long double first, last;
    int lastLine;
};
// Takes the time of the next sample row into *offset, and the interval
// since the last into `in`; false with a message when it is earlier.
bool clockTick(SampleClock* clock, long double time, int line, ExportSamples* in, double* offset,
               std::string* error);
// A time for messages: "1690000000005000000", "5521.3041".
std::string timeText(long double time);

// Counts a dropped sample, keeping the first line that was dropped.
void dropSample(size_t* count, int line, TrackerExport* out);
// "12.5", "1700000000000000000": for messages.
std::string shortNumber(double v);
// "line 12".
std::string lineText(int line);

// The samples as a track: the time unit, units, orientation and screen
// taken from the options, else the file, else guessed (with a line in
// out->guesses for each), times from the first sample kept, the screen's
// bounds checked. False with a message when nothing is left or the time
// spans more than a recording can.
bool finishExport(ExportSamples& in, const TrackerExportOptions& options, TrackerExport* out, std::string* error);
