// options.cpp - the program's command line.
#include "shell/options.h"

#include "cmdline/cmdline.h"
#include "platform/files.h"
#include "platform/platform.h"
#include "recording/gaze_log.h"
#include "recording/live_gaze.h"
#include "slides/slides.h"
#include "slides/talk.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>
#ifndef _WIN32
#include <unistd.h>
#endif

// Turns the program's arguments into startOptions and readies the talk before any window opens.
// prepareStart drives it all: readCommandLine sorts the arguments by kOptions, takeOption stores
// each value, and then the folder, the talk file, the start slide, the tracker and the gaze log
// follow in that order. The order matters, because entering the folder changes what relative names
// mean, and a slide can be checked only against a loaded talk. The helpers return their problem as
// text, empty for none, and prepareStart prints it and picks the exit status. startScreenSize
// reads the finished options afterwards.
StartOptions startOptions;

namespace {

#ifdef _WIN32
// The presenter's window is drawn with SDL, which this build does not have.
#define PRESENTER_USAGE
#else
// A string literal pasted between two others in kUsage, so it takes no comma or semicolon; the
// empty form above simply lets its neighbours join.
#define PRESENTER_USAGE                                                               \
    "  --presenter        a second window for the presenter (on the second display\n" \
    "                     when there is one): the slide's number and note, the\n"     \
    "                     next slide, the time and the tracker\n"
#endif

// Printed whole for --help and also handed to usageErrorText. The defaults and ranges in it are
// plain text: a change to kDefaultGazeTimeoutMs or to a limit in takeOption has to be repeated
// here and, for a range, in kOptions.
const char* const kUsage =
    "Usage: marvido [options] [DIR]\n"
    "\n"
    "Gives the talk whose files are in DIR (default: the current folder), full\n"
    "screen. The left button, Page Down, Right, Down and Space step forward; the\n"
    "right button, Page Up, Left, Up and Backspace step back; back from the title\n"
    "slide the right button ends the talk, and so do Escape and Alt+F4. On the\n"
    "overview slide the left button picks the section under the pointer, and a\n"
    "forward key the section after the one shown last (the first at first).\n"
    "  B or .    black screen; W or , white screen; the same key, a step key or a\n"
    "            button brings the slide back where it was (a replay and a flicker\n"
    "            stand still meanwhile)\n"
    "  Home, End the first, the last slide of the section\n"
    "  1 . 9 Enter  goes to slide 1.9 (a point right after a digit is part of\n"
    "            the number; 3 Enter is slide 3.1); on the overview slide a digit\n"
    "            picks its section at once\n"
    "\n"
    "  --start SLIDE      begin at that slide, such as 2.4 (default 0.1, the title)\n"
    "  --anyway           give the built-in talk even in a folder with neither\n"
    "                     talk.toml nor overview.bmp\n"
    "  --notes            print a line at each slide: its number, its section's\n"
    "                     name and its note\n" PRESENTER_USAGE
    "  --screen WxH       draw the talk W x H pixels large and scale it to fill\n"
    "                     the display (default: the talk's size, as its talk.toml\n"
    "                     gives it or its overview picture has it, else the\n"
    "                     display's)\n"
    "  --screen native    a plain full-screen window at the display's own size\n"
    "  --viewing WxH@D    the display's width and height and the viewer's\n"
    "                     distance, in centimetres (such as 53x30@60): sizes in\n"
    "                     degrees of visual angle become pixels through them (over\n"
    "                     the talk file's viewing)\n"
    "  --scale smooth|nearest\n"
    "                     how the talk is scaled to the display (default smooth)\n"
    "  --gaze udp:[ADDRESS:]PORT\n"
    "  --gaze opengaze:[HOST:]PORT\n"
    "                     take the gaze from an eye tracker where a slide\n"
    "                     follows the mouse; the mouse takes over while it is quiet.\n"
    "                     Its samples are in pixels of the whole display, or\n"
    "                     0 to 1 of it, and are mapped into the talk as the\n"
    "                     pointer is (on the black bars: the nearest edge)\n"
    "  --gaze-area display|talk\n"
    "                     talk: the samples are in the talk's own pixels (or 0\n"
    "                     to 1 of its picture), for a tracker calibrated on the\n"
    "                     talk's picture alone (default display)\n"
    "  --gaze-timeout MS  how long a tracker's sample counts (default 100)\n"
    "  --blink-hold MS    how long samples marked invalid (a blink) hold the\n"
    "                     window where it was, 0 to 60000 (default 1000)\n"
    "  --log-gaze DIR     keep the tracker's gaze in DIR (made if need be, and\n"
    "                     holding no log yet): a recording of each slide's visit\n"
    "                     in the talk's format, SLIDE-VISIT.asc (2.4-1.asc), and\n"
    "                     talk-log.csv, the slides with their times\n"
    "  --help             show this and end\n";

// A message that ends the program before its window opens. On Windows the
// program has no console, so it also comes in a message box there.
void tell(FILE* stream, const std::string& text) {
    // fputs adds no line end, so the text has to bring its own.
    std::fputs(text.c_str(), stream);
#ifdef _WIN32
    MessageBoxA(nullptr, text.c_str(), "Marvido", stream == stderr ? MB_ICONERROR : MB_ICONINFORMATION);
#endif
}

// Opens the tracker's source; the talk goes on without it, on the mouse,
// and the one line here says so.
void startLiveGaze() {
    GazeSource source;
    // The result needs no check: takeOption stored this text only after the same parser had
    // accepted it.
    parseGazeSource(startOptions.gazeSource, &source);
    LiveGazeSettings settings;
    // 0 can stand for "not given" because takeOption accepts only 1 to 60000; it becomes 100 ms
    // here.
    settings.timeoutMs = uint32_t(startOptions.gazeTimeoutMs ? startOptions.gazeTimeoutMs : kDefaultGazeTimeoutMs);
    // Here 0 is a value the user may give, so -1 marks the option as absent and the default in
    // LiveGazeSettings stays.
    if (startOptions.blinkHoldMs >= 0) settings.blinkHoldMs = uint32_t(startOptions.blinkHoldMs);
    settings.area = startOptions.talkGazeArea ? kGazeAreaTalk : kGazeAreaDisplay;
    if (openLiveGaze(source, settings, GetTickCount()) == kLiveGazeNotThere)
        std::fprintf(stderr, "marvido: %s; the gaze is the mouse until the tracker is there\n", liveGaze.problem);
}

// The second text is what wantsMessage says the option wants; it is empty for the switches, whose
// values takeOption does not read. A new entry also needs a branch in takeOption, or the option
// would be accepted and do nothing. --presenter is listed on Windows too, so that it gets its own
// explanation there.
const std::vector<OptionSpec> kOptions = {
    {"--start", "a slide such as 2.4"},
    {"--anyway", ""},
    {"--notes", ""},
    {"--presenter", ""},
    {"--screen", "WxH (1 to 16384 each, such as 1024x768) or native"},
    {"--scale", "smooth or nearest"},
    {"--gaze", "udp:[ADDRESS:]PORT or opengaze:[HOST:]PORT (port 1 to 65535)"},
    {"--gaze-timeout", "milliseconds, 1 to 60000"},
    {"--blink-hold", "milliseconds, 0 to 60000"},
    {"--gaze-area", "display or talk"},
    {"--log-gaze", "a folder"},
    {"--viewing", "WIDTHxHEIGHT@DISTANCE in centimetres, each 1 to 10000, such as 53x30@60"},
};

// The option's value into startOptions; "" or the usage error's message.
std::string takeOption(const GivenOption& o) {
    StartOptions& s = startOptions;
    if (isOption(o, "--screen")) {
        // A size and native exclude each other: native zeroes a size set earlier, and a size turns
        // nativeScreen off, so startScreenSize does not meet both.
        s.nativeScreen = !std::strcmp(o.value, "native");
        if (s.nativeScreen) s.screenWidth = s.screenHeight = 0;
        else if (!parseSize(o.value, kMaxSizeSide, &s.screenWidth, &s.screenHeight)) return wantsMessage(o);
    } else if (isOption(o, "--scale")) {
        // strcmp gives 0 for equal texts, so this is true only when the value is neither word.
        if (std::strcmp(o.value, "smooth") && std::strcmp(o.value, "nearest")) return wantsMessage(o);
        s.nearestScale = !std::strcmp(o.value, "nearest");
    } else if (isOption(o, "--gaze")) {
        // The length is checked before the strcpy below: the array of 256 holds 255 characters and
        // the closing NUL. A spec made on the spot lets the message name that limit instead of the
        // source's format.
        if (std::strlen(o.value) >= sizeof s.gazeSource)
            return wantsMessage(
                {o.spec->name, "a source of at most " + std::to_string(sizeof s.gazeSource - 1) + " characters"},
                o.value);
        GazeSource source;
        // Parsed only to refuse a bad source while usage errors can still be told; the text is
        // what is kept, and startLiveGaze parses it again.
        if (!parseGazeSource(o.value, &source)) return wantsMessage(o);
        std::strcpy(s.gazeSource, o.value);
    } else if (isOption(o, "--gaze-timeout")) {
        if (!parseWholeNumber(o.value, 1, 60000, &s.gazeTimeoutMs)) return wantsMessage(o);
    } else if (isOption(o, "--log-gaze")) {
        // Made absolute now, before the program goes to the talk's folder.
        if (!o.value[0] || !absolutePath(o.value, s.logGazeFolder, sizeof s.logGazeFolder - 64)) return wantsMessage(o);
    } else if (isOption(o, "--gaze-area")) {
        if (std::strcmp(o.value, "display") && std::strcmp(o.value, "talk")) return wantsMessage(o);
        s.talkGazeArea = !std::strcmp(o.value, "talk");
    } else if (isOption(o, "--blink-hold")) {
        if (!parseWholeNumber(o.value, 0, 60000, &s.blinkHoldMs)) return wantsMessage(o);
    } else if (isOption(o, "--start")) {
        // Only the form is judged here. Whether the talk has such a slide is left to
        // startSlideProblem, as no talk is loaded yet.
        if (!parseSlideNumber(o.value, &s.startSection, &s.startSlide)) return wantsMessage(o);
        s.startGiven = true;
    } else if (isOption(o, "--viewing")) {
        if (!parseViewing(o.value, &s.viewing)) return wantsMessage(o);
        s.viewingGiven = true;
    } else if (isOption(o, "--anyway")) {
        s.anyway = true;
    } else if (isOption(o, "--notes")) {
        s.notes = true;
    } else if (isOption(o, "--presenter")) {
#ifdef _WIN32
        return "--presenter is not in this build: its window is drawn with SDL, which the Windows build does not "
               "have (--notes gives each slide's note)";
#else
        s.presenter = true;
#endif
    }
    return "";
}

std::string quoted(const char* text) { return std::string("\"") + text + "\""; }

// Why the talk's folder cannot be entered, or "".
std::string enterFolder(const char* folder) {
    std::error_code ec;
    // With an error_code the call reports a failure in ec instead of throwing.
    std::filesystem::current_path(std::filesystem::path(folder), ec);
    if (!ec) return "";
    // A second code for the two questions below, so that ec still holds the first failure's reason
    // for the last message.
    std::error_code kind;
    if (!std::filesystem::exists(std::filesystem::path(folder), kind)) return "there is no folder " + quoted(folder);
    if (!std::filesystem::is_directory(std::filesystem::path(folder), kind)) return quoted(folder) + " is not a folder";
    return "cannot go into " + quoted(folder) + ": " + ec.message();
}

// Whether the file is there in any form (a picture that then does not load
// shows white, and says why).
bool fileIsThere(const char* name) {
    // The answer comes from the status, not the descriptor: a file that exists but cannot be
    // opened as a regular one still counts as there. The descriptor is closed at once, since
    // nothing is read.
    FileOpenStatus status = kFileMissing;
    int fd = openRegularFile(name, &status);
#ifdef _WIN32
    if (fd >= 0) _close(fd);
#else
    if (fd >= 0) close(fd);
#endif
    return status != kFileMissing;
}

// "", or why the --start slide is not one of the talk's.
std::string startSlideProblem() {
    const StartOptions& s = startOptions;
    std::string slide = std::to_string(s.startSection) + "." + std::to_string(s.startSlide);
    int sections = talkSectionCount();
    // Sections count from 0, so in a talk of 6 sections 5 is the last, and --start 6.1 is told "0
    // to 5".
    if (s.startSection >= sections)
        return "the talk has no slide " + slide + " (--start): its sections are 0 to " + std::to_string(sections - 1);
    int slides = talkSlideCount(s.startSection);
    // Slides count from 1: in a section 2 of 9 slides, 2.10 is refused with "2.1 to 2.9".
    if (s.startSlide < 1 || s.startSlide > slides)
        return "the talk has no slide " + slide + " (--start): section " + std::to_string(s.startSection) +
               " has slides " + std::to_string(s.startSection) + ".1 to " + std::to_string(s.startSection) + "." +
               std::to_string(slides);
    return "";
}

}  // namespace

int prepareStart(int argc, char** argv) {
    startOptions = StartOptions();
    CommandLine line;
    std::string error = readCommandLine(argc, argv, 1, kOptions, 1, &line);
    // Stops at the first bad value, so one error is told. Nothing is taken when help was asked
    // for, and help is answered before errors are looked at, so a bad value beside --help does not
    // hide the usage.
    for (size_t i = 0; error.empty() && !line.help && i < line.options.size(); ++i) error = takeOption(line.options[i]);
    if (line.help) {
        tell(stdout, kUsage);
        return 0;
    }
    // Checked after the loop because the two options may come in either order.
    if (error.empty() && startOptions.logGazeFolder[0] && !startOptions.gazeSource[0])
        error = "--log-gaze keeps the gaze of --gaze: give both";
    if (!error.empty()) {
        tell(stderr, usageErrorText("marvido", error, kUsage));
        return kUsageErrorStatus;
    }
    // Every file of the talk is named relative to its folder: the program
    // goes there, on Windows too.
    const char* folder = line.operands.empty() ? nullptr : line.operands[0].c_str();
    if (folder) {
        if (std::string problem = enterFolder(folder); !problem.empty()) {
            tell(stderr, "marvido: " + problem + "\n");
            return 1;
        }
    }
    // A talk.toml in the folder replaces the built-in talk. A mistake in it
    // ends the program here, before its window opens: a speaker learns it
    // before the talk instead of seeing a different talk.
    std::string talkErrors;
    // Null says that no --viewing was given. It is set before the talk file loads.
    setViewingOption(startOptions.viewingGiven ? &startOptions.viewing : nullptr);
    // A relative name, so this has to follow enterFolder.
    if (!loadTalkFileIfPresent(kTalkFileName, &talkErrors)) {
        tell(stderr, talkErrors);
        return 1;
    }
    // Started in the wrong folder, the talk would be white slides.
    const char* overview = slideScript(kOverviewSlide.section, kOverviewSlide.slide)->imageC;
    // The picture is looked for only when no talk file is in force and --anyway is absent.
    if (!loadedTalk.inForce && !startOptions.anyway && !fileIsThere(overview)) {
        std::string where = folder ? quoted(folder) : "the current folder";
        tell(stderr, "marvido: " + where + " holds no talk: neither " + kTalkFileName + " nor " + overview +
                         " is there (--anyway gives the built-in talk all the same)\n");
        return 1;
    }
    // Waits for the load above, as a talk file brings its own sections and slides. A bad slide
    // ends with the usage status, not with the 1 of a folder or talk problem.
    if (startOptions.startGiven) {
        if (std::string problem = startSlideProblem(); !problem.empty()) {
            tell(stderr, usageErrorText("marvido", problem, kUsage));
            return kUsageErrorStatus;
        }
    }
    if (startOptions.gazeSource[0]) startLiveGaze();
    // Unlike an absent tracker, a log that cannot be opened ends the program. Its folder was made
    // absolute in takeOption, so the change of folder does not move it.
    if (startOptions.logGazeFolder[0] && !openGazeLog(startOptions.logGazeFolder, GetTickCount())) {
        tell(stderr, std::string("marvido: ") + gazeLog.problem + "\n");
        return 1;
    }
    // A picture that does not load shows white; the talk says once which.
    reportUnloadablePictures(true);
    // Negative, because main ends at once with any status from 0 up.
    return -1;
}

void startScreenSize(int* width, int* height) {
    *width = *height = 0;
    // The width alone tells whether a size was given, since parsed sides are at least 1. With
    // --screen native neither branch runs and 0 x 0 is left.
    if (startOptions.screenWidth > 0) {
        *width = startOptions.screenWidth;
        *height = startOptions.screenHeight;
    } else if (!startOptions.nativeScreen) {
        talkScreenSize(width, height);
    }
}
