// script.cpp - the built-in slide script, the talk in force (the built-in
// one or a talk file's) and the choice of the slide to show.
#include "slides/slides.h"

#include "platform/display.h"
#include "recording/recording.h"
#include "shell/quit.h"
#include "slides/talk.h"

// Turns a section and slide number into a row of the talk and puts that slide on the screen. The
// lookups share one switch, loadedTalk.inForce: when it is set they read the talk file's tables,
// otherwise the constant ones here. Both talks keep their slides in one flat run of rows, so a
// section is found by adding up the slide counts before it. Callers choose a slide by writing
// currentSection and currentSlide and then calling showSlide, which corrects a choice outside the
// talk and hands the row to activateSlideRow.
int currentSection = kTitleSlide.section;
// Slides count from 1 within their section, sections from 0. Slide 0 of section 0 is no slide but
// the request to end the presentation, see showSlide.
int currentSlide = kTitleSlide.slide;
int lastSectionShown = 0;

namespace {

// The talk, section by section: imageA, imageB, imageC, mode, windowSize,
// recordingFile, replayMode, variant.
constexpr SlideSpec kScript[kScriptRows] = {
    // Section 0
    {"title_fg.bmp", "white.bmp", "title_bg.bmp", 5, 200, "title.asc", 2, 0},  // 0.1
    {"red.bmp", "white.bmp", "overview.bmp", 5, 30, "", 0, 0},                 // 0.2
    // Section 1
    {"text_fg.bmp", "white.bmp", "white.bmp", 4, 0, "", 0, 0},                  // 1.1
    {"purple.bmp", "white.bmp", "text_fg.bmp", 5, 30, "text_no.asc", 1, 0},     // 1.2
    {"purple.bmp", "white.bmp", "text_fg.bmp", 5, 0, "text_no.asc", 3, 0},      // 1.3
    {"text_fg.bmp", "white.bmp", "text_bg.bmp", 5, 100, "", 0, 0},              // 1.4
    {"text_fg.bmp", "white.bmp", "text_bgd.bmp", 5, 100, "text_sm.asc", 1, 0},  // 1.5
    {"purple.bmp", "white.bmp", "text_fg.bmp", 5, 0, "text_sm.asc", 3, 0},      // 1.6
    {"text_fg.bmp", "white.bmp", "text_bgd.bmp", 5, 100, "", 0, 0},             // 1.7
    {"text_fg.bmp", "white.bmp", "text_bgd.bmp", 5, 150, "", 0, 0},             // 1.8
    {"text_fg.bmp", "white.bmp", "text_bgd.bmp", 5, 200, "", 0, 0},             // 1.9
    {"text_fg.bmp", "white.bmp", "text_bgd.bmp", 5, 300, "", 0, 0},             // 1.10
    // Section 2
    {"orange.bmp", "white.bmp", "cmm1_fg.bmp", 5, 30, "", 0, 0},         // 2.1
    {"purple.bmp", "white.bmp", "cmm1_fg.bmp", 5, 30, "cmm.asc", 1, 0},  // 2.2
    {"orange.bmp", "white.bmp", "cmm1_fg.bmp", 5, 30, "cmm.asc", 3, 0},  // 2.3
    {"orange.bmp", "white.bmp", "cm1_fg.bmp", 5, 30, "", 0, 0},          // 2.4
    {"purple.bmp", "white.bmp", "cm1_fg.bmp", 5, 30, "cm.asc", 1, 0},    // 2.5
    {"orange.bmp", "white.bmp", "cm1_fg.bmp", 5, 30, "cm.asc", 3, 0},    // 2.6
    {"cm1_fg.bmp", "white.bmp", "cm1_bg.bmp", 5, 150, "", 0, 0},         // 2.7
    {"red.bmp", "white.bmp", "quartile.bmp", 5, 30, "", 0, 0},           // 2.8
    {"red.bmp", "white.bmp", "matchmis.bmp", 5, 30, "", 0, 0},           // 2.9
    {"cmm1_fg.bmp", "white.bmp", "cmm1_bg.bmp", 5, 219, "", 0, 0},       // 2.10
    {"cm1_fg.bmp", "white.bmp", "cm1_bg.bmp", 5, 87, "", 0, 0},          // 2.11
    {"orange.bmp", "white.bmp", "cmm1_fg.bmp", 5, 30, "", 0, 0},         // 2.12
    {"red.bmp", "white.bmp", "singdual.bmp", 5, 30, "", 0, 0},           // 2.13
    {"cmm1_fg.bmp", "white.bmp", "cmm1_bg.bmp", 5, 219, "", 0, 0},       // 2.14
    {"cmm1_fg.bmp", "white.bmp", "cmm1_bg.bmp", 5, 128, "", 0, 0},       // 2.15
    // Section 3
    {"sky.bmp", "white.bmp", "white.bmp", 4, 0, "", 0, 0},                   // 3.1
    {"sky.bmp", "sky_fg1.bmp", "red.bmp", 6, 30, "", 0, 1},                  // 3.2
    {"sky.bmp", "white.bmp", "white.bmp", 4, 0, "", 0, 0},                   // 3.3
    {"sky.bmp", "sky_fg2.bmp", "red.bmp", 6, 30, "", 0, 0},                  // 3.4
    {"reg1b.bmp", "white.bmp", "red.bmp", 4, 30, "", 0, 0},                  // 3.5
    {"reg1b.bmp", "reg1a.bmp", "red.bmp", 6, 30, "", 0, 0},                  // 3.6
    {"red.bmp", "white.bmp", "schach2.bmp", 5, 30, "", 0, 0},                // 3.7
    {"reg1b.bmp", "white.bmp", "red.bmp", 4, 30, "", 0, 0},                  // 3.8
    {"reg1b.bmp", "reg1a.bmp", "purple.bmp", 6, 30, "chess_l.asc", 1, 2},    // 3.9
    {"reg1b.bmp", "reg1a.bmp", "red.bmp", 4, 30, "chess_l.asc", 3, 2},       // 3.10
    {"reg1b.bmp", "reg1a.bmp", "purple.bmp", 6, 30, "chess_e.asc", 1, 0},    // 3.11
    {"reg1b.bmp", "reg1a.bmp", "red.bmp", 4, 30, "chess_e.asc", 3, 0},       // 3.12
    {"rand1a.bmp", "white.bmp", "red.bmp", 4, 30, "", 0, 0},                 // 3.13
    {"rand1a.bmp", "rand1b.bmp", "red.bmp", 6, 30, "", 0, 0},                // 3.14
    {"rand1a.bmp", "white.bmp", "red.bmp", 4, 30, "", 0, 0},                 // 3.15
    {"rand1a.bmp", "rand1b.bmp", "purple.bmp", 6, 30, "chess_z.asc", 1, 3},  // 3.16
    {"rand1a.bmp", "rand1b.bmp", "red.bmp", 4, 30, "chess_z.asc", 3, 3},     // 3.17
    {"reg2_fg.bmp", "reg2_eg.bmp", "reg2_bg.bmp", 7, 150, "", 0, 0},         // 3.18
    {"red.bmp", "white.bmp", "chessres.bmp", 5, 30, "", 0, 0},               // 3.19
    {"reg2_fg.bmp", "reg2_eg.bmp", "reg2_bg.bmp", 7, 172, "", 0, 0},         // 3.20
    {"reg2_fg.bmp", "reg2_eg.bmp", "reg2_bg.bmp", 7, 266, "", 0, 0},         // 3.21
    // Section 4
    {"red.bmp", "white.bmp", "suche.bmp", 5, 30, "", 0, 0},               // 4.1
    {"black.bmp", "white.bmp", "bars1.bmp", 5, 30, "", 0, 0},             // 4.2
    {"purple.bmp", "white.bmp", "bars1.bmp", 5, 30, "bars1b.asc", 1, 0},  // 4.3
    {"black.bmp", "white.bmp", "bars1.bmp", 5, 30, "bars1b.asc", 3, 0},   // 4.4
    {"black.bmp", "white.bmp", "bars2.bmp", 5, 30, "", 0, 0},             // 4.5
    {"purple.bmp", "white.bmp", "bars2.bmp", 5, 30, "bars2b.asc", 1, 0},  // 4.6
    {"black.bmp", "white.bmp", "bars2.bmp", 5, 30, "bars2b.asc", 3, 0},   // 4.7
    {"black.bmp", "white.bmp", "xe.bmp", 5, 30, "", 0, 0},                // 4.8
    {"purple.bmp", "white.bmp", "xe.bmp", 5, 30, "xe.asc", 1, 0},         // 4.9
    {"black.bmp", "white.bmp", "xe.bmp", 5, 30, "xe.asc", 3, 0},          // 4.10
    {"orange.bmp", "white.bmp", "abs_easy.bmp", 5, 30, "", 0, 0},         // 4.11
    {"orange.bmp", "white.bmp", "rel_easy.bmp", 5, 30, "", 0, 0},         // 4.12
    {"black.bmp", "white.bmp", "xh.bmp", 5, 30, "", 0, 0},                // 4.13
    {"purple.bmp", "white.bmp", "xh.bmp", 5, 30, "xh.asc", 1, 0},         // 4.14
    {"black.bmp", "white.bmp", "xh.bmp", 5, 30, "xh.asc", 3, 0},          // 4.15
    {"orange.bmp", "white.bmp", "abs_hard.bmp", 5, 30, "", 0, 0},         // 4.16
    {"orange.bmp", "white.bmp", "rel_hard.bmp", 5, 30, "", 0, 0},         // 4.17
    {"black.bmp", "white.bmp", "c_fg.bmp", 5, 30, "", 0, 0},              // 4.18
    {"c_fg.bmp", "white.bmp", "c_bg.bmp", 5, 174, "", 0, 0},              // 4.19
    {"c_fg.bmp", "white.bmp", "c_bg.bmp", 5, 348, "", 0, 0},              // 4.20
    {"s_fg.bmp", "white.bmp", "s_bg.bmp", 5, 174, "", 0, 0},              // 4.21
    {"o_fg.bmp", "white.bmp", "o_bg.bmp", 5, 174, "", 0, 0},              // 4.22
    {"cs_fg.bmp", "white.bmp", "cs_bg.bmp", 5, 174, "", 0, 0},            // 4.23
    {"co_fg.bmp", "white.bmp", "co_bg.bmp", 5, 174, "", 0, 0},            // 4.24
    {"so_fg.bmp", "white.bmp", "so_bg.bmp", 5, 174, "", 0, 0},            // 4.25
    {"blue.bmp", "white.bmp", "winres1.bmp", 5, 30, "", 0, 0},            // 4.26
    {"blue.bmp", "white.bmp", "winres2.bmp", 5, 30, "", 0, 0},            // 4.27
    {"blue.bmp", "white.bmp", "winres5.bmp", 5, 30, "", 0, 0},            // 4.28
    {"blue.bmp", "white.bmp", "winres6.bmp", 5, 30, "", 0, 0},            // 4.29
    {"blue.bmp", "white.bmp", "winres3.bmp", 5, 30, "", 0, 0},            // 4.30
    {"blue.bmp", "white.bmp", "winres4.bmp", 5, 30, "", 0, 0},            // 4.31
    // Section 5
    {"red.bmp", "white.bmp", "schluss3.bmp", 5, 30, "", 0, 0},  // 5.1
};

// Row of a section's first slide in kScript, summed over the sections before it: section 2 starts
// at 2 + 10 = 12. Passing kSectionCount gives the total of all sections.
constexpr int sectionStart(int section) {
    int start = 0;
    for (int s = 0; s < section; ++s) start += kSlideCounts[s];
    return start;
}
// 2 + 10 + 15 + 21 + 31 + 1 = 80. talkRow indexes kScript by sums of the same counts, so a count
// changed without its rows would shift every later section onto the wrong slides; this stops the
// build when the total no longer fits.
static_assert(sectionStart(kSectionCount) == kScriptRows, "the section counts add up to the script");

// The names the demo deck's overview picture gives the sections.
constexpr const char* kSectionNames[kSectionCount] = {"",
                                                      "Reading with a moving window",
                                                      "Multiresolution displays",
                                                      "Change blindness and flicker",
                                                      "Visual search and window size",
                                                      "Summary and outlook"};

// The row of (section, slide) in the talk in force, or -1 outside it.
int talkRow(int section, int slide) {
    // This one test also rejects a bad section, negative ones included: talkSlideCount gives 0 for
    // it, and no slide from 1 up is within 0.
    if (slide < 1 || slide > talkSlideCount(section)) return -1;
    // Slide 2.3 of the built-in talk gives 2, then 2 + 2 + 10 = 14, counted from row 0.
    int row = slide - 1;
    for (int s = 0; s < section; ++s) row += talkSlideCount(s);
    return row;
}

}  // namespace

// Its rows, slide counts, names and notes count only while inForce is set; the functions below
// test that flag on each call, so a change of talk takes effect at the next lookup.
LoadedTalk loadedTalk;

// Includes section 0 with the title and overview slides, so the menu, which offers sections from 1
// up, takes one less.
int talkSectionCount() { return loadedTalk.inForce ? loadedTalk.sectionCount : kSectionCount; }

int talkSlideCount(int section) {
    // Must come before the lookup, as it keeps the index inside both count tables. The 0 it
    // returns is what lets talkRow and showSlide accept any section number.
    if (section < 0 || section >= talkSectionCount()) return 0;
    return loadedTalk.inForce ? loadedTalk.slideCounts[section] : kSlideCounts[section];
}

// The result points into the table of the talk in force, not to a copy, so look it up again after
// a change of talk.
const SlideSpec* slideScript(int section, int slide) {
    int row = talkRow(section, slide);
    if (row < 0) return nullptr;
    return loadedTalk.inForce ? &loadedTalk.rows[row] : &kScript[row];
}

// An empty name is also the regular answer for section 0 of the built-in talk, so it does not tell
// that the section is outside the talk.
const char* talkSectionName(int section) {
    if (section < 0 || section >= talkSectionCount()) return "";
    return loadedTalk.inForce ? loadedTalk.sectionNames[section] : kSectionNames[section];
}

const char* slideNote(int section, int slide) {
    int row = talkRow(section, slide);
    // Notes lie in loadedTalk.text under the same row number as the slide in loadedTalk.rows, so
    // the two must stay in step. The built-in talk has none and gives "".
    return row >= 0 && loadedTalk.inForce ? loadedTalk.text[row].note : "";
}

void showSlide() {
    // Comes before every way out of this function, so that a recording is closed when the
    // presentation ends as well as when the slide changes.
    if (recording.isOpen) closeRecording();
    if (currentSlide == 0 && currentSection == 0) {
        quitPresentation();
        return;
    }
    // A section outside the talk cannot come from the buttons; it falls back
    // to the overview slide like a slide number outside the section.
    if (currentSlide <= 0 || currentSlide > talkSlideCount(currentSection)) {
        // Written back to the globals rather than kept local, so that the next step forward or
        // back counts from the overview slide that is really shown.
        currentSection = kOverviewSlide.section;
        currentSlide = kOverviewSlide.slide;
    }
    // slideScript returns null outside the talk, and the fallback is not checked again: the talk
    // in force must have slide 0.2.
    const SlideSpec& s = *slideScript(currentSection, currentSlide);
    // Title and overview leave the value alone, so on return to the overview it still names the
    // section the presenter came from.
    if (currentSection > 0) lastSectionShown = currentSection;
    activateSlideRow(s);
}

void talkScreenSize(int* width, int* height) {
    // The width alone decides whether the talk gives a size; its height is taken along unchecked.
    if (loadedTalk.inForce && loadedTalk.width > 0) {
        *width = loadedTalk.width;
        *height = loadedTalk.height;
        return;
    }
    const SlideSpec* overview = slideScript(kOverviewSlide.section, kOverviewSlide.slide);
    // The tests run left to right, so the row is known to exist before its name is read, and an
    // empty name is never looked up as a file. Any failure sets both sizes to 0, which settleMenu
    // takes as unknown and replaces with its own choice.
    if (!overview || !overview->imageC[0] || !pictureFileSize(overview->imageC, width, height)) *width = *height = 0;
}

// Sets the records back without showing anything; the title slide appears at the next showSlide.
void resetSlides() {
    activeSlide = ActiveSlide();
    lastSectionShown = 0;
    // Forgets the level canvases without releasing them; where they are still to be freed,
    // releaseLevelCanvases has to run first.
    forgetLevelCanvases();
    // Also switches the reports off, so a program that wants them must call
    // reportUnloadablePictures after this.
    resetPictureReports();
    forgetWaitingLoads();
    currentSection = kTitleSlide.section;
    currentSlide = kTitleSlide.slide;
    useBuiltInTalk();
}
