// marvido-deck check on decks copied or saved carelessly: files named in
// another case, recordings saved as UTF-16 or with a NUL in them, a FIFO,
// recordings made for another screen.
#include "tests/support/deck_fixture.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The output line that starts with these words, or "".
std::string lineStarting(const std::string& output, const std::string& start) {
    size_t at = output.find("\n  " + start);
    if (at == std::string::npos) return "";
    at += 3;
    return output.substr(at, output.find('\n', at) - at);
}

struct DeckCheck : ::testing::Test {
    std::string folder;
    void SetUp() override {
        folder = (fs::temp_directory_path() / ("marvido-deck-check-" + std::to_string(getpid()))).string();
        fs::remove_all(folder);
        DeckRun made = deck("make " + folder);
        ASSERT_EQ(made.status, 0) << made.output;
    }
    void TearDown() override { fs::remove_all(folder); }
};

}  // namespace

TEST_F(DeckCheck, NamesInAnotherCaseAreNotedAndSeveralCandidatesAreAProblem) {
    fs::rename(folder + "/overview.bmp", folder + "/Overview.BMP");
    fs::rename(folder + "/title.asc", folder + "/TITLE.ASC");
    DeckRun run = deck("check " + folder);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("The deck is whole"), std::string::npos) << run.output;
    std::string overview = lineStarting(run.output, "Overview.BMP stands for overview.bmp");
    EXPECT_NE(overview.find("in case only"), std::string::npos) << run.output;
    EXPECT_NE(overview.find("0.2"), std::string::npos) << overview;
    EXPECT_NE(lineStarting(run.output, "TITLE.ASC stands for title.asc"), "") << run.output;

    fs::copy_file(folder + "/Overview.BMP", folder + "/OVERVIEW.bmp");
    run = deck("check " + folder);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(lineStarting(run.output, "overview.bmp missing: several files have this name in other cases"), "")
        << run.output;
    EXPECT_EQ(run.output.find("stands for overview.bmp"), std::string::npos) << run.output;
}

TEST_F(DeckCheck, RecordingsThatAreNotPlainTextOrNotFiles) {
    std::string text = readFile(folder + "/cmm.asc");
    std::string utf16 = "\xFF\xFE";
    for (char c : text) utf16 += std::string{c, '\0'};
    writeFile(folder + "/cmm.asc", utf16);
    writeFile(folder + "/chess_l.asc", "\xEF\xBB\xBF" + readFile(folder + "/chess_l.asc"));
    writeFile(folder + "/xe.asc", std::string("1000 1010\n1 2\0 0 -1\n", 20));
    fs::remove(folder + "/cm.asc");
    ASSERT_EQ(mkfifo((folder + "/cm.asc").c_str(), 0600), 0);
    DeckRun run = deck("check " + folder);
    EXPECT_EQ(run.status, 1) << run.output;
    struct Expected {
        const char* start;
        const char* words;
    };
    const Expected expected[] = {
        {"cmm.asc ", "is UTF-16 text: save it as plain ASCII or UTF-8"},
        {"xe.asc ", "line 2: \"2\\0\" is not a number (the y of record 1)"},
        {"cm.asc ", "cannot be read: it is not a regular file"},
    };
    for (const Expected& e : expected) {
        std::string line = lineStarting(run.output, e.start);
        EXPECT_NE(line.find(e.words), std::string::npos) << e.start << "\n" << run.output;
    }
    EXPECT_EQ(lineStarting(run.output, "chess_l.asc"), "") << "a UTF-8 mark is no problem\n" << run.output;
    EXPECT_NE(run.output.find("3 problems"), std::string::npos) << run.output;
}

// Files the talk would choke on are found in bounded work: a 2 GB file of
// NUL bytes, a record behind thousands of blank lines; a scanpath too long
// for its slide's first frame is noted with how long it takes to draw.
TEST_F(DeckCheck, HugeRecordingsCostATokenAndLongScanpathsAreNoted) {
    writeFile(folder + "/title.asc", "");
    ASSERT_EQ(truncate((folder + "/title.asc").c_str(), off_t(2) << 30), 0);
    writeFile(folder + "/cm.asc", "0 10\n1 2 0 20\n" + std::string(5000, '\n') + "3 4 0 -1\n");
    std::string path = "0 0\n";
    for (int i = 0; i < 250000; ++i)
        path += std::to_string(100 + i % 600) + " " + std::to_string(100 + i / 600) + " 0 " +
                (i + 1 == 250000 ? "-1" : std::to_string(i + 1)) + "\n";
    writeFile(folder + "/text_no.asc", path);
    DeckRun run = deck("check " + folder);
    EXPECT_EQ(run.status, 1) << run.output;
    struct Expected {
        const char* start;
        const char* words;
    };
    const Expected expected[] = {
        {"title.asc ",
         "line 1: \"\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0...\" is longer than 255 characters, not an integer "
         "(the header's reference time) (slide 0.1)"},
        {"cm.asc ", "line 4099: more than 4096 blank characters where a number (the x of record 2) should be"},
        {"note: text_no.asc ", "holds 250,000 records: as a scanpath (slide 1.3) it is drawn over "},
    };
    for (const Expected& e : expected) {
        std::string line = lineStarting(run.output, e.start);
        EXPECT_NE(line.find(e.words), std::string::npos) << e.start << "\n" << run.output;
    }
    EXPECT_EQ(lineStarting(run.output, "note: text_sm.asc"), "") << "drawn at once\n" << run.output;
    EXPECT_NE(run.output.find("2 problems"), std::string::npos) << run.output;

    // The title slide loops the 2 GB file: a shot long after its start reads
    // it once, not at every frame.
    DeckRun shot = deck("shot 0.1 --at 600000 --deck " + folder + " " + folder + "/title.png");
    EXPECT_EQ(shot.status, 0) << shot.output;
}

// A recording whose samples fall beyond the talk's screen (made for a
// screen of another size) is noted, with the range seen where the replay
// shows it: slides that scale their recording count their scaling.
TEST_F(DeckCheck, RecordingsBeyondTheScreenAreNoted) {
    struct Case {
        const char* file;
        std::vector<std::pair<int, int>> points;
        const char* note;  // its words, or "" for none
    };
    auto path = [](int inside, std::pair<int, int> at, int beyond) {
        std::vector<std::pair<int, int>> p;
        for (int i = 0; i < inside; ++i) p.push_back({100 + i, 100 + i});
        for (int i = 0; i < beyond; ++i) p.push_back(at);
        return p;
    };
    const Case cases[] = {
        {"cmm.asc", path(90, {1500, 900}, 10),
         "cmm.asc: 10 % of its 100 samples fall outside the 800 x 600 screen (x from 100 to 1500, y from 100 to 900) "
         "(slides 2.2, 2.3)"},
        {"cmm.asc", path(199, {1500, 900}, 1), ""},
        // Scaled by 1.25 on slides 3.9 and 3.10: 640 x 480 fills the screen.
        {"chess_l.asc", path(50, {640, 480}, 50), ""},
        {"chess_l.asc", path(50, {700, 100}, 50),
         "chess_l.asc: 50 % of its 100 samples fall outside the 800 x 600 "
         "screen (x from 125 to 875, y from 125 to 186)"},
    };
    for (const Case& c : cases) {
        std::string text = "0 0\n";
        for (size_t i = 0; i < c.points.size(); ++i)
            text += std::to_string(c.points[i].first) + " " + std::to_string(c.points[i].second) + " 0 " +
                    (i + 1 == c.points.size() ? "-1" : std::to_string(i + 1)) + "\n";
        std::string saved = readFile(folder + "/" + c.file);
        writeFile(folder + "/" + c.file, text);
        DeckRun run = deck("check " + folder);
        writeFile(folder + "/" + c.file, saved);
        EXPECT_EQ(run.status, 0) << c.file << "\n" << run.output;
        std::string line = lineStarting(run.output, std::string("note: ") + c.file);
        if (!*c.note) EXPECT_EQ(line, "") << c.file << "\n" << run.output;
        else EXPECT_NE(line.find(c.note), std::string::npos) << c.file << "\n" << run.output;
    }
}

// The overview's bands against the screen: the demo deck's fit its own
// size; a screen too low for the last ones is a problem that names the
// sections a press can no longer pick; a talk file whose bands do not fit
// its own size or its sections is refused with the place.
TEST_F(DeckCheck, BandsThatDoNotFitTheScreenOrTheSections) {
    DeckRun whole = deck("check " + folder);
    EXPECT_EQ(whole.status, 0) << whole.output;
    DeckRun low = deck("check " + folder + " --size 800x450");
    EXPECT_EQ(low.status, 1);
    EXPECT_EQ(lineStarting(low.output, "the overview's bands"),
              "the overview's bands in " + folder +
                  "/talk.toml reach past the screen: the band of section 5 begins at row 500 of a screen 450 rows "
                  "high, so a press cannot pick it (bands are the talk's pixels, 0 to 449) (slide 0.2)")
        << low.output;
    DeckRun lower = deck("check " + folder + " --size 800x350");
    EXPECT_NE(lower.output.find("the band of sections 4 to 5 begins at row 400"), std::string::npos) << lower.output;

    std::ifstream in(folder + "/talk.toml");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::pair<std::string, std::string> wrong[] = {
        {"bands = [160, 300, 400, 500]", "bands = [160, 300, 400]"},
        {"size = \"800x600\"", "size = \"800x480\""},
    };
    for (const auto& [from, to] : wrong) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        std::ofstream(folder + "/talk.toml") << changed;
        DeckRun refused = deck("check " + folder);
        EXPECT_EQ(refused.status, 1) << to;
        EXPECT_NE(refused.output.find("overview: bands"), std::string::npos) << to << "\n" << refused.output;
        EXPECT_NE(refused.output.find("the presentation would not start"), std::string::npos) << refused.output;
    }
}
