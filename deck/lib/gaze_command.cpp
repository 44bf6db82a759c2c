// gaze_command.cpp - marvido-deck gaze: an eye tracker's sample export as a gaze
// recording the talk replays.
#include "deck/lib/commands.h"

#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"
#include "deck/lib/file_checks.h"
#include "deck/lib/tracker_export.h"
#include "platform/core.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Largest export read: some ten million samples.
constexpr size_t kMaxExportFile = size_t(1) << 30;

std::string gazeHelp() {
    return "Usage: marvido-deck gaze IN OUT.asc [options]\n"
           "\n"
           "Turns a tracker's sample export, a CSV or TSV file with a header row, into a\n"
           "gaze recording that the talk replays at the speed the samples were taken.\n"
           "Rows whose coordinates are missing, NaN or not numbers are dropped (and\n"
           "counted); time that goes backwards is an error. Tabs, commas or semicolons\n"
           "separate the columns, fields may be quoted, and in a file not separated by\n"
           "commas 12,5 is read as 12.5. Nothing is written when it fails.\n"
           "\n"
           "  --time NAME         the column of the sample times (default: one named like\n"
           "                      time or timestamp)\n"
           "  --x NAME, --y NAME  the columns of the gaze's coordinates (default: x and y,\n"
           "                      else names like gaze_x, GazePointX or BPOGX)\n"
           "  --time-unit s|ms|us|ns\n"
           "                      the unit of the times (default: guessed from how far\n"
           "                      apart the samples are, and the guess printed)\n"
           "  --units px|norm     coordinates in pixels (default), or from 0 to 1 across\n"
           "                      the screen\n"
           "  --screen WxH        the screen that normalised coordinates span (default " +
           sizeArgument(kDefaultDeckWidth, kDefaultDeckHeight) +
           ")\n"
           "  --slide SLIDE       the slide the recording is for: on slides that scale\n"
           "                      their recording (marvido-deck slides shows which) the\n"
           "                      coordinates are written so that the scaling brings them\n"
           "                      back to where they were\n"
           "  --deck DIR          the folder whose talk --slide names a slide of: that of\n"
           "                      DIR/talk.toml when it has one, else the built-in talk\n"
           "                      (default: the current folder)\n";
}

bool parseUnit(const char* text, TimeUnit* unit) {
    if (!text) return false;
    for (TimeUnit u : {kTimeSeconds, kTimeMilliseconds, kTimeMicroseconds, kTimeNanoseconds})
        if (!std::strcmp(text, timeUnitName(u))) {
            *unit = u;
            return true;
        }
    return false;
}

const char* separatorName(char separator) {
    switch (separator) {
    case '\t': return "tab-separated";
    case ';': return "semicolon-separated";
    default: return "comma-separated";
    }
}

// What the command line asked for.
struct GazeRequest {
    TrackerExportOptions options;
    std::string in, out, slideText, folder;
};

// The options into the request; -1, or the status of a usage error.
int readGazeOptions(const CommandLine& line, const std::string& help, GazeRequest* r) {
    TrackerExportOptions& o = r->options;
    for (const GivenOption& g : line.options) {
        bool ok = true;
        if (isOption(g, "--time") || isOption(g, "--x") || isOption(g, "--y")) {
            ok = g.value[0] != '\0';
            (isOption(g, "--time") ? o.timeColumn : isOption(g, "--x") ? o.xColumn : o.yColumn) = g.value;
        } else if (isOption(g, "--time-unit")) {
            ok = parseUnit(g.value, &o.unit);
        } else if (isOption(g, "--units")) {
            ok = !std::strcmp(g.value, "px") || !std::strcmp(g.value, "norm");
            o.normalised = !std::strcmp(g.value, "norm");
        } else if (isOption(g, "--screen")) {
            ok = parseSize(g.value, kMaxSizeSide, &o.screenWidth, &o.screenHeight);
        } else if (isOption(g, "--slide")) {
            r->slideText = g.value;
        } else if (isOption(g, "--deck")) {
            r->folder = g.value;
        }
        if (!ok) return refuseValue(g, help);
    }
    return -1;
}

// The export read into a track; false with a message on stderr.
bool readExport(const GazeRequest& r, TrackerExport* e) {
    std::string error = fileProblem(r.in);
    uint8_t* data = nullptr;
    size_t size = 0;
    if (error.empty() && !readWholeFile(r.in.c_str(), kMaxExportFile, &data, &size))
        error = "cannot be read (or is larger than 1 GiB)";
    if (!error.empty()) {
        commandFailed("gaze", r.in + " " + error);
        return false;
    }
    bool ok = readTrackerExport(reinterpret_cast<const char*>(data), size, r.options, e, &error);
    delete[] data;
    if (!ok) commandFailed("gaze", r.in + ": " + error + "; nothing was written");
    return ok;
}

// What was read, guessed and dropped.
void printExportSummary(const GazeRequest& r, const TrackerExport& e) {
    std::printf("Read %zu rows of %s (%s): time \"%s\", x \"%s\", y \"%s\".\n", e.rows, printable(r.in).c_str(),
                separatorName(e.separator), printable(e.timeColumn).c_str(), printable(e.xColumn).c_str(),
                printable(e.yColumn).c_str());
    if (e.unitGuessed && e.medianIntervalMs > 0)
        std::printf("Time unit: %s, guessed from the samples' spacing (%.3g ms apart, %.0f Hz); --time-unit sets it.\n",
                    timeUnitName(e.unit), e.medianIntervalMs, 1000.0 / e.medianIntervalMs);
    else if (e.unitGuessed)
        std::printf("Time unit: %s, taken since the samples do not tell; --time-unit sets it.\n", timeUnitName(e.unit));
    size_t dropped = e.droppedTime + e.droppedCoordinates + e.droppedHuge;
    if (dropped) {
        std::string why;
        auto add = [&](size_t n, const char* what) {
            if (n) why += (why.empty() ? "" : ", ") + std::to_string(n) + " " + what;
        };
        add(e.droppedCoordinates, "without both coordinates as numbers");
        add(e.droppedTime, "without a time that is a number");
        add(e.droppedHuge, "with a coordinate beyond a million pixels");
        std::printf("Dropped %zu row%s (the first at line %d): %s.\n", dropped, dropped == 1 ? "" : "s",
                    e.firstDroppedLine, why.c_str());
    }
    if (!r.options.normalised && e.allWithinUnit)
        std::printf("Note: every coordinate lies between 0 and 1; if they are normalised, give --units norm.\n");
}

// The recording's variant: that of the slide --slide names in the deck's
// talk, else 0; -1 (reported) when the deck cannot be read, -2 when the
// slide is not one of the talk.
int slideVariant(const GazeRequest& r) {
    if (r.slideText.empty()) return 0;
    // The slide is one of the deck's talk, and its scaling is that talk's.
    if (!openDeckFolder(r.folder, "gaze")) return -1;
    SlideRef slide;
    if (!parseSlide(r.slideText.c_str(), &slide)) return -2;
    return slideScript(slide.section, slide.slide)->variant;
}

}  // namespace

int gazeCommand(int argc, char** argv) {
    const std::vector<OptionSpec> options = {
        {"--time", "the name of a column of the header"},
        {"--x", "the name of a column of the header"},
        {"--y", "the name of a column of the header"},
        {"--time-unit", "s, ms, us or ns"},
        {"--units", "px or norm"},
        {"--screen", "a screen size such as 1920x1080 (1 to 16384 each)"},
        {"--slide", "a slide of the talk"},
        {"--deck", "a folder"},
    };
    std::string help = gazeHelp();
    CommandLine line;
    if (int status = readDeckCommandLine(argc, argv, options, 2, help, &line); status >= 0) return status;
    GazeRequest r = {{"", "", "", kTimeUnitGuess, false, kDefaultDeckWidth, kDefaultDeckHeight}, "", "", "", "."};
    if (int status = readGazeOptions(line, help, &r); status >= 0) return status;
    if (line.operands.size() < 2) return deckUsageError("gaze wants an export to read and a recording to write", help);
    r.in = line.operands[0];
    r.out = line.operands[1];
    int variant = slideVariant(r);
    if (variant == -1) return 1;
    if (variant == -2)
        return deckUsageError("--slide wants a slide of the talk (" + slideRanges() + "), not \"" + r.slideText + "\"",
                              help);
    TrackerExport e;
    if (!outputWritable(r.out, "gaze") || !readExport(r, &e)) return 1;
    printExportSummary(r, e);
    std::string text, error;
    if (!recordingText(e.track, variant, &text, &error)) return commandFailed("gaze", error + "; nothing was written");
    if (!writeOutput(r.out, text, "gaze")) return 1;
    std::printf("Wrote %s: %zu samples over %s%s.\n", r.out.c_str(), e.track.samples.size(),
                durationText(e.track.samples.back().ms).c_str(),
                r.slideText.empty() ? "" : (", for slide " + r.slideText).c_str());
    return 0;
}
