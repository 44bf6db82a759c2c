// cmdline.cpp - numbers, sizes, pairs and options as every command line
// here reads them.
#include "cmdline/cmdline.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

// Builds the number digit by digit and writes *value only on success. Empty text is refused,
// leading zeros are accepted.
bool parseWholeNumber(const char* text, uint64_t low, uint64_t high, uint64_t* value) {
    if (!text || !*text) return false;
    uint64_t v = 0;
    for (const char* p = text; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        uint64_t digit = uint64_t(*p - '0');
        // Tests before multiplying, as unsigned overflow would wrap unnoticed. After
        // 1844674407370955161 a digit 5 still fits, giving UINT64_MAX, but a digit 6 is refused.
        if (v > (UINT64_MAX - digit) / 10) return false;
        v = v * 10 + digit;
    }
    if (v < low || v > high) return false;
    *value = v;
    return true;
}

bool parseWholeNumber(const char* text, int low, int high, int* value) {
    uint64_t v;
    // A negative low becomes 0, since no sign can be read, and a negative high admits nothing;
    // cast to uint64_t it would become a huge limit. As high is an int, the result fits one.
    if (high < 0 || !parseWholeNumber(text, uint64_t(low < 0 ? 0 : low), uint64_t(high), &v)) return false;
    *value = int(v);
    return true;
}

bool parseDecimal(const char* text, double low, double high, double* value) {
    if (!text) return false;
    size_t digits = 0, points = 0, length = std::strlen(text);
    // Checked by hand first because from_chars would also take a minus sign, an exponent, "inf" or
    // "nan".
    for (size_t i = 0; i < length; ++i) {
        if (text[i] >= '0' && text[i] <= '9') ++digits;
        else if (text[i] == '.' && points == 0) ++points;
        else return false;
    }
    // Refuses empty text and a lone point.
    if (digits == 0) return false;
    // from_chars, unlike strtod, does not follow the locale's decimal point.
    double v;
    std::from_chars_result r = std::from_chars(text, text + length, v);
    if (r.ec != std::errc() || r.ptr != text + length || !std::isfinite(v) || v < low || v > high) return false;
    *value = v;
    return true;
}

namespace {

// The two halves of "A<separator>B"; false without the separator.
bool splitPair(const char* text, char separator, std::string* first, const char** second) {
    // Splits at the first separator, so "1x2x3" gives "1" and "2x3", which the number parsers then
    // refuse. The first half is copied to get its own terminator; the second points into `text`
    // and lives only as long.
    if (!text) return false;
    const char* at = std::strchr(text, separator);
    if (!at) return false;
    first->assign(text, size_t(at - text));
    *second = at + 1;
    return true;
}

}  // namespace

bool parsePair(const char* text, char separator, int low, int high, int* first, int* second) {
    std::string a;
    const char* b;
    int x, y;
    // Both halves are parsed into locals before either output is written, so a bad second number
    // leaves both outputs untouched.
    if (!splitPair(text, separator, &a, &b) || !parseWholeNumber(a.c_str(), low, high, &x) ||
        !parseWholeNumber(b, low, high, &y))
        return false;
    *first = x;
    *second = y;
    return true;
}

bool parseDecimalPair(const char* text, char separator, double low, double high, double* first, double* second) {
    std::string a;
    const char* b;
    double x, y;
    if (!splitPair(text, separator, &a, &b) || !parseDecimal(a.c_str(), low, high, &x) ||
        !parseDecimal(b, low, high, &y))
        return false;
    *first = x;
    *second = y;
    return true;
}

bool parseSize(const char* text, int maxSide, int* width, int* height) {
    return parsePair(text, 'x', 1, maxSide, width, height);
}

// Two whole numbers, not a decimal: "1.10" is section 1, slide 10, and differs from "1.1".
bool parseSlideNumber(const char* text, int* section, int* slide) {
    // Far beyond any talk, and far from overflowing the callers' sums.
    return parsePair(text, '.', 0, 1000000, section, slide);
}

// ---- Options ---------------------------------------------------------------------------

namespace {

// Names must match in full, so neither a shortened name nor "--name=value" is found. The result
// points into the table.
const OptionSpec* findOption(const std::vector<OptionSpec>& table, const char* name) {
    for (const OptionSpec& spec : table)
        if (!std::strcmp(spec.name, name)) return &spec;
    return nullptr;
}

}  // namespace

std::string readCommandLine(int argc, char** argv, int from, const std::vector<OptionSpec>& table, size_t maxOperands,
                            CommandLine* line) {
    *line = CommandLine();
    std::string error;
    // Reading goes on after an error, because a later --help still overrides it; only the first
    // message is kept.
    for (int i = from; i < argc; ++i) {
        const char* a = argv[i];
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            line->help = true;
        } else if (a[0] == '-') {
            // A lone "-" or "--" also comes here and is unknown unless the table lists it.
            const OptionSpec* spec = findOption(table, a);
            const char* value = nullptr;
            if (!spec) {
                if (error.empty()) error = std::string("unknown option \"") + a + "\"";
                continue;
            }
            if (!spec->wants.empty()) {
                if (i + 1 == argc) {
                    if (error.empty()) error = wantsMessage(*spec, nullptr);
                    continue;
                }
                // The value is taken unseen and skipped by the loop, so a "--help" in this place
                // is a value and does not ask for help.
                value = argv[++i];
            }
            // Holds pointers into the table and argv, so both must outlive the CommandLine.
            line->options.push_back({spec, value});
        } else if (line->operands.size() < maxOperands) {
            line->operands.push_back(a);
        } else if (error.empty()) {
            error = std::string("unexpected argument \"") + a + "\"";
        }
    }
    return line->help ? "" : error;
}

bool isOption(const GivenOption& option, const char* name) { return !std::strcmp(option.spec->name, name); }

std::string wantsMessage(const OptionSpec& spec, const char* value) {
    std::string message = std::string(spec.name) + " wants " + spec.wants;
    if (value) message += std::string(", not \"") + value + "\"";
    return message;
}

std::string wantsMessage(const GivenOption& option) { return wantsMessage(*option.spec, option.value); }

std::string usageErrorText(const char* program, const std::string& message, const std::string& usage) {
    return std::string(program) + ": " + message + "\n\n" + usage;
}

// Returns the status instead of exiting, so the caller can hand it back from main.
int usageError(const char* program, const std::string& message, const std::string& usage) {
    std::fputs(usageErrorText(program, message, usage).c_str(), stderr);
    return kUsageErrorStatus;
}
