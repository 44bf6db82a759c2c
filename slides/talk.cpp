// talk.cpp - reading a talk file with toml++ into the fixed storage of
// loadedTalk, and writing the talk in force as a talk file.
#include "slides/talk.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

// Errors come back as a result, not as exceptions; toml++ keeps the two
// builds apart in namespaces of their own. Arrays and inline tables nest at
// most this deep (a talk needs two levels): see kMaxKeyDots.
#define TOML_EXCEPTIONS 0
#define TOML_MAX_NESTED_VALUES 8
#include <toml++/toml.h>

namespace {

// The keys of a talk, of a section and of a slide. A slide's come in the
// order the talk file writes them, then the other names a file may use for
// some of them; the hint for an unknown key lists them all. A new key is a
// row here, read in readSlide and written in appendSlide.
constexpr const char* kTalkKeys[] = {"title", "overview", "section"};
constexpr const char* kSectionKeys[] = {"name", "slide"};
constexpr const char* kSlideKeys[] = {"image_a", "image_b", "image_c", "mode",    "window",  "recording",    "gaze",
                                      "variant", "note",    "inside",  "outside", "flicker", "flicker_image"};
constexpr const char* kGazeNames[] = {"mouse", "once", "loop", "scanpath"};

// A slide's modes by name: the flicker and which canvases are inside.
struct ModeName {
    const char* name;
    int mode;
};
constexpr ModeName kModeNames[] = {{"window", kModeAlways | kModeInsideA},
                                   {"inverse", kModeAlways},
                                   {"flicker-window", kModeAlways | kModeFlicker | kModeInsideA},
                                   {"flicker-inverse", kModeAlways | kModeFlicker}};
constexpr int kDefaultMode = 5;
constexpr int kMaxWindowSize = 1000;

// toml++ recurses once per level of nested tables when it finishes a
// document and when it frees one; keys dotted thousands of times deep would
// run the stack out (1 MB on Windows). A talk needs a dot or two per line
// outside its strings; more than this on one line is refused before toml++
// sees the text. A table's path is spelled out on its header line and on
// the lines of at most TOML_MAX_NESTED_VALUES nested values, so tables nest
// a few hundred levels at most.
constexpr int kMaxKeyDots = 32;

// Text joined from its parts by appending: GCC 12 at -O3 takes
// "literal" + std::string for an overlapping copy and warns.
std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
}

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
//
// The lines stay as they were; `rewrites` maps toml++'s columns back to the
// file's where escapes made a line longer.
struct Rewrite {
    uint32_t from, to;    // toml++'s columns [from, to) of the text
    uint32_t fileColumn;  // stand for this one character of the file
};

struct SafeText {
    std::string text;
    std::vector<std::vector<Rewrite>> rewrites;  // by line, from 1
    toml::source_position problemAt = {0, 0};    // line 0: none
    std::string problem;
    size_t problemOffset = 0;  // where in `text` the problem comes
};

// The pre-pass at work: the file and the place in it.
struct SafePass {
    std::string_view in;
    size_t i;
    uint32_t line, column;  // the file's place of in[i]
    uint32_t shift;         // toml++'s column of in[i] is column + shift
    int dots;               // outside strings and comments on this line
    char last;              // the last of them but blanks; '\n' for none
    SafeText out;
};

constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// The length of the UTF-8 sequence at text[i] when it is a well-formed
// scalar value beyond ASCII (shortest form, no surrogate, at most U+10FFFF),
// with its value; 0 otherwise, and toml++ is to see the bytes and report them.
size_t decodeUtf8(std::string_view text, size_t i, uint32_t* value) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    size_t n = c >= 0xF0 && c <= 0xF4 ? 4 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xC2 && c < 0xE0 ? 2 : 0;
    if (!n || i + n > text.size()) return 0;
    uint32_t v = c & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) {
        unsigned char d = static_cast<unsigned char>(text[i + k]);
        if ((d & 0xC0) != 0x80) return 0;
        v = v << 6 | (d & 0x3F);
    }
    if ((n == 3 && v < 0x800) || (n == 4 && (v < 0x10000 || v > 0x10FFFF)) || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *value = v;
    return n;
}

bool beyondAscii(char c) { return static_cast<unsigned char>(c) >= 0x80; }

// The first problem of the file, at the place reached.
void refuse(SafePass& p, std::string what) {
    if (p.out.problemAt.line) return;
    p.out.problemAt = {p.line, p.column};
    p.out.problemOffset = p.out.text.size();
    p.out.problem = std::move(what);
}

// One byte of the file as it is.
void copyByte(SafePass& p) {
    unsigned char c = static_cast<unsigned char>(p.in[p.i++]);
    p.out.text += char(c);
    if (c == '\n') {
        ++p.line;
        p.column = 1;
        p.shift = 0;
        p.dots = 0;
        p.last = '\n';
        p.out.rewrites.emplace_back();
    } else if ((c & 0xC0) != 0x80) {
        ++p.column;
    }
}

// `text` in place of the file's next `taken` bytes, one character.
void rewrite(SafePass& p, std::string_view text, size_t taken) {
    const uint32_t from = p.column + p.shift;
    p.out.text += text;
    p.i += taken;
    if (text.size() > 1) p.out.rewrites[p.line].push_back({from, from + uint32_t(text.size()), p.column});
    ++p.column;
    p.shift += uint32_t(text.size() - 1);
}

// A quote that opens or closes a string: a rewritten literal string's becomes a double quote.
void delimiter(SafePass& p, bool rewritten) {
    if (rewritten) rewrite(p, "\"", 1);
    else copyByte(p);
}

// A character inside a string: escaped beyond ASCII, and a backslash or a
// double quote escaped when it stands in a rewritten literal string.
void stringCharacter(SafePass& p, bool rewritten) {
    uint32_t v;
    if (size_t n = decodeUtf8(p.in, p.i, &v)) {
        char escape[16];
        std::snprintf(escape, sizeof escape, v > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(v));
        rewrite(p, escape, n);
    } else if (rewritten && (p.in[p.i] == '\\' || p.in[p.i] == '"')) {
        rewrite(p, p.in[p.i] == '\\' ? "\\\\" : "\\\"", 1);
    } else {
        copyByte(p);
    }
}

// A backslash in a basic string and the character it escapes.
void escapedCharacter(SafePass& p) {
    copyByte(p);
    if (p.i >= p.in.size() || p.in[p.i] == '\n') return;
    if (beyondAscii(p.in[p.i])) refuse(p, "a backslash before a character beyond ASCII, no escape");
    copyByte(p);
}

size_t quoteRun(const SafePass& p, char quote) {
    size_t n = 0;
    while (p.i + n < p.in.size() && p.in[p.i + n] == quote) ++n;
    return n;
}

// Three quotes end a multi-line string, and up to two more before them are
// the string's own (TOML's mll-quotes). More in a row follow the string,
// where TOML allows no quote: toml++ finds the first of them wrong.
void endMultiLineString(SafePass& p, char quote, bool rewritten) {
    for (size_t k = std::min<size_t>(quoteRun(p, quote) - 3, 2); k > 0; --k) copyByte(p);
    for (int k = 0; k < 3; ++k) delimiter(p, rewritten);
}

// `rewritten`: a literal string that is written as a basic string.
void multiLineString(SafePass& p, char quote, bool rewritten) {
    const bool escapes = quote == '"';
    for (int k = 0; k < 3; ++k) delimiter(p, rewritten);
    while (p.i < p.in.size()) {
        if (quoteRun(p, quote) >= 3) {
            endMultiLineString(p, quote, rewritten);
            return;
        }
        if (escapes && p.in[p.i] == '\\') escapedCharacter(p);
        else stringCharacter(p, rewritten);
    }
}

void oneLineString(SafePass& p, char quote, bool rewritten) {
    const bool escapes = quote == '"';
    delimiter(p, rewritten);
    while (p.i < p.in.size() && p.in[p.i] != quote && p.in[p.i] != '\n') {
        if (escapes && p.in[p.i] == '\\') escapedCharacter(p);
        else stringCharacter(p, rewritten);
    }
    if (p.i < p.in.size() && p.in[p.i] == quote) delimiter(p, rewritten);
}

// Where the literal string at p.i ends: past its closing quotes, or where
// its line (one-line) or the file ends without them.
size_t literalStringEnd(const SafePass& p, bool multiLine) {
    if (!multiLine) {
        const size_t end = std::min(p.in.find_first_of("'\n", p.i + 1), p.in.size());
        return end < p.in.size() && p.in[end] == '\'' ? end + 1 : end;
    }
    size_t end = std::min(p.in.find("'''", p.i + 3), p.in.size());
    for (size_t k = 0; k < 5 && end < p.in.size() && p.in[end] == '\''; ++k) ++end;
    return end;
}

// A string. A literal one is written as a basic string only when it holds
// characters beyond ASCII, which need escapes; else it stays as it is, as
// every string of an ASCII file does.
void quotedString(SafePass& p, char quote) {
    const bool multiLine = quoteRun(p, quote) >= 3;
    bool rewritten = false;
    if (quote == '\'') {
        const std::string_view s = p.in.substr(p.i, literalStringEnd(p, multiLine) - p.i);
        rewritten = std::any_of(s.begin(), s.end(), beyondAscii);
    }
    if (multiLine) multiLineString(p, quote, rewritten);
    else oneLineString(p, quote, rewritten);
    p.last = quote;
}

// A quote where TOML can start a string: first on its line, or after
// =, [, {, a comma or a dot. Anywhere else a quote is wrong; it is left as
// it is, for toml++ to find wrong at its place as it would in the file, and
// it never joins a rewritten string's quotes.
bool stringMayStart(const SafePass& p) { return p.last == '\n' || std::strchr("=[{,.", p.last); }

SafeText makeSafeText(std::string_view in) {
    SafePass p{in, 0, 1, 1, 0, 0, '\n', {}};
    p.out.text.reserve(in.size() + in.size() / 8);
    p.out.rewrites.resize(2);
    // A byte-order mark, as editors write, is no part of the first line.
    if (in.starts_with(kUtf8ByteOrderMark)) p.i = kUtf8ByteOrderMark.size();
    while (p.i < in.size()) {
        const char c = in[p.i];
        if (c == '#') {
            while (p.i < in.size() && in[p.i] != '\n') copyByte(p);
        } else if ((c == '"' || c == '\'') && stringMayStart(p)) {
            quotedString(p, c);
        } else if (beyondAscii(c)) {
            refuse(p, "a character beyond ASCII outside quotes and comments, where TOML allows none");
            copyByte(p);
        } else {
            if (c == '.' && ++p.dots > kMaxKeyDots)
                refuse(p, cat({"more than ", std::to_string(kMaxKeyDots),
                               " dots outside strings on one line; keys nested this deep are refused"}));
            if (c != ' ' && c != '\t') p.last = c;
            copyByte(p);
        }
    }
    return std::move(p.out);
}

// A place in a SafeText's text as the place in the file.
toml::source_position filePlace(const SafeText& safe, toml::source_position at) {
    if (at.line >= safe.rewrites.size()) return at;
    const Rewrite* last = nullptr;
    for (const Rewrite& r : safe.rewrites[at.line]) {
        if (at.column < r.from) break;
        if (at.column < r.to) return {at.line, r.fileColumn};
        last = &r;
    }
    if (!last) return at;
    return {at.line, last->fileColumn + 1 + (at.column - last->to)};
}

struct Message {
    uint32_t line, column;  // 0: the file as a whole
    std::string text;
};

struct Loader {
    const char* path;
    std::string_view file;  // after a byte-order mark
    const SafeText* safe;   // the text toml++ read, whose places are mapped to the file's
    std::vector<Message> messages;
};

void complain(Loader& l, const toml::source_position& at, std::string text) {
    toml::source_position place = l.safe ? filePlace(*l.safe, at) : at;
    l.messages.push_back({place.line, place.column, std::move(text)});
}

// A string as TOML writes it: in double quotes, with escapes for quotes,
// backslashes and control characters, everything else as it is.
std::string quoted(std::string_view s) {
    std::ostringstream out;
    out << toml::toml_formatter{toml::value<std::string>{std::string(s)}, toml::format_flags::allow_unicode_strings};
    return out.str();
}

// A value from the file, quoted and cut short for a message.
std::string shown(std::string_view s) {
    constexpr size_t kShownBytes = 60;
    if (s.size() <= kShownBytes) return quoted(s);
    size_t cut = kShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return quoted(s.substr(0, cut)) += "...";
}

// ---- toml++'s messages ----------------------------------------------------------

// The file's line (from 1), without its '\n'.
std::string_view fileLine(std::string_view file, uint32_t line) {
    size_t start = 0;
    for (uint32_t k = 1; k < line; ++k) {
        size_t next = file.find('\n', start);
        if (next == std::string_view::npos) return {};
        start = next + 1;
    }
    return file.substr(start, file.find('\n', start) - start);
}

// The byte of a line at which a column (characters from 1) starts; the
// line's length past its end.
size_t columnOffset(std::string_view text, uint32_t column) {
    size_t i = 0;
    for (uint32_t c = 1; c < column && i < text.size(); ++c) {
        ++i;
        while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

bool bareKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

size_t blanksBefore(std::string_view s, size_t i) {
    while (i > 0 && (s[i - 1] == ' ' || s[i - 1] == '\t')) --i;
    return i;
}

// Where the quoted key that ends at s[end - 1] starts: at the quote before it
// that no backslash escapes (a literal key has no escapes and no ').
size_t quotedKeyStart(std::string_view s, size_t end) {
    const char quote = s[end - 1];
    for (size_t k = end - 1; k-- > 0;) {
        if (s[k] != quote) continue;
        size_t backslashes = 0;
        while (quote == '"' && backslashes < k && s[k - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return k;
    }
    return 0;
}

// The key, dotted or not, of the pair whose value starts at s[valueAt].
std::string_view keyBefore(std::string_view s, size_t valueAt) {
    size_t i = blanksBefore(s, std::min(valueAt, s.size()));
    if (i == 0 || s[i - 1] != '=') return {};
    const size_t end = blanksBefore(s, i - 1);
    i = end;
    while (i > 0) {
        if (s[i - 1] == '"' || s[i - 1] == '\'') i = quotedKeyStart(s, i);
        else
            while (i > 0 && bareKeyCharacter(s[i - 1])) --i;
        const size_t dot = blanksBefore(s, i);
        if (dot == 0 || s[dot - 1] != '.') break;
        i = blanksBefore(s, dot - 1);
    }
    return s.substr(i, end - i);
}

// The name in a line's [table] or [[table]] header.
std::string_view headerName(std::string_view s) {
    size_t i = s.find_first_not_of(" \t");
    if (i == std::string_view::npos || s[i] != '[') return {};
    i += s.substr(i, 2) == "[[" ? 2 : 1;
    const size_t start = std::min(s.find_first_not_of(" \t", i), s.size());
    for (i = start; i < s.size() && s[i] != ']'; ++i) {
        if (s[i] == '\'') i = std::min(s.find('\'', i + 1), s.size());
        else if (s[i] == '"')
            for (++i; i < s.size() && s[i] != '"'; ++i) i += s[i] == '\\';
    }
    i = std::min(i, s.size());
    if (start >= i) return {};
    return s.substr(start, blanksBefore(s, i) - start);
}

// toml++ quotes a key it cannot redefine from a buffer that holds parts of a
// quoted key twice ('"nxnxme" ' for "nxme"): the key as the file has it instead.
std::string withKeyAsWritten(std::string says, std::string_view line, size_t offset) {
    if (says.find("cannot redefine existing") == std::string::npos && says.find("cannot insert") == std::string::npos)
        return says;
    const size_t open = says.find('\''), close = says.rfind('\'');
    if (open == std::string::npos || close == open) return says;
    const bool header = says.find("parsing table header") != std::string::npos;
    const std::string_view key = header ? headerName(line) : keyBefore(line, offset);
    if (key.empty()) return says;
    return says.replace(open + 1, close - open - 1, key);
}

// toml++'s text on one line: it can quote a line break of the file.
std::string oneLine(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// Plain words after toml++'s own, by what it says; the first that fits.
struct LibraryHint {
    const char* says;
    const char* hint;
};
constexpr LibraryHint kLibraryHints[] = {
    {"unknown escape sequence",
     "in \"double quotes\" a backslash starts an escape such as \\n: write a backslash as \\\\, or the text in "
     "'single quotes'"},
    {"could not determine value type", "a value is text in quotes (a file name too), a whole number, true or false"},
    {"expected '='", "a key and its value are written key = value"},
    {"expected key or closing '}'",
     "a { } table ends on the line it starts on; for keys on lines of their own write [title] or [overview] "
     "above them"},
    {"dangling comma", "no comma follows the last key of a { } table"},
    {"expected ']'", "a table's header is [name] or [[name]], alone on its line"},
    {"leading zeroes", "a whole number starts with no 0, e.g. window = 30"},
    {"expected digit", "a whole number is digits only, e.g. window = 30"},
    {"expected decimal digit", "a whole number is digits only, e.g. window = 30"},
    {"expected a comment or whitespace", "after a value only a # comment may follow on its line"},
    {"cannot redefine existing", "a key is given once in its table"},
    {"cannot insert", "a { } table is whole as written: give its keys inside the braces"},
    {"exceeded maximum nested value depth", "arrays and { } tables nest at most 8 deep"},
    {"encountered end-of-file", "the file ends before what is opened here is closed"},
    {"in comments", "a comment holds no control character but a tab"},
    {"control characters", "a control character is written in a string as an escape, e.g. \\t"},
    {"utf-8", "a talk file is UTF-8 text"},
    {"expected keys, tables", "a line holds key = value, a [table] header or a # comment"},
    {"expected value", "a value follows the = on its line"},
};

// A quote where toml++ found one wrong, right after the quote that ended a string.
std::string_view quoteAfterString(std::string_view line, size_t offset) {
    const char quote = offset < line.size() ? line[offset] : 0;
    if ((quote != '\'' && quote != '"') || offset == 0 || line[offset - 1] != quote) return {};
    if (offset >= 5 && line.substr(offset - 5, 5) == std::string(5, quote))
        return quote == '\'' ? "more than five ' in a row where a string ends: up to two can be its text before the "
                               "three that end it"
                             : "more than five \" in a row where a string ends: up to two can be its text before the "
                               "three that end it";
    return quote == '\'' ? "a ' right after the end of a string: text in 'single quotes' cannot hold one; write it "
                           "in \"double quotes\""
                         : "a \" right after the end of a string: inside a string write it as \\\"";
}

std::string_view libraryHint(std::string_view says, std::string_view line, size_t offset) {
    if (const std::string_view quote = quoteAfterString(line, offset); !quote.empty()) return quote;
    const bool inString = says.find("parsing string") != std::string_view::npos ||
                          says.find("parsing literal string") != std::string_view::npos;
    if (inString && says.find("end-of-file") != std::string_view::npos)
        return "the string's closing quotes are missing";
    if (inString && (offset >= line.size() || line[offset] == '\r'))
        return "the closing quote is missing: a string in quotes ends on its line (text of several lines goes in "
               "\"\"\" or ''')";
    for (const LibraryHint& h : kLibraryHints)
        if (says.find(h.says) != std::string_view::npos) return h.hint;
    return "a talk file is TOML; the README's section on it shows the form";
}

// toml++'s message on the file at `at` (the file's place): on one line, with
// the file's own characters where the pre-pass rewrote them, and a hint.
std::string libraryMessage(const Loader& l, std::string_view description, toml::source_position at) {
    const std::string_view line = fileLine(l.file, at.line);
    const size_t offset = columnOffset(line, at.column);
    std::string says = oneLine(description);
    // A literal string's quote that toml++ saw as the pre-pass's double quote.
    constexpr std::string_view kSawQuote = "saw '\"'";
    if (std::string_view(says).ends_with(kSawQuote) && offset < line.size() && line[offset] == '\'')
        says.replace(says.size() - 2, 1, "'");
    says = withKeyAsWritten(std::move(says), line, offset);
    return cat({says, "; ", libraryHint(says, line, offset)});
}

const char* kindOf(const toml::node& n) {
    switch (n.type()) {
    case toml::node_type::table: return "a table";
    case toml::node_type::array: return "an array";
    case toml::node_type::string: return "a string";
    case toml::node_type::integer: return "a whole number";
    case toml::node_type::floating_point: return "a number with a fraction";
    case toml::node_type::boolean: return "true or false";
    case toml::node_type::date: return "a date";
    case toml::node_type::time: return "a time";
    case toml::node_type::date_time: return "a date and time";
    default: return "nothing";
    }
}

struct SlidePlace {
    std::string label;  // "title", "overview", "slide 1.2"
    SlideSpec* row;
    TalkSlideText* text;
};

// An integer key from lo to hi, or `fallback` when the key is not there.
int readInteger(Loader& l, const SlidePlace& p, const toml::table& t, const char* key, int lo, int hi, int fallback) {
    const toml::node* n = t.get(key);
    if (!n) return fallback;
    const std::string want = cat({p.label, ": ", key, " must be a whole number from ", std::to_string(lo), " to ",
                                  std::to_string(hi), ", not "});
    if (!n->is_integer()) {
        complain(l, n->source().begin, cat({want, kindOf(*n)}));
        return fallback;
    }
    int64_t v = n->as_integer()->get();
    if (v < lo || v > hi) {
        complain(l, n->source().begin, cat({want, std::to_string(v)}));
        return fallback;
    }
    return int(v);
}

// A string key into a buffer of `size` bytes. `fileName`: it names a file,
// so it may not be empty. False when the key is not there or is wrong.
bool readString(Loader& l, const std::string& label, const toml::table& t, const char* key, char* buffer, size_t size,
                bool fileName) {
    const toml::node* n = t.get(key);
    if (!n) return false;
    const toml::source_position at = n->source().begin;
    const std::string what = cat({label, ": ", key});
    if (!n->is_string()) {
        complain(l, at,
                 cat({what, fileName ? " must be a file name in quotes, not " : " must be text in quotes, not ",
                      kindOf(*n)}));
        return false;
    }
    const std::string& s = n->as_string()->get();
    if (fileName && s.empty()) {
        complain(l, at, cat({what, " must name a file, not \"\""}));
        return false;
    }
    if (s.find('\0') != std::string::npos) {
        complain(l, at,
                 cat({what, fileName ? " holds a NUL character, which no file name can"
                                     : " holds a NUL character, which the talk cannot show"}));
        return false;
    }
    if (s.size() >= size) {
        complain(l, at,
                 cat({what, " is ", std::to_string(s.size()), " bytes long, more than the ", std::to_string(size - 1),
                      " it may have"}));
        return false;
    }
    std::memcpy(buffer, s.data(), s.size());
    buffer[s.size()] = '\0';
    return true;
}

// Names joined with commas.
template <size_t N>
std::string listed(const char* const (&names)[N]) {
    std::string out;
    for (const char* name : names) out += cat({out.empty() ? "" : ", ", name});
    return out;
}

// The keys of a table that are none of `keys`, each with the hint.
template <size_t N>
void unknownKeys(Loader& l, const toml::table& t, const char* const (&keys)[N], const std::string& label,
                 std::string_view hint) {
    for (auto&& [key, value] : t)
        if (std::find(std::begin(keys), std::end(keys), key.str()) == std::end(keys))
            complain(l, key.source().begin,
                     cat({label, label.empty() ? "" : ": ", "unknown key ", shown(key.str()), " (", hint, ")"}));
}

// The mode as the slide gives it, for messages: `mode 4`, `mode "inverse"`.
std::string modeAsWritten(const toml::table& t) {
    const toml::node* n = t.get("mode");
    if (!n) return "mode \"window\"";
    if (const auto name = n->value_exact<std::string_view>()) return cat({"mode ", quoted(*name)});
    return cat({"mode ", std::to_string(n->value_or<int64_t>(kDefaultMode))});
}

// mode: a name or its number; flicker = true adds flicker to it.
int readMode(Loader& l, const SlidePlace& p, const toml::table& t) {
    int mode = kDefaultMode;
    if (const toml::node* n = t.get("mode")) {
        const std::optional<std::string_view> name = n->value_exact<std::string_view>();
        const std::optional<int64_t> number = n->value_exact<int64_t>();
        const ModeName* found = std::find_if(std::begin(kModeNames), std::end(kModeNames), [&](const ModeName& m) {
            return name ? *name == m.name : number && *number == m.mode;
        });
        if (found != std::end(kModeNames)) mode = found->mode;
        else
            complain(l, n->source().begin,
                     cat({p.label,
                          ": mode must be \"window\", \"inverse\", \"flicker-window\" or \"flicker-inverse\" "
                          "(or 5, 4, 7, 6), not ",
                          name     ? shown(*name)
                          : number ? std::to_string(*number)
                                   : std::string(kindOf(*n))}));
    }
    const toml::node* flicker = t.get("flicker");
    if (!flicker) return mode;
    if (!flicker->is_boolean())
        complain(l, flicker->source().begin, cat({p.label, ": flicker must be true or false, not ", kindOf(*flicker)}));
    else if (flicker->as_boolean()->get()) mode |= kModeFlicker;
    else if (mode & kModeFlicker)
        complain(l, flicker->source().begin,
                 cat({p.label, ": ", modeAsWritten(t), " flickers and flicker = false does not: give one of them"}));
    return mode;
}

// Other names for keys of a slide, and the slides they are for.
struct OtherName {
    const char* name;
    const char* key;
    int modeBit;  // the name is for slides whose mode has this bit
    const char* otherwise;
};
constexpr OtherName kOtherNames[] = {
    {"inside", "image_a", kModeInsideA,
     "inside and outside name the pictures of a \"window\" slide, flickering or not; write image_a and image_c"},
    {"outside", "image_c", kModeInsideA,
     "inside and outside name the pictures of a \"window\" slide, flickering or not; write image_a and image_c"},
    {"flicker_image", "image_b", kModeFlicker,
     "flicker_image takes turns with image_a on a slide that flickers; give flicker = true, or no flicker_image"},
};

// Each other name stands for one key; both at once would leave it open which counts.
void otherNames(Loader& l, const SlidePlace& p, const toml::table& t) {
    for (const OtherName& o : kOtherNames) {
        auto found = t.find(o.name);
        if (found == t.end()) continue;
        const toml::source_position at = found->first.source().begin;
        if (t.get(o.key))
            complain(l, at, cat({p.label, ": ", o.name, " is another name for ", o.key, ": give one of them"}));
        else if (!(p.row->mode & o.modeBit))
            complain(l, at, cat({p.label, " (", modeAsWritten(t), "): ", o.otherwise}));
    }
}

// The pictures. image_c is image_a unless given; image_b is image_a on a
// slide that flickers, and none on one that does not, which never shows
// canvas B: the canvas keeps what it holds.
void readPictures(Loader& l, const SlidePlace& p, const toml::table& t) {
    TalkSlideText& text = *p.text;
    const size_t size = kTalkFileNameSize;
    const bool hasA = readString(l, p.label, t, "image_a", text.imageA, size, true) ||
                      readString(l, p.label, t, "inside", text.imageA, size, true);
    const bool hasB = readString(l, p.label, t, "image_b", text.imageB, size, true) ||
                      readString(l, p.label, t, "flicker_image", text.imageB, size, true);
    const bool hasC = readString(l, p.label, t, "image_c", text.imageC, size, true) ||
                      readString(l, p.label, t, "outside", text.imageC, size, true);
    if (!hasA && !t.get("image_a") && !t.get("inside"))
        complain(l, t.source().begin, cat({p.label, ": image_a is missing; every slide names at least that picture"}));
    if (!hasB && (p.row->mode & kModeFlicker)) std::strcpy(text.imageB, text.imageA);
    if (!hasC) std::strcpy(text.imageC, text.imageA);
}

void readGaze(Loader& l, const SlidePlace& p, const toml::table& t) {
    SlideSpec& row = *p.row;
    const bool hasRecording = readString(l, p.label, t, "recording", p.text->recordingFile, kTalkFileNameSize, true);
    const toml::node* gazeNode = t.get("gaze");
    bool gazeKnown = true;
    if (gazeNode) {
        const std::optional<std::string_view> gaze = gazeNode->value<std::string_view>();
        const char* const* found =
            gaze ? std::find(std::begin(kGazeNames), std::end(kGazeNames), *gaze) : std::end(kGazeNames);
        gazeKnown = found != std::end(kGazeNames);
        if (gazeKnown) row.replayMode = int(found - std::begin(kGazeNames));
        else
            complain(l, gazeNode->source().begin,
                     cat({p.label, ": gaze must be \"mouse\", \"once\", \"loop\" or \"scanpath\", not ",
                          gaze ? shown(*gaze) : std::string(kindOf(*gazeNode))}));
    }
    // A recording plays only when the gaze comes from it, and a replay
    // without one would have nothing to show.
    if (hasRecording && gazeKnown && row.replayMode == kReplayMouse)
        complain(l, (gazeNode ? gazeNode : t.get("recording"))->source().begin,
                 cat({p.label, ": the recording plays only with gaze = \"once\", \"loop\" or \"scanpath\""}));
    if (!t.get("recording") && row.replayMode != kReplayMouse)
        complain(l, gazeNode->source().begin,
                 cat({p.label, ": gaze = \"", kGazeNames[row.replayMode], "\" needs a recording"}));
}

void readSlide(Loader& l, const SlidePlace& p, const toml::node& node) {
    *p.text = TalkSlideText();
    *p.row = {p.text->imageA, p.text->imageB, p.text->imageC, kDefaultMode, 0, p.text->recordingFile, kReplayMouse, 0};
    const toml::table* t = node.as_table();
    if (!t) {
        complain(l, node.source().begin, cat({p.label, " must be a table of a slide's keys, not ", kindOf(node)}));
        return;
    }
    unknownKeys(l, *t, kSlideKeys, p.label, cat({"a slide has ", listed(kSlideKeys)}));
    p.row->mode = readMode(l, p, *t);
    p.row->windowSize = readInteger(l, p, *t, "window", 0, kMaxWindowSize, 0);
    p.row->variant = readInteger(l, p, *t, "variant", 0, 3, 0);
    otherNames(l, p, *t);
    readPictures(l, p, *t);
    readGaze(l, p, *t);
    readString(l, p.label, *t, "note", p.text->note, sizeof p.text->note, false);
}

void readSection(Loader& l, int section, const toml::table& t) {
    const std::string label = cat({"section ", std::to_string(section)});
    unknownKeys(l, t, kSectionKeys, label, "a section has name and [[section.slide]] tables");
    readString(l, label, t, "name", loadedTalk.sectionNames[section], kTalkSectionNameSize, false);
    const toml::node* slides = t.get("slide");
    const toml::array* list = slides ? slides->as_array() : nullptr;
    if (!slides || (list && list->empty())) {
        complain(l, t.source().begin, cat({label, " has no slides; give it one to 99 [[section.slide]] tables"}));
        return;
    }
    if (!list) {
        complain(l, slides->source().begin,
                 cat({label, ": slide must be [[section.slide]] tables, one for each slide, not ", kindOf(*slides)}));
        return;
    }
    int first = 0;
    for (int s = 0; s < section; ++s) first += loadedTalk.slideCounts[s];
    int count = 0;
    for (const toml::node& slide : *list) {
        if (count == kTalkMaxSlides) {
            complain(l, slide.source().begin, cat({label, ": a 100th slide; a section has at most 99"}));
            break;
        }
        ++count;
        int row = first + count - 1;
        readSlide(l,
                  {cat({"slide ", std::to_string(section), ".", std::to_string(count)}), &loadedTalk.rows[row],
                   &loadedTalk.text[row]},
                  slide);
    }
    loadedTalk.slideCounts[section] = count;
}

void readTalk(Loader& l, const toml::table& root) {
    unknownKeys(l, root, kTalkKeys, "", "a talk has title, overview and [[section]] tables");
    // Section 0: the title and overview slides of the file, or the built-in ones.
    const char* const names[2] = {"title", "overview"};
    for (int k = 0; k < 2; ++k) {
        loadedTalk.text[k] = TalkSlideText();
        if (const toml::node* n = root.get(names[k]))
            readSlide(l, {names[k], &loadedTalk.rows[k], &loadedTalk.text[k]}, *n);
        else loadedTalk.rows[k] = *slideScript(0, k + 1);
    }
    loadedTalk.slideCounts[0] = 2;

    const toml::node* sections = root.get("section");
    const toml::array* list = sections ? sections->as_array() : nullptr;
    if (!sections || (list && list->empty())) {
        complain(l, {1, 1}, "no [[section]] tables; a talk has one to five sections");
        return;
    }
    if (!list) {
        complain(l, sections->source().begin,
                 cat({"section must be [[section]] tables, one for each section, not ", kindOf(*sections)}));
        return;
    }
    int count = 0;
    for (const toml::node& section : *list) {
        if (count == kTalkMaxSections) {
            complain(l, section.source().begin,
                     "a sixth section; a talk has at most five, one for each band of the overview's menu");
            break;
        }
        ++count;
        if (const toml::table* t = section.as_table()) readSection(l, count, *t);
        else
            complain(l, section.source().begin,
                     cat({"section ", std::to_string(count), " must be a table, not ", kindOf(section)}));
    }
    loadedTalk.sectionCount = count + 1;
}

bool finish(Loader& l, std::string* error) {
    if (l.messages.empty()) {
        loadedTalk.inForce = true;
        return true;
    }
    loadedTalk.inForce = false;
    std::stable_sort(l.messages.begin(), l.messages.end(), [](const Message& a, const Message& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    std::string out;
    int shownCount = 0;
    for (const Message& m : l.messages) {
        if (shownCount++ == kTalkMaxMessages) {
            out += cat({l.path, ": and ", std::to_string(l.messages.size() - kTalkMaxMessages), " more problems\n"});
            break;
        }
        out += l.path;
        if (m.line) out += cat({":", std::to_string(m.line), ":", std::to_string(m.column)});
        out += cat({": ", m.text, "\n"});
    }
    if (error) *error = out;
    return false;
}

void appendSlide(std::string& out, const SlideSpec& s, const char* note, bool inlineTable) {
    std::vector<std::pair<const char*, std::string>> keys;
    keys.push_back({"image_a", quoted(s.imageA)});
    if (std::strcmp(s.imageB, (s.mode & kModeFlicker) ? s.imageA : "")) keys.push_back({"image_b", quoted(s.imageB)});
    if (std::strcmp(s.imageC, s.imageA)) keys.push_back({"image_c", quoted(s.imageC)});
    if (s.mode != kDefaultMode) {
        const ModeName* name = std::find_if(std::begin(kModeNames), std::end(kModeNames),
                                            [&](const ModeName& m) { return m.mode == s.mode; });
        keys.push_back({"mode", name != std::end(kModeNames) ? quoted(name->name) : std::to_string(s.mode)});
    }
    if (s.windowSize) keys.push_back({"window", std::to_string(s.windowSize)});
    if (s.recordingFile[0]) keys.push_back({"recording", quoted(s.recordingFile)});
    if (s.replayMode != kReplayMouse) keys.push_back({"gaze", quoted(kGazeNames[s.replayMode])});
    if (s.variant) keys.push_back({"variant", std::to_string(s.variant)});
    if (note[0]) keys.push_back({"note", quoted(note)});
    if (inlineTable) {
        out += "{ ";
        for (size_t k = 0; k < keys.size(); ++k) out += cat({k ? ", " : "", keys[k].first, " = ", keys[k].second});
        out += " }\n";
    } else {
        for (const auto& [key, value] : keys) out += cat({key, " = ", value, "\n"});
    }
}

}  // namespace

bool loadTalkText(std::string_view text, const char* path, std::string* error) {
    useBuiltInTalk();
    Loader l{path, text, nullptr, {}};
    if (text.size() > kTalkFileMaxBytes) {
        l.messages.push_back(
            {0, 0, cat({"larger than the ", std::to_string(kTalkFileMaxBytes), " bytes a talk file may have"})});
        return finish(l, error);
    }
    SafeText safe = makeSafeText(text);
    if (l.file.starts_with(kUtf8ByteOrderMark)) l.file.remove_prefix(kUtf8ByteOrderMark.size());
    l.safe = &safe;
    // Where the pre-pass found a problem toml++ reads only the text before
    // it, so that a mistake earlier in the file is the one named.
    const toml::source_position problem = safe.problemAt;
    std::string_view readable = safe.text;
    if (problem.line) readable = readable.substr(0, safe.problemOffset);
    toml::parse_result parsed = toml::parse(readable, std::string_view(path));
    if (!parsed) {
        const toml::source_position at = filePlace(safe, parsed.error().source().begin);
        if (!problem.line || at.line < problem.line || (at.line == problem.line && at.column < problem.column)) {
            l.messages.push_back({at.line, at.column, libraryMessage(l, parsed.error().description(), at)});
            return finish(l, error);
        }
    }
    if (problem.line) {
        l.messages.push_back({problem.line, problem.column, safe.problem});
        return finish(l, error);
    }
    loadedTalk.sectionCount = 0;
    for (int s = 0; s <= kTalkMaxSections; ++s) {
        loadedTalk.slideCounts[s] = 0;
        loadedTalk.sectionNames[s][0] = '\0';
    }
    readTalk(l, parsed.table());
    return finish(l, error);
}

bool loadTalkFile(const char* path, std::string* error) {
    useBuiltInTalk();
    auto fail = [&](const std::string& what) {
        if (error) *error = cat({path, ": ", what, "\n"});
        return false;
    };
    // Only a regular file: opening a FIFO or a device could block for ever.
    std::error_code ec;
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) return fail(cat({"cannot be read: ", ec.message()}));
    if (std::filesystem::is_directory(status)) return fail("is a folder, not a talk file");
    if (!std::filesystem::is_regular_file(status)) return fail("is not a regular file");
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return fail(cat({"cannot be read: ", std::strerror(errno)}));
    std::string text;
    char chunk[1 << 16];
    size_t n;
    while (text.size() <= kTalkFileMaxBytes && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    bool failed = std::ferror(f);
    int readErrno = errno;
    std::fclose(f);
    if (failed) return fail(cat({"cannot be read: ", std::strerror(readErrno)}));
    return loadTalkText(text, path, error);
}

bool loadTalkFileIfPresent(const char* path, std::string* error) {
    std::error_code ec;
    // The entry itself: a link that leads nowhere is a talk file that cannot be read.
    std::filesystem::file_status entry = std::filesystem::symlink_status(path, ec);
    if (entry.type() == std::filesystem::file_type::not_found) {
        useBuiltInTalk();
        return true;
    }
    return loadTalkFile(path, error);
}

void useBuiltInTalk() { loadedTalk.inForce = false; }

std::string talkFileText() {
    std::string out =
        "# The talk: the title and overview slides, then one [[section]] for each\n"
        "# section of the overview's menu (one to five), each with its slides in\n"
        "# order (1 to 99). File names are relative to this folder.\n"
        "#\n"
        "# A slide's keys:\n"
        "#   image_a, image_b, image_c  bitmap files; image_c is image_a unless\n"
        "#             given; image_b takes turns with image_a on a slide that\n"
        "#             flickers (image_a unless given) and is not needed on others\n"
        "#   mode      \"window\" (the default): image_a inside the window, image_c\n"
        "#             outside; \"inverse\": image_c inside, image_a outside;\n"
        "#             \"flicker-window\", \"flicker-inverse\": the same with image_a\n"
        "#             and image_b taking turns (or the numbers 5, 4, 7, 6)\n"
        "#   window    the window's diameter in pixels, 0 to 1000 (default 0: none)\n"
        "#   recording a gaze recording\n"
        "#   gaze      \"mouse\" (the default), or from the recording: \"once\",\n"
        "#             \"loop\" or \"scanpath\" (drawn whole)\n"
        "#   variant   0 (the default); 1: turns without white blanks; 2, 3: the\n"
        "#             recording scaled from 640 x 480 (3 also shifted right)\n"
        "#   note      text for the speaker\n"
        "#   inside, outside  image_a and image_c of a \"window\" slide\n"
        "#   flicker   true: the slide flickers (\"window\" becomes \"flicker-window\")\n"
        "#   flicker_image  image_b of a slide that flickers\n"
        "\n";
    out += "title = ";
    appendSlide(out, *slideScript(0, 1), slideNote(0, 1), true);
    out += "overview = ";
    appendSlide(out, *slideScript(0, 2), slideNote(0, 2), true);
    for (int section = 1; section < talkSectionCount(); ++section) {
        out += "\n[[section]]\n";
        if (talkSectionName(section)[0]) out += cat({"name = ", quoted(talkSectionName(section)), "\n"});
        for (int slide = 1; slide <= talkSlideCount(section); ++slide) {
            out += cat({"\n[[section.slide]]  # ", std::to_string(section), ".", std::to_string(slide), "\n"});
            appendSlide(out, *slideScript(section, slide), slideNote(section, slide), false);
        }
    }
    return out;
}
