// slides_command.cpp - marvido-deck slides: the map of the talk, one entry a slide:
// what it shows, its bitmaps by role, its window, flicker and gaze.
//
// The facts of every slide are gathered once (slideFacts); each output
// format is a printer of those facts.
#include "deck/lib/commands.h"

#include "deck/demo/demo.h"
#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"
#include "slides/talk.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// One slide as the map shows it; file names bare, the printers mark them up.
struct SlideFacts {
    int section;
    std::string number;                // "1.9"
    std::string note;                  // what it shows; "" when unknown
    std::vector<std::string> inside;   // one file, or the two flicker phases; none without a window
    std::vector<std::string> outside;  // likewise
    bool hasWindow;
    std::string window;                 // "200 px", its shape and edge, or its levels; "none"
    std::string windowCell;             // the same for the table: "200" for a plain window
    std::string flicker;                // "no", "with blanks", "without blanks", with a talk file's timing
    std::string gaze;                   // "mouse", "replay once", "replay in a loop", "scanpath"
    std::string recording;              // "" for none
    std::string scaling;                // of the recording's coordinates; "" without a recording
    std::vector<std::string> notShown;  // named by the slide, shown nowhere
};
std::vector<std::string> phases(const char* a, const char* b, bool flicker) {
    if (!flicker || !std::strcmp(a, b)) return {a};
    return {a, b};
}

const char* gazeSource(int replayMode) {
    switch (replayMode) {
    case kReplayMouse: return "mouse";
    case kReplayOnce: return "replay once";
    case kReplayLoop: return "replay in a loop";
    case kReplayScanpath: return "scanpath";
    }
    return "mouse";
}

// How the replay converts recorded coordinates for a slide's variant.
std::string scalingOf(int variant) {
    if (variant == 2) return "x1.25 (a 640 x 480 recording)";
    if (variant == 3) return "x1.25, 25 px right";
    return "none";
}

// The flicker's own timing, "240 / 80 / 240 / 80 ms", or "".
std::string flickerTiming(const SlideSpec& row) {
    const SlideExtras* x = row.extras;
    if (!x || !(x->flickerMs[0] || x->flickerMs[1] || x->flickerMs[2] || x->flickerMs[3])) return "";
    return std::to_string(x->flickerMs[0]) + " / " + std::to_string(x->flickerMs[1]) + " / " +
           std::to_string(x->flickerMs[2]) + " / " + std::to_string(x->flickerMs[3]) + " ms";
}

SlideFacts slideFacts(int section, int slide, int screenWidth, int screenHeight) {
    const SlideSpec& row = *slideScript(section, slide);
    SlideRoles r = slideRoles(row);
    SlideFacts f;
    f.section = section;
    f.number = slideName(section, slide);
    // A talk file's own notes; the built-in talk's descriptions only for it.
    f.note = oneLine(loadedTalk.inForce ? slideNote(section, slide) : demo::slideNote(section, slide, row));
    if (r.hasWindow) f.inside = phases(r.insideA, r.insideB, r.flicker);
    f.outside = phases(r.outsideA, r.outsideB, r.flicker);
    f.hasWindow = r.hasWindow;
    f.window = windowShown(row, screenWidth, screenHeight);
    // The built-in talk's windows as numbers, as they always were.
    const bool plain = !row.extras || row.extras->levelCount == 0;
    f.windowCell =
        plain && !viewingInForce() ? (row.windowSize > 0 ? std::to_string(row.windowSize) : "none") : f.window;
    f.flicker = !r.flicker ? "no" : r.blanks ? "with blanks" : "without blanks";
    if (r.flicker && !flickerTiming(row).empty()) f.flicker += ", " + flickerTiming(row);
    bool recorded = r.usesGaze && row.recordingFile[0];
    f.gaze = recorded ? gazeSource(row.replayMode) : "mouse";
    if (recorded) {
        f.recording = row.recordingFile;
        f.scaling = scalingOf(row.variant);
    }
    std::vector<std::string> shown = filesShown(row);
    const char* images[kMaxSlidePictures];
    for (int i = 0, n = slidePictures(row, images); i < n; ++i) {
        const char* image = images[i];
        bool seen = false;
        for (const std::string& s : shown) seen = seen || s == image;
        for (const std::string& s : f.notShown) seen = seen || s == image;
        if (!seen) f.notShown.push_back(image);
    }
    return f;
}

std::vector<SlideFacts> talkFacts(int screenWidth, int screenHeight) {
    std::vector<SlideFacts> facts;
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k) facts.push_back(slideFacts(s, k, screenWidth, screenHeight));
    return facts;
}

// A name of the map's as a Markdown table cell takes it.
std::string cell(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::string joined(const std::vector<std::string>& names, const char* separator, const char* quote,
                   bool markdown = false) {
    std::string text;
    for (size_t i = 0; i < names.size(); ++i) {
        std::string name = printable(names[i]);
        if (i) text += separator;
        text += quote;
        text += markdown ? cell(name) : name;
        text += quote;
    }
    return text;
}

// The heading of a section in the listing.
std::string sectionHeading(int section) {
    if (section == 0) return "Section 0: the title and the overview (the menu of sections)";
    std::string name = oneLine(talkSectionName(section));
    return "Section " + std::to_string(section) + (name.empty() ? " (no name)" : ": " + name);
}

// Two lines a slide: the number and what it shows, then its parts; a
// heading for each section.
void printText(const std::vector<SlideFacts>& facts) {
    std::printf(
        "Slides are SECTION.SLIDE. \"A / B\": the flicker's two images, in turn. The window's\n"
        "size is its diameter; a slide without a window shows the outside image only.\n");
    int section = -1;
    for (const SlideFacts& f : facts) {
        if (f.section != section) {
            section = f.section;
            std::printf("\n%s\n", sectionHeading(section).c_str());
        }
        std::printf("%-5s %s\n", f.number.c_str(), f.note.empty() ? "(no note)" : f.note.c_str());
        std::string parts;
        if (f.hasWindow)
            parts += "inside " + joined(f.inside, " / ", "") + ", outside " + joined(f.outside, " / ", "") +
                     "; window " + f.window;
        else parts += "whole screen " + joined(f.outside, " / ", "") + "; no window";
        parts += f.flicker == "no" ? "; no flicker" : "; flicker " + f.flicker;
        parts += "; gaze: " + f.gaze;
        if (!f.recording.empty()) parts += " of " + printable(f.recording);
        if (!f.scaling.empty() && f.scaling != "none") parts += ", scaled " + f.scaling;
        if (!f.notShown.empty()) parts += "; not shown: " + joined(f.notShown, ", ", "");
        std::printf("      %s\n", parts.c_str());
    }
}

void printMarkdown(const std::vector<SlideFacts>& facts) {
    std::printf(
        "| Slide | Shows | Inside the window | Outside | Window | Flicker | Gaze | Recording | Scaled | Not shown "
        "|\n");
    std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
    for (const SlideFacts& f : facts) {
        const std::string& window = f.windowCell;
        std::string inside = f.inside.empty() ? "-" : joined(f.inside, " / ", "`", true);
        std::string recording = f.recording.empty() ? "-" : joined({f.recording}, "", "`", true);
        std::string scaled = f.scaling.empty() ? "-" : f.scaling;
        std::string notShown = f.notShown.empty() ? "-" : joined(f.notShown, ", ", "`", true);
        std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", f.number.c_str(), cell(f.note).c_str(),
                    inside.c_str(), joined(f.outside, " / ", "`", true).c_str(), cell(window).c_str(),
                    f.flicker.c_str(), f.gaze.c_str(), recording.c_str(), scaled.c_str(), notShown.c_str());
    }
}

std::string slidesHelp() {
    return "Usage: marvido-deck slides [--deck DIR] [--markdown | --toml] [--built-in] [--viewing WxH@D]\n"
           "\n"
           "Prints every slide of the talk: its number (SECTION.SLIDE: 1.9 is slide 9 of\n"
           "section 1; section 0 holds the title 0.1 and the overview 0.2), what it shows,\n"
           "the bitmaps inside the gaze window and outside it (A / B: the two images a\n"
           "flicker slide shows in turn), the window's diameter (or a talk file's shape,\n"
           "soft edge and levels), the flicker and its timing, where the\n"
           "gaze comes from (the mouse, a recording replayed once or in a loop, or drawn\n"
           "whole as a scanpath), the recording and how the replay scales its coordinates,\n"
           "and the files the slide names but does not show.\n"
           "\n"
           "The talk is the one the presentation gives in the deck's folder: that of its\n"
           "talk.toml when it has one (with the file's notes as what a slide shows), else\n"
           "the built-in talk. A talk file with mistakes is refused, with the place of\n"
           "each (exit status 1).\n"
           "\n"
           "  --deck DIR   the folder of the talk (default: the current folder)\n"
           "  --markdown   the same as a Markdown table\n"
           "  --toml       the talk as a talk file, to save as talk.toml and change; the\n"
           "               built-in talk with each slide's description as its note\n"
           "  --built-in   the built-in talk, whatever talk file the folder holds\n"
           "  --viewing WxH@D  the display's width and height and the viewer's distance in\n"
           "               centimetres (over the talk file's viewing): each size in pixels\n"
           "               and in degrees of visual angle, on the deck's screen (the size\n"
           "               of its overview picture)\n";
}

}  // namespace

int slidesCommand(int argc, char** argv) {
    const std::vector<OptionSpec> options = {
        {"--markdown", ""}, {"--toml", ""}, {"--built-in", ""}, {"--deck", "a folder"}, {"--viewing", kViewingWants}};
    std::string help = slidesHelp();
    CommandLine line;
    if (int status = readDeckCommandLine(argc, argv, options, 0, help, &line); status >= 0) return status;
    bool markdown = false, toml = false, builtIn = false;
    std::string folder = ".";
    for (const GivenOption& o : line.options) {
        markdown = markdown || isOption(o, "--markdown");
        toml = toml || isOption(o, "--toml");
        builtIn = builtIn || isOption(o, "--built-in");
        if (isOption(o, "--deck")) folder = o.value;
        if (isOption(o, "--viewing") && !takeViewingOption(o.value)) return refuseValue(o, help);
    }
    if (markdown && toml) return deckUsageError("--markdown and --toml exclude each other", help);
    if (!builtIn && !openDeckFolder(folder, "slides")) return 1;
    if (toml) {
        std::fputs(exportedTalkText().c_str(), stdout);
        return 0;
    }
    int width, height;
    deckScreenSize(folder, kMaxSizeSide, &width, &height);
    std::vector<SlideFacts> facts = talkFacts(width, height);
    if (markdown) printMarkdown(facts);
    else printText(facts);
    return 0;
}
