// overview_command.cpp - marvido-deck overview: the overview slide's picture, the
// menu of the talk's sections, drawn in the demo deck's style with the
// talk's section names.
#include "deck/lib/commands.h"

#include "deck/demo/demo.h"
#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"

#include "slides/talk.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The section menu and its highlight are laid out for this screen, from the
// top-left corner of any other.
constexpr int kMenuWidth = demo::kDeckWidth;
constexpr int kMenuHeight = demo::kDeckHeight;
// Beyond this the picture alone would take hundreds of megabytes.
constexpr int kMaxOverviewSide = 8192;

const char* const kDefaultHeading = "Overview of the talk";

std::string overviewHelp() {
    return "Usage: marvido-deck overview [--deck DIR] [options] OUT.bmp\n"
           "\n"
           "Draws the overview slide's picture, the menu of the talk's sections, in the\n"
           "demo deck's style: each section of the talk in its band, numbered and named\n"
           "(\"Section N\" where the talk gives no name), its box inside both the heights\n"
           "at which a left press picks it and the rows that its highlight leaves\n"
           "standing. Bands the talk has no section for stay white, as the highlight\n"
           "leaves them. A name too long for its box is set smaller, and cut with an\n"
           "ellipsis when it is still too long. The talk is that of DIR/talk.toml when\n"
           "the deck's folder holds one, else the built-in talk. OUT.bmp is written\n"
           "whole or not at all, as a 24-bit bitmap; the overview slide shows the\n"
           "picture its talk names (overview.bmp in the built-in talk).\n"
           "\n"
           "  --deck DIR       the folder of the talk (default: the current folder)\n"
           "  --size WxH       the picture's size (default: the deck's, the size of its\n"
           "                   overview picture, as the talk takes it, else " +
           sizeText(kMenuWidth, kMenuHeight) +
           ");\n"
           "                   the menu and its highlight are laid out for " +
           sizeText(kMenuWidth, kMenuHeight) +
           " from the\n"
           "                   top-left corner: a larger picture is white beyond them,\n"
           "                   a smaller one cannot hold them\n"
           "  --heading TEXT   the heading at the top left (default \"" +
           kDefaultHeading +
           "\")\n"
           "  --caption TEXT   a line at the top right (default none)\n";
}

// Why a picture of this size cannot hold the menu, or "".
std::string sizeProblem(int width, int height) {
    if (width >= kMenuWidth && height >= kMenuHeight) return "";
    return "the section menu and its highlight are laid out for " + sizeText(kMenuWidth, kMenuHeight) +
           " pixels and do not fit in " + sizeText(width, height);
}

// The size of the deck's screen when --size does not give it: that of its
// overview picture, else the menu's; false (reported) when the picture's
// size cannot hold the menu or is too large to draw.
bool deckMenuSize(const std::string& folder, int* width, int* height) {
    std::string sizeFrom;
    if (!deckPictureSize(folder, width, height, &sizeFrom)) {
        *width = kMenuWidth;
        *height = kMenuHeight;
        return true;
    }
    if (std::string p = sizeProblem(*width, *height); !p.empty()) {
        std::fprintf(stderr,
                     "marvido-deck overview: the deck's screen is %s pixels (%s), and %s.\n"
                     "The talk's screen is the size of its overview picture: with --size %s the\n"
                     "deck becomes %s, with the other pictures at the top-left corner.\n",
                     sizeText(*width, *height).c_str(), sizeFrom.c_str(), p.c_str(),
                     sizeArgument(kMenuWidth, kMenuHeight).c_str(), sizeText(kMenuWidth, kMenuHeight).c_str());
        return false;
    }
    if (*width > kMaxOverviewSide || *height > kMaxOverviewSide) {
        std::fprintf(stderr,
                     "marvido-deck overview: the deck's screen is %s pixels (%s), larger than the %d\n"
                     "a side this command draws; give the size with --size.\n",
                     sizeText(*width, *height).c_str(), sizeFrom.c_str(), kMaxOverviewSide);
        return false;
    }
    return true;
}

// The menu of the talk's sections at the top-left corner of a white
// picture, as the highlight takes it; false with a message on stderr.
bool drawMenuPicture(demo::OverviewText text, int width, int height, RgbImage* picture) {
    text.sectionCount = talkSectionCount() - 1;
    for (int s = 1; s <= text.sectionCount && s <= demo::kOverviewSections; ++s) {
        std::string name = oneLine(talkSectionName(s));
        text.sections[s - 1].title = name.empty() ? "Section " + std::to_string(s) : name;
    }
    std::string error;
    if (!demo::openFonts(&error)) {
        commandFailed("overview", error);
        return false;
    }
    RgbImage menu = demo::drawOverview(text);
    demo::closeFonts();
    *picture = makeImage(width, height, 0xFFFFFF);
    for (int y = 0; y < kMenuHeight; ++y)
        for (int x = 0; x < kMenuWidth; ++x) picture->at(x, y) = menu.at(x, y);
    return true;
}

// What was written, and where it differs from what the talk takes.
void printWritten(const std::string& out, int width, int height) {
    int sections = talkSectionCount() - 1;
    std::printf("Wrote %s: the menu of %d section%s, %s pixels.\n", out.c_str(), sections, sections == 1 ? "" : "s",
                sizeText(width, height).c_str());
    if (width != kMenuWidth || height != kMenuHeight)
        std::printf(
            "Note: the menu and its highlight are laid out for %s pixels: they take the picture's\n"
            "top-left %s, and the rest stays white.\n",
            sizeText(kMenuWidth, kMenuHeight).c_str(), sizeText(kMenuWidth, kMenuHeight).c_str());
    const SlideSpec& overview = *slideScript(kOverviewSlide.section, kOverviewSlide.slide);
    const char* shown = slideRoles(overview).outsideA;
    if (fs::path(out).filename().string() != shown)
        std::printf("Note: the overview slide (0.2) shows %s; put the picture in the deck's folder under that name.\n",
                    printable(shown).c_str());
}

}  // namespace

int overviewCommand(int argc, char** argv) {
    const std::vector<OptionSpec> options = {
        {"--deck", "a folder"},
        {"--size", "the picture's size such as 1024x768 (1 to " + std::to_string(kMaxOverviewSide) + " each)"},
        {"--heading", "a line of text"},
        {"--caption", "a line of text"},
    };
    std::string help = overviewHelp();
    CommandLine line;
    if (int status = readDeckCommandLine(argc, argv, options, 1, help, &line); status >= 0) return status;
    std::string folder = ".";
    int width = 0, height = 0;
    demo::OverviewText text;
    text.heading = kDefaultHeading;
    for (const GivenOption& o : line.options) {
        if (isOption(o, "--deck")) folder = o.value;
        else if (isOption(o, "--heading")) text.heading = oneLine(o.value);
        else if (isOption(o, "--caption")) text.caption = oneLine(o.value);
        else if (!parseSize(o.value, kMaxOverviewSide, &width, &height)) return refuseValue(o, help);  // --size
        else if (std::string p = sizeProblem(width, height); !p.empty()) return deckUsageError("--size: " + p, help);
    }
    if (line.operands.empty()) return deckUsageError("overview wants the BMP file to write", help);
    const std::string& out = line.operands[0];
    if (!openDeckFolder(folder, "overview") || !outputWritable(out, "overview")) return 1;
    if (width == 0 && !deckMenuSize(folder, &width, &height)) return 1;
    RgbImage picture;
    if (!drawMenuPicture(text, width, height, &picture) || !writeOutput(out, encodeBmp(picture, kBmp24), "overview"))
        return 1;
    printWritten(out, width, height);
    return 0;
}
