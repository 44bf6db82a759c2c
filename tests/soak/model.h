// model.h - an independent model of the whole presentation for the soak and
// the walk. The driver gives input through the give* functions, which hand
// it to the headless script and to the model alike; modelPass predicts what
// the next pass of the program's message loop does, and modelCheck, called
// at the poll that follows, compares the program with the prediction: the
// screen pixel for pixel, the canvases, the navigation, the recording, the
// graphics objects and open files, the frame tick and the clock.
#pragma once

#include "platform/headless.h"
#include "tests/soak/deck.h"

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

// ---- The talk, as the model knows it ------------------------------------------------

struct TalkSlide {
    int section, slide;
    const char* imageA;
    const char* imageB;
    const char* imageC;
    int mode, windowSize;
    const char* recording;
    int replayMode, variant;
};
constexpr int kTalkSlides = 80;
constexpr int kTalkSections = 6;
extern const TalkSlide kTalk[kTalkSlides];
extern const int kTalkCounts[kTalkSections];
const TalkSlide& talkSlide(int section, int slide);
// Every file name of the talk, once.
DeckNames talkFileNames();

// ---- Model state -------------------------------------------------------------------------

enum ModelMessageKind { kMsgMove, kMsgLeftDown, kMsgRightDown, kMsgKeyDown, kMsgSysKeyDown, kMsgOther };

struct ModelMessage {
    ModelMessageKind kind;
    uint64_t lParam;
    int key;
    bool alt;
    bool thread;  // for the thread, not the window: it stays when the window goes
};

enum ModelInputKind { kInMove, kInLeft, kInRight, kInKey, kInActivate, kInExpose, kInClose, kInPost };

struct ModelInput {
    uint32_t at;
    ModelInputKind kind;
    int x, y;
    bool flag;
    RECT rect;
    UINT message;
    uint64_t lParam;
};

// The gaze window as the screen must show it.
struct ModelWindow {
    int size;
    std::vector<int> spanLeft;  // first pixel of each row, from the box's left; the last is size - 1 - it
    int insideA, insideB, outsideA, outsideB;  // canvases 0 (A), 1 (B), 2 (C)
    int inside, outside;                       // the current choice; -1 none
    int lastPhase;                             // -1 after configuration
    bool needsBackground;
    bool held;  // a held position after the first update
    int64_t heldX, heldY;
    int64_t oldLeft, oldTop;
};

// What the pass just simulated must have done.
struct ModelPassOutcome {
    bool simulated;
    uint32_t time;    // the clock at the poll
    bool ticked;      // a frame tick ran
    bool clockVague;  // the section highlight waited: the clock ran on
    int highlight;    // the section whose band the highlight kept, 0 none
    bool canvasesChanged;
    bool returns;         // WinMain returns from this PeekMessageA
    const char* handled;  // the message the pass handled, for failure reports
    uint64_t ticksBefore;
};

struct Model {
    int width, height;
    const Deck* deck;

    // The platform's side: window, queue, script, cursor, paints.
    bool windowAlive;
    bool quitPosted;
    bool returned;
    bool canvasesLive;
    bool windowActive;
    bool cursorKnown;
    bool cursorVisible;
    bool hasUpdate;
    RECT update;
    std::deque<ModelMessage> queue;
    std::deque<ModelInput> script;

    // The message loop.
    bool ticked;
    uint32_t lastTick;
    bool lastTickUnknown;
    uint32_t now;

    int mouseX, mouseY;
    int section, slide;
    int lastSection;            // of sections 1 to 5, the one shown last; 0 before any
    bool talkFile;              // the talk comes from a talk.toml (without size or bands)
    int menuWidth, menuHeight;  // the talk's size the overview's menu is laid out on

    // The keys of a slide program: a blank screen (0 none, 1 black, 2
    // white) since a time, and the slide number typed so far.
    int blank;
    uint32_t blankSince;
    std::string typed;
    uint32_t typedAt;

    // The slide in force.
    const TalkSlide* current;
    int mode, replayMode, variant;
    int scanpathCanvas;
    int phase;
    uint32_t slideStart, deadline;
    ModelWindow window;

    // The recording.
    bool open;
    const DeckRecording* recording;
    size_t nextRecord;
    int32_t referenceTime, nextDue;
    float sampleX, sampleY;

    std::vector<uint32_t> canvas[3];
    std::vector<uint32_t> screen;

    ModelPassOutcome pass;

    // Baselines of the process, taken before the first run.
    GdiObjectCounts objectsBaseline;
    int filesBaseline;

    // Coverage and figures.
    bool shownSlide[kTalkSections][32];
    uint64_t ticks, activations, highlights, scanpaths, loopRestarts, blanks, blankScreens, slidesTyped;
};

// Open files of the process.
int openFileCount();

// Takes the baselines; once, before the first run.
void modelBaselines(Model& m);
// The state that WinMain's start-up leaves, on a screen of this size with
// the clock at startTime, up to its first poll.
// talkFile: the program gives the talk from a talk.toml.
void modelStart(Model& m, const Deck& deck, int width, int height, uint32_t startTime, bool talkFile = false);
// Where section s (1 to 5) of the overview's menu lies on a talk of
// width x height, right and bottom exclusive: for the built-in talk at
// 800 x 600 (described) the rows between the described pick limits (all
// columns), elsewhere its box below the header, the five evenly in the
// rows between 50 and 590 of 600 and 40 in from the sides.
RECT modelMenuZone(int width, int height, int s, bool described);

// Input at time `at`, to the program's headless script and to the model.
void giveMove(Model& m, uint32_t at, int x, int y);
void giveLeftClick(Model& m, uint32_t at);
void giveRightClick(Model& m, uint32_t at);
void giveKey(Model& m, uint32_t at, int key, bool alt);
void giveActivate(Model& m, uint32_t at, bool active);
void giveExpose(Model& m, uint32_t at, RECT rect);
void giveClose(Model& m, uint32_t at);
void givePost(Model& m, uint32_t at, UINT message, uint64_t lParam);
// A message for the thread, queued at once.
void giveThreadMessage(Model& m, UINT message);

// Called from the poll hook after the input: sets the clock to `now` (one
// later when the last tick's reading is not known, so that a tick follows)
// and predicts the pass. Returns the clock set.
uint32_t modelPass(Model& m, uint32_t now);
// At the next poll (or after WinMain returned): false with a description
// when the program differs from the prediction.
bool modelCheck(Model& m, std::string& what);
// After WinMain returned with `code`.
bool modelCheckEnd(Model& m, int code, std::string& what);

int slidesShown(const Model& m);
