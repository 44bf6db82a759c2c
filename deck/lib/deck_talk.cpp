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
    int row = 0;
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k, ++row) {
            int& window = loadedTalk.rows[row].windowSize;
            if (window > 0) window = std::clamp(int(std::lround(f.scale * window)), 1, kMaxRows);
        }
}

}  // namespace

std::string exportedTalkText(bool asMadeDeck) {
    if (loadedTalk.inForce) return talkFileText();
    // The built-in talk read back as a talk file, to give each slide its
    // description as a note.
    const std::string builtIn = talkFileText();
    if (!loadTalkText(builtIn, "the built-in talk", nullptr)) return builtIn;
    if (asMadeDeck) layOutForTheDeck();
    int row = 0;
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k, ++row)
            std::snprintf(loadedTalk.text[row].note, sizeof loadedTalk.text[row].note, "%s",
                          demo::slideNote(s, k, *slideScript(s, k)).c_str());
    std::string text = talkFileText();
    useBuiltInTalk();
    return text;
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
            for (const char* image : {row->imageA, row->imageB, row->imageC})
                if (image[0]) add(bitmaps, image, slide);
            if (row->recordingFile[0]) add(recordings, row->recordingFile, slide);
        }
}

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
    r.flicker = (row.mode & kModeFlicker) != 0;
    r.blanks = row.variant != 1;
    r.hasWindow = row.windowSize > 0;
    r.usesGaze = row.replayMode >= kReplayOnce && row.replayMode <= kReplayScanpath;
    return r;
}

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
    if (r.usesGaze && row.recordingFile[0]) add(row.recordingFile);
    return files;
}

bool deckPictureSize(const std::string& folder, int* width, int* height, std::string* what) {
    if (loadedTalk.inForce && loadedTalk.width > 0) {
        *width = loadedTalk.width;
        *height = loadedTalk.height;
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
    if (deckPictureSize(folder, width, height, nullptr) && *width <= maxSide && *height <= maxSide) return;
    *width = kDefaultDeckWidth;
    *height = kDefaultDeckHeight;
}
