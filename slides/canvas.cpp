// canvas.cpp - canvases, image loading, window fills and slide activation.
#include "slides/slides.h"

#include "platform/files.h"
#include "recording/recording.h"
#include "slides/talk.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#ifndef _WIN32
#include <unistd.h>
#endif

namespace {

// Pictures said not to load, by a hash of the name, so that each is said
// once; beyond the table a name is said again.
constexpr int kMaxPictureReports = 1024;

struct PictureReports {
    bool enabled;
    int count;
    uint64_t names[kMaxPictureReports];
};
PictureReports pictureReports;

uint64_t nameHash(const char* name) {
    uint64_t h = 14695981039346656037ull;
    for (const unsigned char* p = (const unsigned char*)name; *p; ++p) h = (h ^ *p) * 1099511628211ull;
    return h;
}

void fillCanvas(Canvas canvas, COLORREF colour) {
    if (!canvas) return;
    HDC screenDC = GetDC(nullptr);
    HDC memoryDC = CreateCompatibleDC(screenDC);
    HGDIOBJ previousBitmap = SelectObject(memoryDC, canvas);
    HBRUSH brush = CreateSolidBrush(colour | kPaletteRelative);
    HGDIOBJ previousBrush = SelectObject(memoryDC, brush);
    PatBlt(memoryDC, 0, 0, shell.canvasWidth, shell.canvasHeight, PATCOPY);
    SelectObject(memoryDC, previousBrush);
    DeleteObject(brush);
    SelectObject(memoryDC, previousBitmap);
    DeleteDC(memoryDC);
    ReleaseDC(nullptr, screenDC);
}

// Why a picture did not load, as the line about it says.
const char* pictureProblem(const char* fileName) {
    FileOpenStatus status = kFileUnreadable;
    int fd = openRegularFile(fileName, &status);
    if (fd >= 0) {
#ifdef _WIN32
        _close(fd);
#else
        close(fd);
#endif
        return "is not a bitmap this program reads";
    }
    switch (status) {
    case kFileMissing: return "is not there";
    case kFileAmbiguous: return "is there in more than one case of its letters";
    case kFileNotRegular: return "is not a regular file";
    default: return "cannot be read";
    }
}

// The name with control characters as \xNN, cut to fit.
void printableName(const char* name, char* out, size_t size) {
    size_t n = 0;
    for (const unsigned char* p = (const unsigned char*)name; *p && n + 5 < size; ++p) {
        if (*p < 0x20 || *p == 0x7F) n += size_t(std::snprintf(out + n, size - n, "\\x%02X", *p));
        else out[n++] = char(*p);
    }
    out[n] = '\0';
}

// One line on stderr for a picture the slide shows that did not load.
void reportUnloadablePicture(const char* fileName) {
    PictureReports& r = pictureReports;
    if (!r.enabled) return;
    uint64_t h = nameHash(fileName);
    for (int i = 0; i < r.count; ++i)
        if (r.names[i] == h) return;
    if (r.count < kMaxPictureReports) r.names[r.count++] = h;
    char name[2 * kRecordingNameSize];
    printableName(fileName, name, sizeof name);
    std::fprintf(stderr, "marvido: slide %d.%d: %s %s; it shows white\n", currentSection, currentSlide, name,
                 pictureProblem(fileName));
}

// Copies a loaded image into the canvas at (x, y), or centred on it when it
// is less than 100 pixels high, and deletes the image.
void drawImage(Canvas canvas, HBITMAP image, int x, int y) {
    BITMAP info = {};
    GetObjectA(image, sizeof info, &info);
    if (info.bmHeight < kCentredBelowHeight) {
        x -= info.bmWidth / 2;
        y -= info.bmHeight / 2;
    }
    HDC screenDC = GetDC(nullptr);
    HDC canvasDC = CreateCompatibleDC(screenDC);
    HDC imageDC = CreateCompatibleDC(screenDC);
    HGDIOBJ previousCanvas = SelectObject(canvasDC, canvas);
    HGDIOBJ previousImage = SelectObject(imageDC, image);
    BitBlt(canvasDC, x, y, info.bmWidth, info.bmHeight, imageDC, 0, 0, SRCCOPY);
    SelectObject(canvasDC, previousCanvas);
    SelectObject(imageDC, previousImage);
    DeleteDC(canvasDC);
    DeleteDC(imageDC);
    ReleaseDC(nullptr, screenDC);
    DeleteObject(image);
}

HBITMAP loadImage(const char* fileName) {
    return (HBITMAP)LoadImageA(nullptr, fileName, IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION);
}

// Whether the image covers the whole canvas from its top-left corner, so
// that nothing drawn before it shows.
bool coversCanvas(HBITMAP image) {
    BITMAP info = {};
    GetObjectA(image, sizeof info, &info);
    return info.bmHeight >= kCentredBelowHeight && info.bmWidth >= shell.canvasWidth &&
           info.bmHeight >= shell.canvasHeight;
}

// The load of a picture at the canvas's top-left corner, as loadCanvasImage
// makes it: a picture that does not load whitens the whole canvas.
void drawPicture(Canvas canvas, const char* fileName) {
    if (HBITMAP image = loadImage(fileName)) drawImage(canvas, image, 0, 0);
    else fillCanvas(canvas, kWhite);
}

// Loads into a canvas that its slide does not show wait until a slide shows
// the canvas, and are made then, in their order: a canvas is never cleared,
// so what a later picture leaves uncovered still shows an earlier one. The
// same name twice in a row draws the same pixels twice and waits once; a
// full list makes its oldest load at once. Each list names its canvas, so
// that a canvas made later at the same address starts without one.
constexpr int kWaitingLoads = 4;

struct WaitingLoads {
    Canvas canvas;
    int count;
    char names[kWaitingLoads][kTalkFileNameSize];
};
WaitingLoads waiting[3];

WaitingLoads* waitingFor(Canvas canvas) {
    for (WaitingLoads& w : waiting)
        if (w.canvas == canvas && w.count > 0) return &w;
    return nullptr;
}

// The canvas's list, or a list for it: one that is empty or belongs to no
// canvas of the shell's any more; null when there is none.
WaitingLoads* listFor(Canvas canvas) {
    if (WaitingLoads* w = waitingFor(canvas)) return w;
    for (WaitingLoads& w : waiting) {
        bool stale = w.canvas != shell.canvasA && w.canvas != shell.canvasB && w.canvas != shell.canvasC;
        if (w.count == 0 || stale) {
            w.canvas = canvas;
            w.count = 0;
            return &w;
        }
    }
    return nullptr;
}

// Makes the canvas's waiting loads before what a slide shows in it, unless
// that hides all of them.
void makeWaitingLoads(Canvas canvas, bool hidden) {
    WaitingLoads* w = waitingFor(canvas);
    if (!w) return;
    int count = w->count;
    w->count = 0;
    if (hidden) return;
    for (int i = 0; i < count; ++i) drawPicture(canvas, w->names[i]);
}

// The load waits for a slide that shows the canvas.
void waitToLoad(Canvas canvas, const char* fileName) {
    if (!fileName[0]) return;
    WaitingLoads* w = listFor(canvas);
    if (!w || std::strlen(fileName) >= sizeof w->names[0]) {
        loadCanvasImage(canvas, fileName, 0, 0);
        return;
    }
    if (w->count > 0 && !std::strcmp(w->names[w->count - 1], fileName)) return;
    if (w->count == kWaitingLoads) {
        drawPicture(canvas, w->names[0]);
        std::memmove(w->names[0], w->names[1], sizeof w->names[0] * (kWaitingLoads - 1));
        --w->count;
    }
    std::strcpy(w->names[w->count++], fileName);
}

// Which canvases a slide shows: outside the window always, inside it when
// it has one; canvas B only on a slide that flickers.
void canvasesShown(int mode, int windowSize, bool shown[3]) {
    bool odd = (mode & kModeInsideA) != 0, window = windowSize > 0;
    shown[0] = !odd || window;
    shown[1] = (mode & kModeFlicker) && (!odd || window);
    shown[2] = odd || window;
}

}  // namespace

void reportUnloadablePictures(bool enabled) { pictureReports.enabled = enabled; }

void resetPictureReports() { pictureReports = PictureReports(); }

// A DIB section of 32-bit pixels, top row first: the gaze window blends
// soft edges and levels from the canvases' own pixels.
Canvas createCanvas(COLORREF colour) {
    HDC screenDC = GetDC(nullptr);
    HDC memoryDC = CreateCompatibleDC(screenDC);
    BITMAPINFO format = {};
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = shell.canvasWidth;
    format.bmiHeader.biHeight = -shell.canvasHeight;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    Canvas canvas = CreateDIBSection(screenDC, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (WaitingLoads* w = waitingFor(canvas)) w->count = 0;
    HGDIOBJ previousBitmap = SelectObject(memoryDC, canvas);
    HBRUSH brush = CreateSolidBrush(colour | kPaletteRelative);
    HGDIOBJ previousBrush = SelectObject(memoryDC, brush);
    PatBlt(memoryDC, 0, 0, shell.canvasWidth, shell.canvasHeight, PATCOPY);
    SelectObject(memoryDC, previousBrush);
    DeleteObject(brush);
    SelectObject(memoryDC, previousBitmap);
    DeleteDC(memoryDC);
    ReleaseDC(nullptr, screenDC);
    return canvas;
}

bool loadCanvasImage(Canvas canvas, const char* fileName, int x, int y) {
    // No file named (image B of a talk file's slide without flicker): the canvas keeps what it holds.
    if (!fileName[0]) {
        makeWaitingLoads(canvas, false);
        return true;
    }
    HBITMAP image = loadImage(fileName);
    // What waits is hidden by a picture that covers the canvas, and by one
    // that does not load, which shows white, never what an earlier slide
    // left there.
    makeWaitingLoads(canvas, !image || (x == 0 && y == 0 && coversCanvas(image)));
    if (!image) {
        fillCanvas(canvas, kWhite);
        return false;
    }
    drawImage(canvas, image, x, y);
    return true;
}

void fillWindow(COLORREF colour) { paintWholeWindow(shell.mainWindow, colour); }

int loadSlideImages(const char* imageA, const char* imageB, const char* imageC) {
    fillWindow(kWhite);
    int failed = 0;
    if (!loadCanvasImage(shell.canvasA, imageA, 0, 0)) failed |= 1;
    if (!loadCanvasImage(shell.canvasB, imageB, 0, 0)) failed |= 2;
    if (!loadCanvasImage(shell.canvasC, imageC, 0, 0)) failed |= 4;
    return failed;
}

namespace {

constexpr uint32_t kDescribedPhaseMs[4] = {kImagePhaseMs, kBlankPhaseMs, kImagePhaseMs, kBlankPhaseMs};
static_assert(kDescribedPhaseMs[kPhaseA] == kFirstPhaseDeadlineMs);

// Canvases for the levels beyond the three: two for each level between the
// first and the last, one for the last one's flicker picture.
constexpr int kLevelCanvasCount = 2 * (kMaxLevels - 2) + 1;

struct LevelCanvases {
    Canvas canvases[kLevelCanvasCount];
};
LevelCanvases levelCanvases;

Canvas levelCanvas(int index) {
    Canvas& c = levelCanvases.canvases[index];
    if (!c) c = createCanvas(kWhite);
    return c;
}

// What configureSlide keeps of a slide in activeSlide. A name that does not
// fit is not cut to another file's name: the slide then has no recording.
void keepSlide(int mode, const char* recordingFile, int replayMode, int variant) {
    activeSlide.mode = mode;
    activeSlide.replayMode = replayMode;
    activeSlide.variant = variant;
    const char* name = recordingFile ? recordingFile : "";
    if (std::strlen(name) >= sizeof activeSlide.recordingName) name = "";
    std::strcpy(activeSlide.recordingName, name);
}

// The flicker timer from the slide's start, and its recording opened.
void startSlideClocks(const uint32_t* phaseMs, int replayMode) {
    std::memcpy(flicker.phaseMs, phaseMs, sizeof flicker.phaseMs);
    flicker.phase = kPhaseA;
    flicker.phaseDeadline = flicker.phaseMs[kPhaseA];
    flicker.slideStartTime = GetTickCount();
    if (replayMode > kReplayMouse) openRecording();
}

// A picture to load into a level's canvas, and whether the slide shows it.
struct LevelPicture {
    const char* name;
    Canvas canvas;
    bool shown;
};

// The canvases of each level in kPhaseA and kPhaseB, with the pictures to
// load beyond the three. A slide with levels: the first level in canvases A
// and B, the last in C (B for a one-level slide's flicker picture), the
// others in canvases of their own. A slide's window: the mode's canvases.
int levelCanvasesOf(const SlideSpec& row, Canvas (*canvases)[2], LevelPicture* pictures) {
    const SlideExtras& x = *row.extras;
    const bool flickers = (row.mode & kModeFlicker) != 0;
    if (!x.namedLevels) {
        bool odd = (row.mode & kModeInsideA) != 0;
        Canvas a = shell.canvasA, b = shell.canvasB, c = shell.canvasC;
        canvases[0][0] = odd ? a : c;
        canvases[0][1] = odd ? b : c;
        canvases[1][0] = odd ? c : a;
        canvases[1][1] = odd ? c : b;
        return 0;
    }
    int count = 0, next = 0;
    const int last = x.levelCount - 1;
    for (int k = 0; k <= last; ++k) {
        const SlideLevel& l = x.levels[k];
        Canvas a, b;
        if (k == last) {
            a = shell.canvasC;
            b = a;
            if (l.flickerImage[0]) {
                b = last == 0 ? shell.canvasB : levelCanvas(next++);
                if (last > 0) pictures[count++] = {l.flickerImage, b, flickers};
            }
        } else if (k == 0) {
            a = shell.canvasA;
            b = l.flickerImage[0] ? shell.canvasB : a;
        } else {
            a = levelCanvas(next++);
            pictures[count++] = {l.image, a, true};
            b = a;
            if (l.flickerImage[0]) {
                b = levelCanvas(next++);
                pictures[count++] = {l.flickerImage, b, flickers};
            }
        }
        canvases[k][0] = a;
        canvases[k][1] = b;
    }
    return count;
}

// The gaze window's layout from the levels, their sizes in the screen's pixels.
GazeLayout slideLayout(const SlideExtras& x, Canvas (*canvases)[2]) {
    GazeLayout layout = {};
    layout.levelCount = x.levelCount;
    const int w = shell.canvasWidth, h = shell.canvasHeight;
    for (int k = 0; k < x.levelCount; ++k) {
        const SlideLevel& l = x.levels[k];
        int width = slideLengthPixels(l.width, w, h);
        int height = l.shape == kShapeCircle ? width : slideLengthPixels(l.height, w, h);
        layout.levels[k] = {canvases[k][0], canvases[k][1], l.shape, width, height, slideLengthPixels(l.edge, w, h),
                            l.profile};
    }
    layout.deadZone = kSlideDeadZone;
    return layout;
}

}  // namespace

void configureSlide(Canvas canvasA, Canvas canvasB, Canvas canvasC, int mode, int windowSize, const char* recordingFile,
                    int replayMode, int variant) {
    keepSlide(mode, recordingFile, replayMode, variant);
    bool odd = (mode & kModeInsideA) != 0;
    configureGazeWindow(windowSize, windowSize, 0, 0, odd ? canvasA : canvasC, odd ? canvasB : canvasC,
                        odd ? canvasC : canvasA, odd ? canvasC : canvasB, shell.mainWindow, shell.screenRect,
                        kSlideDeadZone, replayMode);
    activeSlide.scanpathCanvas = odd ? canvasC : canvasA;
    startSlideClocks(kDescribedPhaseMs, replayMode);
}

void forgetWaitingLoads() {
    for (WaitingLoads& w : waiting) w = WaitingLoads();
}

// A canvas that the slide does not show is loaded when a later slide shows
// it; the screen shows the same as if it were loaded now. A scanpath slide
// also shows, until its first frame, the outside canvas of the phase last
// drawn (configureGazeWindow), which may be one of the previous slide's.
void activateSlide(const char* imageA, const char* imageB, const char* imageC, int mode, int windowSize,
                   const char* recordingFile, int replayMode, int variant) {
    fillWindow(kWhite);
    const Canvas canvases[3] = {shell.canvasA, shell.canvasB, shell.canvasC};
    const char* names[3] = {imageA, imageB, imageC};
    bool shown[3];
    canvasesShown(mode, windowSize, shown);
    for (int k = 0; k < 3; ++k) {
        bool copiedAtOnce = replayMode == kReplayScanpath && canvases[k] == lastOutsideCanvas();
        if (!shown[k] && !copiedAtOnce) waitToLoad(canvases[k], names[k]);
        // Only what the slide shows is said.
        else if (!loadCanvasImage(canvases[k], names[k], 0, 0) && shown[k]) reportUnloadablePicture(names[k]);
    }
    configureSlide(shell.canvasA, shell.canvasB, shell.canvasC, mode, windowSize, recordingFile, replayMode, variant);
}

void activateSlideRow(const SlideSpec& row) {
    if (!row.extras) {
        activateSlide(row.imageA, row.imageB, row.imageC, row.mode, row.windowSize, row.recordingFile, row.replayMode,
                      row.variant);
        return;
    }
    const SlideExtras& x = *row.extras;
    int failed = loadSlideImages(row.imageA, row.imageB, row.imageC);
    bool odd = (row.mode & kModeInsideA) != 0, window = slideHasWindow(row), flickers = (row.mode & kModeFlicker) != 0;
    const char* names[3] = {row.imageA, row.imageB, row.imageC};
    bool shown[3] = {!odd || window, flickers && (!odd || window), odd || window};
    for (int i = 0; i < 3; ++i)
        if ((failed & (1 << i)) && shown[i]) reportUnloadablePicture(names[i]);

    Canvas canvases[kMaxLevels][2] = {};
    LevelPicture pictures[kLevelCanvasCount];
    int count = x.levelCount > 0 ? levelCanvasesOf(row, canvases, pictures) : 0;
    for (int i = 0; i < count; ++i)
        if (!loadCanvasImage(pictures[i].canvas, pictures[i].name, 0, 0) && pictures[i].shown)
            reportUnloadablePicture(pictures[i].name);

    keepSlide(row.mode, row.recordingFile, row.replayMode, row.variant);
    if (x.levelCount > 0)
        configureGazeLayout(slideLayout(x, canvases), shell.mainWindow, shell.screenRect, row.replayMode);
    else
        configureGazeWindow(row.windowSize, row.windowSize, 0, 0, odd ? shell.canvasA : shell.canvasC,
                            odd ? shell.canvasB : shell.canvasC, odd ? shell.canvasC : shell.canvasA,
                            odd ? shell.canvasC : shell.canvasB, shell.mainWindow, shell.screenRect, kSlideDeadZone,
                            row.replayMode);
    activeSlide.scanpathCanvas = odd ? shell.canvasC : shell.canvasA;
    bool timed = x.flickerMs[0] || x.flickerMs[1] || x.flickerMs[2] || x.flickerMs[3];
    startSlideClocks(timed ? x.flickerMs : kDescribedPhaseMs, row.replayMode);
}

void releaseLevelCanvases() {
    for (Canvas& c : levelCanvases.canvases) {
        if (c) DeleteObject(c);
        c = nullptr;
    }
}

void forgetLevelCanvases() { levelCanvases = LevelCanvases(); }

int slideLengthPixels(const SlideLength& length, int screenWidth, int screenHeight) {
    if (length.degrees <= 0) return length.pixels;
    const Viewing* v = viewingInForce();
    if (!v) return 0;
    return int(std::lround(degreesToPixels(*v, screenWidth, screenHeight, length.degrees)));
}

bool slideHasWindow(const SlideSpec& row) {
    if (row.extras && row.extras->levelCount > 0) return row.extras->levelCount > 1;
    return row.windowSize > 0;
}

int slidePictures(const SlideSpec& row, const char** names) {
    int count = 0;
    auto add = [&](const char* name) {
        if (!name || !name[0]) return;
        for (int i = 0; i < count; ++i)
            if (!std::strcmp(names[i], name)) return;
        names[count++] = name;
    };
    add(row.imageA);
    add(row.imageB);
    add(row.imageC);
    if (row.extras && row.extras->namedLevels)
        for (int k = 0; k < row.extras->levelCount; ++k) {
            add(row.extras->levels[k].image);
            add(row.extras->levels[k].flickerImage);
        }
    return count;
}
