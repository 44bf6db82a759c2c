// tracker_export.h - an eye tracker's sample export (CSV or TSV with a header
// row) read into a gaze track.
//
// The separator is the header's: tabs, else semicolons when there are more
// of them than commas, else commas. Fields may be quoted ("a ""b""", also
// across lines); a UTF-8 byte order mark, CR LF line ends and blank lines
// are taken as they come; in a file not separated by commas a decimal comma
// (12,5) is a decimal point. Samples whose coordinates are missing, NaN or
// not numbers are dropped and counted; time that goes backwards is an error.
#pragma once

#include "deck/lib/track.h"

#include <cstddef>
#include <string>

enum TimeUnit { kTimeUnitGuess, kTimeSeconds, kTimeMilliseconds, kTimeMicroseconds, kTimeNanoseconds };
const char* timeUnitName(TimeUnit unit);  // "s", "ms", "us", "ns"

struct TrackerExportOptions {
    // Column names as in the header, compared without regard to case and
    // surrounding spaces; "" to find the column: the first named time,
    // timestamp or t, else the first whose name holds "time"; for x (and y
    // alike) the first named x, gaze_x, GazePointX or x_gaze, else the first
    // whose name holds gaze, pog, por, point or pos and begins or ends
    // with x. Letters other than a-z and digits do not count.
    std::string timeColumn, xColumn, yColumn;
    TimeUnit unit;
    // Coordinates from 0 to 1, scaled to the screen; otherwise pixels.
    bool normalised;
    int screenWidth, screenHeight;
};

struct TrackerExport {
    GazeTrack track;  // times from the first row with a time
    char separator;
    std::string timeColumn, xColumn, yColumn;  // the header's names of the columns read
    TimeUnit unit;
    bool unitGuessed;
    double medianIntervalMs;  // between samples, in the unit taken; 0 when unknown
    size_t rows;              // data rows
    // Rows dropped: without a time that is a number, without both
    // coordinates as numbers (missing, empty, NaN, text), with a coordinate
    // beyond a million pixels.
    size_t droppedTime, droppedCoordinates, droppedHuge;
    int firstDroppedLine;  // 0 when none
    bool allWithinUnit;    // every coordinate from 0 to 1 (pixels asked for)
};

// Reads the export. False with a message (naming the line where there is
// one) when it holds no sample that can be used, its columns cannot be
// found, its time goes backwards or spans more than a recording can.
bool readTrackerExport(const char* data, size_t size, const TrackerExportOptions& options, TrackerExport* result,
                       std::string* error);
