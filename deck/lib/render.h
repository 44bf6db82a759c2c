// render.h - what the screen shows on a slide, rendered by the presentation's
// own code on the headless backend.
#pragma once

#include "platform/core.h"
#include "slides/slides.h"

#include <cstdint>
#include <string>
#include <vector>

struct SlideView {
    SlideRef slide;
    int gazeX, gazeY;   // the pointer, in place before the slide is shown
    int width, height;  // the screen
    bool highlight;     // overview slide: as during the section highlight
};

// Runs the presentation in `folder` on a headless screen, shows the slide as
// a button would, and calls `look` after every frame tick with the time
// since the slide was shown and the screen (with the highlight painted over
// it when asked), until `look` returns false or `untilMs` has passed. False
// when the presentation ended before.
bool watchSlide(const SlideView& view, const std::string& folder, uint32_t untilMs,
                bool (*look)(uint32_t ms, const Surface& screen, void* context), void* context);

// The screen `atMs` after the slide was shown, as 0x00RRGGBB pixels, top row
// first; empty when the slide could not be shown.
std::vector<uint32_t> renderSlide(const SlideView& view, const std::string& folder, uint32_t atMs);
