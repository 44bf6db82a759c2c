// draw.h - drawing on an RgbImage for the demo deck and for commands that
// draw in its style: anti-aliased shapes, blur and colour reduction, text
// with the DejaVu fonts, the talk's colours and a content slide's heading.
#pragma once

#include "deck/bmp_writer/bmp_writer.h"

#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace demo {

constexpr double kPi = std::numbers::pi;

// ---- The frame ------------------------------------------------------------------------

// A picture is laid out on a design (the demo deck's: 800 x 600) and drawn
// afresh at its own size: the design scaled by `scale` and centred, its
// pixel (x, y) at (left + scale * x, top + scale * y). Rectangles and
// gradients that reach the design's edges carry on to the picture's, so
// that backgrounds fill a picture of another aspect; shapes stay where the
// design has them. Every drawing call below takes design coordinates and
// lengths, unless it says pixels.
struct Frame {
    int width, height;              // the picture's pixels
    int designWidth, designHeight;  // the design's
    double scale, left, top;
};
// The design scaled to fit the picture whole.
Frame frameFor(int width, int height, int designWidth, int designHeight);
// The frame drawing is done in; the demo deck's 800 x 600 at first.
extern Frame frame;

// A picture of the frame's size, filled.
RgbImage frameImage(uint32_t colour);
// A design coordinate in pixels, and a pixel's design coordinate.
double pixelX(double x);
double pixelY(double y);
double designX(double px);
double designY(double py);
// The pixel column (row) at which design coordinate x (y) starts: 0 at or
// before the design's first, the picture's width (height) at or past its
// last.
int columnAt(double x);
int rowAt(double y);
// A design length in pixels, and a font size or radius in whole pixels (at
// least 1).
double pixels(double length);
int wholePixels(double length);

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

// ---- Shapes ---------------------------------------------------------------------------

struct Point {
    double x, y;
};

// Pixels, not design coordinates.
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

// ---- Whole images ---------------------------------------------------------------------

// Separable box blur of the radius (design pixels), `passes` times (three
// come close to a Gaussian).
void blurImage(RgbImage& image, int radius, int passes);
void desaturate(RgbImage& image, double amount);
// Maps the image onto at most `most` colours (the most frequent ones, each
// other colour to its nearest), for the palette formats.
void limitColours(RgbImage& image, size_t most);

// ---- Fonts and text ------------------------------------------------------------------

enum FontFace { kFontSans, kFontSansBold, kFontMono, kFontFaces };

// Opens the fonts, which every drawing of text needs; false with a message
// naming the missing file and its package.
bool openFonts(std::string* error);
void closeFonts();

enum Align { kAlignLeft, kAlignCentre, kAlignRight };

// Sizes are the design's; text is set at the frame's scale of them.
struct TextBox {
    int width, height;  // of the line box
    int ascent;         // from the box's top to the baseline
};
TextBox measureText(FontFace face, int size, const std::string& text);
// One line of UTF-8 text with its line box's top at y and x at its left,
// centre or right edge. Coverage comes in steps of 1/16.
void drawText(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, int x, int y,
              Align align = kAlignLeft);
// The same, turned a quarter anticlockwise (reading upwards), centred on (cx, cy).
void drawTextUp(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, int cx, int cy);
// Centres the inked part of the text (not its line box) on (cx, cy); for
// symbols such as chess pieces.
// `fill`, when given, is drawn first at the same place in fillColour: a white
// chess piece is its solid glyph in white under its outline glyph.
void drawSymbol(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, double cx,
                double cy, const std::string& fill = "", uint32_t fillColour = 0);
// One line of text made to fit in `width` pixels: at `size` when it fits,
// else at the largest size down to `minSize` at which it does, else cut
// after whole characters and ended with an ellipsis at `minSize`.
struct FittedText {
    std::string text;
    int size;
};
FittedText fitText(FontFace face, int size, int minSize, const std::string& text, int width);
// Text wrapped to `width`, lines `lineStep` apart from y; returns the y below it.
int drawParagraph(RgbImage& image, FontFace face, int size, uint32_t colour, const std::string& text, int x, int y,
                  int width, int lineStep);

// ---- Slide furniture -----------------------------------------------------------------

// Title, optional subtitle and the accent rule below them, as on every
// content slide; returns the first free row.
int drawSlideHeading(RgbImage& image, const std::string& title, const std::string& subtitle);
// Bullet list from y; returns the y below it.
int drawBullets(RgbImage& image, const std::vector<std::string>& items, int x, int y, int width, int size);

}  // namespace demo
