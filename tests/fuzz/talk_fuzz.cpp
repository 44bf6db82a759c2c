// talk_fuzz.cpp - libFuzzer target for the talk file reader: any bytes as a
// talk file. A talk that loads must write a file that loads as the same
// talk and writes the same text again.
#include "slides/talk.h"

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
            out += '\n';
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!loadTalkText(text, "talk.toml", &error)) {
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
