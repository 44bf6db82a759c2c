// record_command.cpp - marvido-deck record: checks the command line and the deck,
// then hands over to marvido-deck-window, which shows the slide on the real
// display (an executable links one display backend; this one's is the
// headless one).
#include "deck/lib/command.h"
#include "deck/lib/commands.h"

#include "recording/live_gaze.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The first recording of the talk that one slide replays and the next draws
// as a scanpath, as an example.
std::string helpExample() {
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k < talkSlideCount(s); ++k) {
            const SlideSpec& a = *slideScript(s, k);
            const SlideSpec& b = *slideScript(s, k + 1);
            if (a.replayMode != kReplayOnce || !a.recordingFile[0] || std::strcmp(a.recordingFile, b.recordingFile))
                continue;
            return "to replace the gaze of slides " + slideName(s, k) + " and " + slideName(s, k + 1) +
                   ", in the deck's folder:\n  marvido-deck record " + slideName(s, k) + " " + a.recordingFile + "\n";
        }
    return "";
}

std::string recordHelp() {
    return "Usage: marvido-deck record SLIDE OUT.asc [--deck DIR] [--size WxH] [--gaze SOURCE]\n"
           "\n"
           "Shows the slide as the talk shows it, in a window on the display, with the gaze\n"
           "window following the pointer, and records the pointer once a millisecond while\n"
           "it moves. Move it as the eyes would move; a left click or Escape ends the\n"
           "recording, closing the window (Alt+F4) cancels it. OUT.asc replays the\n"
           "movement at the speed it was made, from the moment the slide is shown; on a\n"
           "slide that scales its recording, the coordinates are written so that the\n"
           "scaling brings them back. Nothing is written when it fails or is cancelled.\n"
           "With --gaze the gaze of an eye tracker takes the pointer's place while its\n"
           "samples are fresh, in the window and in the recording, as in the talk.\n"
           "\n"
           "A slide replays the recording of its own name (marvido-deck slides lists them);\n" +
           helpExample() +
           "The slide and its files are those of the deck's talk: DIR/talk.toml when the\n"
           "folder holds one, else the built-in talk.\n"
           "\n"
           "  --deck DIR           the folder of the talk's files (default: the current folder)\n"
           "  --size WxH           the window's size (default: the size of the deck's overview\n"
           "                       picture, as the talk takes it, else " +
           std::to_string(kDefaultDeckWidth) + "x" + std::to_string(kDefaultDeckHeight) +
           ")\n"
           "  --gaze udp:[ADDRESS:]PORT\n"
           "  --gaze opengaze:[HOST:]PORT\n"
           "                       record an eye tracker's gaze, as marvido --gaze takes it;\n"
           "                       the pointer stands in while the tracker is quiet\n"
           "  --gaze-timeout MS    how long a tracker's sample counts (default " +
           std::to_string(kDefaultLiveGazeTimeoutMs) + ", 1 to 60000)\n";
}

// The helper lies beside this program, in the build and once installed.
std::string helperPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return "";
    return (self.parent_path() / "marvido-deck-window").string();
}

}  // namespace

int recordCommand(int argc, char** argv) {
    if (wantsHelp(argc, argv, 2)) {
        std::fputs(recordHelp().c_str(), stdout);
        return 0;
    }
    std::string slideText, out, folder = ".", gaze, gazeTimeout;
    int width = 0, height = 0;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--gaze") {
            GazeSource source;
            if (!v || !parseGazeSource(v, &source))
                return usageError("--gaze wants udp:[ADDRESS:]PORT or opengaze:[HOST:]PORT (port 1 to 65535)",
                                  recordHelp());
            gaze = v;
            ++i;
        } else if (a == "--gaze-timeout") {
            long ms;
            if (!parseWholeNumber(v, 1, 60000, &ms))
                return usageError("--gaze-timeout wants milliseconds, 1 to 60000", recordHelp());
            gazeTimeout = std::to_string(ms);
            ++i;
        } else if (a == "--deck") {
            if (!v) return usageError("--deck wants a folder", recordHelp());
            folder = v;
            ++i;
        } else if (a == "--size") {
            if (!parseSize(v, &width, &height))
                return usageError("--size wants a window size such as 1024x768 (1 to 16384 each)", recordHelp());
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option \"" + a + "\"", recordHelp());
        } else if (slideText.empty()) {
            slideText = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return usageError("unexpected argument \"" + a + "\"", recordHelp());
        }
    }
    if (slideText.empty() || out.empty())
        return usageError("record wants a slide and a recording to write", recordHelp());
    if (!gazeTimeout.empty() && gaze.empty()) return usageError("--gaze-timeout goes with --gaze", recordHelp());
    if (std::string p = folderProblem(folder); !p.empty()) {
        std::fprintf(stderr, "marvido-deck record: %s %s\n", folder.c_str(), p.c_str());
        return 1;
    }
    // The slide's number is one of the deck's talk.
    if (!loadDeckTalk(folder, "record")) return 1;
    SlideRef slide;
    if (!parseSlide(slideText.c_str(), &slide))
        return usageError("\"" + slideText + "\" is not a slide of the talk; the slides are " + slideRanges(),
                          recordHelp());
    if (std::string p = outputProblem(out); !p.empty()) {
        std::fprintf(stderr, "marvido-deck record: cannot write %s: %s\n", out.c_str(), p.c_str());
        return 1;
    }
    if (width == 0 && !deckPictureSize(folder, &width, &height, nullptr)) {
        width = kDefaultDeckWidth;
        height = kDefaultDeckHeight;
    }
    const SlideSpec& row = *slideScript(slide.section, slide.slide);
    std::string name = fs::path(out).filename().string();
    if (!row.recordingFile[0])
        std::printf("Note: slide %s replays no recording; the talk does not use this one there.\n", slideText.c_str());
    else if (name != row.recordingFile)
        std::printf("Note: slide %s replays %s; put the recording in the deck's folder under that name.\n",
                    slideText.c_str(), printable(row.recordingFile).c_str());
    std::fflush(stdout);

    std::string helper = helperPath();
    std::string size = std::to_string(width) + "x" + std::to_string(height);
    std::vector<const char*> arguments = {helper.c_str(), "record",       slideText.c_str(), out.c_str(),
                                          "--deck",       folder.c_str(), "--size",          size.c_str()};
    if (!gaze.empty()) arguments.insert(arguments.end(), {"--gaze", gaze.c_str()});
    if (!gazeTimeout.empty()) arguments.insert(arguments.end(), {"--gaze-timeout", gazeTimeout.c_str()});
    arguments.push_back(nullptr);
    if (!helper.empty()) execv(helper.c_str(), const_cast<char**>(arguments.data()));
    std::fprintf(stderr, "marvido-deck record: cannot run %s: %s (it belongs beside marvido-deck)\n",
                 helper.empty() ? "marvido-deck-window" : helper.c_str(), std::strerror(errno));
    return 1;
}
