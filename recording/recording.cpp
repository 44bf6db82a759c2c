// recording.cpp - the recording reader, replay and scanpath drawing.
#include "recording/recording.h"

#include "engine/engine.h"
#include "platform/files.h"
#include "state/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <iterator>

Recording recording;
RecordingBudget recordingBudget;

namespace {

// One thread reads the file: the unlocked form of getc saves a lock a
// character.
int nextChar(FILE* stream) {
#ifdef _WIN32
    return _getc_nolock(stream);
#else
    return getc_unlocked(stream);
#endif
}

// Whitespace as C's isspace has it in the "C" locale, whatever the locale.
bool isSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Characters a byte of a token takes in a message: a NUL as \0, other
// control characters as \xNN.
size_t shownLength(unsigned char c) { return c == 0 ? 2 : c < 0x20 || c == 0x7F ? 4 : 1; }

// The token's text for messages, cut to fit with "..." when it is long.
void describeToken(const char* token, size_t n, bool cut, TokenPlace* place) {
    size_t total = 0;
    for (size_t i = 0; i < n; ++i) total += shownLength((unsigned char)token[i]);
    size_t room = sizeof place->text - 1;
    if (cut || total > room) {
        cut = true;
        room -= 3;
    }
    size_t out = 0;
    for (size_t i = 0; i < n; ++i) {
        unsigned char c = (unsigned char)token[i];
        size_t length = shownLength(c);
        if (out + length > room) break;
        if (c == 0) std::memcpy(place->text + out, "\\0", 2);
        else if (length == 4) std::snprintf(place->text + out, 5, "\\x%02X", c);
        else place->text[out] = char(c);
        out += length;
    }
    std::memcpy(place->text + out, cut ? "..." : "", cut ? 4 : 1);
}

// Reads the next whitespace-separated token into `token` (kMaxTokenLength + 1
// bytes): kTokenNumber when one is there to parse, kTokenEndOfFile, or the
// limit it stopped at. A token with a NUL in it comes back empty (not a
// number). `bytes` (may be null) counts the characters read.
TokenStatus readToken(FILE* stream, char* token, TokenPlace* place, int64_t* bytes) {
    TokenPlace ignored = {0, ""};
    if (!place) place = &ignored;
    int64_t unused = 0;
    if (!bytes) bytes = &unused;
    int gap = 0;
    int c;
    while ((c = nextChar(stream)) != EOF && isSpace(c)) {
        if (c == '\n') ++place->line;
        if (++gap > kMaxTokenGap) {
            *bytes += gap;
            place->text[0] = '\0';
            return kTokenLongGap;
        }
    }
    *bytes += gap;
    if (c == EOF) return kTokenEndOfFile;
    int n = 0;
    bool hasNul = false;
    while (c != EOF && !isSpace(c)) {
        if (n == kMaxTokenLength) {
            *bytes += n + 1;
            if (place != &ignored) describeToken(token, size_t(n), true, place);
            return kTokenTooLong;
        }
        token[n++] = char(c);
        hasNul |= c == 0;
        c = nextChar(stream);
    }
    *bytes += n;
    // Leave the separator for the next call, so that its line is counted.
    if (c != EOF) std::ungetc(c, stream);
    token[n] = '\0';
    if (place != &ignored) describeToken(token, size_t(n), false, place);
    if (hasNul) token[0] = '\0';
    return kTokenNumber;
}

bool isDigitIn(char c, int base) {
    if (base == 16) return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    if (base == 8) return c >= '0' && c <= '7';
    return c >= '0' && c <= '9';
}

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return c - 'A' + 10;
}

// Converts a double to a 32-bit integer cutting toward zero, values beyond
// the range taken as its ends (a plain conversion of those is undefined).
int truncToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_MAX;
    if (v <= -2147483648.0) return INT32_MIN;
    return int(v);
}

TokenStatus readInteger(FILE* stream, int32_t* value, TokenPlace* place, int64_t* bytes) {
    char token[kMaxTokenLength + 1];
    TokenStatus status = readToken(stream, token, place, bytes);
    return status == kTokenNumber ? parseInteger(token, value) : status;
}

TokenStatus readReal(FILE* stream, float* value, TokenPlace* place, int64_t* bytes) {
    char token[kMaxTokenLength + 1];
    TokenStatus status = readToken(stream, token, place, bytes);
    return status == kTokenNumber ? parseReal(token, value) : status;
}

// Reads the next record; `work` grows by what it cost. A broken or missing
// record ends the recording where it is.
bool readRecord(int64_t* work) {
    float x, y, ignored;
    int32_t next;
    FILE* f = recording.stream;
    *work += kRecordWork;
    if (readReal(f, &x, nullptr, work) != kTokenNumber || readReal(f, &y, nullptr, work) != kTokenNumber ||
        readReal(f, &ignored, nullptr, work) != kTokenNumber || readInteger(f, &next, nullptr, work) != kTokenNumber) {
        recording.nextDueTime = kEndOfRecording;
        return false;
    }
    recording.sampleX = x;
    recording.sampleY = y;
    recording.nextDueTime = next;
    recording.recordRead = true;
    return true;
}

// Roughly log10 of the magnitude of a real that passed the syntax check:
// below 0 for numbers under 1, saturating for absurd exponents.
int64_t decimalExponent(const char* p, const char* end) {
    if (*p == '-') ++p;
    int64_t e = 0;
    bool seen = false;  // a non-zero digit
    bool point = false;
    for (; p < end && *p != 'e' && *p != 'E'; ++p) {
        if (*p == '.') {
            point = true;
            continue;
        }
        if (!seen && *p == '0') {
            if (point) --e;
            continue;
        }
        if (!seen) {
            seen = true;
            if (point) --e;
        } else if (!point) {
            ++e;
        }
    }
    if (!seen) return -1;  // zero
    if (p < end) {
        ++p;
        bool negative = *p == '-';
        if (*p == '+' || *p == '-') ++p;
        int64_t exponent = 0;
        for (; p < end; ++p) exponent = std::min<int64_t>(exponent * 10 + (*p - '0'), int64_t(1) << 40);
        e += negative ? -exponent : exponent;
    }
    return e;
}

}  // namespace

TokenStatus parseInteger(const char* token, int32_t* value) {
    const char* p = token;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int base = 10;
    if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p += 2;
    } else if (p[0] == '0') {
        base = 8;
    }
    if (!*p) return kTokenNotANumber;
    // Magnitudes up to 2^31 (for -2^31); anything larger is out of range.
    uint64_t magnitude = 0;
    bool overflow = false;
    for (; *p; ++p) {
        if (!isDigitIn(*p, base)) return kTokenNotANumber;
        magnitude = magnitude * uint64_t(base) + uint64_t(digitValue(*p));
        if (magnitude > (uint64_t(1) << 31)) {
            overflow = true;
            magnitude = uint64_t(1) << 32;  // stays too large, never wraps
        }
    }
    if (overflow || magnitude > (negative ? (uint64_t(1) << 31) : uint64_t(INT32_MAX))) return kTokenOutOfRange;
    *value = negative ? int32_t(-int64_t(magnitude)) : int32_t(magnitude);
    return kTokenNumber;
}

TokenStatus parseReal(const char* token, float* value) {
    // Syntax first: [sign] digits [. digits] [e [sign] digits], with at least
    // one digit before the exponent. No inf, nan or hexadecimal forms.
    const char* p = token;
    if (*p == '+' || *p == '-') ++p;
    const char* number = token[0] == '+' ? token + 1 : token;
    int digits = 0;
    while (*p >= '0' && *p <= '9') ++p, ++digits;
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') ++p, ++digits;
    }
    if (digits == 0) return kTokenNotANumber;
    if (*p == 'e' || *p == 'E') {
        ++p;
        if (*p == '+' || *p == '-') ++p;
        if (!(*p >= '0' && *p <= '9')) return kTokenNotANumber;
        while (*p >= '0' && *p <= '9') ++p;
    }
    if (*p) return kTokenNotANumber;
    // Rounded straight to single precision, independent of the locale.
    float v = 0;
    std::from_chars_result r = std::from_chars(number, p, v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Beyond single precision: too small to represent is zero (or the
        // nearest subnormal), as the C library reads it; too large is out
        // of range.
        if (decimalExponent(number, p) >= 0) return kTokenOutOfRange;
        double small = 0;
        std::from_chars(number, p, small, std::chars_format::general);
        v = float(small);
        if (number[0] == '-' && v == 0) v = -0.0f;
    } else if (r.ec != std::errc() || r.ptr != p) {
        return kTokenNotANumber;
    }
    *value = v;
    return kTokenNumber;
}

TokenStatus readIntegerToken(FILE* stream, int32_t* value, TokenPlace* place) {
    return readInteger(stream, value, place, nullptr);
}

TokenStatus readRealToken(FILE* stream, float* value, TokenPlace* place) {
    return readReal(stream, value, place, nullptr);
}

TextEncoding readByteOrderMark(FILE* stream) {
    unsigned char b[4] = {1, 1, 1, 1};
    size_t n = std::fread(b, 1, sizeof b, stream);
    TextEncoding encoding = kTextPlain;
    long skip = 0;
    if (n >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                   (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF))) {
        encoding = kTextUtf32;
        skip = 4;
    } else if (n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
        encoding = kTextUtf8;
        skip = 3;
    } else if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        encoding = kTextUtf16;
        skip = 2;
    }
    std::fseek(stream, skip, SEEK_SET);
    return encoding;
}

namespace {

// The tiles of the canvas that a scanpath's later ticks drew on and the
// screen does not show yet: the lines reach the screen as copies of these,
// not of the box around them, which for a path of saccades is most of the
// screen, and a tick shows a few of them, so that what it hands to the
// display stays small however fast the path is drawn.
constexpr int kTileSize = 32;
// Canvases are at most 16384 pixels a side, as the platform's bitmaps.
constexpr int kTileLines = 16384 / kTileSize;
constexpr int kTileWords = (kTileLines + 63) / 64;
// Pixels around a line's middle that its pen covers, and one more.
constexpr int kPenReach = kScanpathPenWidth / 2 + 1;

struct DrawnTiles {
    uint64_t rows[kTileLines][kTileWords];  // bit x of row y: tile (x, y)
    int firstRow, lastRow;                  // the rows marked; none while firstRow > lastRow
    int nextRow;                            // where the next tick starts showing them
};
DrawnTiles drawnTiles = {{}, kTileLines, -1, 0};

bool tileMarked(const uint64_t* row, int x) { return row[x / 64] >> (x % 64) & 1; }

// Tiles a tick shows: 16,384 pixels of the canvas.
constexpr int kTilesPerTick = 16;

void markTiles(double left, double top, double right, double bottom, int width, int height) {
    width = std::min(width, kTileLines * kTileSize);
    height = std::min(height, kTileLines * kTileSize);
    int x0 = int(std::max(0.0, std::floor(left))), y0 = int(std::max(0.0, std::floor(top)));
    int x1 = int(std::min(width - 1.0, std::ceil(right))), y1 = int(std::min(height - 1.0, std::ceil(bottom)));
    if (x0 > x1 || y0 > y1) return;
    DrawnTiles& t = drawnTiles;
    for (int y = y0 / kTileSize; y <= y1 / kTileSize; ++y)
        for (int x = x0 / kTileSize; x <= x1 / kTileSize; ++x) t.rows[y][x / 64] |= uint64_t(1) << (x % 64);
    t.firstRow = std::min(t.firstRow, y0 / kTileSize);
    t.lastRow = std::max(t.lastRow, y1 / kTileSize);
}

// Marks the tiles a line of the pen covers on a canvas of this size: the
// part of it on the canvas, in pieces no longer than a tile.
void markLine(GazePoint from, GazePoint to, int width, int height) {
    if (width <= 0 || height <= 0) return;
    double ax = from.x, ay = from.y, dx = double(to.x) - ax, dy = double(to.y) - ay;
    // Liang and Barsky's clip to the canvas and the pen's reach around it.
    double t0 = 0, t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {ax + kPenReach, width - 1 + kPenReach - ax, ay + kPenReach, height - 1 + kPenReach - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0) return;
            continue;
        }
        double t = q[i] / p[i];
        if (p[i] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
    }
    if (t0 > t1) return;
    double length = std::max(std::fabs(dx), std::fabs(dy)) * (t1 - t0);
    int pieces = std::max(1, int(std::ceil(length / kTileSize)));
    for (int i = 0; i < pieces; ++i) {
        double s0 = t0 + (t1 - t0) * i / pieces, s1 = t0 + (t1 - t0) * (i + 1) / pieces;
        double x0 = ax + dx * s0, x1 = ax + dx * s1, y0 = ay + dy * s0, y1 = ay + dy * s1;
        markTiles(std::min(x0, x1) - kPenReach, std::min(y0, y1) - kPenReach, std::max(x0, x1) + kPenReach,
                  std::max(y0, y1) + kPenReach, width, height);
    }
}

// Shows up to `limit` of the marked tiles, runs of them a row at a time from
// the row where the last tick stopped on, and forgets them.
void showDrawnTiles(Canvas canvas, int width, int height, int limit) {
    DrawnTiles& t = drawnTiles;
    if (t.firstRow > t.lastRow) return;
    RECT boxes[64];
    int count = 0, shown = 0;
    const int span = t.lastRow - t.firstRow + 1;
    int y = std::clamp(t.nextRow, t.firstRow, t.lastRow);
    for (int k = 0; k < span && shown < limit; ++k, y = y == t.lastRow ? t.firstRow : y + 1) {
        uint64_t* row = t.rows[y];
        for (int x = 0; x < kTileLines && shown < limit; ++x) {
            if (!tileMarked(row, x)) continue;
            int end = x;
            for (; end < kTileLines && shown < limit && tileMarked(row, end); ++end, ++shown)
                row[end / 64] &= ~(uint64_t(1) << (end % 64));
            boxes[count++] = {x * kTileSize, y * kTileSize, std::min(end * kTileSize, width),
                              std::min((y + 1) * kTileSize, height)};
            if (count == int(std::size(boxes))) {
                repaintCanvasRects(canvas, boxes, count);
                count = 0;
            }
            x = end;
        }
    }
    if (count) repaintCanvasRects(canvas, boxes, count);
    t.nextRow = y;
    for (int r = t.firstRow; r <= t.lastRow; ++r)
        for (int w = 0; w < kTileWords; ++w)
            if (t.rows[r][w]) return;
    t.firstRow = kTileLines;
    t.lastRow = -1;
}

// Forgets the marked tiles, as a new recording starts.
void forgetDrawnTiles() {
    DrawnTiles& t = drawnTiles;
    for (int r = t.firstRow; r <= t.lastRow; ++r) std::fill(t.rows[r], t.rows[r] + kTileWords, 0);
    t.firstRow = kTileLines;
    t.lastRow = -1;
    t.nextRow = 0;
}

}  // namespace

void openRecording() {
    // Opened again without a close (a caller's slip): the old stream goes
    // first, so that a failed open never leaves isOpen with no stream.
    if (recording.isOpen) closeRecording();
    recording.sampleX = recording.sampleY = float(kOffscreenGaze);
    recording.recordRead = false;
    recording.scanpathTicks = 0;
    recording.previous = {kNoPreviousPoint, kNoPreviousPoint};
    forgetDrawnTiles();
    const char* name = activeSlide.recordingName;
    if (!name[0]) return;
    recording.stream = openRegularStream(name, nullptr);
    if (!recording.stream) return;
    recording.isOpen = true;
    FILE* f = recording.stream;
    TextEncoding encoding = readByteOrderMark(f);
    if (encoding == kTextUtf16 || encoding == kTextUtf32 ||
        readIntegerToken(f, &recording.referenceTime, nullptr) != kTokenNumber ||
        readIntegerToken(f, &recording.nextDueTime, nullptr) != kTokenNumber)
        recording.nextDueTime = kEndOfRecording;
}

void closeRecording() {
    if (recording.isOpen) std::fclose(recording.stream);
    recording.stream = nullptr;
    recording.isOpen = false;
    recording.sampleX = recording.sampleY = float(kOffscreenGaze);
}

void resetRecording() {
    if (recording.isOpen) closeRecording();
    recording = Recording();
    recordingBudget = RecordingBudget();
}

GazePoint convertSample(float sampleX, float sampleY, int variant) {
    double x = sampleX, y = sampleY;
    switch (variant) {
    case 2: return {truncToInt(x * 1.25 + 0.5), truncToInt(y * 1.25 + 0.5)};
    case 3: return {truncToInt(x * 1.25 + 25.5), truncToInt(y * 1.25 + 0.5)};
    default: return {truncToInt(x + 0.5), truncToInt(y + 0.5)};
    }
}

GazePoint toScreenPoint() { return convertSample(recording.sampleX, recording.sampleY, activeSlide.variant); }

GazePoint advanceReplay() {
    if (recording.isOpen) {
        // Differences modulo 2^32, so that the replay runs on across the
        // wrap of the tick counter; -1 never enters the comparison. Records
        // due past the tick's work wait for the next tick.
        int64_t work = 0;
        while (work < recordingBudget.tickWork && recording.nextDueTime != kEndOfRecording &&
               uint32_t(recording.nextDueTime) - uint32_t(recording.referenceTime) <
                   uint32_t(GetTickCount()) - flicker.slideStartTime)
            readRecord(&work);
    }
    if (recording.isOpen && recording.nextDueTime == kEndOfRecording) {
        bool again = activeSlide.replayMode == kReplayLoop && recording.recordRead;
        closeRecording();
        if (again) {
            openRecording();
            flicker.slideStartTime = GetTickCount();
        }
    }
    return toScreenPoint();
}

int64_t segmentWork(GazePoint from, GazePoint to, int canvasWidth, int canvasHeight) {
    int64_t dx = std::llabs(int64_t(to.x) - from.x), dy = std::llabs(int64_t(to.y) - from.y);
    return std::min(std::max(dx, dy), int64_t(canvasWidth) + canvasHeight);
}

std::optional<GazePoint> drawScanpath() {
    Recording& r = recording;
    const bool firstTick = r.scanpathTicks++ == 0;
    const int64_t budget = firstTick ? recordingBudget.firstScanpathWork : recordingBudget.tickWork;
    const int width = shell.canvasWidth, height = shell.canvasHeight;
    // A later tick first shows some of what the ticks before drew (before
    // the canvas is selected for drawing, as a bitmap is in one DC at a
    // time), then draws on until its work is done or its millisecond is over.
    if (!firstTick) showDrawnTiles(activeSlide.scanpathCanvas, width, height, kTilesPerTick);
    HDC screenDC = GetDC(nullptr);
    HDC memoryDC = CreateCompatibleDC(screenDC);
    HGDIOBJ previousBitmap = SelectObject(memoryDC, activeSlide.scanpathCanvas);
    HPEN pen = CreatePen(PS_SOLID, kScanpathPenWidth, kScanpathColor);
    SelectObject(memoryDC, pen);

    std::optional<GazePoint> last;
    int64_t work = 0, records = 0;
    const uint32_t tickStart = GetTickCount();
    while (r.isOpen && r.nextDueTime != kEndOfRecording && work < budget) {
        // A later tick also ends with its millisecond, on a machine too slow
        // for its work.
        if (!firstTick && ++records % kClockCheckRecords == 0 && GetTickCount() != tickStart) break;
        if (!readRecord(&work)) break;
        GazePoint p = toScreenPoint();
        if (r.previous.x > kSegmentCutX) {
            MoveToEx(memoryDC, r.previous.x, r.previous.y, nullptr);
            LineTo(memoryDC, p.x, p.y);
            work += segmentWork(r.previous, p, width, height);
            // The first tick's lines reach the screen with the slide's first
            // whole repaint; a later tick's in the ticks after it.
            if (!firstTick) markLine(r.previous, p, width, height);
        }
        r.previous = p;
        if (firstTick) last = p;
    }

    ReleaseDC(nullptr, screenDC);
    SelectObject(memoryDC, previousBitmap);
    DeleteDC(memoryDC);
    DeleteObject(pen);
    // The path is whole once it is drawn and shown.
    if ((!r.isOpen || r.nextDueTime == kEndOfRecording) && drawnTiles.firstRow > drawnTiles.lastRow) {
        closeRecording();
        activeSlide.replayMode = kReplayMouse;
    }
    return last;
}

ScanpathPlan planScanpath(FILE* stream, int variant, int canvasWidth, int canvasHeight) {
    ScanpathPlan plan = {0, 1};
    int32_t reference, next;
    if (readIntegerToken(stream, &reference, nullptr) != kTokenNumber ||
        readIntegerToken(stream, &next, nullptr) != kTokenNumber)
        return plan;
    GazePoint previous = {kNoPreviousPoint, kNoPreviousPoint};
    int64_t work = 0, budget = recordingBudget.firstScanpathWork;
    while (next != kEndOfRecording) {
        // The tick's budget is looked at before each record, as drawScanpath does.
        if (work >= budget) {
            ++plan.ticks;
            work = 0;
            budget = recordingBudget.tickWork;
        }
        float x, y, ignored;
        work += kRecordWork;
        if (readReal(stream, &x, nullptr, &work) != kTokenNumber ||
            readReal(stream, &y, nullptr, &work) != kTokenNumber ||
            readReal(stream, &ignored, nullptr, &work) != kTokenNumber ||
            readInteger(stream, &next, nullptr, &work) != kTokenNumber)
            break;
        ++plan.records;
        GazePoint p = convertSample(x, y, variant);
        if (previous.x > kSegmentCutX) work += segmentWork(previous, p, canvasWidth, canvasHeight);
        previous = p;
    }
    return plan;
}
