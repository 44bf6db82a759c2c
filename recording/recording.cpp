// recording.cpp - the recording reader, replay and scanpath drawing.
#include "recording/recording.h"

#include "platform/files.h"
#include "state/state.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

Recording recording;

namespace {

// Longer tokens are not numbers this reader takes.
constexpr size_t kMaxToken = 255;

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

// Reads the next whitespace-separated token; false at the end of the file.
// A token longer than kMaxToken or with a NUL in it comes back empty (not a
// number).
bool readToken(FILE* stream, char* token, TokenPlace* place) {
    TokenPlace ignored = {0, ""};
    if (!place) place = &ignored;
    int c;
    do {
        c = nextChar(stream);
        if (c == '\n') ++place->line;
    } while (c != EOF && isSpace(c));
    if (c == EOF) return false;
    size_t n = 0;
    bool tooLong = false, hasNul = false;
    while (c != EOF && !isSpace(c)) {
        if (n < kMaxToken) token[n++] = char(c);
        else tooLong = true;
        hasNul |= c == 0;
        c = nextChar(stream);
    }
    // Leave the separator for the next call, so that its line is counted.
    if (c != EOF) std::ungetc(c, stream);
    token[n] = '\0';
    if (place != &ignored) describeToken(token, n, tooLong, place);
    if (tooLong || hasNul) token[0] = '\0';
    return true;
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

bool readRecord() {
    float x, y, ignored;
    int32_t next;
    FILE* f = recording.stream;
    if (readRealToken(f, &x, nullptr) != kTokenNumber || readRealToken(f, &y, nullptr) != kTokenNumber ||
        readRealToken(f, &ignored, nullptr) != kTokenNumber || readIntegerToken(f, &next, nullptr) != kTokenNumber) {
        // A broken or missing record ends the recording where it is.
        recording.nextDueTime = kEndOfRecording;
        return false;
    }
    recording.sampleX = x;
    recording.sampleY = y;
    recording.nextDueTime = next;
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
    char token[kMaxToken + 1];
    if (!readToken(stream, token, place)) return kTokenEndOfFile;
    return parseInteger(token, value);
}

TokenStatus readRealToken(FILE* stream, float* value, TokenPlace* place) {
    char token[kMaxToken + 1];
    if (!readToken(stream, token, place)) return kTokenEndOfFile;
    return parseReal(token, value);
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
}

GazePoint toScreenPoint() {
    double x = recording.sampleX, y = recording.sampleY;
    switch (activeSlide.variant) {
    case 2: return {truncToInt(x * 1.25 + 0.5), truncToInt(y * 1.25 + 0.5)};
    case 3: return {truncToInt(x * 1.25 + 25.5), truncToInt(y * 1.25 + 0.5)};
    default: return {truncToInt(x + 0.5), truncToInt(y + 0.5)};
    }
}

GazePoint advanceReplay() {
    if (recording.isOpen) {
        // Differences modulo 2^32, so that the replay runs on across the
        // wrap of the tick counter; -1 never enters the comparison.
        while (recording.nextDueTime != kEndOfRecording &&
               uint32_t(recording.nextDueTime) - uint32_t(recording.referenceTime) <
                   uint32_t(GetTickCount()) - flicker.slideStartTime)
            readRecord();
    }
    if (recording.isOpen && recording.nextDueTime == kEndOfRecording) {
        closeRecording();
        if (activeSlide.replayMode == kReplayLoop) {
            openRecording();
            flicker.slideStartTime = GetTickCount();
        }
    }
    return toScreenPoint();
}

std::optional<GazePoint> drawScanpath() {
    HDC screenDC = GetDC(nullptr);
    HDC memoryDC = CreateCompatibleDC(screenDC);
    HGDIOBJ previousBitmap = SelectObject(memoryDC, activeSlide.scanpathCanvas);
    HPEN pen = CreatePen(PS_SOLID, kScanpathPenWidth, kScanpathColor);
    SelectObject(memoryDC, pen);

    GazePoint previous = {kNoPreviousPoint, kNoPreviousPoint};
    std::optional<GazePoint> last;
    while (recording.isOpen && recording.nextDueTime != kEndOfRecording) {
        if (!readRecord()) break;
        GazePoint p = toScreenPoint();
        if (previous.x > kSegmentCutX) {
            MoveToEx(memoryDC, previous.x, previous.y, nullptr);
            LineTo(memoryDC, p.x, p.y);
        }
        previous = p;
        last = p;
    }

    ReleaseDC(nullptr, screenDC);
    SelectObject(memoryDC, previousBitmap);
    DeleteDC(memoryDC);
    DeleteObject(pen);
    closeRecording();
    activeSlide.replayMode = kReplayMouse;
    return last;
}
