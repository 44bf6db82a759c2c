// recording.h - gaze recordings: the reader, real-time replay once or in a
// loop, conversion of recorded coordinates to the screen, and scanpaths.
//
// A recording is text: whitespace-separated tokens, a header of two integers
// (reference time, first due time) and records of four numbers (x, y, an
// ignored value, the next record's due time; -1 marks the last record).
// Integers are signed 32-bit in C's base-0 notation (0100 is octal 64, 0x10
// is 16); reals have an optional sign, digits, an optional fraction and an
// optional exponent, and are kept in single precision.
//
// A token that is not a number where one is expected, a number out of range,
// and the end of the file before the last record all end the recording as
// if it had come to its end: nothing after the last complete record is used.
// A token longer than 255 characters counts as not a number, and so does one
// with a NUL byte in it. A UTF-8 byte order mark at the start is skipped;
// UTF-16 and UTF-32 text holds no record this reader can read.
//
// The file is found and opened as the platform's files.h says: only a
// regular file, and a name missing in this case stands for the one file of
// its folder that matches it apart from case.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <optional>

struct Recording {
    FILE* stream;  // open file, or null while closed
    bool isOpen;
    int32_t referenceTime;   // origin of the due times, ms
    int32_t nextDueTime;     // due time of the next record; kEndOfRecording when none follows
    float sampleX, sampleY;  // current sample, pixels of the recorded screen
};
extern Recording recording;

constexpr int kOffscreenGaze = -500;
constexpr int32_t kEndOfRecording = -1;
constexpr int kNoPreviousPoint = -999;
constexpr int kScanpathPenWidth = 4;
constexpr COLORREF kScanpathColor = 0x00FF64FF;
// A scanpath segment that starts at a vertex with x at or below this is left out.
constexpr int kSegmentCutX = -900;

struct GazePoint {
    int x, y;
    bool operator==(const GazePoint&) const = default;
};

// Opens the file named by activeSlide.recordingName and reads its header. A
// missing file or an empty name leaves the recording closed.
void openRecording();
void closeRecording();
// Closes an open recording and puts the record as the program starts it.
void resetRecording();
// The current sample converted to screen pixels by activeSlide.variant.
GazePoint toScreenPoint();
// Consumes the records that have fallen due, ends or restarts the recording
// at its end, and returns the current gaze.
GazePoint advanceReplay();
// Draws the whole recording into activeSlide.scanpathCanvas, closes it, sets
// activeSlide.replayMode to 0, and returns the last vertex drawn.
std::optional<GazePoint> drawScanpath();

// ---- The token reader, shared with tools that check recordings ------------------

enum TokenStatus {
    kTokenNumber,      // a number of the kind asked for
    kTokenEndOfFile,   // no token left
    kTokenNotANumber,  // a token that is not a number of that kind
    kTokenOutOfRange,  // a number too large for its kind
};

// Where the reader is in a file: line of the last token read (from 1) and
// that token's text for messages, cut to what fits, with control characters
// written as \xNN (a NUL as \0).
struct TokenPlace {
    int64_t line;
    char text[32];
};

// What a byte order mark at the start of a file says.
enum TextEncoding {
    kTextPlain,  // no mark: ASCII, UTF-8 or another single-byte encoding
    kTextUtf8,   // the UTF-8 mark, now read
    kTextUtf16,  // a UTF-16 mark, either byte order
    kTextUtf32,  // a UTF-32 mark, either byte order
};
// Reads a byte order mark at the start of a stream (a seekable one, as a
// regular file is) and leaves the stream just after it, or at its start
// when there is none.
TextEncoding readByteOrderMark(FILE* stream);

// The next token of the stream as a number; `place` (may be null) follows
// the reader's line.
TokenStatus readIntegerToken(FILE* stream, int32_t* value, TokenPlace* place);
TokenStatus readRealToken(FILE* stream, float* value, TokenPlace* place);
// The same rules for one token held in memory, without surrounding spaces.
TokenStatus parseInteger(const char* token, int32_t* value);
TokenStatus parseReal(const char* token, float* value);
