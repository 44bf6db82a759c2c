// talk_prepass.h - the talk file's text as toml++ is given it (the
// pre-pass), and toml++'s places and messages told back in the file's terms.
// For talk.cpp alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The pre-pass: what toml++ 3.3 is given in place of the file. It works
// around these issues of toml++ (github.com/marzer/tomlplusplus; the test
// tests/toml_upstream_test.cpp fails, saying which part may go, once an
// installed toml++ no longer has them):
// - #190: a character beyond ASCII after a line-ending backslash of a
//   multi-line string runs into a branch toml++ marks unreachable, in
//   is_non_ascii_horizontal_whitespace: undefined behaviour.
// - #295: the same branch from such a character wherever toml++ asks whether
//   it is white space: in keys, after values (U+00A1 to U+0499 among others);
//   fixed by pull request #305, after 3.4.
// - #242 (a pull request): keys dotted thousands of times run the stack out;
//   limited by TOML_MAX_DOTTED_KEYS_DEPTH after 3.4.
// So characters beyond ASCII in strings become \u escapes (a literal string
// that holds some is written as a basic string); outside strings and
// comments, where TOML allows none, they are refused here, and so are more
// than kMaxKeyDots dots on one line. Comments keep their characters, which
// toml++ reads safely. An ASCII file reaches toml++ as it is; any other has
// the file's keys and values exactly, and a file that TOML refuses is
// refused at the same place.

// A place in a text: line and column (characters), from 1.
struct TextPlace {
    uint32_t line, column;
};

// The lines stay as they were; `rewrites` maps toml++'s columns back to the
// file's where escapes made a line longer.
struct Rewrite {
    uint32_t from, to;    // toml++'s columns [from, to) of the text
    uint32_t fileColumn;  // stand for this one character of the file
};

struct SafeText {
    std::string text;
    std::vector<std::vector<Rewrite>> rewrites;  // by line, from 1
    TextPlace problemAt = {0, 0};                // line 0: none
    std::string problem;
    size_t problemOffset = 0;  // where in `text` the problem comes
};

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Text joined from its parts by appending: GCC 12 at -O3 takes
// "literal" + std::string for an overlapping copy and warns.
std::string cat(std::initializer_list<std::string_view> parts);

// The file's text for toml++, with the first problem the pre-pass finds.
SafeText makeSafeText(std::string_view file);
// A place in a SafeText's text as the place in the file.
TextPlace filePlace(const SafeText& safe, TextPlace at);
// toml++'s message `description` on the file (after a byte-order mark) at
// the file's place `at`: on one line, with the file's own characters and
// keys where toml++ shows others, and plain words after it.
std::string libraryMessage(std::string_view file, std::string_view description, TextPlace at);
