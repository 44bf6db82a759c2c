// menu.h - the overview slide's menu of sections: where each section's box
// lies, where a left press picks it and what its highlight leaves standing.
// The presentation's pick and highlight and the deck tool's drawing of the
// overview picture all take this one layout, so that a drawn box and the
// zone that picks it are the same pixels at any size.
#pragma once

#include "platform/platform.h"

constexpr int kMenuMaxSections = 5;

// The built-in talk's menu on its 800 x 600 screen, as described: pointer
// heights that separate sections 1 to 5, the rows of the five bands that
// the highlight leaves standing, and the highlight's fixed right and bottom
// edges (exclusive).
constexpr int kDescribedMenuWidth = 800, kDescribedMenuHeight = 600;
constexpr int kSectionPickLimits[kMenuMaxSections - 1] = {160, 300, 400, 500};
constexpr int kSectionBandEdges[kMenuMaxSections + 1] = {50, 150, 245, 390, 530, 590};
constexpr int kHighlightRight = 799;
constexpr int kHighlightBottom = 599;

// The proportions of the menu `marvido-deck overview` lays out, in pixels
// of a screen 600 high (the menu scales with the talk's height): the header
// above the boxes, the margin below them, the gap between two boxes and
// the margin at each side.
constexpr int kMenuHeader = 50;
constexpr int kMenuFoot = 10;
constexpr int kMenuGap = 8;
constexpr int kMenuSide = 40;
// How far a drawn box keeps inside a band given by its boundaries.
constexpr int kMenuBandInset = 4;

enum MenuKind {
    kMenuDescribed,  // the built-in talk at 800 x 600
    kMenuBands,      // boundaries between the sections' bands, from a talk file
    kMenuBoxes,      // a header, then one box per section, evenly
};

// One section's part of the menu, in the talk's pixels (right and bottom
// exclusive). A left press inside `pick` picks it; the highlight whitens
// everything but `kept`; the overview picture draws its box at `box`,
// which lies inside both.
struct MenuSection {
    RECT pick;
    RECT kept;
    RECT box;
};

struct MenuLayout {
    MenuKind kind;
    int width, height;  // the talk's screen the menu is laid out on
    int sections;       // 1 to kMenuMaxSections
    MenuSection section[kMenuMaxSections];
};

// The menu of `sections` sections on a talk of width x height: from
// `bandCount` boundaries when the talk gives them (bandCount >= 0), else
// the described one for the built-in talk at 800 x 600, else boxes laid
// out evenly below a header. Sections are clamped to 1 to 5.
MenuLayout menuLayout(int width, int height, int sections, const int* bands, int bandCount, bool builtIn);
// The section 1 to layout.sections that a left press at (x, y) picks; 0
// outside every zone (between boxes, above or beside them).
int menuPick(const MenuLayout& layout, int x, int y);

// The menu in force: laid out by settleMenu for the talk in force on its
// screen, read by the buttons, the keys and the highlight.
extern MenuLayout talkMenu;
// The menu of the talk in force when its screen is width x height: its
// bands when it gives them, else as menuLayout lays it out.
MenuLayout menuOfTalk(int width, int height);
// Lays out talkMenu for the talk in force: on its own size (talkScreenSize,
// slides.h), else the built-in talk's 800 x 600 or a talk file's screen of
// width x height.
void settleMenu(int width, int height);
