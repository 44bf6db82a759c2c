// notes.cpp - what each slide of the built-in talk shows, in a few words,
// for the slide map (marvido-deck slides).
#include "deck/demo/demo.h"

#include <cstring>
#include <string_view>

namespace demo {

namespace {

// One row for a slide of the built-in talk. slideNote takes the first row with the right section
// and slide, so a second row for the same slide would never be read.
struct SlideNote {
    // Section 0 holds the title and the overview, and sections 1 to 5 are the talk's parts. Slides
    // count from 1 within their section, as in the slide script, so inserting a slide there means
    // renumbering the rows that follow it here.
    int section, slide;
    // The picture the note describes: a slide that no longer names it (in
    // another talk) has no note.
    const char* picture;
    // May contain the marker {window} once, which slideNote replaces with the slide's window size.
    // Text without it is returned unchanged.
    const char* text;
};

// clang-format off
constexpr SlideNote kNotes[] = {
    {0, 1, "title_fg.bmp", "Title: a sharp window follows a looped gaze over the blurred eye"},
    {0, 2, "overview.bmp", "Overview: the menu of the five sections"},

    {1, 1, "text_fg.bmp", "Reading: the page of text"},
    {1, 2, "text_fg.bmp", "Reading: a reader's gaze on the page"},
    {1, 3, "text_fg.bmp", "Reading: that gaze as a scanpath"},
    {1, 4, "text_bg.bmp", "Moving window: letters outside it masked"},
    {1, 5, "text_bgd.bmp", "Moving window over degraded text, a reader's gaze"},
    {1, 6, "text_fg.bmp", "Reading: that gaze as a scanpath"},
    {1, 7, "text_bgd.bmp", "Moving window over degraded text, {window} pixels"},
    {1, 8, "text_bgd.bmp", "Moving window over degraded text, {window} pixels"},
    {1, 9, "text_bgd.bmp", "Moving window over degraded text, {window} pixels"},
    {1, 10, "text_bgd.bmp", "Moving window over degraded text, {window} pixels"},

    {2, 1, "cmm1_fg.bmp", "Harbour scene"},
    {2, 2, "cmm1_fg.bmp", "Harbour scene: a viewer's gaze"},
    {2, 3, "cmm1_fg.bmp", "Harbour scene: that gaze as a scanpath"},
    {2, 4, "cm1_fg.bmp", "Market scene"},
    {2, 5, "cm1_fg.bmp", "Market scene: a viewer's gaze"},
    {2, 6, "cm1_fg.bmp", "Market scene: that gaze as a scanpath"},
    {2, 7, "cm1_bg.bmp", "Multiresolution: sharp window over the blurred, greyed market"},
    {2, 8, "quartile.bmp", "Chart: degradation noticed, by window size"},
    {2, 9, "matchmis.bmp", "Chart: matched and mismatched resolution"},
    {2, 10, "cmm1_bg.bmp", "Multiresolution: sharp window over the blurred harbour"},
    {2, 11, "cm1_bg.bmp", "Multiresolution: small sharp window over the market"},
    {2, 12, "cmm1_fg.bmp", "Harbour scene"},
    {2, 13, "singdual.bmp", "Chart: detection under single and dual task"},
    {2, 14, "cmm1_bg.bmp", "Multiresolution: sharp window over the blurred harbour"},
    {2, 15, "cmm1_bg.bmp", "Multiresolution: smaller sharp window over the harbour"},

    {3, 1, "sky.bmp", "Sky scene"},
    {3, 2, "sky_fg1.bmp", "Flicker without blanks: the change pops out"},
    {3, 3, "sky.bmp", "Sky scene"},
    {3, 4, "sky_fg2.bmp", "Flicker with blanks: the change goes unseen"},
    {3, 5, "reg1b.bmp", "Chess: a position from a game"},
    {3, 6, "reg1a.bmp", "Chess flicker: one piece changes"},
    {3, 7, "schach2.bmp", "Change blindness in chess: the method"},
    {3, 8, "reg1b.bmp", "Chess: the game position again"},
    {3, 9, "reg1a.bmp", "Chess flicker: a novice's gaze"},
    {3, 10, "reg1b.bmp", "The novice's scanpath on the board"},
    {3, 11, "reg1a.bmp", "Chess flicker: an expert's gaze"},
    {3, 12, "reg1b.bmp", "The expert's scanpath on the board"},
    {3, 13, "rand1a.bmp", "Chess: a random position"},
    {3, 14, "rand1b.bmp", "Random position flicker: one piece changes"},
    {3, 15, "rand1a.bmp", "Chess: the random position again"},
    {3, 16, "rand1b.bmp", "Random position flicker: a viewer's gaze"},
    {3, 17, "rand1a.bmp", "The scanpath on the random position"},
    {3, 18, "reg2_bg.bmp", "Flicker inside a window, the board blurred outside"},
    {3, 19, "chessres.bmp", "Chart: time to find the change"},
    {3, 20, "reg2_bg.bmp", "Flicker inside a larger window"},
    {3, 21, "reg2_bg.bmp", "Flicker inside a large window"},

    {4, 1, "suche.bmp", "Visual search: the task"},
    {4, 2, "bars1.bmp", "Search: a tilted bar, easy"},
    {4, 3, "bars1.bmp", "Easy bar search: a searcher's gaze"},
    {4, 4, "bars1.bmp", "Easy bar search: the scanpath"},
    {4, 5, "bars2.bmp", "Search: a tilted bar, hard"},
    {4, 6, "bars2.bmp", "Hard bar search: a searcher's gaze"},
    {4, 7, "bars2.bmp", "Hard bar search: the scanpath"},
    {4, 8, "xe.bmp", "Search: X among O, easy"},
    {4, 9, "xe.bmp", "Easy letter search: a searcher's gaze"},
    {4, 10, "xe.bmp", "Easy letter search: the scanpath"},
    {4, 11, "abs_easy.bmp", "Chart: easy search time by window"},
    {4, 12, "rel_easy.bmp", "Chart: easy search, cost of the window"},
    {4, 13, "xh.bmp", "Search: X among K, Y, V and Z, hard"},
    {4, 14, "xh.bmp", "Hard letter search: a searcher's gaze"},
    {4, 15, "xh.bmp", "Hard letter search: the scanpath"},
    {4, 16, "abs_hard.bmp", "Chart: hard search time by window"},
    {4, 17, "rel_hard.bmp", "Chart: hard search, cost of the window"},
    {4, 18, "c_fg.bmp", "Search for a colour"},
    {4, 19, "c_bg.bmp", "Colour search through a window, blurred outside"},
    {4, 20, "c_bg.bmp", "Colour search through a larger window"},
    {4, 21, "s_bg.bmp", "Shape search through a window"},
    {4, 22, "o_bg.bmp", "Orientation search through a window"},
    {4, 23, "cs_bg.bmp", "Colour and shape search through a window"},
    {4, 24, "co_bg.bmp", "Colour and orientation search through a window"},
    {4, 25, "so_bg.bmp", "Shape and orientation search through a window"},
    {4, 26, "winres1.bmp", "Chart: feature search by window size"},
    {4, 27, "winres2.bmp", "Chart: conjunction search by window size"},
    {4, 28, "winres5.bmp", "Chart: fixations per search"},
    {4, 29, "winres6.bmp", "Chart: saccade amplitude"},
    {4, 30, "winres3.bmp", "Chart: smallest window without a cost"},
    {4, 31, "winres4.bmp", "Chart: fixation duration"},

    {5, 1, "schluss3.bmp", "Summary and thanks"},
};
// clang-format on

}  // namespace

// Finds the note by the slide's number, then checks that the slide still shows the picture the
// note was written for. The result is empty when the table has no row for the number or the
// picture is not among the slide's three, so a caller has to expect slides without a note.
std::string slideNote(int section, int slide, const SlideSpec& row) {
    for (const SlideNote& n : kNotes) {
        // Both numbers must match, as slide numbers start again in each section.
        if (n.section != section || n.slide != slide) continue;
        // The picture may be in any of the three places. Slide 2 of section 3, for example, has
        // its note if sky_fg1.bmp is imageA, imageB or imageC. The names are compared with strcmp
        // because == on two char pointers would compare addresses, and strcmp needs all three to
        // be real strings, not null.
        for (const char* image : {row.imageA, row.imageB, row.imageC})
            if (!std::strcmp(image, n.picture)) {
                // The window's size as the slide has it, on a deck of any size.
                std::string text = n.text;
                // Must be spelled exactly as in the table, braces included; otherwise the marker
                // would stay in the note as it is.
                constexpr std::string_view kWindow = "{window}";
                // Replaces the first marker only, which is enough for notes that have at most one.
                // With a windowSize of 200, "Moving window over degraded text, {window} pixels"
                // becomes "Moving window over degraded text, 200 pixels". The size comes from the
                // row passed in, so one wording serves slides that differ only in their window.
                if (size_t at = text.find(kWindow); at != std::string::npos)
                    text.replace(at, kWindow.size(), std::to_string(row.windowSize));
                // Returns at the first matching picture, so a slide that names the same picture
                // twice still gets one note.
                return text;
            }
        // The number matched but the picture did not, so this is a slide of another talk or a
        // changed one. The search stops here, since no later row has the same number.
        return "";
    }
    // The table has no row for this section and slide, as with a slide added beyond the built-in
    // talk's last.
    return "";
}

}  // namespace demo
