// command.h - what the deck tool's commands share: reading their command
// lines, the talk's slides and files by name, and the questions every
// command asks of a folder or a file before it reads it.
#pragma once

#include "slides/slides.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// ---- Command lines ----------------------------------------------------------------

// Prints "marvido-deck: MESSAGE", a blank line and the help to stderr; 2.
int usageError(const std::string& message, const std::string& help);
// Whether --help or -h is among argv[from..].
bool wantsHelp(int argc, char** argv, int from);
// A whole decimal number from low to high and nothing else: no sign other
// than a leading minus, no spaces, no base prefix.
bool parseWholeNumber(const char* text, long low, long high, long* value);
// A decimal number (digits, an optional point and fraction) from low to high.
bool parseDecimal(const char* text, double low, double high, double* value);
// Two whole numbers from low to high joined by `separator`: "800x600", "3,4".
bool parsePair(const char* text, char separator, long low, long high, int* a, int* b);
// "WxH", each side 1 to 16384.
bool parseSize(const char* text, int* width, int* height);

// The size the demo deck is drawn at, and that commands assume for a deck
// when nothing else says: 800 x 600.
extern const int kDefaultDeckWidth;
extern const int kDefaultDeckHeight;
std::string sizeText(int width, int height);  // "800 x 600"

// ---- The talk -------------------------------------------------------------------

// "1.9": section 1, slide 9.
std::string slideName(int section, int slide);
// Reads "S.K" as a slide of the talk; false when it is not one.
bool parseSlide(const char* text, SlideRef* slide);
// The talk's slides, section by section: "0.1-0.2, 1.1-1.10, ...".
std::string slideRanges();

// A deck's talk: DIR/talk.toml when the folder holds one, else the built-in
// talk, as the presentation started in DIR takes it. False when the file is
// there but the presentation would refuse it; `messages` then holds one line
// per problem, "PATH:LINE:COLUMN: what is wrong", and the built-in talk is
// in force.
bool readDeckTalk(const std::string& folder, std::string* messages);
// The same for a command that cannot go on without the deck's talk: on
// failure it prints the messages and a line saying so to stderr.
bool loadDeckTalk(const std::string& folder, const char* command);
// A file of a folder as messages and advice name it: the bare name in ".".
std::string pathIn(const std::string& folder, const std::string& name);
// Text from a talk file as the tool prints it: control characters written
// as \xNN, so that a name cannot move a terminal's cursor or change its
// colours. oneLine also turns line breaks and tabs into single spaces, for
// a note in a one-line listing.
std::string printable(std::string_view text);
std::string oneLine(std::string_view text);

struct NamedFile {
    std::string name;
    std::vector<std::string> slides;  // "1.2", ...
};
// Bitmaps and recordings in the order the talk first uses them, each with
// the slides that name it.
void filesOfTheTalk(std::vector<NamedFile>* bitmaps, std::vector<NamedFile>* recordings);
// "slide 1.2" or "slides 1.2, 1.3".
std::string slideList(const std::vector<std::string>& slides);

// What a slide shows where, by its mode: the files inside the gaze window
// and outside it in each flicker phase. A slide without flicker shows only
// phase A; a slide without a window (size 0) only the outside.
struct SlideRoles {
    const char* insideA;
    const char* insideB;
    const char* outsideA;
    const char* outsideB;
    bool flicker;
    bool blanks;     // white blanks between the flicker's images
    bool hasWindow;  // a window size above 0
    bool usesGaze;   // replayMode 1 to 3
};
SlideRoles slideRoles(const SlideSpec& row);
// The files a slide shows, each once: the bitmaps of its roles, then its
// recording when it replays or draws one.
std::vector<std::string> filesShown(const SlideSpec& row);

// ---- Folders and files --------------------------------------------------------------

// "" when the folder can be searched and read; otherwise why not, as in
// "does not exist", "is not a folder" or "is not a folder you can read:
// Permission denied".
std::string folderProblem(const std::string& folder);
// "" when a regular file of this name can be opened for reading; otherwise
// "missing: there is no file of this name", "cannot be read: it is not a
// regular file" or "cannot be examined: <reason>".
std::string fileProblem(const std::string& path);
// "" when `path` can be written: its folder exists and takes new files.
std::string outputProblem(const std::string& path);

// The size of the deck's screen: that of the overview slide's picture in the
// folder when it has a readable header, else 0 x 0. `what` says where it
// came from ("the size of overview.bmp").
bool deckPictureSize(const std::string& folder, int* width, int* height, std::string* what);
