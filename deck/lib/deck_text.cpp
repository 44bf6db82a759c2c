// deck_text.cpp - sizes, paths and a talk's text as the deck tool prints
// them.
#include "deck/lib/deck_text.h"

#include <cstdio>
#include <filesystem>

// Formats sizes, paths and talk text as plain strings and keeps no state; oneLine flattens white
// space before it calls printable, which would otherwise write each line break as \x0A.
std::string sizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

std::string sizeArgument(int width, int height) { return std::to_string(width) + "x" + std::to_string(height); }

std::string pathIn(const std::string& folder, const std::string& name) {
    return folder == "." ? name : (std::filesystem::path(folder) / name).string();
}

std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        unsigned char u = static_cast<unsigned char>(c);
        // Bytes from 0x80 up pass unchanged, which keeps UTF-8 names readable; a tab comes out as
        // \x09.
        if (u >= 0x20 && u != 0x7F) {
            out += c;
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(u));
        out += escape;
    }
    return out;
}

std::string oneLine(std::string_view text) {
    std::string flat;
    for (char c : text) {
        // Leading space is dropped and a run shrinks to one space, so "  a \t b" becomes "a b".
        bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (!space) flat += c;
        else if (!flat.empty() && flat.back() != ' ') flat += ' ';
    }
    if (!flat.empty() && flat.back() == ' ') flat.pop_back();
    return printable(flat);
}
