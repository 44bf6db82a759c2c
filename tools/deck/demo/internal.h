// internal.h - what the parts of the deck generator share: drawing on
// an RgbImage, the fonts, the talk's colours, and the layouts that a picture
// and the recording over it must agree on.
#pragma once

#include "engine/engine.h"
#include "tools/bmp_writer.h"

#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

// ---- Numbers that repeat ------------------------------------------------------------

constexpr double kPi = std::numbers::pi;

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

// ---- Colours --------------------------------------------------------------------------

constexpr uint32_t rgb(int r, int g, int b) { return uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }
// a at t = 0, b at t = 1.
uint32_t mix(uint32_t a, uint32_t b, double t);
uint32_t scaleColour(uint32_t c, double factor);

constexpr uint32_t kInk = rgb(34, 40, 49);       // body text
constexpr uint32_t kHeading = rgb(31, 58, 95);   // slide titles
constexpr uint32_t kAccent = rgb(217, 130, 43);  // rules and highlights
constexpr uint32_t kMuted = rgb(96, 106, 118);   // subtitles, axis labels
constexpr uint32_t kGridLine = rgb(221, 226, 232);
constexpr uint32_t kSeries[6] = {rgb(59, 110, 165), rgb(224, 138, 46), rgb(78, 154, 91),
                                 rgb(196, 71, 61),  rgb(123, 94, 167), rgb(120, 128, 136)};

// ---- Drawing --------------------------------------------------------------------------

struct Point {
    double x, y;
};

void blendPixel(RgbImage& image, int x, int y, uint32_t colour, double alpha);
// Rows y0..y1-1, columns x0..x1-1, clipped.
void fillRect(RgbImage& image, int x0, int y0, int x1, int y1, uint32_t colour);
void verticalGradient(RgbImage& image, int x0, int y0, int x1, int y1, uint32_t top, uint32_t bottom);
// Anti-aliased fill of one or more closed contours, even-odd. Coverage comes
// in steps of 1/16, so that flat drawings keep few colours for the palette
// formats.
void fillContours(RgbImage& image, const std::vector<std::vector<Point>>& contours, uint32_t colour,
                  double opacity = 1.0);
void fillPolygon(RgbImage& image, const std::vector<Point>& points, uint32_t colour, double opacity = 1.0);
std::vector<Point> ellipsePoints(double cx, double cy, double rx, double ry, double angle = 0.0);
void fillEllipse(RgbImage& image, double cx, double cy, double rx, double ry, uint32_t colour, double opacity = 1.0,
                 double angle = 0.0);
void fillCircle(RgbImage& image, double cx, double cy, double r, uint32_t colour, double opacity = 1.0);
// A rectangle w x h centred on (cx, cy), turned by angle (radians, clockwise on screen).
void fillRotatedRect(RgbImage& image, double cx, double cy, double w, double h, double angle, uint32_t colour);
void fillRoundedRect(RgbImage& image, double x0, double y0, double x1, double y1, double radius, uint32_t colour);
void drawLine(RgbImage& image, double x0, double y0, double x1, double y1, double width, uint32_t colour,
              double opacity = 1.0);
void drawPolyline(RgbImage& image, const std::vector<Point>& points, double width, uint32_t colour);
void strokeRect(RgbImage& image, double x0, double y0, double x1, double y1, double width, uint32_t colour);
// Arrow from (x0, y0) with its head at (x1, y1).
void drawArrow(RgbImage& image, double x0, double y0, double x1, double y1, double width, uint32_t colour);

// Separable box blur, `passes` times (three come close to a Gaussian).
void blurImage(RgbImage& image, int radius, int passes);
void desaturate(RgbImage& image, double amount);
// Maps the image onto at most `most` colours (the most frequent ones, each
// other colour to its nearest), for the palette formats.
void limitColours(RgbImage& image, size_t most);

// ---- Fonts and text ------------------------------------------------------------------

enum FontFace { Sans, SansBold, Mono, kFontFaces };

// Opens the fonts; false with a message naming the missing file and its package.
bool openFonts(std::string* error);
void closeFonts();

enum Align { AlignLeft, AlignCentre, AlignRight };

struct TextBox {
    int width, height;  // of the line box
    int ascent;         // from the box's top to the baseline
};
TextBox measureText(FontFace face, int size, const std::string& text);
// One line of UTF-8 text with its line box's top at y and x at its left,
// centre or right edge. Coverage comes in steps of 1/16.
void drawText(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, int x, int y,
              Align align = AlignLeft);
// The same, turned a quarter anticlockwise (reading upwards), centred on (cx, cy).
void drawTextUp(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, int cx, int cy);
// Centres the inked part of the text (not its line box) on (cx, cy); for
// symbols such as chess pieces.
// `fill`, when given, is drawn first at the same place in fillColour: a white
// chess piece is its solid glyph in white under its outline glyph.
void drawSymbol(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, double cx,
                double cy, const std::string& fill = "", uint32_t fillColour = 0);
// Text wrapped to `width`, lines `lineStep` apart from y; returns the y below it.
int drawParagraph(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, int x, int y,
                  int width, int lineStep);

// ---- Slide furniture -----------------------------------------------------------------

// Title, optional subtitle and the accent rule below them, as on every
// content slide; returns the first free row.
int drawSlideHeading(RgbImage& image, const std::string& title, const std::string& subtitle);
// Bullet list from y; returns the y below it.
int drawBullets(RgbImage& image, const std::vector<std::string>& items, int x, int y, int width, int size);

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
enum ChessBoards { ChessGame1, ChessRandom1, ChessGame2 };
ChessPair chessPair(ChessBoards which);
Point squareCentre(int column, int row);
// A board of square x square pixel squares with its top-left at (left, top);
// labels puts the files and ranks around it.
void drawBoardAt(RgbImage& image, const ChessPosition& position, int left, int top, int square, bool labels);

// The search displays: items on a jittered grid, one of them the target.
enum SearchKind {
    SearchBarsEasy,
    SearchBarsHard,
    SearchLettersEasy,
    SearchLettersHard,
    SearchColour,
    SearchShape,
    SearchOrientation,
    SearchColourShape,
    SearchColourOrientation,
    SearchShapeOrientation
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

// ---- The pictures (deck_pictures.cpp, deck_scenes.cpp) ---------------------------------

RgbImage drawOverview();
RgbImage drawReadingPage(int version);  // 0 plain, 1 letters masked, 2 degraded
RgbImage drawTitle();
RgbImage drawHarbour();
RgbImage drawMarket();
RgbImage drawSky(int version);  // 0 the original, 1 and 2 with changes
RgbImage drawChessBoard(const ChessPosition& position);
RgbImage drawSearch(SearchKind kind);
RgbImage drawChart(int which);
RgbImage drawSearchIntro();
RgbImage drawChessIntro();
RgbImage drawClosing();

// The result charts, by file.
enum ChartId {
    ChartQuartile,
    ChartMatchMismatch,
    ChartSingleDual,
    ChartChess,
    ChartAbsEasy,
    ChartRelEasy,
    ChartAbsHard,
    ChartRelHard,
    ChartWinres1,
    ChartWinres2,
    ChartWinres3,
    ChartWinres4,
    ChartWinres5,
    ChartWinres6
};

// ---- Recordings (deck_gaze.cpp) -------------------------------------------------------

enum GazeId {
    GazeTitle,
    GazeTextNormal,
    GazeTextSmall,
    GazeHarbour,
    GazeMarket,
    GazeChessNovice,
    GazeChessExpert,
    GazeChessRandom,
    GazeBarsEasy,
    GazeBarsHard,
    GazeLettersEasy,
    GazeLettersHard
};
// The recording's text; `variant` is the one the talk replays it with (it
// sets the recorded screen).
std::string makeRecording(GazeId which, int variant);
