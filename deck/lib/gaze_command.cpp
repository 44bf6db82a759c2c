// gaze_command.cpp - marvido-deck gaze: an eye tracker's sample export as a gaze
// recording the talk replays.
#include "deck/lib/command.h"
#include "deck/lib/commands.h"
#include "deck/lib/tracker_export.h"
#include "deck/lib/write_file.h"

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
           std::to_string(kDefaultDeckWidth) + "x" + std::to_string(kDefaultDeckHeight) +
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
    for (TimeUnit u : {TimeSeconds, TimeMilliseconds, TimeMicroseconds, TimeNanoseconds})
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

}  // namespace

int gazeCommand(int argc, char** argv) {
    if (wantsHelp(argc, argv, 2)) {
        std::fputs(gazeHelp().c_str(), stdout);
        return 0;
    }
    GazeExportOptions o = {"", "", "", TimeUnitGuess, false, kDefaultDeckWidth, kDefaultDeckHeight};
    std::string in, out;
    int variant = 0;
    std::string slideText, folder = ".";
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--time" || a == "--x" || a == "--y") {
            if (!v || !*v) return usageError(a + " wants the name of a column of the header", gazeHelp());
            (a == "--time" ? o.timeColumn : a == "--x" ? o.xColumn : o.yColumn) = v;
            ++i;
        } else if (a == "--time-unit") {
            if (!parseUnit(v, &o.unit)) return usageError("--time-unit wants s, ms, us or ns", gazeHelp());
            ++i;
        } else if (a == "--units") {
            if (!v || (std::strcmp(v, "px") && std::strcmp(v, "norm")))
                return usageError("--units wants px or norm", gazeHelp());
            o.normalised = !std::strcmp(v, "norm");
            ++i;
        } else if (a == "--screen") {
            if (!parseSize(v, &o.screenWidth, &o.screenHeight))
                return usageError("--screen wants a screen size such as 1920x1080 (1 to 16384 each)", gazeHelp());
            ++i;
        } else if (a == "--slide") {
            if (!v) return usageError(std::string("--slide wants a slide of the talk"), gazeHelp());
            slideText = v;
            ++i;
        } else if (a == "--deck") {
            if (!v) return usageError("--deck wants a folder", gazeHelp());
            folder = v;
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option \"" + a + "\"", gazeHelp());
        } else if (in.empty()) {
            in = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return usageError("unexpected argument \"" + a + "\"", gazeHelp());
        }
    }
    if (in.empty() || out.empty())
        return usageError("gaze wants an export to read and a recording to write", gazeHelp());
    if (!slideText.empty()) {
        // The slide is one of the deck's talk, and its scaling is that talk's.
        if (std::string p = folderProblem(folder); !p.empty()) {
            std::fprintf(stderr, "marvido-deck gaze: %s %s\n", folder.c_str(), p.c_str());
            return 1;
        }
        if (!loadDeckTalk(folder, "gaze")) return 1;
        SlideRef slide;
        if (!parseSlide(slideText.c_str(), &slide))
            return usageError("--slide wants a slide of the talk (" + slideRanges() + ")", gazeHelp());
        variant = slideScript(slide.section, slide.slide)->variant;
    }
    if (std::string p = outputProblem(out); !p.empty()) {
        std::fprintf(stderr, "marvido-deck gaze: cannot write %s: %s\n", out.c_str(), p.c_str());
        return 1;
    }
    if (std::string p = fileProblem(in); !p.empty()) {
        std::fprintf(stderr, "marvido-deck gaze: %s %s\n", in.c_str(), p.c_str());
        return 1;
    }
    uint8_t* data;
    size_t size;
    if (!readWholeFile(in.c_str(), kMaxExportFile, &data, &size)) {
        std::fprintf(stderr, "marvido-deck gaze: %s cannot be read (or is larger than 1 GiB)\n", in.c_str());
        return 1;
    }
    GazeExport e;
    std::string error;
    bool ok = readGazeExport(reinterpret_cast<const char*>(data), size, o, &e, &error);
    delete[] data;
    if (!ok) {
        std::fprintf(stderr, "marvido-deck gaze: %s: %s; nothing was written\n", in.c_str(), error.c_str());
        return 1;
    }
    std::printf("Read %zu rows of %s (%s): time \"%s\", x \"%s\", y \"%s\".\n", e.rows, in.c_str(),
                separatorName(e.separator), e.timeColumn.c_str(), e.xColumn.c_str(), e.yColumn.c_str());
    if (e.unitGuessed) {
        if (e.medianIntervalMs > 0)
            std::printf(
                "Time unit: %s, guessed from the samples' spacing (%.3g ms apart, %.0f Hz); --time-unit sets it.\n",
                timeUnitName(e.unit), e.medianIntervalMs, 1000.0 / e.medianIntervalMs);
        else
            std::printf("Time unit: %s, taken since the samples do not tell; --time-unit sets it.\n",
                        timeUnitName(e.unit));
    }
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
    if (!o.normalised && e.allWithinUnit)
        std::printf("Note: every coordinate lies between 0 and 1; if they are normalised, give --units norm.\n");
    std::string text;
    if (!recordingText(e.track, variant, &text, &error)) {
        std::fprintf(stderr, "marvido-deck gaze: %s; nothing was written\n", error.c_str());
        return 1;
    }
    std::string why;
    if (!writeWholeFile(out, text, &why)) {
        std::fprintf(stderr, "marvido-deck gaze: cannot write %s: %s\n", out.c_str(), why.c_str());
        return 1;
    }
    std::printf("Wrote %s: %zu samples over %s%s.\n", out.c_str(), e.track.samples.size(),
                durationText(e.track.samples.back().ms).c_str(),
                slideText.empty() ? "" : (", for slide " + slideText).c_str());
    return 0;
}
