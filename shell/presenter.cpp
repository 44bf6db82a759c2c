// presenter.cpp - what the presenter sees besides the talk: a line on
// stdout at each slide (--notes), and the presenter's window (--presenter),
// filled in the loop's idle time.
#include "shell/shell.h"

#include "platform/presenter.h"
#include "recording/gaze_log.h"
#include "recording/live_gaze.h"
#include "shell/options.h"
#include "slides/slides.h"
#include "slides/talk.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <system_error>

namespace {

// The all-zero value means closed. Program start, openPresenter and closePresenter put the record
// in that state, and the other functions test open before they use the rest.
struct Presenter {
    bool open;
    uint32_t startedAt;  // the talk's start, for the time it has taken
    bool shown;          // a frame has been shown
    // Tick count of the last fill. It counts only while shown is true: slideShown clears shown and
    // leaves this value as it was.
    uint32_t shownAt;
};
Presenter presenter;

// Text on one line: every run of spaces and control characters (a note's
// line breaks and tabs) as one space, none at the ends.
std::string oneLine(const char* text) {
    std::string out;
    // A gap is only remembered here and written before the next visible character, so one at the
    // end is dropped, and the test for empty output drops one at the start: " a\n\tb " becomes "a
    // b".
    bool space = false;
    // Read as unsigned, since bytes above 0x7F could be negative as plain char and would then
    // count as spaces.
    for (const unsigned char* p = (const unsigned char*)text; *p; ++p) {
        if (*p <= ' ' || *p == 0x7F) {
            space = true;
            continue;
        }
        if (space && !out.empty()) out += ' ';
        out += char(*p);
        space = false;
    }
    return out;
}

std::string slideText(int section, int slide) { return std::to_string(section) + "." + std::to_string(slide); }

// What a slide is part of, as the presenter reads it.
std::string partOf(int section, int slide) {
    if (section == kTitleSlide.section && slide == kTitleSlide.slide) return "Title";
    if (section == kOverviewSlide.section && slide == kOverviewSlide.slide) return "Overview: the menu of sections";
    return oneLine(talkSectionName(section));
}

// Hours, minutes and seconds.
std::string duration(uint32_t ms) {
    // Whole seconds, the rest cut off: 3725000 ms is 3725 s, shown as 1:02:05. The hours are not
    // padded.
    uint32_t s = ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%u:%02u:%02u", s / 3600, s / 60 % 60, s % 60);
    return text;
}

std::string timeOfDay() {
    std::time_t now = std::time(nullptr);
    char text[32] = "";
    // When the local time cannot be had, the text stays empty.
    if (const std::tm* t = std::localtime(&now)) std::strftime(text, sizeof text, "%H:%M:%S", t);
    return text;
}

std::string trackerLine(uint32_t now) {
    if (!liveGaze.open) return "No eye tracker: the gaze is the mouse";
    char source[kGazeHostSize + 32];
    describeGazeSource(liveGaze.source, source, sizeof source);
    LiveGazeStatus s = liveGazeStatus(now);
    // UDP has no connection to report, so the line speaks of listening instead.
    bool udp = liveGaze.source.protocol == kGazeUdp;
    const char* state = s.state == kTrackerLive      ? "live"
                        : s.state == kTrackerWaiting ? "nothing has come yet"
                        : s.state == kTrackerQuiet   ? "quiet (the gaze is the mouse)"
                        : s.state == kTrackerLost    ? "lost (the gaze is the mouse)"
                                                     : "off";
    std::string line = std::string("Tracker ") + source + ": " + state + ", " +
                       (s.connected ? (udp ? "listening" : "connected") : (udp ? "not listening" : "not connected")) +
                       ", " + std::to_string(s.samplesPerSecond) + " samples/s";
    // UINT32_MAX stands for no sample age to tell, and the line then ends at the rate.
    if (s.sampleAgeMs != UINT32_MAX) line += ", the last " + std::to_string(s.sampleAgeMs) + " ms ago";
    return line;
}

std::string statusLine() {
    // A blank screen comes before a number being typed, so only one of the two is told.
    if (talkKeys.blank)
        return talkKeys.blank == kBlankBlack ? "Black screen: B or . brings the slide back"
                                             : "White screen: W or , brings the slide back";
    if (talkKeys.typed[0]) return std::string("Going to ") + talkKeys.typed + " (Enter)";
    return "";
}

// Text too long for the field is cut, and the result is still terminated. The text goes through
// "%s", so a percent sign in a note stays plain text.
void copy(char* to, size_t size, const std::string& text) { std::snprintf(to, size, "%s", text.c_str()); }

}  // namespace

SlideRef slideAfter() {
    if (currentSection == kOverviewSlide.section && currentSlide == kOverviewSlide.slide) {
        int section = nextSection();
        // Section -1 makes presenterIdle leave the next slide's field empty.
        return section < talkSectionCount() ? SlideRef{section, 1} : SlideRef{-1, 0};
    }
    // With 9 slides in the section, slide 8 leads to 9, and slide 9 leads back to the overview.
    if (currentSlide + 1 <= talkSlideCount(currentSection)) return {currentSection, currentSlide + 1};
    return kOverviewSlide;
}

void slideShown() {
    // WM_DESTROY clears the handle, so a step that ended the talk logs and prints nothing.
    if (!shell.mainWindow) return;
    // A new visit of the live gaze's log, on the slide's own clock.
    gazeLogSlideShown(currentSection, currentSlide, flicker.slideStartTime, GetTickCount());
    if (startOptions.notes) {
        // Tab-separated: number, section's name, note.
        std::printf("%s\t%s\t%s\n", slideText(currentSection, currentSlide).c_str(),
                    oneLine(talkSectionName(currentSection)).c_str(),
                    oneLine(slideNote(currentSection, currentSlide)).c_str());
        // Output to a pipe is otherwise held back in a buffer, and a reader there would get the
        // line late.
        std::fflush(stdout);
    }
    // The next frame comes at once.
    presenter.shown = false;
}

void openPresenter() {
    presenter = Presenter();
    presenter.startedAt = GetTickCount();
    std::error_code ec;
    // With the error code a failure does not throw but gives an empty path.
    std::string deck = std::filesystem::current_path(ec).string();
    char problem[kPresenterLineSize + 64];
    // The size comes from shell.screenRect, so openPresentation must have run before.
    if (!presenterViewOpen(deck.c_str(), shell.screenRect.right, shell.screenRect.bottom, problem, sizeof problem)) {
        // The talk goes on without it.
        std::fprintf(stderr, "marvido: no presenter's window: %s\n", problem);
        return;
    }
    // Set only on success. While it is false, presenterIdle and closePresenter leave the view
    // alone and presenterDueIn gives none.
    presenter.open = true;
}

void presenterIdle(uint32_t now) {
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    if (!presenter.open || (presenter.shown && now - presenter.shownAt < kPresenterUpdateMs)) return;
    presenter.shown = true;
    presenter.shownAt = now;
    static PresenterFrame frame;
    // The frame is static, so it is emptied first. Otherwise a field not written this time, such
    // as next, would keep its earlier text.
    frame = PresenterFrame();
    copy(frame.slide, sizeof frame.slide, slideText(currentSection, currentSlide));
    copy(frame.section, sizeof frame.section, partOf(currentSection, currentSlide));
    copy(frame.note, sizeof frame.note, slideNote(currentSection, currentSlide));
    SlideRef next = slideAfter();
    if (next.section >= 0) copy(frame.next, sizeof frame.next, slideText(next.section, next.slide));
    copy(frame.status, sizeof frame.status, statusLine());
    copy(frame.elapsed, sizeof frame.elapsed, duration(now - presenter.startedAt));
    copy(frame.clock, sizeof frame.clock, timeOfDay());
    copy(frame.tracker, sizeof frame.tracker, trackerLine(now));
    presenterViewShow(frame);
}

std::optional<uint32_t> presenterDueIn(uint32_t now) {
    if (!presenter.open) return std::nullopt;
    uint32_t since = now - presenter.shownAt;
    // The same test as in presenterIdle, so the loop wakes when a fill will really happen. A fill
    // 30 ms ago gives 70.
    if (!presenter.shown || since >= kPresenterUpdateMs) return 0;
    return kPresenterUpdateMs - since;
}

void closePresenter() {
    if (presenter.open) presenterViewClose();
    // Back to closed, so a second call does not close the view again.
    presenter = Presenter();
}
