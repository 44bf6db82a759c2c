// tracker_export.cpp - a tracker's CSV or TSV export as a gaze track.
#include "deck/lib/tracker_export.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Coordinates beyond this are taken for a tracker's error codes, not gaze.
constexpr double kMaxCoordinate = 1e6;
// Fields after this many in a row, and characters after this many in a
// field, are passed over: a hostile file of one huge row or field then costs
// no more memory than a plain one.
constexpr size_t kMaxFields = 4096;
constexpr size_t kMaxFieldLength = 1024;

// One record of the file: its fields and the line it starts on.
struct Row {
    std::vector<std::string> fields;
    int line;
};

struct Reader {
    const char* p;
    const char* end;
    int line;  // of p
    char separator;
};

// Reads the next record, quoted fields and all; false at the end. A quote
// that never closes runs to the end of the file.
bool nextRow(Reader& r, Row* row) {
    row->fields.clear();
    // Blank lines are no records.
    while (r.p < r.end && (*r.p == '\n' || *r.p == '\r')) {
        if (*r.p == '\n') ++r.line;
        ++r.p;
    }
    if (r.p >= r.end) return false;
    row->line = r.line;
    std::string field;
    bool quoted = false;
    auto keep = [&](char c) {
        if (field.size() < kMaxFieldLength) field += c;
    };
    auto endField = [&] {
        if (row->fields.size() < kMaxFields) row->fields.push_back(std::move(field));
        field.clear();
    };
    while (r.p < r.end) {
        char c = *r.p++;
        if (quoted) {
            if (c == '"') {
                if (r.p < r.end && *r.p == '"') {
                    keep('"');
                    ++r.p;
                } else {
                    quoted = false;
                }
            } else {
                if (c == '\n') ++r.line;
                keep(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == r.separator) {
            endField();
        } else if (c == '\n') {
            ++r.line;
            break;
        } else if (c != '\r') {
            keep(c);
        }
    }
    endField();
    return true;
}

// Tabs, else the more frequent of semicolons and commas, outside quotes on
// the first line that is not blank.
char findSeparator(const char* p, const char* end) {
    while (p < end && (*p == '\n' || *p == '\r')) ++p;
    size_t tabs = 0, semicolons = 0, commas = 0;
    bool quoted = false;
    for (; p < end && (quoted || *p != '\n'); ++p) {
        if (*p == '"') quoted = !quoted;
        else if (quoted) continue;
        else if (*p == '\t') ++tabs;
        else if (*p == ';') ++semicolons;
        else if (*p == ',') ++commas;
    }
    if (tabs) return '\t';
    if (semicolons > commas) return ';';
    return commas ? ',' : 0;
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}

// A column name reduced to its lower-case letters and digits.
std::string squeezed(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c >= 'A' && c <= 'Z') out += char(c - 'A' + 'a');
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    }
    return out;
}

bool sameName(const std::string& a, const std::string& b) {
    std::string x = trimmed(a), y = trimmed(b);
    if (x.size() != y.size()) return false;
    for (size_t i = 0; i < x.size(); ++i) {
        char p = x[i] >= 'A' && x[i] <= 'Z' ? char(x[i] - 'A' + 'a') : x[i];
        char q = y[i] >= 'A' && y[i] <= 'Z' ? char(y[i] - 'A' + 'a') : y[i];
        if (p != q) return false;
    }
    return true;
}

bool containsAny(const std::string& s, std::initializer_list<const char*> parts) {
    for (const char* part : parts)
        if (s.find(part) != std::string::npos) return true;
    return false;
}

// The first column that passes the tests in order: a name that is exactly
// one of `exact`, then one that `loose` accepts. -1 when none.
int findColumn(const std::vector<std::string>& header, std::initializer_list<const char*> exact,
               bool (*loose)(const std::string&)) {
    for (const char* name : exact)
        for (size_t i = 0; i < header.size(); ++i)
            if (squeezed(header[i]) == name) return int(i);
    for (size_t i = 0; i < header.size(); ++i)
        if (loose(squeezed(header[i]))) return int(i);
    return -1;
}

bool looseTime(const std::string& s) { return containsAny(s, {"timestamp", "time"}); }
// Gaze columns of common exports: "GazePointX", "gaze_x", "BPOGX", "x_gaze".
bool looseCoordinate(const std::string& s, char axis) {
    if (s.empty() || !containsAny(s, {"gaze", "pog", "por", "point", "pos"})) return false;
    return s.back() == axis || s.front() == axis;
}
bool looseX(const std::string& s) { return looseCoordinate(s, 'x'); }
bool looseY(const std::string& s) { return looseCoordinate(s, 'y'); }

int namedColumn(const std::vector<std::string>& header, const std::string& name) {
    for (size_t i = 0; i < header.size(); ++i)
        if (sameName(header[i], name)) return int(i);
    return -1;
}

// A number as a tracker writes one: optional sign, digits with an optional
// point (or, where allowed, comma) and fraction, an optional exponent;
// surrounding spaces allowed. NaN, infinities and anything else are not
// numbers.
bool parseNumber(const std::string& text, bool decimalComma, double* value) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    if (a == b || b - a > 64) return false;
    char buffer[72];
    size_t n = 0;
    size_t i = a;
    if (text[i] == '+' || text[i] == '-') buffer[n++] = text[i++];
    int digits = 0;
    bool point = false;
    for (; i < b; ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9') {
            ++digits;
            buffer[n++] = c;
        } else if (!point && (c == '.' || (decimalComma && c == ','))) {
            point = true;
            buffer[n++] = '.';
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < b && (text[i] == 'e' || text[i] == 'E')) {
        buffer[n++] = 'e';
        ++i;
        if (i < b && (text[i] == '+' || text[i] == '-')) buffer[n++] = text[i++];
        int exponentDigits = 0;
        for (; i < b && text[i] >= '0' && text[i] <= '9'; ++i, ++exponentDigits) buffer[n++] = text[i];
        if (exponentDigits == 0) return false;
    }
    if (i != b) return false;
    const char* start = buffer[0] == '+' ? buffer + 1 : buffer;
    double v;
    std::from_chars_result r = std::from_chars(start, buffer + n, v);
    // Out of range comes back as an error; a number that large is not one
    // a tracker writes.
    if (r.ec != std::errc() || r.ptr != buffer + n || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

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
    TimeUnit best = kTimeMilliseconds;
    double bestDistance = 1e300;
    for (TimeUnit u : {kTimeSeconds, kTimeMilliseconds, kTimeMicroseconds, kTimeNanoseconds}) {
        double distance = std::fabs(std::log(medianInterval * millisecondsPer(u) / 4.0));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = u;
        }
    }
    return best;
}

std::string lineText(int line) { return "line " + std::to_string(line); }

std::string shortNumber(double v) {
    char text[40];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string headerList(const std::vector<std::string>& header) {
    std::string list;
    for (size_t i = 0; i < header.size() && i < 12; ++i) list += (i ? ", \"" : "\"") + trimmed(header[i]) + "\"";
    if (header.size() > 12) list += ", ...";
    return list;
}

// The export's rows as numbers, in the file's unit, before the unit is
// known; coordinates only where both are numbers.
struct RawSample {
    double time, x, y;
    bool hasPoint;
    int line;
};

struct RawRows {
    std::vector<RawSample> samples;
    std::vector<double> intervals;  // between successive distinct times
};

// The header row: the separator found and the columns of time, x and y
// (columns[0..2]); false with a message.
bool readHeader(Reader& reader, const TrackerExportOptions& options, int columns[3], TrackerExport* out,
                std::string* error) {
    Row header;
    if (!nextRow(reader, &header)) {
        *error = "the file is empty: it needs a header row and a row a sample";
        return false;
    }
    if (!reader.separator) {
        *error = lineText(header.line) + ": the header has one column (\"" + trimmed(header.fields[0]) +
                 "\"); the columns must be separated by tabs, commas or semicolons";
        return false;
    }
    const std::string* asked[3] = {&options.timeColumn, &options.xColumn, &options.yColumn};
    const char* what[3] = {"time", "x", "y"};
    const char* option[3] = {"--time", "--x", "--y"};
    columns[0] = options.timeColumn.empty() ? findColumn(header.fields, {"time", "timestamp", "t"}, looseTime)
                                            : namedColumn(header.fields, options.timeColumn);
    columns[1] = options.xColumn.empty() ? findColumn(header.fields, {"x", "gazex", "gazepointx", "xgaze"}, looseX)
                                         : namedColumn(header.fields, options.xColumn);
    columns[2] = options.yColumn.empty() ? findColumn(header.fields, {"y", "gazey", "gazepointy", "ygaze"}, looseY)
                                         : namedColumn(header.fields, options.yColumn);
    for (int c = 0; c < 3; ++c) {
        if (columns[c] >= 0) continue;
        if (asked[c]->empty())
            *error = "no column of the header looks like the " + std::string(what[c]) + " (" +
                     headerList(header.fields) + "): " + option[c] + " NAME names it";
        else *error = "the header has no column \"" + *asked[c] + "\" (" + headerList(header.fields) + ")";
        return false;
    }
    out->timeColumn = trimmed(header.fields[size_t(columns[0])]);
    out->xColumn = trimmed(header.fields[size_t(columns[1])]);
    out->yColumn = trimmed(header.fields[size_t(columns[2])]);
    return true;
}

// A row's field, or "" beyond its last.
const std::string& fieldOf(const Row& row, int column) {
    static const std::string empty;
    return size_t(column) < row.fields.size() ? row.fields[size_t(column)] : empty;
}

// Drops a row, keeping the first line that was dropped.
void drop(size_t* count, int line, TrackerExport* out) {
    ++*count;
    if (!out->firstDroppedLine || line < out->firstDroppedLine) out->firstDroppedLine = line;
}

// The data rows as numbers, counted and dropped into `out`; false with a
// message when time goes backwards.
bool readRows(Reader& reader, const int columns[3], TrackerExport* out, RawRows* rows, std::string* error) {
    bool decimalComma = reader.separator != ',';
    bool haveTime = false;
    double lastTime = 0;
    int lastTimeLine = 0;
    out->allWithinUnit = true;
    Row row;
    while (nextRow(reader, &row)) {
        ++out->rows;
        double t, x, y;
        if (!parseNumber(fieldOf(row, columns[0]), decimalComma, &t)) {
            drop(&out->droppedTime, row.line, out);
            continue;
        }
        if (haveTime && t < lastTime) {
            *error = lineText(row.line) + ": the time " + shortNumber(t) + " is earlier than " + shortNumber(lastTime) +
                     " at " + lineText(lastTimeLine) + "; the samples must be in the order they were taken";
            return false;
        }
        if (haveTime && t > lastTime) rows->intervals.push_back(t - lastTime);
        haveTime = true;
        lastTime = t;
        lastTimeLine = row.line;
        bool hasPoint = parseNumber(fieldOf(row, columns[1]), decimalComma, &x) &&
                        parseNumber(fieldOf(row, columns[2]), decimalComma, &y);
        if (!hasPoint) drop(&out->droppedCoordinates, row.line, out);
        else if (x < 0 || x > 1 || y < 0 || y > 1) out->allWithinUnit = false;
        rows->samples.push_back({t, hasPoint ? x : 0, hasPoint ? y : 0, hasPoint, row.line});
    }
    return true;
}

// Why no row could be used for its time: what the first data row holds in
// the time column.
std::string noTimeMessage(const char* data, const char* end, char separator, int timeColumn,
                          const std::string& columnName) {
    Reader again = {data, end, 1, separator};
    Row first;
    nextRow(again, &first);
    nextRow(again, &first);
    std::string v = trimmed(fieldOf(first, timeColumn));
    if (v.size() > 40) v = v.substr(0, 40) + "...";
    return "no row has a time that is a number in the column \"" + columnName + "\" (" + lineText(first.line) +
           " has \"" + v + "\")";
}

// The unit asked for, else the one the median interval suggests.
void chooseUnit(const TrackerExportOptions& options, std::vector<double>& intervals, TrackerExport* out) {
    double median = 0;
    if (!intervals.empty()) {
        std::nth_element(intervals.begin(), intervals.begin() + std::ptrdiff_t(intervals.size() / 2), intervals.end());
        median = intervals[intervals.size() / 2];
    }
    out->unitGuessed = options.unit == kTimeUnitGuess;
    out->unit = !out->unitGuessed ? options.unit : median > 0 ? guessUnit(median) : kTimeMilliseconds;
    out->medianIntervalMs = median * millisecondsPer(out->unit);
}

// The rows as a track in milliseconds from the first and in pixels; false
// with a message when it spans more than a recording can.
bool buildTrack(const TrackerExportOptions& options, const std::vector<RawSample>& samples, TrackerExport* out,
                std::string* error) {
    double perUnit = millisecondsPer(out->unit);
    double first = samples.front().time;
    double scaleX = options.normalised ? options.screenWidth : 1.0;
    double scaleY = options.normalised ? options.screenHeight : 1.0;
    out->track.samples.reserve(samples.size());
    for (const RawSample& r : samples) {
        double ms = (r.time - first) * perUnit;
        if (!(ms <= kMaxTrackMs)) {
            *error = "the samples span " + shortNumber(ms) +
                     " ms, more than the 24 days a recording can hold: is the time unit " + timeUnitName(out->unit) +
                     " right? (--time-unit s|ms|us|ns)";
            return false;
        }
        if (!r.hasPoint) continue;
        double x = r.x * scaleX, y = r.y * scaleY;
        if (!(std::fabs(x) <= kMaxCoordinate && std::fabs(y) <= kMaxCoordinate)) {
            drop(&out->droppedHuge, r.line, out);
            continue;
        }
        out->track.samples.push_back({ms, x, y});
    }
    return true;
}

// A text the reader cannot take at all, or "".
std::string encodingProblem(const char* data, size_t size) {
    if (size >= 2 && ((uint8_t(data[0]) == 0xFF && uint8_t(data[1]) == 0xFE) ||
                      (uint8_t(data[0]) == 0xFE && uint8_t(data[1]) == 0xFF)))
        return "the file is UTF-16 text; save it as UTF-8 (iconv -f UTF-16 -t UTF-8 converts it)";
    return "";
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

bool readTrackerExport(const char* data, size_t size, const TrackerExportOptions& options, TrackerExport* result,
                       std::string* error) {
    if (std::string p = encodingProblem(data, size); !p.empty()) {
        *error = p;
        return false;
    }
    const char* end = data + size;
    if (size >= 3 && !std::memcmp(data, "\xEF\xBB\xBF", 3)) data += 3;
    TrackerExport out = {};
    Reader reader = {data, end, 1, findSeparator(data, end)};
    out.separator = reader.separator;
    int columns[3];
    RawRows rows;
    if (!readHeader(reader, options, columns, &out, error) || !readRows(reader, columns, &out, &rows, error))
        return false;
    if (out.rows == 0) {
        *error = "the file holds a header and no samples";
        return false;
    }
    if (rows.samples.empty()) {
        *error = noTimeMessage(data, end, reader.separator, columns[0], out.timeColumn);
        return false;
    }
    chooseUnit(options, rows.intervals, &out);
    if (!buildTrack(options, rows.samples, &out, error)) return false;
    if (out.track.samples.empty()) {
        *error = "none of the " + std::to_string(out.rows) + " rows has both coordinates as numbers in the columns \"" +
                 out.xColumn + "\" and \"" + out.yColumn + "\"";
        return false;
    }
    *result = std::move(out);
    return true;
}
