// main.cpp - marvido-deck: makes the demo deck, checks a deck before a talk,
// renders what a slide shows with the program's own code, and the commands
// that author a talk. It only dispatches: each command is a file of
// deck/lib/.
#include "deck/lib/command_line.h"
#include "deck/lib/commands.h"
#include "deck/lib/deck_talk.h"
#include "slides/talk.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Built afresh on each call rather than kept as a constant, since the counts of bitmaps,
// recordings and sections come from the talk functions and the help then agrees with them.
std::string usageText() {
    FileCounts n = talkFileCounts();
    return "marvido-deck - make, check and preview the folder of images and recordings a talk runs in,\n"
           "and make its pictures and recordings\n"
           "\n"
           "Usage:\n"
           "  marvido-deck slides [--toml]       what each slide shows, its bitmaps by role and its gaze;\n"
           "                                     with --toml the talk as a talk file (talk.toml)\n"
           "  marvido-deck make DIR [--force]    write the demo deck (" +
           std::to_string(n.bitmaps) + " bitmaps, " + std::to_string(n.recordings) +
           " recordings, talk.toml) into DIR,\n"
           "                                     drawn at --size WxH (default 800x600)\n"
           "  marvido-deck picture IN OUT.bmp    a PNG, JPEG, ... as a bitmap of the deck's size, sharp or\n"
           "                                     degraded (--blur, --gray, --mosaic, --contrast)\n"
           "  marvido-deck record SLIDE OUT.asc  record the pointer's path over a slide as a gaze recording\n"
           "  marvido-deck gaze IN OUT.asc       an eye tracker's CSV or TSV export as a gaze recording\n"
           "  marvido-deck overview OUT.bmp      the overview slide's picture: the menu of the talk's sections,\n"
           "                                     each box where a press picks it\n"
           "  marvido-deck check [DIR]           check that DIR (default: this folder) holds the whole talk\n"
           "  marvido-deck shot SLIDE OUT.png    render what a slide shows, as a PNG picture\n"
           "\n"
           "Slides are numbered SECTION.SLIDE: 1.9 is slide 9 of section 1; section 0 holds the\n"
           "title (0.1) and the overview (0.2), sections 1 to " +
           std::to_string(talkSectionCount() - 1) +
           " are the talk.\n"
           "A talk.toml in the deck's folder replaces the built-in talk; the commands that\n"
           "take a deck's folder (slides, record, gaze --slide, check, shot, overview)\n"
           "follow it.\n"
           "Run 'marvido-deck COMMAND --help' for the options of a command.\n";
}

// The one list main looks commands up in. The help text is not made from it, so a new command
// needs an entry here and its own lines in usageText. The names differ from one another, so the
// order of the entries does not matter.
const struct {
    const char* name;
    // The shape runDeckCommand takes, which lets a single call in main serve every entry.
    int (*run)(int argc, char** argv);
} kCommands[] = {
    {"slides", slidesCommand}, {"make", makeCommand},         {"picture", pictureCommand}, {"record", recordCommand},
    {"gaze", gazeCommand},     {"overview", overviewCommand}, {"check", checkCommand},     {"shot", shotCommand},
};

}  // namespace

// The first argument alone picks the command, so an option put before it is taken for a command:
// "--force make" ends as unknown command "--force".
int main(int argc, char** argv) {
    // Has to come before argv[1] is used: with no arguments that pointer is null, and strcmp must
    // not be given null.
    if (argc < 2) return deckUsageError("a command is missing", usageText());
    const char* command = argv[1];
    // Looks at the first argument only; in "make --help" that is "make", so the request goes on to
    // the command. Asked-for help is a success: standard output and status 0.
    if (!std::strcmp(command, "--help") || !std::strcmp(command, "-h") || !std::strcmp(command, "help")) {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    // Names match whole and by case: "Make" or "mak" finds no entry and falls through to the error
    // below. The command gets the full argument list, its own name still at argv[1].
    for (const auto& c : kCommands)
        if (!std::strcmp(command, c.name)) return runDeckCommand(c.name, c.run, argc, argv);
    return deckUsageError(std::string("unknown command \"") + command + "\"", usageText());
}
