// deck_fixture.h - what the deck tool's tests share: running marvido-deck as
// a presenter runs it, the demo deck made once, scratch folders and files.
#pragma once

#include "tests/support/fixture.h"

#include <string>
#include <vector>

struct DeckRun {
    int status;
    std::string output;  // stdout and stderr together
};

// Runs marvido-deck with the arguments (a shell command line), after the
// shell commands of `setup`.
DeckRun deck(const std::string& arguments, const std::string& setup = "");

// The demo deck, made once for the process and removed when it ends.
const std::string& demoDeck();
void copyDeck(const std::string& from, const std::string& to);

RgbImage loadPng(const std::string& path);
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
// The names in a folder, sorted.
std::vector<std::string> folderNames(const std::string& folder);
// Whether the tests run as root, for whom permissions do not hold.
bool runningAsRoot();

// A fresh empty folder for each test, removed after it.
struct DeckTest : ::testing::Test {
    std::string scratch;
    void SetUp() override;
    void TearDown() override;
};
