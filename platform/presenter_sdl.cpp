// presenter_sdl.cpp - the presenter's window on SDL: on the first display
// the talk is not on, full screen there, or else a window of its own for a
// rehearsal. Text with SDL_ttf in DejaVu Sans; the next slide's picture is
// what marvido-deck shot renders of it, in a process of its own (so that
// nothing of the talk's state is touched, and the talk's loop never waits
// for it), read back with SDL_image once it is there.
//
// Only the fields of a frame that changed are drawn and handed to the
// display; a second changes the clocks' two lines and nothing else.
#include "presenter.h"

#include "core.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

constexpr const char* kFontRegular = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kFontBold = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
// A rehearsal's window, at most this part of the display.
constexpr int kRehearsalWidth = 1024, kRehearsalHeight = 640;
constexpr int kPathSize = 4096;
// The render's process is given the processor after the talk.
constexpr int kRenderNice = 10;
// A next slide is rendered once it has stood this long: clicking through
// slides renders only where the presenter stops.
constexpr Uint32 kRenderSettleMs = 250;

constexpr SDL_Color kText = {235, 235, 235, 255};
constexpr SDL_Color kDim = {150, 150, 150, 255};
constexpr SDL_Color kAlert = {255, 200, 60, 255};
constexpr Uint8 kBackground = 0x20;

// The fields of the window, each drawn on its own.
enum Field { kHeading, kStatus, kNote, kNextLabel, kPicture, kElapsed, kClock, kTracker, kFieldCount };

struct View {
    bool open;
    bool hidden;  // closed by the presenter: the talk goes on without it
    SDL_Window* window;
    Uint32 windowId;
    bool layoutDue;  // the window's size changed: fonts and fields anew
    bool wholeDue;   // every field is to be drawn (first, exposed, resized)
    int width, height;
    TTF_Font* heading;
    TTF_Font* text;
    TTF_Font* large;
    TTF_Font* small;
    SDL_Rect fields[kFieldCount];
    PresenterFrame shown;

    // The next slide's picture.
    char deck[kPathSize];
    char deckTool[kPathSize];  // "" when there is none
    char scratch[kPathSize];   // a folder of our own for the renders
    int talkWidth, talkHeight;
    char pictureOf[kPresenterSlideSize];  // the slide `picture` shows, "" for none
    SDL_Surface* picture;                 // scaled to the picture's field
    char pictureText[kPresenterLineSize]; // in its place while there is none
    pid_t render;                         // the render under way, 0 for none
    char renderOf[kPresenterSlideSize];
    char wanted[kPresenterSlideSize];  // the next slide since wantedSince ("-": none)
    Uint32 wantedSince;
    bool pictureDue;
};
View view;

void setProblem(char* problem, size_t size, const std::string& text) { std::snprintf(problem, size, "%s", text.c_str()); }

// marvido-deck beside this program, else on PATH; "" when it is nowhere.
void findDeckTool(char* out, size_t size) {
    out[0] = '\0';
    char self[kPathSize];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n > 0) {
        self[n] = '\0';
        if (char* slash = std::strrchr(self, '/')) {
            *slash = '\0';
            std::string beside = std::string(self) + "/marvido-deck";
            if (access(beside.c_str(), X_OK) == 0) {
                std::snprintf(out, size, "%s", beside.c_str());
                return;
            }
        }
    }
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "";
    size_t start = 0;
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string candidate = dirs.substr(start, end - start) + "/marvido-deck";
        if (end > start && access(candidate.c_str(), X_OK) == 0) {
            std::snprintf(out, size, "%s", candidate.c_str());
            return;
        }
        start = end + 1;
    }
}

std::string scratchFile(const char* slide, const char* ending) {
    return std::string(view.scratch) + "/" + slide + ending;
}

// Ends a render under way and forgets it.
void endRender() {
    if (view.render > 0) {
        kill(view.render, SIGTERM);
        waitpid(view.render, nullptr, 0);
    }
    view.render = 0;
}

void removeScratch() {
    if (!view.scratch[0]) return;
    if (DIR* d = opendir(view.scratch)) {
        while (dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                unlink((std::string(view.scratch) + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(view.scratch);
    view.scratch[0] = '\0';
}

// At any way out, a signal's too: no render left running, no files left.
void atExit() {
    endRender();
    removeScratch();
}

void closeFonts() {
    for (TTF_Font** f : {&view.heading, &view.text, &view.large, &view.small}) {
        if (*f) TTF_CloseFont(*f);
        *f = nullptr;
    }
}

// Fonts by the window's height, and where each field lies.
bool layOut(char* problem, size_t size) {
    SDL_GetWindowSize(view.window, &view.width, &view.height);
    int w = view.width, h = view.height;
    closeFonts();
    view.heading = TTF_OpenFont(kFontBold, std::max(12, h / 16));
    view.text = TTF_OpenFont(kFontRegular, std::max(10, h / 30));
    view.large = TTF_OpenFont(kFontBold, std::max(12, h / 13));
    view.small = TTF_OpenFont(kFontRegular, std::max(9, h / 42));
    if (!view.heading || !view.text || !view.large || !view.small) {
        setProblem(problem, size,
                   std::string("cannot open the font ") + kFontRegular + " (" + TTF_GetError() +
                       "): install the Debian package fonts-dejavu-core");
        return false;
    }
    int m = std::max(8, h / 40);
    int headingH = TTF_FontLineSkip(view.heading), textH = TTF_FontLineSkip(view.text);
    int largeH = TTF_FontLineSkip(view.large), smallH = TTF_FontLineSkip(view.small);
    int split = w * 11 / 20;
    int bottom = h - m - smallH - m / 2 - largeH;
    view.fields[kHeading] = {m, m, w - 2 * m, headingH};
    view.fields[kStatus] = {m, m + headingH, w - 2 * m, textH};
    int top = m + headingH + textH + m;
    view.fields[kNote] = {m, top, split - 2 * m, std::max(0, bottom - m - top)};
    view.fields[kNextLabel] = {split, top, w - split - m, textH};
    // The picture keeps the talk's shape within its column.
    int pw = w - split - m, ph = std::max(0, bottom - m - top - textH);
    if (view.talkWidth > 0 && view.talkHeight > 0) {
        if (int64_t(pw) * view.talkHeight > int64_t(ph) * view.talkWidth)
            pw = int(int64_t(ph) * view.talkWidth / view.talkHeight);
        else
            ph = int(int64_t(pw) * view.talkHeight / view.talkWidth);
    }
    view.fields[kPicture] = {split, top + textH, std::max(1, pw), std::max(1, ph)};
    view.fields[kElapsed] = {m, bottom, split - 2 * m, largeH};
    view.fields[kClock] = {split, bottom, w - split - m, largeH};
    view.fields[kTracker] = {m, bottom + largeH + m / 2, w - 2 * m, smallH};
    view.layoutDue = false;
    view.wholeDue = true;
    // The picture is scaled to its field again.
    if (view.picture) SDL_FreeSurface(view.picture);
    view.picture = nullptr;
    view.pictureOf[0] = '\0';
    view.wanted[0] = '\0';
    return true;
}

// The window's events, seen as SDL queues them (the backend takes them
// from the queue and leaves those of this window alone).
int watchEvents(void*, SDL_Event* e) {
    if (e->type != SDL_WINDOWEVENT || e->window.windowID != view.windowId) return 0;
    switch (e->window.event) {
    case SDL_WINDOWEVENT_EXPOSED: view.wholeDue = true; break;
    case SDL_WINDOWEVENT_SIZE_CHANGED: view.layoutDue = true; break;
    case SDL_WINDOWEVENT_CLOSE: view.hidden = true; break;
    }
    return 0;
}

void fillField(SDL_Surface* target, const SDL_Rect& r) {
    SDL_FillRect(target, &r, SDL_MapRGB(target->format, kBackground, kBackground, kBackground));
}

// Text in the field, cut at its edges; wrapped to its width when asked.
void drawText(SDL_Surface* target, const SDL_Rect& r, TTF_Font* font, const char* text, SDL_Color colour, bool wrap,
              bool right = false) {
    fillField(target, r);
    if (!text[0]) return;
    SDL_Surface* s = wrap ? TTF_RenderUTF8_Blended_Wrapped(font, text, colour, Uint32(std::max(1, r.w)))
                          : TTF_RenderUTF8_Blended(font, text, colour);
    if (!s) return;
    SDL_Rect from = {0, 0, std::min(s->w, r.w), std::min(s->h, r.h)};
    SDL_Rect to = {right ? r.x + r.w - from.w : r.x, r.y, from.w, from.h};
    SDL_BlitSurface(s, &from, target, &to);
    SDL_FreeSurface(s);
}

// The render's PNG scaled into the picture's field; false when it cannot be read.
bool takePicture(const char* slide, const std::string& file, SDL_Surface* target) {
    SDL_Surface* png = IMG_Load(file.c_str());
    if (!png) return false;
    SDL_Surface* converted = SDL_ConvertSurface(png, target->format, 0);
    SDL_FreeSurface(png);
    if (!converted) return false;
    const SDL_Rect& r = view.fields[kPicture];
    SDL_Surface* scaled = SDL_CreateRGBSurfaceWithFormat(0, r.w, r.h, 32, target->format->format);
    bool ok = scaled && SDL_SoftStretchLinear(converted, nullptr, scaled, nullptr) == 0;
    if (scaled && !ok) ok = SDL_BlitScaled(converted, nullptr, scaled, nullptr) == 0;
    SDL_FreeSurface(converted);
    if (!ok) {
        if (scaled) SDL_FreeSurface(scaled);
        return false;
    }
    if (view.picture) SDL_FreeSurface(view.picture);
    view.picture = scaled;
    std::snprintf(view.pictureOf, sizeof view.pictureOf, "%s", slide);
    view.pictureDue = true;
    return true;
}

// The first line of what a render said on stderr, for the picture's place.
void sayRenderFailed(const char* slide) {
    std::string said;
    if (FILE* f = std::fopen(scratchFile(slide, ".err").c_str(), "r")) {
        char line[kPresenterLineSize];
        if (std::fgets(line, sizeof line, f)) said = line;
        std::fclose(f);
    }
    while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
    std::snprintf(view.pictureText, sizeof view.pictureText, "No picture of %s: %s", slide,
                  said.empty() ? "marvido-deck shot failed" : said.c_str());
    std::snprintf(view.pictureOf, sizeof view.pictureOf, "%s", slide);
    view.pictureDue = true;
}

void startRender(const char* slide) {
    std::string out = scratchFile(slide, ".png"), err = scratchFile(slide, ".err");
    std::string size = std::to_string(view.talkWidth) + "x" + std::to_string(view.talkHeight);
    const char* argv[] = {view.deckTool, "shot", slide, "--deck", view.deck, "--size", size.c_str(), out.c_str(),
                          nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    int failed = posix_spawn(&pid, view.deckTool, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed) {
        setProblem(view.pictureText, sizeof view.pictureText,
                   std::string("No picture of ") + slide + ": cannot run " + view.deckTool + ": " + std::strerror(failed));
        std::snprintf(view.pictureOf, sizeof view.pictureOf, "%s", slide);
        view.pictureDue = true;
        return;
    }
    setpriority(PRIO_PROCESS, id_t(pid), kRenderNice);
    view.render = pid;
    std::snprintf(view.renderOf, sizeof view.renderOf, "%s", slide);
    std::snprintf(view.pictureText, sizeof view.pictureText, "Rendering %s ...", slide);
    view.pictureDue = true;
}

// A render that has ended is taken; the next slide's picture is asked for
// when it is not the one shown.
void followNextSlide(const char* next, SDL_Surface* target) {
    if (view.render > 0) {
        int status = 0;
        if (waitpid(view.render, &status, WNOHANG) != view.render) return;
        view.render = 0;
        bool done = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (!std::strcmp(view.renderOf, next)) {
            if (!done || !takePicture(next, scratchFile(next, ".png"), target)) sayRenderFailed(next);
            return;
        }
    }
    // No slide follows (a band of the menu the talk has no section for).
    const char* wanted = next[0] ? next : "-";
    if (!std::strcmp(view.pictureOf, wanted)) return;
    if (std::strcmp(view.wanted, wanted)) {
        std::snprintf(view.wanted, sizeof view.wanted, "%s", wanted);
        view.wantedSince = SDL_GetTicks();
        if (view.picture) SDL_FreeSurface(view.picture);
        view.picture = nullptr;
        view.pictureOf[0] = '\0';
        view.pictureDue = true;
        view.pictureText[0] = '\0';
        if (!next[0]) {
            std::snprintf(view.pictureText, sizeof view.pictureText, "No slide follows");
            std::snprintf(view.pictureOf, sizeof view.pictureOf, "-");
            return;
        }
        if (!view.deckTool[0]) {
            std::snprintf(view.pictureText, sizeof view.pictureText,
                          "No picture: marvido-deck is neither beside marvido nor on PATH");
            std::snprintf(view.pictureOf, sizeof view.pictureOf, "%s", next);
            return;
        }
        // Each slide is rendered once; its picture stays in the scratch folder.
        std::string png = scratchFile(next, ".png");
        if (access(png.c_str(), R_OK) == 0) takePicture(next, png, target);
        return;
    }
    // A slide passed on the way to another is not rendered.
    if (SDL_GetTicks() - view.wantedSince >= kRenderSettleMs) startRender(next);
}

void drawPicture(SDL_Surface* target) {
    const SDL_Rect& r = view.fields[kPicture];
    fillField(target, r);
    if (view.picture) {
        SDL_Rect to = r;
        SDL_BlitSurface(view.picture, nullptr, target, &to);
    } else {
        SDL_Rect inner = {r.x + 8, r.y + 8, std::max(1, r.w - 16), std::max(1, r.h - 16)};
        drawText(target, inner, view.small, view.pictureText, kDim, true);
    }
}

// Where to make a window of the display's size so that it lands on that
// display: SDL makes a window on the display that holds its centre, the
// first of them when several do. Screens of their own on one X server
// (each a display of SDL's) all begin at 0, 0; there a centre only the
// later display holds is chosen, and the window moved to its origin once
// made. False when every point of it is another's too (a mirror).
bool placeOnDisplay(int display, const SDL_Rect& b, SDL_Rect* at) {
    auto onlyHere = [&](int x, int y) {
        SDL_Point p = {x, y};
        for (int d = 0; d < display; ++d) {
            SDL_Rect o;
            if (SDL_GetDisplayBounds(d, &o) == 0 && SDL_PointInRect(&p, &o)) return false;
        }
        return true;
    };
    const SDL_Point centres[] = {{b.x + b.w / 2, b.y + b.h / 2},
                                 {b.x + b.w - 1, b.y + b.h / 2},
                                 {b.x + b.w / 2, b.y + b.h - 1},
                                 {b.x + b.w - 1, b.y + b.h - 1}};
    for (const SDL_Point& c : centres)
        if (onlyHere(c.x, c.y)) {
            *at = {c.x - b.w / 2, c.y - b.h / 2, b.w, b.h};
            return true;
        }
    return false;
}

}  // namespace

bool presenterViewOpen(const char* deck, int width, int height, char* problem, size_t size) {
    if (view.open) return true;
    view = View();
    std::snprintf(view.deck, sizeof view.deck, "%s", deck);
    view.talkWidth = width;
    view.talkHeight = height;
    if (!backendOpen()) {
        setProblem(problem, size, backendFailure());
        return false;
    }
    if (!TTF_WasInit() && TTF_Init() != 0) {
        setProblem(problem, size, std::string("SDL_ttf: ") + TTF_GetError());
        return false;
    }
    // The first display that does not show the talk; else a window to rehearse in.
    int displays = SDL_GetNumVideoDisplays(), talk = backendWindowDisplay(), other = -1;
    SDL_Rect b = {0, 0, kRehearsalWidth, kRehearsalHeight}, at = {};
    for (int d = 0; d < displays && other < 0; ++d)
        if (d != talk && SDL_GetDisplayBounds(d, &b) == 0 && placeOnDisplay(d, b, &at)) other = d;
    if (other >= 0) {
        view.window = SDL_CreateWindow("Marvido presenter", at.x, at.y, b.w, b.h, SDL_WINDOW_BORDERLESS);
        if (view.window) {
            SDL_SetWindowPosition(view.window, b.x, b.y);
            // Full screen where SDL still takes the window for that display's.
            if (SDL_GetWindowDisplayIndex(view.window) == other)
                SDL_SetWindowFullscreen(view.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
    } else {
        b = {0, 0, kRehearsalWidth, kRehearsalHeight};
        SDL_GetDisplayBounds(talk, &b);
        int w = std::min(kRehearsalWidth, b.w * 4 / 5), h = std::min(kRehearsalHeight, b.h * 4 / 5);
        view.window = SDL_CreateWindow("Marvido presenter", SDL_WINDOWPOS_CENTERED_DISPLAY(talk),
                                       SDL_WINDOWPOS_CENTERED_DISPLAY(talk), std::max(w, 320), std::max(h, 200),
                                       SDL_WINDOW_RESIZABLE);
    }
    if (!view.window) {
        setProblem(problem, size, std::string("cannot make the presenter's window: ") + SDL_GetError());
        return false;
    }
    view.windowId = SDL_GetWindowID(view.window);
    if (!layOut(problem, size)) {
        presenterViewClose();
        return false;
    }
    findDeckTool(view.deckTool, sizeof view.deckTool);
    std::string pattern = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/marvido-presenter-XXXXXX";
    std::snprintf(view.scratch, sizeof view.scratch, "%s", pattern.c_str());
    if (!mkdtemp(view.scratch)) {
        setProblem(problem, size, "cannot make a folder for the next slide's pictures in " + pattern + ": " +
                                      std::strerror(errno));
        view.scratch[0] = '\0';
        presenterViewClose();
        return false;
    }
    SDL_AddEventWatch(watchEvents, nullptr);
    static bool exitHandled = false;
    if (!exitHandled) std::atexit(atExit);
    exitHandled = true;
    SDL_ShowWindow(view.window);
    // On a display of its own the talk keeps the keyboard (keys typed in
    // either window drive it); a rehearsal's window stays over the talk.
    if (other >= 0) backendShowWindow(true);
    view.open = true;
    return true;
}

void presenterViewShow(const PresenterFrame& frame) {
    if (!view.open || view.hidden) return;
    if (view.layoutDue) {
        char problem[kPresenterLineSize];
        if (!layOut(problem, sizeof problem)) return;
    }
    SDL_Surface* target = SDL_GetWindowSurface(view.window);
    if (!target) return;
    followNextSlide(frame.next, target);

    // After an exposure or a new size every field is drawn, and what lies
    // between them.
    bool whole = view.wholeDue;
    view.wholeDue = false;
    if (whole) SDL_FillRect(target, nullptr, SDL_MapRGB(target->format, kBackground, kBackground, kBackground));
    const PresenterFrame& was = view.shown;
    SDL_Rect updates[kFieldCount];
    int n = 0;
    auto due = [&](bool differs, Field f) {
        if (!whole && !differs) return false;
        updates[n++] = view.fields[f];
        return true;
    };
    auto differ = [](const char* a, const char* b) { return std::strcmp(a, b) != 0; };
    if (due(differ(frame.slide, was.slide) || differ(frame.section, was.section), kHeading)) {
        std::string heading = std::string(frame.slide) + "  " + frame.section;
        drawText(target, view.fields[kHeading], view.heading, heading.c_str(), kText, false);
    }
    if (due(differ(frame.status, was.status), kStatus))
        drawText(target, view.fields[kStatus], view.text, frame.status, kAlert, false);
    if (due(differ(frame.note, was.note), kNote))
        drawText(target, view.fields[kNote], view.text, frame.note[0] ? frame.note : "(no note)",
                 frame.note[0] ? kText : kDim, true);
    if (due(differ(frame.next, was.next), kNextLabel)) {
        std::string label = std::string("Next: ") + (frame.next[0] ? frame.next : "none");
        drawText(target, view.fields[kNextLabel], view.text, label.c_str(), kDim, false);
    }
    if (whole || view.pictureDue) {
        view.pictureDue = false;
        drawPicture(target);
        updates[n++] = view.fields[kPicture];
    }
    if (due(differ(frame.elapsed, was.elapsed), kElapsed))
        drawText(target, view.fields[kElapsed], view.large, frame.elapsed, kText, false);
    if (due(differ(frame.clock, was.clock), kClock))
        drawText(target, view.fields[kClock], view.large, frame.clock, kDim, false, true);
    if (due(differ(frame.tracker, was.tracker), kTracker))
        drawText(target, view.fields[kTracker], view.small, frame.tracker, kDim, false);
    view.shown = frame;
    if (whole) SDL_UpdateWindowSurface(view.window);
    else if (n) SDL_UpdateWindowSurfaceRects(view.window, updates, n);
}

void presenterViewClose() {
    if (view.window) SDL_DelEventWatch(watchEvents, nullptr);
    endRender();
    removeScratch();
    closeFonts();
    if (view.picture) SDL_FreeSurface(view.picture);
    if (view.window) SDL_DestroyWindow(view.window);
    view.picture = nullptr;
    view.window = nullptr;
    view.open = false;
}
