// deck.h - the bitmaps and gaze recordings that the soak and the walk put in
// front of the program, written into the working folder, together with what
// each file holds as the model needs it. Whether the program can load a file
// follows from how it was made here, never from asking the loader.
#pragma once

#include "deck/bmp_writer/bmp_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// A string made printf-style, for messages and file names.
std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));

// splitmix64: the same seed gives the same run on every machine.
struct Rng {
    uint64_t state;
};
uint64_t rngNext(Rng& rng);
// A number from lo to hi, both included.
int64_t rngRange(Rng& rng, int64_t lo, int64_t hi);
bool rngPercent(Rng& rng, int percent);

enum ImageState {
    kImageLoadable,
    kImageMissing,
    kImageHostile,    // a header no bitmap has
    kImageTruncated,  // pixel data cut short
    kImageFolder,     // a directory of the file's name
};

struct DeckImage {
    std::string name;
    ImageState state;
    std::string how;  // format, size and damage, for failure reports
    RgbImage image;   // the pixels the program must show, when loadable
};

struct GazeRecord {
    float x, y;
    int32_t nextDue;
};

struct DeckRecording {
    std::string name;
    bool regularFile;  // false: missing, or a directory
    bool headerRead;   // both header numbers are numbers
    int32_t referenceTime;
    int32_t firstDue;
    // The records that read whole, in file order. Reading past the last of
    // them fails: the file ends there or holds a token that is not a number.
    std::vector<GazeRecord> records;
    std::string how;
};

struct Deck {
    std::vector<DeckImage> images;
    std::vector<DeckRecording> recordings;
    uint32_t nextTag;
};

const DeckImage* findImage(const Deck& deck, const std::string& name);
const DeckRecording* findRecording(const Deck& deck, const std::string& name);

struct DeckNames {
    std::vector<std::string> images;
    std::vector<std::string> recordings;
    // Recordings that are drawn as scanpaths too: their coordinates stay
    // moderate, so that every stroke is drawn exactly.
    std::vector<std::string> scanpathRecordings;
    std::vector<std::string> loopedRecordings;
};

// A random deck for a screen of the given size: every file is made afresh
// with a chance of changePercent (all of them when the deck is empty), as a
// loadable bitmap of some format and size, or a missing, hostile or cut
// file; recordings likewise, in varied layouts and notations, whole or
// broken. Writes the files into the working folder.
void makeRandomDeck(Deck& deck, const DeckNames& names, Rng& rng, int screenWidth, int screenHeight, int changePercent);

// A tidy deck: screen-sized bitmaps in a few formats and short, well-formed
// recordings, written into the working folder.
void makePlainDeck(Deck& deck, const DeckNames& names, int screenWidth, int screenHeight);

// Writes the built-in talk into the working folder as talk.toml, the way
// talkFileText writes it, and lets the program's start-up (prepareStart)
// read it, so that the program gives the talk from the file. False, with a
// message naming `who`, when the file is not taken.
bool useExportedTalk(const char* who);
