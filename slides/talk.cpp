// talk.cpp - reading a talk file with toml++ into the fixed storage of
// loadedTalk, and writing the talk in force as a talk file.
#include "slides/talk.h"

#include "cmdline/cmdline.h"
#include "slides/talk_prepass.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <vector>

// Errors come back as a result, not as exceptions; toml++ keeps the two
// builds apart in namespaces of their own. Arrays and inline tables nest at
// most this deep (a talk needs two levels): see kMaxKeyDots in talk_prepass.cpp.
#define TOML_EXCEPTIONS 0
#define TOML_MAX_NESTED_VALUES 8
#include <toml++/toml.h>

namespace {

// The keys of a talk, of a section and of a slide. A slide's come in the
// order the talk file writes them, then the other names a file may use for
// some of them; the hint for an unknown key lists them all. A new key is a
// row here, read in readSlide and written in appendSlide.
constexpr const char* kTalkKeys[] = {"size", "title", "overview", "section"};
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
    const TextPlace place = l.safe ? filePlace(*l.safe, {at.line, at.column}) : TextPlace{at.line, at.column};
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

// The keys of a table that are none of `keys` nor `extra`, each with the hint.
template <size_t N>
void unknownKeys(Loader& l, const toml::table& t, const char* const (&keys)[N], const std::string& label,
                 std::string_view hint, const char* extra = nullptr) {
    for (auto&& [key, value] : t)
        if (std::find(std::begin(keys), std::end(keys), key.str()) == std::end(keys) && (!extra || key.str() != extra))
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

// The overview slide's own key: the heights between its menu's bands.
constexpr const char* kBandsKey = "bands";

void readSlide(Loader& l, const SlidePlace& p, const toml::node& node, bool overview = false) {
    *p.text = TalkSlideText();
    *p.row = {p.text->imageA, p.text->imageB, p.text->imageC, kDefaultMode, 0, p.text->recordingFile, kReplayMouse, 0};
    const toml::table* t = node.as_table();
    if (!t) {
        complain(l, node.source().begin, cat({p.label, " must be a table of a slide's keys, not ", kindOf(node)}));
        return;
    }
    unknownKeys(l, *t, kSlideKeys, p.label,
                cat({overview ? "the overview slide has bands and " : "a slide has ", listed(kSlideKeys)}),
                overview ? kBandsKey : nullptr);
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

// size = "WxH": the talk's screen.
void readSize(Loader& l, const toml::table& root) {
    const toml::node* n = root.get("size");
    if (!n) return;
    const std::string want = cat({"size must be \"WxH\" in quotes, from ", std::to_string(kTalkMinWidth), "x",
                                  std::to_string(kTalkMinHeight), " to ", std::to_string(kTalkMaxWidth), "x",
                                  std::to_string(kTalkMaxHeight), " pixels, such as \"1920x1080\", not "});
    const std::optional<std::string_view> text = n->value_exact<std::string_view>();
    if (!text) {
        complain(l, n->source().begin, cat({want, kindOf(*n)}));
        return;
    }
    int width, height;
    if (!parseSize(std::string(*text).c_str(), kMaxSizeSide, &width, &height) || width < kTalkMinWidth ||
        height < kTalkMinHeight || width > kTalkMaxWidth || height > kTalkMaxHeight) {
        complain(l, n->source().begin, cat({want, shown(*text)}));
        return;
    }
    loadedTalk.width = width;
    loadedTalk.height = height;
}

// The overview's bands: once the sections are counted, one boundary fewer
// than them, rising, inside the talk's height.
void readBands(Loader& l, const toml::table& root) {
    const toml::table* overview = root.get("overview") ? root.get("overview")->as_table() : nullptr;
    const toml::node* n = overview ? overview->get(kBandsKey) : nullptr;
    if (!n) return;
    const toml::source_position at = n->source().begin;
    const int sections = loadedTalk.sectionCount - 1;
    const std::string count = sections == 1   ? "[ ] (a talk of one section has no boundary)"
                              : sections == 2 ? "[ ] holding one whole number for the two sections"
                                              : cat({"[ ] holding ", std::to_string(sections - 1),
                                                     " whole numbers for the ", std::to_string(sections), " sections"});
    const std::string want = cat({"overview: bands must be ", count,
                                  ": the heights in pixels at which one section's band of the menu ends and the next "
                                  "begins, such as [160, 300, 400, 500] for five sections on 800 x 600"});
    const toml::array* list = n->as_array();
    if (!list) {
        complain(l, at, cat({want, "; not ", kindOf(*n)}));
        return;
    }
    if (int(list->size()) != sections - 1) {
        complain(l, at, cat({want, "; not ", std::to_string(list->size()), " of them"}));
        return;
    }
    const int limit = loadedTalk.height > 0 ? loadedTalk.height : kTalkMaxHeight;
    int previous = 0;
    for (size_t i = 0; i < list->size(); ++i) {
        const toml::node& b = *list->get(i);
        const std::optional<int64_t> v = b.value_exact<int64_t>();
        if (!v || *v <= previous || *v >= limit) {
            std::string got = v ? std::to_string(*v) : std::string(kindOf(b));
            complain(l, b.source().begin,
                     cat({"overview: bands: each height must be a whole number above the one before it (above 0 for "
                          "the first) and below ",
                          std::to_string(limit), loadedTalk.height > 0 ? ", the talk's height" : "", "; not ", got}));
            return;
        }
        previous = int(*v);
        loadedTalk.bands[i] = previous;
    }
    loadedTalk.bandCount = int(list->size());
}

void readTalk(Loader& l, const toml::table& root) {
    unknownKeys(l, root, kTalkKeys, "", "a talk has size, title, overview and [[section]] tables");
    readSize(l, root);
    // Section 0: the title and overview slides of the file, or the built-in ones.
    const char* const names[2] = {"title", "overview"};
    for (int k = 0; k < 2; ++k) {
        loadedTalk.text[k] = TalkSlideText();
        if (const toml::node* n = root.get(names[k]))
            readSlide(l, {names[k], &loadedTalk.rows[k], &loadedTalk.text[k]}, *n, k == 1);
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
    readBands(l, root);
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

void appendSlide(std::string& out, const SlideSpec& s, const char* note, bool inlineTable, std::string bands = "") {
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
    if (!bands.empty()) keys.push_back({kBandsKey, bands});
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
    const TextPlace problem = safe.problemAt;
    std::string_view readable = safe.text;
    if (problem.line) readable = readable.substr(0, safe.problemOffset);
    toml::parse_result parsed = toml::parse(readable, std::string_view(path));
    if (!parsed) {
        const toml::source_position begin = parsed.error().source().begin;
        const TextPlace at = filePlace(safe, {begin.line, begin.column});
        if (!problem.line || at.line < problem.line || (at.line == problem.line && at.column < problem.column)) {
            l.messages.push_back({at.line, at.column, libraryMessage(l.file, parsed.error().description(), at)});
            return finish(l, error);
        }
    }
    if (problem.line) {
        l.messages.push_back({problem.line, problem.column, safe.problem});
        return finish(l, error);
    }
    loadedTalk.sectionCount = 0;
    loadedTalk.width = loadedTalk.height = 0;
    loadedTalk.bandCount = -1;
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
        "#\n"
        "# size, above the slides, is the talk's screen in pixels (\"WxH\", 320x240\n"
        "# to 7680x4320; default: the size of the overview slide's picture). The\n"
        "# overview slide's bands are the heights at which one section's band of\n"
        "# its menu ends and the next begins (a left press picks the band's\n"
        "# section, the highlight leaves it standing); without them the menu is\n"
        "# the one marvido-deck overview draws: a box for each section.\n"
        "\n";
    if (loadedTalk.inForce && loadedTalk.width > 0)
        out += cat({"size = \"", std::to_string(loadedTalk.width), "x", std::to_string(loadedTalk.height), "\"\n\n"});
    std::string bands;
    if (loadedTalk.inForce && loadedTalk.bandCount >= 0) {
        bands = "[";
        for (int i = 0; i < loadedTalk.bandCount; ++i)
            bands += cat({i ? ", " : "", std::to_string(loadedTalk.bands[i])});
        bands += "]";
    }
    out += "title = ";
    appendSlide(out, *slideScript(0, 1), slideNote(0, 1), true);
    out += "overview = ";
    appendSlide(out, *slideScript(0, 2), slideNote(0, 2), true, bands);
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
