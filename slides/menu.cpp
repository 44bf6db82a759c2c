// menu.cpp - the overview slide's menu of sections, laid out once for the
// pick, the highlight and the overview picture.
#include "slides/menu.h"

#include "slides/slides.h"
#include "slides/talk.h"

#include <algorithm>
#include <cmath>

MenuLayout talkMenu;

namespace {

// Beyond every pointer position: mouse coordinates are 16-bit words.
constexpr LONG kBeyond = 65536;

// A length of the 600-high layout on a talk `height` pixels high.
LONG scaled(int units, int height) { return LONG(std::lround(double(units) * height / kDescribedMenuHeight)); }

void describedLayout(MenuLayout& m) {
    for (int s = 0; s < m.sections; ++s) {
        MenuSection& e = m.section[s];
        LONG top = s > 0 ? kSectionPickLimits[s - 1] : 0;
        LONG bottom = s < kMenuMaxSections - 1 ? kSectionPickLimits[s] : kBeyond;
        e.pick = {0, top, kBeyond, bottom};
        e.kept = {0, kSectionBandEdges[s], kHighlightRight, kSectionBandEdges[s + 1]};
        // The box lies inside both, so that a press anywhere on it picks
        // the section drawn there.
        LONG y0 = std::max(e.kept.top, e.pick.top), y1 = std::min(e.kept.bottom, e.pick.bottom);
        e.box = {kMenuSide, y0 + kMenuBandInset, kDescribedMenuWidth - kMenuSide, y1 - kMenuBandInset};
    }
}

void bandLayout(MenuLayout& m, const int* bands) {
    const LONG header = scaled(kMenuHeader, m.height), foot = m.height - scaled(kMenuFoot, m.height);
    const LONG inset = scaled(kMenuBandInset, m.height), side = scaled(kMenuSide, m.height);
    for (int s = 0; s < m.sections; ++s) {
        MenuSection& e = m.section[s];
        LONG top = s > 0 ? bands[s - 1] : 0;
        LONG bottom = s < m.sections - 1 ? bands[s] : kBeyond;
        e.pick = {0, top, kBeyond, bottom};
        e.kept = e.pick;
        e.box = {side, std::max(top, header) + inset, m.width - side, std::min(bottom, foot) - inset};
    }
}

void boxLayout(MenuLayout& m) {
    const double header = double(scaled(kMenuHeader, m.height)), foot = double(scaled(kMenuFoot, m.height));
    const double slot = (m.height - header - foot) / m.sections;
    const LONG halfGap = scaled(kMenuGap, m.height) / 2, side = scaled(kMenuSide, m.height);
    for (int s = 0; s < m.sections; ++s) {
        MenuSection& e = m.section[s];
        LONG top = LONG(std::lround(header + slot * s)) + halfGap;
        LONG bottom = LONG(std::lround(header + slot * (s + 1))) - halfGap;
        e.box = {side, top, m.width - side, bottom};
        e.pick = e.kept = e.box;
    }
}

}  // namespace

MenuLayout menuLayout(int width, int height, int sections, const int* bands, int bandCount, bool builtIn) {
    MenuLayout m = {};
    m.width = width;
    m.height = height;
    m.sections = std::clamp(sections, 1, kMenuMaxSections);
    if (bands && bandCount == m.sections - 1) {
        m.kind = kMenuBands;
        bandLayout(m, bands);
    } else if (builtIn && m.sections == kMenuMaxSections && width == kDescribedMenuWidth &&
               height == kDescribedMenuHeight) {
        m.kind = kMenuDescribed;
        describedLayout(m);
    } else {
        m.kind = kMenuBoxes;
        boxLayout(m);
    }
    return m;
}

int menuPick(const MenuLayout& layout, int x, int y) {
    for (int s = 0; s < layout.sections; ++s) {
        const RECT& r = layout.section[s].pick;
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return s + 1;
    }
    return 0;
}

void settleMenu(int width, int height) {
    int talkWidth = 0, talkHeight = 0;
    talkScreenSize(&talkWidth, &talkHeight);
    // Without a size of its own the built-in talk is that of its 800 x 600
    // pictures; a talk file's is the screen's.
    if (talkWidth <= 0 || talkHeight <= 0) {
        talkWidth = loadedTalk.inForce ? width : kDescribedMenuWidth;
        talkHeight = loadedTalk.inForce ? height : kDescribedMenuHeight;
    }
    talkMenu = menuOfTalk(talkWidth, talkHeight);
}

MenuLayout menuOfTalk(int width, int height) {
    const bool bands = loadedTalk.inForce && loadedTalk.bandCount >= 0;
    return menuLayout(width, height, talkSectionCount() - 1, bands ? loadedTalk.bands : nullptr,
                      bands ? loadedTalk.bandCount : -1, !loadedTalk.inForce);
}
