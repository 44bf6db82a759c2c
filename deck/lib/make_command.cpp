// make_command.cpp - marvido-deck make: the demo deck's files written into
// one folder, each file whole or not at all.
#include "deck/lib/commands.h"

#include "deck/demo/demo.h"
#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"
#include "deck/lib/write_file.h"
#include "slides/talk.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace {

// The demo deck's bitmaps and recordings.
FileCounts deckFileCounts() {
    // Counted from the same list that writeDeck goes through, so the help and the closing message
    // follow when a file is added. The talk file is not in that list and not in these counts.
    FileCounts n = {0, 0};
    for (const demo::DeckFile& file : demo::deckFiles()) ++(file.isRecording ? n.recordings : n.bitmaps);
    return n;
}

// Counts, sizes and limits are put in from the code's own values. The four extra slides are
// described in plain text and have to be kept in step with the exported talk by hand.
std::string makeHelp() {
    FileCounts n = deckFileCounts();
    return "Usage: marvido-deck make DIR [--size WxH] [--force]\n"
           "\n"
           "Writes every file the talk names into DIR (created if needed): the " +
           std::to_string(n.bitmaps) + "\nbitmaps, " + sizeText(kDefaultDeckWidth, kDefaultDeckHeight) +
           " pixels unless --size says, and the " + std::to_string(n.recordings) +
           " gaze recordings, and the talk\n"
           "as a talk file, talk.toml: the built-in talk with each slide's description\n"
           "as its note, its size and its menu's bands, and four slides of its own\n"
           "(1.11 a reading window of 15 letters, 2.16 a soft-edged window, 2.17 a\n"
           "street in three levels of resolution, 3.22 a flicker of 240 ms images and\n"
           "80 ms blanks), the template for a talk of one's own. The same version\n"
           "always writes the same bytes. Each file is written whole or not at all.\n"
           "\n"
           "  --size WxH  the deck's size, " +
           sizeText(kTalkMinWidth, kTalkMinHeight) + " to " + sizeText(kTalkMaxWidth, kTalkMaxHeight) +
           ": every picture is drawn\n"
           "              afresh at it (the 4:3 layout as large as it fits, centred, its\n"
           "              backgrounds to the edges), and the recordings, the windows'\n"
           "              diameters (at most " +
           std::to_string(kMaxRows) + ") and the menu follow (default " +
           sizeArgument(kDefaultDeckWidth, kDefaultDeckHeight) +
           ")\n"
           "  --force     replace the deck's files that DIR holds already (without it, a\n"
           "              folder that holds any of them is left alone); a file that is a\n"
           "              link is replaced by a file, and what it points to is kept\n";
}

// Needs the fonts open and demo::frame set, which makeDeck and makeCommand see to. It stops at the
// first failure, and files written before that stay in the folder: whole or not at all holds for
// each file, not for the deck.
bool writeDeck(const std::filesystem::path& dir, std::string* error) {
    for (const demo::DeckFile& file : demo::deckFiles()) {
        std::vector<uint8_t> bytes;
        // The contents are complete in memory before the file is touched. fileBytes words its own
        // error, while a failed write gets the path put before it here.
        if (!demo::fileBytes(file.name, &bytes, error)) return false;
        std::string path = (dir / file.name).string();
        std::string why;
        if (!writeWholeFile(path, bytes, &why)) {
            *error = path + ": cannot be written: " + why;
            return false;
        }
    }
    // The talk as a talk file: the same talk, and a template for one's own.
    std::string path = (dir / kTalkFileName).string(), why;
    // Written last, so in a folder that was empty before, talk.toml appears only once the files it
    // names are there.
    if (!writeWholeFile(path, exportedTalkText(true), &why)) {
        *error = path + ": cannot be written: " + why;
        return false;
    }
    return true;
}

// The files of the demo deck (the talk's names, then talk.toml) that the
// folder holds already, in that order.
std::vector<std::string> deckFilesIn(const std::string& folder) {
    std::vector<std::string> names, present;
    for (const demo::DeckFile& file : demo::deckFiles()) names.push_back(file.name);
    names.push_back(kTalkFileName);
    // A failing lstat counts as absent whatever the reason, so a folder that does not exist yet
    // gives an empty list and make goes on to create it.
    for (const std::string& name : names) {
        struct stat info;
        // A link counts, wherever it points.
        if (lstat((std::filesystem::path(folder) / name).c_str(), &info) == 0) present.push_back(name);
    }
    return present;
}

// Writes every file of the demo deck (demo::deckFiles) and the talk as a
// talk file (talk.toml) into `folder` (created if needed), each whole or not
// at all. The same version writes the same bytes. False with a message
// naming the file and the problem.
bool makeDeck(const std::string& folder, std::string* error) {
    std::string ignored;
    // Lets a caller pass null for error, as the code below writes through the pointer without a
    // test.
    if (!error) error = &ignored;
    std::error_code ec;
    std::filesystem::path dir(folder);
    // The return value says only whether a folder was newly made, and is false for one that exists
    // already. Hence the test of ec and the check that the path is a folder.
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        *error = folder + ": cannot be created as a folder" + (ec ? ": " + ec.message() : "");
        return false;
    }
    // Opened once for all the pictures. Between here and closeFonts there must be no early return,
    // so the result of writeDeck is kept and returned after closing.
    if (!demo::openFonts(error)) return false;
    bool ok = writeDeck(dir, error);
    demo::closeFonts();
    return ok;
}

// Refuses a folder that holds any of the deck's files already; 1.
int refuseFilled(const std::string& folder, const std::vector<std::string>& present) {
    std::string some;
    // Names the first three at most: five files give "a, b, c, ..." and three give "a, b, c"
    // without the dots.
    for (size_t i = 0; i < present.size() && i < 3; ++i) some += (i ? ", " : "") + present[i];
    if (present.size() > 3) some += ", ...";
    std::fprintf(stderr,
                 "marvido-deck make: %s already holds %zu of the deck's files (%s); nothing was written.\n"
                 "marvido-deck make --force %s replaces them with the demo deck's.\n",
                 folder.c_str(), present.size(), some.c_str(), folder.c_str());
    return 1;
}

}  // namespace

// Checks the options and the folder before anything is created, then sets the drawing size and
// writes the deck. Without --force, a single deck file already there is enough to stop it.
int makeCommand(int argc, char** argv) {
    std::string help = makeHelp();
    const std::vector<OptionSpec> options = {
        {"--force", ""},
        {"--size", "the deck's size such as 1920x1080 (" + sizeArgument(kTalkMinWidth, kTalkMinHeight) + " to " +
                       sizeArgument(kTalkMaxWidth, kTalkMaxHeight) + ")"},
    };
    CommandLine line;
    if (int status = readDeckCommandLine(argc, argv, options, 1, help, &line); status >= 0) return status;
    bool force = false;
    int width = kDefaultDeckWidth, height = kDefaultDeckHeight;
    for (const GivenOption& o : line.options) {
        // What is not --force is taken for --size, so a new option in the table needs a branch
        // before the size is parsed. The size must keep within the talk's limits on both sides,
        // ends included.
        if (isOption(o, "--force")) force = true;
        else if (!parseSize(o.value, kMaxSizeSide, &width, &height) || width < kTalkMinWidth ||
                 height < kTalkMinHeight || width > kTalkMaxWidth || height > kTalkMaxHeight)
            return refuseValue(o, help);  // --size
    }
    if (line.operands.empty()) return deckUsageError("make wants the folder to write the deck into", help);
    const std::string& folder = line.operands[0];
    // Looked up even with --force, where the result is simply not acted on.
    std::vector<std::string> present = deckFilesIn(folder);
    if (!present.empty() && !force) return refuseFilled(folder, present);
    std::string error;
    // The frame is shared state, and the only way the size reaches makeDeck, which has no
    // parameter for it. It must be set before the call.
    demo::frame = demo::frameFor(width, height, demo::kDeckWidth, demo::kDeckHeight);
    if (!makeDeck(folder, &error)) return commandFailed("make", error);
    FileCounts n = deckFileCounts();
    std::printf("Wrote the demo deck to %s: %zu bitmaps of %s pixels, %zu recordings and the talk file %s.\n",
                folder.c_str(), n.bitmaps, sizeText(width, height).c_str(), n.recordings, kTalkFileName);
    return 0;
}
