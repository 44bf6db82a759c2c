// talk.cpp - reading a talk file with toml++ into the fixed storage of
// loadedTalk, and writing the talk in force as a talk file.
#include "slides/talk.h"

#include "cmdline/cmdline.h"
#include "slides/talk_prepass.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <numbers>
#include <sstream>
#include <vector>

// Errors come back as a result, not as exceptions; toml++ keeps the two
// builds apart in namespaces of their own. Arrays and inline tables nest at
// most this deep (a talk needs two levels): see kMaxKeyDots in talk_prepass.cpp.
#define TOML_EXCEPTIONS 0
// Both macros have to stand before the include below, because toml++ takes its configuration at
// the point where it is included.
#define TOML_MAX_NESTED_VALUES 8
#include <toml++/toml.h>

namespace {

// The keys of a talk, of a section and of a slide. A slide's come in the
// order the talk file writes them, then the other names a file may use for
// some of them; the hint for an unknown key lists them all. A new key is a
// row here, read in readSlide and written in appendSlide.
constexpr const char* kTalkKeys[] = {"size", "viewing", "title", "overview", "section"};
constexpr const char* kSectionKeys[] = {"name", "slide"};
constexpr const char* kSlideKeys[] = {"image_a",   "image_b", "image_c",       "mode",   "window",
                                      "recording", "gaze",    "variant",       "note",   "inside",
                                      "outside",   "flicker", "flicker_image", "shape",  "width",
                                      "height",    "edge",    "edge_profile",  "levels", "flicker_ms"};
// The keys of one table inside levels. readLevels checks each level against this list and prints
// it in the hint, so a new level key needs a row here as well as code in readLevels or readOutline
// and in levelsText or appendOutline.
constexpr const char* kLevelKeys[] = {"image",  "flicker_image", "radius", "width",
                                      "height", "shape",         "edge",   "edge_profile"};
// By WindowShape and EdgeProfile.
constexpr const char* kShapeNames[] = {"circle", "ellipse", "rectangle"};
// readChoice stores the index of a name and readOutline casts it to the enum, while appendOutline
// indexes the array with the enum. The order here and the order of the enum must therefore change
// together.
constexpr const char* kProfileNames[] = {"cosine", "linear", "gaussian"};
// By replay mode: readGaze stores the index of the name as replayMode and appendSlide looks the
// name up by it again, so "mouse" has to sit at the index kReplayMouse.
constexpr const char* kGazeNames[] = {"mouse", "once", "loop", "scanpath"};

// A slide's modes by name: the flicker and which canvases are inside.
struct ModeName {
    const char* name;
    int mode;
};
// Each mode is a set of bits, and readMode adds kModeFlicker to turn an entry into its flickering
// partner: window 5 becomes flicker-window 7, inverse 4 becomes flicker-inverse 6. The message in
// readMode spells out names and numbers, so it changes with this table.
constexpr ModeName kModeNames[] = {{"window", kModeAlways | kModeInsideA},
                                   {"inverse", kModeAlways},
                                   {"flicker-window", kModeAlways | kModeFlicker | kModeInsideA},
                                   {"flicker-inverse", kModeAlways | kModeFlicker}};
// The number of "window". It stands for a slide without a mode key: modeAsWritten reports that
// case as "window", and appendSlide leaves the key out when the mode equals this value.
constexpr int kDefaultMode = 5;
constexpr int kMaxWindowSize = kMaxRows;
// readOutline doubles a radius into a width and a height, so half of kMaxRows keeps the doubled
// value within the same limit as a width given directly.
constexpr int kMaxRadius = kMaxRows / 2;
// Angles a size may have, in degrees: a tangent of half of it stays finite.
constexpr double kMinDegrees = 0.01, kMaxDegrees = 179;
constexpr std::string_view kDegreeUnit = "deg";
// 64 bits wide because it is compared with the integer as toml++ holds it, before that is narrowed
// to 32 bits.
constexpr int64_t kMaxPhaseMs = 60000;

// What was set from outside the talk file. It lives apart from loadedTalk, so loading another talk
// or going back to the built-in one leaves it as it is. With static storage both flags start out
// false.
struct ViewingOption {
    bool given;
    Viewing viewing;
    bool anglesAccepted;  // sizes in degrees are read without figures
};
ViewingOption viewingOption;

// One problem found in the file, with its place already translated to the file's own lines and
// columns. finish sorts by that place, and a line of 0 puts a message about the whole file first
// and prints it without a position.
struct Message {
    uint32_t line, column;  // 0: the file as a whole
    std::string text;
};

// The state of one load, handed to each reader. Readers add to messages and carry on with a
// default instead of stopping, so one load can report many mistakes; finish takes an empty list as
// success.
struct Loader {
    const char* path;
    std::string_view file;  // after a byte-order mark
    const SafeText* safe;   // the text toml++ read, whose places are mapped to the file's
    std::vector<Message> messages;
    // Set by readViewing, which therefore has to run before any readLength: until then an angle is
    // refused.
    bool viewingKnown = false;  // sizes in degrees can be turned into pixels
};

// Records a problem without ending the load. While l.safe is null the place is taken as it is;
// once loadTalkText has set it, places from toml++ go through filePlace.
void complain(Loader& l, const toml::source_position& at, std::string text) {
    const TextPlace place = l.safe ? filePlace(*l.safe, {at.line, at.column}) : TextPlace{at.line, at.column};
    l.messages.push_back({place.line, place.column, std::move(text)});
}

// A string as TOML writes it: in double quotes, with escapes for quotes,
// backslashes and control characters, everything else as it is.
std::string quoted(std::string_view s) {
    std::ostringstream out;
    // With this flag alone, literal strings in single quotes and multi-line strings stay off, so
    // the result is one line in double quotes. That matters both in messages and inside inline
    // tables. Letters outside ASCII are kept and not turned into escapes.
    out << toml::toml_formatter{toml::value<std::string>{std::string(s)}, toml::format_flags::allow_unicode_strings};
    return out.str();
}

// A value from the file, quoted and cut short for a message.
std::string shown(std::string_view s) {
    constexpr size_t kShownBytes = 60;
    if (s.size() <= kShownBytes) return quoted(s);
    // The cut must not split a UTF-8 character, so it steps back while the first byte left out is
    // a continuation byte. If bytes 58 to 60 are one three-byte character, the cut moves from 60
    // to 58 and the whole character is dropped. The string is longer than 60 bytes here, so s[60]
    // exists.
    size_t cut = kShownBytes;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
    return quoted(s.substr(0, cut)) += "...";
}

// The words are chosen to follow "not " at the end of a message, which is how the readers use
// them.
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

// Where one slide is read into: the row, the text storage its string pointers lead to, and the
// extras, all of the same index in loadedTalk. The label opens each message about the slide.
struct SlidePlace {
    std::string label;  // "title", "overview", "slide 1.2"
    SlideSpec* row;
    TalkSlideText* text;
    SlideExtras* extras;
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
    // The range is checked in 64 bits, before the cast. Narrowed first, 4294967297 could turn into
    // 1 and pass as a variant from 0 to 3.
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
    // The buffer also holds the closing NUL, so a text of exactly `size` bytes is already too
    // long; that is why the message gives size - 1 as the limit.
    if (s.size() >= size) {
        complain(l, at,
                 cat({what, " is ", std::to_string(s.size()), " bytes long, more than the ", std::to_string(size - 1),
                      " it may have"}));
        return false;
    }
    // The buffer is written only after all checks have passed. On a false return it keeps what it
    // held, which lets readPictures try a second key on the same buffer and lets readSlide's empty
    // strings stand.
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
    // key.str() is a string_view, so the comparison with the names in the array is one of text and
    // not of pointers. `extra` lets one more key through without being part of the array, as bands
    // is for the overview slide.
    for (auto&& [key, value] : t)
        if (std::find(std::begin(keys), std::end(keys), key.str()) == std::end(keys) && (!extra || key.str() != extra))
            complain(l, key.source().begin,
                     cat({label, label.empty() ? "" : ": ", "unknown key ", shown(key.str()), " (", hint, ")"}));
}

// The mode as the slide gives it, for messages: `mode 4`, `mode "inverse"`.
std::string modeAsWritten(const toml::table& t) {
    // Messages quote the key and not row->mode, because flicker = true may have added a bit by
    // then: a slide written with mode "inverse" holds 6, a number its author never wrote.
    const toml::node* n = t.get("mode");
    if (!n) return "mode \"window\"";
    if (const auto name = n->value_exact<std::string_view>()) return cat({"mode ", quoted(*name)});
    return cat({"mode ", std::to_string(n->value_or<int64_t>(kDefaultMode))});
}

// mode: a name or its number; flicker = true adds flicker to it.
int readMode(Loader& l, const SlidePlace& p, const toml::table& t) {
    // An unknown mode gets a message and leaves this default in place, so the later checks that
    // look at the mode's bits still have something to work on.
    int mode = kDefaultMode;
    if (const toml::node* n = t.get("mode")) {
        // value_exact converts nothing, so 5.0 or true do not pass as a mode number. At most one
        // of name and number is set; for a table or an array neither is, and the search below
        // matches nothing.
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
    // flicker = true may repeat what the mode says, since setting the bit twice changes nothing: 5
    // becomes 7, and 7 stays 7. flicker = false agrees with 5 and 4, but next to 7 or 6 the two
    // keys contradict each other, and that is reported.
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
// inside and outside are tied to kModeInsideA because on an inverse slide image_a is shown outside
// the window, and the name would then say the opposite of what is seen.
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
        // The place of the key itself, not of its value, since it is the name that is wrong here.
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
    // The second name is tried only when the first gave nothing. If both are in the file,
    // otherNames has complained already, so which of them ends up in the buffer does not matter.
    const bool hasA = readString(l, p.label, t, "image_a", text.imageA, size, true) ||
                      readString(l, p.label, t, "inside", text.imageA, size, true);
    const bool hasB = readString(l, p.label, t, "image_b", text.imageB, size, true) ||
                      readString(l, p.label, t, "flicker_image", text.imageB, size, true);
    const bool hasC = readString(l, p.label, t, "image_c", text.imageC, size, true) ||
                      readString(l, p.label, t, "outside", text.imageC, size, true);
    // Asks for the keys and not just for hasA: a picture that is there but wrong has had its
    // message from readString and should not be called missing too.
    if (!hasA && !t.get("image_a") && !t.get("inside"))
        complain(l, t.source().begin, cat({p.label, ": image_a is missing; every slide names at least that picture"}));
    // These copies come after image_a has been read, since they take its final value. They fit
    // because the three buffers are all filled with the same size limit.
    if (!hasB && (p.row->mode & kModeFlicker)) std::strcpy(text.imageB, text.imageA);
    if (!hasC) std::strcpy(text.imageC, text.imageA);
}

void readGaze(Loader& l, const SlidePlace& p, const toml::table& t) {
    SlideSpec& row = *p.row;
    const bool hasRecording = readString(l, p.label, t, "recording", p.text->recordingFile, kTalkFileNameSize, true);
    const toml::node* gazeNode = t.get("gaze");
    // False when gaze is given but names nothing known. replayMode is then still kReplayMouse, and
    // without this flag a recording on the slide would draw a second message about gaze for the
    // same mistake.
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
    // Tests for the key, so a recording with a bad name is not reported as missing as well.
    // gazeNode cannot be null here: readSlide starts each row at kReplayMouse, and the gaze key is
    // the one thing in this function that changes it.
    if (!t.get("recording") && row.replayMode != kReplayMouse)
        complain(l, gazeNode->source().begin,
                 cat({p.label, ": gaze = \"", kGazeNames[row.replayMode], "\" needs a recording"}));
}

// ---- Shapes, soft edges, levels, sizes in degrees and the flicker's timing ---------

// "\"a\", \"b\" or \"c\"".
template <size_t N>
std::string choices(const char* const (&names)[N]) {
    std::string out;
    for (size_t i = 0; i < N; ++i) out += cat({i == 0 ? "" : i + 1 == N ? " or " : ", ", "\"", names[i], "\""});
    return out;
}

// A key that names one of `names`, into its index. False when the key is
// not there or is wrong.
template <size_t N>
bool readChoice(Loader& l, const std::string& label, const toml::table& t, const char* key,
                const char* const (&names)[N], int* value) {
    // `*value` is left alone unless a name matches, so callers put their default into it first and
    // may ignore the result.
    const toml::node* n = t.get(key);
    if (!n) return false;
    const std::optional<std::string_view> name = n->value_exact<std::string_view>();
    for (size_t i = 0; name && i < N; ++i)
        if (*name == names[i]) {
            *value = int(i);
            return true;
        }
    complain(l, n->source().begin,
             cat({label, ": ", key, " must be ", choices(names), ", not ", name ? shown(*name) : kindOf(*n)}));
    return false;
}

// The shortest text that reads back as the same number.
std::string decimalText(double v) {
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308,
    // so it fits and the error code needs no test. to_chars writes no closing NUL; the string is
    // built from the end pointer instead.
    char text[32];
    std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
    return std::string(text, r.ptr);
}

// Degrees above 0 mark a length as an angle, anything else is pixels: {120, 0} becomes 120 and {0,
// 2.5} becomes "2.5deg" in quotes, the two forms readLength accepts.
std::string lengthText(const SlideLength& s) {
    if (s.degrees <= 0) return std::to_string(s.pixels);
    const std::string text = cat({decimalText(s.degrees), kDegreeUnit});
    // The conversion to string_view picks the function above. With a std::string argument, lookup
    // by argument would also find std::quoted where <iomanip> is included, and that would be the
    // closer match.
    return quoted(std::string_view(text));
}

// Used for levels given by radius, whose width came from doubled. The integer division is
// therefore exact there: a radius of 60 is stored as 120 and written as 60 again.
SlideLength halved(const SlideLength& s) { return {s.pixels / 2, s.degrees / 2}; }
SlideLength doubled(const SlideLength& s) { return {s.pixels * 2, s.degrees * 2}; }

// A size: a whole number of pixels from lo to hi, or an angle such as
// "2.5deg" when the talk has viewing figures. False when the key is not
// there or is wrong.
bool readLength(Loader& l, const std::string& label, const toml::table& t, const char* key, int lo, int hi,
                SlideLength* out) {
    const toml::node* n = t.get(key);
    if (!n) return false;
    const toml::source_position at = n->source().begin;
    const std::string want = cat({label, ": ", key, " must be a whole number of pixels from ", std::to_string(lo),
                                  " to ", std::to_string(hi), ", or an angle in quotes such as \"2.5deg\", not "});
    if (n->is_integer()) {
        int64_t v = n->as_integer()->get();
        if (v < lo || v > hi) {
            complain(l, at, cat({want, std::to_string(v)}));
            return false;
        }
        *out = {int(v), 0};
        return true;
    }
    const std::optional<std::string_view> text = n->value_exact<std::string_view>();
    if (!text) {
        complain(l, at, cat({want, kindOf(*n)}));
        return false;
    }
    double degrees = 0;
    // The unit is tested first, so the subtraction of its length cannot wrap around for a text
    // shorter than the unit. "2.5deg" leaves "2.5" for parseDecimal, which needs the temporary
    // string for its closing NUL.
    if (!text->ends_with(kDegreeUnit) ||
        !parseDecimal(std::string(text->substr(0, text->size() - kDegreeUnit.size())).c_str(), kMinDegrees, kMaxDegrees,
                      &degrees)) {
        complain(l, at,
                 cat({want, shown(*text), " (an angle is a number of degrees above 0 and up to ",
                      decimalText(kMaxDegrees), ", with deg after it)"}));
        return false;
    }
    // Comes after the angle has been parsed, so a misspelt angle is reported as such and only a
    // well-formed one asks for viewing figures.
    if (!l.viewingKnown) {
        complain(l, at,
                 cat({label, ": ", key, " = ", shown(*text),
                      " is an angle, and angles need the display's size and the viewer's distance: give the talk "
                      "viewing = \"WIDTHxHEIGHT@DISTANCE\" in centimetres, such as viewing = \"53x30@60\" (or start "
                      "it with --viewing)"}));
        return false;
    }
    *out = {0, degrees};
    return true;
}

// flicker_ms = [A, BLANK, B, BLANK]: false when the key is not there or is wrong.
bool readFlickerTimes(Loader& l, const SlidePlace& p, const toml::table& t, uint32_t* phaseMs) {
    const toml::node* n = t.get("flicker_ms");
    if (!n) return false;
    const toml::source_position at = n->source().begin;
    const std::string want =
        cat({p.label,
             ": flicker_ms must be [A, BLANK, B, BLANK]: how long image A, the white blank after it, image B and "
             "the blank after that last, in whole milliseconds (images 1 to 60000, blanks 0 to 60000, 0 for none), "
             "such as [240, 80, 240, 80]; not "});
    const toml::array* list = n->as_array();
    if (!list || list->size() != 4) {
        complain(l, at, cat({want, list ? cat({std::to_string(list->size()), " numbers"}) : kindOf(*n)}));
        return false;
    }
    // The values are gathered here and copied out together at the end, so a list with one bad
    // entry leaves the slide's timing untouched instead of half replaced.
    uint32_t ms[4];
    for (size_t i = 0; i < 4; ++i) {
        const toml::node& v = *list->get(i);
        const std::optional<int64_t> value = v.value_exact<int64_t>();
        // Entries 0 and 2 are images and need at least 1 ms; entries 1 and 3 are blanks and may be
        // 0. Timing that was given thus has a first entry above 0, and appendSlide can take four
        // zeros as no timing.
        const int64_t lo = i % 2 ? 0 : 1;
        if (!value || *value < lo || *value > kMaxPhaseMs) {
            complain(l, v.source().begin, cat({want, value ? std::to_string(*value) : kindOf(v)}));
            return false;
        }
        ms[i] = uint32_t(*value);
    }
    if (!(p.row->mode & kModeFlicker)) {
        complain(l, at,
                 cat({p.label, " (", modeAsWritten(t),
                      "): flicker_ms times the flicker's phases, and the slide does not flicker: give flicker = "
                      "true, or no flicker_ms"}));
        return false;
    }
    std::memcpy(phaseMs, ms, sizeof ms);
    return true;
}

// What a slide's shape, edge and edge_profile say, for its window or for
// the levels that give none of their own.
struct OutlineDefaults {
    // shape and profile are plain ints because readChoice writes an index; readOutline and
    // readExtras cast them to the enums.
    int shape = kShapeCircle;
    SlideLength edge = {0, 0};
    int profile = kEdgeCosine;
    bool shapeGiven, edgeGiven, profileGiven;
};

// How a level's outline is written in a message: "radius 60", "80 x 20".
std::string outlineText(const SlideLevel& lv) {
    if (lv.fromRadius) return cat({"radius ", lengthText(halved(lv.width))});
    return cat({lengthText(lv.width), " x ", lengthText(lv.height)});
}

// Whether the outline is larger than the one inside it, when their sizes
// are in the same unit (one of pixels and one of degrees is left to check).
bool growsFrom(const SlideLevel& inner, const SlideLevel& outer) {
    auto sameUnit = [](const SlideLength& a, const SlideLength& b) { return (a.degrees > 0) == (b.degrees > 0); };
    auto value = [](const SlideLength& s) { return s.degrees > 0 ? s.degrees : double(s.pixels); };
    // For a circle the width serves as height too, so a circle and a rectangle can be compared
    // side by side.
    const SlideLength iw = inner.width, ih = inner.shape == kShapeCircle ? inner.width : inner.height;
    const SlideLength ow = outer.width, oh = outer.shape == kShapeCircle ? outer.width : outer.height;
    if (!sameUnit(iw, ow) || !sameUnit(ih, oh)) return true;
    // Neither side may shrink and at least one must grow. 80 x 40 around 80 x 20 passes; 100 x 10
    // around 80 x 20 does not, nor does a second outline of the same size.
    return value(ow) >= value(iw) && value(oh) >= value(ih) && (value(ow) > value(iw) || value(oh) > value(ih));
}

// An inner level's outline: its shape, its size by radius or by width and
// height, its edge and the edge's profile, each from the slide where the
// level gives none. False when its size could not be read.
bool readOutline(Loader& l, const std::string& label, const toml::table& t, const OutlineDefaults& d, SlideLevel* lv) {
    // Starts from the slide's values; the calls below replace them only where the level names a
    // valid one. The shape has to be settled first, since the checks of the size depend on it.
    int shape = d.shape, profile = d.profile;
    readChoice(l, label, t, "shape", kShapeNames, &shape);
    readChoice(l, label, t, "edge_profile", kProfileNames, &profile);
    lv->shape = WindowShape(shape);
    lv->profile = EdgeProfile(profile);
    lv->edge = d.edge;
    readLength(l, label, t, "edge", 0, kMaxEdge, &lv->edge);
    SlideLength radius = {0, 0}, width = {0, 0}, height = {0, 0};
    // Whether a key is there and whether it could be read are kept apart: the checks for missing
    // or clashing keys look at the first, so a size that is there but wrong is not called missing
    // as well.
    const bool hasRadius = t.get("radius") != nullptr, hasWidth = t.get("width") != nullptr,
               hasHeight = t.get("height") != nullptr;
    const bool radiusRead = readLength(l, label, t, "radius", 1, kMaxRadius, &radius);
    const bool widthRead = readLength(l, label, t, "width", 1, kMaxRows, &width);
    const bool heightRead = readLength(l, label, t, "height", 1, kMaxRows, &height);
    const toml::source_position at = t.source().begin;
    // One chain, so a level gets at most one message about which size keys it has. A circle with
    // width or height is told about the radius first, even if a radius is given too.
    if (lv->shape == kShapeCircle && (hasWidth || hasHeight))
        complain(l, (hasWidth ? t.get("width") : t.get("height"))->source().begin,
                 cat({label,
                      ": a circle's size is its radius; width and height are for shape = \"ellipse\" or "
                      "\"rectangle\""}));
    else if (hasRadius && (hasWidth || hasHeight))
        complain(l, t.get("radius")->source().begin, cat({label, ": give radius, or width and height, not both"}));
    else if (!hasRadius && lv->shape == kShapeCircle)
        complain(l, at,
                 cat({label, ": radius is missing: every level but the last has an outline, and its radius ",
                      "says how far from the gaze it reaches"}));
    else if (!hasRadius && (hasWidth != hasHeight || !hasWidth))
        complain(l, at, cat({label, ": an ", kShapeNames[lv->shape], " level needs width and height (or a radius)"}));
    // Remembers how the size was written, so that messages and the written talk file can give a
    // radius back instead of a width and a height.
    lv->fromRadius = hasRadius;
    // Levels store full widths: radius 60 becomes 120 by 120. An ellipse or rectangle may be given
    // by a radius too and then has equal sides.
    if (radiusRead) lv->width = lv->height = doubled(radius);
    if (widthRead) lv->width = width;
    if (heightRead) lv->height = height;
    return hasRadius ? radiusRead : widthRead && heightRead;
}

// levels = [{ image = ..., radius = ... }, ..., { image = ... }]. False when
// the key is not there.
bool readLevels(Loader& l, const SlidePlace& p, const toml::table& t, const OutlineDefaults& d) {
    const toml::node* n = t.get("levels");
    if (!n) return false;
    SlideExtras& x = *p.extras;
    // Set apart from levelCount because readExtras also uses levels for an ordinary window with a
    // shape or a soft edge. appendSlide tells by this flag which of the two ways to write.
    x.namedLevels = true;
    const toml::array* list = n->as_array();
    if (!list || list->empty() || list->size() > size_t(kMaxLevels)) {
        complain(l, n->source().begin,
                 cat({p.label, ": levels must be [ ] holding 1 to ", std::to_string(kMaxLevels),
                      " { } tables, one for each level from the gaze outwards, such as [{ image = \"sharp.bmp\", "
                      "radius = 60 }, { image = \"blurred.bmp\" }]; not ",
                      list ? cat({std::to_string(list->size()), " of them"}) : kindOf(*n)}));
        return true;
    }
    const int count = int(list->size());
    const bool flickers = (p.row->mode & kModeFlicker) != 0;
    // Whether the level before has a size worth comparing. It spares the next level a complaint
    // that rests on a size that could not be read.
    bool previousRead = false;
    for (int k = 0; k < count; ++k) {
        const toml::node& node = *list->get(size_t(k));
        const std::string label = cat({p.label, ": level ", std::to_string(k + 1)});
        SlideLevel& lv = x.levels[k];
        // Each level points into the slide's own text storage, where readString puts the names
        // further down.
        char* image = p.text->levelImages[k][0];
        char* flickerImage = p.text->levelImages[k][1];
        // Filled in before anything can fail, so that a level that is not a table still has valid,
        // empty strings: readExtras copies the first and last level's names whatever went wrong
        // here.
        lv = {image, flickerImage, kShapeCircle, {0, 0}, {0, 0}, false, {0, 0}, kEdgeCosine};
        const toml::table* lt = node.as_table();
        if (!lt) {
            complain(l, node.source().begin,
                     cat({label, " must be a { } table of image and radius, not ", kindOf(node)}));
            continue;
        }
        unknownKeys(l, *lt, kLevelKeys, label, cat({"a level has ", listed(kLevelKeys)}));
        if (!readString(l, label, *lt, "image", image, kTalkFileNameSize, true) && !lt->get("image"))
            complain(l, lt->source().begin, cat({label, ": image is missing; every level names its picture"}));
        if (readString(l, label, *lt, "flicker_image", flickerImage, kTalkFileNameSize, true) && !flickers)
            complain(l, lt->get("flicker_image")->source().begin,
                     cat({label,
                          ": flicker_image takes turns with image on a slide that flickers; give the slide "
                          "flicker = true, or no flicker_image"}));
        // Every level but the last has an outline. Of three levels, the first two are read by
        // readOutline and the third must have none of its keys; a single level is the last one at
        // once and covers the whole screen.
        if (k + 1 < count) {
            const bool read = readOutline(l, label, *lt, d, &lv);
            if (k > 0 && read && previousRead && !growsFrom(x.levels[k - 1], lv))
                complain(l, lt->source().begin,
                         cat({label, " (", outlineText(lv), ") is not larger than level ", std::to_string(k), " (",
                              outlineText(x.levels[k - 1]),
                              ") inside it: levels go from the gaze outwards, each larger than the one before"}));
            previousRead = read;
            continue;
        }
        for (const char* key : {"radius", "width", "height", "shape", "edge", "edge_profile"})
            if (const toml::node* extra = lt->get(key))
                complain(l, extra->source().begin,
                         cat({label, ": the last level fills the rest of the screen around the others, so it has no ",
                              key}));
    }
    x.levelCount = count;
    return true;
}

// A slide's window and levels beyond the described window, and the
// flicker's timing, into its extras; the row points to them when the slide
// gives any.
void readExtras(Loader& l, const SlidePlace& p, const toml::table& t) {
    SlideExtras& x = *p.extras;
    // The extras live in loadedTalk and may still hold the values of an earlier load, so they are
    // cleared before anything is read into them.
    x = SlideExtras();
    OutlineDefaults d;
    d.shapeGiven = readChoice(l, p.label, t, "shape", kShapeNames, &d.shape);
    d.profileGiven = readChoice(l, p.label, t, "edge_profile", kProfileNames, &d.profile);
    d.edgeGiven = readLength(l, p.label, t, "edge", 0, kMaxEdge, &d.edge);
    const bool timed = readFlickerTimes(l, p, t, x.flickerMs);
    SlideLength window = {0, 0};
    const bool windowRead = readLength(l, p.label, t, "window", 0, kMaxWindowSize, &window);
    // A window in pixels goes into the row. One in degrees leaves windowSize at 0 and is carried
    // by the first level below, where there is room for an angle.
    if (windowRead && window.degrees == 0) p.row->windowSize = window.pixels;
    // True when the slide asks for something a plain diameter in pixels cannot express. window =
    // 200 alone leaves it false; adding edge = 20, or writing window = "5deg", makes it true.
    const bool outlined = t.get("shape") || t.get("width") || t.get("height") || t.get("edge") ||
                          t.get("edge_profile") || window.degrees > 0;

    // In a slide with levels, the shape, edge and edge_profile read above serve as defaults for
    // its levels and describe no window of their own.
    if (readLevels(l, p, t, d)) {
        for (const char* key :
             {"image_a", "image_b", "image_c", "inside", "outside", "flicker_image", "window", "width", "height"})
            if (const toml::node* n = t.get(key))
                complain(l, n->source().begin,
                         cat({p.label, ": ", key,
                              " does not go with levels, which name each level's picture and size: give it in the "
                              "levels"}));
        // The mode key is certain to be there in this case: the default mode includes kModeInsideA
        // and the flicker key only adds a bit, so a mode without it must have been written out.
        if (!(p.row->mode & kModeInsideA))
            complain(l, t.get("mode")->source().begin,
                     cat({p.label, ": levels go from the gaze outwards, each level's picture named; ", modeAsWritten(t),
                          " has no meaning for them: give mode \"window\" or \"flicker-window\", or no mode"}));
        // The first level's pictures are images A and B, the last one's image C.
        if (x.levelCount > 0) {
            // Gives the row the pictures it would have had from image_a, image_b and image_c. With
            // a single level, the first and the last are the same one, and images A and C are the
            // same picture.
            std::strcpy(p.text->imageA, x.levels[0].image);
            std::strcpy(p.text->imageB, x.levels[0].flickerImage);
            std::strcpy(p.text->imageC, x.levels[x.levelCount - 1].image);
        }
        p.row->extras = &x;
        return;
    }
    if (outlined) {
        // The window becomes a level like those of a levels list, but without names: the pictures
        // stay in the row. For a circle, the window's diameter is both width and height.
        SlideLevel& w = x.levels[0];
        w = {"", "", WindowShape(d.shape), window, window, false, d.edge, EdgeProfile(d.profile)};
        const bool hasWidth = t.get("width") != nullptr, hasHeight = t.get("height") != nullptr;
        if (d.shape == kShapeCircle) {
            // Where to put the message about a missing window. It is not null when used: with no
            // width, no height and no window in degrees, one of these three keys is what made the
            // slide outlined.
            const toml::node* first = t.get("shape")  ? t.get("shape")
                                      : t.get("edge") ? t.get("edge")
                                                      : t.get("edge_profile");
            if (hasWidth || hasHeight)
                complain(l, (hasWidth ? t.get("width") : t.get("height"))->source().begin,
                         cat({p.label,
                              ": a circle's size is window, its diameter; width and height are for shape = "
                              "\"ellipse\" or \"rectangle\""}));
            else if (window.pixels == 0 && window.degrees == 0 && (windowRead || !t.get("window")))
                complain(l, first->source().begin,
                         cat({p.label, ": the slide has no window to shape or soften: give it a window"}));
        } else {
            if (t.get("window"))
                complain(l, t.get("window")->source().begin,
                         cat({p.label, ": an ", kShapeNames[d.shape],
                              " window's size is its width and height; window is a circle's diameter"}));
            else if (!hasWidth || !hasHeight)
                complain(l, t.source().begin,
                         cat({p.label, ": shape = \"", kShapeNames[d.shape], "\" needs width and height"}));
            // Replace the window's size put in above. An ellipse or a rectangle is measured by
            // these two keys, and a window key next to them has been reported.
            readLength(l, p.label, t, "width", 1, kMaxRows, &w.width);
            readLength(l, p.label, t, "height", 1, kMaxRows, &w.height);
        }
        // Two levels: the window, and the rest of the screen around it.
        x.levelCount = 2;
        x.levels[1] = {"", "", kShapeCircle, {0, 0}, {0, 0}, false, {0, 0}, kEdgeCosine};
        // A hard circle of whole pixels is the described window.
        const bool hard = w.edge.pixels == 0 && w.edge.degrees == 0;
        // shape = "circle" with window = 200 and no edge says no more than window = 200, so the
        // levels are dropped and the row's windowSize stands alone. An angle keeps its level,
        // since windowSize cannot hold it.
        if (d.shape == kShapeCircle && hard && window.degrees == 0) x.levelCount = 0;
    }
    // Timing alone is reason enough to attach the extras, which then have no levels. The row of an
    // ordinary slide is left without them.
    if (x.levelCount > 0 || timed) p.row->extras = &x;
}

// The overview slide's own key: the heights between its menu's bands.
constexpr const char* kBandsKey = "bands";

// Resets the text and the row before it looks at the node, so that a slide that is not a table
// still leaves empty strings and defaults. The row's string pointers lead into the text of the
// same slide, which is why the two must stay paired.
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
    // The mode comes first because the readers of names, pictures, levels and flicker times all
    // test its bits.
    p.row->mode = readMode(l, p, *t);
    p.row->variant = readInteger(l, p, *t, "variant", 0, 3, 0);
    // With levels the picture keys are left unread; readExtras reports any that are there.
    if (!t->get("levels")) {
        otherNames(l, p, *t);
        readPictures(l, p, *t);
    }
    readExtras(l, p, *t);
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
    // The slides of all sections lie one after the other in rows, text and extras. Section 0 takes
    // two, so if section 1 has three, section 2 starts at row 5. This holds only when sections are
    // read in order and their counts start at zero.
    int first = 0;
    for (int s = 0; s < section; ++s) first += loadedTalk.slideCounts[s];
    int count = 0;
    for (const toml::node& slide : *list) {
        // Stops at the first slide too many: it gets one message, and nothing is written beyond
        // the room set aside for a section.
        if (count == kTalkMaxSlides) {
            complain(l, slide.source().begin, cat({label, ": a 100th slide; a section has at most 99"}));
            break;
        }
        ++count;
        int row = first + count - 1;
        readSlide(l,
                  {cat({"slide ", std::to_string(section), ".", std::to_string(count)}), &loadedTalk.rows[row],
                   &loadedTalk.text[row], &loadedTalk.extras[row]},
                  slide);
    }
    // Stored even when some slides had mistakes, so that the rows of the next section still follow
    // on. A section that returned early keeps the count of 0 set before reading.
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
    // Unset until parseSize succeeds; the tests after it in the condition are reached only then.
    // Both sides are stored together below, so a width above 0 means that the height is known too.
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
    // sectionCount includes section 0 with the title and the overview, so five sections of the
    // file give a count of 6 and need 4 boundaries.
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
    // A talk without a size has height 0 here, and then only the largest height a talk may have
    // can serve as the limit.
    const int limit = loadedTalk.height > 0 ? loadedTalk.height : kTalkMaxHeight;
    int previous = 0;
    for (size_t i = 0; i < list->size(); ++i) {
        const toml::node& b = *list->get(i);
        const std::optional<int64_t> v = b.value_exact<int64_t>();
        // With previous at 0 to begin with, the first height must be at least 1, and equal heights
        // fail as well. [160, 300, 400, 500] passes below 600; in [160, 160] the second entry ends
        // the reading.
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
    // Set last, so a list that fails half-way leaves bandCount at -1 although some heights are
    // stored already. 0 is a real value: the empty list of a talk with one section.
    loadedTalk.bandCount = int(list->size());
}

// viewing = "WxH@D", before the slides whose sizes it turns into pixels.
void readViewing(Loader& l, const toml::table& root) {
    // Cleared first, or a talk without the key would take over the figures of the one loaded
    // before.
    loadedTalk.viewing = Viewing();
    if (const toml::node* n = root.get("viewing")) {
        const std::optional<std::string_view> text = n->value_exact<std::string_view>();
        Viewing v;
        if (text && parseViewing(std::string(*text).c_str(), &v)) loadedTalk.viewing = v;
        else
            complain(l, n->source().begin,
                     cat({"viewing must be \"WIDTHxHEIGHT@DISTANCE\" in quotes: the display's width and height and "
                          "the viewer's distance from it in centimetres, each from 1 to 10000, such as \"53x30@60\"; "
                          "not ",
                          text ? shown(*text) : kindOf(*n)}));
    }
    // Any one of the three is enough: figures from the option, figures from this file, or leave to
    // accept angles without figures. A distance above 0 is the sign that figures were read.
    l.viewingKnown = viewingOption.given || loadedTalk.viewing.distanceCm > 0 || viewingOption.anglesAccepted;
}

// The order matters: viewing before any slide, because slides may have sizes in degrees; section 0
// before the others, whose rows are counted from it; bands last.
void readTalk(Loader& l, const toml::table& root) {
    unknownKeys(l, root, kTalkKeys, "", "a talk has size, viewing, title, overview and [[section]] tables");
    readSize(l, root);
    readViewing(l, root);
    // Section 0: the title and overview slides of the file, or the built-in ones.
    const char* const names[2] = {"title", "overview"};
    for (int k = 0; k < 2; ++k) {
        loadedTalk.text[k] = TalkSlideText();
        if (const toml::node* n = root.get(names[k]))
            readSlide(l, {names[k], &loadedTalk.rows[k], &loadedTalk.text[k], &loadedTalk.extras[k]}, *n, k == 1);
        else loadedTalk.rows[k] = *slideScript(0, k + 1);
    }
    // Must be set before the first readSection, which adds up the counts of the sections before
    // its own to find its first row.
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
        // An entry that is not a table is still counted, so the numbers in later messages match
        // the order in the file.
        if (const toml::table* t = section.as_table()) readSection(l, count, *t);
        else
            complain(l, section.source().begin,
                     cat({"section ", std::to_string(count), " must be a table, not ", kindOf(section)}));
    }
    loadedTalk.sectionCount = count + 1;
    // Needs the height from readSize and the sectionCount set just above. Where the section key
    // itself is missing or wrong, the function has returned earlier and the bands are not checked.
    readBands(l, root);
}

// Ends a load that got past reading the file's bytes: the new talk comes into force only when
// nothing was reported, otherwise the messages become one text.
bool finish(Loader& l, std::string* error) {
    if (l.messages.empty()) {
        loadedTalk.inForce = true;
        return true;
    }
    loadedTalk.inForce = false;
    // Readers complain in the order they look for keys, not in the order of the file, so the
    // messages are sorted by place. The sort is stable: two about the same place stay in the order
    // they were found.
    std::stable_sort(l.messages.begin(), l.messages.end(), [](const Message& a, const Message& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    std::string out;
    int shownCount = 0;
    for (const Message& m : l.messages) {
        // The counter goes up on each pass, so kTalkMaxMessages messages are printed in full and
        // the next one gives way to a line counting all that are left.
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

// A level's outline keys: its shape, size, edge and profile, defaults left out.
void appendOutline(std::vector<std::pair<const char*, std::string>>& keys, const SlideLevel& lv, bool window) {
    if (lv.shape != kShapeCircle) keys.push_back({"shape", quoted(kShapeNames[lv.shape])});
    if (lv.fromRadius) keys.push_back({"radius", lengthText(halved(lv.width))});
    else if (lv.shape == kShapeCircle) keys.push_back({window ? "window" : "width", lengthText(lv.width)});
    else {
        keys.push_back({"width", lengthText(lv.width)});
        keys.push_back({"height", lengthText(lv.height)});
    }
    if (lv.edge.pixels || lv.edge.degrees > 0) keys.push_back({"edge", lengthText(lv.edge)});
    if (lv.profile != kEdgeCosine) keys.push_back({"edge_profile", quoted(kProfileNames[lv.profile])});
}

// All keys on one line, since a TOML inline table may not run over several lines.
std::string inlineKeys(const std::vector<std::pair<const char*, std::string>>& keys) {
    std::string out = "{ ";
    for (size_t k = 0; k < keys.size(); ++k) out += cat({k ? ", " : "", keys[k].first, " = ", keys[k].second});
    return out += " }";
}

// levels = [{ ... }, ...], the slide's shape and edge written into each level.
std::string levelsText(const SlideExtras& x) {
    std::string out = "[";
    for (int k = 0; k < x.levelCount; ++k) {
        const SlideLevel& lv = x.levels[k];
        std::vector<std::pair<const char*, std::string>> keys = {{"image", quoted(lv.image)}};
        if (lv.flickerImage[0]) keys.push_back({"flicker_image", quoted(lv.flickerImage)});
        // The last level has no outline to write, and readLevels would refuse one when the file is
        // read again.
        if (k + 1 < x.levelCount) appendOutline(keys, lv, false);
        out += cat({k ? ", " : "", inlineKeys(keys)});
    }
    return out += "]";
}

// The counterpart of readSlide: keys with their default value are left out, so reading the text
// again gives the same slide. `inlineTable` picks between one { } value after a key and separate
// lines below a table header.
void appendSlide(std::string& out, const SlideSpec& s, const char* note, bool inlineTable, std::string bands = "") {
    std::vector<std::pair<const char*, std::string>> keys;
    const SlideExtras* x = s.extras;
    // Extras alone do not mean named levels: they may hold a shaped window or the flicker's
    // timing, and then the pictures are written as keys of the slide.
    const bool levels = x && x->namedLevels;
    if (!levels) {
        keys.push_back({"image_a", quoted(s.imageA)});
        // Compared with what readPictures would put there: image_a on a slide that flickers, an
        // empty name on one that does not. Only a different picture is written out.
        if (std::strcmp(s.imageB, (s.mode & kModeFlicker) ? s.imageA : ""))
            keys.push_back({"image_b", quoted(s.imageB)});
        if (std::strcmp(s.imageC, s.imageA)) keys.push_back({"image_c", quoted(s.imageC)});
    }
    if (s.mode != kDefaultMode) {
        // Flicker is written as part of the mode's name, so flicker = true in the file that was
        // read comes back as "flicker-window" or "flicker-inverse". A mode outside the table is
        // written as its number.
        const ModeName* name = std::find_if(std::begin(kModeNames), std::end(kModeNames),
                                            [&](const ModeName& m) { return m.mode == s.mode; });
        keys.push_back({"mode", name != std::end(kModeNames) ? quoted(name->name) : std::to_string(s.mode)});
    }
    // The first level describes the window whenever there is one, in degrees as well; windowSize
    // is used for a plain circle in pixels, and a size of 0 is the default and left out.
    if (x && !levels && x->levelCount > 0) appendOutline(keys, x->levels[0], true);
    else if (s.windowSize) keys.push_back({"window", std::to_string(s.windowSize)});
    if (levels) keys.push_back({"levels", levelsText(*x)});
    if (x && (x->flickerMs[0] || x->flickerMs[1] || x->flickerMs[2] || x->flickerMs[3]))
        keys.push_back(
            {"flicker_ms", cat({"[", std::to_string(x->flickerMs[0]), ", ", std::to_string(x->flickerMs[1]), ", ",
                                std::to_string(x->flickerMs[2]), ", ", std::to_string(x->flickerMs[3]), "]"})});
    if (s.recordingFile[0]) keys.push_back({"recording", quoted(s.recordingFile)});
    if (s.replayMode != kReplayMouse) keys.push_back({"gaze", quoted(kGazeNames[s.replayMode])});
    if (s.variant) keys.push_back({"variant", std::to_string(s.variant)});
    if (note[0]) keys.push_back({"note", quoted(note)});
    if (!bands.empty()) keys.push_back({kBandsKey, bands});
    if (inlineTable) {
        out += cat({inlineKeys(keys), "\n"});
    } else {
        for (const auto& [key, value] : keys) out += cat({key, " = ", value, "\n"});
    }
}

}  // namespace

bool loadTalkText(std::string_view text, const char* path, std::string* error) {
    // The talk loaded before goes out of force at once, as its storage is about to be overwritten.
    // If this load fails, the built-in talk is what remains.
    useBuiltInTalk();
    Loader l{path, text, nullptr, {}};
    // Tested before the pre-pass and the parser, so a text that is too large costs neither of them
    // any work.
    if (text.size() > kTalkFileMaxBytes) {
        l.messages.push_back(
            {0, 0, cat({"larger than the ", std::to_string(kTalkFileMaxBytes), " bytes a talk file may have"})});
        return finish(l, error);
    }
    SafeText safe = makeSafeText(text);
    if (l.file.starts_with(kUtf8ByteOrderMark)) l.file.remove_prefix(kUtf8ByteOrderMark.size());
    // From here on complain translates places. toml++ is given the pre-pass's text, so its lines
    // and columns belong to that text and not to the file.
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
        // The parser's error counts only when it lies before the pre-pass's problem. With a
        // problem at 10:5, an error at 8:1 is reported, but one at 10:5 may come merely from the
        // text being cut there, and the pre-pass's own message is given below.
        if (!problem.line || at.line < problem.line || (at.line == problem.line && at.column < problem.column)) {
            l.messages.push_back({at.line, at.column, libraryMessage(l.file, parsed.error().description(), at)});
            return finish(l, error);
        }
    }
    if (problem.line) {
        l.messages.push_back({problem.line, problem.column, safe.problem});
        return finish(l, error);
    }
    // loadedTalk may still hold an earlier talk. Its counts and sizes are cleared before reading,
    // because several readers return early and leave these values as they find them.
    loadedTalk.sectionCount = 0;
    loadedTalk.width = loadedTalk.height = 0;
    // -1 means that the file gives no bands, as opposed to 0 for an empty list.
    loadedTalk.bandCount = -1;
    // Up to and including kTalkMaxSections, because section 0 comes on top of the sections of the
    // file.
    for (int s = 0; s <= kTalkMaxSections; ++s) {
        loadedTalk.slideCounts[s] = 0;
        loadedTalk.sectionNames[s][0] = '\0';
    }
    readTalk(l, parsed.table());
    return finish(l, error);
}

bool loadTalkFile(const char* path, std::string* error) {
    // Also done by loadTalkText, but the failures below return before that is reached.
    useBuiltInTalk();
    auto fail = [&](const std::string& what) {
        if (error) *error = cat({path, ": ", what, "\n"});
        return false;
    };
    // Only a regular file: opening a FIFO or a device could block for ever.
    std::error_code ec;
    // Follows links, so a link to a regular file is accepted.
    std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (ec) return fail(cat({"cannot be read: ", ec.message()}));
    if (std::filesystem::is_directory(status)) return fail("is a folder, not a talk file");
    if (!std::filesystem::is_regular_file(status)) return fail("is not a regular file");
    // Binary mode, so that no line ending is changed and the places in messages match the bytes of
    // the file.
    std::FILE* f = std::fopen(path, "rb");
    if (!f) return fail(cat({"cannot be read: ", std::strerror(errno)}));
    std::string text;
    // Reading goes on until the text is past the limit, at most one chunk beyond it. That is
    // enough for loadTalkText to report the file as too large, without taking a huge file into
    // memory.
    char chunk[1 << 16];
    size_t n;
    while (text.size() <= kTalkFileMaxBytes && (n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    bool failed = std::ferror(f);
    // Kept before fclose, which may set errno itself.
    int readErrno = errno;
    std::fclose(f);
    if (failed) return fail(cat({"cannot be read: ", std::strerror(readErrno)}));
    return loadTalkText(text, path, error);
}

bool loadTalkFileIfPresent(const char* path, std::string* error) {
    std::error_code ec;
    // The entry itself: a link that leads nowhere is a talk file that cannot be read.
    std::filesystem::file_status entry = std::filesystem::symlink_status(path, ec);
    // Only a missing entry counts as no talk file; it is no error, and `error` stays untouched.
    // Other trouble with the path goes on to loadTalkFile, which reports it.
    if (entry.type() == std::filesystem::file_type::not_found) {
        useBuiltInTalk();
        return true;
    }
    return loadTalkFile(path, error);
}

// Only takes the loaded talk out of force. Its contents stay in loadedTalk until the next load
// overwrites them.
void useBuiltInTalk() { loadedTalk.inForce = false; }

bool parseViewing(const char* text, Viewing* viewing) {
    if (!text) return false;
    const char* at = std::strchr(text, '@');
    if (!at) return false;
    // Filled in first and copied at the end, so `*viewing` is unchanged when a part is wrong.
    // "53x30@60" splits at the @ into "53x30", a width of 53 and a height of 30, and "60", the
    // distance.
    Viewing v;
    if (!parseDecimalPair(std::string(text, size_t(at - text)).c_str(), 'x', kMinViewingCm, kMaxViewingCm, &v.widthCm,
                          &v.heightCm) ||
        !parseDecimal(at + 1, kMinViewingCm, kMaxViewingCm, &v.distanceCm))
        return false;
    *viewing = v;
    return true;
}

// Null takes the option back. The figures are copied, so the caller's object need not outlive the
// call. A talk already loaded is not read again.
void setViewingOption(const Viewing* viewing) {
    viewingOption.given = viewing != nullptr;
    viewingOption.viewing = viewing ? *viewing : Viewing();
}

// Takes effect at the next load, when readViewing looks at it. It supplies no figures:
// viewingInForce may still return null for a talk with angles.
void acceptAnglesWithoutViewing(bool accept) { viewingOption.anglesAccepted = accept; }

const Viewing* viewingInForce() {
    // The option comes before the figures of the talk file. Both results point into static
    // storage, so a later load or a new option changes what the caller sees through them.
    if (viewingOption.given) return &viewingOption.viewing;
    if (loadedTalk.inForce && loadedTalk.viewing.distanceCm > 0) return &loadedTalk.viewing;
    return nullptr;
}

// The talk fills the display with its aspect ratio kept: across the
// display's width, or its height where the talk is the taller of the two;
// the display's pixels are square.
double pixelsPerCm(const Viewing& v, int screenWidth, int screenHeight) {
    // The larger quotient belongs to the side that fills the display. 800 x 600 on 53 x 30 cm
    // gives about 15.1 and 20, so 20 pixels to the centimetre: the picture is 30 cm high and 40 cm
    // wide and fits. The smaller one would make it higher than the display.
    return std::max(screenWidth / v.widthCm, screenHeight / v.heightCm);
}

double degreesToPixels(const Viewing& v, int screenWidth, int screenHeight, double degrees) {
    // The size is taken as centred on the line of sight, so half the angle spans half the size. 5
    // degrees at 60 cm give 2 * 60 * tan(2.5 degrees), about 5.24 cm, and at 20 pixels to the
    // centimetre about 105 pixels.
    const double halfAngle = degrees / 2 * std::numbers::pi / 180;
    return 2 * v.distanceCm * std::tan(halfAngle) * pixelsPerCm(v, screenWidth, screenHeight);
}

double pixelsToDegrees(const Viewing& v, int screenWidth, int screenHeight, double pixels) {
    const double cm = pixels / pixelsPerCm(v, screenWidth, screenHeight);
    // Undoes degreesToPixels: about 104.8 pixels at 20 to the centimetre are 5.24 cm, and at 60 cm
    // twice the arc tangent of 5.24 / 120 is 5 degrees again. The two must be changed together.
    return 2 * std::atan(cm / (2 * v.distanceCm)) * 180 / std::numbers::pi;
}

// Writes the talk in force, loaded or built in, in the form loadTalkText reads. The help at the
// top repeats limits, defaults and key names as plain text, so a change to those in the code has
// to be made there by hand.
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
        "#   shape     the window's: \"circle\" (the default, of diameter window),\n"
        "#             \"ellipse\" or \"rectangle\" of width and height pixels\n"
        "#   edge      a soft band of this many pixels (0 to 200) inside the\n"
        "#             window's border, where the two pictures are blended;\n"
        "#             edge_profile how: \"cosine\" (the default), \"linear\", \"gaussian\"\n"
        "#   levels    in place of the pictures and the window: levels from the\n"
        "#             gaze outwards, [{ image = \"sharp.bmp\", radius = 60 }, ...,\n"
        "#             { image = \"blurred.bmp\" }], the last filling the rest; each\n"
        "#             may have shape, width and height, edge, edge_profile and\n"
        "#             flicker_image (its picture in the flicker's second phase)\n"
        "#   flicker_ms  [A, BLANK, B, BLANK]: the flicker's phases in milliseconds\n"
        "#             (default [1000, 100, 1000, 100]; a blank of 0 is left out)\n"
        "# Sizes may be angles, such as window = \"5deg\", when the talk gives\n"
        "# viewing = \"WIDTHxHEIGHT@DISTANCE\": the display's size and the viewer's\n"
        "# distance in centimetres, above the slides.\n"
        "#\n"
        "# size, above the slides, is the talk's screen in pixels (\"WxH\", 320x240\n"
        "# to 7680x4320; default: the size of the overview slide's picture). The\n"
        "# overview slide's bands are the heights at which one section's band of\n"
        "# its menu ends and the next begins (a left press picks the band's\n"
        "# section, the highlight leaves it standing); without them the menu is\n"
        "# the one marvido-deck overview draws: a box for each section.\n"
        "\n";
    // Size, viewing and bands come from loadedTalk directly, so inForce is tested for each: after
    // a failed load the storage may hold values of a talk that is not in use.
    if (loadedTalk.inForce && loadedTalk.width > 0)
        out += cat({"size = \"", std::to_string(loadedTalk.width), "x", std::to_string(loadedTalk.height), "\"\n\n"});
    if (loadedTalk.inForce && loadedTalk.viewing.distanceCm > 0) {
        const Viewing& v = loadedTalk.viewing;
        out += cat({"viewing = \"", decimalText(v.widthCm), "x", decimalText(v.heightCm), "@",
                    decimalText(v.distanceCm), "\"\n\n"});
    }
    std::string bands;
    // An empty list gives "[]", which is not an empty string, so appendSlide still writes the key
    // and bandCount comes back as 0 and not as -1.
    if (loadedTalk.inForce && loadedTalk.bandCount >= 0) {
        bands = "[";
        for (int i = 0; i < loadedTalk.bandCount; ++i)
            bands += cat({i ? ", " : "", std::to_string(loadedTalk.bands[i])});
        bands += "]";
    }
    // Title and overview are inline tables above the first [[section]] header. In TOML, a key
    // below such a header would belong to that section and not to the talk.
    out += "title = ";
    appendSlide(out, *slideScript(0, 1), slideNote(0, 1), true);
    out += "overview = ";
    appendSlide(out, *slideScript(0, 2), slideNote(0, 2), true, bands);
    for (int section = 1; section < talkSectionCount(); ++section) {
        out += "\n[[section]]\n";
        if (talkSectionName(section)[0]) out += cat({"name = ", quoted(talkSectionName(section)), "\n"});
        for (int slide = 1; slide <= talkSlideCount(section); ++slide) {
            // The number after the # is a comment for the reader of the file, the same number that
            // messages use for the slide; loading takes the order of the tables instead.
            out += cat({"\n[[section.slide]]  # ", std::to_string(section), ".", std::to_string(slide), "\n"});
            appendSlide(out, *slideScript(section, slide), slideNote(section, slide), false);
        }
    }
    return out;
}
