// deck.h - the demo deck and the companion command that makes, checks and
// previews decks (marvido-deck).
#pragma once

#include <string>

// Width and height of the demo deck's images: the overview's highlight is
// laid out for this screen.
constexpr int kDeckWidth = 800;
constexpr int kDeckHeight = 600;

// Writes every file the slide script names, the 59 bitmaps and the 12
// recordings, into `folder` (created if needed). The same version writes the
// same bytes. False with a message naming the file and the problem.
bool makeDeck(const std::string& folder, std::string* error);
