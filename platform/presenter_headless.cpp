// presenter_headless.cpp - the presenter's window on the headless backend:
// nothing is drawn; the frames it is given are kept for tests.
#include "headless.h"

#include <new>

namespace {

// More frames than a test looks at are not kept.
constexpr size_t kMaxKeptFrames = 10000;

struct HeadlessPresenter {
    bool unavailable;
    bool open;
    std::vector<HeadlessPresenterShow> shows;
};
HeadlessPresenter presenter;

}  // namespace

bool presenterViewOpen(const char*, int, int, char* problem, size_t size) {
    if (presenter.unavailable) {
        std::snprintf(problem, size, "no presenter's window on this display (a test said so)");
        return false;
    }
    presenter.open = true;
    presenter.shows.clear();
    return true;
}

void presenterViewShow(const PresenterFrame& frame) {
    if (!presenter.open || presenter.shows.size() >= kMaxKeptFrames) return;
    presenter.shows.push_back({headlessTime(), frame});
}

void presenterViewClose() { presenter.open = false; }

void headlessSetPresenterAvailable(bool available) { presenter.unavailable = !available; }

bool headlessPresenterOpen() { return presenter.open; }

const std::vector<HeadlessPresenterShow>& headlessPresenterShows() { return presenter.shows; }

void headlessPresenterReset() { presenter = HeadlessPresenter(); }
