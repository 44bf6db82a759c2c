// tracker_export.cpp - a tracker's export as a gaze track: the CSV or TSV
// reader, and the end that both readers share.
#include "deck/lib/tracker_export.h"

#include "cmdline/cmdline.h"
#include "deck/lib/deck_text.h"
#include "deck/lib/export_columns.h"
#include "deck/lib/export_rows.h"
#include "deck/lib/export_samples.h"
#include "deck/lib/eyelink_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Coordinates beyond this are taken for a tracker's error codes, not gaze.
constexpr double kMaxCoordinate = 1e6;
// The header must come within this many lines: metadata blocks are short.
constexpr int kMaxPreambleLines = 1000;
// Normalised data: this share of the samples within -0.5 to 1.5 (some run
// a little off the screen).
constexpr double kNormalisedShare = 0.99;
// More samples than this share beyond the screen is worth a warning.
constexpr double kOutsideShare = 0.01;

// Factor that turns a time in this unit into milliseconds; milliseconds and a unit still to be
// guessed both take the default of 1.
double millisecondsPer(TimeUnit unit) {
    switch (unit) {
    case kTimeSeconds: return 1000.0;
    case kTimeMicroseconds: return 0.001;
    case kTimeNanoseconds: return 0.000001;
    default: return 1.0;
    }
}

// The unit in which the median interval between samples comes nearest to
// 4 ms (250 Hz), in ratio: trackers sample at 30 to 2000 Hz.
TimeUnit guessUnit(double medianInterval) {
    // Needs an interval above zero, since the logarithm below has no finite value at 0;
    // chooseTimeUnit calls this only for a median above 0.
    TimeUnit best = kTimeMilliseconds;
    double bestDistance = 1e300;
    for (TimeUnit u : {kTimeSeconds, kTimeMilliseconds, kTimeMicroseconds, kTimeNanoseconds}) {
        // The logarithm makes twice too long and half too long count the same. A median of 8333 is
        // 8.333 ms as microseconds (distance 0.73), 8333 ms as milliseconds (7.6) and 0.0083 ms as
        // nanoseconds (6.2), so microseconds win.
        double distance = std::fabs(std::log(medianInterval * millisecondsPer(u) / 4.0));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = u;
        }
    }
    return best;
}

// A text the reader cannot take at all, or "".
std::string encodingProblem(const char* data, size_t size) {
    // Goes by the byte order mark, FF FE or FE FF. The casts matter: where char is signed, a byte
    // of 0xFF would compare as -1 and not match.
    if (size >= 2 && ((uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xFE) ||
                      (uint8_t(data[0]) == 0xFE && uint8_t(data[1]) == 0xFF)))
        return "the file is UTF-16 text; save it as UTF-8 (iconv -f UTF-16 -t UTF-8 converts it)";
    return "";
}

// Whether the first line that is not blank holds two whole numbers and
// nothing else: the header of a recording in the talk's own format.
bool isTalkRecording(const char* p, const char* end) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')) ++p;
    // "1920 1080" counts two and matches; "time,x,y" stops at its first letter, and "12.5 3" at
    // the point, which is no digit.
    int numbers = 0;
    while (p < end && *p != '\n') {
        if (*p == '-') ++p;
        const char* digits = p;
        while (p < end && *p >= '0' && *p <= '9') ++p;
        // No digit where a number should start: a letter, a comma, a point or a lone minus settles
        // that this is some other text.
        if (p == digits) return false;
        ++numbers;
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\r')) ++p;
    }
    return numbers == 2;
}

// ---- The lines before the header ----------------------------------------------------------

const char* lineEnd(const char* p, const char* end) {
    // A last line without a newline runs to the end of the data, so callers must check for end
    // before they step past the result.
    const char* e = static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
    return e ? e : end;
}

// The line as a copy without its newline and without carriage returns before it, so that CR LF
// files give the same text as LF ones.
std::string lineOf(const char* p, const char* end) {
    const char* e = lineEnd(p, end);
    while (e > p && e[-1] == '\r') --e;
    return std::string(p, size_t(e - p));
}

bool blank(const std::string& line) { return line.find_first_not_of(" \t\r") == std::string::npos; }

// "Recording resolution: 1280 x 1024": a key, a colon before any separator,
// then a space or the line's end.
bool isKeyValue(const std::string& line) {
    // The bound of 80 characters keeps a colon far along a line of text from making it a key.
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0 || colon > 80) return false;
    // A tab, comma or semicolon ahead of the colon means a row of columns, not a key. Without any
    // separator the search gives npos, which is larger than any colon's place, so the line passes.
    if (line.find_first_of("\t,;", 0) < colon) return false;
    // What follows the colon tells a key from a clock time: in "12:30:05" a digit comes next, so
    // the line is not taken for metadata.
    return colon + 1 == line.size() || line[colon + 1] == ' ' || line[colon + 1] == '\t';
}

// The first two whole numbers of a text, as a screen's size.
bool screenIn(const std::string& text, int* width, int* height) {
    // Any text may stand around and between the numbers: "1280 x 1024 px" gives 1280 and 1024. The
    // outputs are written only once both are found, so a failed call leaves them as they were.
    int values[2], found = 0;
    for (size_t i = 0; i < text.size() && found < 2;) {
        if (text[i] < '0' || text[i] > '9') {
            ++i;
            continue;
        }
        // The loop stops as soon as the value passes kMaxSizeSide, so a long run of digits cannot
        // overflow; the range check below then refuses it.
        long v = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && v <= kMaxSizeSide) v = v * 10 + (text[i++] - '0');
        // A decimal refuses the whole text; otherwise "1920.5" would be read as a screen of 1920
        // by 5.
        if (i < text.size() && text[i] == '.') return false;
        if (v < 1 || v > kMaxSizeSide) return false;
        values[found++] = int(v);
    }
    if (found < 2) return false;
    *width = values[0];
    *height = values[1];
    return true;
}

// What a metadata line tells: SMI's file, or the screen's size.
void readMetadata(const std::string& line, bool* smi, FileFacts* facts) {
    // Called for each line passed over on the way to the header. It only adds to what is known:
    // the flag is set but not cleared, and a line that tells nothing changes nothing.
    std::string text = line;
    size_t start = text.find_first_not_of("# \t");
    text = start == std::string::npos ? "" : text.substr(start);
    // The flag needs both the "##" at the very start of the line and "[iView]" as the first text
    // after the marks; planColumns is given it later.
    if (line.rfind("##", 0) == 0 && text.rfind("[iView]", 0) == 0) *smi = true;
    size_t colon = text.find(':');
    // The first screen size found stands; later lines cannot replace it.
    if (colon == std::string::npos || facts->screenWidth) return;
    std::string key;
    // Keys are compared in lower case and must match whole: "## Calibration Area: 1680 x 1050"
    // gives the key "calibration area" and a screen of 1680 by 1050.
    for (char c : text.substr(0, colon)) key += c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    key = trimmed(key);
    for (const char* k : {"calibration area", "recording resolution", "screen resolution", "display resolution"})
        if (key == k && screenIn(text.substr(colon + 1), &facts->screenWidth, &facts->screenHeight)) {
            // Quoted later in chooseScreen's line, so it is cut to 60 characters, and tabs become
            // spaces to keep it readable there.
            std::string said = trimmed(text.substr(0, 60));
            std::replace(said.begin(), said.end(), '\t', ' ');
            facts->screenWhy = "from \"" + said + "\"";
            return;
        }
}

// Where the header starts, its line counted from 1, its separator and the number of lines before
// it; the last flag is gathered from those lines by readMetadata.
struct HeaderPlace {
    const char* start;
    int line;
    char separator;
    size_t skipped;
    bool smi;
};

// The header: the first line of three columns or more, not all numbers,
// after blank lines, # lines, "key: value" lines and lines of fewer
// columns. False with a message.
bool findHeader(const char* data, const char* end, HeaderPlace* h, FileFacts* facts, std::string* error) {
    *h = {nullptr, 0, 0, 0, false};
    // The first line of a single column is remembered only for the message, in case no header
    // turns up.
    int line = 1, oneColumnLine = 0;
    std::string oneColumn;
    bool anything = false;
    for (const char* p = data; p < end && line <= kMaxPreambleLines; ++line) {
        const char* next = lineEnd(p, end);
        std::string text = lineOf(p, end);
        char separator = lineSeparator(p, end);
        // The blank test must come first: on an empty line the search for the first character
        // gives npos, which is no valid index.
        bool meta = blank(text) || text[text.find_first_not_of(" \t")] == '#' || isKeyValue(text);
        anything |= !blank(text);
        if (!meta && separator) {
            // The candidate line is split by the same reader that takes the data rows, so quoted
            // names count as fields just as they will when readCsv reads the header again.
            RowReader r = rowReader(p, end, line, separator);
            TextRow row;
            nextRow(r, &row);
            bool named = false;
            double v;
            // One field that is neither empty nor a number is enough to make a header. Decimal
            // commas are allowed here, so "12,5" in a file of semicolons counts as a number, not a
            // name.
            for (const std::string& f : row.fields) named |= !trimmed(f).empty() && !parseNumber(f, true, &v);
            // Three columns are the least that can hold a time, an x and a y.
            if (row.fields.size() >= 3 && named) {
                *h = {p, line, separator, size_t(line - 1), h->smi};
                return true;
            }
            // Enough columns but no name among them: the data has begun without a header, so the
            // search ends here instead of taking some later row with text in it for the header.
            if (row.fields.size() >= 3) {
                *error = lineText(line) + " holds numbers where the header's column names should be: the export "
                                          "needs a header row (time, x, y, ...)";
                return false;
            }
        }
        // Lines of two columns are read for metadata too, not only those in the "key: value" form.
        if (meta || separator) readMetadata(text, &h->smi, facts);
        if (!meta && !separator && !oneColumnLine) {
            oneColumnLine = line;
            oneColumn = trimmed(text);
        }
        // Past the newline, or to the end when the last line has none, which also ends the loop.
        p = next < end ? next + 1 : end;
    }
    // The message follows from what was seen: nothing but blank lines, else a line of one column
    // (most likely a header with another separator), else metadata alone. The last one tells
    // whether the line limit or the end of the file stopped the search.
    if (!anything) *error = "the file is empty: it needs a header row and a row a sample";
    else if (oneColumnLine)
        *error = lineText(oneColumnLine) + ": the header has one column (\"" + oneColumn.substr(0, 80) +
                 "\"); the columns must be separated by tabs, commas or semicolons";
    else
        *error = std::string(line > kMaxPreambleLines ? "no line of the first " + std::to_string(kMaxPreambleLines)
                                                      : std::string("no line")) +
                 " is a header row (three columns or more, separated by tabs, commas or semicolons), only "
                 "metadata (# lines, key: value)";
    return false;
}

// ---- The rows -----------------------------------------------------------------------------

// A row's field, or "" beyond its last.
const std::string& fieldOf(const TextRow& row, int column) {
    // Static, so that a reference to it stays good after the return. Rows may be shorter than the
    // header, and a column that was not found has a negative number; both read as an empty field.
    static const std::string empty;
    return column >= 0 && size_t(column) < row.fields.size() ? row.fields[size_t(column)] : empty;
}

std::string loweredTrim(const std::string& s) {
    std::string t = trimmed(s);
    for (char& c : t) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
    return t;
}

// Words are judged alike for each kind of column; the kind matters for numbers only. An empty
// field, or text that is neither a known word nor a number, is not valid.
bool validValue(const std::string& field, ValidityKind kind, bool decimalComma) {
    std::string v = loweredTrim(field);
    if (v == "valid" || v == "true" || v == "yes") return true;
    if (v == "invalid" || v == "false" || v == "no" || v.empty()) return false;
    double n;
    if (!parseNumber(v, decimalComma, &n)) return false;
    // The two kinds read numbers in opposite ways: a 0 is good as a code (0 and 1 pass, 2 and up
    // fail) but bad as a flag, where any number other than 0 passes.
    return kind == kValidityTobiiCode ? n <= 1 : n != 0;
}

// The order counts: when both eyes fail, gazeOf reports the state with the higher value, so
// invalid goes before lost, and lost before missing.
enum PointState { kPointOk, kPointMissing, kPointLost, kPointInvalid };

// The coordinates mean something only when the state is kPointOk; they are 0 otherwise.
struct Point {
    PointState state;
    double x, y;
};

Point pointOf(const TextRow& row, const ColumnPlan& p, const GazeColumns& g, bool decimalComma) {
    // With several validity columns one that says valid is enough; with none the test is skipped.
    if (!g.validity.empty()) {
        bool valid = false;
        for (const ValidityColumn& v : g.validity) valid |= validValue(fieldOf(row, v.column), v.kind, decimalComma);
        if (!valid) return {kPointInvalid, 0, 0};
    }
    // Digit 0 judges the whole status, where anything but 0 is bad; digit 1 looks for a 2 in the
    // tens, any other for a 2 in the units. A status of 20 is thus bad for digit 1 (20 / 10 % 10
    // is 2) and good for the units (20 % 10 is 0). A status that is no number leaves the decision
    // to the coordinates.
    if (g.statusDigit >= 0) {
        double s;
        if (parseNumber(fieldOf(row, p.status), decimalComma, &s)) {
            long status = long(s);
            bool bad = g.statusDigit == 0 ? status != 0 : g.statusDigit == 1 ? status / 10 % 10 == 2 : status % 10 == 2;
            if (bad) return {kPointInvalid, 0, 0};
        }
    }
    Point pt = {kPointOk, 0, 0};
    if (!parseNumber(fieldOf(row, g.x), decimalComma, &pt.x) || !parseNumber(fieldOf(row, g.y), decimalComma, &pt.y))
        return {kPointMissing, 0, 0};
    // Both must be 0: a point on the screen's edge with only one coordinate at 0 is kept.
    if (p.zeroIsLost && pt.x == 0 && pt.y == 0) return {kPointLost, 0, 0};
    return pt;
}

// The row's gaze: the one point, or the mean of both eyes' (or the one
// that is there).
Point gazeOf(const TextRow& row, const ColumnPlan& p, bool decimalComma) {
    // The second set of columns is looked at only when the plan asks for the mean. Eyes at x 500
    // and 510 give 505; if one eye fails, the other's point is used unchanged.
    Point a = pointOf(row, p, p.gaze[0], decimalComma);
    if (!p.mean) return a;
    Point b = pointOf(row, p, p.gaze[1], decimalComma);
    if (a.state == kPointOk && b.state == kPointOk) return {kPointOk, (a.x + b.x) / 2, (a.y + b.y) / 2};
    if (a.state == kPointOk) return a;
    if (b.state == kPointOk) return b;
    return a.state > b.state ? a : b;
}

// Whether the row is a message, an event or another sensor's.
bool notASample(const TextRow& row, const ColumnPlan& p) {
    // An empty type or sensor field does not rule a row out; only a value that names something
    // else does.
    if (p.type >= 0) {
        std::string type = loweredTrim(fieldOf(row, p.type));
        if (!type.empty() && type != "smp") return true;
    }
    if (p.sensor >= 0) {
        std::string sensor = loweredTrim(fieldOf(row, p.sensor));
        if (!sensor.empty() && sensor != "eye tracker") return true;
    }
    // Text in an event column is not enough: some rows carry both an event and gaze, and those
    // stay samples. The row is passed over only if the coordinate fields of each eye in use are
    // empty as well.
    bool event = false;
    for (int c : p.events) event |= !trimmed(fieldOf(row, c)).empty();
    if (!event) return false;
    for (int g = 0; g < (p.mean ? 2 : 1); ++g)
        if (!trimmed(fieldOf(row, p.gaze[g].x)).empty() || !trimmed(fieldOf(row, p.gaze[g].y)).empty()) return false;
    return true;
}

// What is read of the rows beyond the samples.
struct RowsRead {
    SampleClock clock;
    std::string firstTimeText;  // the time field of the first sample row
    // Stays 0 until a sample row is seen, which readCsv uses to tell a file of events from one
    // whose times cannot be read.
    int firstSampleLine;
};

// One sample row into `in`; false with a message when time goes backwards.
bool readSampleRow(const TextRow& row, const ColumnPlan& p, const TrackerExportOptions& o, bool decimalComma,
                   ExportSamples* in, TrackerExport* out, RowsRead* read, std::string* error) {
    // Noted before the time is parsed, so that the message about unreadable times can quote what
    // the field really holds.
    if (!read->firstSampleLine) {
        read->firstSampleLine = row.line;
        read->firstTimeText = trimmed(fieldOf(row, p.time));
    }
    // Read as long double and made a double only after the first time is subtracted in clockTick,
    // so that long time stamps keep their small differences where long double is the wider type.
    long double time;
    double t;
    // A dropped sample is counted and still returns true; only time running backwards ends the
    // reading.
    if (!parseTime(fieldOf(row, p.time), decimalComma, &time)) {
        dropSample(&out->droppedTime, row.line, out);
        return true;
    }
    // The clock ticks before the sample is judged, so rows dropped below still count for the order
    // of times and for the median interval. Were they left out, long blinks would show up as gaps
    // in the spacing.
    if (!clockTick(&read->clock, time, row.line, in, &t, error)) return false;
    double value;
    // Written so that a confidence that cannot be read drops the sample too; one equal to the
    // minimum is kept.
    if (p.confidence >= 0 &&
        !(parseNumber(fieldOf(row, p.confidence), decimalComma, &value) && value >= o.minConfidence)) {
        dropSample(&out->droppedLowConfidence, row.line, out);
        return true;
    }
    // Any text at all in the blink column marks the sample as taken during a blink, whatever it
    // says; an empty field in the worn column counts as not worn.
    if ((p.worn >= 0 && !validValue(fieldOf(row, p.worn), kValidityFlag, decimalComma)) ||
        (p.blink >= 0 && !trimmed(fieldOf(row, p.blink)).empty())) {
        dropSample(&out->droppedInvalid, row.line, out);
        return true;
    }
    Point g = gazeOf(row, p, decimalComma);
    // Each way to fail has its own counter, and finishExport builds its message from them when
    // nothing is left.
    switch (g.state) {
    case kPointInvalid: dropSample(&out->droppedInvalid, row.line, out); break;
    case kPointLost: dropSample(&out->droppedLost, row.line, out); break;
    case kPointMissing: dropSample(&out->droppedCoordinates, row.line, out); break;
    case kPointOk: in->samples.push_back({t, g.x, g.y, row.line}); break;
    }
    // Tobii Pro Lab's screen, from its first row that says.
    if (p.screenWidthColumn >= 0 && !in->facts.screenWidth &&
        screenIn(fieldOf(row, p.screenWidthColumn) + " " + fieldOf(row, p.screenHeightColumn), &in->facts.screenWidth,
                 &in->facts.screenHeight))
        in->facts.screenWhy = "from the column \"Recording resolution width\"";
    return true;
}

// Finds the header, plans the columns from its names, then sorts each row into events and samples.
// The samples keep the file's own units here; finishExport settles what those are once all values
// have been seen.
bool readCsv(const char* data, const char* end, const TrackerExportOptions& o, ExportSamples* in, TrackerExport* out,
             std::string* error) {
    HeaderPlace h;
    if (!findHeader(data, end, &h, &in->facts, error)) return false;
    // Starts at the header once more, and the same reader then goes on into the data rows, so its
    // line numbers and its count of unclosed quotes run through.
    RowReader reader = rowReader(h.start, end, h.line, h.separator);
    TextRow header;
    nextRow(reader, &header);
    ColumnPlan plan;
    if (!planColumns(header.fields, h.smi, o, &plan, error)) return false;
    out->separator = h.separator;
    out->skippedLines = h.skipped;
    out->format = formatName(plan.format);
    out->timeColumn = plan.timeName;
    out->xColumn = plan.xName;
    out->yColumn = plan.yName;
    // findHeader has already put the screen's size into the facts, and the plan's facts would
    // overwrite it, so it is set aside and put back.
    FileFacts fromMetadata = in->facts;
    in->facts = plan.facts;
    in->facts.screenWidth = fromMetadata.screenWidth;
    in->facts.screenHeight = fromMetadata.screenHeight;
    in->facts.screenWhy = fromMetadata.screenWhy;
    // Where commas separate the fields, a comma cannot be a decimal sign as well.
    bool decimalComma = h.separator != ',';
    RowsRead read = {};
    TextRow row;
    while (nextRow(reader, &row)) {
        ++out->rows;
        if (notASample(row, plan)) ++out->notSamples;
        else if (!readSampleRow(row, plan, o, decimalComma, in, out, &read, error)) return false;
    }
    // Taken after the loop, since the reader counts them as it goes.
    out->unclosedQuotes = reader.unclosedQuotes;
    out->firstUnclosedLine = reader.firstUnclosedLine;
    if (out->rows == 0) {
        *error = "the file holds a header and no samples";
        return false;
    }
    // Sample rows were seen but the clock never ticked: no time could be read, which usually means
    // the wrong column. This is caught here, where the field's text is at hand to quote, cut to 40
    // characters.
    if (!read.clock.any && read.firstSampleLine) {
        std::string v = read.firstTimeText.size() > 40 ? read.firstTimeText.substr(0, 40) + "..." : read.firstTimeText;
        *error = "no row has a time that is a number in the column \"" + plan.timeName + "\" (" +
                 lineText(read.firstSampleLine) + " has \"" + v + "\")";
        return false;
    }
    if (!read.firstSampleLine) {
        *error = "none of the " + std::to_string(out->rows) + " rows is a sample (all are events or other sensors')";
        return false;
    }
    // These wait in the list until finishExport puts its own lines in front of them.
    out->guesses.push_back(plan.validityText);
    if (!plan.eyesText.empty()) out->guesses.push_back(plan.eyesText);
    return true;
}

// ---- The end --------------------------------------------------------------------------------

std::string percent(size_t part, size_t whole) {
    // One decimal, except where it would round to 0.0 or 100.0: 1.234 gives "1.2 %", 99.97 gives
    // "100 %" and 0.03 gives "0 %". The whole must not be 0.
    char text[32];
    double p = 100.0 * double(part) / double(whole);
    std::snprintf(text, sizeof text, p >= 99.95 || p < 0.05 ? "%.0f %%" : "%.1f %%", p);
    return text;
}

// The time unit: asked for, told by the file, else guessed from the
// spacing; the guesses' line.
std::string chooseTimeUnit(const TrackerExportOptions& o, ExportSamples& in, TrackerExport* out) {
    // Stays 0 when there are no intervals, as with a single sample; nothing is then guessed from
    // it.
    double median = 0;
    if (!in.intervals.empty()) {
        std::vector<double>& v = in.intervals;
        // Partly reorders the intervals in place, so their order in time is lost afterwards. For
        // an even count this takes the upper of the two middle values. A median is hardly moved by
        // a few long gaps.
        std::nth_element(v.begin(), v.begin() + std::ptrdiff_t(v.size() / 2), v.end());
        median = v[v.size() / 2];
    }
    std::string why;
    if (o.unit != kTimeUnitGuess) {
        out->unit = o.unit;
        why = "as asked";
    } else if (in.facts.unit != kTimeUnitGuess) {
        out->unit = in.facts.unit;
        why = in.facts.unitWhy;
    } else if (median > 0) {
        out->unit = guessUnit(median);
        why = "guessed from the samples' spacing";
    } else {
        out->unit = kTimeMilliseconds;
        why = "taken, since the samples do not tell";
    }
    // Computed for a unit that was asked for as well, so that a wrong one shows up as an odd rate
    // in the line: 0.004 in seconds gives 4 ms and 250 Hz.
    out->medianIntervalMs = median * millisecondsPer(out->unit);
    // Left empty when the interval is unknown, which also avoids dividing by 0.
    char spacing[64] = "";
    if (out->medianIntervalMs > 0)
        std::snprintf(spacing, sizeof spacing, " (%.3g ms apart, %.0f Hz)", out->medianIntervalMs,
                      1000.0 / out->medianIntervalMs);
    return std::string("Time unit: ") + timeUnitName(out->unit) + ", " + why + spacing + "; --time-unit sets it.";
}

// Where the coordinates count from: asked for, told by the file, else the
// top-left corner.
Origin chooseOrigin(const TrackerExportOptions& o, const ExportSamples& in, std::string* line) {
    // The result is never kOriginGuess: with nothing asked or told, the switch falls to its
    // default and gives the top-left corner, so toDeck needs no case for it.
    Origin origin = o.origin != kOriginGuess ? o.origin : in.facts.origin;
    std::string why = o.origin != kOriginGuess ? "as asked" : in.facts.originWhy;
    switch (origin) {
    case kOriginBottomLeft:
        *line = "Orientation: y counts up from the bottom (" + why + "), so it is flipped; --origin top-left keeps it.";
        return origin;
    case kOriginCentre:
        *line = "Orientation: from the screen's centre, y up (" + why +
                "), so moved to the top-left corner and flipped; --origin top-left keeps it.";
        return origin;
    default:
        *line = std::string("Orientation: y counts down from the top") + (why.empty() ? "" : " (" + why + ")") +
                "; --origin bottom-left (or --y-up) flips it.";
        return kOriginTopLeft;
    }
}

// Pixels or normalised: asked for, told by the names, else by the values;
// the guesses' line.
std::string chooseUnits(const TrackerExportOptions& o, const ExportSamples& in, Origin origin, TrackerExport* out) {
    CoordinateUnits units = o.units;
    std::string why = "as asked";
    if (units == kUnitsGuess) {
        // PsychoPy's normalised units run from -1 to 1.
        double low = origin == kOriginCentre ? -1.5 : -0.5, high = 1.5;
        // Counts the samples with both coordinates in range; the furthest reach is kept for the
        // message when the values turn out to be pixels.
        size_t within = 0;
        double reach = 0;
        for (const RawSample& s : in.samples) {
            within += s.x >= low && s.x <= high && s.y >= low && s.y <= high;
            reach = std::max(reach, std::max(std::fabs(s.x), std::fabs(s.y)));
        }
        // A share, not all, so that a few stray values do not turn a normalised file into pixels:
        // 995 of 1000 in range make it normalised, 980 make it pixels.
        CoordinateUnits values = double(within) >= kNormalisedShare * double(in.samples.size()) ? kUnitsNormalised
                                                                                                 : kUnitsPixels;
        std::string valuesWhy = values == kUnitsNormalised ? "since " + percent(within, in.samples.size()) +
                                                                 " of the samples lie between " + shortNumber(low) +
                                                                 " and " + shortNumber(high)
                                                           : "since the samples reach " + shortNumber(std::round(reach));
        // What the names say, unless the values say otherwise.
        units = values;
        // The values decide. Names that agree only lend their reason, being the clearer one; names
        // that disagree are mentioned, so that the user can overrule the choice.
        why = valuesWhy;
        if (in.facts.units == values) why = in.facts.unitsWhy;
        else if (in.facts.units != kUnitsGuess)
            why = valuesWhy + ", though the names suggest " +
                  (in.facts.units == kUnitsNormalised ? "normalised" : "pixels");
    }
    out->normalised = units == kUnitsNormalised;
    return std::string("Units: ") + (out->normalised ? "normalised (0 to 1 across the screen)" : "pixels") + ", " +
           why + "; --units px|norm sets them.";
}

// The tracker's screen for pixels: asked for, told by the file, else the
// deck's; the guesses' line.
std::string chooseScreen(const TrackerExportOptions& o, const ExportSamples& in, TrackerExport* out, int* width,
                         int* height) {
    // The size is set in each case, even for normalised data, where toDeck does not use it. A
    // width of 0 stands for not given, both in the options and in the file's facts.
    std::string deck = sizeText(o.deckWidth, o.deckHeight);
    out->screenKnown = true;
    if (o.screenWidth) {
        *width = o.screenWidth;
        *height = o.screenHeight;
    } else if (in.facts.screenWidth) {
        *width = in.facts.screenWidth;
        *height = in.facts.screenHeight;
    } else {
        *width = o.deckWidth;
        *height = o.deckHeight;
        out->screenKnown = false;
    }
    // Relies on chooseUnits having set this flag already.
    if (out->normalised) return "Screen: normalised coordinates span the deck's " + deck + ".";
    if (!out->screenKnown)
        return "Screen: the tracker's taken to be the deck's " + deck +
               "; --screen WxH gives the tracker's when it differs.";
    std::string line = "Screen: the tracker's " + sizeText(*width, *height) + " (" +
                       (o.screenWidth ? std::string("as asked") : in.facts.screenWhy) + ")";
    if (*width == o.deckWidth && *height == o.deckHeight) return line + ", the deck's size.";
    line += ", scaled to the deck's " + deck;
    double sx = double(o.deckWidth) / *width, sy = double(o.deckHeight) / *height;
    // More than 1 % apart, the two factors stretch the picture, and the line says so. From 1280 by
    // 1024 to 1920 by 1080 they are 1.5 and 1.05; from 1920 by 1080 to 1280 by 720 both are 0.667
    // and nothing is added.
    if (std::fabs(sx / sy - 1) > 0.01) {
        char factors[96];
        std::snprintf(factors, sizeof factors, " (x by %.3g, y by %.3g: the screens differ in shape)", sx, sy);
        line += factors;
    }
    return line + "; --screen sets it.";
}

// The sample in the deck's pixels.
void toDeck(const TrackerExportOptions& o, bool normalised, Origin origin, int width, int height, double* x,
            double* y) {
    // Normalised values go straight to the deck's size without the tracker's screen. From the
    // centre, (0, 0) becomes (0.5, 0.5) and on a deck of 1920 by 1080 (960, 540); (-1, 1) becomes
    // the corner (0, 0).
    if (normalised) {
        if (origin == kOriginBottomLeft) *y = 1 - *y;
        if (origin == kOriginCentre) {
            *x = (*x + 1) / 2;
            *y = (1 - *y) / 2;
        }
        *x *= o.deckWidth;
        *y *= o.deckHeight;
        return;
    }
    // The origin must be moved before scaling, as the height and width here are in the tracker's
    // pixels. On a 1280 by 1024 screen the centre (0, 0) becomes (640, 512), then (960, 540) on a
    // deck of 1920 by 1080.
    if (origin == kOriginBottomLeft) *y = height - *y;
    if (origin == kOriginCentre) {
        *x += width / 2.0;
        *y = height / 2.0 - *y;
    }
    *x *= double(o.deckWidth) / width;
    *y *= double(o.deckHeight) / height;
}

// The range of the track and the warning when more than a few samples fall
// beyond the deck's screen.
void checkBounds(const TrackerExportOptions& o, TrackerExport* out, int width, int height) {
    // Needs at least one sample, since the range starts from the first; finishExport returns
    // before this when none is kept.
    const std::vector<TrackSample>& s = out->track.samples;
    out->minX = out->maxX = s.front().x;
    out->minY = out->maxY = s.front().y;
    for (const TrackSample& t : s) {
        out->minX = std::min(out->minX, t.x);
        out->maxX = std::max(out->maxX, t.x);
        out->minY = std::min(out->minY, t.y);
        out->maxY = std::max(out->maxY, t.y);
        // A sample right on an edge counts as inside, the far edges included.
        out->outside += t.x < 0 || t.x > o.deckWidth || t.y < 0 || t.y > o.deckHeight;
    }
    // The range and the count are filled in by now, so they are there for the caller even without
    // a warning. Of 1000 samples, 5 outside say nothing and 20 give the warning.
    if (double(out->outside) <= kOutsideShare * double(s.size())) return;
    out->warning = percent(out->outside, s.size()) + " of the " + std::to_string(s.size()) +
                   " samples fall outside the deck's " + sizeText(o.deckWidth, o.deckHeight) + " screen (x from " +
                   shortNumber(std::round(out->minX)) + " to " + shortNumber(std::round(out->maxX)) + ", y from " +
                   shortNumber(std::round(out->minY)) + " to " + shortNumber(std::round(out->maxY)) + ")";
    // The advice fits how the coordinates were read. When the screen was only assumed, a larger
    // one is suggested only if samples run past the right or bottom edge; scaling cannot bring in
    // samples that are merely negative.
    if (out->normalised) out->warning += "; if they are not normalised, --units px takes them as pixels";
    else if (out->screenKnown)
        out->warning += "; is the tracker's screen " + sizeText(width, height) + " right? (--screen WxH)";
    else if (out->maxX > o.deckWidth || out->maxY > o.deckHeight)
        out->warning += "; if the tracker's screen was larger than the deck's, --screen WxH gives it";
}

}  // namespace

const char* timeUnitName(TimeUnit unit) {
    switch (unit) {
    case kTimeSeconds: return "s";
    case kTimeMicroseconds: return "us";
    case kTimeNanoseconds: return "ns";
    default: return "ms";
    }
}

TrackerExportOptions defaultExportOptions(int deckWidth, int deckHeight) {
    // Filled by position, so the values must follow the order of the struct's fields: four column
    // names, the four choices, the confidence, the tracker's screen, the deck's.
    return {"",          "",           "",           "", kTimeUnitGuess, kUnitsGuess, kOriginGuess, kEyeGuess,
            kDefaultMinConfidence, 0, 0, deckWidth, deckHeight};
}

// Gives a sample's offset from the first time read, in the file's own unit. A time earlier than
// the last one fails and leaves the clock unchanged; an equal one is accepted.
bool clockTick(SampleClock* c, long double time, int line, ExportSamples* in, double* offset, std::string* error) {
    if (c->any && time < c->last) {
        *error = lineText(line) + ": the time " + timeText(time) + " is earlier than " + timeText(c->last) + " at " +
                 lineText(c->lastLine) + "; the samples must be in the order they were taken";
        return false;
    }
    if (!c->any) c->first = time;
    // Equal times add no interval, so repeated stamps cannot pull the median down to 0.
    if (c->any && time > c->last) in->intervals.push_back(double(time - c->last));
    c->any = true;
    c->last = time;
    c->lastLine = line;
    *offset = double(time - c->first);
    return true;
}

std::string timeText(long double time) {
    char text[64];
    // Whole numbers are printed in full, so a long time stamp appears in the message as it does in
    // the file and not with an exponent; others get 15 significant digits.
    if (time == std::floor(time) && std::fabs(time) < 1e19L) std::snprintf(text, sizeof text, "%.0Lf", time);
    else std::snprintf(text, sizeof text, "%.15Lg", time);
    return text;
}

void dropSample(size_t* count, int line, TrackerExport* out) {
    ++*count;
    if (!out->firstDroppedLine || line < out->firstDroppedLine) out->firstDroppedLine = line;
}

// Up to ten significant digits and no trailing zeros: -0.5 gives "-0.5" and 1920 gives "1920".
std::string shortNumber(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string lineText(int line) { return "line " + std::to_string(line); }

// Settles unit, origin, units and screen from all the samples together, then converts each one.
// The steps depend on each other, so their order matters more than the order of the lines they
// report.
bool finishExport(ExportSamples& in, const TrackerExportOptions& o, TrackerExport* out, std::string* error) {
    // Samples with huge coordinates are not in this sum, as they are only found in the loop
    // further down.
    size_t dropped = out->droppedTime + out->droppedCoordinates + out->droppedInvalid + out->droppedLowConfidence +
                     out->droppedLost;
    if (in.samples.empty()) {
        size_t samples = out->rows - out->notSamples;
        // If missing coordinates are the only reason for drops, the columns are probably the wrong
        // ones, so the message names them instead of listing counts.
        if (dropped == out->droppedCoordinates)
            *error = "none of the " + std::to_string(samples) + " rows has both coordinates as numbers in the columns \"" +
                     out->xColumn + "\" and \"" + out->yColumn + "\"";
        else
            *error = "none of the " + std::to_string(samples) + " rows has a sample that can be used (" +
                     std::to_string(out->droppedInvalid) + " marked invalid, " +
                     std::to_string(out->droppedLowConfidence) + " of low confidence, " +
                     std::to_string(out->droppedLost) + " lost, " + std::to_string(out->droppedCoordinates) +
                     " without both coordinates)";
        return false;
    }
    std::vector<std::string> readerLines = std::move(out->guesses);
    // A vector that was moved from is in an unspecified state, so it is cleared before it is
    // filled again.
    out->guesses.clear();
    out->guesses.push_back(chooseTimeUnit(o, in, out));
    std::string orientation;
    // Chosen before the units, because coordinates from the centre widen the range that counts as
    // normalised; its line still goes in after theirs.
    Origin origin = chooseOrigin(o, in, &orientation);
    out->guesses.push_back(chooseUnits(o, in, origin, out));
    out->guesses.push_back(orientation);
    int width, height;
    // Comes after chooseUnits, whose verdict on normalised values it reads.
    out->guesses.push_back(chooseScreen(o, in, out, &width, &height));
    out->guesses.insert(out->guesses.end(), readerLines.begin(), readerLines.end());

    double perUnit = millisecondsPer(out->unit);
    bool firstKept = false;
    double first = 0;
    out->track.samples.reserve(in.samples.size());
    for (const RawSample& r : in.samples) {
        double x = r.x, y = r.y;
        toDeck(o, out->normalised, origin, width, height, &x, &y);
        // Tested in the deck's pixels, after scaling. The negated form also catches NaN, for which
        // each comparison is false.
        if (!(std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate)) {
            dropSample(&out->droppedHuge, r.line, out);
            continue;
        }
        // Time counts from the first sample kept, not the file's first row.
        if (!firstKept) first = r.time;
        firstKept = true;
        // Subtracted before scaling: with a first kept time of 2.0 s, a sample at 2.5 s lands at
        // 500 ms.
        double ms = (r.time - first) * perUnit;
        // Ends the whole reading instead of dropping the sample, as a span this long points to a
        // wrong unit for the entire file.
        if (!(ms <= kMaxTrackMs)) {
            *error = "the samples span " + shortNumber(ms) +
                     " ms, more than the 24 days a recording can hold: is the time unit " + timeUnitName(out->unit) +
                     " right? (--time-unit s|ms|us|ns)";
            return false;
        }
        out->track.samples.push_back({ms, x, y});
    }
    // There were samples, but each was beyond the coordinate limit; checkBounds could not work on
    // an empty track.
    if (out->track.samples.empty()) {
        *error = "none of the " + std::to_string(out->rows - out->notSamples) +
                 " rows has a sample within a million pixels of the screen";
        return false;
    }
    checkBounds(o, out, width, height);
    return true;
}

bool readTrackerExport(const char* data, size_t size, const TrackerExportOptions& options, TrackerExport* result,
                       std::string* error) {
    // Checked first, since the readers work byte by byte and could make nothing of two-byte
    // characters.
    if (std::string p = encodingProblem(data, size); !p.empty()) {
        *error = p;
        return false;
    }
    const char* end = data + size;
    // The end was computed before this, so skipping the mark shortens the data at the front only.
    // It must go before the first line is looked at, or its bytes would hide the digits there.
    if (size >= 3 && !std::memcmp(data, "\xEF\xBB\xBF", 3)) data += 3;
    if (isTalkRecording(data, end)) {
        *error = "is a gaze recording in the talk's own format already (its first line holds two integers): it "
                 "needs no converting";
        return false;
    }
    // Built apart from the caller's result, which is therefore untouched on failure. The braces
    // set the counters to 0, as the readers only add to them.
    TrackerExport out = {};
    ExportSamples in;
    in.facts = {};
    // Both readers fill the same samples and facts, so finishExport does not need to know which of
    // them ran.
    bool read = looksLikeEyeLinkText(data, end) ? readEyeLinkText(data, end, options, &in, &out, error)
                                                : readCsv(data, end, options, &in, &out, error);
    if (!read || !finishExport(in, options, &out, error)) return false;
    *result = std::move(out);
    return true;
}
