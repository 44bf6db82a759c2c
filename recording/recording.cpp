// recording.cpp - the recording reader, replay and scanpath drawing.
#include "recording/recording.h"

#include "engine/engine.h"
#include "platform/files.h"
#include "state/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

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

void openRecording() {
    recording.sampleX = recording.sampleY = float(kOffscreenGaze);
    recording.recordRead = false;
    recording.scanpathTicks = 0;
    recording.previous = {kNoPreviousPoint, kNoPreviousPoint};
    recording.hasVertex = false;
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
    HDC screenDC = GetDC(nullptr);
    HDC memoryDC = CreateCompatibleDC(screenDC);
    HGDIOBJ previousBitmap = SelectObject(memoryDC, activeSlide.scanpathCanvas);
    HPEN pen = CreatePen(PS_SOLID, kScanpathPenWidth, kScanpathColor);
    SelectObject(memoryDC, pen);

    // The box of what this tick drew, in 64 bits: vertices reach the ends of
    // the 32-bit range.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    int64_t work = 0;
    while (r.isOpen && r.nextDueTime != kEndOfRecording && work < budget) {
        if (!readRecord(&work)) break;
        GazePoint p = toScreenPoint();
        if (r.previous.x > kSegmentCutX) {
            MoveToEx(memoryDC, r.previous.x, r.previous.y, nullptr);
            LineTo(memoryDC, p.x, p.y);
            work += segmentWork(r.previous, p, shell.canvasWidth, shell.canvasHeight);
            left = std::min({left, int64_t(r.previous.x), int64_t(p.x)});
            right = std::max({right, int64_t(r.previous.x), int64_t(p.x)});
            top = std::min({top, int64_t(r.previous.y), int64_t(p.y)});
            bottom = std::max({bottom, int64_t(r.previous.y), int64_t(p.y)});
        }
        r.previous = p;
        r.lastVertex = p;
        r.hasVertex = true;
    }

    ReleaseDC(nullptr, screenDC);
    SelectObject(memoryDC, previousBitmap);
    DeleteDC(memoryDC);
    DeleteObject(pen);
    // The first tick's lines reach the screen with the slide's first whole
    // repaint; a later tick's are shown here, the pen's width around them.
    if (!firstTick && left <= right) {
        auto clamp = [](int64_t v) { return int(std::clamp<int64_t>(v, -kGazeLimit, kGazeLimit)); };
        repaintCanvasRect(activeSlide.scanpathCanvas, clamp(left - kScanpathPenWidth), clamp(top - kScanpathPenWidth),
                          clamp(right + kScanpathPenWidth), clamp(bottom + kScanpathPenWidth));
    }
    if (!r.isOpen || r.nextDueTime == kEndOfRecording) {
        closeRecording();
        activeSlide.replayMode = kReplayMouse;
    }
    if (!r.hasVertex) return std::nullopt;
    return r.lastVertex;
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
