// write_file.h - every file the deck tool writes is written whole or not at
// all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes the bytes to a new file of its own in the folder of `path`, then
// renames it to `path`: a write that fails part way leaves no cut-off file
// and an older file of that name as it was, and a symbolic link at `path` is
// replaced rather than written through. False with the reason (strerror) in
// `error` when given. The new file is named .marvido-XXXXXX until the rename.
bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error = nullptr);
bool writeWholeFile(const std::string& path, const std::string& text, std::string* error = nullptr);
