// make_command.cpp - makeDeck: the demo deck's files written into one folder,
// each file whole or not at all.
#include "deck/lib/make_deck.h"

#include "deck/demo/demo.h"
#include "deck/lib/commands.h"
#include "deck/lib/write_file.h"

#include "slides/talk.h"

#include <filesystem>
#include <sys/stat.h>
#include <system_error>

namespace {

bool writeDeck(const std::filesystem::path& dir, std::string* error) {
    for (const demo::DeckFile& file : demo::deckFiles()) {
        std::vector<uint8_t> bytes;
        if (!demo::fileBytes(file.name, &bytes, error)) return false;
        std::string path = (dir / file.name).string();
        std::string why;
        if (!writeWholeFile(path, bytes, &why)) {
            *error = path + ": cannot be written: " + why;
            return false;
        }
    }
    // The talk as a talk file: the same talk, and a template for one's own.
    std::string path = (dir / kTalkFileName).string(), why;
    if (!writeWholeFile(path, exportedTalkText(), &why)) {
        *error = path + ": cannot be written: " + why;
        return false;
    }
    return true;
}

}  // namespace

std::vector<std::string> deckFilesIn(const std::string& folder) {
    std::vector<std::string> names, present;
    for (const demo::DeckFile& file : demo::deckFiles()) names.push_back(file.name);
    names.push_back(kTalkFileName);
    for (const std::string& name : names) {
        struct stat info;
        // A link counts, wherever it points.
        if (lstat((std::filesystem::path(folder) / name).c_str(), &info) == 0) present.push_back(name);
    }
    return present;
}

bool makeDeck(const std::string& folder, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    std::error_code ec;
    std::filesystem::path dir(folder);
    std::filesystem::create_directories(dir, ec);
    if (ec || !std::filesystem::is_directory(dir, ec)) {
        *error = folder + ": cannot be created as a folder" + (ec ? ": " + ec.message() : "");
        return false;
    }
    if (!demo::openFonts(error)) return false;
    bool ok = writeDeck(dir, error);
    demo::closeFonts();
    return ok;
}
