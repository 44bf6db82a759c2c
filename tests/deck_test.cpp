// The companion command, run as a presenter runs it: make the demo deck,
// check decks whole and broken, and render slides.
#include "platform/core.h"
#include "slides/talk.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/deck_fixture.h"

#include <stb_image.h>
#include <stb_image_write.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

// Every file the deck's talk names (the script's and the deck's own slides'),
// each accepted by the program's own loaders.
TEST_F(DeckTest, MakeWritesTheWholeTalk) {
    const std::string& folder = demoDeck();
    std::string error;
    ASSERT_TRUE(loadTalkFile((folder + "/talk.toml").c_str(), &error)) << error;
    std::set<std::string> bitmaps, recordings;
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k) {
            const SlideSpec* r = slideScript(s, k);
            const char* names[kMaxSlidePictures];
            for (int i = 0, n = slidePictures(*r, names); i < n; ++i) bitmaps.insert(names[i]);
            if (r->recordingFile[0]) recordings.insert(r->recordingFile);
        }
    useBuiltInTalk();
    EXPECT_EQ(bitmaps.size(), 62u) << "the script's 59 and the street's three levels";
    int files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        (void)e;
        ++files;
    }
    // 62 bitmaps, 12 recordings and the talk file.
    EXPECT_EQ(files, 75);
    for (const std::string& b : bitmaps) {
        HBITMAP image = (HBITMAP)LoadImageA(nullptr, (folder + "/" + b).c_str(), IMAGE_BITMAP, 0, 0,
                                            LR_LOADFROMFILE | LR_CREATEDIBSECTION);
        ASSERT_NE(image, nullptr) << b;
        BITMAP info;
        GetObjectA(image, sizeof info, &info);
        EXPECT_EQ(info.bmWidth, 800) << b;
        EXPECT_EQ(info.bmHeight, 600) << b;
        DeleteObject(image);
    }
    // Replayed with every record due at once, each recording runs to its end
    // (a tick's work at a time).
    headlessReset();
    for (const std::string& r : recordings) {
        std::string path = folder + "/" + r;
        std::strcpy(activeSlide.recordingName, path.c_str());
        activeSlide.replayMode = 1;
        openRecording();
        ASSERT_TRUE(recording.isOpen) << r;
        flicker.slideStartTime = 0;
        headlessSetTime(0x7FFFFFF0u);
        GazePoint gaze = {0, 0};
        for (int tick = 0; tick < 100 && recording.isOpen; ++tick) gaze = advanceReplay();
        EXPECT_EQ(gaze, (GazePoint{-499, -499})) << r;
        EXPECT_FALSE(recording.isOpen) << r;
    }
    DeckRun checked = deck("check " + folder);
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_NE(checked.output.find("The deck is whole"), std::string::npos) << checked.output;

    // The same version writes the same bytes.
    DeckRun again = deck("make " + scratch);
    ASSERT_EQ(again.status, 0) << again.output;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        std::ifstream a(e.path(), std::ios::binary), b(fs::path(scratch) / e.path().filename(), std::ios::binary);
        std::stringstream x, y;
        x << a.rdbuf();
        y << b.rdbuf();
        EXPECT_TRUE(x.str() == y.str()) << e.path().filename() << " differs between two runs";
    }
}

namespace {

// The first sample of a recording: x and y.
std::pair<double, double> firstSample(const std::string& path) {
    std::ifstream in(path);
    double reference, due, x = -1, y = -1;
    in >> reference >> due >> x >> y;
    return {x, y};
}

// Of a page of dark text on white: the pixels of the glyphs' edges (grey)
// for each pixel of their strokes (near black). Scaling a picture keeps
// it; text set afresh at twice the size has strokes twice as thick and
// edges as thin as before, so about half as many.
double edgesPerStroke(const RgbImage& image) {
    long edge = 0, stroke = 0;
    for (uint32_t p : image.pixels) {
        int v = int(p & 0xFF);
        if (v < 0x40) ++stroke;
        else if (v < 0xC0) ++edge;
    }
    return stroke ? double(edge) / double(stroke) : 1e9;
}

}  // namespace

// make --size draws the demo deck afresh at that size: every picture of it,
// the 4:3 layout as large as it fits and centred; the talk file's size,
// bands and windows, and the recordings (their replay's scaling variants
// too), follow it proportionally, and the deck is whole. At 800 x 600 it is
// the deck make writes without --size, byte for byte.
TEST_F(DeckTest, MakeDrawsTheDeckAtAnySize) {
    const std::string wide = scratch + "/wide", tall = scratch + "/tall", same = scratch + "/same";
    ASSERT_EQ(deck("make " + wide + " --size 1280x720").status, 0);
    ASSERT_EQ(deck("make " + tall + " --size 1600x1200").status, 0);
    for (const fs::directory_entry& e : fs::directory_iterator(wide)) {
        if (e.path().extension() != ".bmp") continue;
        int width = 0, height = 0;
        ASSERT_TRUE(bmpFileSize(e.path().c_str(), &width, &height)) << e.path();
        EXPECT_EQ(width, 1280) << e.path();
        EXPECT_EQ(height, 720) << e.path();
    }
    std::ifstream in(wide + "/talk.toml");
    std::string talk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The 4:3 layout 1.2 times as large, 160 pixels in from the left.
    for (const char* line :
         {"\nsize = \"1280x720\"\n", "bands = [192, 360, 480, 600] }", "\nwindow = 360\n",
          "window = 240, recording = \"title.asc\"", "\"Moving window over degraded text, 120 pixels\"",
          // The deck's own slides: 15 letters of 15.6 pixels, the street's levels and edges.
          "shape = \"rectangle\"\nwidth = 234\nheight = 48\n",
          "radius = 84, edge = 19 }, { image = \"street-2.bmp\", radius = 204, edge = 38 }"})
        EXPECT_NE(talk.find(line), std::string::npos) << line;
    DeckRun checked = deck("check " + wide);
    EXPECT_EQ(checked.status, 0) << checked.output;
    EXPECT_EQ(checked.output.find("note:"), std::string::npos) << checked.output;
    const std::string& small = demoDeck();
    for (const char* recording : {"cm.asc", "text_no.asc", "chess_l.asc", "chess_z.asc"}) {
        auto [x, y] = firstSample(small + "/" + recording);
        auto [wx, wy] = firstSample(wide + "/" + recording);
        // Replayed positions: variant 2 scales by 1.25, variant 3 also shifts by 25.
        double scale = std::string(recording).starts_with("chess_l") || std::string(recording).starts_with("chess_z")
                           ? 1.25
                           : 1.0,
               shift = std::string(recording).starts_with("chess_z") ? 25 : 0;
        EXPECT_NEAR(wx * scale + shift, 160 + 1.2 * (x * scale + shift), 0.25) << recording;
        EXPECT_NEAR(wy * scale, 1.2 * y * scale, 0.25) << recording;
    }
    // Drawn afresh, not scaled: the page's text twice as large is as crisp.
    RgbImage page = readBmpImage(small + "/text_fg.bmp"), large = readBmpImage(tall + "/text_fg.bmp");
    EXPECT_LT(edgesPerStroke(large), 0.75 * edgesPerStroke(page))
        << edgesPerStroke(large) << " against " << edgesPerStroke(page);
    ASSERT_EQ(deck("make " + same + " --size 800x600").status, 0);
    for (const fs::directory_entry& e : fs::directory_iterator(small)) {
        std::ifstream a(e.path(), std::ios::binary), b(fs::path(same) / e.path().filename(), std::ios::binary);
        std::stringstream x, y;
        x << a.rdbuf();
        y << b.rdbuf();
        EXPECT_TRUE(x.str() == y.str()) << e.path().filename() << " differs";
    }
}

// A write that fails part way, here at a limit on the file size, leaves no
// cut-off file: what was written before is whole, an older file of the name
// stays as it was.
TEST_F(DeckTest, FailedWritesLeaveNoCutOffFile) {
    // With its signal ignored, the size limit makes the write fail.
    const std::string limited = "ulimit -f 100; trap '' XFSZ; ";
    DeckRun made = deck("make " + scratch, limited);
    EXPECT_EQ(made.status, 1) << made.output;
    EXPECT_NE(made.output.find("cannot be written"), std::string::npos) << made.output;
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(demoDeck())) names.insert(e.path().filename());
    for (const fs::directory_entry& e : fs::directory_iterator(scratch)) {
        std::string name = e.path().filename().string();
        // Nothing but the deck's own files: no temporary file is left.
        EXPECT_TRUE(names.count(name)) << name;
        if (e.path().extension() == ".bmp") {
            EXPECT_EQ(readBmpImage(e.path().string()).width, 800) << name;
        }
    }

    std::string out = scratch + "/shot.png";
    std::ofstream(out) << "older";
    DeckRun shot = deck("shot 0.1 --deck " + demoDeck() + " " + out, limited);
    EXPECT_EQ(shot.status, 1) << shot.output;
    std::ifstream in(out);
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(kept == "older") << "the older file was replaced";
    for (const std::string& name : folderNames(scratch))
        EXPECT_TRUE(names.count(name) || name == "shot.png") << name << " is left";
}

// The overview is the section menu: a left press anywhere on a section's box
// picks that section, and its highlight leaves the whole box standing.
TEST_F(DeckTest, OverviewBoxesLieWhereTheyArePickedAndHighlighted) {
    RgbImage overview = readBmpImage(demoDeck() + "/overview.bmp");
    ASSERT_EQ(overview.height, 600);
    auto rowInked = [&](int y) {
        for (int x = 0; x < overview.width; ++x)
            if (overview.at(x, y) != kWhitePixel) return true;
        return false;
    };
    for (int s = 1; s <= 5; ++s) {
        int first = -1, last = -1;
        for (int y = kSectionBandEdges[s - 1]; y < kSectionBandEdges[s]; ++y) {
            if (!rowInked(y)) continue;
            if (first < 0) first = y;
            last = y;
            EXPECT_EQ(menuPick(menuLayout(800, 600, 5, nullptr, -1, true), 400, y), s)
                << "row " << y << " lies in the band of section " << s;
        }
        ASSERT_GE(first, 0) << "section " << s << " has a box";
        // One box, not pieces: every row between its first and last is inked.
        for (int y = first; y <= last; ++y) EXPECT_TRUE(rowInked(y)) << "section " << s << ", row " << y;
        EXPECT_GE(last - first, 40) << "section " << s;
    }
    // Nothing between the bands' last edge and the screen's bottom row.
    for (int y = kSectionBandEdges[5]; y < 600; ++y) EXPECT_FALSE(rowInked(y)) << "row " << y;
}

TEST_F(DeckTest, CheckNamesEveryProblemWithItsSlides) {
    copyDeck(demoDeck(), scratch);
    fs::remove(scratch + "/red.bmp");
    fs::resize_file(scratch + "/sky.bmp", 1000);
    {
        std::ofstream bad(scratch + "/cmm.asc", std::ios::trunc);
        bad << "1000 1010\n1 2 0 1020\n3 oops 0 -1\n";
        std::ofstream cut(scratch + "/xe.asc", std::ios::trunc);
        cut << "1000 1010\n1 2 0 1020\n3 4 0 1030\n";
    }
    DeckRun run = deck("check " + scratch);
    EXPECT_EQ(run.status, 1) << run.output;
    struct Expected {
        const char* file;
        std::vector<const char*> words;
    };
    const Expected expected[] = {
        {"red.bmp", {"missing", "0.2", "2.8", "5.1"}},
        {"sky.bmp", {"cut short", "3.1", "3.2", "3.4"}},
        {"cmm.asc", {"line 3", "\"oops\"", "not a number", "2.2", "2.3"}},
        {"xe.asc", {"ends at line", "before its last record", "4.9", "4.10"}},
    };
    for (const Expected& e : expected) {
        size_t at = run.output.find(std::string("  ") + e.file + " ");
        ASSERT_NE(at, std::string::npos) << e.file << " not reported:\n" << run.output;
        std::string line = run.output.substr(at, run.output.find('\n', at) - at);
        for (const char* w : e.words) EXPECT_NE(line.find(w), std::string::npos) << line << "\n  lacks " << w;
    }
    EXPECT_NE(run.output.find("4 problems"), std::string::npos) << run.output;

    // A screen of another size: every bitmap is reported, smaller.
    DeckRun larger = deck("check " + demoDeck() + " --size 1024x768");
    EXPECT_EQ(larger.status, 1);
    EXPECT_NE(larger.output.find("the screen 1024 x 768"), std::string::npos) << larger.output;
}

namespace {

// A command line of the deck tool and what it must end with and say.
// "{deck}" stands for the demo deck, "{scratch}" for the test's folder.
struct CommandLineCase {
    const char* arguments;
    int status;
    const char* says;
};

const CommandLineCase kCommandLineCases[] = {
    {"", 2, "a command is missing"},
    {"--help", 0, "Usage:"},
    {"frobnicate", 2, "unknown command \"frobnicate\""},
    {"make --help", 0, "Usage: marvido-deck make DIR"},
    {"make", 2, "make wants the folder"},
    {"check --help", 0, "Usage: marvido-deck check"},
    {"check /nonexistent-folder", 1, "/nonexistent-folder is not a folder"},
    {"shot --help", 0, "Usage: marvido-deck shot"},
    {"shot 9.1 out.png", 2, "\"9.1\" is not a slide of the talk"},
    {"shot 1.11 out.png", 2, "1.1-1.10"},
    {"shot 1.2", 2, "shot wants a slide and a PNG file"},
    {"shot 1.2 --gaze 5 out.png", 2, "--gaze wants a pointer position"},
    {"shot 1.2 --size 0x7 out.png", 2, "--size wants a screen size"},
    {"shot 1.2 --at -5 out.png", 2, "--at wants milliseconds"},
    {"shot 1.2 --highlight out.png", 2, "--highlight is for the overview slide"},
    {"shot 1.2 --deck /nonexistent-folder out.png", 1, "is not a folder"},
    {"shot 1.2 --deck {deck} /nonexistent-folder/out.png", 1, "cannot write /nonexistent-folder/out.png"},
    // Every command refuses what it does not know, and numbers that are not.
    {"make --bogus", 2, "unknown option \"--bogus\""},
    {"make a b", 2, "unexpected argument \"b\""},
    {"check --bogus", 2, "unknown option \"--bogus\""},
    {"check a b", 2, "unexpected argument \"b\""},
    {"check --size 800x", 2, "--size wants a screen size"},
    {"check --display 0x600", 2, "--display wants a display size"},
    {"shot 1.2 --bogus out.png", 2, "unknown option \"--bogus\""},
    {"shot 1.2 --at 5ms out.png", 2, "--at wants milliseconds after the slide was shown, 0 to 3600000, not \"5ms\""},
    // Help wherever it stands, but not as an option's value.
    {"shot 1.2 --bogus --help", 0, "Usage: marvido-deck shot"},
    {"slides --deck --help", 1, "--help is not a folder"},
    {"shot 1.2 --at 0x10 out.png", 2, "--at wants milliseconds"},
    {"shot 1.2 --gaze 4,+5 out.png", 2, "--gaze wants a pointer position"},
    {"slides --help", 0, "Usage: marvido-deck slides"},
    {"slides --bogus", 2, "unknown option \"--bogus\""},
    {"slides extra", 2, "unexpected argument \"extra\""},
    {"picture --help", 0, "Usage: marvido-deck picture IN OUT.bmp"},
    {"picture in.png", 2, "picture wants a picture to read and a BMP file to write"},
    {"picture a b --bogus", 2, "unknown option \"--bogus\""},
    {"picture a b --blur x", 2, "--blur wants a radius"},
    {"picture a b --blur 0", 2, "--blur wants a radius"},
    {"picture a b --mosaic 2.5", 2, "--mosaic wants a block size"},
    {"picture a b --contrast 1001", 2, "--contrast wants a percentage"},
    {"picture a b --pad red", 2, "--pad wants a colour"},
    {"picture a b --size 800", 2, "--size wants the picture's size"},
    {"picture a b --fit --fill", 2, "--fit and --fill exclude each other"},
    {"record --help", 0, "Usage: marvido-deck record SLIDE OUT.asc"},
    {"record --help", 0, "--keep-lead          keep the time between the slide's start and the first"},
    {"record 1.2", 2, "record wants a slide and a recording"},
    {"record 7.7 x.asc", 2, "\"7.7\" is not a slide of the talk"},
    {"record 1.2 x.asc --bogus", 2, "unknown option \"--bogus\""},
    {"record 1.2 x.asc --size 10", 2, "--size wants a window size"},
    {"record 1.2 x.asc --deck /nonexistent-folder", 1, "/nonexistent-folder is not a folder"},
    {"record 1.2 /nonexistent-folder/x.asc", 1, "cannot write /nonexistent-folder/x.asc"},
    {"gaze --help", 0, "Usage: marvido-deck gaze IN OUT.asc"},
    {"gaze in.csv", 2, "gaze wants an export to read and a recording to write"},
    {"gaze a b --bogus", 2, "unknown option \"--bogus\""},
    {"gaze a b --time-unit min", 2, "--time-unit wants s, ms, us or ns"},
    {"gaze a b --units cm", 2, "--units wants px or norm"},
    {"gaze a b --screen 1920", 2, "--screen wants a screen size"},
    {"gaze a b --slide 1", 2, "--slide wants a slide of the talk"},
    {"gaze a b --x", 2, "--x wants the name of a column"},
    {"gaze a b --valid", 2, "--valid wants the name of a column"},
    {"gaze a b --eye both", 2, "--eye wants left, right or mean, not \"both\""},
    {"gaze a b --origin up", 2, "--origin wants top-left, bottom-left or centre, not \"up\""},
    {"gaze a b --min-confidence 1.5", 2, "--min-confidence wants a number from 0 to 1, not \"1.5\""},
    {"gaze a b --min-confidence -1", 2, "--min-confidence wants a number from 0 to 1"},
    {"gaze a b --size 800", 2, "--size wants a screen size"},
    {"gaze a b --y-up --origin top-left", 2, "--y-up and --origin both say where y counts from"},
    {"gaze --help", 0, "--origin top-left|bottom-left|centre"},
    {"gaze /nonexistent-file.csv {scratch}/out.asc", 1, "/nonexistent-file.csv missing"},
    {"slides --markdown --toml", 2, "--markdown and --toml exclude each other"},
    {"slides --deck", 2, "--deck wants a folder"},
    {"slides --deck /nonexistent-folder", 1, "/nonexistent-folder is not a folder"},
    {"record 1.2 x.asc --gaze", 2, "--gaze wants udp:[ADDRESS:]PORT or opengaze:[HOST:]PORT"},
    {"record 1.2 x.asc --gaze udp:0", 2, "--gaze wants udp:[ADDRESS:]PORT"},
    {"record 1.2 x.asc --gaze tcp:5000", 2, "--gaze wants udp:[ADDRESS:]PORT"},
    {"record 1.2 x.asc --gaze udp:5000 --gaze-timeout 0", 2, "--gaze-timeout wants milliseconds, 1 to 60000"},
    {"record 1.2 x.asc --gaze udp:5000 --gaze-timeout 1e3", 2, "--gaze-timeout wants milliseconds"},
    {"record 1.2 x.asc --gaze-timeout 50", 2, "--gaze-timeout goes with --gaze"},
    {"overview --help", 0, "Usage: marvido-deck overview"},
    {"overview", 2, "overview wants the BMP file to write"},
    {"overview a.bmp b.bmp", 2, "unexpected argument \"b.bmp\""},
    {"overview --bogus a.bmp", 2, "unknown option \"--bogus\""},
    {"overview --size 800 a.bmp", 2, "--size wants the picture's size"},
    {"overview --size 319x240 a.bmp", 2, "--size wants the picture's size such as 1920x1080 (320x240 to 7680x4320)"},
    {"overview --size 7680x4321 a.bmp", 2, "--size wants the picture's size"},
    {"make d --size 1920x1080x2", 2, "--size wants the deck's size such as 1920x1080 (320x240 to 7680x4320)"},
    {"make d --size 320x239", 2, "--size wants the deck's size"},
    {"overview --size 9000x9000 a.bmp", 2, "--size wants the picture's size"},
    {"overview --heading", 2, "--heading wants a line of text"},
    {"overview --deck /nonexistent-folder a.bmp", 1, "/nonexistent-folder is not a folder"},
    {"overview /nonexistent-folder/a.bmp", 1, "cannot write /nonexistent-folder/a.bmp"},
};

void PrintTo(const CommandLineCase& c, std::ostream* os) { *os << "marvido-deck [" << c.arguments << "]"; }

struct DeckCommandLine : DeckTest, ::testing::WithParamInterface<CommandLineCase> {};

std::string substituted(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

}  // namespace

// Every command refuses what it does not know, and numbers that are not,
// with status 2; help is status 0; a folder or file it cannot use, 1.
TEST_P(DeckCommandLine, EndsWithItsStatusAndSaysWhy) {
    const CommandLineCase& c = GetParam();
    std::string arguments = substituted(c.arguments, "{scratch}", scratch);
    if (arguments.find("{deck}") != std::string::npos) arguments = substituted(arguments, "{deck}", demoDeck());
    DeckRun run = deck(arguments);
    EXPECT_EQ(run.status, c.status) << arguments << "\n" << run.output;
    EXPECT_NE(run.output.find(c.says), std::string::npos) << arguments << "\n" << run.output;
}

INSTANTIATE_TEST_SUITE_P(DeckTest, DeckCommandLine, ::testing::ValuesIn(kCommandLineCases),
                         [](const ::testing::TestParamInfo<CommandLineCase>& info) {
                             const char* about = info.param.arguments;
                             return caseName(info.index, *about ? about : "no arguments");
                         });

// shot shows what the engine's own tests expect: the window at the gaze over
// the outside image, white in a blank phase, a scanpath in its colour.
TEST_F(DeckTest, ShotRendersWhatTheScreenShows) {
    const std::string& folder = demoDeck();
    std::string out = scratch + "/shot.png";

    // Slide 1.9: text_fg.bmp in a 200-pixel window at (300, 200) over text_bgd.bmp.
    ASSERT_EQ(deck("shot 1.9 --gaze 300,200 --deck " + folder + " " + out).status, 0);
    RgbImage shot = loadPng(out), inside = readBmpImage(folder + "/text_fg.bmp"),
             outside = readBmpImage(folder + "/text_bgd.bmp");
    ASSERT_EQ(shot.width, 800);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            bool in = insideEllipse(200, 200, x - 200, y - 100);
            ASSERT_EQ(shot.at(x, y), in ? inside.at(x, y) : outside.at(x, y)) << "(" << x << ", " << y << ")";
        }

    // Slide 3.4 flickers: white in the blank after image A, image B after it.
    ASSERT_EQ(deck("shot 3.4 --at 1050 --deck " + folder + " " + out).status, 0);
    shot = loadPng(out);
    for (uint32_t p : shot.pixels) ASSERT_EQ(p, kWhitePixel);
    ASSERT_EQ(deck("shot 3.4 --at 1500 --gaze 700,500 --deck " + folder + " " + out).status, 0);
    shot = loadPng(out);
    RgbImage b = readBmpImage(folder + "/sky_fg2.bmp");
    EXPECT_EQ(shot.at(100, 100), b.at(100, 100));
    EXPECT_EQ(shot.at(700, 500), readBmpImage(folder + "/red.bmp").at(700, 500)) << "the window of image C";

    // Slide 1.3 draws text_no.asc over text_fg.bmp: the path's colour where
    // the image has none, and the image everywhere else.
    ASSERT_EQ(deck("shot 1.3 --deck " + folder + " " + out).status, 0);
    shot = loadPng(out);
    RgbImage text = readBmpImage(folder + "/text_fg.bmp");
    int path = 0;
    for (int i = 0; i < 800 * 600; ++i) {
        if (shot.pixels[size_t(i)] == 0xFF64FF) ++path;
        else ASSERT_EQ(shot.pixels[size_t(i)], text.pixels[size_t(i)]);
    }
    EXPECT_GT(path, 2000) << "a scanpath was drawn";

    // A larger screen: the deck covers its top-left 800 x 600, the rest stays white.
    ASSERT_EQ(deck("shot 1.1 --size 1024x768 --deck " + folder + " " + out).status, 0);
    shot = loadPng(out);
    EXPECT_EQ(shot.width, 1024);
    EXPECT_EQ(shot.at(900, 700), kWhitePixel);
    EXPECT_EQ(shot.at(10, 10), readBmpImage(folder + "/text_fg.bmp").at(10, 10));

    // The highlight leaves the picked section's band of the overview: rows
    // 300 to 399, the band of section 3 in the deck's bands.
    ASSERT_EQ(deck("shot 0.2 --highlight --gaze 400,350 --deck " + folder + " " + out).status, 0);
    shot = loadPng(out);
    RgbImage overview = readBmpImage(folder + "/overview.bmp");
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; x += 3) {
            bool band = y >= 300 && y < 400;
            uint32_t expected = !band                                     ? kWhitePixel
                                : insideEllipse(30, 30, x - 385, y - 335) ? shot.at(x, y)
                                                                          : overview.at(x, y);
            ASSERT_EQ(shot.at(x, y), expected) << x << ", " << y;
        }
}

// A customised deck is not overwritten by accident; with --force its files
// are replaced, and a file that is a link becomes a file of its own while
// what it pointed to stays as it was.
TEST_F(DeckTest, MakeLeavesADeckAloneUnlessForced) {
    std::string folder = scratch + "/deck", mine = scratch + "/mine.bmp";
    fs::create_directories(folder);
    writeFile(mine, "my own picture");
    fs::create_symlink(mine, folder + "/red.bmp");
    writeFile(folder + "/title.asc", "my own recording");

    DeckRun refused = deck("make " + folder);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("already holds 2 of the deck's files"), std::string::npos) << refused.output;
    EXPECT_NE(refused.output.find("make --force " + folder), std::string::npos) << refused.output;
    EXPECT_EQ(folderNames(folder), (std::vector<std::string>{"red.bmp", "title.asc"}));
    EXPECT_EQ(readFile(folder + "/title.asc"), "my own recording");

    DeckRun forced = deck("make --force " + folder);
    ASSERT_EQ(forced.status, 0) << forced.output;
    EXPECT_FALSE(fs::is_symlink(folder + "/red.bmp"));
    EXPECT_EQ(readBmpImage(folder + "/red.bmp").at(10, 10), 0xFF0000u);
    EXPECT_EQ(readFile(mine), "my own picture");
    EXPECT_EQ(readFile(folder + "/title.asc"), readFile(demoDeck() + "/title.asc"));
    EXPECT_EQ(folderNames(folder), folderNames(demoDeck())) << "temporary files are left";
}

namespace {

void put16(std::string& out, uint32_t v) {
    out += char(v & 0xFF);
    out += char(v >> 8 & 0xFF);
}
void put32(std::string& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An 8-bit run-length BMP with a palette of black, red and green.
std::string rle8File(int width, int height, const std::string& codes) {
    std::string f = "BM";
    put32(f, uint32_t(14 + 40 + 12 + codes.size()));
    put32(f, 0);
    put32(f, 14 + 40 + 12);
    put32(f, 40);
    put32(f, uint32_t(width));
    put32(f, uint32_t(height));
    put16(f, 1);
    put16(f, 8);
    put32(f, 1);
    put32(f, uint32_t(codes.size()));
    put32(f, 2835);
    put32(f, 2835);
    put32(f, 3);
    put32(f, 0);
    for (uint32_t c : {0x000000u, 0xFF0000u, 0x00FF00u}) put32(f, (c & 0xFF) << 16 | (c & 0xFF00) | c >> 16);
    return f + codes;
}

std::string pngBytes(const RgbImage& image) {
    std::vector<uint8_t> rgb;
    for (uint32_t p : image.pixels) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    std::string bytes;
    stbi_write_png_to_func([](void* c, void* d, int n) { ((std::string*)c)->append((char*)d, size_t(n)); }, &bytes,
                           image.width, image.height, 3, rgb.data(), image.width * 3);
    return bytes;
}

// The line of check's output that names the file, or "".
std::string reportOf(const DeckRun& run, const std::string& file) {
    for (const std::string& prefix : {"  " + file + " ", "  note: " + file + " "}) {
        size_t at = run.output.find(prefix);
        if (at != std::string::npos) return run.output.substr(at, run.output.find('\n', at) - at);
    }
    return "";
}

}  // namespace

// What check says of files that are not what they should be: each names what
// the file is and what to do.
TEST_F(DeckTest, CheckSaysWhatAFileIsAndWhatToDo) {
    copyDeck(demoDeck(), scratch);
    writeFile(scratch + "/cm1_bg.bmp", pngBytes(makeImage(40, 30, 0x336699)));
    writeFile(scratch + "/cm1_fg.bmp", "\xFF\xD8\xFF\xE0" + std::string(100, '\0'));
    writeFile(scratch + "/sky.bmp", "GIF89a" + std::string(40, '\0'));
    // A kind picture does not read either.
    writeFile(scratch + "/reg1a.bmp", std::string("II*\0\x08\0\0\0", 8) + std::string(40, '\0'));
    RgbImage pattern = makeImage(800, 600, 0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) pattern.at(x, y) = patternPixel(x, y, 3);
    std::vector<uint8_t> topDown = encodeBmp(pattern, kBmp24TopDown);
    writeFile(scratch + "/sky_fg1.bmp", std::string(topDown.begin(), topDown.end()));
    // 800 x 600 skipped with end-of-line and delta codes: a few bytes.
    writeFile(scratch + "/quartile.bmp",
              rle8File(800, 600, std::string("\x03\x01\x00\x00\x00\x02\xFF\x40\x00\x01", 10)));
    // A few bytes declaring 16384 x 16384, and 8000 x 8000 that costs much to load.
    writeFile(scratch + "/matchmis.bmp", rle8File(16384, 16384, std::string("\x00\x01", 2)));
    writeFile(scratch + "/singdual.bmp", rle8File(8000, 8000, std::string("\x00\x01", 2)));

    DeckRun run = deck("check " + scratch + " --display 1920x1080");
    EXPECT_EQ(run.status, 1) << run.output;
    struct Expected {
        const char* file;
        std::vector<const char*> words;
    };
    const Expected expected[] = {
        {"cm1_bg.bmp", {"is a PNG picture, not a BMP", "marvido-deck picture ", "/cm1_bg.bmp converts it", "2.7"}},
        {"cm1_fg.bmp", {"is a JPEG picture, not a BMP"}},
        {"sky.bmp", {"is a GIF picture, not a BMP"}},
        {"reg1a.bmp", {"is a TIFF picture, not a BMP: save it as PNG or JPEG, and marvido-deck picture converts that"}},
        {"sky_fg1.bmp", {"note: sky_fg1.bmp is stored top-down", "under Wine shows it black", "3.2"}},
        {"matchmis.bmp", {"more than 64 million pixels"}},
        {"singdual.bmp",
         {"8000 x 8000", "cut at the right and bottom", "loading it takes 320 MB of memory at every slide",
          "fits it to the screen"}},
    };
    for (const Expected& e : expected) {
        std::string line = reportOf(run, e.file);
        ASSERT_FALSE(line.empty()) << e.file << " not reported:\n" << run.output;
        for (const char* w : e.words) EXPECT_NE(line.find(w), std::string::npos) << line << "\n  lacks " << w;
    }
    EXPECT_EQ(reportOf(run, "quartile.bmp"), "") << "a valid run-length file is fine";
    EXPECT_NE(run.output.find("note: the deck's screen is 800 x 600 pixels and the display 1920 x 1080"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("6 problems"), std::string::npos) << run.output;

    // The advice works: the picture converted in place is a bitmap of the
    // deck's size, and the top-down one is stored bottom-up as it was.
    ASSERT_EQ(deck("picture " + scratch + "/cm1_bg.bmp " + scratch + "/cm1_bg.bmp").status, 0);
    ASSERT_EQ(deck("picture " + scratch + "/sky_fg1.bmp " + scratch + "/sky_fg1.bmp").status, 0);
    DeckRun again = deck("check " + scratch);
    EXPECT_EQ(reportOf(again, "cm1_bg.bmp"), "") << again.output;
    EXPECT_EQ(reportOf(again, "sky_fg1.bmp"), "") << again.output;
    // A bitmap of the deck's size keeps every pixel.
    EXPECT_TRUE(readBmpImage(scratch + "/sky_fg1.bmp").pixels == pattern.pixels);
}

// Folders and files that exist but cannot be read are named for why, never
// taken for missing, and never end the tool with an uncaught error.
TEST_F(DeckTest, CheckAndShotSayWhyAFolderOrFileCannotBeRead) {
    fs::create_symlink("loop", scratch + "/loop");
    std::string longName = scratch + "/" + std::string(300, 'n');
    struct Case {
        std::string folder;
        const char* says;
    };
    std::vector<Case> cases = {
        {scratch + "/loop", "is not a folder you can read: Too many levels of symbolic links"},
        {longName, "is not a folder you can read: File name too long"},
    };
    if (!runningAsRoot()) {
        fs::create_directories(scratch + "/closed/deck");
        fs::permissions(scratch + "/closed", fs::perms::none);
        cases.push_back({scratch + "/closed/deck", "is not a folder you can read: Permission denied"});
        fs::create_directories(scratch + "/unsearchable");
        fs::permissions(scratch + "/unsearchable", fs::perms::owner_read);
        cases.push_back({scratch + "/unsearchable", "is not a folder you can read: Permission denied"});
    }
    for (const Case& c : cases)
        for (const std::string& command :
             {"check " + c.folder, "shot 1.2 --deck " + c.folder + " " + scratch + "/out.png"}) {
            DeckRun run = deck(command);
            EXPECT_EQ(run.status, 1) << command << "\n" << run.output;
            EXPECT_NE(run.output.find(c.folder + " " + c.says), std::string::npos) << command << "\n" << run.output;
        }
    EXPECT_FALSE(fs::exists(scratch + "/out.png"));

    std::string folder = scratch + "/deck";
    copyDeck(demoDeck(), folder);
    fs::remove(folder + "/red.bmp");
    fs::create_symlink("red.bmp", folder + "/red.bmp");
    fs::remove(folder + "/cmm.asc");
    fs::create_symlink("nowhere.asc", folder + "/cmm.asc");
    if (!runningAsRoot()) fs::permissions(folder + "/purple.bmp", fs::perms::none);
    DeckRun run = deck("check " + folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(reportOf(run, "red.bmp").find("cannot be examined: Too many levels of symbolic links"), std::string::npos)
        << run.output;
    EXPECT_NE(reportOf(run, "cmm.asc").find("cannot be examined: it is a symbolic link to a file that does not exist"),
              std::string::npos)
        << run.output;
    if (!runningAsRoot()) {
        EXPECT_NE(reportOf(run, "purple.bmp").find("cannot be read: Permission denied"), std::string::npos)
            << run.output;
    }
    EXPECT_EQ(run.output.find("missing:"), std::string::npos) << run.output;
}

// shot shows a slide only as the talk would: when a file it shows cannot be
// read it names the files, writes nothing and fails.
TEST_F(DeckTest, ShotRefusesASlideWhoseFilesCannotBeRead) {
    std::string folder = scratch + "/deck", out = scratch + "/shot.png";
    copyDeck(demoDeck(), folder);
    fs::remove(folder + "/text_bgd.bmp");
    writeFile(folder + "/text_fg.bmp", "not a bitmap but a note written in a text editor\n");
    fs::remove(folder + "/text_no.asc");
    struct Case {
        const char* slide;
        std::vector<const char*> says;
    };
    const Case cases[] = {
        {"1.9",
         {"slide 1.9 cannot be shown", "text_fg.bmp cannot be shown: not a BMP file",
          "text_bgd.bmp missing: there is no file of this name", "shows white in its place"}},
        {"1.2", {"text_no.asc missing", "text_fg.bmp cannot be shown", "shows no gaze"}},
    };
    for (const Case& c : cases) {
        DeckRun run = deck(std::string("shot ") + c.slide + " --deck " + folder + " " + out);
        EXPECT_EQ(run.status, 1) << run.output;
        for (const char* w : c.says)
            EXPECT_NE(run.output.find(w), std::string::npos) << run.output << "\n  lacks " << w;
        EXPECT_EQ(folderNames(scratch), (std::vector<std::string>{"deck"}));
    }
    // A slide whose shown files are all there: 2.1 names white.bmp but does
    // not show it, so its absence does not matter.
    fs::remove(folder + "/white.bmp");
    DeckRun fine = deck("shot 2.1 --deck " + folder + " " + out);
    EXPECT_EQ(fine.status, 0) << fine.output;
    EXPECT_EQ(loadPng(out).width, 800);
}
