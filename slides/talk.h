// talk.h - the talk file: talk.toml in a deck's folder replaces the built-in
// script with a talk of the speaker's own, and the talk in force can be
// written out in that form. slides.h's talkSectionCount, talkSlideCount and
// slideScript give whichever talk is in force.
#pragma once

#include "slides/slides.h"

#include <cstddef>
#include <string>
#include <string_view>

constexpr char kTalkFileName[] = "talk.toml";

// The overview's menu has five bands; the title and overview slides are
// section 0.
constexpr int kTalkMaxSections = 5;
constexpr int kTalkMaxSlides = 99;
constexpr int kTalkMaxRows = 2 + kTalkMaxSections * kTalkMaxSlides;
// File names fit activeSlide.recordingName (163 bytes); notes and section
// names are bounded too, so that the talk keeps to fixed storage.
constexpr int kTalkFileNameSize = kRecordingNameSize;
constexpr int kTalkNoteSize = 1024;
constexpr int kTalkSectionNameSize = 128;
constexpr size_t kTalkFileMaxBytes = size_t(4) << 20;
// A talk's screen (size = "WxH"): from a small projector's to 8K.
constexpr int kTalkMinWidth = 320, kTalkMinHeight = 240;
constexpr int kTalkMaxWidth = 7680, kTalkMaxHeight = 4320;
// Messages beyond this many are summed up in one line.
constexpr int kTalkMaxMessages = 20;

// The strings of one slide of a talk file; its SlideSpec points into them.
struct TalkSlideText {
    char imageA[kTalkFileNameSize];
    char imageB[kTalkFileNameSize];
    char imageC[kTalkFileNameSize];
    char recordingFile[kTalkFileNameSize];
    char note[kTalkNoteSize];
    // A slide with levels: each level's picture and its flicker picture.
    char levelImages[kMaxLevels][2][kTalkFileNameSize];
};

// The display and the viewer's distance, in centimetres, that turn sizes in
// degrees of visual angle into pixels: "53x30@60". All 0: none given.
struct Viewing {
    double widthCm, heightCm, distanceCm;
};
// Each of the three figures, in centimetres.
constexpr double kMinViewingCm = 1, kMaxViewingCm = 10000;

// A talk read from a file. Rows run section by section from the title slide.
struct LoadedTalk {
    bool inForce;      // false: the built-in talk is in force
    int sectionCount;  // with section 0: 2 to 6
    int slideCounts[kTalkMaxSections + 1];
    char sectionNames[kTalkMaxSections + 1][kTalkSectionNameSize];
    int width, height;  // size = "WxH"; 0 x 0: the overview picture's size
    // [overview] bands: the heights between the sections' bands of the
    // menu, one fewer than the sections; -1: none given.
    int bandCount;
    int bands[kTalkMaxSections - 1];
    Viewing viewing;  // viewing = "WxH@D"; all 0 when the file gives none
    SlideSpec rows[kTalkMaxRows];
    TalkSlideText text[kTalkMaxRows];
    SlideExtras extras[kTalkMaxRows];  // for the rows whose extras point here
};
extern LoadedTalk loadedTalk;

// "WxH@D": the display's width and height and the viewer's distance in
// centimetres, each a decimal number from kMinViewingCm to kMaxViewingCm.
bool parseViewing(const char* text, Viewing* viewing);
// The --viewing of a command line, over the talk file's; null for none.
// Set before the talk is loaded: a talk with sizes in degrees needs one.
void setViewingOption(const Viewing* viewing);
// For readers of a talk that draw none of its sizes: angles without viewing
// figures are not refused then (they come to 0 pixels).
void acceptAnglesWithoutViewing(bool accept);
// The figures in force: the option's, else the talk file's (none with the
// built-in talk); null when there are none.
const Viewing* viewingInForce();
// A talk drawn on a screen of this size, scaled to fill the display with
// its aspect ratio kept: its pixels per centimetre on the display.
double pixelsPerCm(const Viewing& v, int screenWidth, int screenHeight);
// A visual angle seen straight on, as a size in pixels (2 d tan(θ / 2)),
// and back.
double degreesToPixels(const Viewing& v, int screenWidth, int screenHeight, double degrees);
double pixelsToDegrees(const Viewing& v, int screenWidth, int screenHeight, double pixels);

// Reads a talk file and puts it in force. On failure the built-in talk is
// in force and *error holds one line per problem, "PATH:LINE:COLUMN: what
// is wrong" (PATH alone when the file cannot be read at all).
bool loadTalkFile(const char* path, std::string* error);
// The same for a talk file's text; `path` only names it in the messages.
bool loadTalkText(std::string_view text, const char* path, std::string* error);
// Loads the talk file at `path` when there is one, else puts the built-in
// talk in force. False, with the messages in *error, when the file is there
// but cannot be read or is wrong.
bool loadTalkFileIfPresent(const char* path, std::string* error);
void useBuiltInTalk();

// A section's name ("" for section 0, and where the file gives none) and a
// slide's note ("" for none); "" outside the talk.
const char* talkSectionName(int section);
const char* slideNote(int section, int slide);

// The talk in force as the text of a talk file, defaults left out; loading
// the text gives the same talk, slide for slide.
std::string talkFileText();
