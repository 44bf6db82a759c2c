// cmdline_fuzz.cpp - libFuzzer target for the command lines' reader: any
// bytes as arguments (split at NUL bytes), read against a table, and every
// value through every number and size reader. What is read must keep to
// the table and the ranges asked for.
#include "cmdline/cmdline.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void readValue(const char* text) {
    int n = -1, a = -1, b = -1;
    if (parseWholeNumber(text, 3, 60000, &n)) check(n >= 3 && n <= 60000);
    uint64_t big;
    if (parseWholeNumber(text, 1, UINT64_MAX, &big)) check(big >= 1);
    double d = -1, e = -1;
    if (parseDecimal(text, 0.1, 100, &d)) check(d >= 0.1 && d <= 100);
    if (parseSize(text, 8192, &a, &b)) check(a >= 1 && a <= 8192 && b >= 1 && b <= 8192);
    if (parsePair(text, ',', 0, 65535, &a, &b)) check(a >= 0 && a <= 65535 && b >= 0 && b <= 65535);
    if (parseDecimalPair(text, ',', 0, 65535, &d, &e)) check(d >= 0 && d <= 65535 && e >= 0 && e <= 65535);
    if (parseSlideNumber(text, &a, &b)) check(a >= 0 && b >= 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<OptionSpec> table = {{"--size", "WxH"}, {"--flag", ""}, {"--at", "X,Y"}};
    std::vector<std::string> arguments(1, "tool");
    arguments.emplace_back();
    for (size_t i = 0; i < size; ++i) {
        if (data[i] == 0) arguments.emplace_back();
        else arguments.back() += char(data[i]);
    }
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    CommandLine line;
    std::string error = readCommandLine(int(argv.size()), argv.data(), 1, table, 2, &line);
    check(line.operands.size() <= 2);
    if (line.help) check(error.empty());
    for (const GivenOption& o : line.options) {
        check(o.spec >= table.data() && o.spec < table.data() + table.size());
        check((o.value != nullptr) == !o.spec->wants.empty());
        if (o.value) readValue(o.value);
    }
    for (const std::string& a : arguments) readValue(a.c_str());
    return 0;
}
