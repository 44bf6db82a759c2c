// render.cpp - steering the presentation from inside its own loop, on the
// headless backend, to watch one slide.
#include "deck/lib/render.h"

#include "platform/headless.h"
#include "shell/shell.h"

#include <filesystem>

namespace {

struct Watch {
    SlideView view;
    uint32_t untilMs;
    bool (*look)(uint32_t, const Surface&, void*);
    void* context;
    bool shown;
    bool done;
    uint32_t shownAt;
    uint64_t ticksSeen;
};
Watch watch;

// Called at the start of every PeekMessageA, that is right after the frame
// tick of the pass before.
void steer(void*) {
    if (!shell.mainWindow || watch.done) return;
    if (!watch.shown) {
        if (headlessTime() < 2) return;  // the pointer's move has been handled
        currentSection = watch.view.slide.section;
        currentSlide = watch.view.slide.slide;
        showSlide();
        watch.shownAt = headlessTime();
        watch.ticksSeen = shell.frameTicks;
        watch.shown = true;
        return;
    }
    if (shell.frameTicks == watch.ticksSeen) return;
    watch.ticksSeen = shell.frameTicks;
    uint32_t ms = headlessTime() - watch.shownAt;
    if (watch.view.highlight) highlightSectionBand(menuPick(talkMenu, shell.mouseX, shell.mouseY));
    if (!watch.look(ms, *headlessScreen(), watch.context) || ms >= watch.untilMs) {
        watch.done = true;
        headlessCloseRequest(headlessTime());
    }
}

}  // namespace

bool watchSlide(const SlideView& view, const std::string& folder, uint32_t untilMs,
                bool (*look)(uint32_t, const Surface&, void*), void* context) {
    std::error_code ec;
    std::filesystem::path previous = std::filesystem::current_path(ec);
    if (ec) return false;
    std::filesystem::current_path(folder, ec);
    if (ec) return false;
    watch = Watch{view, untilMs, look, context, false, false, 0, 0};
    headlessReset();
    headlessSetScreenSize(view.width, view.height);
    // One millisecond a pass: one frame tick a millisecond, as on a fast machine.
    headlessSetPollStep(1);
    headlessMouseMove(1, view.gazeX, view.gazeY);
    headlessSetPollHook(steer, nullptr);
    WinMain(nullptr, nullptr, nullptr, SW_SHOW);
    headlessSetPollHook(nullptr, nullptr);
    // The canvases and the recording are left by the close request.
    closePresentation();
    std::filesystem::current_path(previous, ec);
    return watch.done;
}

std::vector<uint32_t> renderSlide(const SlideView& view, const std::string& folder, uint32_t atMs) {
    struct Picture {
        uint32_t atMs;
        std::vector<uint32_t> pixels;
    } picture = {atMs, {}};
    auto take = [](uint32_t ms, const Surface& s, void* context) {
        Picture& p = *(Picture*)context;
        if (ms < p.atMs) return true;
        p.pixels.resize(size_t(s.width) * size_t(s.height));
        for (int y = 0; y < s.height; ++y)
            for (int x = 0; x < s.width; ++x)
                p.pixels[size_t(y) * size_t(s.width) + size_t(x)] = s.pixels[size_t(y) * s.stride + x];
        return false;
    };
    if (!watchSlide(view, folder, atMs, take, &picture)) return {};
    return picture.pixels;
}
