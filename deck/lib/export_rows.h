// export_rows.h - the records of a tracker's CSV or TSV export, read as
// common CSV readers read them (RFC 4180), and the numbers in its fields.
//
// A field that begins with a quote is quoted: it may hold separators, line
// breaks and doubled quotes (""), and ends at the next single quote. A quote
// anywhere else is a character like any other (a 17" monitor). A quoted
// field that never closes would swallow the rest of the file: its record is
// read again with its quotes as plain characters, to the end of its line.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct TextRow {
    std::vector<std::string> fields;
    int line;  // the line it starts on
};

struct RowReader {
    const char* p;
    const char* end;
    int line;  // of p
    char separator;
    size_t unclosedQuotes;  // records read again because a quote never closed
    int firstUnclosedLine;  // 0 when none
};

RowReader rowReader(const char* p, const char* end, int line, char separator);
// The next record, after any blank lines; false at the end. Fields after the
// first 4096 of a record and characters after the first 1024 of a field are
// passed over: a hostile file costs no more memory than a plain one.
bool nextRow(RowReader& r, TextRow* row);

// The separator of the line that starts at p: tabs when it splits at them,
// else the one of semicolons and commas that splits it into more fields
// (commas on a tie); 0 when none splits it.
char lineSeparator(const char* p, const char* end);

// A number as trackers write one: an optional sign, digits with an optional
// point (or, where allowed, comma) and fraction, an optional exponent;
// spaces around it allowed. NaN, infinities and anything else are not.
bool parseNumber(const std::string& text, bool decimalComma, double* value);
// The same in the precision of a long double: a time of nanoseconds since
// 1970 (1.7e18) keeps its last digits, which a double rounds to 256.
bool parseTime(const std::string& text, bool decimalComma, long double* value);

// Without spaces and tabs at either end.
std::string trimmed(const std::string& s);
