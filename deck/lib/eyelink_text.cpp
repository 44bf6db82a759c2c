// eyelink_text.cpp - EDF2ASC sample lines as gaze samples.
#include "deck/lib/eyelink_text.h"

#include "deck/lib/export_rows.h"

#include <cstring>
#include <string_view>

namespace {

// Tokens read of a line: time, two eyes' x, y and pupil, and what tells
// the flags apart from values.
constexpr size_t kMaxTokens = 16;
// Lines looked at to tell EyeLink text from a CSV export.
constexpr int kLinesToTell = 200;

// The views point into the text given to tokensOf, which must outlive them.
struct Tokens {
    std::string_view token[kMaxTokens];
    size_t count;
};

// A carriage return counts as space, so a line that ends in CR LF gives no stray last token.
bool space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

const char* lineEnd(const char* p, const char* end) {
    const char* e = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    return e ? e : end;
}

Tokens tokensOf(const char* p, const char* e) {
    Tokens t = {};
    while (p < e && t.count < kMaxTokens) {
        while (p < e && space(*p)) ++p;
        if (p >= e) break;
        const char* start = p;
        while (p < e && !space(*p)) ++p;
        t.token[t.count++] = std::string_view(start, size_t(p - start));
    }
    return t;
}

bool number(std::string_view token, double* value) { return parseNumber(std::string(token), false, value); }

// Takes "." as a value so that a missing eye keeps its place among the columns; a flag token such
// as "..." is neither "." nor a number and ends the values.
bool isValueToken(std::string_view token) {
    double v;
    return token == "." || number(token, &v);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool isEventKeyword(std::string_view w) {
    for (const char* k : {"MSG", "START", "END", "SAMPLES", "EVENTS", "PRESCALER", "VPRESCALER", "PUPIL", "EFIX",
                          "SFIX", "ESACC", "SSACC", "EBLINK", "SBLINK", "INPUT", "BUTTON"})
        if (w == k) return true;
    return false;
}

// A line of samples only: its time, then values and flags, separated by
// white space.
bool isSampleLine(const Tokens& t, const char* p, const char* e) {
    // A comma or semicolon anywhere in the line points to a CSV export, even where its first
    // fields are numbers.
    if (t.count < 4 || std::memchr(p, ',', size_t(e - p)) || std::memchr(p, ';', size_t(e - p))) return false;
    double v;
    if (!number(t.token[0], &v)) return false;
    return isValueToken(t.token[1]) && isValueToken(t.token[2]) && isValueToken(t.token[3]);
}

// Which eyes a START or SAMPLES line names: 1 left, 2 right, 3 both.
int eyesNamed(const Tokens& t) {
    int eyes = 0;
    for (size_t i = 1; i < t.count; ++i) {
        if (t.token[i] == "LEFT") eyes |= 1;
        if (t.token[i] == "RIGHT") eyes |= 2;
    }
    return eyes;
}

// A MSG line's DISPLAY_COORDS (or GAZE_COORDS) left, top, right, bottom.
bool screenOf(const Tokens& t, const char* key, int* width, int* height) {
    // Four tokens must follow the key: in "MSG 100 DISPLAY_COORDS 0 0 1919 1079" it is token 2 of
    // 7, and 2 + 4 < 7 holds.
    for (size_t i = 1; i + 4 < t.count; ++i) {
        if (t.token[i] != key) continue;
        double c[4];
        for (int k = 0; k < 4; ++k)
            if (!number(t.token[i + 1 + size_t(k)], &c[k])) return false;
        // The right and bottom values are the last pixels themselves, hence the 1 added: 0 to 1919
        // is 1920 wide.
        double w = c[2] - c[0] + 1, h = c[3] - c[1] + 1;
        // A refused size leaves width and height as they were, so readDescription goes on to try
        // later messages.
        if (!(w >= 1 && w <= 16384 && h >= 1 && h <= 16384)) return false;
        *width = int(w + 0.5);
        *height = int(h + 0.5);
        return true;
    }
    return false;
}

struct Reading {
    int eyes;           // of the block: 1, 2 or 3; 0 unknown
    bool binocularSeen, monocularSeen;
    int monocularEye;   // the eye of monocular blocks, 0 unknown
    SampleClock clock;
    long double lastRaw;
    int displayWidth, displayHeight, gazeWidth, gazeHeight;
};

// A description line: the block's eyes, the screen, and data that is no gaze.
bool readDescription(const Tokens& t, int line, Reading* r, std::string* error) {
    std::string_view w = t.token[0];
    if (w == "START" || w == "SAMPLES") {
        // A line that names no eye leaves the ones known so far in force.
        if (int eyes = eyesNamed(t)) r->eyes = eyes;
    }
    if (w == "SAMPLES")
        for (size_t i = 1; i < t.count; ++i)
            if (t.token[i] == "HREF" || t.token[i] == "PUPIL") {
                *error = lineText(line) + ": the samples are " +
                         (t.token[i] == "HREF" ? std::string("HREF data (head-referenced angles)")
                                               : std::string("the camera's pupil positions")) +
                         ", not gaze on the screen: convert the EDF file again with edf2asc -sg";
                return false;
            }
    if (w == "MSG") {
        // The first usable message of each kind is kept: a width other than 0 stops the search.
        // The two are stored apart because describe prefers DISPLAY_COORDS, whichever came first.
        if (!r->displayWidth) screenOf(t, "DISPLAY_COORDS", &r->displayWidth, &r->displayHeight);
        if (!r->gazeWidth) screenOf(t, "GAZE_COORDS", &r->gazeWidth, &r->gazeHeight);
    }
    return true;
}

// x may already be overwritten when a missing y makes this false, so both count only on true.
bool pointAt(const Tokens& t, size_t at, double* x, double* y) {
    return at + 1 < t.count && number(t.token[at], x) && number(t.token[at + 1], y);
}

// A sample line into `in`; false with a message.
bool readSample(const Tokens& t, int line, const TrackerExportOptions& o, Reading* r, ExportSamples* in,
                TrackerExport* out, std::string* error) {
    ++out->rows;
    long double raw;
    if (!parseTime(std::string(t.token[0]), false, &raw)) {
        dropSample(&out->droppedTime, line, out);
        return true;
    }
    // The second of two samples of one time is half a millisecond later.
    long double time = raw;
    // Of the times 1000, 1000, 1001 the second becomes 1000.5. A third 1000 would find clock.last
    // at 1000.5 and take that time again rather than step on, so it cannot overtake 1001. Repeats
    // are told by lastRaw, since clock.last may be the shifted time.
    if (r->clock.any && raw == r->lastRaw) time = r->clock.last == raw ? raw + 0.5L : r->clock.last;
    r->lastRaw = raw;
    double offset;
    // The clock ticks before the coordinates are looked at, as the intervals cover dropped samples
    // as well.
    if (!clockTick(&r->clock, time, line, in, &offset, error)) return false;
    // Values run up to the first flag token: "1000 512.1 384.0 900 510.3 385.2 880 ....." has 6.
    size_t values = 0;
    while (1 + values < t.count && isValueToken(t.token[1 + values])) ++values;
    // The block's eyes decide when known, else the count does. Two eyes give x, y and pupil twice,
    // 6, and the optional velocities (4) and resolutions (2) keep it even; one eye's 3 become 5
    // with either and 7 with both, which is under 6 or odd.
    bool binocular = r->eyes ? r->eyes == 3 : values >= 6 && values % 2 == 0;
    double x, y, rx, ry;
    if (!binocular) {
        r->monocularSeen = true;
        // 0 when no line named the eye: the values cannot tell left from right, so the sample is
        // then taken whichever eye was asked for.
        int eye = r->eyes == 1 || r->eyes == 2 ? r->eyes : 0;
        if (eye) r->monocularEye = eye;
        int wanted = o.eye == kEyeLeft ? 1 : o.eye == kEyeRight ? 2 : 0;
        if (wanted && eye && wanted != eye) {
            *error = lineText(line) + ": the file records the " + (eye == 1 ? "left" : "right") +
                     " eye only: --eye " + (eye == 1 ? "left" : "right") + " takes it";
            return false;
        }
        if (!pointAt(t, 1, &x, &y)) {
            dropSample(&out->droppedCoordinates, line, out);
            return true;
        }
        in->samples.push_back({offset, x, y, line});
        return true;
    }
    r->binocularSeen = true;
    bool left = pointAt(t, 1, &x, &y), right = pointAt(t, 4, &rx, &ry);
    // From here on `left` says whether x and y hold a point to keep. The right eye replaces the
    // left when asked for, or when the left is missing and was not asked for. With both present,
    // 500 and 510 give 505. A missing left eye that was asked for passes both branches and is
    // dropped.
    if (o.eye == kEyeRight || (!left && o.eye != kEyeLeft)) {
        left = right;
        x = rx;
        y = ry;
    } else if (left && right && o.eye != kEyeLeft) {
        x = (x + rx) / 2;
        y = (y + ry) / 2;
    }
    if (!left) dropSample(&out->droppedCoordinates, line, out);
    else in->samples.push_back({offset, x, y, line});
    return true;
}

// The lines of what was taken, for the summary.
void describe(const TrackerExportOptions& o, const Reading& r, ExportSamples* in, TrackerExport* out) {
    FileFacts& f = in->facts;
    f.unit = kTimeMilliseconds;
    f.unitWhy = "EyeLink writes milliseconds";
    f.units = kUnitsPixels;
    f.unitsWhy = "EyeLink's gaze is in the screen's pixels";
    f.origin = kOriginTopLeft;
    if (r.displayWidth) {
        f.screenWidth = r.displayWidth;
        f.screenHeight = r.displayHeight;
        f.screenWhy = "from the DISPLAY_COORDS message";
    } else if (r.gazeWidth) {
        f.screenWidth = r.gazeWidth;
        f.screenHeight = r.gazeHeight;
        f.screenWhy = "from the GAZE_COORDS message";
    }
    out->guesses.push_back("Validity: missing samples (\".\": blinks, lost eyes) are dropped.");
    // One binocular sample is enough: a file that mixes both kinds of block is described as
    // binocular.
    if (r.binocularSeen)
        out->guesses.push_back(o.eye == kEyeLeft    ? "Eyes: the left eye's, as asked."
                               : o.eye == kEyeRight ? "Eyes: the right eye's, as asked."
                                                    : "Eyes: the mean of the left and right eyes, the one eye where "
                                                      "the other is missing; --eye left|right takes one.");
    else
        out->guesses.push_back(r.monocularEye ? std::string("Eyes: the ") + (r.monocularEye == 1 ? "left" : "right") +
                                                    " eye's, the one recorded."
                                              : "Eyes: the one eye recorded.");
}

}  // namespace

bool looksLikeEyeLinkText(const char* data, const char* end) {
    int lines = 0;
    for (const char* p = data; p < end && lines < kLinesToTell;) {
        const char* e = lineEnd(p, end);
        Tokens t = tokensOf(p, e);
        const char* next = e < end ? e + 1 : end;
        // Blank lines do not use up the quota of kLinesToTell; comments do.
        if (t.count == 0) {
            p = next;
            continue;
        }
        ++lines;
        char c = t.token[0][0];
        if (t.token[0].substr(0, 2) == "**") return true;
        if (isEventKeyword(t.token[0])) return true;
        if (c == '#' || c == ';' || c == '/') {
            p = next;
            continue;
        }
        // The first line that is neither: samples, or a CSV export's header.
        return isSampleLine(t, p, e);
    }
    return false;
}

bool readEyeLinkText(const char* data, const char* end, const TrackerExportOptions& o, ExportSamples* in,
                     TrackerExport* out, std::string* error) {
    if (!o.timeColumn.empty() || !o.xColumn.empty() || !o.yColumn.empty() || !o.validColumn.empty()) {
        *error = "is EyeLink text, which has no columns to name: leave out --time, --x, --y and --valid";
        return false;
    }
    out->format = "an EyeLink EDF2ASC text file";
    out->separator = 0;
    Reading r = {};
    int line = 1;
    // The step ++line runs on `continue` as well, so blank lines count and messages name the
    // file's own line numbers.
    for (const char* p = data; p < end; ++line) {
        const char* e = lineEnd(p, end);
        Tokens t = tokensOf(p, e);
        p = e < end ? e + 1 : end;
        if (t.count == 0) continue;
        char c = t.token[0][0];
        if (c == '*' || c == '#' || c == ';' || c == '/') {
            ++out->skippedLines;
        } else if (isDigit(c)) {
            if (!readSample(t, line, o, &r, in, out, error)) return false;
        } else {
            ++out->rows;
            ++out->notSamples;
            // Descriptions are read in the file's order, so a START or SAMPLES line sets the eyes
            // for the samples after it, until another one names others.
            if (isLetter(c) && !readDescription(t, line, &r, error)) return false;
        }
    }
    // Samples add to rows alone, other lines to both counts, so equal counts mean no sample; an
    // empty file, 0 and 0, ends here too.
    if (out->rows == out->notSamples) {
        *error = "holds no sample lines (lines that begin with a time): convert the EDF file with samples "
                 "(edf2asc without -e)";
        return false;
    }
    // There were lines that begin with a digit, but parseTime refused the first token of each, as
    // it does "12:30:01".
    if (!r.clock.any) {
        *error = "no sample line has a time that is a number";
        return false;
    }
    describe(o, r, in, out);
    return true;
}
