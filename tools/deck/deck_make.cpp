// deck_make.cpp - makeDeck: the demo deck's files written into one folder,
// each file whole or not at all.
#include "tools/deck/deck.h"

#include "tools/deck/demo/demo.h"

#include <filesystem>
#include <system_error>

// Renders the deck's files one at a time in memory, with the fonts open throughout, and moves each
// to its final name in the folder. The first failure ends the run; files already moved stay there.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string part = path + ".part";
    std::error_code ec;
    if (writeFileBytes(part, bytes)) {
        std::filesystem::rename(part, path, ec);
        if (!ec) return true;
    }
    // Reached after a failed write or a failed rename, so the .part file may or may not exist.
    std::filesystem::remove(part, ec);
    return false;
}

namespace {

bool writeDeck(const std::filesystem::path& dir, std::string* error) {
    for (const demo::DeckFile& file : demo::deckFiles()) {
        std::vector<uint8_t> bytes;
        if (!demo::fileBytes(file.name, &bytes, error)) return false;
        std::string path = (dir / file.name).string();
        if (!writeWholeFile(path, bytes)) {
            *error = path + ": cannot be written";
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
    // create_directories also returns false for a folder that already exists, so the outcome is
    // tested here instead.
    if (!std::filesystem::is_directory(dir, ec)) {
        *error = folder + ": cannot be created as a folder";
        return false;
    }
    if (!demo::openFonts(error)) return false;
    // Kept in ok so that the fonts are closed after a failure too.
    bool ok = writeDeck(dir, error);
    demo::closeFonts();
    return ok;
}
