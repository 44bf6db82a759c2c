// slides.h - the three canvases, image loading, slide activation, the slide
// script of 80 slides and the choice of the slide to show.
#pragma once

#include "engine/engine.h"

// A size on a talk file's slide: whole pixels, or a visual angle that the
// viewing figures (slides/talk.h) turn into pixels when the slide is shown.
struct SlideLength {
    int pixels;
    double degrees;  // above 0: the size is this many degrees, pixels unused
};

// One level of a talk file's slide, from the gaze outwards: its picture in
// the flicker's two phases and, for every level but the last, its outline.
// On a slide that names no levels, two stand for its window and the rest of
// the screen, their pictures those of the mode (image "").
struct SlideLevel {
    const char* image;
    const char* flickerImage;  // in kPhaseB; "": image
    WindowShape shape;
    SlideLength width, height;  // the outline's box; a circle's diameter is width
    bool fromRadius;            // given as a radius, half the box's width
    SlideLength edge;           // the soft band inside the outline; 0: hard
    EdgeProfile profile;
};

// What a talk file's slide adds to the eight parameters: a window of another
// shape or with a soft edge, levels, and the flicker's own timing.
struct SlideExtras {
    // 0: the described window of windowSize. 1 to kMaxLevels: the levels.
    int levelCount;
    SlideLevel levels[kMaxLevels];
    bool namedLevels;       // the slide gives levels; else its window, by mode
    uint32_t flickerMs[4];  // by Phase; all 0: the described durations
};

// The eight parameters of a slide, in the order of activateSlide's arguments,
// and what a talk file may add to them.
struct SlideSpec {
    const char* imageA;                   // bitmap loaded into canvasA
    const char* imageB;                   // into canvasB
    const char* imageC;                   // into canvasC
    int mode;                             // bit 0: which canvases are inside; bit 1: flicker
    int windowSize;                       // diameter of the gaze window, 0 for none
    const char* recordingFile;            // "" for none
    int replayMode;                       // 0 mouse, 1 replay once, 2 replay in a loop, 3 scanpath
    int variant;                          // 1 flicker without blanks; 2, 3 scalings of recorded gaze
    const SlideExtras* extras = nullptr;  // none: the slide as the eight parameters make it
};

// Bits of a slide's mode.
constexpr int kModeInsideA = 1;  // set: canvasA (B) inside over C; clear: C inside over A (B)
constexpr int kModeFlicker = 2;  // the frame tick alternates kPhaseA and kPhaseB
constexpr int kModeAlways = 4;   // set in every slide, tested nowhere

// Half-width of the dead zone that every slide gives the gaze window.
constexpr int kSlideDeadZone = 2;
// Images less high than this are centred on the load point.
constexpr int kCentredBelowHeight = 100;

// ---- Canvases and activation -----------------------------------------------------

// A new canvasWidth x canvasHeight canvas filled with the colour (0x00BBGGRR).
Canvas createCanvas(COLORREF colour);
// Copies a bitmap file into the canvas with its top-left at (x, y), or
// centred on (x, y) when it is less than 100 pixels high. A file that does
// not load makes the whole canvas white: false. An empty name leaves the
// canvas as it was.
bool loadCanvasImage(Canvas canvas, const char* fileName, int x, int y);
// Paints the whole main window in one colour; nothing without a window.
void fillWindow(COLORREF colour);
// Whitens the window and loads the three canvases; bit 0, 1, 2 set for A,
// B, C when that picture did not load.
int loadSlideImages(const char* imageA, const char* imageB, const char* imageC);
// Whether activateSlide says on stderr, once for each file, which picture
// of the slide it shows did not load (the program does; renders and tests
// need not). Off, and nothing said yet, after resetPictureReports.
void reportUnloadablePictures(bool enabled);
void resetPictureReports();
// Forgets the loads that wait for a slide to show their canvas (activateSlide).
void forgetWaitingLoads();
void configureSlide(Canvas canvasA, Canvas canvasB, Canvas canvasC, int mode, int windowSize, const char* recordingFile,
                    int replayMode, int variant);
void activateSlide(const char* imageA, const char* imageB, const char* imageC, int mode, int windowSize,
                   const char* recordingFile, int replayMode, int variant);
// activateSlide for a row of the talk, with what its extras add: the levels'
// pictures loaded into canvases of their own, the gaze window laid out from
// them, the flicker's durations. A row without extras is activateSlide.
void activateSlideRow(const SlideSpec& row);
// The size in pixels on a screen of this size (degrees through the viewing
// figures in force; 0 without them).
int slideLengthPixels(const SlideLength& length, int screenWidth, int screenHeight);
// Whether the row shows a gaze window: a size above 0, or levels.
bool slideHasWindow(const SlideSpec& row);
// Every picture the row names, each once, image A, B and C first: up to
// kMaxSlidePictures.
constexpr int kMaxSlidePictures = 3 + 2 * kMaxLevels;
int slidePictures(const SlideSpec& row, const char** names);
// The canvases of the levels beyond the three, made when a slide first needs
// them; released with the three, or forgotten with the module records.
void releaseLevelCanvases();
void forgetLevelCanvases();

// ---- Script and selection ------------------------------------------------------

constexpr int kSectionCount = 6;
constexpr int kSlideCounts[kSectionCount] = {2, 10, 15, 21, 31, 1};
constexpr int kScriptRows = 80;

struct SlideRef {
    int section, slide;
    bool operator==(const SlideRef&) const = default;
};
constexpr SlideRef kTitleSlide = {0, 1};
constexpr SlideRef kOverviewSlide = {0, 2};

// The slide shown (or, between a button and showSlide, to be shown).
extern int currentSection;
extern int currentSlide;

// The talk in force: the built-in script of kSectionCount sections, or the
// talk file loaded in its place (slides/talk.h). Sections counted with
// section 0, slides of a section (0 outside the talk), and the row for
// (section, slide), or null outside the talk.
int talkSectionCount();
int talkSlideCount(int section);
const SlideSpec* slideScript(int section, int slide);
// The size of the talk's screen: the talk file's size when it gives one,
// else that of the overview slide's picture; 0 x 0 when neither is known.
void talkScreenSize(int* width, int* height);
// The section of the slide shown last, of sections 1 and up; 0 before any.
extern int lastSectionShown;
// Shows the slide named by currentSection and currentSlide, falling back to
// the overview slide outside a section and ending the presentation when the
// presenter steps back from the title slide.
void showSlide();
// The title slide to show, no slide in force and the built-in talk.
void resetSlides();
