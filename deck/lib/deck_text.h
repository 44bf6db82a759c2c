// deck_text.h - how the deck tool writes names, sizes and a talk's text in
// what it prints.
#pragma once

#include <string>
#include <string_view>

// "800 x 600", as messages say a size; sizeArgument: "800x600", as --size
// takes it.
std::string sizeText(int width, int height);
std::string sizeArgument(int width, int height);
// A file of a folder as messages and advice name it: the bare name in ".".
std::string pathIn(const std::string& folder, const std::string& name);
// Text from a talk file as the tool prints it: control characters written
// as \xNN, so that a name cannot move a terminal's cursor or change its
// colours. oneLine also turns line breaks and tabs into single spaces, for
// a note in a one-line listing.
std::string printable(std::string_view text);
std::string oneLine(std::string_view text);
