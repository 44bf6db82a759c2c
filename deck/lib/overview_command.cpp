// overview_command.cpp - marvido-deck overview: the overview slide's picture, the
// menu of the talk's sections, drawn in the demo deck's style with the
// talk's section names where the talk's menu (slides/menu.h) has them.
#include "deck/lib/commands.h"

#include "deck/demo/demo.h"
#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"

#include "slides/menu.h"
#include "slides/talk.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Both the default heading and the text quoted in the help, so the two stay alike.
const char* const kDefaultHeading = "Overview of the talk";

// Sizes and the default heading come from the constants that the code checks against.
std::string overviewHelp() {
    return "Usage: marvido-deck overview [--deck DIR] [options] OUT.bmp\n"
           "\n"
           "Draws the overview slide's picture, the menu of the talk's sections, in the\n"
           "demo deck's style: a box for each section of the talk, numbered and named\n"
           "(\"Section N\" where the talk gives no name), drawn where the presentation's\n"
           "menu has it, so that a left press anywhere on a box picks its section and\n"
           "the highlight leaves the box standing. The menu is the talk's: inside the\n"
           "bands its [overview] bands give, else a header and one box for each section,\n"
           "evenly, scaled to the picture's height (a press beside every box picks\n"
           "nothing). A name too long for its box is set smaller, and cut with an\n"
           "ellipsis when it is still too long. The talk is that of DIR/talk.toml when\n"
           "the deck's folder holds one, else the built-in talk. OUT.bmp is written\n"
           "whole or not at all, as a 24-bit bitmap; the overview slide shows the\n"
           "picture its talk names (overview.bmp in the built-in talk).\n"
           "\n"
           "  --deck DIR       the folder of the talk (default: the current folder)\n"
           "  --size WxH       the picture's size, " +
           sizeText(kTalkMinWidth, kTalkMinHeight) + " to " + sizeText(kTalkMaxWidth, kTalkMaxHeight) +
           " (default: the talk's, the\n"
           "                   size its talk.toml gives or that of its overview picture,\n"
           "                   else " +
           sizeText(kDefaultDeckWidth, kDefaultDeckHeight) +
           ")\n"
           "  --heading TEXT   the heading at the top left (default \"" +
           kDefaultHeading +
           "\")\n"
           "  --caption TEXT   a line at the top right (default none)\n";
}

// The limits themselves are allowed. Used for an asked size and for one found in the deck, so both
// obey the same range.
bool sizeFits(int width, int height) {
    return width >= kTalkMinWidth && height >= kTalkMinHeight && width <= kTalkMaxWidth && height <= kTalkMaxHeight;
}

// The size of the deck's screen when --size does not give it: the talk's,
// else the default; false (reported) when the talk's cannot be drawn.
bool deckMenuSize(const std::string& folder, int* width, int* height) {
    std::string sizeFrom;
    // A deck that gives no size is no error: the default is used, and the range is not checked for
    // it.
    if (!deckPictureSize(folder, width, height, &sizeFrom)) {
        *width = kDefaultDeckWidth;
        *height = kDefaultDeckHeight;
        return true;
    }
    // A size from the deck can be out of a talk's range, as when its picture is very small. The
    // message says where the size came from, since the user did not type it.
    if (!sizeFits(*width, *height)) {
        std::fprintf(stderr,
                     "marvido-deck overview: the deck's screen is %s pixels (%s); a talk's is %s to %s.\n"
                     "Give the picture's size with --size.\n",
                     sizeText(*width, *height).c_str(), sizeFrom.c_str(),
                     sizeText(kTalkMinWidth, kTalkMinHeight).c_str(), sizeText(kTalkMaxWidth, kTalkMaxHeight).c_str());
        return false;
    }
    return true;
}

// The menu of the talk's sections on a white picture of width x height,
// each box where the talk's menu has it; false with a message on stderr.
bool drawMenuPicture(demo::OverviewText text, int width, int height, RgbImage* picture) {
    // One less than the talk's count, because section 0, which holds the overview slide itself,
    // gets no box: a talk of 4 sections gives 3. text is a copy, so the caller's stays unchanged.
    text.sectionCount = talkSectionCount() - 1;
    // Sections count from 1 and the array from 0, so section 1 goes to sections[0]. The second
    // bound keeps the writes inside the array.
    for (int s = 1; s <= text.sectionCount && s <= demo::kOverviewSections; ++s) {
        std::string name = oneLine(talkSectionName(s));
        text.sections[s - 1].title = name.empty() ? "Section " + std::to_string(s) : name;
    }
    std::string error;
    if (!demo::openFonts(&error)) {
        commandFailed("overview", error);
        return false;
    }
    // The demo deck's style on a design 600 high, as wide as the picture.
    const double scale = height / double(demo::kDeckHeight);
    // demo::frame is shared by the demo deck's drawing code, so it is put back after the picture
    // is drawn.
    const demo::Frame kept = demo::frame;
    // For 1920x1080 the scale is 1080 / 600 = 1.8 and the design is 1920 / 1.8 = 1066.7, rounded
    // up to 1067 wide. Rounding down would leave a strip at the right edge outside the design.
    demo::frame = {width, height, int(std::ceil(width / scale)), demo::kDeckHeight, scale, 0, 0};
    // The layout comes from the presentation's own menu code at the picture's real size, which is
    // what makes the drawn boxes agree with the places a press picks.
    const MenuLayout menu = menuOfTalk(width, height);
    std::vector<demo::MenuBox> boxes;
    for (int s = 0; s < menu.sections; ++s) {
        const RECT& b = menu.section[s].box;
        // Turns pixels into design units, which the frame scales up again: at a scale of 1.8, an
        // edge at 180 pixels becomes 100. The division is in double, so the edges are not rounded
        // here.
        boxes.push_back({b.left / scale, b.top / scale, b.right / scale, b.bottom / scale});
    }
    *picture = demo::drawOverview(text, boxes);
    demo::frame = kept;
    demo::closeFonts();
    return true;
}

// What was written, and where it differs from what the talk takes.
void printWritten(const std::string& out, const std::string& folder, int width, int height) {
    int sections = talkSectionCount() - 1;
    // The bands count only when a talk file is in force. A bandCount below 0 stands for a talk
    // that gives none.
    const bool bands = loadedTalk.inForce && loadedTalk.bandCount >= 0;
    std::printf("Wrote %s: the menu of %d section%s, %s pixels, %s.\n", out.c_str(), sections, sections == 1 ? "" : "s",
                sizeText(width, height).c_str(),
                bands ? "its boxes inside the bands talk.toml gives" : "a box for each section");
    int talkWidth, talkHeight;
    std::string sizeFrom;
    // deckPictureSize comes first because it fills talkWidth and talkHeight, which are unset until
    // it succeeds. The note is for a talk that gives its own width, where a picture of another
    // size would have its boxes elsewhere than the menu.
    if (deckPictureSize(folder, &talkWidth, &talkHeight, &sizeFrom) && loadedTalk.inForce && loadedTalk.width > 0 &&
        (talkWidth != width || talkHeight != height))
        std::printf(
            "Note: the talk's screen is %s pixels (%s): its menu picks where a picture of that size has its boxes.\n",
            sizeText(talkWidth, talkHeight).c_str(), sizeFrom.c_str());
    const SlideSpec& overview = *slideScript(kOverviewSlide.section, kOverviewSlide.slide);
    // The name of the picture that the talk's overview slide shows, which need not be
    // overview.bmp.
    const char* shown = slideRoles(overview).outsideA;
    // Compares the file name alone, so "pictures/overview.bmp" matches "overview.bmp" and brings
    // no note, whatever folder it is in.
    if (fs::path(out).filename().string() != shown)
        std::printf("Note: the overview slide (0.2) shows %s; put the picture in the deck's folder under that name.\n",
                    printable(shown).c_str());
}

}  // namespace

// Loads the talk, settles the size, draws the picture in memory and writes it. The notes come
// last, and do not change the exit status.
int overviewCommand(int argc, char** argv) {
    const std::vector<OptionSpec> options = {
        {"--deck", "a folder"},
        {"--size", "the picture's size such as 1920x1080 (" + sizeArgument(kTalkMinWidth, kTalkMinHeight) + " to " +
                       sizeArgument(kTalkMaxWidth, kTalkMaxHeight) + ")"},
        {"--heading", "a line of text"},
        {"--caption", "a line of text"},
    };
    std::string help = overviewHelp();
    CommandLine line;
    if (int status = readDeckCommandLine(argc, argv, options, 1, help, &line); status >= 0) return status;
    std::string folder = ".";
    // A width of 0 means that no --size was given, and the deck is then asked for one below.
    int width = 0, height = 0;
    demo::OverviewText text;
    text.heading = kDefaultHeading;
    for (const GivenOption& o : line.options) {
        if (isOption(o, "--deck")) folder = o.value;
        else if (isOption(o, "--heading")) text.heading = oneLine(o.value);
        else if (isOption(o, "--caption")) text.caption = oneLine(o.value);
        else if (!parseSize(o.value, kMaxSizeSide, &width, &height) || !sizeFits(width, height))  // --size
            return refuseValue(o, help);
    }
    if (line.operands.empty()) return deckUsageError("overview wants the BMP file to write", help);
    const std::string& out = line.operands[0];
    // The sections' names matter here, not the slides' sizes.
    acceptAnglesWithoutViewing(true);
    // The talk must be loaded before the size, the section names and the menu are asked for.
    // Testing the output here as well reports a bad name before any drawing is done.
    if (!openDeckFolder(folder, "overview") || !outputWritable(out, "overview")) return 1;
    if (width == 0 && !deckMenuSize(folder, &width, &height)) return 1;
    RgbImage picture;
    // The file is written only when the drawing succeeded. drawMenuPicture reports its own
    // failure, so nothing more is printed here.
    if (!drawMenuPicture(text, width, height, &picture) || !writeOutput(out, encodeBmp(picture, kBmp24), "overview"))
        return 1;
    printWritten(out, folder, width, height);
    return 0;
}
