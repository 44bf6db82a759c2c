// make_deck.h - the companion command's part that writes the demo deck into a
// folder.
#pragma once

#include <string>
#include <vector>

// The files of the demo deck (the talk's names, then talk.toml) that the
// folder holds already, in that order.
std::vector<std::string> deckFilesIn(const std::string& folder);

// Writes every file of the demo deck (demo::deckFiles) and the talk as a
// talk file (talk.toml) into `folder` (created if needed), each whole or not
// at all (writeWholeFile). The same
// version writes the same bytes. False with a message naming the file and
// the problem.
bool makeDeck(const std::string& folder, std::string* error);
