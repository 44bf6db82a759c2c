// export_rows.cpp - RFC 4180 records and tracker numbers.
#include "deck/lib/export_rows.h"

#include <charconv>
#include <cmath>

namespace {

constexpr size_t kMaxFields = 4096;
constexpr size_t kMaxFieldLength = 1024;

// Reads one record from r.p. With `plain`, quotes are characters like any
// other and the record ends at the end of the line. False when a quoted
// field runs to the end of the file.
bool readRecord(RowReader& r, TextRow* row, bool plain) {
    row->fields.clear();
    std::string field;
    bool quoted = false, fieldStart = true;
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
            if (c == '"' && r.p < r.end && *r.p == '"') {
                keep('"');
                ++r.p;
            } else if (c == '"') {
                quoted = false;
            } else {
                if (c == '\n') ++r.line;
                keep(c);
            }
            continue;
        }
        if (c == '"' && fieldStart && !plain) {
            quoted = true;
            fieldStart = false;
        } else if (c == r.separator) {
            endField();
            fieldStart = true;
        } else if (c == '\n') {
            ++r.line;
            break;
        } else if (c != '\r') {
            keep(c);
            fieldStart = false;
        }
    }
    endField();
    return !quoted;
}

// How many fields the line at p has with this separator, quoted fields
// taken whole.
size_t fieldsWith(const char* p, const char* end, char separator) {
    size_t fields = 1;
    bool quoted = false, fieldStart = true;
    for (; p < end; ++p) {
        char c = *p;
        if (quoted) {
            if (c == '"' && p + 1 < end && p[1] == '"') ++p;
            else if (c == '"') quoted = false;
        } else if (c == '"' && fieldStart) {
            quoted = true;
            fieldStart = false;
        } else if (c == separator) {
            ++fields;
            fieldStart = true;
        } else if (c == '\n') {
            break;
        } else {
            fieldStart = false;
        }
    }
    return fields;
}

}  // namespace

RowReader rowReader(const char* p, const char* end, int line, char separator) {
    return {p, end, line, separator, 0, 0};
}

bool nextRow(RowReader& r, TextRow* row) {
    while (r.p < r.end && (*r.p == '\n' || *r.p == '\r')) {
        if (*r.p == '\n') ++r.line;
        ++r.p;
    }
    if (r.p >= r.end) return false;
    row->line = r.line;
    const char* start = r.p;
    if (readRecord(r, row, false)) return true;
    // The quote never closed: the record again, to the end of its line.
    r.p = start;
    r.line = row->line;
    readRecord(r, row, true);
    if (!r.unclosedQuotes++) r.firstUnclosedLine = row->line;
    return true;
}

char lineSeparator(const char* p, const char* end) {
    if (fieldsWith(p, end, '\t') > 1) return '\t';
    size_t semicolons = fieldsWith(p, end, ';'), commas = fieldsWith(p, end, ',');
    if (semicolons > commas) return ';';
    return commas > 1 ? ',' : 0;
}

namespace {

// The number's characters as from_chars takes them, in buffer; false when
// the text is no number.
bool numberText(const std::string& text, bool decimalComma, char (&buffer)[72], size_t* length) {
    size_t a = 0, b = text.size();
    while (a < b && (text[a] == ' ' || text[a] == '\t')) ++a;
    while (b > a && (text[b - 1] == ' ' || text[b - 1] == '\t')) --b;
    if (a == b || b - a > 64) return false;
    size_t n = 0;
    size_t i = a;
    if (text[i] == '-') buffer[n++] = text[i++];
    else if (text[i] == '+') ++i;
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
    *length = n;
    return i == b;
}

template <typename Real>
bool parseReal(const std::string& text, bool decimalComma, Real* value) {
    char buffer[72];
    size_t n;
    if (!numberText(text, decimalComma, buffer, &n)) return false;
    Real v;
    std::from_chars_result r = std::from_chars(buffer, buffer + n, v);
    // Out of range comes back as an error; a number that large is not one
    // a tracker writes.
    if (r.ec != std::errc() || r.ptr != buffer + n || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

}  // namespace

bool parseNumber(const std::string& text, bool decimalComma, double* value) {
    return parseReal(text, decimalComma, value);
}

bool parseTime(const std::string& text, bool decimalComma, long double* value) {
    return parseReal(text, decimalComma, value);
}

std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
    while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t')) --b;
    return s.substr(a, b - a);
}
