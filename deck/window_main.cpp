// window_main.cpp - marvido-deck-window: the deck tool's part that needs the
// real display, on the SDL backend (marvido-deck itself draws on the
// headless one): recording the pointer over a slide, and the display's size.
// marvido-deck runs it; its command line is that of marvido-deck record.
#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"
#include "deck/lib/record_session.h"
#include "platform/core.h"
#include "recording/live_gaze.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "Usage: marvido-deck-window record SLIDE OUT.asc --deck DIR --size WxH [--gaze SOURCE [--gaze-timeout MS]] "
    "[--viewing WxH@D]\n"
    "                           [--keep-lead]\n"
    "       marvido-deck-window display-size\n"
    "\n"
    "The part of marvido-deck that opens a window on the display: 'marvido-deck\n"
    "record' runs it (see marvido-deck record --help). display-size prints the\n"
    "size of the display the talk opens on, as WxH.\n";

int usage(const std::string& message) { return usageError("marvido-deck-window", message, kUsage); }

int displaySize() {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "marvido-deck-window: no display: %s\n", SDL_GetError());
        return 1;
    }
    SDL_DisplayMode mode;
    int status = SDL_GetDesktopDisplayMode(0, &mode);
    if (status == 0) std::printf("%dx%d\n", mode.w, mode.h);
    else std::fprintf(stderr, "marvido-deck-window: the display's size is unknown: %s\n", SDL_GetError());
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return status == 0 ? 0 : 1;
}

// What marvido-deck record asked for.
struct WindowRecording {
    std::string slideText, folder, out;
    fs::path outPath;  // out, from the folder marvido-deck ran in
    SlideRef slide;
    int width, height;
    GazeSource source;
    int timeoutMs;
    bool keepLead;           // the wait before the first move stays in the recording
    std::string sourceName;  // the tracker's, once its source is open
};

// The command line into the recording; -1, or the status of a usage error.
int readRecordLine(int argc, char** argv, WindowRecording* r) {
    const std::vector<OptionSpec> options = {
        {"--deck", "a folder"},
        {"--gaze", "udp:[ADDRESS:]PORT or opengaze:[HOST:]PORT"},
        {"--gaze-timeout", "1 to 60000"},
        {"--size", "WxH"},
        {"--keep-lead", ""},
        {"--viewing", "WxH@D"},
    };
    CommandLine line;
    std::string error = readCommandLine(argc, argv, 2, options, 2, &line);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!error.empty()) return usage(error);
    for (const GivenOption& o : line.options) {
        bool ok = true;
        if (isOption(o, "--deck")) r->folder = o.value;
        else if (isOption(o, "--gaze")) ok = parseGazeSource(o.value, &r->source);
        else if (isOption(o, "--gaze-timeout")) ok = parseWholeNumber(o.value, 1, 60000, &r->timeoutMs);
        else if (isOption(o, "--size")) ok = parseSize(o.value, kMaxSizeSide, &r->width, &r->height);
        else if (isOption(o, "--keep-lead")) r->keepLead = true;
        else if (isOption(o, "--viewing")) ok = takeViewingOption(o.value);
        if (!ok) return usage(wantsMessage(o));
    }
    r->slideText = line.operands.empty() ? "" : line.operands[0];
    if (!openDeckFolder(r->folder, "record")) return 1;
    if (!parseSlide(r->slideText.c_str(), &r->slide))
        return usage("\"" + r->slideText + "\" is not a slide of the talk");
    if (line.operands.size() < 2) return usage("record wants a recording to write");
    r->out = line.operands[1];
    std::error_code ec;
    r->outPath = fs::absolute(r->out, ec);
    if (ec) r->outPath = r->out;
    return -1;
}

// Opens the tracker's source, if one was asked for, as the talk does:
// without the tracker the pointer is the gaze, and the tracker takes over
// once it is there.
void openTracker(WindowRecording* r) {
    if (r->source.protocol == kGazeNoSource) return;
    char name[kGazeHostSize + 32];
    describeGazeSource(r->source, name, sizeof name);
    r->sourceName = name;
    if (openLiveGaze(r->source, uint32_t(r->timeoutMs), GetTickCount()) == kLiveGazeNotThere)
        std::printf("Note: %s; the gaze is the pointer until the tracker is there.\n", liveGaze.problem);
    else std::printf("Taking the gaze from %s while its samples are fresh, else the pointer.\n", name);
    std::fflush(stdout);
}

// Records the slide with the tracker's source open, then closes it; false
// (reported) when nothing was recorded.
bool recordWithTracker(WindowRecording* r, RecordedSession* session, bool* live) {
    openTracker(r);
    std::string error;
    bool recorded = recordSlide(r->slide, r->width, r->height, session, &error);
    LiveGazeCounts counts = liveGazeCounts();
    *live = liveGaze.open;
    closeLiveGaze();
    if (*live && (counts.malformed || counts.oversized || counts.truncated))
        std::printf("Note: from %s: dropped %llu malformed, %llu too long, %llu cut off.\n", r->sourceName.c_str(),
                    (unsigned long long)counts.malformed, (unsigned long long)counts.oversized,
                    (unsigned long long)counts.truncated);
    if (!recorded) commandFailed("record", error);
    else if (session->cancelled) commandFailed("record", "the window was closed: nothing was written");
    return recorded && !session->cancelled;
}

// The recording written, and where its samples came from.
int writeRecording(const WindowRecording& r, RecordedSession& session, bool live) {
    const SlideSpec& row = *slideScript(r.slide.section, r.slide.slide);
    // The replay starts with the first move, not with the wait before it.
    double lead = r.keepLead ? 0 : dropLead(&session.track);
    std::string text, error;
    if (!recordingText(session.track, row.variant, &text, &error))
        return commandFailed("record", error + "; nothing was written");
    if (!writeOutput(r.outPath.string(), text, "record")) return 1;
    std::printf("Wrote %s: %zu samples over %s.\n", r.out.c_str(), session.track.samples.size(),
                durationText(session.track.samples.back().ms).c_str());
    if (lead >= 1)
        std::printf("It starts with the first move, %s after the slide was shown; --keep-lead keeps the wait.\n",
                    durationText(lead).c_str());
    const char* sourceName = r.sourceName.c_str();
    // The last sample is the end, where the gaze was last.
    size_t fromPointer = session.track.samples.size() - 1 - session.trackerSamples;
    if (live && session.trackerSamples)
        std::printf("From %s: %zu of them; from the pointer: %zu.\n", sourceName, session.trackerSamples, fromPointer);
    else if (live) std::printf("None of them from %s: it sent no gaze, the pointer stood in.\n", sourceName);
    return 0;
}

int record(int argc, char** argv) {
    WindowRecording r = {
        "", ".", "", "", {0, 0}, kDefaultDeckWidth, kDefaultDeckHeight, {}, int(kDefaultLiveGazeTimeoutMs), false, ""};
    if (int status = readRecordLine(argc, argv, &r); status >= 0) return status;
    std::error_code ec;
    fs::current_path(r.folder, ec);
    if (ec) return commandFailed("record", r.folder + ": " + ec.message());
    std::printf(
        "Recording the gaze on slide %s (%s pixels): move the pointer as the eyes would.\n"
        "A left click or Escape ends the recording; closing the window (Alt+F4) cancels it.\n",
        r.slideText.c_str(), sizeText(r.width, r.height).c_str());
    std::fflush(stdout);
    // The slide fills the display as in the talk; the pointer comes back in
    // the deck's pixels.
    backendSetLogicalScreen(r.width, r.height, false);
    RecordedSession session;
    bool live = false;
    if (!recordWithTracker(&r, &session, &live)) return 1;
    return writeRecording(r, session, live);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return usage("a command is missing");
    if (!std::strcmp(argv[1], "display-size")) {
        if (argc != 2) return usage("display-size takes no argument");
        return displaySize();
    }
    if (!std::strcmp(argv[1], "record")) return runDeckCommand("record", record, argc, argv);
    return usage(std::string("unknown command \"") + argv[1] + "\"");
}
