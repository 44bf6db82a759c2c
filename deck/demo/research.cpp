// research.cpp - the demo deck's own slides: windows for research that the
// built-in talk does not have (a soft edge, a foveated street in three
// levels, a reading window of 15 letters, a change-blindness flicker at
// 240 and 80 ms), written into its talk file at the deck's size.
#include "deck/demo/internal.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace demo {

namespace {

// A design length in whole pixels of the frame's deck, within lo and hi.
int sized(double length, int lo, int hi) { return std::clamp(int(std::lround(pixels(length))), lo, hi); }

// The reading window: 15 letters of the page wide, a line high.
constexpr int kReadingLetters = 15;
constexpr int kReadingLineHeight = 40;
// The street's levels: the sharp one's radius against the middle one's.
constexpr double kInnerRadius = 70, kMiddleRadius = 170;

std::string readingWindow() {
    // Beyond the window's limit (at 5 times the design's size) fewer letters fit.
    const int width = sized(kReadingLetters * kTextCell, 1, kMaxRows);
    return "image_a = \"text_fg.bmp\"\n"
           "image_c = \"text_bg.bmp\"\n"
           "shape = \"rectangle\"\n"
           "width = " +
           std::to_string(width) + "\nheight = " + std::to_string(sized(kReadingLineHeight, 1, kMaxRows)) +
           "\nnote = \"Reading window: 15 letters sharp, the letters beyond them masked\"\n";
}

std::string softWindow() {
    return "image_a = \"cm1_fg.bmp\"\n"
           "image_c = \"cm1_bg.bmp\"\n"
           "window = " +
           std::to_string(sized(200, 1, kMaxRows)) + "\nedge = " + std::to_string(sized(40, 1, kMaxEdge)) +
           "\nnote = \"Soft-edged window: the sharp market fades into the blurred one\"\n";
}

std::string foveatedStreet() {
    // Where the window's limit cuts the outer radius the inner one keeps its share.
    const int middle = sized(kMiddleRadius, 2, kMaxRows / 2);
    const int inner = std::min(sized(kInnerRadius, 1, kMaxRows / 2), int(middle * kInnerRadius / kMiddleRadius));
    return "levels = [{ image = \"street-1.bmp\", radius = " + std::to_string(inner) +
           ", edge = " + std::to_string(sized(16, 1, kMaxEdge)) +
           " }, { image = \"street-2.bmp\", radius = " + std::to_string(middle) +
           ", edge = " + std::to_string(sized(32, 1, kMaxEdge)) +
           " }, { image = \"street-3.bmp\" }]\n"
           "note = \"Foveated street: three levels of resolution from the gaze outwards, their borders soft\"\n";
}

std::string timedFlicker() {
    return "image_a = \"sky.bmp\"\n"
           "image_b = \"sky_fg2.bmp\"\n"
           "image_c = \"red.bmp\"\n"
           "mode = \"flicker-inverse\"\n"
           "window = " +
           std::to_string(sized(30, 1, kMaxRows)) +
           "\nflicker_ms = [240, 80, 240, 80]\n"
           "note = \"Change blindness at 240 ms images and 80 ms blanks: the change goes unseen\"\n";
}

struct OwnSlide {
    int section;
    std::string (*keys)();
};

constexpr OwnSlide kOwnSlides[] = {
    {1, readingWindow},
    {2, softWindow},
    {2, foveatedStreet},
    {3, timedFlicker},
};

}  // namespace

std::string ownSlidesText(int section) {
    std::string text;
    for (const OwnSlide& s : kOwnSlides)
        if (s.section == section) text += "\n[[section.slide]]\n" + s.keys();
    return text;
}

int ownSlideCount(int section) {
    return int(std::count_if(std::begin(kOwnSlides), std::end(kOwnSlides),
                             [&](const OwnSlide& s) { return s.section == section; }));
}

std::vector<std::string> ownSlidePictures() { return {"street-1.bmp", "street-2.bmp", "street-3.bmp"}; }

}  // namespace demo
