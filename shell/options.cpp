// options.cpp - the program's command line.
#include "shell/options.h"

#include "cmdline/cmdline.h"
#include "platform/platform.h"
#include "recording/live_gaze.h"
#include "slides/slides.h"
#include "slides/talk.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

StartOptions startOptions;

namespace {

const char* const kUsage =
    "Usage: marvido [options]\n"
    "\n"
    "Gives the talk whose files are in the current folder, full screen. The left\n"
    "button, Page Down, Right, Down and Space step forward; the right button,\n"
    "Page Up, Left, Up and Backspace step back; back from the title slide ends\n"
    "the talk, and so does Alt+F4.\n"
    "\n"
    "  --screen WxH       draw the talk W x H pixels large and scale it to fill\n"
    "                     the display (default: the size of the overview slide's\n"
    "                     picture, else the display's)\n"
    "  --screen native    a plain full-screen window at the display's own size\n"
    "  --scale smooth|nearest\n"
    "                     how the talk is scaled to the display (default smooth)\n"
    "  --gaze udp:[ADDRESS:]PORT\n"
    "  --gaze opengaze:[HOST:]PORT\n"
    "                     take the gaze from an eye tracker where a slide\n"
    "                     follows the mouse; the mouse takes over while it is quiet\n"
    "  --gaze-timeout MS  how long a tracker's sample counts (default 100)\n"
    "  --blink-hold MS    how long samples marked invalid (a blink) hold the\n"
    "                     window where it was, 0 to 60000 (default 1000)\n"
    "  --help             show this and end\n";

// A message that ends the program before its window opens. On Windows the
// program has no console, so it also comes in a message box there.
void tell(FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
#ifdef _WIN32
    MessageBoxA(nullptr, text.c_str(), "Marvido", stream == stderr ? MB_ICONERROR : MB_ICONINFORMATION);
#endif
}

// Opens the tracker's source; the talk goes on without it, on the mouse,
// and the one line here says so.
void startLiveGaze() {
    GazeSource source;
    parseGazeSource(startOptions.gazeSource, &source);
    LiveGazeSettings settings;
    settings.timeoutMs = uint32_t(startOptions.gazeTimeoutMs ? startOptions.gazeTimeoutMs : kDefaultGazeTimeoutMs);
    if (startOptions.blinkHoldMs >= 0) settings.blinkHoldMs = uint32_t(startOptions.blinkHoldMs);
    if (openLiveGaze(source, settings, GetTickCount()) == kLiveGazeNotThere)
        std::fprintf(stderr, "marvido: %s; the gaze is the mouse until the tracker is there\n", liveGaze.problem);
}

const std::vector<OptionSpec> kOptions = {
    {"--screen", "WxH (1 to 16384 each, such as 1024x768) or native"},
    {"--scale", "smooth or nearest"},
    {"--gaze", "udp:[ADDRESS:]PORT or opengaze:[HOST:]PORT (port 1 to 65535)"},
    {"--gaze-timeout", "milliseconds, 1 to 60000"},
    {"--blink-hold", "milliseconds, 0 to 60000"},
};

// The option's value into startOptions; "" or the usage error's message.
std::string takeOption(const GivenOption& o) {
    StartOptions& s = startOptions;
    if (isOption(o, "--screen")) {
        s.nativeScreen = !std::strcmp(o.value, "native");
        if (s.nativeScreen) s.screenWidth = s.screenHeight = 0;
        else if (!parseSize(o.value, kMaxSizeSide, &s.screenWidth, &s.screenHeight)) return wantsMessage(o);
    } else if (isOption(o, "--scale")) {
        if (std::strcmp(o.value, "smooth") && std::strcmp(o.value, "nearest")) return wantsMessage(o);
        s.nearestScale = !std::strcmp(o.value, "nearest");
    } else if (isOption(o, "--gaze")) {
        if (std::strlen(o.value) >= sizeof s.gazeSource)
            return wantsMessage(
                {o.spec->name, "a source of at most " + std::to_string(sizeof s.gazeSource - 1) + " characters"},
                o.value);
        GazeSource source;
        if (!parseGazeSource(o.value, &source)) return wantsMessage(o);
        std::strcpy(s.gazeSource, o.value);
    } else if (isOption(o, "--gaze-timeout")) {
        if (!parseWholeNumber(o.value, 1, 60000, &s.gazeTimeoutMs)) return wantsMessage(o);
    } else if (isOption(o, "--blink-hold")) {
        if (!parseWholeNumber(o.value, 0, 60000, &s.blinkHoldMs)) return wantsMessage(o);
    }
    return "";
}

}  // namespace

int prepareStart(int argc, char** argv) {
    startOptions = StartOptions();
    CommandLine line;
    std::string error = readCommandLine(argc, argv, 1, kOptions, 0, &line);
    for (size_t i = 0; error.empty() && !line.help && i < line.options.size(); ++i) error = takeOption(line.options[i]);
    if (line.help) {
        tell(stdout, kUsage);
        return 0;
    }
    if (!error.empty()) {
        tell(stderr, usageErrorText("marvido", error, kUsage));
        return kUsageErrorStatus;
    }
    // A talk.toml in the folder replaces the built-in talk. A mistake in it
    // ends the program here, before its window opens: a speaker learns it
    // before the talk instead of seeing a different talk.
    std::string talkErrors;
    if (!loadTalkFileIfPresent(kTalkFileName, &talkErrors)) {
        tell(stderr, talkErrors);
        return 1;
    }
    if (startOptions.gazeSource[0]) startLiveGaze();
    // A picture that does not load shows white; the talk says once which.
    reportUnloadablePictures(true);
    return -1;
}
