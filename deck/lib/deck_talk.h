// deck_talk.h - a deck's talk as the deck tool's commands see it: the talk
// the presentation would give in the deck's folder, its slides by number,
// the files it names and what each slide shows where.
#pragma once

#include "deck/demo/demo.h"
#include "slides/slides.h"

#include <cstddef>
#include <string>
#include <vector>

// The size the demo deck is drawn at, and that commands assume for a deck
// when nothing else says.
constexpr int kDefaultDeckWidth = demo::kDeckWidth;
constexpr int kDefaultDeckHeight = demo::kDeckHeight;

// A deck's talk: DIR/talk.toml when the folder holds one, else the built-in
// talk, as the presentation started in DIR takes it. False when the file is
// there but the presentation would refuse it; `messages` then holds one line
// per problem, "PATH:LINE:COLUMN: what is wrong", and the built-in talk is
// in force.
bool readDeckTalk(const std::string& folder, std::string* messages);
// The same for a command that cannot go on without the deck's talk: on
// failure it prints the messages and a line saying so to stderr.
bool loadDeckTalk(const std::string& folder, const char* command);
// The talk in force as the text of a talk file (slides --toml, make): the
// built-in talk with each slide's description as its note. asMadeDeck (make):
// also the deck's size, its menu's bands and its windows' diameters, for
// the demo deck drawn on demo::frame (at 800 x 600, the built-in talk's).
std::string exportedTalkText(bool asMadeDeck = false);

// --viewing WxH@D, for the commands that show or draw the talk's sizes: what
// the option wants, and its figures taken for the talk about to be read
// (false when they are wrong).
extern const char* const kViewingWants;
bool takeViewingOption(const char* value);

// A size of a slide as the map shows it on a screen of this size: "60 px",
// with its angle when there are viewing figures, "60 px (1.5°)", or an
// angle and its pixels, "1.5° (60 px)".
std::string lengthShown(const SlideLength& length, int screenWidth, int screenHeight);
// A level's outline as it was given: "radius 60 px", "195 px x 40 px", a
// circle's diameter; and with its shape and soft edge, "circle of radius
// 60 px, soft edge 8 px (cosine)".
std::string sizeShown(const SlideLevel& level, int screenWidth, int screenHeight);
std::string outlineShown(const SlideLevel& level, int screenWidth, int screenHeight);
// A slide's window: "200 px", "ellipse 300 x 150 px, soft edge 16 px
// (cosine)", or its levels from the gaze outwards; "none".
std::string windowShown(const SlideSpec& row, int screenWidth, int screenHeight);

// "1.9": section 1, slide 9.
std::string slideName(int section, int slide);
// Reads "S.K" as a slide of the talk; false when it is not one.
bool parseSlide(const char* text, SlideRef* slide);
// The talk's slides, section by section: "0.1-0.2, 1.1-1.10, ...".
std::string slideRanges();

struct NamedFile {
    std::string name;
    std::vector<std::string> slides;  // "1.2", ...
};
// Bitmaps and recordings in the order the talk first uses them, each with
// the slides that name it.
void filesOfTheTalk(std::vector<NamedFile>* bitmaps, std::vector<NamedFile>* recordings);
// How many bitmaps and recordings the talk names.
struct FileCounts {
    size_t bitmaps, recordings;
};
FileCounts talkFileCounts();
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

// The size of the deck's screen, as the presentation takes it from the
// talk in force: the size its talk.toml gives, else that of the overview
// slide's picture in the folder when it has a readable header; false when
// neither. `what` says where it came from ("the size of overview.bmp").
bool deckPictureSize(const std::string& folder, int* width, int* height, std::string* what);
// The screen a command draws the deck on when no --size says: the size of
// its overview picture (sides up to maxSide), else the default.
void deckScreenSize(const std::string& folder, int maxSide, int* width, int* height);
