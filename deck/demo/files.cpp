// files.cpp - the demo deck's files: which picture each bitmap shows and
// in which BMP variant, which recording goes with which picture, and their
// bytes.
#include "deck/demo/internal.h"

#include "slides/slides.h"

#include <cstring>

namespace demo {

namespace {

// What a bitmap shows: which drawing, with which argument.
enum Picture {
    // The argument is the fill colour, packed as 0xRRGGBB; the whole frame takes it.
    kPictureSolid,
    kPictureOverview,
    // The argument picks the page's version: 0 plain, 1 with masked letters, 2 degraded. The
    // degraded page is drawn that way, so its table row needs no blur.
    kPictureReading,
    kPictureTitle,
    kPictureHarbour,
    kPictureMarket,
    kPictureSky,
    // The argument is a board number from 0 to 5, which boardOf turns into a position.
    kPictureChess,
    kPictureSearch,
    kPictureChart,
    kPictureSearchIntro,
    kPictureChessIntro,
    kPictureClosing,
    kPictureStreet
};

// How a picture is degraded for the outside of the gaze window: as the
// periphery sees it, coarse, and for the market scene also nearly without
// colour.
enum Degrade { kDegradeNone, kDegradeMildBlur, kDegradeBlur, kDegradeStrongBlur, kDegradeBlurGrey };

// One row of the table below, and the whole recipe for a file: drawPicture uses picture and
// argument, bitmapImage then applies degrade, and fileBytes encodes the result as format.
struct BitmapFile {
    const char* name;
    Picture picture;
    // Pictures that take no argument have 0 here. It still counts when drawings are shared: two
    // rows use one drawing only if both picture and argument are equal.
    int argument;  // colour, version, chart, board or display
    Degrade degrade;
    // The 1-bit and 4-bit formats are given only to solid colours, since bitmapImage reduces
    // colours for the 8-bit ones alone.
    BmpFormat format;
};

// Flat drawings go into the palette formats (run-length coded where they
// have long runs), photographs into 24 and 32 bits; so the loader's
// variants are in real use. Rows are bottom-up throughout: under Wine a
// top-down file loads as a black bitmap, and a talk may be given there.
constexpr BitmapFile kBitmaps[] = {
    {"white.bmp", kPictureSolid, int(kWhite), kDegradeNone, kBmp1},
    {"red.bmp", kPictureSolid, int(rgb(255, 0, 0)), kDegradeNone, kBmp8Rle},
    {"orange.bmp", kPictureSolid, int(rgb(255, 140, 0)), kDegradeNone, kBmp8Rle},
    {"purple.bmp", kPictureSolid, int(rgb(128, 0, 160)), kDegradeNone, kBmp4Rle},
    {"black.bmp", kPictureSolid, 0, kDegradeNone, kBmp4Rle},
    {"blue.bmp", kPictureSolid, int(rgb(0, 0, 255)), kDegradeNone, kBmp4},

    {"title_fg.bmp", kPictureTitle, 0, kDegradeNone, kBmp24},
    {"title_bg.bmp", kPictureTitle, 0, kDegradeStrongBlur, kBmp24},
    {"overview.bmp", kPictureOverview, 0, kDegradeNone, kBmp8},

    {"text_fg.bmp", kPictureReading, 0, kDegradeNone, kBmp8},
    {"text_bg.bmp", kPictureReading, 1, kDegradeNone, kBmp8Rle},
    {"text_bgd.bmp", kPictureReading, 2, kDegradeNone, kBmp8},

    {"cmm1_fg.bmp", kPictureHarbour, 0, kDegradeNone, kBmp24},
    {"cmm1_bg.bmp", kPictureHarbour, 0, kDegradeBlur, kBmp24},
    {"cm1_fg.bmp", kPictureMarket, 0, kDegradeNone, kBmp24},
    {"cm1_bg.bmp", kPictureMarket, 0, kDegradeBlurGrey, kBmp32},
    {"quartile.bmp", kPictureChart, kChartQuartile, kDegradeNone, kBmp8Rle},
    {"matchmis.bmp", kPictureChart, kChartMatchMismatch, kDegradeNone, kBmp8Rle},
    {"singdual.bmp", kPictureChart, kChartSingleDual, kDegradeNone, kBmp8},

    {"sky.bmp", kPictureSky, 0, kDegradeNone, kBmp24},
    {"sky_fg1.bmp", kPictureSky, 1, kDegradeNone, kBmp24},
    {"sky_fg2.bmp", kPictureSky, 2, kDegradeNone, kBmp32},
    {"reg1a.bmp", kPictureChess, 0, kDegradeNone, kBmp8},
    {"reg1b.bmp", kPictureChess, 1, kDegradeNone, kBmp8},
    {"schach2.bmp", kPictureChessIntro, 0, kDegradeNone, kBmp8Rle},
    {"rand1a.bmp", kPictureChess, 2, kDegradeNone, kBmp8},
    {"rand1b.bmp", kPictureChess, 3, kDegradeNone, kBmp8},
    {"reg2_fg.bmp", kPictureChess, 4, kDegradeNone, kBmp8},
    {"reg2_eg.bmp", kPictureChess, 5, kDegradeNone, kBmp8},
    {"reg2_bg.bmp", kPictureChess, 4, kDegradeBlur, kBmp24},
    {"chessres.bmp", kPictureChart, kChartChess, kDegradeNone, kBmp8Rle},

    {"suche.bmp", kPictureSearchIntro, 0, kDegradeNone, kBmp8Rle},
    {"bars1.bmp", kPictureSearch, kSearchBarsEasy, kDegradeNone, kBmp8Rle},
    {"bars2.bmp", kPictureSearch, kSearchBarsHard, kDegradeNone, kBmp8Rle},
    {"xe.bmp", kPictureSearch, kSearchLettersEasy, kDegradeNone, kBmp8Rle},
    {"xh.bmp", kPictureSearch, kSearchLettersHard, kDegradeNone, kBmp8Rle},
    {"abs_easy.bmp", kPictureChart, kChartAbsEasy, kDegradeNone, kBmp8Rle},
    {"rel_easy.bmp", kPictureChart, kChartRelEasy, kDegradeNone, kBmp8Rle},
    {"abs_hard.bmp", kPictureChart, kChartAbsHard, kDegradeNone, kBmp8Rle},
    {"rel_hard.bmp", kPictureChart, kChartRelHard, kDegradeNone, kBmp8Rle},
    {"c_fg.bmp", kPictureSearch, kSearchColour, kDegradeNone, kBmp8},
    {"c_bg.bmp", kPictureSearch, kSearchColour, kDegradeStrongBlur, kBmp24},
    {"s_fg.bmp", kPictureSearch, kSearchShape, kDegradeNone, kBmp8},
    {"s_bg.bmp", kPictureSearch, kSearchShape, kDegradeStrongBlur, kBmp24},
    {"o_fg.bmp", kPictureSearch, kSearchOrientation, kDegradeNone, kBmp8},
    {"o_bg.bmp", kPictureSearch, kSearchOrientation, kDegradeStrongBlur, kBmp24},
    {"cs_fg.bmp", kPictureSearch, kSearchColourShape, kDegradeNone, kBmp8},
    {"cs_bg.bmp", kPictureSearch, kSearchColourShape, kDegradeStrongBlur, kBmp24},
    {"co_fg.bmp", kPictureSearch, kSearchColourOrientation, kDegradeNone, kBmp8},
    {"co_bg.bmp", kPictureSearch, kSearchColourOrientation, kDegradeStrongBlur, kBmp32},
    {"so_fg.bmp", kPictureSearch, kSearchShapeOrientation, kDegradeNone, kBmp8},
    {"so_bg.bmp", kPictureSearch, kSearchShapeOrientation, kDegradeStrongBlur, kBmp24},
    {"winres1.bmp", kPictureChart, kChartWinres1, kDegradeNone, kBmp8Rle},
    {"winres2.bmp", kPictureChart, kChartWinres2, kDegradeNone, kBmp8Rle},
    {"winres3.bmp", kPictureChart, kChartWinres3, kDegradeNone, kBmp8Rle},
    {"winres4.bmp", kPictureChart, kChartWinres4, kDegradeNone, kBmp8Rle},
    {"winres5.bmp", kPictureChart, kChartWinres5, kDegradeNone, kBmp8Rle},
    {"winres6.bmp", kPictureChart, kChartWinres6, kDegradeNone, kBmp8Rle},

    {"schluss3.bmp", kPictureClosing, 0, kDegradeNone, kBmp8Rle},

    // The deck's own slides: a street in three levels of resolution.
    {"street-1.bmp", kPictureStreet, 0, kDegradeNone, kBmp24},
    {"street-2.bmp", kPictureStreet, 0, kDegradeMildBlur, kBmp24},
    {"street-3.bmp", kPictureStreet, 0, kDegradeStrongBlur, kBmp24},
};

// Ties a recording's file name to the gaze that makeRecording generates. The variant is not stored
// here, because variantOf reads it from the slide script.
struct RecordingFile {
    const char* name;
    GazeId gaze;
};

// A recording that a slide names must have a row here, or fileBytes reports it as unknown.
constexpr RecordingFile kRecordings[] = {
    {"title.asc", kGazeTitle},         {"text_no.asc", kGazeTextNormal},  {"text_sm.asc", kGazeTextSmall},
    {"cmm.asc", kGazeHarbour},         {"cm.asc", kGazeMarket},           {"chess_l.asc", kGazeChessNovice},
    {"chess_e.asc", kGazeChessExpert}, {"chess_z.asc", kGazeChessRandom}, {"bars1b.asc", kGazeBarsEasy},
    {"bars2b.asc", kGazeBarsHard},     {"xe.asc", kGazeLettersEasy},      {"xh.asc", kGazeLettersHard},
};

// The boards by argument: game 1, its change, random, its change, game 2, its change.
ChessPosition boardOf(int argument) {
    // Two arguments share each pair: 0 and 1 are game 1, 2 and 3 the random position, 4 and 5 game
    // 2.
    ChessPair pair = chessPair(argument < 2 ? kChessGame1 : argument < 4 ? kChessRandom1 : kChessGame2);
    // Odd arguments are the changed board. For example, 3 gives the random pair's after, and 4
    // gives game 2's before.
    return argument % 2 ? pair.after : pair.before;
}

// Draws the sharp picture at the current frame's size. Degrading is left to bitmapImage, so that a
// sharp file and its blurred partner can start from the same drawing.
RgbImage drawPicture(const BitmapFile& file) {
    switch (file.picture) {
    // The colour went into the table as an int; it fits in 24 bits, so casting it back loses
    // nothing.
    case kPictureSolid: return frameImage(uint32_t(file.argument));
    case kPictureOverview: return drawOverview(demoOverviewText(), demoMenuBoxes());
    case kPictureReading: return drawReadingPage(file.argument);
    case kPictureTitle: return drawTitle();
    case kPictureHarbour: return drawHarbour();
    case kPictureMarket: return drawMarket();
    case kPictureSky: return drawSky(file.argument);
    case kPictureChess: return drawChessBoard(boardOf(file.argument));
    case kPictureSearch: return drawSearch(SearchKind(file.argument));
    case kPictureChart: return drawChart(file.argument);
    case kPictureSearchIntro: return drawSearchIntro();
    case kPictureChessIntro: return drawChessIntro();
    case kPictureClosing: return drawClosing();
    case kPictureStreet: return drawStreet();
    }
    // Each Picture value returns from its own case above, so this is reached only with a value
    // outside the enum. A new picture needs a case, or it comes out as an empty image.
    return {};
}

// Drawings that more than one file starts from (a sharp picture and its
// degraded version) are kept until their last file is made.
struct KeptPicture {
    Picture picture;
    int argument;
    // How many more requests the copy will serve. It is at least 1 while the entry is in the list.
    int usesLeft;
    // The drawing before any blur or colour reduction, as those differ from file to file.
    RgbImage image;
};
// Shared by successive calls of pictureOf, without a lock. An entry stays until its count runs
// out, so making only the sharp file of a pair leaves its drawing in memory.
std::vector<KeptPicture> keptPictures;

// Counts the table rows that start from the same drawing, the given row included, so the result is
// at least 1 for a row of kBitmaps. The harbour gives 2 (cmm1_fg.bmp and cmm1_bg.bmp), the street
// 3.
int usesOf(const BitmapFile& file) {
    int uses = 0;
    for (const BitmapFile& b : kBitmaps) uses += b.picture == file.picture && b.argument == file.argument;
    return uses;
}

// Returns the sharp drawing for a file, from the kept list if it is there, else freshly drawn. For
// the street, the first request draws it and keeps it with 2 uses left, the second lowers that to
// 1, and the third takes it to 0 and removes it. Requests are counted, not file names, so asking
// for one file twice uses up two.
RgbImage pictureOf(const BitmapFile& file) {
    for (size_t i = 0; i < keptPictures.size(); ++i) {
        KeptPicture& k = keptPictures[i];
        if (k.picture != file.picture || k.argument != file.argument) continue;
        // Copied before the count is lowered, because the erase below destroys the entry that k
        // refers to. The caller also blurs its image in place, which must not touch the kept one.
        RgbImage image = k.image;
        if (--k.usesLeft == 0) keptPictures.erase(keptPictures.begin() + std::ptrdiff_t(i));
        return image;
    }
    RgbImage image = drawPicture(file);
    int uses = usesOf(file);
    // The request being served is already one of the uses, hence uses - 1. A drawing with a single
    // file is never kept.
    if (uses > 1) keptPictures.push_back({file.picture, file.argument, uses - 1, image});
    return image;
}

// Makes the final pixels of a file. The order matters: blurring mixes neighbouring pixels into new
// colours, so the reduction to a palette has to come last.
RgbImage bitmapImage(const BitmapFile& file) {
    RgbImage image = pictureOf(file);
    // The radius is in design pixels, so the blur looks equally strong at any picture size. The
    // mild, normal and strong levels use 2, 4 and 5, with three passes each.
    if (file.degrade == kDegradeMildBlur) blurImage(image, 2, 3);
    if (file.degrade == kDegradeBlur || file.degrade == kDegradeBlurGrey) blurImage(image, 4, 3);
    if (file.degrade == kDegradeStrongBlur) blurImage(image, 5, 3);
    if (file.degrade == kDegradeBlurGrey) desaturate(image, 0.85);
    // An 8-bit bitmap's palette holds 256 entries, and anti-aliased edges can add many shades to a
    // flat drawing.
    if (file.format == kBmp8 || file.format == kBmp8Rle) limitColours(image, 256);
    return image;
}

// Exact, case-sensitive lookup; null when the name is not in the table. The pointer is into
// kBitmaps, so it stays valid and the caller must not free it.
const BitmapFile* bitmapNamed(const std::string& name) {
    for (const BitmapFile& b : kBitmaps)
        if (name == b.name) return &b;
    return nullptr;
}

const RecordingFile* recordingNamed(const std::string& name) {
    for (const RecordingFile& r : kRecordings)
        if (name == r.name) return &r;
    return nullptr;
}

// The recorded screen is the one of the first slide that replays the
// recording: its variant says on what screen the gaze was recorded.
int variantOf(const std::string& recording) {
    // Sections count from 0 but slides from 1, here and in deckFiles.
    for (int section = 0; section < talkSectionCount(); ++section)
        for (int slide = 1; slide <= talkSlideCount(section); ++slide) {
            const SlideSpec* row = slideScript(section, slide);
            if (recording == row->recordingFile) return row->variant;
        }
    // No slide replays this recording, so it is made for variant 0.
    return 0;
}

}  // namespace

// Lists what the talk needs, each name once, in the order of first appearance: slide by slide its
// pictures and then its recording, and last the deck's own slide pictures.
std::vector<DeckFile> deckFiles() {
    std::vector<DeckFile> files;
    auto add = [&](const char* name, bool isRecording) {
        // Many slides share files, such as a page of text and the gaze replayed over it. The first
        // mention decides the place in the list and the isRecording flag.
        for (const DeckFile& f : files)
            if (f.name == name) return;
        files.push_back({name, isRecording});
    };
    for (int section = 0; section < talkSectionCount(); ++section)
        for (int slide = 1; slide <= talkSlideCount(section); ++slide) {
            const SlideSpec* row = slideScript(section, slide);
            const char* names[kMaxSlidePictures];
            for (int i = 0, n = slidePictures(*row, names); i < n; ++i) add(names[i], false);
            // An empty name marks a slide without a recording.
            if (row->recordingFile[0]) add(row->recordingFile, true);
        }
    for (const std::string& name : ownSlidePictures()) add(name.c_str(), false);
    return files;
}

// Makes one file's contents in memory. Bitmaps are looked up before recordings. On false, error
// says why; an unknown name leaves bytes as it was.
bool fileBytes(const std::string& name, std::vector<uint8_t>* bytes, std::string* error) {
    if (const BitmapFile* file = bitmapNamed(name)) {
        *bytes = encodeBmp(bitmapImage(*file), file->format);
        // An empty result is how the encoder's refusal shows, for instance when a 4-bit row is
        // given a drawing with more than 16 colours.
        if (bytes->empty()) {
            *error = name + ": the picture has too many colours for its BMP format";
            return false;
        }
        return true;
    }
    if (const RecordingFile* file = recordingNamed(name)) {
        // The variant has to come from the slide script, so that the recorded screen matches the
        // one the talk replays the gaze on.
        std::string text = makeRecording(file->gaze, variantOf(name));
        bytes->assign(text.begin(), text.end());
        return true;
    }
    *error = name + ": the demo deck has no picture or recording for this file";
    return false;
}

}  // namespace demo
