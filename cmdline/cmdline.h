// cmdline.h - what every command line here shares: the program's, the deck
// tool's, the fake tracker's and the soak's. Numbers are decimal digits and
// nothing else (no sign, spaces, base prefix or exponent: none of the
// command lines takes a negative number), options are read against a table
// of the command's own, and a usage error ends with status 2.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int kUsageErrorStatus = 2;
// Sides of a size WxH above this are refused unless a command says less.
constexpr int kMaxSizeSide = 16384;

// ---- Values --------------------------------------------------------------------------

// A whole number from low to high; false for anything else, text or null.
bool parseWholeNumber(const char* text, uint64_t low, uint64_t high, uint64_t* value);
bool parseWholeNumber(const char* text, int low, int high, int* value);
// Digits with an optional point and fraction ("12", "0.5", ".5", "5."),
// from low to high.
bool parseDecimal(const char* text, double low, double high, double* value);
// Two numbers from low to high joined by `separator`: "3,4", "400.5,300".
bool parsePair(const char* text, char separator, int low, int high, int* first, int* second);
bool parseDecimalPair(const char* text, char separator, double low, double high, double* first, double* second);
// "WxH", each side 1 to maxSide.
bool parseSize(const char* text, int maxSide, int* width, int* height);
// "S.K": section S, slide K, as the talk numbers slides ("1.9"). Whether
// the talk has that slide is the caller's question.
bool parseSlideNumber(const char* text, int* section, int* slide);

// ---- Options -------------------------------------------------------------------------

// One option of a command line. `wants` says what its value must be, the
// rest of the usage error that refuses a missing or wrong value ("a
// folder", "milliseconds, 1 to 60000"); "" for an option without a value.
struct OptionSpec {
    const char* name;
    std::string wants;
};

struct GivenOption {
    const OptionSpec* spec;
    const char* value;  // nullptr for an option without a value
};

struct CommandLine {
    bool help;                          // --help or -h was given
    std::vector<GivenOption> options;   // in the order given
    std::vector<std::string> operands;  // the other arguments, in order
};

// Reads argv[from] on against the table: every argument that begins with
// '-' must be one of its options (or --help, -h), and an option with a value
// takes the next argument, whatever it is; at most maxOperands others. ""
// when it is all right or help was asked for (whatever else is wrong);
// otherwise the usage error's message: an unknown option, an unexpected
// argument or a missing value, the first in the line.
std::string readCommandLine(int argc, char** argv, int from, const std::vector<OptionSpec>& table, size_t maxOperands,
                            CommandLine* line);
// Whether the option is the table's option of this name.
bool isOption(const GivenOption& option, const char* name);
// `--size wants WANTS, not "VALUE"` (without the value when there is none).
std::string wantsMessage(const OptionSpec& spec, const char* value);
std::string wantsMessage(const GivenOption& option);

// "PROGRAM: MESSAGE", a blank line and the usage.
std::string usageErrorText(const char* program, const std::string& message, const std::string& usage);
// Prints usageErrorText to stderr; kUsageErrorStatus.
int usageError(const char* program, const std::string& message, const std::string& usage);
