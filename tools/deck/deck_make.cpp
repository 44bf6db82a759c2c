// deck_make.cpp - makeDeck: every file the slide script names, drawn or
// generated, in the BMP variant that suits it, written into one folder.
#include "tools/deck/deck.h"

#include "slides/slides.h"
#include "tools/deck/demo/internal.h"

#include <cstring>
#include <filesystem>
#include <system_error>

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
    {"white.bmp", PictureSolid, int(kWhite), DegradeNone, Bmp1},
    {"red.bmp", PictureSolid, int(rgb(255, 0, 0)), DegradeNone, Bmp8Rle},
    {"orange.bmp", PictureSolid, int(rgb(255, 140, 0)), DegradeNone, Bmp8Rle},
    {"purple.bmp", PictureSolid, int(rgb(128, 0, 160)), DegradeNone, Bmp4Rle},
    {"black.bmp", PictureSolid, 0, DegradeNone, Bmp4Rle},
    {"blue.bmp", PictureSolid, int(rgb(0, 0, 255)), DegradeNone, Bmp4},

    {"title_fg.bmp", PictureTitle, 0, DegradeNone, Bmp24},
    {"title_bg.bmp", PictureTitle, 0, DegradeStrongBlur, Bmp24},
    {"overview.bmp", PictureOverview, 0, DegradeNone, Bmp8},

    {"text_fg.bmp", PictureReading, 0, DegradeNone, Bmp8},
    {"text_bg.bmp", PictureReading, 1, DegradeNone, Bmp8Rle},
    {"text_bgd.bmp", PictureReading, 2, DegradeNone, Bmp8},

    {"cmm1_fg.bmp", PictureHarbour, 0, DegradeNone, Bmp24},
    {"cmm1_bg.bmp", PictureHarbour, 0, DegradeBlur, Bmp24},
    {"cm1_fg.bmp", PictureMarket, 0, DegradeNone, Bmp24},
    {"cm1_bg.bmp", PictureMarket, 0, DegradeBlurGrey, Bmp32},
    {"quartile.bmp", PictureChart, ChartQuartile, DegradeNone, Bmp8Rle},
    {"matchmis.bmp", PictureChart, ChartMatchMismatch, DegradeNone, Bmp8Rle},
    {"singdual.bmp", PictureChart, ChartSingleDual, DegradeNone, Bmp8},

    {"sky.bmp", PictureSky, 0, DegradeNone, Bmp24},
    {"sky_fg1.bmp", PictureSky, 1, DegradeNone, Bmp24},
    {"sky_fg2.bmp", PictureSky, 2, DegradeNone, Bmp32},
    {"reg1a.bmp", PictureChess, 0, DegradeNone, Bmp8},
    {"reg1b.bmp", PictureChess, 1, DegradeNone, Bmp8},
    {"schach2.bmp", PictureChessIntro, 0, DegradeNone, Bmp8Rle},
    {"rand1a.bmp", PictureChess, 2, DegradeNone, Bmp8},
    {"rand1b.bmp", PictureChess, 3, DegradeNone, Bmp8},
    {"reg2_fg.bmp", PictureChess, 4, DegradeNone, Bmp8},
    {"reg2_eg.bmp", PictureChess, 5, DegradeNone, Bmp8},
    {"reg2_bg.bmp", PictureChess, 4, DegradeBlur, Bmp24},
    {"chessres.bmp", PictureChart, ChartChess, DegradeNone, Bmp8Rle},

    {"suche.bmp", PictureSearchIntro, 0, DegradeNone, Bmp8Rle},
    {"bars1.bmp", PictureSearch, SearchBarsEasy, DegradeNone, Bmp8Rle},
    {"bars2.bmp", PictureSearch, SearchBarsHard, DegradeNone, Bmp8Rle},
    {"xe.bmp", PictureSearch, SearchLettersEasy, DegradeNone, Bmp8Rle},
    {"xh.bmp", PictureSearch, SearchLettersHard, DegradeNone, Bmp8Rle},
    {"abs_easy.bmp", PictureChart, ChartAbsEasy, DegradeNone, Bmp8Rle},
    {"rel_easy.bmp", PictureChart, ChartRelEasy, DegradeNone, Bmp8Rle},
    {"abs_hard.bmp", PictureChart, ChartAbsHard, DegradeNone, Bmp8Rle},
    {"rel_hard.bmp", PictureChart, ChartRelHard, DegradeNone, Bmp8Rle},
    {"c_fg.bmp", PictureSearch, SearchColour, DegradeNone, Bmp8},
    {"c_bg.bmp", PictureSearch, SearchColour, DegradeStrongBlur, Bmp24},
    {"s_fg.bmp", PictureSearch, SearchShape, DegradeNone, Bmp8},
    {"s_bg.bmp", PictureSearch, SearchShape, DegradeStrongBlur, Bmp24},
    {"o_fg.bmp", PictureSearch, SearchOrientation, DegradeNone, Bmp8},
    {"o_bg.bmp", PictureSearch, SearchOrientation, DegradeStrongBlur, Bmp24},
    {"cs_fg.bmp", PictureSearch, SearchColourShape, DegradeNone, Bmp8},
    {"cs_bg.bmp", PictureSearch, SearchColourShape, DegradeStrongBlur, Bmp24},
    {"co_fg.bmp", PictureSearch, SearchColourOrientation, DegradeNone, Bmp8},
    {"co_bg.bmp", PictureSearch, SearchColourOrientation, DegradeStrongBlur, Bmp32},
    {"so_fg.bmp", PictureSearch, SearchShapeOrientation, DegradeNone, Bmp8},
    {"so_bg.bmp", PictureSearch, SearchShapeOrientation, DegradeStrongBlur, Bmp24},
    {"winres1.bmp", PictureChart, ChartWinres1, DegradeNone, Bmp8Rle},
    {"winres2.bmp", PictureChart, ChartWinres2, DegradeNone, Bmp8Rle},
    {"winres3.bmp", PictureChart, ChartWinres3, DegradeNone, Bmp8Rle},
    {"winres4.bmp", PictureChart, ChartWinres4, DegradeNone, Bmp8Rle},
    {"winres5.bmp", PictureChart, ChartWinres5, DegradeNone, Bmp8Rle},
    {"winres6.bmp", PictureChart, ChartWinres6, DegradeNone, Bmp8Rle},

    {"schluss3.bmp", PictureClosing, 0, DegradeNone, Bmp8Rle},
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
// degraded version) are drawn once.
struct DrawnPicture {
    Picture picture;
    int argument;
    RgbImage image;
};

bool drawnTwice(const BitmapFile& file) {
    int uses = 0;
    for (const BitmapFile& b : kBitmaps) uses += b.picture == file.picture && b.argument == file.argument;
    return uses > 1;
}

RgbImage bitmapImage(const BitmapFile& file, std::vector<DrawnPicture>& drawn) {
    RgbImage image;
    bool found = false;
    for (const DrawnPicture& d : drawn)
        if (d.picture == file.picture && d.argument == file.argument) {
            image = d.image;
            found = true;
        }
    if (!found) {
        image = drawPicture(file);
        if (drawnTwice(file)) drawn.push_back({file.picture, file.argument, image});
    }
    if (file.degrade == DegradeBlur || file.degrade == DegradeBlurGrey) blurImage(image, 4, 3);
    if (file.degrade == DegradeStrongBlur) blurImage(image, 5, 3);
    if (file.degrade == DegradeBlurGrey) desaturate(image, 0.85);
    if (file.format == Bmp8 || file.format == Bmp8Rle) limitColours(image, 256);
    return image;
}

const BitmapFile* bitmapNamed(const char* name) {
    for (const BitmapFile& b : kBitmaps)
        if (!std::strcmp(b.name, name)) return &b;
    return nullptr;
}

const RecordingFile* recordingNamed(const char* name) {
    for (const RecordingFile& r : kRecordings)
        if (!std::strcmp(r.name, name)) return &r;
    return nullptr;
}

bool writeText(const std::string& path, const std::string& text) {
    return writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool writeDeck(const std::filesystem::path& dir, std::string* error) {
    std::vector<DrawnPicture> drawn;
    std::vector<std::string> done;
    auto already = [&](const char* name) {
        for (const std::string& d : done)
            if (d == name) return true;
        done.push_back(name);
        return false;
    };
    for (int section = 0; section < kSectionCount; ++section)
        for (int slide = 1; slide <= kSlideCounts[section]; ++slide) {
            const auto* row = slideScript(section, slide);
            for (const char* name : {row->imageA, row->imageB, row->imageC}) {
                if (already(name)) continue;
                const BitmapFile* file = bitmapNamed(name);
                if (!file) {
                    *error = std::string(name) + ": the deck has no picture for this file";
                    return false;
                }
                RgbImage image = bitmapImage(*file, drawn);
                std::vector<uint8_t> bytes = encodeBmp(image, file->format);
                if (bytes.empty()) {
                    *error = std::string(name) + ": the picture has too many colours for its BMP format";
                    return false;
                }
                if (!writeFileBytes((dir / name).string(), bytes)) {
                    *error = (dir / name).string() + ": cannot be written";
                    return false;
                }
            }
            if (!row->recordingFile[0] || already(row->recordingFile)) continue;
            const RecordingFile* file = recordingNamed(row->recordingFile);
            if (!file) {
                *error = std::string(row->recordingFile) + ": the deck has no recording for this file";
                return false;
            }
            // The slide's variant says on what screen the gaze was recorded.
            if (!writeText((dir / file->name).string(), makeRecording(file->gaze, row->variant))) {
                *error = (dir / file->name).string() + ": cannot be written";
                return false;
            }
        }
    return true;
}

}  // namespace

bool makeDeck(const std::string& folder, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    std::error_code ec;
    std::filesystem::path dir(folder);
    std::filesystem::create_directories(dir, ec);
    if (!std::filesystem::is_directory(dir, ec)) {
        *error = folder + ": cannot be created as a folder";
        return false;
    }
    if (!openFonts(error)) return false;
    bool ok = writeDeck(dir, error);
    closeFonts();
    return ok;
}
