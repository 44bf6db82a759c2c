// deck.h - the companion command's part that writes files and decks into
// folders.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes every file of the demo deck (demo::deckFiles) into `folder`
// (created if needed). The same version writes the same bytes. False with a
// message naming the file and the problem.
bool makeDeck(const std::string& folder, std::string* error);

// Writes the bytes beside `path` and renames them into place, so that a
// write that fails part way leaves no cut-off file (and an older file of
// that name as it was).
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes);
