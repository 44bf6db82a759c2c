// record_command.cpp - marvido-deck record: checks the command line and the deck,
// then hands over to marvido-deck-window, which shows the slide on the real
// display (an executable links one display backend; this one's is the
// headless one).
#include "deck/lib/commands.h"

#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"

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
    // Slides count from 1, and k stops one short of the section's count so that k + 1 is still a
    // slide of the same section: with 4 slides the pairs are 1-2, 2-3 and 3-4, and a section of
    // one slide gives none.
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k < talkSlideCount(s); ++k) {
            const SlideSpec& a = *slideScript(s, k);
            const SlideSpec& b = *slideScript(s, k + 1);
            // The empty name is ruled out before the comparison, since two slides without a
            // recording would otherwise count as sharing one. strcmp gives nonzero for names that
            // differ, which skips the pair.
            if (a.replayMode != kReplayOnce || !a.recordingFile[0] || std::strcmp(a.recordingFile, b.recordingFile))
                continue;
            return "to replace the gaze of slides " + slideName(s, k) + " and " + slideName(s, k + 1) +
                   ", in the deck's folder:\n  marvido-deck record " + slideName(s, k) + " " + a.recordingFile + "\n";
        }
    // A talk without such a pair leaves the example out; the help reads on without a gap because
    // the example brings its own line break.
    return "";
}

// Built at run time because the example comes from the talk in force at the call. recordCommand
// calls this before it opens the --deck folder, so the example does not follow that option.
std::string recordHelp() {
    return "Usage: marvido-deck record SLIDE OUT.asc [--deck DIR] [--size WxH] [--gaze SOURCE] [--keep-lead]\n"
           "                           [--viewing WxH@D]\n"
           "\n"
           "Shows the slide as the talk shows it, in a window on the display, with the gaze\n"
           "window following the pointer, and records the pointer once a millisecond while\n"
           "it moves. Move it as the eyes would move; a left click or Escape ends the\n"
           "recording, closing the window (Alt+F4) cancels it. OUT.asc replays the\n"
           "movement at the speed it was made, from its first move as soon as the slide\n"
           "is shown (--keep-lead keeps the wait before it); on a slide that scales its\n"
           "recording, the coordinates are written so that the scaling brings them\n"
           "back. Nothing is written when it fails or is cancelled.\n"
           "With --gaze the gaze of an eye tracker takes the pointer's place while its\n"
           "samples are fresh, in the window and in the recording, as in the talk.\n"
           "\n"
           "A slide replays the recording of its own name (marvido-deck slides lists them);\n" +
           helpExample() +
           "The slide and its files are those of the deck's talk: DIR/talk.toml when the\n"
           "folder holds one, else the built-in talk.\n"
           "\n"
           "  --deck DIR           the folder of the talk's files (default: the current folder)\n"
           "  --size WxH           the window's size (default: the deck's, as its talk.toml\n"
           "                       gives it or its overview picture has it, else " +
           sizeArgument(kDefaultDeckWidth, kDefaultDeckHeight) +
           ")\n"
           "  --gaze udp:[ADDRESS:]PORT\n"
           "  --gaze opengaze:[HOST:]PORT\n"
           "                       record an eye tracker's gaze, as marvido --gaze takes it;\n"
           "                       the pointer stands in while the tracker is quiet\n"
           "  --gaze-timeout MS    how long a tracker's sample counts (default " +
           std::to_string(kDefaultLiveGazeTimeoutMs) +
           ", 1 to 60000)\n"
           "  --keep-lead          keep the time between the slide's start and the first\n"
           "                       move: the replay then waits as long before it moves\n"
           "  --viewing WxH@D      the display's width and height and the viewer's distance\n"
           "                       in centimetres, over the talk file's viewing (sizes in\n"
           "                       degrees)\n";
}

// The helper lies beside this program, in the build and once installed.
std::string helperPath() {
    // With an error code the lookup reports failure instead of throwing. The link names the
    // running executable itself, so the helper is found whatever the current folder or PATH.
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    // The empty path tells runWindow not to try execv.
    if (ec) return "";
    return (self.parent_path() / "marvido-deck-window").string();
}

// What the command line asked for.
struct RecordRequest {
    // Kept as text because they are handed on as arguments. An empty gaze, gazeTimeout or viewing
    // means the option was not given, and runWindow then leaves it out.
    std::string slideText, out, folder, gaze, gazeTimeout, viewing;
    // Both 0 until --size or, failing that, deckScreenSize sets them.
    int width, height;
    bool keepLead;
};

// The options into the request; -1, or the status of a usage error.
int readRecordOptions(const CommandLine& line, const std::string& help, RecordRequest* r) {
    for (const GivenOption& o : line.options) {
        bool ok = true;
        int ms = 0;
        // Filled only to check the value: the source is dropped and the text as typed goes to the
        // window program.
        GazeSource source;
        if (isOption(o, "--gaze")) {
            ok = parseGazeSource(o.value, &source);
            r->gaze = o.value;
        } else if (isOption(o, "--gaze-timeout")) {
            ok = parseWholeNumber(o.value, 1, 60000, &ms);
            // Written back from the number, so what is passed on is plain decimal. After a failed
            // parse this holds nothing of use, but the refusal below returns before it is read.
            r->gazeTimeout = std::to_string(ms);
        } else if (isOption(o, "--deck")) {
            r->folder = o.value;
        } else if (isOption(o, "--size")) {
            ok = parseSize(o.value, kMaxSizeSide, &r->width, &r->height);
        } else if (isOption(o, "--viewing")) {
            ok = takeViewingOption(o.value);
            r->viewing = o.value;
        } else if (isOption(o, "--keep-lead")) {
            r->keepLead = true;
        }
        if (!ok) return refuseValue(o, help);
    }
    // Checked after the loop so that the two options may come in either order.
    if (!r->gazeTimeout.empty() && r->gaze.empty()) return deckUsageError("--gaze-timeout goes with --gaze", help);
    return -1;
}

// Says where the talk looks for the recording when it is not OUT.
void noteRecordingName(const RecordRequest& r, const SlideSpec& row) {
    // Only the last part of the path counts: out/a.asc matches a slide that replays a.asc. A
    // mismatch is just noted, and the recording goes ahead.
    std::string name = fs::path(r.out).filename().string();
    if (!row.recordingFile[0])
        std::printf("Note: slide %s replays no recording; the talk does not use this one there.\n",
                    r.slideText.c_str());
    else if (name != row.recordingFile)
        std::printf("Note: slide %s replays %s; put the recording in the deck's folder under that name.\n",
                    r.slideText.c_str(), printable(row.recordingFile).c_str());
    // execv replaces the process without flushing stdio, so a note still in the buffer, as when
    // stdout is a pipe, would be lost.
    std::fflush(stdout);
}

// Runs marvido-deck-window with the request; returns only when it cannot.
int runWindow(const RecordRequest& r) {
    // The argument list holds bare pointers into this string, into size and into r, so all of them
    // must stay alive and unchanged until execv.
    std::string helper = helperPath();
    std::string size = sizeArgument(r.width, r.height);
    std::vector<const char*> arguments = {helper.c_str(),   "record", r.slideText.c_str(), r.out.c_str(), "--deck",
                                          r.folder.c_str(), "--size", size.c_str()};
    if (!r.gaze.empty()) arguments.insert(arguments.end(), {"--gaze", r.gaze.c_str()});
    if (!r.gazeTimeout.empty()) arguments.insert(arguments.end(), {"--gaze-timeout", r.gazeTimeout.c_str()});
    if (!r.viewing.empty()) arguments.insert(arguments.end(), {"--viewing", r.viewing.c_str()});
    if (r.keepLead) arguments.push_back("--keep-lead");
    // execv finds the end of the list by this null, so it must be added after the last option.
    arguments.push_back(nullptr);
    // The cast only meets execv's old signature; the strings are not written to. On success
    // nothing below runs.
    if (!helper.empty()) execv(helper.c_str(), const_cast<char**>(arguments.data()));
    // Taken first, before building the message can change errno.
    std::string why = std::strerror(errno);
    return commandFailed("record", "cannot run " + (helper.empty() ? std::string("marvido-deck-window") : helper) +
                                       ": " + why + " (it belongs beside marvido-deck)");
}

}  // namespace

// Checks run from the command line to the deck to the output, and the window program starts only
// once all have passed. Usage errors return what deckUsageError gives, a deck or output that fails
// returns 1, and after a successful start the exit status is that of marvido-deck-window.
int recordCommand(int argc, char** argv) {
    const std::vector<OptionSpec> options = {
        {"--gaze", "udp:[ADDRESS:]PORT or opengaze:[HOST:]PORT (port 1 to 65535)"},
        {"--gaze-timeout", "milliseconds, 1 to 60000"},
        {"--deck", "a folder"},
        {"--size", "a window size such as 1024x768 (1 to 16384 each)"},
        {"--keep-lead", ""},
        {"--viewing", kViewingWants},
    };
    std::string help = recordHelp();
    CommandLine line;
    // A status of 0 or more ends the command here; a negative one means carry on, the convention
    // readRecordOptions follows too.
    if (int status = readDeckCommandLine(argc, argv, options, 2, help, &line); status >= 0) return status;
    RecordRequest r = {"", "", ".", "", "", "", 0, 0, false};
    if (int status = readRecordOptions(line, help, &r); status >= 0) return status;
    if (line.operands.size() < 2) return deckUsageError("record wants a slide and a recording to write", help);
    r.slideText = line.operands[0];
    r.out = line.operands[1];
    // The slide's number is one of the deck's talk.
    if (!openDeckFolder(r.folder, "record")) return 1;
    SlideRef slide;
    if (!parseSlide(r.slideText.c_str(), &slide)) return deckUsageError(notASlideMessage(r.slideText), help);
    // Tested before the window opens, so that nobody makes a recording that then has nowhere to
    // go.
    if (!outputWritable(r.out, "record")) return 1;
    // A width of 0 means --size was not given, since its sides start at 1. This has to follow
    // openDeckFolder, as the default size is the deck's.
    if (r.width == 0) deckScreenSize(r.folder, kMaxSizeSide, &r.width, &r.height);
    noteRecordingName(r, *slideScript(slide.section, slide.slide));
    return runWindow(r);
}
