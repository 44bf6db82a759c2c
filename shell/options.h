// options.h - the program's command line. Without options the program gives
// the talk in the folder it is started in, as it always has; a folder named
// on the command line is made the current one first, so that every file of
// the talk is found there. Each option adds to that.
#pragma once

#include "slides/talk.h"

constexpr int kGazeSourceSize = 256;
constexpr int kDefaultGazeTimeoutMs = 100;
constexpr int kLogFolderSize = 4096;

// What the command line asked for. A zero field is its default, and so is
// a field's initial value where it has one.
struct StartOptions {
    int screenWidth, screenHeight;       // --screen WxH; 0: the deck's size
    bool nativeScreen;                   // --screen native: the display's own size, unscaled
    bool nearestScale;                   // --scale nearest instead of smooth
    char gazeSource[kGazeSourceSize];    // --gaze SOURCE as given; "" for none
    int gazeTimeoutMs;                   // --gaze-timeout MS; 0: kDefaultGazeTimeoutMs
    int blinkHoldMs = -1;                // --blink-hold MS; -1: the live gaze's default
    bool talkGazeArea;                   // --gaze-area talk: samples in the talk's pixels, not the display's
    char logGazeFolder[kLogFolderSize];  // --log-gaze DIR, made absolute; "" for none
    bool startGiven;                     // --start SLIDE: begin at startSection.startSlide
    int startSection, startSlide;
    bool anyway;        // --anyway: a folder without a talk gives the built-in one
    bool notes;         // --notes: a line on stdout at each slide
    bool presenter;     // --presenter: the presenter's window
    bool viewingGiven;  // --viewing: the display and the distance, over the talk file's
    Viewing viewing;
};
extern StartOptions startOptions;

// Reads the command line into startOptions before the talk starts. -1 when
// the talk is to be given; otherwise the status to end with at once: 0
// after --help (the usage on stdout), 2 after a usage error (a line saying
// what is wrong and the usage on stderr).
// It then goes into the talk's folder and loads its talk.toml when there is
// one: 1 when the folder cannot be entered, when talk.toml is wrong or
// cannot be read (a line for each problem on stderr), or when the folder
// holds no talk (neither talk.toml nor the overview slide's picture) and
// --anyway was not given. A --start slide the talk does not have is a usage
// error.
int prepareStart(int argc, char** argv);
// The talk's screen the options and the talk ask for, once prepareStart has
// read them: --screen WxH, else the talk's own size, else (--screen native,
// or a talk of unknown size) 0 x 0, the display's.
void startScreenSize(int* width, int* height);
