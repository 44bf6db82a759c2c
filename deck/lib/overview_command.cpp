// overview_command.cpp - marvido-deck overview: the overview slide's picture, the
// menu of the talk's sections, drawn in the demo deck's style with the
// talk's section names.
#include "deck/demo/demo.h"
#include "deck/lib/command.h"
#include "deck/lib/commands.h"
#include "deck/lib/write_file.h"

#include "slides/talk.h"

#include <cstdio>
#include <filesystem>
#include <string>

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

}  // namespace

int overviewCommand(int argc, char** argv) {
    if (wantsHelp(argc, argv, 2)) {
        std::fputs(overviewHelp().c_str(), stdout);
        return 0;
    }
    std::string folder = ".", out;
    int width = 0, height = 0;
    demo::OverviewText text;
    text.heading = kDefaultHeading;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--deck") {
            if (!v) return usageError("--deck wants a folder", overviewHelp());
            folder = v;
            ++i;
        } else if (a == "--size") {
            if (!parsePair(v, 'x', 1, kMaxOverviewSide, &width, &height))
                return usageError("--size wants the picture's size such as 1024x768 (1 to " +
                                      std::to_string(kMaxOverviewSide) + " each)",
                                  overviewHelp());
            if (std::string p = sizeProblem(width, height); !p.empty())
                return usageError("--size: " + p, overviewHelp());
            ++i;
        } else if (a == "--heading" || a == "--caption") {
            if (!v) return usageError(a + " wants a line of text", overviewHelp());
            (a == "--heading" ? text.heading : text.caption) = oneLine(v);
            ++i;
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option \"" + a + "\"", overviewHelp());
        } else if (out.empty()) {
            out = a;
        } else {
            return usageError("unexpected argument \"" + a + "\"", overviewHelp());
        }
    }
    if (out.empty()) return usageError("overview wants the BMP file to write", overviewHelp());
    if (std::string p = folderProblem(folder); !p.empty()) {
        std::fprintf(stderr, "marvido-deck overview: %s %s\n", folder.c_str(), p.c_str());
        return 1;
    }
    if (!loadDeckTalk(folder, "overview")) return 1;
    if (std::string p = outputProblem(out); !p.empty()) {
        std::fprintf(stderr, "marvido-deck overview: cannot write %s: %s\n", out.c_str(), p.c_str());
        return 1;
    }
    std::string sizeFrom;
    if (width == 0) {
        if (deckPictureSize(folder, &width, &height, &sizeFrom)) {
            if (std::string p = sizeProblem(width, height); !p.empty()) {
                std::fprintf(stderr,
                             "marvido-deck overview: the deck's screen is %s pixels (%s), and %s.\n"
                             "The talk's screen is the size of its overview picture: with --size %dx%d the\n"
                             "deck becomes %s, with the other pictures at the top-left corner.\n",
                             sizeText(width, height).c_str(), sizeFrom.c_str(), p.c_str(), kMenuWidth, kMenuHeight,
                             sizeText(kMenuWidth, kMenuHeight).c_str());
                return 1;
            }
            if (width > kMaxOverviewSide || height > kMaxOverviewSide) {
                std::fprintf(stderr,
                             "marvido-deck overview: the deck's screen is %s pixels (%s), larger than the %d\n"
                             "a side this command draws; give the size with --size.\n",
                             sizeText(width, height).c_str(), sizeFrom.c_str(), kMaxOverviewSide);
                return 1;
            }
        } else {
            width = kMenuWidth;
            height = kMenuHeight;
        }
    }

    int sections = talkSectionCount() - 1;
    text.sectionCount = sections;
    for (int s = 1; s <= sections && s <= demo::kOverviewSections; ++s) {
        std::string name = oneLine(talkSectionName(s));
        text.sections[s - 1].title = name.empty() ? "Section " + std::to_string(s) : name;
    }
    std::string error;
    if (!demo::openFonts(&error)) {
        std::fprintf(stderr, "marvido-deck overview: %s\n", error.c_str());
        return 1;
    }
    RgbImage menu = demo::drawOverview(text);
    demo::closeFonts();
    // The menu at the top-left corner, as the highlight takes it.
    RgbImage picture = makeImage(width, height, 0xFFFFFF);
    for (int y = 0; y < kMenuHeight; ++y)
        for (int x = 0; x < kMenuWidth; ++x) picture.at(x, y) = menu.at(x, y);
    std::string why;
    if (!writeWholeFile(out, encodeBmp(picture, kBmp24), &why)) {
        std::fprintf(stderr, "marvido-deck overview: cannot write %s: %s\n", out.c_str(), why.c_str());
        return 1;
    }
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
    return 0;
}
