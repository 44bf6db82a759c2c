/*
 * Runs the deck tool through the shell and gives its tests files to work on: a demo deck built on
 * first request and shared by the process, and a scratch folder for each test. The demo deck is
 * itself built through deck(), in a folder named after the process id, so processes running side
 * by side do not collide. The readers answer a missing file or folder with an empty result, not an
 * error.
 */
#include "tests/support/deck_fixture.h"

#include <stb_image.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

DeckRun deck(const std::string& arguments, const std::string& setup) {
    // The setup text is put in front as it stands, so it must bring its own separator or trailing
    // space.
    std::string command = setup + std::string(MARVIDO_DECK_COMMAND) + " " + arguments + " 2>&1";
    FILE* p = popen(command.c_str(), "r");
    DeckRun run = {-1, ""};
    if (!p) return run;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) run.output.append(buffer.data(), n);
    int status = pclose(p);
    // -1 stands both for a shell that did not exit normally and for a failed popen.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

namespace {

std::string demoFolder;

void removeDemoDeck() { fs::remove_all(demoFolder); }

}  // namespace

const std::string& demoDeck() {
    if (demoFolder.empty()) {
        demoFolder = (fs::temp_directory_path() / ("marvido-deck-test-" + std::to_string(getpid()))).string();
        // Registered before the build, so that a half-made deck is removed too.
        std::atexit(removeDemoDeck);
        DeckRun made = deck("make " + demoFolder);
        EXPECT_EQ(made.status, 0) << made.output;
    }
    return demoFolder;
}

void copyDeck(const std::string& from, const std::string& to) {
    fs::create_directories(to);
    // The copy is flat: a subfolder in the source makes copy_file throw.
    for (const fs::directory_entry& e : fs::directory_iterator(from))
        fs::copy_file(e.path(), fs::path(to) / e.path().filename(), fs::copy_options::overwrite_existing);
}

RgbImage loadPng(const std::string& path) {
    RgbImage image;
    int w, h, channels;
    unsigned char* rgb = stbi_load(path.c_str(), &w, &h, &channels, 3);
    if (!rgb) return image;
    image = makeImage(w, h, 0);
    // Three channels were requested, so the step is 3 whatever the file holds; bytes 12 34 56
    // (hex) become 0x123456.
    for (size_t i = 0; i < size_t(w) * size_t(h); ++i)
        image.pixels[i] = uint32_t(rgb[3 * i]) << 16 | uint32_t(rgb[3 * i + 1]) << 8 | rgb[3 * i + 2];
    stbi_image_free(rgb);
    return image;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> folderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

bool runningAsRoot() { return geteuid() == 0; }

void DeckTest::SetUp() {
    std::string pattern = (fs::temp_directory_path() / "marvido-deck-scratch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch = pattern;
}

void DeckTest::TearDown() {
    closePresentation();
    resetPresentation();
    // Folders a test made unreadable are made readable again to go.
    std::error_code ec;
    // Permissions are set before the increment that enters the folder; links are skipped so that
    // nothing outside scratch is changed.
    for (fs::recursive_directory_iterator it(scratch, fs::directory_options::skip_permission_denied, ec), end;
         it != end; it.increment(ec))
        if (it->is_directory(ec) && !it->is_symlink(ec)) fs::permissions(it->path(), fs::perms::owner_all, ec);
    fs::permissions(scratch, fs::perms::owner_all, ec);
    fs::remove_all(scratch, ec);
}
