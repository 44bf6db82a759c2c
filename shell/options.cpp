// options.cpp - the program's command line.
#include "shell/options.h"

#include "platform/platform.h"
#include "recording/live_gaze.h"
#include "slides/talk.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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
    "  --help             show this and end\n";

// A message that ends the program before its window opens. On Windows the
// program has no console, so it also comes in a message box there.
void tell(FILE* stream, const std::string& text) {
    std::fputs(text.c_str(), stream);
#ifdef _WIN32
    MessageBoxA(nullptr, text.c_str(), "Marvido", stream == stderr ? MB_ICONERROR : MB_ICONINFORMATION);
#endif
}

int usageError(const char* what, const char* value) {
    std::string text = std::string("marvido: ") + what;
    if (value) text = text + " \"" + value + "\"";
    tell(stderr, text + "\n\n" + kUsage);
    return 2;
}

// A whole decimal number from low to high, nothing else.
bool parseNumber(const char* text, long low, long high, long* value) {
    if (!text || !*text) return false;
    char* end;
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (*end || errno || v < low || v > high || (text[0] < '0' || text[0] > '9')) return false;
    *value = v;
    return true;
}

bool parseSize(const char* text, int* width, int* height) {
    const char* x = std::strchr(text, 'x');
    if (!x || x == text) return false;
    char first[16];
    size_t n = size_t(x - text);
    if (n >= sizeof first) return false;
    std::memcpy(first, text, n);
    first[n] = '\0';
    long w, h;
    if (!parseNumber(first, 1, 16384, &w) || !parseNumber(x + 1, 1, 16384, &h)) return false;
    *width = int(w);
    *height = int(h);
    return true;
}

// Opens the tracker's source; the talk goes on without it, on the mouse,
// and the one line here says so.
void startLiveGaze() {
    GazeSource source;
    parseGazeSource(startOptions.gazeSource, &source);
    int timeout = startOptions.gazeTimeoutMs ? startOptions.gazeTimeoutMs : kDefaultGazeTimeoutMs;
    if (openLiveGaze(source, uint32_t(timeout), GetTickCount()) == kLiveGazeNotThere)
        std::fprintf(stderr, "marvido: %s; the gaze is the mouse%s\n", liveGaze.problem,
                     liveGaze.resolved ? " until the tracker is there" : "");
}

}  // namespace

int prepareStart(int argc, char** argv) {
    startOptions = StartOptions();
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            tell(stdout, kUsage);
            return 0;
        } else if (!std::strcmp(a, "--screen")) {
            if (!value) return usageError("--screen wants WxH (such as 1024x768) or native", nullptr);
            ++i;
            if (!std::strcmp(value, "native")) {
                startOptions.nativeScreen = true;
                startOptions.screenWidth = startOptions.screenHeight = 0;
            } else if (parseSize(value, &startOptions.screenWidth, &startOptions.screenHeight)) {
                startOptions.nativeScreen = false;
            } else {
                return usageError("--screen wants WxH (1 to 16384 each, such as 1024x768) or native, not", value);
            }
        } else if (!std::strcmp(a, "--scale")) {
            if (!value) return usageError("--scale wants smooth or nearest", nullptr);
            ++i;
            if (!std::strcmp(value, "smooth")) startOptions.nearestScale = false;
            else if (!std::strcmp(value, "nearest")) startOptions.nearestScale = true;
            else return usageError("--scale wants smooth or nearest, not", value);
        } else if (!std::strcmp(a, "--gaze")) {
            if (!value) return usageError("--gaze wants udp:[ADDRESS:]PORT or opengaze:[HOST:]PORT", nullptr);
            ++i;
            if (std::strlen(value) >= sizeof startOptions.gazeSource)
                return usageError("--gaze wants a shorter source than", value);
            GazeSource source;
            if (!parseGazeSource(value, &source))
                return usageError("--gaze wants udp:[ADDRESS:]PORT or opengaze:[HOST:]PORT (port 1 to 65535), not",
                                  value);
            std::strcpy(startOptions.gazeSource, value);
        } else if (!std::strcmp(a, "--gaze-timeout")) {
            long ms;
            if (!parseNumber(value, 1, 60000, &ms))
                return usageError("--gaze-timeout wants milliseconds, 1 to 60000, not", value ? value : "");
            ++i;
            startOptions.gazeTimeoutMs = int(ms);
        } else {
            return usageError("unknown option", a);
        }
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
    return -1;
}
