// marvido-deck check on decks copied or saved carelessly: files named in
// another case, recordings saved as UTF-16 or with a NUL in them, a FIFO.
#include <gtest/gtest.h>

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

struct CheckRun {
    int status;
    std::string output;
};

CheckRun runDeck(const std::string& arguments) {
    std::string command = std::string(MARVIDO_DECK_COMMAND) + " " + arguments + " 2>&1";
    CheckRun run = {-1, ""};
    FILE* p = popen(command.c_str(), "r");
    if (!p) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) run.output.append(buffer.data(), n);
    int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The output line that starts with these words, or "".
std::string lineStarting(const std::string& output, const std::string& start) {
    size_t at = output.find("\n  " + start);
    if (at == std::string::npos) return "";
    at += 3;
    return output.substr(at, output.find('\n', at) - at);
}

struct DeckCheck : ::testing::Test {
    std::string deck;
    void SetUp() override {
        deck = (fs::temp_directory_path() / ("marvido-deck-check-" + std::to_string(getpid()))).string();
        fs::remove_all(deck);
        CheckRun made = runDeck("make " + deck);
        ASSERT_EQ(made.status, 0) << made.output;
    }
    void TearDown() override { fs::remove_all(deck); }
};

}  // namespace

TEST_F(DeckCheck, NamesInAnotherCaseAreNotedAndSeveralCandidatesAreAProblem) {
    fs::rename(deck + "/overview.bmp", deck + "/Overview.BMP");
    fs::rename(deck + "/title.asc", deck + "/TITLE.ASC");
    CheckRun run = runDeck("check " + deck);
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("The deck is whole"), std::string::npos) << run.output;
    std::string overview = lineStarting(run.output, "Overview.BMP stands for overview.bmp");
    EXPECT_NE(overview.find("in case only"), std::string::npos) << run.output;
    EXPECT_NE(overview.find("0.2"), std::string::npos) << overview;
    EXPECT_NE(lineStarting(run.output, "TITLE.ASC stands for title.asc"), "") << run.output;

    fs::copy_file(deck + "/Overview.BMP", deck + "/OVERVIEW.bmp");
    run = runDeck("check " + deck);
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(lineStarting(run.output, "overview.bmp missing: several files have this name in other cases"), "")
        << run.output;
    EXPECT_EQ(run.output.find("stands for overview.bmp"), std::string::npos) << run.output;
}

TEST_F(DeckCheck, RecordingsThatAreNotPlainTextOrNotFiles) {
    std::string text = readFile(deck + "/cmm.asc");
    std::string utf16 = "\xFF\xFE";
    for (char c : text) utf16 += std::string{c, '\0'};
    writeFile(deck + "/cmm.asc", utf16);
    writeFile(deck + "/chess_l.asc", "\xEF\xBB\xBF" + readFile(deck + "/chess_l.asc"));
    writeFile(deck + "/xe.asc", std::string("1000 1010\n1 2\0 0 -1\n", 20));
    fs::remove(deck + "/cm.asc");
    ASSERT_EQ(mkfifo((deck + "/cm.asc").c_str(), 0600), 0);
    CheckRun run = runDeck("check " + deck);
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
