// talk_fuzz.cpp - libFuzzer target for the talk file reader: any bytes as a
// talk file. A talk that loads must write a file that loads as the same
// talk (its windows, levels and flicker timing too) and writes the same text
// again. Text that toml++ can read safely by
// itself (ASCII, keys dotted a few times) is read by it too, and the reader
// must agree with it: the same first mistake at the same place, and the
// same strings.
#include "slides/talk.h"

// As slides/talk.cpp configures toml++.
#define TOML_EXCEPTIONS 0
#define TOML_MAX_NESTED_VALUES 8
#include <toml++/toml.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

// Everything the talk in force says, as text.
std::string describe() {
    std::string out;
    for (int section = 0; section < talkSectionCount(); ++section) {
        out += talkSectionName(section);
        out += '\n';
        for (int slide = 1; slide <= talkSlideCount(section); ++slide) {
            const SlideSpec& s = *slideScript(section, slide);
            for (const char* text : {s.imageA, s.imageB, s.imageC, s.recordingFile, slideNote(section, slide)}) {
                out += text;
                out += '\0';
            }
            for (int number : {s.mode, s.windowSize, s.replayMode, s.variant}) out += std::to_string(number) + ',';
            if (const SlideExtras* x = s.extras) {
                out += x->namedLevels ? "levels" : "window";
                for (uint32_t ms : x->flickerMs) out += std::to_string(ms) + ',';
                for (int k = 0; k < x->levelCount; ++k) {
                    const SlideLevel& l = x->levels[k];
                    out += std::string(l.image) + '\0' + l.flickerImage + '\0';
                    for (const SlideLength& length : {l.width, l.height, l.edge})
                        out += std::to_string(length.pixels) + '/' + std::to_string(length.degrees) + ',';
                    for (int number : {int(l.shape), int(l.profile), int(l.fromRadius)})
                        out += std::to_string(number) + ',';
                }
            }
            out += '\n';
        }
    }
    return out;
}

// Text that toml++ 3.3 reads without undefined behaviour or a deep
// recursion: ASCII, and no line with more dots than the reader allows.
bool safeForToml(std::string_view text) {
    int dots = 0;
    for (char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
        dots = c == '\n' ? 0 : dots + (c == '.');
        if (dots > 32) return false;
    }
    return true;
}

// A string of a table as toml++ has it; "" when it has none.
std::string stringOf(const toml::node* table, const char* key) {
    const toml::table* t = table ? table->as_table() : nullptr;
    const toml::node* n = t ? t->get(key) : nullptr;
    return n && n->is_string() ? n->as_string()->get() : "";
}

// The notes and section names of the talk in force against toml++'s own
// reading of the text.
void compareStrings(const toml::table& root) {
    for (int k = 0; k < 2; ++k)
        if (const toml::node* n = root.get(k ? "overview" : "title"); n && stringOf(n, "note") != slideNote(0, k + 1))
            std::abort();
    const toml::array* sections = root.get("section") ? root.get("section")->as_array() : nullptr;
    for (int s = 1; s < talkSectionCount(); ++s) {
        const toml::node* section = sections ? sections->get(size_t(s - 1)) : nullptr;
        if (stringOf(section, "name") != talkSectionName(s)) std::abort();
        const toml::node* slides = section && section->as_table() ? section->as_table()->get("slide") : nullptr;
        const toml::array* list = slides ? slides->as_array() : nullptr;
        for (int k = 1; k <= talkSlideCount(s); ++k)
            if (stringOf(list ? list->get(size_t(k - 1)) : nullptr, "note") != slideNote(s, k)) std::abort();
    }
}

void compareWithToml(std::string_view text, bool loaded, const std::string& error) {
    toml::parse_result raw = toml::parse(text, std::string_view("talk.toml"));
    if (!raw) {
        const toml::source_position at = raw.error().source().begin;
        const std::string place = "talk.toml:" + std::to_string(at.line) + ":" + std::to_string(at.column) + ": ";
        if (loaded || error.rfind(place, 0) != 0) std::abort();
        return;
    }
    // What toml++ reads the reader reads; only the talk's own rules may
    // refuse it. A message of toml++'s would be the one line of the error.
    if (!loaded) {
        const size_t at = error.find(": ", error.find(':', error.find(':', std::strlen("talk.toml:")) + 1));
        if (std::count(error.begin(), error.end(), '\n') == 1 && error.compare(at + 2, 19, "Error while parsing") == 0)
            std::abort();
        return;
    }
    compareStrings(raw.table());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool loaded = loadTalkText(text, "talk.toml", &error);
    if (size <= kTalkFileMaxBytes && safeForToml(text)) compareWithToml(text, loaded, error);
    if (!loaded) {
        // The built-in talk stands, and every message names the file.
        if (loadedTalk.inForce || error.empty() || error.rfind("talk.toml", 0) != 0 || error.back() != '\n')
            std::abort();
        return 0;
    }
    std::string talk = describe();
    std::string written = talkFileText();
    if (!loadTalkText(written, "written.toml", &error) || describe() != talk || talkFileText() != written) std::abort();
    useBuiltInTalk();
    return 0;
}
