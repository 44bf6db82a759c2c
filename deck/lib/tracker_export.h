// tracker_export.h - an eye tracker's sample export read into a gaze track
// on the deck's screen: a CSV or TSV file with a header row (after any lines
// of metadata), or an EyeLink EDF2ASC text file.
//
// CSV and TSV: the separator is the header's (tabs, else semicolons when
// they split it into more fields than commas, else commas); fields follow
// RFC 4180 (export_rows.h); a UTF-8 byte order mark, CR LF line ends and
// blank lines are taken as they come; in a file not separated by commas a
// decimal comma (12,5) is a decimal point. The columns of time, gaze and
// validity are found by name across the common exports (Pupil Labs, Tobii
// Pro Lab and Studio, Gazepoint, SMI, EyeLink, PsychoPy ioHub, webgazer),
// each axis a word of its own ("L POR Y [px]": the y is "Y", not the x of
// "px"). Rows that are not samples (messages, events, other sensors) are
// passed over, samples the tracker marks invalid are dropped, and every row
// passed over or dropped is counted. Time counts from the first sample
// kept; time that goes backwards is an error.
#pragma once

#include "deck/lib/track.h"

#include <cstddef>
#include <string>
#include <vector>

enum TimeUnit { kTimeUnitGuess, kTimeSeconds, kTimeMilliseconds, kTimeMicroseconds, kTimeNanoseconds };
const char* timeUnitName(TimeUnit unit);  // "s", "ms", "us", "ns"

enum CoordinateUnits { kUnitsGuess, kUnitsPixels, kUnitsNormalised };
// Where the file's coordinates count from: the top-left corner with y
// down, the bottom-left corner with y up, or the centre with y up (as
// PsychoPy counts).
enum Origin { kOriginGuess, kOriginTopLeft, kOriginBottomLeft, kOriginCentre };
// Whose gaze: the file's own combined gaze where it has one, else the mean
// of the two eyes (the one with a sample where the other has none); or one
// eye's alone.
enum EyeChoice { kEyeGuess, kEyeLeft, kEyeRight, kEyeMean };

// Pupil Labs' own bound for a usable sample.
constexpr double kDefaultMinConfidence = 0.6;

struct TrackerExportOptions {
    // Column names as in the header, compared without regard to case and
    // surrounding spaces; "" to find them.
    std::string timeColumn, xColumn, yColumn, validColumn;
    TimeUnit unit;
    CoordinateUnits units;
    Origin origin;
    EyeChoice eye;
    double minConfidence;           // samples whose confidence is below it are dropped
    int screenWidth, screenHeight;  // the tracker's screen; 0 x 0 when not given
    int deckWidth, deckHeight;      // the screen the recording is for
};
TrackerExportOptions defaultExportOptions(int deckWidth, int deckHeight);

struct TrackerExport {
    GazeTrack track;     // ms from the first sample kept, in the deck's pixels
    std::string format;  // what the file was taken for ("a Pupil Labs Player gaze export"), or ""
    char separator;      // 0 for EyeLink text
    size_t skippedLines;                       // metadata before the header, preamble and comments
    std::string timeColumn, xColumn, yColumn;  // the names of the columns read, both eyes' where two
    TimeUnit unit;
    double medianIntervalMs;  // between samples, in the unit taken; 0 when unknown
    // One line each of what was taken for the time unit, the units, the
    // orientation, the validity, the eyes and the screen, with why and the
    // option that sets it.
    std::vector<std::string> guesses;
    size_t rows;        // data rows, or the sample and event lines of EyeLink text
    size_t notSamples;  // rows of messages, events and other sensors; EyeLink's event lines
    // Samples dropped: without a time that is a number; without both
    // coordinates as numbers (missing, ".", NaN, text); marked invalid by the
    // tracker; of too low a confidence; lost (SMI writes 0, 0); with a
    // coordinate beyond a million pixels.
    size_t droppedTime, droppedCoordinates, droppedInvalid, droppedLowConfidence, droppedLost, droppedHuge;
    int firstDroppedLine;   // 0 when none
    size_t unclosedQuotes;  // records read with their quotes as plain text
    int firstUnclosedLine;
    // Kept samples beyond the deck's screen, and the range of all of them.
    size_t outside;
    double minX, maxX, minY, maxY;
    // What is wrong with them when more than 1 % of them are beyond the
    // screen, with the range seen and the option that may help; else "".
    std::string warning;
    // Whether the tracker's screen was given or told by the file (else the
    // deck's was taken for it).
    bool screenKnown;
    bool normalised;
};

// Reads the export. False with a message (naming the line where there is
// one) when it holds no sample that can be used, its columns cannot be
// found, its time goes backwards or spans more than a recording can.
bool readTrackerExport(const char* data, size_t size, const TrackerExportOptions& options, TrackerExport* result,
                       std::string* error);
