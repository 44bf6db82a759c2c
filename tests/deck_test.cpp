// The companion command, run as a presenter runs it: make the demo deck,
// check decks whole and broken, and render slides.
#include "tests/common/bmp_reader.h"
#include "tests/support.h"

#include <stb_image.h>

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

namespace {

struct DeckRun {
    int status;
    std::string output;
};

// Runs marvido-deck with the arguments, in the working folder, after the
// shell commands of `setup`.
DeckRun deck(const std::string& arguments, const std::string& setup = "") {
    std::string command = setup + std::string(MARVIDO_DECK_COMMAND) + " " + arguments + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    DeckRun run = {-1, ""};
    if (!p) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) run.output.append(buffer.data(), n);
    int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string demoFolder;

void removeDemoDeck() { fs::remove_all(demoFolder); }

// The demo deck, made once for the process and removed when it ends.
const std::string& demoDeck() {
    if (demoFolder.empty()) {
        demoFolder = (fs::temp_directory_path() / ("marvido-deck-test-" + std::to_string(getpid()))).string();
        std::atexit(removeDemoDeck);
        DeckRun made = deck("make " + demoFolder);
        EXPECT_EQ(made.status, 0) << made.output;
    }
    return demoFolder;
}

RgbImage loadPng(const std::string& path) {
    RgbImage image;
    int w, h, channels;
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!rgb) return image;
    image = makeImage(w, h, 0);
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        image.pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return image;
}

void copyDeck(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    for (const fs::directory_entry& e : fs::directory_iterator(from))
        fs::copy_file(e.path(), fs::path(to) / e.path().filename(), fs::copy_options::overwrite_existing);
}

struct DeckTest : ::testing::Test {
    std::string scratch;
    void SetUp() override {
        scratch = (fs::temp_directory_path() / ("marvido-deck-scratch-" + std::to_string(getpid()))).string();
        fs::remove_all(scratch);
        fs::create_directories(scratch);
    }
    void TearDown() override { fs::remove_all(scratch); }
};

}  // namespace

// Every file the script names, each accepted by the program's own loaders.
TEST_F(DeckTest, MakeWritesTheWholeTalk) {
    const std::string& folder = demoDeck();
    std::set<std::string> bitmaps, recordings;
    for (int s = 0; s < kSectionCount; ++s)
        for (int k = 1; k <= kSlideCounts[s]; ++k) {
            const SlideSpec* r = slideScript(s, k);
            bitmaps.insert({r->imageA, r->imageB, r->imageC});
            if (r->recordingFile[0]) recordings.insert(r->recordingFile);
        }
    int files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 71);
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
    // Replayed with every record due at once, each recording runs to its end.
    headlessReset();
    for (const std::string& r : recordings) {
        std::string path = folder + "/" + r;
        std::strcpy(activeSlide.recordingName, path.c_str());
        activeSlide.replayMode = 1;
        openRecording();
        ASSERT_TRUE(recording.isOpen) << r;
        flicker.slideStartTime = 0;
        headlessSetTime(0x7FFFFFF0u);
        EXPECT_EQ(advanceReplay(), (GazePoint{-499, -499})) << r;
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

// A write that fails part way, here at a limit on the file size, leaves no
// cut-off file: what was written before is whole, an older file of the name
// stays as it was.
TEST_F(DeckTest, FailedWritesLeaveNoCutOffFile) {
    // With its signal ignored, the size limit makes the write fail.
    const std::string limited = "ulimit -f 100; trap '' XFSZ; ";
    DeckRun made = deck("make " + scratch, limited);
    EXPECT_EQ(made.status, 1) << made.output;
    EXPECT_NE(made.output.find("cannot be written"), std::string::npos) << made.output;
    for (const fs::directory_entry& e : fs::directory_iterator(scratch)) {
        std::string name = e.path().filename().string();
        EXPECT_NE(e.path().extension(), ".part") << name;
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
    EXPECT_FALSE(fs::exists(out + ".part"));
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
            EXPECT_EQ(pickSection(y), s) << "row " << y << " lies in the band of section " << s;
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

TEST_F(DeckTest, CommandLineErrorsAndHelp) {
    struct Case {
        std::string arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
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
        {"shot 1.2 --deck " + demoDeck() + " /nonexistent-folder/out.png", 1,
         "cannot write /nonexistent-folder/out.png"},
    };
    for (const Case& c : cases) {
        DeckRun run = deck(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.arguments << "\n" << run.output;
    }
}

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

    // The highlight leaves the picked section's band of the overview.
    ASSERT_EQ(deck("shot 0.2 --highlight --gaze 400,350 --deck " + folder + " " + out).status, 0);
    shot = loadPng(out);
    RgbImage overview = readBmpImage(folder + "/overview.bmp");
    for (int y = 0; y < 600; y += 3)
        for (int x = 0; x < 799; x += 3) {
            bool band = y >= 245 && y < 390;
            uint32_t expected = !band                                     ? (y < 599 ? kWhitePixel : overview.at(x, y))
                                : insideEllipse(30, 30, x - 385, y - 335) ? shot.at(x, y)
                                                                          : overview.at(x, y);
            ASSERT_EQ(shot.at(x, y), expected) << x << ", " << y;
        }
}
