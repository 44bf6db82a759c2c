// shot_command.cpp - marvido-deck shot: what the screen shows on a slide,
// rendered by the presentation's own code, as a PNG picture.
#include "deck/lib/commands.h"

#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"
#include "deck/lib/file_checks.h"
#include "deck/lib/render.h"

#include <stb_image_write.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Beyond this a screen in memory takes hundreds of megabytes.
constexpr int kMaxShotSide = 8192;

std::string shotHelp() {
    return "Usage: marvido-deck shot SECTION.SLIDE [options] OUT.png\n"
           "\n"
           "Shows the slide with the presentation's own code on a screen in memory and\n"
           "writes what the screen shows as a PNG picture. The images are read from\n"
           "the current folder (or --deck DIR), and so is the talk: that of its\n"
           "talk.toml when it has one, else the built-in talk. Slides are numbered as\n"
           "in the talk: 0.1 is the title slide, 0.2 the overview, 1.1 the first slide\n"
           "of section 1.\n"
           "When a file the slide shows is missing or cannot be read, nothing is\n"
           "written and the exit status is 1.\n"
           "\n"
           "  --gaze X,Y      where the mouse pointer is (default: the screen's centre);\n"
           "                  slides that replay a recording take their gaze from it\n"
           "  --at MS         milliseconds after the slide was shown (default 500)\n"
           "  --size WxH      size of the screen (default: the size of the deck's overview\n"
           "                  picture, as the talk takes it, else " +
           sizeArgument(kDefaultDeckWidth, kDefaultDeckHeight) +
           ")\n"
           "  --deck DIR      folder of the talk's files (default: the current folder)\n"
           "  --highlight     on the overview slide: as during the section highlight that\n"
           "                  a left press at the gaze's height starts\n"
           "  --viewing WxH@D the display's width and height and the viewer's distance in\n"
           "                  centimetres, over the talk file's viewing (sizes in degrees)\n";
}

// What the command line asked for.
struct ShotRequest {
    SlideView view;
    int atMs;
    std::string folder, out, slideText;
    bool gazeGiven;
};

// The options into the request; -1, or the status of a usage error.
int readShotOptions(const CommandLine& line, const std::string& help, ShotRequest* r) {
    for (const GivenOption& o : line.options) {
        bool ok = true;
        if (isOption(o, "--gaze"))
            ok = r->gazeGiven = parsePair(o.value, ',', 0, 65535, &r->view.gazeX, &r->view.gazeY);
        else if (isOption(o, "--at")) ok = parseWholeNumber(o.value, 0, 3600000, &r->atMs);
        else if (isOption(o, "--size")) ok = parseSize(o.value, kMaxShotSide, &r->view.width, &r->view.height);
        else if (isOption(o, "--deck")) r->folder = o.value;
        else if (isOption(o, "--highlight")) r->view.highlight = true;
        else if (isOption(o, "--viewing")) ok = takeViewingOption(o.value);
        if (!ok) return refuseValue(o, help);
    }
    return -1;
}

// Collects the encoder's output, so that the file is written whole or not at all.
void appendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), p, p + size);
}

// The files the slide shows that the presentation could not read, each with
// why; empty when it can show them all.
std::vector<std::string> unreadableFiles(const SlideSpec& row, const std::string& folder) {
    std::vector<std::string> unreadable;
    for (const std::string& name : filesShown(row)) {
        std::string path = (fs::path(folder) / name).string();
        std::string p = name == row.recordingFile ? fileProblem(path) : bitmapShowProblem(path);
        if (!p.empty()) unreadable.push_back(name + " " + p);
    }
    return unreadable;
}

// Says which files keep the slide from being shown as the talk shows it; 1.
int reportUnreadable(const ShotRequest& r, const std::vector<std::string>& unreadable) {
    std::fprintf(stderr, "marvido-deck shot: slide %s cannot be shown as the talk shows it from %s:\n",
                 r.slideText.c_str(), r.folder.c_str());
    for (const std::string& u : unreadable) std::fprintf(stderr, "  %s\n", printable(u).c_str());
    std::fprintf(stderr,
                 "In the talk a bitmap that cannot be read shows white in its place, and a recording that\n"
                 "cannot be read shows no gaze.\n"
                 "Nothing was written.\n");
    return 1;
}

// The rendered screen as a PNG file; 0, or 1 when it cannot be written.
int writeShot(const std::vector<uint32_t>& pixels, const SlideView& view, const std::string& outPath) {
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[3 * i] = uint8_t(pixels[i] >> 16);
        rgb[3 * i + 1] = uint8_t(pixels[i] >> 8);
        rgb[3 * i + 2] = uint8_t(pixels[i]);
    }
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(appendBytes, &png, view.width, view.height, 3, rgb.data(), view.width * 3))
        return commandFailed("shot", "cannot write " + outPath + ": the PNG encoder failed");
    return writeOutput(outPath, png, "shot") ? 0 : 1;
}

// Renders the slide of a request whose deck and talk are read.
int shoot(ShotRequest r, const std::string& help) {
    if (!parseSlide(r.slideText.c_str(), &r.view.slide)) return deckUsageError(notASlideMessage(r.slideText), help);
    if (r.view.highlight && !(r.view.slide == kOverviewSlide))
        return deckUsageError("--highlight is for the overview slide, 0.2", help);
    if (r.view.width == 0) deckScreenSize(r.folder, kMaxShotSide, &r.view.width, &r.view.height);
    if (!r.gazeGiven) {
        r.view.gazeX = r.view.width / 2;
        r.view.gazeY = r.view.height / 2;
    }
    // The render runs in the deck's folder.
    std::error_code ec;
    std::string outPath = fs::absolute(r.out, ec).string();
    if (ec) outPath = r.out;
    if (!outputWritable(outPath, "shot")) return 1;
    const SlideSpec& row = *slideScript(r.view.slide.section, r.view.slide.slide);
    std::vector<std::string> unreadable = unreadableFiles(row, r.folder);
    if (!unreadable.empty()) return reportUnreadable(r, unreadable);
    std::vector<uint32_t> pixels = renderSlide(r.view, r.folder, uint32_t(r.atMs));
    if (pixels.empty()) return commandFailed("shot", "the presentation ended before the picture was taken");
    return writeShot(pixels, r.view, outPath);
}

}  // namespace

int shotCommand(int argc, char** argv) {
    const std::vector<OptionSpec> options = {
        {"--gaze", "a pointer position such as 400,300 (0 to 65535)"},
        {"--at", "milliseconds after the slide was shown, 0 to 3600000"},
        {"--size", "a screen size such as 1024x768 (1 to " + std::to_string(kMaxShotSide) + " each)"},
        {"--deck", "a folder"},
        {"--highlight", ""},
        {"--viewing", kViewingWants},
    };
    std::string help = shotHelp();
    CommandLine line;
    if (int status = readDeckCommandLine(argc, argv, options, 2, help, &line); status >= 0) return status;
    ShotRequest r = {{{0, 0}, 0, 0, 0, 0, false}, 500, ".", "", "", false};
    if (int status = readShotOptions(line, help, &r); status >= 0) return status;
    if (line.operands.size() < 2) return deckUsageError("shot wants a slide and a PNG file to write", help);
    r.slideText = line.operands[0];
    r.out = line.operands[1];
    // The slide's number is one of the deck's talk.
    if (!openDeckFolder(r.folder, "shot")) return 1;
    return shoot(r, help);
}
