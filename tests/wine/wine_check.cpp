// wine_check.cpp - marvido.exe, the Windows build, on Wine's implementation
// of the Windows GDI, checked against the pictures our own software GDI
// renders with the presentation's own code (deck/lib/render.h).
//
//   wine_check MARVIDO_EXE GDI_PROBE_EXE DECK WORK
//
// Run it on an X screen of 1024 x 768 with WINEPREFIX set; tools/wine_check.sh
// builds everything and does that. WINE names the command that runs a Windows
// program (default "wine"). WORK gets a copy of DECK to give the talk in,
// and the screenshots of every failed comparison.
//
// First gdi_probe.exe makes the drawing calls the presentation relies on
// (loading every bitmap of the deck, 4-pixel pen lines, the highlight's
// rectangles) and its pixels are compared with ours. Then marvido.exe gives
// part of the talk, driven with xdotool, and every screenshot is compared
// with the render of the same slide, time and gaze; on the overview slide
// the gaze comes from UDP datagrams for a while (marvido.exe listens with
// --gaze udp:PORT, Winsock under Wine). Every comparison is
// exact; each kind also meets a deliberately wrong picture, which it must
// tell apart.
//
// Two things Wine does its own way are expected as it does them: its loader
// gives a top-down bitmap as one of the same size that is all black (the
// probe notes it, and slide 4.22 is compared with a render of the deck with
// that file black), and it shows a window's drawing only when the program
// takes messages, so the section highlight, drawn before a busy wait in the
// button's handler, may never reach the screen (either picture passes).
#include "deck/bmp_writer/bmp_writer.h"
#include "deck/lib/render.h"
#include "engine/engine_internal.h"
#include "platform/core.h"
#include "platform/scaler.h"
#include "shell/shell.h"
#include "slides/slides.h"
#include "tests/support/x11_grab.h"
#include "tests/wine/probe_calls.h"
#include "tracker/tracker_link.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kScreenWidth = 1024, kScreenHeight = 768;

struct Check {
    std::string wine;  // the command that runs a Windows program
    std::string talk;  // the folder the talk is given in
    // The same deck with the bitmaps that Wine's loader shows black made
    // black, for renders of what Wine shows.
    std::string asWineLoads;
    std::vector<std::string> blackUnderWine;
    std::string shots;  // where failed comparisons leave their pictures
    int failures;
    int passed;
    int failedWaits;     // screens that never came
    pid_t presentation;  // marvido.exe under Wine, while it runs
    TrackerLink gaze;    // datagrams to marvido.exe's --gaze udp:PORT
};
Check check;

// ---- Pictures ------------------------------------------------------------------------

// How two pictures differ: `count` pixels (-1 when their sizes differ), the
// first of them, top row first.
struct Difference {
    long count;
    int x, y;
    uint32_t got, want;
};

Difference compareImages(const RgbImage& got, const RgbImage& want) {
    Difference d = {0, -1, -1, 0, 0};
    if (got.width != want.width || got.height != want.height) {
        d.count = -1;
        return d;
    }
    for (size_t i = 0; i < got.pixels.size(); ++i) {
        if (got.pixels[i] == want.pixels[i]) continue;
        if (d.count++ == 0) {
            d.x = int(i % size_t(got.width));
            d.y = int(i / size_t(got.width));
            d.got = got.pixels[i];
            d.want = want.pixels[i];
        }
    }
    return d;
}

// Pixels in which a rendered screen differs from a screenshot, and the
// first; the fast path of matching a screenshot against many frames.
Difference compareWithScreen(const RgbImage& shot, const Surface& screen) {
    Difference d = {0, -1, -1, 0, 0};
    if (shot.width != screen.width || shot.height != screen.height) {
        d.count = -1;
        return d;
    }
    for (int y = 0; y < screen.height; ++y) {
        const uint32_t* a = shot.pixels.data() + size_t(y) * size_t(shot.width);
        const uint32_t* b = screen.pixels + size_t(y) * size_t(screen.stride);
        long n = 0;
        for (int x = 0; x < screen.width; ++x) n += a[x] != b[x];
        if (n && d.count == 0)
            for (int x = 0; x < screen.width; ++x)
                if (a[x] != b[x]) {
                    d.x = x;
                    d.y = y;
                    d.got = a[x];
                    d.want = b[x];
                    break;
                }
        d.count += n;
    }
    return d;
}

std::string slideNumber(SlideRef s) { return std::to_string(s.section) + "." + std::to_string(s.slide); }
// How messages name a slide.
std::string slideName(SlideRef s) { return "slide " + slideNumber(s); }

// The screen `atMs` after the slide was shown with the pointer at (x, y),
// the talk given in `folder`.
RgbImage render(SlideRef slide, int x, int y, uint32_t atMs, bool highlight = false,
                const std::string& folder = check.talk) {
    SlideView view = {slide, x, y, kScreenWidth, kScreenHeight, highlight};
    RgbImage image;
    image.pixels = renderSlide(view, folder, atMs);
    if (image.pixels.empty()) {
        std::fprintf(stderr, "FAIL: %s: our render could not show it\n", slideName(slide).c_str());
        ++check.failures;
        return image;
    }
    image.width = kScreenWidth;
    image.height = kScreenHeight;
    return image;
}

std::string savePicture(const RgbImage& image, const std::string& name) {
    std::string path = check.shots + "/" + name + ".bmp";
    if (image.width <= 0 || !writeFileBytes(path, encodeBmp(image, kBmp24))) return "(not saved)";
    return path;
}

std::string fileName(std::string text) {
    for (char& c : text)
        if (!std::isalnum((unsigned char)c) && c != '.' && c != '-') c = '-';
    return text;
}

// Reports a failed comparison with what it takes to look into it; `where`
// is the slide or the probe.
void reportMismatch(const std::string& where, const std::string& what, const Difference& d, const RgbImage& shot,
                    const RgbImage& want) {
    ++check.failures;
    std::string base = fileName(where + "-" + what);
    std::string shotPath = savePicture(shot, base);
    std::string wantPath = savePicture(want, base + "-expected");
    if (d.count < 0) {
        std::fprintf(stderr, "FAIL: %s, %s: the screen is %dx%d, the render %dx%d (screenshot in %s)\n", where.c_str(),
                     what.c_str(), shot.width, shot.height, want.width, want.height, shotPath.c_str());
        return;
    }
    std::fprintf(stderr,
                 "FAIL: %s, %s: %ld pixels differ, the first at (%d, %d): screen %06X, render %06X "
                 "(screenshot in %s, render in %s)\n",
                 where.c_str(), what.c_str(), d.count, d.x, d.y, d.got, d.want, shotPath.c_str(), wantPath.c_str());
}

void pass(const std::string& where, const std::string& what) {
    ++check.passed;
    std::printf("ok: %s, %s\n", where.c_str(), what.c_str());
}

// A deliberately wrong picture must not pass for the right one.
void expectToldApart(const std::string& where, const std::string& what, const RgbImage& shot, const RgbImage& wrong) {
    Difference d = compareImages(shot, wrong);
    if (d.count == 0) {
        ++check.failures;
        std::fprintf(stderr, "FAIL: %s, %s: the wrong picture passes for the screen (screenshot in %s)\n",
                     where.c_str(), what.c_str(), savePicture(shot, fileName(where + "-" + what)).c_str());
        return;
    }
    pass(where, what + ": told apart, " + std::to_string(d.count) + " pixels differ");
}

// ---- The X screen and the pointer ------------------------------------------------------

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

void pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void xdotool(const std::string& arguments) {
    std::string command = "xdotool " + arguments;
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "FAIL: %s\n", command.c_str());
        ++check.failures;
    }
}

void movePointer(int x, int y) { xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y)); }

// Presses and releases a button (1 left, 3 right) `times` times.
void click(int button, int times = 1) {
    xdotool("click --repeat " + std::to_string(times) + " --delay 40 " + std::to_string(button));
}

// Takes screenshots until `done` accepts one or `seconds` have passed; the
// last is left in *shot.
template <typename Done>
bool pollScreen(double seconds, RgbImage* shot, Done done) {
    Clock::time_point start = Clock::now();
    for (;;) {
        *shot = grabScreen();
        if (done(*shot)) return true;
        if (secondsSince(start) > seconds) return false;
        pause(20);
    }
}

bool waitForScreen(const RgbImage& want, RgbImage* shot, double seconds) {
    return want.width > 0 && pollScreen(seconds, shot, [&](const RgbImage& s) { return s.pixels == want.pixels; });
}

// Waits until the screen shows `want`; a failure names how far it got.
bool expectScreen(SlideRef slide, const std::string& what, const RgbImage& want, RgbImage* shot, double seconds = 15) {
    if (waitForScreen(want, shot, seconds)) {
        pass(slideName(slide), what);
        return true;
    }
    ++check.failedWaits;
    reportMismatch(slideName(slide), what, compareImages(*shot, want), *shot, want);
    return false;
}

// After a few screens that never came the talk has lost its way: what
// follows would only fail for that.
bool lost() { return check.failedWaits >= 3; }

// As expectScreen, and then the screen must stay so for `steadyMs`: for a
// pointer move that must not move the window, whose effect cannot be seen.
bool expectSteadyScreen(SlideRef slide, const std::string& what, const RgbImage& want, RgbImage* shot, int steadyMs) {
    bool shown = waitForScreen(want, shot, 15);
    Clock::time_point start = Clock::now();
    while (shown && secondsSince(start) * 1000 < steadyMs) {
        pause(20);
        *shot = grabScreen();
        shown = shot->pixels == want.pixels;
    }
    if (!shown) {
        ++check.failedWaits;
        reportMismatch(slideName(slide), what, compareImages(*shot, want), *shot, want);
        return false;
    }
    pass(slideName(slide), what);
    return true;
}

// ---- Our software GDI at the probe's jobs ---------------------------------------------------

}  // namespace

std::vector<uint32_t> readBackPixels(HBITMAP bitmap, int width, int height) {
    Surface* s = gdiBitmapSurface(bitmap);
    if (!s || s->width != width || s->height != height) return {};
    std::vector<uint32_t> pixels(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = s->pixels[size_t(y) * size_t(s->stride) + size_t(x)];
    return pixels;
}

namespace {

struct Job {
    std::string line;    // as gdi_probe reads it
    std::string about;   // for messages
    RgbImage ours;       // what our GDI draws
    std::string bitmap;  // the file, for a bitmap job
    bool topDown;        // a bitmap with its rows top-down
};

RgbImage ofProbe(const ProbeImage& p) {
    if (p.pixels.empty()) return {};
    RgbImage image = makeImage(p.width, p.height, 0);
    image.pixels = p.pixels;
    return image;
}

// The bitmap as loadCanvasImage loads a slide's image; empty when it does
// not load.
RgbImage oursBitmap(const std::string& path) { return ofProbe(probeBitmap(path.c_str())); }

RgbImage oursLine(int width, int height, int x0, int y0, int x1, int y1, int penWidth) {
    return ofProbe(probeLine(width, height, x0, y0, x1, y1, penWidth));
}

// The two rectangles of the section highlight for `section`.
RgbImage oursHighlight(int width, int height, int section) {
    const int corners[8] = {0,
                            0,
                            kHighlightRight,
                            kSectionBandEdges[section - 1],
                            0,
                            kSectionBandEdges[section],
                            kHighlightRight,
                            kHighlightBottom};
    return ofProbe(probeRectangles(width, height, corners, 8));
}

std::string highlightJob(int width, int height, int section) {
    char text[160];
    std::snprintf(text, sizeof text, "rectangles %d %d 0 0 %d %d 0 %d %d %d", width, height, kHighlightRight,
                  kSectionBandEdges[section - 1], kSectionBandEdges[section], kHighlightRight, kHighlightBottom);
    return text;
}

// What the header of a BMP file says it is, for messages.
std::string bmpVariant(const std::string& path, bool* topDown) {
    uint8_t* data;
    size_t size;
    *topDown = false;
    if (!readWholeFile(path.c_str(), size_t(1) << 28, &data, &size)) return "unreadable";
    BmpHeader h;
    BmpStatus status = bmpCheckHeader(data, size, &h);
    delete[] data;
    if (status != kBmpOk) return bmpStatusText(status);
    *topDown = h.height < 0;
    std::string text = std::to_string(h.bitCount) + "-bit";
    if (h.compression == 1) text += " RLE8";
    if (h.compression == 2) text += " RLE4";
    if (h.compression == 3) text += " bit fields";
    if (h.height < 0) text += " top-down";
    return text;
}

// Pen lines of every kind of direction and length, from a fixed sequence.
void addLineJobs(std::vector<Job>& jobs) {
    constexpr int kWidth = 160, kHeight = 120;
    uint32_t state = 12345;
    auto next = [&state](int range) {
        state = state * 1103515245u + 12345u;
        return int((state >> 16) % uint32_t(range));
    };
    struct Segment {
        int x0, y0, x1, y1;
    };
    std::vector<Segment> segments = {
        {20, 60, 140, 60},  {80, 10, 80, 110},  {80, 60, 80, 60},     {20, 10, 120, 110},
        {20, 110, 120, 10}, {30, 40, 130, 50},  {70, 10, 80, 110},    {40, 30, 100, 110},
        {50, 50, 51, 51},   {-20, -15, 60, 50}, {150, 100, 200, 160},
    };
    for (int i = 0; i < 120; ++i) {
        int x0 = next(kWidth), y0 = next(kHeight);
        // The scanpath's segments are mostly short: a few pixels between samples.
        int reach = i % 2 ? 12 : kWidth;
        segments.push_back({x0, y0, x0 + next(2 * reach + 1) - reach, y0 + next(2 * reach + 1) - reach});
    }
    for (const Segment& s : segments) {
        char text[160];
        std::snprintf(text, sizeof text, "line %d %d %d %d %d %d 4", kWidth, kHeight, s.x0, s.y0, s.x1, s.y1);
        char about[120];
        std::snprintf(about, sizeof about, "4-pixel pen from (%d, %d) to (%d, %d)", s.x0, s.y0, s.x1, s.y1);
        jobs.push_back({text, about, oursLine(kWidth, kHeight, s.x0, s.y0, s.x1, s.y1, 4), "", false});
    }
}

// The slides whose images include the file, as "slides 2.10, 2.14".
std::string slidesUsing(const std::string& file) {
    std::string list;
    int count = 0;
    for (int section = 0; section < kSectionCount; ++section)
        for (int slide = 1; slide <= kSlideCounts[section]; ++slide) {
            const SlideSpec* row = slideScript(section, slide);
            if (file != row->imageA && file != row->imageB && file != row->imageC) continue;
            list += (count++ ? ", " : "") + slideNumber({section, slide});
        }
    return (count == 1 ? "slide " : "slides ") + list;
}

// The deck as Wine shows it: the bitmaps its loader leaves black, black.
void makeDeckAsWineLoads(const std::string& deck) {
    std::error_code ec;
    fs::remove_all(check.asWineLoads, ec);
    fs::create_directories(check.asWineLoads);
    fs::copy(deck, check.asWineLoads, fs::copy_options::recursive, ec);
    for (const std::string& name : check.blackUnderWine) {
        RgbImage ours = oursBitmap(check.talk + "/" + name);
        writeFileBytes(check.asWineLoads + "/" + name, encodeBmp(makeImage(ours.width, ours.height, 0), kBmp24));
    }
}

// Reads one job's pixels as gdi_probe wrote them; false at the end.
bool readProbeImage(FILE* in, RgbImage* image) {
    int width, height;
    if (std::fscanf(in, "%d %d", &width, &height) != 2 || std::fgetc(in) != '\n') return false;
    *image = RgbImage();
    if (width <= 0 || height <= 0) return true;
    *image = makeImage(width, height, 0);
    return std::fread(image->pixels.data(), 4, image->pixels.size(), in) == image->pixels.size();
}

// Starts a Windows program under Wine in the talk's folder: arguments[0] is
// the program. The process, for waitForExit.
pid_t runUnderWine(const std::vector<std::string>& arguments) {
    pid_t child = fork();
    if (child == 0) {
        if (chdir(check.talk.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back((char*)check.wine.c_str());
        for (const std::string& a : arguments) argv.push_back((char*)a.c_str());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

int waitForExit(pid_t child, double seconds) {
    Clock::time_point start = Clock::now();
    while (secondsSince(start) < seconds) {
        int status;
        if (waitpid(child, &status, WNOHANG) == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1001;
        pause(20);
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    return -1000;
}

// The platform's GDI and ours at the same calls.
void probeTheGdi(const std::string& probe, const std::string& deck) {
    std::vector<Job> jobs;
    std::vector<std::string> bitmaps;
    for (const fs::directory_entry& e : fs::directory_iterator(check.talk))
        if (e.path().extension() == ".bmp") bitmaps.push_back(e.path().filename().string());
    std::sort(bitmaps.begin(), bitmaps.end());
    for (const std::string& name : bitmaps) {
        std::string path = check.talk + "/" + name;
        bool topDown;
        std::string variant = bmpVariant(path, &topDown);
        jobs.push_back(
            {"bitmap " + name, name + " (" + variant + ") as a slide loads it", oursBitmap(path), name, topDown});
    }
    for (int section = 1; section <= 5; ++section)
        jobs.push_back({highlightJob(kScreenWidth, kScreenHeight, section),
                        "the highlight of section " + std::to_string(section),
                        oursHighlight(kScreenWidth, kScreenHeight, section), "", false});
    addLineJobs(jobs);
    // The DIBs of a soft-edged window, drawn inside the bitmap and across
    // its edges.
    for (auto [x, y, xSource] : {std::tuple{20, 30, 7}, {-5, 70, 0}, {100, -2, 40}, {130, 115, 3}}) {
        char text[96], about[96];
        std::snprintf(text, sizeof text, "dibs 160 120 %d %d %d", x, y, xSource);
        std::snprintf(about, sizeof about, "a DIB section, and DIB rows drawn at (%d, %d) from column %d", x, y,
                      xSource);
        jobs.push_back({text, about, ofProbe(probeDibs(160, 120, x, y, xSource)), "", false});
    }

    std::string jobFile = check.talk + "/probe-jobs.txt", outFile = check.talk + "/probe-out.bin";
    FILE* f = std::fopen(jobFile.c_str(), "w");
    for (const Job& j : jobs) std::fprintf(f, "%s\n", j.line.c_str());
    std::fclose(f);
    std::printf("gdi probe: %zu jobs under Wine\n", jobs.size());
    int status = waitForExit(runUnderWine({probe, "probe-jobs.txt", "probe-out.bin"}), 600);
    FILE* in = std::fopen(outFile.c_str(), "rb");
    if (status != 0 || !in) {
        std::fprintf(stderr, "FAIL: gdi_probe.exe under Wine ended with %d\n", status);
        ++check.failures;
        if (in) std::fclose(in);
        return;
    }
    int agreed = 0;
    RgbImage line0, highlight2;
    for (size_t k = 0; k < jobs.size(); ++k) {
        const Job& j = jobs[k];
        RgbImage theirs;
        if (!readProbeImage(in, &theirs)) {
            std::fprintf(stderr, "FAIL: gdi probe: no result for %s\n", j.about.c_str());
            ++check.failures;
            break;
        }
        // After the bitmaps come the highlights of sections 1 to 5, then the lines.
        if (k == bitmaps.size() + 1) highlight2 = theirs;
        if (k == bitmaps.size() + 5) line0 = theirs;
        if (theirs.width == 0 || j.ours.width == 0) {
            ++check.failures;
            std::fprintf(stderr, "FAIL: gdi probe: %s: %s\n", j.about.c_str(),
                         theirs.width == 0 ? (j.ours.width == 0 ? "neither GDI does it" : "Wine's GDI cannot do it")
                                           : "our GDI cannot do it");
            continue;
        }
        Difference d = compareImages(theirs, j.ours);
        if (d.count != 0 && j.topDown && theirs.width == j.ours.width && theirs.height == j.ours.height &&
            theirs.pixels == makeImage(theirs.width, theirs.height, 0).pixels) {
            // Wine's loader takes a top-down file without complaint and
            // leaves every pixel black: so marvido.exe shows it on Wine.
            check.blackUnderWine.push_back(j.bitmap);
            std::printf(
                "note: gdi probe, %s: Wine's LoadImageA gives a bitmap of its size that is all black "
                "(%ld pixels differ from ours); on Wine marvido.exe shows it black on %s\n",
                j.about.c_str(), d.count, slidesUsing(j.bitmap).c_str());
            continue;
        }
        if (d.count != 0) {
            reportMismatch("gdi probe", j.about, d, theirs, j.ours);
            continue;
        }
        ++agreed;
    }
    std::fclose(in);
    fs::remove(outFile);
    makeDeckAsWineLoads(deck);
    std::printf("ok: gdi probe: %d of %zu calls draw the same pixels on both GDIs\n", agreed, jobs.size());
    check.passed += agreed;
    // The same comparisons meet a wrong picture: a line one pixel lower, the
    // highlight of the next section.
    if (line0.width > 0)
        expectToldApart("gdi probe", "the pen line drawn a pixel lower", line0, oursLine(160, 120, 20, 61, 140, 61, 4));
    if (highlight2.width > 0)
        expectToldApart("gdi probe", "the highlight of section 3 for section 2", highlight2,
                        oursHighlight(kScreenWidth, kScreenHeight, 3));
}

// ---- The talk under Wine -----------------------------------------------------------------

constexpr SlideRef kSlide11 = {1, 1}, kSlide13 = {1, 3}, kSlide21 = {2, 1}, kSlide31 = {3, 1}, kSlide32 = {3, 2},
                   kSlide34 = {3, 4}, kSlide41 = {4, 1}, kSlide44 = {4, 4}, kSlide420 = {4, 20}, kSlide422 = {4, 22};

// How a screenshot of a slide with a replay or flicker compares with the
// frames a render passes through.
struct FrameMatch {
    const RgbImage* shot;
    long best;  // fewest differing pixels over the frames
    Difference bestDifference;
    uint32_t bestMs;
    int heldX, heldY;  // the window's place in the best frame
    bool shown;        // whether the window lies on the screen there
    Phase phase;
    // Every frame tried: when, where the window was, how many pixels differed.
    struct Frame {
        uint32_t ms;
        int heldX, heldY;
        bool shown;
        long count;
    };
    std::vector<Frame> frames;
};

struct Watch {
    std::vector<FrameMatch>* matches;
    bool any;
    int heldX, heldY;
    Phase phase;
};

// Compares each screenshot with every frame that differs from the one before
// in the window's place or the phase.
bool lookAtFrame(uint32_t ms, const Surface& screen, void* context) {
    Watch& w = *(Watch*)context;
    if (w.any && gazeWindow.heldX == w.heldX && gazeWindow.heldY == w.heldY && flicker.phase == w.phase) return true;
    w.any = true;
    w.heldX = gazeWindow.heldX;
    w.heldY = gazeWindow.heldY;
    w.phase = flicker.phase;
    const WindowRect& r = gazeWindow.oldRect;
    bool shown = gazeWindow.drawState == kWindowShown && gazeWindow.height > 0 && r.right >= 0 && r.bottom >= 0 &&
                 r.left < screen.width && r.top < screen.height;
    for (FrameMatch& m : *w.matches) {
        Difference d = compareWithScreen(*m.shot, screen);
        m.frames.push_back({ms, w.heldX, w.heldY, shown, d.count});
        if (d.count >= 0 && (m.best < 0 || d.count < m.best)) {
            m.best = d.count;
            m.bestDifference = d;
            m.bestMs = ms;
            m.heldX = w.heldX;
            m.heldY = w.heldY;
            m.shown = shown;
            m.phase = w.phase;
        }
    }
    return true;
}

// Matches screenshots against the frames of the first `untilMs` of a slide.
std::vector<FrameMatch> matchFrames(SlideRef slide, int x, int y, uint32_t untilMs,
                                    const std::vector<RgbImage>& shots) {
    std::vector<FrameMatch> matches;
    for (const RgbImage& s : shots) matches.push_back({&s, -1, {}, 0, 0, 0, false, kPhaseA, {}});
    Watch w = {&matches, false, 0, 0, kPhaseA};
    SlideView view = {slide, x, y, kScreenWidth, kScreenHeight, false};
    if (!watchSlide(view, check.talk, untilMs, lookAtFrame, &w)) {
        std::fprintf(stderr, "FAIL: %s: our render could not show it\n", slideName(slide).c_str());
        ++check.failures;
    }
    return matches;
}

// The title slide: wherever its looping replay was caught, the screenshot is
// the render of some moment of the loop. The loop restarts, so the frames
// of a few seconds more than one pass hold every picture it shows.
void checkTitle(const std::string& when, int count) {
    constexpr uint32_t kLoopMs = 9000;
    SlideRef title = kTitleSlide;
    std::vector<RgbImage> shots;
    // Samples of the replay, the first once its window has come on.
    for (int i = 0; i < count; ++i) {
        pause(i ? 310 : 150);
        shots.push_back(grabScreen());
    }
    std::vector<FrameMatch> matches = matchFrames(title, 0, 0, kLoopMs, shots);
    for (size_t i = 0; i < matches.size(); ++i) {
        const FrameMatch& m = matches[i];
        std::string what = "replay window " + when + ", screenshot " + std::to_string(i + 1);
        if (m.best != 0) {
            RgbImage want;
            if (m.best > 0) {
                // The nearest frame, rendered again to be shown beside the screenshot.
                want = render(title, 0, 0, m.bestMs);
            }
            char about[160];
            std::snprintf(about, sizeof about, "%s (nearest frame: %u ms into the replay, window held at (%d, %d))",
                          what.c_str(), m.bestMs, m.heldX, m.heldY);
            reportMismatch(slideName(title), about, m.bestDifference, *m.shot, want);
            continue;
        }
        char about[160];
        std::snprintf(about, sizeof about, "%s: as first shown %u ms into the replay, window held at (%d, %d)%s",
                      what.c_str(), m.bestMs, m.heldX, m.heldY, m.shown ? "" : ", off the screen");
        pass(slideName(title), about);
        // A frame with the window a few pixels away must not match.
        const FrameMatch::Frame* near = nullptr;
        int nearest = 1 << 30;
        for (const FrameMatch::Frame& f : m.frames) {
            if (!m.shown || !f.shown) continue;
            int away = std::max(std::abs(f.heldX - m.heldX), std::abs(f.heldY - m.heldY));
            if (away > 0 && away < nearest) {
                nearest = away;
                near = &f;
            }
        }
        if (!near) continue;
        std::snprintf(about, sizeof about, "%s: the frame with the window %d pixel%s off", what.c_str(), nearest,
                      nearest == 1 ? "" : "s");
        if (near->count == 0) {
            ++check.failures;
            std::fprintf(stderr, "FAIL: %s, %s passes for the screen\n", slideName(title).c_str(), about);
        } else {
            pass(slideName(title),
                 std::string(about) + ": told apart, " + std::to_string(near->count) + " pixels differ");
        }
    }
}

// Waits for the title slide: its top rows, which the replayed window never
// reaches, as the render shows them.
bool waitForTitle(double seconds) {
    RgbImage first = render(kTitleSlide, 0, 0, 1);
    if (first.width == 0) return false;
    constexpr size_t kRows = 80;
    auto top = [&](const RgbImage& s) {
        return s.width == first.width && s.height == first.height &&
               std::equal(first.pixels.begin(), first.pixels.begin() + kRows * size_t(first.width), s.pixels.begin());
    };
    RgbImage shot;
    if (pollScreen(seconds, &shot, top)) return true;
    ++check.failedWaits;
    reportMismatch(slideName(kTitleSlide), "the title slide appears", compareImages(shot, first), shot, first);
    return false;
}

// A flicker slide: screenshots until phase A and phase B have both been
// caught; each must be one of the phases' renders (or the white blank).
void checkFlicker(SlideRef slide, int x, int y, bool blanks) {
    std::string name = slideName(slide);
    RgbImage phaseA = render(slide, x, y, 500), phaseB = render(slide, x, y, 1500);
    RgbImage blank = makeImage(kScreenWidth, kScreenHeight, 0xFFFFFF);
    if (phaseA.width == 0 || phaseB.width == 0) return;
    int seenA = 0, seenB = 0, seenBlank = 0;
    RgbImage shotA, shotB;
    Clock::time_point start = Clock::now();
    while ((seenA == 0 || seenB == 0) && secondsSince(start) < 12) {
        RgbImage shot = grabScreen();
        if (shot.pixels == phaseA.pixels) {
            if (!seenA++) shotA = shot;
        } else if (shot.pixels == phaseB.pixels) {
            if (!seenB++) shotB = shot;
        } else if (blanks && shot.pixels == blank.pixels) {
            ++seenBlank;
        } else {
            Difference a = compareImages(shot, phaseA), b = compareImages(shot, phaseB);
            bool nearerA = a.count >= 0 && (b.count < 0 || a.count <= b.count);
            reportMismatch(
                name,
                std::string("flicker, a screenshot that is neither phase (nearer phase ") + (nearerA ? "A)" : "B)"),
                nearerA ? a : b, shot, nearerA ? phaseA : phaseB);
            return;
        }
        pause(40);
    }
    if (!seenA || !seenB) {
        ++check.failures;
        std::fprintf(stderr, "FAIL: %s, flicker: in 12 s the screen showed phase A %d times, phase B %d times\n",
                     name.c_str(), seenA, seenB);
        return;
    }
    pass(name, "flicker: " + std::to_string(seenA) + " screenshots of phase A, " + std::to_string(seenB) +
                   " of phase B" + (blanks ? ", " + std::to_string(seenBlank) + " of the white blank" : ""));
    expectToldApart(name, "phase A's screenshot against phase B's render", shotA, phaseB);
    expectToldApart(name, "phase B's screenshot against phase A's render", shotB, phaseA);
}

// After the moves a window slide shows its window where the dead zone holds
// it: moves that end approaching from the top-left by more than 2 pixels
// leave it at the pointer less 2 on each axis, and a move within 2 pixels
// of that point leaves it there. The pointer is at (x, y) when the slide is
// shown, and at (*endX, *endY) afterwards; a render whose pointer is at the
// held point shows the same.
void checkWindowMoves(SlideRef slide, int x, int y, int awayX, int awayY, int* endX, int* endY) {
    std::string name = slideName(slide);
    RgbImage shot;
    // Up and to the left: held 2 pixels short of the pointer, to its lower right.
    int x1 = x - awayX, y1 = y - awayY;
    *endX = x1;
    *endY = y1;
    movePointer(x1, y1);
    if (!expectScreen(slide, "window after a move up and left", render(slide, x1 + 2, y1 + 2, 300), &shot)) return;
    // Down and to the right, past where it started.
    int x2 = x1 + 2 * awayX - 11, y2 = y1 + 2 * awayY - 9;
    *endX = x2;
    *endY = y2;
    movePointer(x2, y2);
    RgbImage held = render(slide, x2 - 2, y2 - 2, 300);
    if (!expectScreen(slide, "window after a move down and right", held, &shot)) return;
    // Within the dead zone: the window stays.
    int x3 = x2 - 3, y3 = y2 - 1;
    movePointer(x3, y3);
    *endX = x3;
    *endY = y3;
    char what[120];
    std::snprintf(what, sizeof what, "window held at (%d, %d) with the pointer at (%d, %d)", x2 - 2, y2 - 2, x3, y3);
    if (!expectSteadyScreen(slide, what, held, &shot, 400)) return;
    expectToldApart(name, "a render with the window at the pointer", shot, render(slide, x3, y3, 300));
    expectToldApart(name, "a render with the window at the last move's end", shot, render(slide, x2, y2, 300));
}

// The overview slide's section menu: a left press at the pointer's height
// whitens all but the section's band for a second, then the section's first
// slide follows. Wine shows a window's drawing only when its program takes
// messages, and the highlight stands in a busy wait inside the button's
// handler: there the screen keeps the overview as it was for that second.
// Each screenshot must be the one or the other.
void checkSectionPick(int x, int y, int heldX, int heldY, SlideRef first) {
    std::string name = slideName(kOverviewSlide);
    int section = menuPick(menuLayout(800, 600, 5, nullptr, -1, true), x, y);
    RgbImage plain = render(kOverviewSlide, heldX, heldY, 300);
    RgbImage lit = render(kOverviewSlide, heldX, heldY, 300, true);
    RgbImage next = render(first, x, y, 300);
    RgbImage white = makeImage(kScreenWidth, kScreenHeight, 0xFFFFFF);
    if (plain.width == 0 || lit.width == 0 || next.width == 0) return;
    RgbImage shot;
    if (!expectScreen(kOverviewSlide, "window before the press for section " + std::to_string(section), plain, &shot))
        return;
    click(1);
    int asItWas = 0, highlighted = 0, whiteScreens = 0;
    Clock::time_point start = Clock::now();
    for (;;) {
        shot = grabScreen();
        if (shot.pixels == next.pixels) break;
        if (shot.pixels == plain.pixels) {
            ++asItWas;
        } else if (shot.pixels == lit.pixels) {
            ++highlighted;
        } else if (shot.pixels == white.pixels) {
            ++whiteScreens;
        } else {
            reportMismatch(name, "section highlight for section " + std::to_string(section), compareImages(shot, lit),
                           shot, lit);
            return;
        }
        if (secondsSince(start) > 15) {
            ++check.failedWaits;
            reportMismatch(slideName(first),
                           "first slide of section " + std::to_string(section) + " after the highlight",
                           compareImages(shot, next), shot, next);
            return;
        }
        pause(30);
    }
    pass(name, "section highlight for section " + std::to_string(section) + ": " + std::to_string(asItWas) +
                   " screenshots of the overview as it was, " + std::to_string(highlighted) + " of the highlight, " +
                   std::to_string(whiteScreens) + " white, then " + slideName(first));
}

// A port nothing listens on just now.
// As expectScreen, sending the datagram before every screenshot, so that
// the gaze it carries stays fresh.
bool expectScreenWhileSending(SlideRef slide, const std::string& what, const RgbImage& want, const char* datagram) {
    RgbImage shot;
    bool shown = want.width > 0 && pollScreen(15, &shot, [&](const RgbImage& s) {
                     if (s.pixels == want.pixels) return true;
                     sendRaw(&check.gaze, datagram, std::strlen(datagram));
                     return false;
                 });
    if (shown) {
        pass(slideName(slide), what);
        return true;
    }
    ++check.failedWaits;
    reportMismatch(slideName(slide), what, compareImages(shot, want), shot, want);
    return false;
}

// The overview slide with its gaze from datagrams: the window goes to the
// sent point (trailing it by the dead zone), to a point given in 0 to 1 of
// the screen, and back to the pointer at (x, y) once they stop.
void checkLiveGaze(int x, int y) {
    SlideRef slide = kOverviewSlide;
    RgbImage atSample = render(slide, 302, 252, 300);
    if (!expectScreenWhileSending(slide, "udp gaze: window at the sample (300, 250)", atSample, "300 250\n")) return;
    expectToldApart(slideName(slide), "udp gaze: the window at the pointer", atSample, render(slide, x, y, 300));
    expectScreenWhileSending(slide, "udp gaze: window at the sample norm 0.75 0.25 = (768, 192)",
                             render(slide, 766, 194, 300), "norm 0.75 0.25\n");
    // Nothing sent any more: after the timeout the pointer has it again.
    RgbImage shot;
    expectScreen(slide, "udp gaze: the samples stopped, window at the pointer", render(slide, x + 2, y - 2, 300),
                 &shot);
}

void giveTheTalk(const std::string& program) {
    // The pointer when the talk starts, away from everything.
    movePointer(512, 700);
    int port = freeLoopbackPort(SOCK_DGRAM);
    std::string error;
    if (!openUdpLink(&check.gaze, "127.0.0.1", port, &error)) {
        std::fprintf(stderr, "FAIL: a socket to send gaze from: %s\n", error.c_str());
        ++check.failures;
    }
    // At the display's own size, unscaled: the screen is the renders' pixel for pixel.
    check.presentation =
        runUnderWine({program, "--screen", "native", "--gaze", "udp:" + std::to_string(port), "--gaze-timeout", "500"});
    if (!waitForTitle(180)) return;
    pass(slideName(kTitleSlide), "the title slide appears");
    checkTitle("at the start", 4);

    RgbImage shot;
    click(1);
    expectScreen(kOverviewSlide, "window at the pointer", render(kOverviewSlide, 512, 700, 300), &shot);
    if (lost()) return;
    checkLiveGaze(512, 700);
    if (lost()) return;

    // Section 1 and its scanpath.
    movePointer(560, 110);
    checkSectionPick(560, 110, 558, 112, kSlide11);
    click(1, 2);
    expectScreen(kSlide13, "scanpath of the 4-pixel pen", render(kSlide13, 560, 110, 300), &shot);
    if (lost()) return;
    click(3, 3);
    expectScreen(kOverviewSlide, "window at the pointer", render(kOverviewSlide, 560, 110, 300), &shot);
    if (lost()) return;

    // Section 2: a 30-pixel window.
    movePointer(300, 230);
    checkSectionPick(300, 230, 302, 228, kSlide21);
    int x, y;
    checkWindowMoves(kSlide21, 300, 230, 47, 35, &x, &y);
    click(3);
    expectScreen(kOverviewSlide, "window at the pointer", render(kOverviewSlide, x, y, 300), &shot);
    if (lost()) return;

    // Section 3: flicker without blanks (3.2) and with them (3.4).
    movePointer(420, 350);
    checkSectionPick(420, 350, 418, 348, kSlide31);
    click(1);
    expectScreen(kSlide32, "window at the pointer", render(kSlide32, 420, 350, 300), &shot);
    if (lost()) return;
    checkFlicker(kSlide32, 420, 350, false);
    click(1, 2);
    expectScreen(kSlide34, "window at the pointer", render(kSlide34, 420, 350, 300), &shot);
    if (lost()) return;
    checkFlicker(kSlide34, 420, 350, true);
    click(3, 4);
    expectScreen(kOverviewSlide, "window at the pointer", render(kOverviewSlide, 420, 350, 300), &shot);
    if (lost()) return;

    // Section 4: a scanpath under a 30-pixel window, and a 348-pixel window.
    movePointer(470, 450);
    checkSectionPick(470, 450, 468, 448, kSlide41);
    click(1, 3);
    expectScreen(kSlide44, "scanpath and window at the pointer", render(kSlide44, 470, 450, 300), &shot);
    if (lost()) return;
    click(1, 16);
    expectScreen(kSlide420, "window at the pointer", render(kSlide420, 470, 450, 300), &shot);
    if (lost()) return;
    checkWindowMoves(kSlide420, 470, 450, 61, 44, &x, &y);

    // A slide whose outside image is top-down: as Wine loads it.
    click(1, 2);
    RgbImage asLoaded = render(kSlide422, x, y, 300, false, check.asWineLoads);
    std::string what = "window at the pointer over o_bg.bmp as Wine's loader leaves it";
    expectScreen(kSlide422, what, asLoaded, &shot);
    if (lost()) return;
    Difference d = compareImages(shot, render(kSlide422, x, y, 300));
    if (d.count != 0)
        std::printf("note: %s: the screen differs from the render of the deck as it is in %ld pixels\n",
                    slideName(kSlide422).c_str(), d.count);

    // Back to the title and out.
    click(3, 22);
    expectScreen(kOverviewSlide, "window at the pointer", render(kOverviewSlide, x, y, 300), &shot);
    if (lost()) return;
    click(3);
    if (waitForTitle(15)) checkTitle("on the way out", 2);
    if (lost()) return;
    click(3);
    int code = waitForExit(check.presentation, 30);
    check.presentation = 0;
    if (code != 0) {
        ++check.failures;
        std::fprintf(stderr, "FAIL: slide 0.1, stepping back from the title: marvido.exe ended with %d, not 0\n", code);
        return;
    }
    pass(slideName(kTitleSlide), "stepping back from the title ends marvido.exe with exit code 0");
}

// ---- The talk scaled ----------------------------------------------------------------------

// Our render of a slide on the talk's screen, scaled to the display as the
// Linux display backends scale it (the bars black).
RgbImage scaledRender(SlideRef slide, int x, int y, uint32_t atMs, int talkWidth, int talkHeight, bool nearest) {
    SlideView view = {slide, x, y, talkWidth, talkHeight, false};
    std::vector<uint32_t> talk = renderSlide(view, check.talk, atMs);
    RgbImage image = makeImage(kScreenWidth, kScreenHeight, 0);
    if (talk.empty()) return {};
    Scaler scaler = {};
    if (!scalerSetup(&scaler, talkWidth, talkHeight, kScreenWidth, kScreenHeight, nearest)) return {};
    Surface logical = {talk.data(), talkWidth, talkHeight, talkWidth};
    Surface display = {image.pixels.data(), kScreenWidth, kScreenHeight, kScreenWidth};
    scalerFillBars(&scaler, display);
    scalerRender(&scaler, logical, display, scaler.picture);
    scalerRelease(&scaler);
    return image;
}

// How far a screenshot is from a picture: the mean difference of a channel,
// and the share of pixels that differ by more than a quarter in a channel.
struct Distance {
    double mean, far;
};

Distance distance(const RgbImage& a, const RgbImage& b) {
    if (a.width != b.width || a.height != b.height || a.pixels.empty()) return {255, 1};
    double sum = 0;
    long far = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) {
        int most = 0;
        for (int shift : {16, 8, 0}) {
            int d = std::abs(int((a.pixels[i] >> shift) & 0xFF) - int((b.pixels[i] >> shift) & 0xFF));
            sum += d;
            most = std::max(most, d);
        }
        far += most > 64;
    }
    return {sum / (3.0 * double(a.pixels.size())), double(far) / double(a.pixels.size())};
}

// Within the tolerance of two smooth filters, Wine's HALFTONE and our
// bilinear one, which sample a fraction of a pixel apart: on average a few
// levels, and hardly a pixel far off (a 30-pixel window 8 pixels away is
// some 700 pixels far off).
bool closeEnough(const Distance& d) { return d.mean < 3.0 && d.far < 0.0003; }

// The centre of the gaze window's red disc on a screenshot (the overview
// slide's inside picture is red.bmp), or (-1, -1).
std::pair<double, double> redCentre(const RgbImage& shot) {
    double sx = 0, sy = 0;
    long n = 0;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            uint32_t p = shot.at(x, y);
            if (((p >> 16) & 0xFF) > 0xE0 && ((p >> 8) & 0xFF) < 0x20 && (p & 0xFF) < 0x20) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    return n ? std::pair{sx / double(n), sy / double(n)} : std::pair{-1.0, -1.0};
}

// The overview slide with the pointer at a display point: the window's red
// disc centred there (the dead zone holds it up to 2 talk pixels short),
// and the screen our scaled render with the window where the program holds it.
void expectWindowAt(const std::string& what, int displayX, int displayY, const DisplayPlacement& placement,
                    bool nearest) {
    movePointer(displayX, displayY);
    POINT talk = displayToTalk(placement, displayX + 0.5, displayY + 0.5);
    const double perTalkPixel = double(placement.picture.right - placement.picture.left) / placement.talkWidth;
    const double allowed = 2 * perTalkPixel * std::sqrt(2.0) + 1.5;
    RgbImage shot;
    std::pair<double, double> at;
    bool there = pollScreen(15, &shot, [&](const RgbImage& s) {
        at = redCentre(s);
        return std::hypot(at.first - displayX, at.second - displayY) <= allowed;
    });
    std::string where = what + ": the window at the pointer (" + std::to_string(displayX) + ", " +
                        std::to_string(displayY) + "), talk pixel (" + std::to_string(talk.x) + ", " +
                        std::to_string(talk.y) + ")";
    if (!there) {
        ++check.failures;
        ++check.failedWaits;
        std::fprintf(stderr, "FAIL: %s: the red disc is centred at (%.1f, %.1f) (screenshot in %s)\n", where.c_str(),
                     at.first, at.second, savePicture(shot, fileName(where)).c_str());
        return;
    }
    char centred[96];
    std::snprintf(centred, sizeof centred, ": centred at (%.1f, %.1f)", at.first, at.second);
    pass(slideName(kOverviewSlide), where + centred);
    // The held point is within the dead zone: the nearest of its renders.
    Distance best = {255, 1};
    RgbImage nearestRender;
    for (int dy = -2; dy <= 2; dy += 2)
        for (int dx = -2; dx <= 2; dx += 2) {
            RgbImage want = scaledRender(kOverviewSlide, talk.x + dx, talk.y + dy, 300, placement.talkWidth,
                                         placement.talkHeight, nearest);
            Distance d = distance(shot, want);
            if (d.mean < best.mean) {
                best = d;
                nearestRender = want;
            }
        }
    char numbers[160];
    std::snprintf(numbers, sizeof numbers, ": %.2f levels apart on average, %.3f %% of the pixels far off", best.mean,
                  100 * best.far);
    if (!closeEnough(best)) {
        reportMismatch(slideName(kOverviewSlide), what + " against our scaled render" + numbers,
                       compareImages(shot, nearestRender), shot, nearestRender);
        return;
    }
    pass(slideName(kOverviewSlide), what + " against our scaled render" + numbers);
    // The same with the window a few talk pixels away must not pass.
    RgbImage away =
        scaledRender(kOverviewSlide, talk.x + 8, talk.y, 300, placement.talkWidth, placement.talkHeight, nearest);
    Distance d = distance(shot, away);
    if (closeEnough(d)) {
        ++check.failures;
        std::fprintf(stderr, "FAIL: %s: the render with the window 8 talk pixels right passes for the screen\n",
                     what.c_str());
        return;
    }
    std::snprintf(numbers, sizeof numbers, ": told apart, %.3f %% of the pixels far off", 100 * d.far);
    pass(slideName(kOverviewSlide), what + ", the window 8 talk pixels right" + numbers);
}

// The bars of a letterboxed talk are black to the pixel, and the picture
// begins right after them.
void expectBars(const std::string& what, const DisplayPlacement& placement) {
    RgbImage shot = grabScreen();
    const RECT& p = placement.picture;
    long wrong = 0;
    int firstX = -1, firstY = -1;
    for (int y = 0; y < shot.height; ++y)
        for (int x = 0; x < shot.width; ++x) {
            bool bar = x < p.left || x >= p.right || y < p.top || y >= p.bottom;
            if (!bar) continue;
            if (shot.at(x, y) != 0 && wrong++ == 0) firstX = x, firstY = y;
        }
    // The picture's first and last rows and columns are the overview's white.
    long edgeWhite = 0, edge = 0;
    for (int x = p.left; x < p.right; ++x)
        for (int y : {int(p.top), int(p.bottom) - 1}) edgeWhite += shot.at(x, y) == 0xFFFFFF, ++edge;
    for (int y = p.top; y < p.bottom; ++y)
        for (int x : {int(p.left), int(p.right) - 1}) edgeWhite += shot.at(x, y) == 0xFFFFFF, ++edge;
    std::string where = what + ": the picture at (" + std::to_string(p.left) + ", " + std::to_string(p.top) + ")-(" +
                        std::to_string(p.right) + ", " + std::to_string(p.bottom) + ")";
    if (wrong || edgeWhite * 2 < edge) {
        ++check.failures;
        std::fprintf(stderr,
                     "FAIL: %s: %ld bar pixels not black (the first at (%d, %d)), %ld of %ld edge pixels white "
                     "(screenshot in %s)\n",
                     where.c_str(), wrong, firstX, firstY, edgeWhite, edge, savePicture(shot, fileName(where)).c_str());
        return;
    }
    pass(slideName(kOverviewSlide), where + ", the bars black, " + std::to_string(edgeWhite) + " of " +
                                        std::to_string(edge) + " edge pixels the picture's white");
}

// A tracker's sample for a display point (0 to 1 of the display) puts the
// window's red disc there, through the same mapping as the pointer's: on a
// bar, at the picture's nearest edge, where the bar cuts the disc in half.
// The dead zone holds the window up to 2 talk pixels short.
void expectGazeAt(const std::string& what, double fx, double fy, const DisplayPlacement& placement) {
    char datagram[64];
    std::snprintf(datagram, sizeof datagram, "norm %.4f %.4f\n", fx, fy);
    const RECT& p = placement.picture;
    const double perTalkPixel = double(p.right - p.left) / placement.talkWidth;
    POINT talk = displayToTalk(placement, fx * kScreenWidth, fy * kScreenHeight);
    // The disc of an even diameter is centred on its pixel's top-left corner.
    const double x = p.left + talk.x * perTalkPixel, y = p.top + talk.y * perTalkPixel;
    const double allowed = 2 * perTalkPixel * std::sqrt(2.0) + 2;
    const bool onTopEdge = talk.y == 0;
    RgbImage shot;
    std::pair<double, double> at;
    bool there = pollScreen(15, &shot, [&](const RgbImage& s) {
        at = redCentre(s);
        if (onTopEdge) {
            // The disc's first row is the picture's.
            int top = -1;
            for (int row = 0; row < s.height && top < 0; ++row)
                for (int column = 0; column < s.width; ++column)
                    if (s.at(column, row) == 0xFF0000) {
                        top = row;
                        break;
                    }
            if (top == p.top && std::fabs(at.first - x) <= allowed) return true;
        } else if (std::hypot(at.first - x, at.second - y) <= allowed) {
            return true;
        }
        sendRaw(&check.gaze, datagram, std::strlen(datagram));
        return false;
    });
    char where[200];
    std::snprintf(where, sizeof where,
                  "%s: udp gaze %s, talk pixel (%ld, %ld) at display (%.0f, %.0f): the window centred at (%.1f, %.1f)",
                  what.c_str(), std::string(datagram, std::strlen(datagram) - 1).c_str(), long(talk.x), long(talk.y), x,
                  y, at.first, at.second);
    if (!there) {
        ++check.failures;
        ++check.failedWaits;
        std::fprintf(stderr, "FAIL: %s (screenshot in %s)\n", where, savePicture(shot, fileName(where)).c_str());
        return;
    }
    pass(slideName(kOverviewSlide), where);
}

// marvido.exe as a talk is given: the 800 x 600 deck scaled to the whole
// display, then a 16:9 screen letterboxed on it with nearest scaling; the
// window follows the pointer, and a tracker's gaze, in the display's
// coordinates.
void giveTheTalkScaled(const std::string& program) {
    struct Run {
        std::vector<std::string> options;
        int talkWidth, talkHeight;
        bool nearest;
        const char* what;
    };
    const Run runs[] = {
        {{}, 800, 600, false, "scaled to 1024 x 768"},
        {{"--screen", "800x450", "--scale", "nearest"}, 800, 450, true, "800 x 450 letterboxed, nearest"},
    };
    for (const Run& r : runs) {
        check.failedWaits = 0;
        movePointer(512, 700);
        int port = freeLoopbackPort(SOCK_DGRAM);
        std::string error;
        if (!openUdpLink(&check.gaze, "127.0.0.1", port, &error)) {
            std::fprintf(stderr, "FAIL: a socket to send gaze from: %s\n", error.c_str());
            ++check.failures;
        }
        std::vector<std::string> arguments = {program, "--gaze", "udp:" + std::to_string(port), "--gaze-timeout",
                                              "500"};
        arguments.insert(arguments.end(), r.options.begin(), r.options.end());
        check.presentation = runUnderWine(arguments);
        const DisplayPlacement placement = fitOnDisplay(r.talkWidth, r.talkHeight, kScreenWidth, kScreenHeight);
        // The title slide, then the overview.
        RgbImage title = scaledRender(kTitleSlide, 0, 0, 1, r.talkWidth, r.talkHeight, r.nearest), shot;
        const size_t rows = 60 * size_t(kScreenWidth);
        bool started = pollScreen(180, &shot, [&](const RgbImage& s) {
            if (s.pixels.size() != title.pixels.size()) return false;
            size_t from = size_t(placement.picture.top) * kScreenWidth;
            RgbImage a = makeImage(kScreenWidth, 60, 0), b = a;
            std::copy(s.pixels.begin() + long(from), s.pixels.begin() + long(from + rows), a.pixels.begin());
            std::copy(title.pixels.begin() + long(from), title.pixels.begin() + long(from + rows), b.pixels.begin());
            return closeEnough(distance(a, b));
        });
        if (!started) {
            ++check.failures;
            std::fprintf(stderr, "FAIL: %s: the title slide never came (screenshot in %s)\n", r.what,
                         savePicture(shot, fileName(std::string(r.what) + "-title")).c_str());
        } else {
            pass(slideName(kTitleSlide), std::string(r.what) + ": the title slide appears");
            click(1);
            pause(500);
            expectWindowAt(r.what, 600, 300, placement, r.nearest);
            if (!lost()) expectWindowAt(r.what, 240, 560, placement, r.nearest);
            if (!lost()) expectBars(r.what, placement);
            for (auto [fx, fy] : {std::pair{0.25, 0.75}, {0.8, 0.2}, {0.5, 0.05}})
                if (!lost()) expectGazeAt(r.what, fx, fy, placement);
            pause(700);
            click(3, 2);
        }
        int code = waitForExit(check.presentation, 30);
        check.presentation = 0;
        if (code != 0) {
            ++check.failures;
            std::fprintf(stderr, "FAIL: %s: back from the title, marvido.exe ended with %d, not 0\n", r.what, code);
        } else {
            pass(slideName(kTitleSlide), std::string(r.what) + ": stepping back from the title ends marvido.exe");
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: wine_check MARVIDO_EXE GDI_PROBE_EXE DECK WORK\n");
        return 2;
    }
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const char* wine = std::getenv("WINE");
    check.wine = wine && *wine ? wine : "wine";
    std::string program = fs::absolute(argv[1]).string(), probe = fs::absolute(argv[2]).string();
    fs::path work = fs::absolute(argv[4]);
    check.talk = (work / "talk").string();
    check.shots = (work / "shots").string();
    check.asWineLoads = (work / "talk-as-wine-loads").string();
    std::error_code ec;
    fs::remove_all(check.talk, ec);
    fs::remove_all(check.shots, ec);
    fs::create_directories(check.talk);
    fs::create_directories(check.shots);
    fs::copy(argv[3], check.talk, fs::copy_options::recursive, ec);
    if (ec) {
        std::fprintf(stderr, "wine_check: cannot copy %s to %s: %s\n", argv[3], check.talk.c_str(),
                     ec.message().c_str());
        return 2;
    }
    RgbImage screen = grabScreen();
    if (screen.width != kScreenWidth || screen.height != kScreenHeight) {
        std::fprintf(stderr, "wine_check: needs an X screen of %d x %d; $DISPLAY has %d x %d\n", kScreenWidth,
                     kScreenHeight, screen.width, screen.height);
        return 2;
    }

    Clock::time_point start = Clock::now();
    probeTheGdi(probe, argv[3]);
    std::printf("gdi probe took %.1f s\n", secondsSince(start));
    start = Clock::now();
    giveTheTalk(program);
    if (check.presentation > 0) {
        // The talk stopped at a failure: end the program.
        kill(check.presentation, SIGKILL);
        waitpid(check.presentation, nullptr, 0);
    }
    std::printf("the talk under Wine took %.1f s\n", secondsSince(start));
    start = Clock::now();
    giveTheTalkScaled(program);
    if (check.presentation > 0) {
        kill(check.presentation, SIGKILL);
        waitpid(check.presentation, nullptr, 0);
    }
    std::printf("the talk scaled under Wine took %.1f s\n", secondsSince(start));
    if (check.failures) {
        std::fprintf(stderr, "wine_check: %d comparisons failed, %d passed (pictures in %s)\n", check.failures,
                     check.passed, check.shots.c_str());
        return 1;
    }
    std::printf("wine_check: all %d comparisons passed\n", check.passed);
    return 0;
}
