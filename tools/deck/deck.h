// deck.h - the companion command's part that writes decks into folders.
#pragma once

#include <string>

// Writes every file of the demo deck (demo::deckFiles) into `folder`
// (created if needed). The same version writes the same bytes. False with a
// message naming the file and the problem.
bool makeDeck(const std::string& folder, std::string* error);
