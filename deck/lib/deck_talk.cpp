// deck_talk.cpp - the talk of a deck's folder, its slides and files, for
// the deck tool's commands.
#include "deck/lib/deck_talk.h"

#include "cmdline/cmdline.h"
#include "deck/lib/deck_text.h"
#include "platform/core.h"
#include "slides/menu.h"
#include "slides/talk.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

// Loads a deck folder's talk, exports a talk as text, and describes slides, windows and files in
// words for the commands to print. Most functions read the talk currently in force, so a folder's
// talk has to be loaded before slides are parsed, listed or described. Exporting the built-in talk
// puts it through loadedTalk, edits it there and puts the built-in talk back at the end.
// lengthShown is the base of the window texts: sizeShown, outlineShown and windowShown build on
// it, and it adds converted units when a viewing is in force.
bool readDeckTalk(const std::string& folder, std::string* messages) {
    messages->clear();
    return loadTalkFileIfPresent(pathIn(folder, kTalkFileName).c_str(), messages);
}

bool loadDeckTalk(const std::string& folder, const char* command) {
    std::string messages;
    if (readDeckTalk(folder, &messages)) return true;
    std::fputs(messages.c_str(), stderr);
    std::fprintf(stderr, "marvido-deck %s: %s is not a talk the presentation would start; nothing was done.\n", command,
                 pathIn(folder, kTalkFileName).c_str());
    return false;
}

namespace {

// The built-in talk's window diameters, menu and size on demo::frame's
// deck, into the talk loaded from its text.
void layOutForTheDeck() {
    const demo::Frame& f = demo::frame;
    loadedTalk.width = f.width;
    loadedTalk.height = f.height;
    loadedTalk.bandCount = kMenuMaxSections - 1;
    for (int i = 0; i < loadedTalk.bandCount; ++i)
        loadedTalk.bands[i] = int(std::lround(f.top + f.scale * kSectionPickLimits[i]));
    // Counts on across sections because the rows are stored as one run: with two slides in section
    // 0, slide 1.1 is row 2.
    int row = 0;
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k, ++row) {
            int& window = loadedTalk.rows[row].windowSize;
            // At a scale of 0.5 a window of 75 becomes 37.5 and is rounded to 38. The lower limit
            // of 1 matters because a tiny window rounded to 0 would mean no window at all; rows
            // already at 0 are skipped and stay so.
            if (window > 0) window = std::clamp(int(std::lround(f.scale * window)), 1, kMaxRows);
        }
}

// The talk file's text with the demo deck's own slides after the last
// slide of their sections, read back and written as the talk writes it.
std::string withOwnSlides(const std::string& text) {
    std::string out;
    size_t from = 0;
    for (int section = 1;; ++section) {
        // Each later piece begins with its own header, so the search starts one character further
        // on; otherwise it would find that same header again.
        size_t next = text.find("\n[[section]]\n", from == 0 ? 0 : from + 1);
        size_t end = next == std::string::npos ? text.size() : next;
        out += text.substr(from, end - from);
        if (section > 1) out += demo::ownSlidesText(section - 1);
        if (next == std::string::npos) break;
        from = next;
    }
    std::string error;
    // If the extended text does not load, the caller still gets the text without the extra slides.
    if (!loadTalkText(out, "the demo deck's talk", &error)) return text;
    return talkFileText();
}

}  // namespace

std::string exportedTalkText(bool asMadeDeck) {
    if (loadedTalk.inForce) return talkFileText();
    // The built-in talk read back as a talk file, to give each slide its
    // description as a note.
    const std::string builtIn = talkFileText();
    // Reading its own text back fills loadedTalk, which the steps below can edit. Should that
    // fail, the plain text is returned without notes or layout.
    if (!loadTalkText(builtIn, "the built-in talk", nullptr)) return builtIn;
    if (asMadeDeck) layOutForTheDeck();
    // The notes go in after the layout, so each description is made from the windows as they will
    // be exported. They are cut to the size of the note field, and the "%s" keeps a percent sign
    // in one from being read as a format.
    int row = 0;
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k, ++row)
            std::snprintf(loadedTalk.text[row].note, sizeof loadedTalk.text[row].note, "%s",
                          demo::slideNote(s, k, *slideScript(s, k)).c_str());
    std::string text = talkFileText();
    // Comes after the text is written because it works on text and loads a talk of its own over
    // loadedTalk.
    if (asMadeDeck) text = withOwnSlides(text);
    // Ends the temporary load; without it later calls would go on working with the edited copy.
    useBuiltInTalk();
    return text;
}

const char* const kViewingWants =
    "the display's width and height and the viewer's distance in centimetres, WIDTHxHEIGHT@DISTANCE (1 to 10000 "
    "each), such as 53x30@60";

bool takeViewingOption(const char* value) {
    Viewing v;
    // Parsed into a local first, so a refused value leaves the viewing setting as it was.
    if (!parseViewing(value, &v)) return false;
    setViewingOption(&v);
    return true;
}

namespace {

std::string degreesText(double degrees) {
    char text[32];
    // Three significant digits: 2.456 is shown as 2.46 and 12.34 as 12.3.
    std::snprintf(text, sizeof text, "%.3g\u00B0", degrees);
    return text;
}

// Both tables are indexed directly by a level's shape and profile values, with no range check, so
// their order must follow those constants and a new value needs its word here.
const char* const kShapeWords[] = {"circle", "ellipse", "rectangle"};
const char* const kProfileWords[] = {"cosine", "linear", "gaussian"};

}  // namespace

// Widths are stored as full diameters, so a level given by radius is halved for display: 10
// degrees across reads "radius 5°". A circle shows its width alone, other shapes width x height.
std::string sizeShown(const SlideLevel& l, int w, int h) {
    if (l.fromRadius) return "radius " + lengthShown({l.width.pixels / 2, l.width.degrees / 2}, w, h);
    if (l.shape == kShapeCircle) return lengthShown(l.width, w, h);
    return lengthShown(l.width, w, h) + " x " + lengthShown(l.height, w, h);
}

std::string outlineShown(const SlideLevel& l, int w, int h) {
    // Reads "circle of radius 5°" for a level given by its radius, and "circle 10°" otherwise.
    std::string text = std::string(kShapeWords[l.shape]) + (l.fromRadius ? " of " : " ") + sizeShown(l, w, h);
    if (l.edge.pixels > 0 || l.edge.degrees > 0)
        text += ", soft edge " + lengthShown(l.edge, w, h) + " (" + kProfileWords[l.profile] + ")";
    return text;
}

// A length in degrees takes precedence over its pixels. The other unit follows in brackets only
// when a viewing is in force, as the conversion needs the display's size and distance; a length of
// 0 pixels gets no conversion.
std::string lengthShown(const SlideLength& length, int screenWidth, int screenHeight) {
    const Viewing* v = viewingInForce();
    if (length.degrees > 0) {
        std::string text = degreesText(length.degrees);
        if (v) text += " (" + std::to_string(slideLengthPixels(length, screenWidth, screenHeight)) + " px)";
        return text;
    }
    std::string text = std::to_string(length.pixels) + " px";
    if (v && length.pixels > 0)
        text += " (" + degreesText(pixelsToDegrees(*v, screenWidth, screenHeight, length.pixels)) + ")";
    return text;
}

std::string windowShown(const SlideSpec& row, int screenWidth, int screenHeight) {
    const SlideExtras* x = row.extras;
    // Without levels the row's plain window size counts, where 0 means none. Levels without names
    // of their own describe a single window, so the first one's outline says it all.
    if (!x || x->levelCount == 0)
        return row.windowSize > 0 ? lengthShown({row.windowSize, 0}, screenWidth, screenHeight) : "none";
    if (!x->namedLevels) return outlineShown(x->levels[0], screenWidth, screenHeight);
    if (x->levelCount == 1) return "none (one level)";
    std::string text = std::to_string(x->levelCount) + " levels from the gaze: ";
    // The last level gets no outline because it fills what the others leave. Three levels read as
    // "3 levels from the gaze: a.bmp in a circle 100 px, b.bmp in a circle 200 px, then c.bmp".
    for (int k = 0; k + 1 < x->levelCount; ++k)
        text += printable(x->levels[k].image) + " in a " + outlineShown(x->levels[k], screenWidth, screenHeight) + ", ";
    return text + "then " + printable(x->levels[x->levelCount - 1].image);
}

std::string slideName(int section, int slide) { return std::to_string(section) + "." + std::to_string(slide); }

bool parseSlide(const char* text, SlideRef* slide) {
    int section, number;
    if (!parseSlideNumber(text, &section, &number) || !slideScript(section, number)) return false;
    *slide = {section, number};
    return true;
}

std::string slideRanges() {
    std::string ranges;
    for (int s = 0; s < talkSectionCount(); ++s)
        ranges += (s ? ", " : "") + slideName(s, 1) + "-" + slideName(s, talkSlideCount(s));
    return ranges;
}

void filesOfTheTalk(std::vector<NamedFile>* bitmaps, std::vector<NamedFile>* recordings) {
    std::map<std::string, size_t> seen;
    auto add = [&](std::vector<NamedFile>* list, const char* name, const std::string& slide) {
        // The prefix separates bitmaps from recordings, which share one map. It holds list
        // indexes, which stay valid while the vectors grow.
        std::string key = (list == bitmaps ? "b:" : "r:") + std::string(name);
        auto found = seen.find(key);
        if (found == seen.end()) {
            seen[key] = list->size();
            list->push_back({name, {slide}});
        } else if ((*list)[found->second].slides.back() != slide) {
            (*list)[found->second].slides.push_back(slide);
        }
    };
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k) {
            const SlideSpec* row = slideScript(s, k);
            std::string slide = slideName(s, k);
            // A talk file's slide without flicker may name no image B.
            const char* images[kMaxSlidePictures];
            for (int i = 0, n = slidePictures(*row, images); i < n; ++i) add(bitmaps, images[i], slide);
            if (row->recordingFile[0]) add(recordings, row->recordingFile, slide);
        }
}

// Counts distinct names, not uses: a bitmap shown on three slides counts once.
FileCounts talkFileCounts() {
    std::vector<NamedFile> bitmaps, recordings;
    filesOfTheTalk(&bitmaps, &recordings);
    return {bitmaps.size(), recordings.size()};
}

std::string slideList(const std::vector<std::string>& slides) {
    std::string text = slides.size() == 1 ? "slide " : "slides ";
    for (size_t i = 0; i < slides.size(); ++i) text += (i ? ", " : "") + slides[i];
    return text;
}

SlideRoles slideRoles(const SlideSpec& row) {
    bool insideA = (row.mode & kModeInsideA) != 0;
    SlideRoles r;
    r.insideA = insideA ? row.imageA : row.imageC;
    r.insideB = insideA ? row.imageB : row.imageC;
    r.outsideA = insideA ? row.imageC : row.imageA;
    r.outsideB = insideA ? row.imageC : row.imageB;
    // Levels: the first one's pictures inside, the last one's outside.
    if (row.extras && row.extras->namedLevels && row.extras->levelCount > 0) {
        // With a single level, first and last are the same one, and inside and outside get the
        // same pictures. A level without a flicker image shows its main image in both phases.
        const SlideLevel& first = row.extras->levels[0];
        const SlideLevel& last = row.extras->levels[row.extras->levelCount - 1];
        r.insideA = first.image;
        r.insideB = first.flickerImage[0] ? first.flickerImage : first.image;
        r.outsideA = last.image;
        r.outsideB = last.flickerImage[0] ? last.flickerImage : last.image;
    }
    r.flicker = (row.mode & kModeFlicker) != 0;
    r.blanks = row.variant != 1;
    r.hasWindow = slideHasWindow(row);
    r.usesGaze = row.replayMode >= kReplayOnce && row.replayMode <= kReplayScanpath;
    return r;
}

// Order matters to the result: phase A comes before phase B, inside before outside, then the
// middle levels and last the recording. A name already listed keeps its earlier place.
std::vector<std::string> filesShown(const SlideSpec& row) {
    SlideRoles r = slideRoles(row);
    std::vector<std::string> files;
    auto add = [&](const char* name) {
        for (const std::string& f : files)
            if (f == name) return;
        files.push_back(name);
    };
    if (r.hasWindow) add(r.insideA);
    add(r.outsideA);
    if (r.flicker) {
        if (r.hasWindow) add(r.insideB);
        add(r.outsideB);
    }
    // The levels between the first and the last.
    if (row.extras && row.extras->namedLevels)
        for (int k = 1; k + 1 < row.extras->levelCount; ++k) {
            const SlideLevel& l = row.extras->levels[k];
            add(l.image);
            if (r.flicker && l.flickerImage[0]) add(l.flickerImage);
        }
    if (r.usesGaze && row.recordingFile[0]) add(row.recordingFile);
    return files;
}

bool deckPictureSize(const std::string& folder, int* width, int* height, std::string* what) {
    // A size written in the talk file wins over the overview picture, and the picture's header is
    // then not read at all.
    if (loadedTalk.inForce && loadedTalk.width > 0) {
        *width = loadedTalk.width;
        *height = loadedTalk.height;
        // `what` may be null, as deckScreenSize passes it; it is set only on success.
        if (what) *what = std::string("the size ") + kTalkFileName + " gives";
        return true;
    }
    const SlideSpec* overview = slideScript(kOverviewSlide.section, kOverviewSlide.slide);
    if (!overview) return false;
    std::string path = (std::filesystem::path(folder) / overview->imageC).string();
    if (!bmpFileSize(path.c_str(), width, height)) return false;
    if (what) *what = "the size of " + std::string(overview->imageC);
    return true;
}

void deckScreenSize(const std::string& folder, int maxSide, int* width, int* height) {
    // The sides are compared only after the lookup succeeds. A side over the limit drops the whole
    // size, not just that side: with maxSide 1000, a 1200 x 900 deck gets the default width and
    // height.
    if (deckPictureSize(folder, width, height, nullptr) && *width <= maxSide && *height <= maxSide) return;
    *width = kDefaultDeckWidth;
    *height = kDefaultDeckHeight;
}
