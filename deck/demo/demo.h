// demo.h - the demo deck: every file the built-in talk names, drawn and
// generated here, and the overview picture in a form other talks can reuse.
#pragma once

#include "deck/demo/draw.h"
#include "slides/slides.h"

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

// The design the demo deck's pictures are laid out on: a deck of this size
// is the built-in talk's own, and a deck of another size draws them afresh
// at its size (frame, draw.h).
constexpr int kDeckWidth = 800;
constexpr int kDeckHeight = 600;

struct DeckFile {
    std::string name;
    bool isRecording;  // a gaze recording; otherwise a bitmap
};

// The files of the built-in talk, each once, in the order the talk first
// uses them, then the pictures of the deck's own slides.
std::vector<DeckFile> deckFiles();

// The demo deck's own slides, beyond the built-in talk, in its talk file:
// windows for research (a soft edge, levels, a reading window, the
// flicker's own timing), after the last slide of the sections they belong
// to. Their [[section.slide]] tables for a section (1 to 5; "" for a
// section without any), sized for demo::frame's deck, and how many there are.
std::string ownSlidesText(int section);
int ownSlideCount(int section);
// The pictures they need beyond the built-in talk's.
std::vector<std::string> ownSlidePictures();

// The bytes of one of the deck's files; the same version gives the same
// bytes. Bitmaps need the fonts open (openFonts). False with a message when
// the demo has no such file or its picture does not fit its BMP format.
bool fileBytes(const std::string& name, std::vector<uint8_t>* bytes, std::string* error);

// What the built-in talk's slide shows, in a few words, for the slide map;
// "" for a slide that does not name the picture the text describes (a slide
// of another talk).
std::string slideNote(int section, int slide, const SlideSpec& row);

// ---- The overview --------------------------------------------------------------------

// The section menu has one box per section of the talk after the title section.
constexpr int kOverviewSections = 5;

struct OverviewSection {
    std::string title;
    std::string subtitle;
};
struct OverviewText {
    std::string heading;  // top left, above the first section
    std::string caption;  // top right
    OverviewSection sections[kOverviewSections];
    // Sections from this one on have no box: their bands stay white.
    int sectionCount = kOverviewSections;
};
// The demo talk's own texts.
OverviewText demoOverviewText();

// Where a section's box is drawn, in the design's coordinates.
struct MenuBox {
    double left, top, right, bottom;
};
// The demo deck's: those of the built-in talk's menu (slides/menu.h).
std::vector<MenuBox> demoMenuBoxes();

// The overview slide that serves as the section menu, a box for each
// section where the menu's layout puts it (inside both the zone that a left
// press picks it in and what its highlight leaves standing), on the frame's
// design. Texts too long for their place are set smaller, then cut with an
// ellipsis. Needs the fonts open.
RgbImage drawOverview(const OverviewText& text, const std::vector<MenuBox>& boxes);

}  // namespace demo
