// talk_prepass.cpp - the talk file's pre-pass, and toml++'s messages on the
// file: see talk_prepass.h.
#include "slides/talk_prepass.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view part : parts) out += part;
    return out;
}

namespace {

// toml++ recurses once per level of nested tables when it finishes a
// document and when it frees one; keys dotted thousands of times deep would
// run the stack out (1 MB on Windows). A talk needs a dot or two per line
// outside its strings; more than this on one line is refused before toml++
// sees the text. A table's path is spelled out on its header line and on
// the lines of at most TOML_MAX_NESTED_VALUES nested values, so tables nest
// a few hundred levels at most.
constexpr int kMaxKeyDots = 32;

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

}  // namespace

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

TextPlace filePlace(const SafeText& safe, TextPlace at) {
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

std::string libraryMessage(std::string_view file, std::string_view description, TextPlace at) {
    const std::string_view line = fileLine(file, at.line);
    const size_t offset = columnOffset(line, at.column);
    std::string says = oneLine(description);
    // A literal string's quote that toml++ saw as the pre-pass's double quote.
    constexpr std::string_view kSawQuote = "saw '\"'";
    if (std::string_view(says).ends_with(kSawQuote) && offset < line.size() && line[offset] == '\'')
        says.replace(says.size() - 2, 1, "'");
    says = withKeyAsWritten(std::move(says), line, offset);
    return cat({says, "; ", libraryHint(says, line, offset)});
}
