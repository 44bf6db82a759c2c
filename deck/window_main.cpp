// window_main.cpp - marvido-deck-window: the deck tool's part that needs the
// real display, on the SDL backend (marvido-deck itself draws on the
// headless one): recording the pointer over a slide, and the display's size.
// marvido-deck runs it; its command line is that of marvido-deck record.
#include "deck/lib/command.h"
#include "deck/lib/record_session.h"
#include "deck/lib/write_file.h"

#include "platform/core.h"
#include "recording/live_gaze.h"

#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

const char* const kUsage =
    "Usage: marvido-deck-window record SLIDE OUT.asc --deck DIR --size WxH [--gaze SOURCE [--gaze-timeout MS]]\n"
    "       marvido-deck-window display-size\n"
    "\n"
    "The part of marvido-deck that opens a window on the display: 'marvido-deck\n"
    "record' runs it (see marvido-deck record --help). display-size prints the\n"
    "size of the display the talk opens on, as WxH.\n";

int usage(const std::string& message) {
    std::fprintf(stderr, "marvido-deck-window: %s\n\n%s", message.c_str(), kUsage);
    return 2;
}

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

int record(int argc, char** argv) {
    std::string slideText, out, folder = ".";
    int width = kDefaultDeckWidth, height = kDefaultDeckHeight;
    GazeSource source = {};
    long timeout = kDefaultLiveGazeTimeoutMs;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--deck" && v) {
            folder = v;
            ++i;
        } else if (a == "--gaze") {
            if (!v || !parseGazeSource(v, &source))
                return usage("--gaze wants udp:[ADDRESS:]PORT or opengaze:[HOST:]PORT");
            ++i;
        } else if (a == "--gaze-timeout") {
            if (!parseWholeNumber(v, 1, 60000, &timeout)) return usage("--gaze-timeout wants 1 to 60000");
            ++i;
        } else if (a == "--size") {
            if (!parseSize(v, &width, &height)) return usage("--size wants WxH");
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return usage("unknown option \"" + a + "\"");
        } else if (slideText.empty()) {
            slideText = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return usage("unexpected argument \"" + a + "\"");
        }
    }
    if (std::string p = folderProblem(folder); !p.empty()) {
        std::fprintf(stderr, "marvido-deck record: %s %s\n", folder.c_str(), p.c_str());
        return 1;
    }
    if (!loadDeckTalk(folder, "record")) return 1;
    SlideRef slide;
    if (!parseSlide(slideText.c_str(), &slide)) return usage("\"" + slideText + "\" is not a slide of the talk");
    if (out.empty()) return usage("record wants a recording to write");
    std::error_code ec;
    fs::path outPath = fs::absolute(out, ec);
    if (ec) outPath = out;
    fs::current_path(folder, ec);
    if (ec) {
        std::fprintf(stderr, "marvido-deck record: %s: %s\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    std::printf(
        "Recording the gaze on slide %s (%s pixels): move the pointer as the eyes would.\n"
        "A left click or Escape ends the recording; closing the window (Alt+F4) cancels it.\n",
        slideText.c_str(), sizeText(width, height).c_str());
    std::fflush(stdout);
    // The slide fills the display as in the talk; the pointer comes back in
    // the deck's pixels.
    backendSetLogicalScreen(width, height, false);
    char sourceName[kGazeHostSize + 32] = "";
    if (source.protocol != kGazeNoSource) {
        describeGazeSource(source, sourceName, sizeof sourceName);
        // As in the talk: without the tracker the pointer is the gaze, and
        // the tracker takes over once it is there.
        if (openLiveGaze(source, uint32_t(timeout), GetTickCount()) == kLiveGazeNotThere)
            std::printf("Note: %s; the gaze is the pointer%s.\n", liveGaze.problem,
                        liveGaze.resolved ? " until the tracker is there" : "");
        else std::printf("Taking the gaze from %s while its samples are fresh, else the pointer.\n", sourceName);
        std::fflush(stdout);
    }
    RecordedSession session;
    std::string error;
    bool recorded = recordSlide(slide, width, height, &session, &error);
    LiveGazeCounts counts = liveGazeCounts();
    bool live = liveGaze.open;
    closeLiveGaze();
    if (live && (counts.malformed || counts.oversized || counts.truncated))
        std::printf("Note: from %s: dropped %llu malformed, %llu too long, %llu cut off.\n", sourceName,
                    (unsigned long long)counts.malformed, (unsigned long long)counts.oversized,
                    (unsigned long long)counts.truncated);
    if (!recorded) {
        std::fprintf(stderr, "marvido-deck record: %s\n", error.c_str());
        return 1;
    }
    if (session.cancelled) {
        std::fprintf(stderr, "marvido-deck record: the window was closed: nothing was written\n");
        return 1;
    }
    const SlideSpec& row = *slideScript(slide.section, slide.slide);
    std::string text;
    if (!recordingText(session.track, row.variant, &text, &error)) {
        std::fprintf(stderr, "marvido-deck record: %s; nothing was written\n", error.c_str());
        return 1;
    }
    std::string why;
    if (!writeWholeFile(outPath.string(), text, &why)) {
        std::fprintf(stderr, "marvido-deck record: cannot write %s: %s\n", outPath.c_str(), why.c_str());
        return 1;
    }
    std::printf("Wrote %s: %zu samples over %s.\n", out.c_str(), session.track.samples.size(),
                durationText(session.track.samples.back().ms).c_str());
    // The last sample is the end, where the gaze was last.
    size_t fromPointer = session.track.samples.size() - 1 - session.trackerSamples;
    if (live && session.trackerSamples)
        std::printf("From %s: %zu of them; from the pointer: %zu.\n", sourceName, session.trackerSamples, fromPointer);
    else if (live) std::printf("None of them from %s: it sent no gaze, the pointer stood in.\n", sourceName);
    return 0;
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
    if (!std::strcmp(argv[1], "record")) return record(argc, argv);
    return usage(std::string("unknown command \"") + argv[1] + "\"");
}
