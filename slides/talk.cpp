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

// A slide's keys, in the order the talk file is written; inside and outside
// stand for image_a and image_c on a mode-5 slide.
constexpr const char* kSlideKeys[] = {"image_a", "image_b", "image_c", "mode",   "window", "recording",
                                      "gaze",    "variant", "note",    "inside", "outside"};
constexpr const char* kGazeNames[] = {"mouse", "once", "loop", "scanpath"};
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

// What toml++ 3.3 is given in place of the file: the same document with
// every string a basic string whose characters beyond ASCII are \u
// escapes. toml++ asks of characters beyond ASCII whether they are white
// space (in keys, after a line-ending backslash, outside strings), and for
// some of them (U+00A1 to U+0499, accented letters among them) runs into a
// branch it marks unreachable: undefined behaviour. Comments keep their
// characters, which toml++ reads safely; outside strings and comments TOML
// allows none beyond ASCII, and they are refused here. The lines stay as
// they were; where escapes make a line longer, `shifts` maps toml++'s
// columns back to the file's.
struct SafeText {
    std::string text;
    // Per line: from this column of `text` on, the file's column is so many less.
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> shifts;
    toml::source_position problemAt = {0, 0};  // line 0: none
    std::string problem;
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

SafeText makeSafeText(std::string_view in) {
    SafeText out;
    out.text.reserve(in.size() + in.size() / 8);
    out.shifts.resize(2);
    uint32_t line = 1, column = 1, shift = 0;  // the place of in[i] in the file
    int dots = 0;
    size_t i = 0;
    auto fail = [&](std::string what) {
        if (out.problemAt.line) return;
        out.problemAt = {line, column};
        out.problem = std::move(what);
    };
    // One character of the file as it is.
    auto copy = [&]() {
        unsigned char c = static_cast<unsigned char>(in[i++]);
        out.text += char(c);
        if (c == '\n') {
            ++line;
            column = 1;
            shift = 0;
            dots = 0;
            out.shifts.emplace_back();
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    };
    // `text` in place of the file's next `taken` bytes, one character.
    auto replace = [&](std::string_view text, size_t taken) {
        out.text += text;
        i += taken;
        ++column;
        shift += uint32_t(text.size() - 1);
        if (text.size() > 1) out.shifts[line].push_back({column + shift, shift});
    };
    // A character inside a string: escaped beyond ASCII, and a backslash or
    // a double quote escaped when it stood in a literal string.
    auto stringCharacter = [&](bool literal) {
        uint32_t v;
        if (size_t n = decodeUtf8(in, i, &v)) {
            char escape[16];
            std::snprintf(escape, sizeof escape, v > 0xFFFF ? "\\U%08X" : "\\u%04X", unsigned(v));
            replace(escape, n);
        } else if (literal && (in[i] == '\\' || in[i] == '"')) {
            replace(in[i] == '\\' ? "\\\\" : "\\\"", 1);
        } else {
            copy();
        }
    };
    // After a backslash in a basic string: the character it escapes.
    auto escaped = [&]() {
        copy();
        if (i >= in.size() || in[i] == '\n') return;
        if (static_cast<unsigned char>(in[i]) >= 0x80) fail("a backslash before a character beyond ASCII, no escape");
        copy();
    };
    // Where three quotes close a multi-line string, up to two more before
    // them belong to the string: how many of the run are the string's.
    auto contentQuotes = [&](char quote) {
        size_t n = 0;
        while (i + n < in.size() && in[i + n] == quote) ++n;
        return std::min<size_t>(n - 3, 2);
    };
    auto closes = [&](std::string_view delimiter) { return in.substr(i, 3) == delimiter; };
    while (i < in.size()) {
        char c = in[i];
        if (c == '#') {
            while (i < in.size() && in[i] != '\n') copy();
        } else if (closes("\"\"\"")) {
            copy(), copy(), copy();
            while (i < in.size()) {
                if (closes("\"\"\"")) {
                    for (size_t k = contentQuotes('"') + 3; k > 0; --k) copy();
                    break;
                }
                if (in[i] == '\\') escaped();
                else stringCharacter(false);
            }
        } else if (c == '"') {
            copy();
            while (i < in.size() && in[i] != '"' && in[i] != '\n') {
                if (in[i] == '\\') escaped();
                else stringCharacter(false);
            }
            if (i < in.size() && in[i] == '"') copy();
        } else if (closes("'''")) {
            for (int k = 0; k < 3; ++k) replace("\"", 1);
            while (i < in.size()) {
                if (closes("'''")) {
                    for (size_t k = contentQuotes('\''); k > 0; --k) copy();
                    for (int k = 0; k < 3; ++k) replace("\"", 1);
                    break;
                }
                stringCharacter(true);
            }
        } else if (c == '\'') {
            replace("\"", 1);
            while (i < in.size() && in[i] != '\'' && in[i] != '\n') stringCharacter(true);
            if (i < in.size() && in[i] == '\'') replace("\"", 1);
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            fail("a character beyond ASCII outside quotes and comments, where TOML allows none");
            copy();
        } else {
            if (c == '.' && ++dots > kMaxKeyDots)
                fail(cat({"more than ", std::to_string(kMaxKeyDots),
                          " dots outside strings on one line; keys nested this deep are refused"}));
            copy();
        }
    }
    return out;
}

// A place in a SafeText's text as the place in the file.
toml::source_position filePlace(const SafeText& safe, toml::source_position at) {
    if (at.line >= safe.shifts.size()) return at;
    uint32_t shift = 0;
    for (auto [from, by] : safe.shifts[at.line])
        if (at.column >= from) shift = by;
    return {at.line, at.column - shift};
}

struct Message {
    uint32_t line, column;  // 0: the file as a whole
    std::string text;
};

struct Loader {
    const char* path;
    const SafeText* safe;  // the text toml++ read, whose places are mapped to the file's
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
        complain(l, at, cat({what, " holds a NUL character, which no name can"}));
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

void readSlide(Loader& l, const SlidePlace& p, const toml::node& node) {
    *p.text = TalkSlideText();
    *p.row = {p.text->imageA, p.text->imageB, p.text->imageC, kDefaultMode, 0, p.text->recordingFile, kReplayMouse, 0};
    const toml::table* t = node.as_table();
    if (!t) {
        complain(l, node.source().begin, cat({p.label, " must be a table of a slide's keys, not ", kindOf(node)}));
        return;
    }
    for (auto&& [key, value] : *t) {
        if (std::find(std::begin(kSlideKeys), std::end(kSlideKeys), key.str()) == std::end(kSlideKeys))
            complain(l, key.source().begin,
                     cat({p.label, ": unknown key ", shown(key.str()),
                          " (a slide has image_a, image_b, image_c, mode, window, recording, gaze, variant, note)"}));
    }
    SlideSpec& row = *p.row;
    TalkSlideText& text = *p.text;
    row.mode = readInteger(l, p, *t, "mode", 4, 7, kDefaultMode);
    row.windowSize = readInteger(l, p, *t, "window", 0, kMaxWindowSize, 0);
    row.variant = readInteger(l, p, *t, "variant", 0, 3, 0);

    // Each alias stands for one key; both at once would leave it open which counts.
    for (auto [alias, key] : {std::pair{"inside", "image_a"}, {"outside", "image_c"}}) {
        auto found = t->find(alias);
        if (found == t->end()) continue;
        const toml::source_position at = found->first.source().begin;
        if (t->get(key))
            complain(l, at, cat({p.label, ": ", alias, " is another name for ", key, ": give one of them"}));
        else if (row.mode != kDefaultMode)
            complain(l, at,
                     cat({p.label, ": inside and outside name the pictures of a mode 5 slide; with mode ",
                          std::to_string(row.mode), " write image_a and image_c"}));
    }
    const size_t nameSize = kTalkFileNameSize;
    bool hasA = readString(l, p.label, *t, "image_a", text.imageA, nameSize, true) ||
                readString(l, p.label, *t, "inside", text.imageA, nameSize, true);
    bool hasB = readString(l, p.label, *t, "image_b", text.imageB, nameSize, true);
    bool hasC = readString(l, p.label, *t, "image_c", text.imageC, nameSize, true) ||
                readString(l, p.label, *t, "outside", text.imageC, nameSize, true);
    if (!hasA && !t->get("image_a") && !t->get("inside"))
        complain(l, t->source().begin, cat({p.label, ": image_a is missing; every slide names at least that picture"}));
    if (!hasB) std::strcpy(text.imageB, text.imageA);
    if (!hasC) std::strcpy(text.imageC, text.imageA);

    bool hasRecording = readString(l, p.label, *t, "recording", text.recordingFile, nameSize, true);
    const toml::node* gazeNode = t->get("gaze");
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
        complain(l, (gazeNode ? gazeNode : t->get("recording"))->source().begin,
                 cat({p.label, ": the recording plays only with gaze = \"once\", \"loop\" or \"scanpath\""}));
    if (!t->get("recording") && row.replayMode != kReplayMouse)
        complain(l, gazeNode->source().begin,
                 cat({p.label, ": gaze = \"", kGazeNames[row.replayMode], "\" needs a recording"}));
    readString(l, p.label, *t, "note", text.note, sizeof text.note, false);
}

void readSection(Loader& l, int section, const toml::table& t) {
    const std::string label = cat({"section ", std::to_string(section)});
    for (auto&& [key, value] : t) {
        if (key.str() != "name" && key.str() != "slide")
            complain(
                l, key.source().begin,
                cat({label, ": unknown key ", shown(key.str()), " (a section has name and [[section.slide]] tables)"}));
    }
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
    for (auto&& [key, value] : root) {
        if (key.str() != "title" && key.str() != "overview" && key.str() != "section")
            complain(l, key.source().begin,
                     cat({"unknown key ", shown(key.str()), " (a talk has title, overview and [[section]] tables)"}));
    }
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
    if (std::strcmp(s.imageB, s.imageA)) keys.push_back({"image_b", quoted(s.imageB)});
    if (std::strcmp(s.imageC, s.imageA)) keys.push_back({"image_c", quoted(s.imageC)});
    if (s.mode != kDefaultMode) keys.push_back({"mode", std::to_string(s.mode)});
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
    Loader l{path, nullptr, {}};
    if (text.size() > kTalkFileMaxBytes) {
        l.messages.push_back(
            {0, 0, cat({"larger than the ", std::to_string(kTalkFileMaxBytes), " bytes a talk file may have"})});
        return finish(l, error);
    }
    SafeText safe = makeSafeText(text);
    if (safe.problemAt.line) {
        l.messages.push_back({safe.problemAt.line, safe.problemAt.column, safe.problem});
        return finish(l, error);
    }
    l.safe = &safe;
    toml::parse_result parsed = toml::parse(safe.text, std::string_view(path));
    if (!parsed) {
        complain(l, parsed.error().source().begin, std::string(parsed.error().description()));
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
        "#   image_a, image_b, image_c  bitmap files; image_b and image_c are\n"
        "#             image_a unless given\n"
        "#   mode      5 (the default): image_a inside the window, image_c outside;\n"
        "#             4: image_c inside, image_a outside; 6 and 7: 4 and 5 with\n"
        "#             image_a and image_b taking turns\n"
        "#   window    the window's diameter in pixels, 0 to 1000 (default 0: none)\n"
        "#   recording a gaze recording\n"
        "#   gaze      \"mouse\" (the default), or from the recording: \"once\",\n"
        "#             \"loop\" or \"scanpath\" (drawn whole)\n"
        "#   variant   0 (the default); 1: turns without white blanks; 2, 3: the\n"
        "#             recording scaled from 640 x 480 (3 also shifted right)\n"
        "#   note      text for the speaker\n"
        "#   inside, outside  image_a and image_c of a mode 5 slide\n"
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
