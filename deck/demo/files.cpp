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
    PictureSolid,
    PictureOverview,
    PictureReading,
    PictureTitle,
    PictureHarbour,
    PictureMarket,
    PictureSky,
    PictureChess,
    PictureSearch,
    PictureChart,
    PictureSearchIntro,
    PictureChessIntro,
    PictureClosing
};

// How a picture is degraded for the outside of the gaze window: as the
// periphery sees it, coarse, and for the market scene also nearly without
// colour.
enum Degrade { DegradeNone, DegradeBlur, DegradeStrongBlur, DegradeBlurGrey };

struct BitmapFile {
    const char* name;
    Picture picture;
    int argument;  // colour, version, chart, board or display
    Degrade degrade;
    BmpFormat format;
};

// Flat drawings go into the palette formats (run-length coded where they
// have long runs), photographs into 24 and 32 bits; so the loader's
// variants are in real use. Rows are bottom-up throughout: under Wine a
// top-down file loads as a black bitmap, and a talk may be given there.
constexpr BitmapFile kBitmaps[] = {
    {"white.bmp", PictureSolid, int(kWhite), DegradeNone, kBmp1},
    {"red.bmp", PictureSolid, int(rgb(255, 0, 0)), DegradeNone, kBmp8Rle},
    {"orange.bmp", PictureSolid, int(rgb(255, 140, 0)), DegradeNone, kBmp8Rle},
    {"purple.bmp", PictureSolid, int(rgb(128, 0, 160)), DegradeNone, kBmp4Rle},
    {"black.bmp", PictureSolid, 0, DegradeNone, kBmp4Rle},
    {"blue.bmp", PictureSolid, int(rgb(0, 0, 255)), DegradeNone, kBmp4},

    {"title_fg.bmp", PictureTitle, 0, DegradeNone, kBmp24},
    {"title_bg.bmp", PictureTitle, 0, DegradeStrongBlur, kBmp24},
    {"overview.bmp", PictureOverview, 0, DegradeNone, kBmp8},

    {"text_fg.bmp", PictureReading, 0, DegradeNone, kBmp8},
    {"text_bg.bmp", PictureReading, 1, DegradeNone, kBmp8Rle},
    {"text_bgd.bmp", PictureReading, 2, DegradeNone, kBmp8},

    {"cmm1_fg.bmp", PictureHarbour, 0, DegradeNone, kBmp24},
    {"cmm1_bg.bmp", PictureHarbour, 0, DegradeBlur, kBmp24},
    {"cm1_fg.bmp", PictureMarket, 0, DegradeNone, kBmp24},
    {"cm1_bg.bmp", PictureMarket, 0, DegradeBlurGrey, kBmp32},
    {"quartile.bmp", PictureChart, ChartQuartile, DegradeNone, kBmp8Rle},
    {"matchmis.bmp", PictureChart, ChartMatchMismatch, DegradeNone, kBmp8Rle},
    {"singdual.bmp", PictureChart, ChartSingleDual, DegradeNone, kBmp8},

    {"sky.bmp", PictureSky, 0, DegradeNone, kBmp24},
    {"sky_fg1.bmp", PictureSky, 1, DegradeNone, kBmp24},
    {"sky_fg2.bmp", PictureSky, 2, DegradeNone, kBmp32},
    {"reg1a.bmp", PictureChess, 0, DegradeNone, kBmp8},
    {"reg1b.bmp", PictureChess, 1, DegradeNone, kBmp8},
    {"schach2.bmp", PictureChessIntro, 0, DegradeNone, kBmp8Rle},
    {"rand1a.bmp", PictureChess, 2, DegradeNone, kBmp8},
    {"rand1b.bmp", PictureChess, 3, DegradeNone, kBmp8},
    {"reg2_fg.bmp", PictureChess, 4, DegradeNone, kBmp8},
    {"reg2_eg.bmp", PictureChess, 5, DegradeNone, kBmp8},
    {"reg2_bg.bmp", PictureChess, 4, DegradeBlur, kBmp24},
    {"chessres.bmp", PictureChart, ChartChess, DegradeNone, kBmp8Rle},

    {"suche.bmp", PictureSearchIntro, 0, DegradeNone, kBmp8Rle},
    {"bars1.bmp", PictureSearch, SearchBarsEasy, DegradeNone, kBmp8Rle},
    {"bars2.bmp", PictureSearch, SearchBarsHard, DegradeNone, kBmp8Rle},
    {"xe.bmp", PictureSearch, SearchLettersEasy, DegradeNone, kBmp8Rle},
    {"xh.bmp", PictureSearch, SearchLettersHard, DegradeNone, kBmp8Rle},
    {"abs_easy.bmp", PictureChart, ChartAbsEasy, DegradeNone, kBmp8Rle},
    {"rel_easy.bmp", PictureChart, ChartRelEasy, DegradeNone, kBmp8Rle},
    {"abs_hard.bmp", PictureChart, ChartAbsHard, DegradeNone, kBmp8Rle},
    {"rel_hard.bmp", PictureChart, ChartRelHard, DegradeNone, kBmp8Rle},
    {"c_fg.bmp", PictureSearch, SearchColour, DegradeNone, kBmp8},
    {"c_bg.bmp", PictureSearch, SearchColour, DegradeStrongBlur, kBmp24},
    {"s_fg.bmp", PictureSearch, SearchShape, DegradeNone, kBmp8},
    {"s_bg.bmp", PictureSearch, SearchShape, DegradeStrongBlur, kBmp24},
    {"o_fg.bmp", PictureSearch, SearchOrientation, DegradeNone, kBmp8},
    {"o_bg.bmp", PictureSearch, SearchOrientation, DegradeStrongBlur, kBmp24},
    {"cs_fg.bmp", PictureSearch, SearchColourShape, DegradeNone, kBmp8},
    {"cs_bg.bmp", PictureSearch, SearchColourShape, DegradeStrongBlur, kBmp24},
    {"co_fg.bmp", PictureSearch, SearchColourOrientation, DegradeNone, kBmp8},
    {"co_bg.bmp", PictureSearch, SearchColourOrientation, DegradeStrongBlur, kBmp32},
    {"so_fg.bmp", PictureSearch, SearchShapeOrientation, DegradeNone, kBmp8},
    {"so_bg.bmp", PictureSearch, SearchShapeOrientation, DegradeStrongBlur, kBmp24},
    {"winres1.bmp", PictureChart, ChartWinres1, DegradeNone, kBmp8Rle},
    {"winres2.bmp", PictureChart, ChartWinres2, DegradeNone, kBmp8Rle},
    {"winres3.bmp", PictureChart, ChartWinres3, DegradeNone, kBmp8Rle},
    {"winres4.bmp", PictureChart, ChartWinres4, DegradeNone, kBmp8Rle},
    {"winres5.bmp", PictureChart, ChartWinres5, DegradeNone, kBmp8Rle},
    {"winres6.bmp", PictureChart, ChartWinres6, DegradeNone, kBmp8Rle},

    {"schluss3.bmp", PictureClosing, 0, DegradeNone, kBmp8Rle},
};

struct RecordingFile {
    const char* name;
    GazeId gaze;
};

constexpr RecordingFile kRecordings[] = {
    {"title.asc", GazeTitle},         {"text_no.asc", GazeTextNormal},  {"text_sm.asc", GazeTextSmall},
    {"cmm.asc", GazeHarbour},         {"cm.asc", GazeMarket},           {"chess_l.asc", GazeChessNovice},
    {"chess_e.asc", GazeChessExpert}, {"chess_z.asc", GazeChessRandom}, {"bars1b.asc", GazeBarsEasy},
    {"bars2b.asc", GazeBarsHard},     {"xe.asc", GazeLettersEasy},      {"xh.asc", GazeLettersHard},
};

// The boards by argument: game 1, its change, random, its change, game 2, its change.
ChessPosition boardOf(int argument) {
    ChessPair pair = chessPair(argument < 2 ? ChessGame1 : argument < 4 ? ChessRandom1 : ChessGame2);
    return argument % 2 ? pair.after : pair.before;
}

RgbImage drawPicture(const BitmapFile& file) {
    switch (file.picture) {
    case PictureSolid: return makeImage(kDeckWidth, kDeckHeight, uint32_t(file.argument));
    case PictureOverview: return drawOverview();
    case PictureReading: return drawReadingPage(file.argument);
    case PictureTitle: return drawTitle();
    case PictureHarbour: return drawHarbour();
    case PictureMarket: return drawMarket();
    case PictureSky: return drawSky(file.argument);
    case PictureChess: return drawChessBoard(boardOf(file.argument));
    case PictureSearch: return drawSearch(SearchKind(file.argument));
    case PictureChart: return drawChart(file.argument);
    case PictureSearchIntro: return drawSearchIntro();
    case PictureChessIntro: return drawChessIntro();
    case PictureClosing: return drawClosing();
    }
    return {};
}

// Drawings that more than one file starts from (a sharp picture and its
// degraded version) are kept until their last file is made.
struct KeptPicture {
    Picture picture;
    int argument;
    int usesLeft;
    RgbImage image;
};
std::vector<KeptPicture> keptPictures;

int usesOf(const BitmapFile& file) {
    int uses = 0;
    for (const BitmapFile& b : kBitmaps) uses += b.picture == file.picture && b.argument == file.argument;
    return uses;
}

RgbImage pictureOf(const BitmapFile& file) {
    for (size_t i = 0; i < keptPictures.size(); ++i) {
        KeptPicture& k = keptPictures[i];
        if (k.picture != file.picture || k.argument != file.argument) continue;
        RgbImage image = k.image;
        if (--k.usesLeft == 0) keptPictures.erase(keptPictures.begin() + std::ptrdiff_t(i));
        return image;
    }
    RgbImage image = drawPicture(file);
    int uses = usesOf(file);
    if (uses > 1) keptPictures.push_back({file.picture, file.argument, uses - 1, image});
    return image;
}

RgbImage bitmapImage(const BitmapFile& file) {
    RgbImage image = pictureOf(file);
    if (file.degrade == DegradeBlur || file.degrade == DegradeBlurGrey) blurImage(image, 4, 3);
    if (file.degrade == DegradeStrongBlur) blurImage(image, 5, 3);
    if (file.degrade == DegradeBlurGrey) desaturate(image, 0.85);
    if (file.format == kBmp8 || file.format == kBmp8Rle) limitColours(image, 256);
    return image;
}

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
    for (int section = 0; section < talkSectionCount(); ++section)
        for (int slide = 1; slide <= talkSlideCount(section); ++slide) {
            const SlideSpec* row = slideScript(section, slide);
            if (recording == row->recordingFile) return row->variant;
        }
    return 0;
}

}  // namespace

std::vector<DeckFile> deckFiles() {
    std::vector<DeckFile> files;
    auto add = [&](const char* name, bool isRecording) {
        for (const DeckFile& f : files)
            if (f.name == name) return;
        files.push_back({name, isRecording});
    };
    for (int section = 0; section < talkSectionCount(); ++section)
        for (int slide = 1; slide <= talkSlideCount(section); ++slide) {
            const SlideSpec* row = slideScript(section, slide);
            for (const char* name : {row->imageA, row->imageB, row->imageC}) add(name, false);
            if (row->recordingFile[0]) add(row->recordingFile, true);
        }
    return files;
}

bool fileBytes(const std::string& name, std::vector<uint8_t>* bytes, std::string* error) {
    if (const BitmapFile* file = bitmapNamed(name)) {
        *bytes = encodeBmp(bitmapImage(*file), file->format);
        if (bytes->empty()) {
            *error = name + ": the picture has too many colours for its BMP format";
            return false;
        }
        return true;
    }
    if (const RecordingFile* file = recordingNamed(name)) {
        std::string text = makeRecording(file->gaze, variantOf(name));
        bytes->assign(text.begin(), text.end());
        return true;
    }
    *error = name + ": the demo deck has no picture or recording for this file";
    return false;
}

}  // namespace demo
