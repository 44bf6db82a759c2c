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
// So do a token longer than 255 characters and more than 4096 whitespace
// characters before a token: the reader stops at the character past the
// limit, so that no file, however large, costs more than that a token. A
// token with a NUL byte in it is not a number. A UTF-8 byte order mark at the
// start is skipped; UTF-16 and UTF-32 text holds no record this reader can
// read.
//
// The reading of a tick is bounded too (kTickWork): a replay leaves records
// past it for the next tick, and a scanpath too long for its first tick
// (kFirstScanpathWork, about 100,000 samples of gaze) is drawn on over the
// ticks that follow, its new lines shown a few tiles a tick, while the
// mouse leads the window as after a short one.
//
// The file is found and opened as the platform's files.h says: only a
// regular file, and a name missing in this case stands for the one file of
// its folder that matches it apart from case.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <cstdio>
#include <optional>

struct GazePoint {
    int x, y;
    bool operator==(const GazePoint&) const = default;
};

struct Recording {
    FILE* stream;  // open file, or null while closed
    bool isOpen;
    int32_t referenceTime;   // origin of the due times, ms
    int32_t nextDueTime;     // due time of the next record; kEndOfRecording when none follows
    float sampleX, sampleY;  // current sample, pixels of the recorded screen
    // A record has been read since the file was opened: a loop that read
    // none (a broken header, a broken first record, no record) is not
    // opened again at its end, but only when its slide is shown again.
    bool recordRead;
    // A scanpath drawn over several ticks: the ticks that have drawn it
    // since the opening, and the vertex the next segment starts from.
    uint32_t scanpathTicks;
    GazePoint previous;
};
extern Recording recording;

constexpr int kOffscreenGaze = -500;
constexpr int32_t kEndOfRecording = -1;
constexpr int kNoPreviousPoint = -999;
constexpr int kScanpathPenWidth = 4;
constexpr COLORREF kScanpathColor = 0x00FF64FF;
// A scanpath segment that starts at a vertex with x at or below this is left out.
constexpr int kSegmentCutX = -900;

// Longest token and longest run of whitespace before one that the reader reads.
constexpr int kMaxTokenLength = 255;
constexpr int kMaxTokenGap = 4096;

// The work of reading and drawing, in units of a few nanoseconds (a byte of
// the file read, or a pixel of scanpath line drawn): each record read costs its
// bytes and kRecordWork, each scanpath segment also its length in pixels
// along its longer axis (at most the canvas's width and height together).
constexpr int64_t kRecordWork = 24;
// A tick's reading of a replay, and of a scanpath after its first tick:
// about 400 records of a recording, a tenth of a millisecond here and a
// half under the sanitizers.
constexpr int64_t kTickWork = 20000;
// A scanpath's later tick also stops when the tick counter has moved on,
// looked at after this many records.
constexpr int64_t kClockCheckRecords = 64;
// A scanpath's first tick, whose whole repaint of the slide shows what it
// drew: 100,000 records of up to 40 bytes and lines of up to 16 pixels on
// average fit in it.
constexpr int64_t kFirstScanpathWork = 100000 * (kRecordWork + 40 + 16);

// The work a tick may do, kTickWork and kFirstScanpathWork unless a test
// makes them small to see the later ticks with small files.
struct RecordingBudget {
    int64_t tickWork = kTickWork;
    int64_t firstScanpathWork = kFirstScanpathWork;
};
extern RecordingBudget recordingBudget;

// Opens the file named by activeSlide.recordingName and reads its header. A
// missing file or an empty name leaves the recording closed.
void openRecording();
void closeRecording();
// Closes an open recording and puts the record and the budget as the
// program starts them.
void resetRecording();
// The current sample converted to screen pixels by activeSlide.variant.
GazePoint toScreenPoint();
// A sample converted to screen pixels by a slide's variant.
GazePoint convertSample(float x, float y, int variant);
// Consumes the records that have fallen due, ends or restarts the recording
// at its end, and returns the current gaze.
GazePoint advanceReplay();
// Draws the recording into activeSlide.scanpathCanvas, as much as a tick's
// work allows: kFirstScanpathWork in the slide's first tick, which returns
// the last vertex drawn (none without one); kTickWork or the rest of the
// millisecond in each later one, which shows its new lines on the screen and
// returns none, the mouse leading the window. Once the recording is drawn
// and shown whole it closes it and sets activeSlide.replayMode to 0.
std::optional<GazePoint> drawScanpath();
// The work of a scanpath segment between two screen points on a canvas of
// this size, besides its record's.
int64_t segmentWork(GazePoint from, GazePoint to, int canvasWidth, int canvasHeight);

// How a recording is drawn as a scanpath: its records read, and the ticks
// that draw them (1: whole in the first tick; a few more show the last
// lines of a longer one), for tools that check one.
struct ScanpathPlan {
    int64_t records;
    int64_t ticks;
    bool operator==(const ScanpathPlan&) const = default;
};
// Reads the stream (just after its byte order mark) as drawScanpath would
// on a canvas of this size with this variant, without drawing.
ScanpathPlan planScanpath(FILE* stream, int variant, int canvasWidth, int canvasHeight);

// ---- The token reader, shared with tools that check recordings ------------------

enum TokenStatus {
    kTokenNumber,      // a number of the kind asked for
    kTokenEndOfFile,   // no token left
    kTokenNotANumber,  // a token that is not a number of that kind
    kTokenOutOfRange,  // a number too large for its kind
    kTokenTooLong,     // a token longer than kMaxTokenLength, read no further
    kTokenLongGap,     // more than kMaxTokenGap whitespace characters, read no further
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
// the reader's line. After kTokenTooLong or kTokenLongGap the stream stands
// where the reader stopped, inside the token or the whitespace.
TokenStatus readIntegerToken(FILE* stream, int32_t* value, TokenPlace* place);
TokenStatus readRealToken(FILE* stream, float* value, TokenPlace* place);
// The same rules for one token held in memory, without surrounding spaces.
TokenStatus parseInteger(const char* token, int32_t* value);
TokenStatus parseReal(const char* token, float* value);
