// internal.h - what the parts of the demo deck's generator share: random
// numbers and noise, the layouts that a picture and the recording over it
// must agree on, the pictures and the recordings.
#pragma once

#include "deck/demo/demo.h"
#include "engine/engine.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// ---- Numbers that repeat ------------------------------------------------------------

// splitmix64: the same sequence on every platform and library, unlike the
// standard distributions.
struct Rng {
    uint64_t state;
};
uint32_t nextRandom(Rng& rng);
double uniform(Rng& rng);  // [0, 1)
double uniformIn(Rng& rng, double low, double high);
int randomBelow(Rng& rng, int n);
double normal(Rng& rng);  // mean 0, deviation 1
bool chance(Rng& rng, double p);

// Smooth noise in [0, 1] with features about one unit apart; fbm adds
// octaves of it for clouds, hills and grain.
double valueNoise(double x, double y, uint32_t seed);
double fbm(double x, double y, int octaves, uint32_t seed);

// ---- Layouts shared by pictures and recordings ----------------------------------------

// The reading page: a monospaced text, one letter a cell, so that the masked
// and degraded versions keep every letter where it was.
constexpr int kTextLeft = 42;
constexpr int kTextTop = 92;
constexpr int kTextCell = 13;
constexpr int kTextLineStep = 48;
constexpr int kTextSize = 21;
constexpr int kTextColumns = 55;
// From a line's top to where the eyes rest on it (the middle of the x-height).
constexpr int kTextGazeDrop = 13;
std::vector<std::string> readingLines();

// The chess boards: 64-pixel squares.
constexpr int kBoardLeft = 144;
constexpr int kBoardTop = 44;
constexpr int kSquare = 64;
// Rank 8 first, files a to h; "." empty, upper case white, lower case black.
struct ChessPosition {
    std::string rows[8];
};
// Two positions that differ in one piece: it changes at one square or moves
// from one square to another (from and to are then the same square).
struct ChessPair {
    ChessPosition before, after;
    int fromColumn, fromRow;  // 0-based, row 0 is rank 8
    int toColumn, toRow;
};
enum ChessBoards { kChessGame1, kChessRandom1, kChessGame2 };
ChessPair chessPair(ChessBoards which);
Point squareCentre(int column, int row);
// A board of square x square pixel squares with its top-left at (left, top);
// labels puts the files and ranks around it.
void drawBoardAt(RgbImage& image, const ChessPosition& position, int left, int top, int square, bool labels);

// The search displays: items on a jittered grid, one of them the target.
enum SearchKind {
    kSearchBarsEasy,
    kSearchBarsHard,
    kSearchLettersEasy,
    kSearchLettersHard,
    kSearchColour,
    kSearchShape,
    kSearchOrientation,
    kSearchColourShape,
    kSearchColourOrientation,
    kSearchShapeOrientation
};
struct SearchItem {
    double x, y;
    int kind;      // 0 the target, 1 and 2 the kinds of distractor
    double angle;  // radians, for bars
    char letter;   // for the letter displays
};
struct SearchDisplay {
    std::vector<SearchItem> items;
    int target;  // index into items
};
SearchDisplay searchDisplay(SearchKind kind);

// A place in a picture that draws the eye, with how strongly.
struct Sight {
    double x, y;
    double weight;
};
std::vector<Sight> harbourSights();
std::vector<Sight> marketSights();
// The title picture: the eye drawn on it, and the words of its text.
constexpr double kTitleEyeX = 205, kTitleEyeY = 300, kTitleIrisR = 78;
struct Word {
    double x0, x1, y;  // horizontal extent and the middle of its letters
};
std::vector<Word> titleWords();

// ---- The pictures (pictures.cpp, scenes.cpp) ------------------------------------------

RgbImage drawReadingPage(int version);  // 0 plain, 1 letters masked, 2 degraded
RgbImage drawTitle();
RgbImage drawHarbour();
RgbImage drawMarket();
RgbImage drawSky(int version);  // 0 the original, 1 and 2 with changes
RgbImage drawStreet();
RgbImage drawChessBoard(const ChessPosition& position);
RgbImage drawSearch(SearchKind kind);
RgbImage drawChart(int which);
RgbImage drawSearchIntro();
RgbImage drawChessIntro();
RgbImage drawClosing();

// The result charts, by file.
enum ChartId {
    kChartQuartile,
    kChartMatchMismatch,
    kChartSingleDual,
    kChartChess,
    kChartAbsEasy,
    kChartRelEasy,
    kChartAbsHard,
    kChartRelHard,
    kChartWinres1,
    kChartWinres2,
    kChartWinres3,
    kChartWinres4,
    kChartWinres5,
    kChartWinres6
};

// ---- Recordings (gaze.cpp) ------------------------------------------------------------

enum GazeId {
    kGazeTitle,
    kGazeTextNormal,
    kGazeTextSmall,
    kGazeHarbour,
    kGazeMarket,
    kGazeChessNovice,
    kGazeChessExpert,
    kGazeChessRandom,
    kGazeBarsEasy,
    kGazeBarsHard,
    kGazeLettersEasy,
    kGazeLettersHard
};
// The recording's text; `variant` is the one the talk replays it with (it
// sets the recorded screen).
std::string makeRecording(GazeId which, int variant);

}  // namespace demo
