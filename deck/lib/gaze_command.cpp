// gaze_command.cpp - marvido-deck gaze: an eye tracker's sample export as a gaze
// recording the talk replays.
#include "deck/lib/commands.h"

#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"
#include "deck/lib/file_checks.h"
#include "deck/lib/tracker_export.h"
#include "platform/core.h"
#include "slides/talk.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Largest export read: some ten million samples.
constexpr size_t kMaxExportFile = size_t(1) << 30;

// The default size comes from the constants, so it cannot drift from the code. The words each
// option takes are plain text here, and a change to parseUnit, parseOrigin, parseEye or the option
// table in gazeCommand has to be made here too.
std::string gazeHelp() {
    return "Usage: marvido-deck gaze IN OUT.asc [options]\n"
           "\n"
           "Turns a tracker's sample export into a gaze recording that the talk replays\n"
           "at the speed the samples were taken, in the deck's pixels. IN is a CSV or TSV\n"
           "file with a header row (lines of metadata before it are passed over: ##, #,\n"
           "key: value), or an EyeLink EDF2ASC text file (.asc). The columns are found by\n"
           "name in the exports of Pupil Labs (Player and Cloud), Tobii Pro Lab and\n"
           "Studio, Gazepoint, SMI, EyeLink, PsychoPy ioHub and webgazer; what is taken\n"
           "for the time unit, units, orientation, screen, validity and eyes is printed,\n"
           "so that a wrong guess shows, with the option that sets it.\n"
           "Rows of messages and events are passed over, samples the tracker marks\n"
           "invalid (blinks, lost eyes) are dropped, and both are counted; the time\n"
           "counts from the first sample kept. Fields may be quoted as in RFC 4180, and\n"
           "in a file not separated by commas 12,5 is read as 12.5. Time that goes\n"
           "backwards is an error. Nothing is written when it fails.\n"
           "\n"
           "  --time NAME         the column of the sample times (default: one named like\n"
           "                      timestamp or time)\n"
           "  --x NAME, --y NAME  the columns of the gaze's coordinates (default: named\n"
           "                      like x, gaze_x, GazePointX, BPOGX or L POR X [px])\n"
           "  --valid NAME        the column that marks valid samples (1, true or valid;\n"
           "                      Tobii Studio's codes 0 and 1) (default: the gaze's own)\n"
           "  --eye left|right|mean\n"
           "                      whose gaze: one eye's, or the mean of both (the one eye\n"
           "                      where the other has no sample) (default: the file's\n"
           "                      combined gaze, else the mean)\n"
           "  --min-confidence C  drop samples whose confidence is below C, 0 to 1\n"
           "                      (default 0.6, Pupil Labs')\n"
           "  --time-unit s|ms|us|ns\n"
           "                      the unit of the times (default: the column's name or\n"
           "                      the kind of file, else guessed from the samples' spacing)\n"
           "  --units px|norm     coordinates in pixels, or from 0 to 1 across the screen\n"
           "                      (default: guessed from the names and values)\n"
           "  --origin top-left|bottom-left|centre\n"
           "                      where the coordinates count from: y down from the top,\n"
           "                      y up from the bottom, or from the centre with y up\n"
           "                      (default: top-left, but bottom-left for Pupil's\n"
           "                      norm_pos_y and centre for PsychoPy's)\n"
           "  --y-up              the same as --origin bottom-left\n"
           "  --screen WxH        the tracker's screen, which pixel coordinates span: they\n"
           "                      are scaled from it to the deck's (default: the file's\n"
           "                      DISPLAY_COORDS, Calibration Area or recording resolution,\n"
           "                      else the deck's)\n"
           "  --size WxH          the deck's screen (default: the size of the deck's\n"
           "                      overview picture, as the talk takes it, else " +
           sizeArgument(kDefaultDeckWidth, kDefaultDeckHeight) +
           ")\n"
           "  --slide SLIDE       the slide the recording is for: on slides that scale\n"
           "                      their recording (marvido-deck slides shows which) the\n"
           "                      coordinates are written so that the scaling brings them\n"
           "                      back to where they were\n"
           "  --deck DIR          the deck's folder: that of --slide's talk (DIR/talk.toml\n"
           "                      when it has one, else the built-in talk) and of the\n"
           "                      screen's size (default: the current folder)\n";
}

// Matches the text against timeUnitName of each unit, so the names accepted here are the ones
// timeUnitName gives. The comparison is exact, and *unit is left as it was when nothing matches.
bool parseUnit(const char* text, TimeUnit* unit) {
    for (TimeUnit u : {kTimeSeconds, kTimeMilliseconds, kTimeMicroseconds, kTimeNanoseconds})
        if (!std::strcmp(text, timeUnitName(u))) {
            *unit = u;
            return true;
        }
    return false;
}

// Takes the American spelling "center" beside the "centre" of the help. *origin is written only on
// a match, so a refused word leaves the default in place.
bool parseOrigin(const char* text, Origin* origin) {
    if (!std::strcmp(text, "top-left")) *origin = kOriginTopLeft;
    else if (!std::strcmp(text, "bottom-left")) *origin = kOriginBottomLeft;
    else if (!std::strcmp(text, "centre") || !std::strcmp(text, "center")) *origin = kOriginCentre;
    else return false;
    return true;
}

// There is no word for the default choice: without --eye, the value that defaultExportOptions put
// in the request stands.
bool parseEye(const char* text, EyeChoice* eye) {
    if (!std::strcmp(text, "left")) *eye = kEyeLeft;
    else if (!std::strcmp(text, "right")) *eye = kEyeRight;
    else if (!std::strcmp(text, "mean")) *eye = kEyeMean;
    else return false;
    return true;
}

// Whatever is neither a tab nor a semicolon is called comma-separated, a zero separator included.
// Callers must therefore test for zero first, as printExportSummary does.
const char* separatorName(char separator) {
    switch (separator) {
    case '\t': return "tab-separated";
    case ';': return "semicolon-separated";
    default: return "comma-separated";
    }
}

// What the command line asked for.
struct GazeRequest {
    // Starts from defaultExportOptions, is changed by readGazeOptions, gets its deck size settled
    // in openDeck and only then goes to the export's reader.
    TrackerExportOptions options;
    // slideText stays empty without --slide, and slideVariant and the closing message test for
    // that. folder starts as the current folder.
    std::string in, out, slideText, folder;
    // These tell a value that was asked for from a default that happens to be equal: "--deck ."
    // must open the folder strictly, while no --deck at all leaves the same "." but tolerates a
    // folder without a readable talk.
    bool deckGiven, sizeGiven;
};

// The options into the request; -1, or the status of a usage error.
int readGazeOptions(const CommandLine& line, const std::string& help, GazeRequest* r) {
    TrackerExportOptions& o = r->options;
    // Both are only noted during the loop and settled after it, so that the order of --y-up and
    // --origin on the command line makes no difference.
    bool yUp = false, originGiven = false;
    // Each option overwrites what an earlier one stored, so of two alike in the list the later one
    // counts. A name that has no branch here would pass as accepted and do nothing.
    for (const GivenOption& g : line.options) {
        bool ok = true;
        // The four column names share one rule, that they are not empty. The chain of conditions
        // picks the field to assign, and its last arm is --valid, so a fifth name added to the
        // test above needs an arm of its own.
        if (isOption(g, "--time") || isOption(g, "--x") || isOption(g, "--y") || isOption(g, "--valid")) {
            ok = g.value[0] != '\0';
            (isOption(g, "--time") ? o.timeColumn
             : isOption(g, "--x")  ? o.xColumn
             : isOption(g, "--y")  ? o.yColumn
                                   : o.validColumn) = g.value;
        } else if (isOption(g, "--time-unit")) {
            ok = parseUnit(g.value, &o.unit);
        } else if (isOption(g, "--units")) {
            // Any word but "norm" sets pixels in the next line, which does no harm because ok is
            // already false for a word that is neither, and the request is given up below.
            ok = !std::strcmp(g.value, "px") || !std::strcmp(g.value, "norm");
            o.units = !std::strcmp(g.value, "norm") ? kUnitsNormalised : kUnitsPixels;
        } else if (isOption(g, "--origin")) {
            ok = parseOrigin(g.value, &o.origin);
            originGiven = true;
        } else if (isOption(g, "--y-up")) {
            yUp = true;
        } else if (isOption(g, "--eye")) {
            ok = parseEye(g.value, &o.eye);
        } else if (isOption(g, "--min-confidence")) {
            // The bounds are those of a confidence, 0 to 1, so a percentage such as 60 is refused
            // rather than dropping every sample.
            ok = parseDecimal(g.value, 0, 1, &o.minConfidence);
        } else if (isOption(g, "--screen")) {
            ok = parseSize(g.value, kMaxSizeSide, &o.screenWidth, &o.screenHeight);
        } else if (isOption(g, "--size")) {
            // The side limit here matches the one openDeck puts on a size found in the deck, so
            // the reader gets no deck side above kMaxSizeSide either way.
            ok = parseSize(g.value, kMaxSizeSide, &o.deckWidth, &o.deckHeight);
            r->sizeGiven = true;
        } else if (isOption(g, "--slide")) {
            r->slideText = g.value;
        } else if (isOption(g, "--deck")) {
            r->folder = g.value;
            r->deckGiven = true;
        }
        // The one exit for a bad value. Branches may already have changed the request, so the
        // caller must not use it after a status of 0 or more.
        if (!ok) return refuseValue(g, help);
    }
    // Giving both is refused even when they agree, as in "--origin bottom-left --y-up".
    if (yUp && originGiven) return deckUsageError("--y-up and --origin both say where y counts from: give one", help);
    if (yUp) o.origin = kOriginBottomLeft;
    // No exit status is negative here, so the caller goes on only for a value below 0.
    return -1;
}

// The recording's variant: that of the slide --slide names in the deck's
// talk, else 0; -2 when the slide is not one of the talk.
int slideVariant(const GazeRequest& r) {
    // Without --slide the coordinates are written for variant 0, and the talk is not consulted.
    if (r.slideText.empty()) return 0;
    SlideRef slide;
    // The slide is looked up in the talk in force, so openDeck has to run first. slideScript's
    // result is used unchecked, which is why a slide that does not parse must leave here.
    if (!parseSlide(r.slideText.c_str(), &slide)) return -2;
    return slideScript(slide.section, slide.slide)->variant;
}

// The deck's talk and screen; false (reported) when the deck cannot be read.
bool openDeck(GazeRequest* r, std::string* screenFrom) {
    // The slide and the overview picture are those of the deck's talk,
    // whose sizes do not matter here.
    acceptAnglesWithoutViewing(true);
    // Naming a deck or a slide makes the talk matter, so a deck that cannot be opened ends the
    // command.
    if (r->deckGiven || !r->slideText.empty()) {
        if (!openDeckFolder(r->folder, "gaze")) return false;
    } else {
        // Here the talk could only help to find the screen's size, so a failure to read it is
        // dropped and the command goes on, with the default size if need be.
        std::string ignored;
        readDeckTalk(r->folder, &ignored);
    }
    TrackerExportOptions& o = r->options;
    // An asked size comes first and keeps the deck's picture from being looked at. screenFrom is
    // the reason that printExportSummary shows in brackets after the size.
    if (r->sizeGiven) {
        *screenFrom = "as asked";
    } else if (!deckPictureSize(r->folder, &o.deckWidth, &o.deckHeight, screenFrom) || o.deckWidth > kMaxSizeSide ||
               o.deckHeight > kMaxSizeSide) {
        // Both sides are set again, because deckPictureSize may have stored a size that was then
        // turned down for being above kMaxSizeSide.
        o.deckWidth = kDefaultDeckWidth;
        o.deckHeight = kDefaultDeckHeight;
        *screenFrom = "the demo deck's; " + (r->folder == "." ? std::string("the current folder") : r->folder) +
                      " has no overview picture that says";
    }
    return true;
}

// The export read into a track; false with a message on stderr.
bool readExport(const GazeRequest& r, TrackerExport* e) {
    // readInputFile allocates the buffer with new[], and this function owns it from then on.
    uint8_t* data = nullptr;
    size_t size = 0;
    // The wording of the limit must follow kMaxExportFile: 1 << 30 bytes is 1 GiB.
    std::string error = readInputFile(r.in, kMaxExportFile, "the 1 GiB an export may have", &data, &size);
    if (!error.empty()) {
        // readInputFile words its reasons to follow the file's name directly, hence a space here
        // and a colon for the parser's errors below.
        commandFailed("gaze", r.in + " " + error);
        return false;
    }
    bool ok = readTrackerExport(reinterpret_cast<const char*>(data), size, r.options, e, &error);
    // Freed before ok is looked at, so that success and failure both release it. Nothing kept in
    // *e may point into the buffer after this.
    delete[] data;
    if (!ok) commandFailed("gaze", r.in + ": " + error + "; nothing was written");
    return ok;
}

// "Dropped 3 rows (the first at line 5): 2 marked invalid, 1 ...", or "".
std::string droppedLine(const TrackerExport& e) {
    // Every counter summed here needs its add() line below, or the reasons would no longer add up
    // to the total.
    size_t dropped = e.droppedTime + e.droppedCoordinates + e.droppedInvalid + e.droppedLowConfidence + e.droppedLost +
                     e.droppedHuge;
    if (!dropped) return "";
    std::string why;
    // Appends one reason and skips those with a count of 0. With 2 invalid and 1 huge, why becomes
    // "2 marked invalid by the tracker, 1 with a coordinate beyond a million pixels".
    auto add = [&](size_t n, const char* what) {
        if (n) why += (why.empty() ? "" : ", ") + std::to_string(n) + " " + what;
    };
    add(e.droppedInvalid, "marked invalid by the tracker");
    add(e.droppedLowConfidence, "of too low a confidence");
    add(e.droppedLost, "lost (at 0, 0)");
    add(e.droppedCoordinates, "without both coordinates as numbers");
    add(e.droppedTime, "without a time that is a number");
    add(e.droppedHuge, "with a coordinate beyond a million pixels");
    // A zero separator means the export has no columns to speak of, so its lines are called
    // samples instead of rows.
    const char* what = e.separator ? (dropped == 1 ? "row" : "rows") : (dropped == 1 ? "sample" : "samples");
    return "Dropped " + std::to_string(dropped) + " " + what + " (the first at line " +
           std::to_string(e.firstDroppedLine) + "): " + why + ".";
}

// What was read, taken, guessed and dropped.
void printExportSummary(const GazeRequest& r, const TrackerExport& e, const std::string& screenFrom) {
    // Collects what goes in the brackets after the file's name. A comma-separated file with 3
    // skipped lines gives "comma-separated, after 3 lines of metadata", and a format, when known,
    // follows after a semicolon.
    std::string kind = e.separator ? separatorName(e.separator) : "";
    if (e.skippedLines)
        kind += std::string(kind.empty() ? "" : ", ") + "after " + std::to_string(e.skippedLines) + " line" +
                (e.skippedLines == 1 ? "" : "s") + (e.separator ? " of metadata" : " of preamble and comments");
    if (!e.format.empty()) kind += (kind.empty() ? "" : "; ") + e.format;
    // Only a separated file has named columns to show. Text taken from the file or the command
    // line goes through printable before it reaches the terminal.
    if (e.separator)
        std::printf("Read %zu rows of %s (%s): time \"%s\", x \"%s\", y \"%s\".\n", e.rows, printable(r.in).c_str(),
                    printable(kind).c_str(), printable(e.timeColumn).c_str(), printable(e.xColumn).c_str(),
                    printable(e.yColumn).c_str());
    else
        std::printf("Read %zu lines of samples and events of %s (%s).\n", e.rows, printable(r.in).c_str(),
                    printable(kind).c_str());
    // These were passed over as not being samples at all, and are counted apart from the samples
    // that droppedLine reports.
    if (e.notSamples)
        std::printf("Passed over %zu %s (%s).\n", e.notSamples,
                    e.separator ? (e.notSamples == 1 ? "row that is not a sample" : "rows that are not samples")
                                : (e.notSamples == 1 ? "line that is not a sample" : "lines that are not samples"),
                    e.separator ? "messages, events, other sensors" : "events, messages, descriptions");
    std::printf("The deck's screen: %s (%s); --size sets it.\n",
                sizeText(r.options.deckWidth, r.options.deckHeight).c_str(), printable(screenFrom).c_str());
    // The reader's guesses, one a line, so that a wrong one can be noticed and set by an option.
    for (const std::string& g : e.guesses) std::printf("%s\n", printable(g).c_str());
    if (std::string d = droppedLine(e); !d.empty()) std::printf("%s\n", d.c_str());
    // The wording follows the count: "1 row has a quote" with "its quotes", "2 rows have a quote"
    // with "their quotes".
    if (e.unclosedQuotes)
        std::printf(
            "Note: %zu row%s a quote that never closes (the first at line %d), read with %s quotes as plain "
            "characters.\n",
            e.unclosedQuotes, e.unclosedQuotes == 1 ? " has" : "s have", e.firstUnclosedLine,
            e.unclosedQuotes == 1 ? "its" : "their");
    if (!e.warning.empty()) std::printf("Warning: %s.\n", e.warning.c_str());
}

}  // namespace

// Runs in stages that depend on each other: options, then the deck, whose talk gives the variant
// and whose screen the reader needs, then the export, the summary and the file. A stage that fails
// ends the command before the output is written.
int gazeCommand(int argc, char** argv) {
    // Each name listed here needs a branch in readGazeOptions, and the text beside it should
    // describe what that branch accepts.
    const std::vector<OptionSpec> options = {
        {"--time", "the name of a column of the header"},
        {"--x", "the name of a column of the header"},
        {"--y", "the name of a column of the header"},
        {"--valid", "the name of a column of the header"},
        {"--eye", "left, right or mean"},
        {"--min-confidence", "a number from 0 to 1"},
        {"--time-unit", "s, ms, us or ns"},
        {"--units", "px or norm"},
        {"--origin", "top-left, bottom-left or centre"},
        {"--y-up", ""},
        {"--screen", "a screen size such as 1920x1080 (1 to 16384 each)"},
        {"--size", "a screen size such as 800x600 (1 to 16384 each)"},
        {"--slide", "a slide of the talk"},
        {"--deck", "a folder"},
    };
    std::string help = gazeHelp();
    CommandLine line;
    if (int status = readDeckCommandLine(argc, argv, options, 2, help, &line); status >= 0) return status;
    // Filled by position, so the order of GazeRequest's fields matters.
    GazeRequest r = {defaultExportOptions(kDefaultDeckWidth, kDefaultDeckHeight), "", "", "", ".", false, false};
    if (int status = readGazeOptions(line, help, &r); status >= 0) return status;
    if (line.operands.size() < 2) return deckUsageError("gaze wants an export to read and a recording to write", help);
    r.in = line.operands[0];
    r.out = line.operands[1];
    std::string screenFrom;
    // Has to come before slideVariant and readExport: it loads the talk that --slide refers to and
    // completes the deck's size in r.options.
    if (!openDeck(&r, &screenFrom)) return 1;
    int variant = slideVariant(r);
    if (variant == -2)
        return deckUsageError("--slide wants a slide of the talk (" + slideRanges() + "), not \"" + r.slideText + "\"",
                              help);
    TrackerExport e;
    // The output is checked first, so that a name that cannot be written is reported before up to
    // 1 GiB is read.
    if (!outputWritable(r.out, "gaze") || !readExport(r, &e)) return 1;
    printExportSummary(r, e, screenFrom);
    std::string text, error;
    // The whole recording is made as text in memory first, so an error in making it leaves the
    // output alone.
    if (!recordingText(e.track, variant, &text, &error)) return commandFailed("gaze", error + "; nothing was written");
    if (!writeOutput(r.out, text, "gaze")) return 1;
    // The last sample's time is the length of the recording, as times count from the first sample
    // kept. back() needs a track with at least one sample.
    std::printf("Wrote %s: %zu samples over %s%s.\n", r.out.c_str(), e.track.samples.size(),
                durationText(e.track.samples.back().ms).c_str(),
                r.slideText.empty() ? "" : (", for slide " + r.slideText).c_str());
    return 0;
}
