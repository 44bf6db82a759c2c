// file_checks.h - the questions the deck tool asks of a folder or a file
// before it reads or writes it, answered as the presentation would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// "" when the folder can be searched and read; otherwise why not, as in
// "is not a folder: nothing of this name exists", "is not a folder" or "is
// not a folder you can read: Permission denied".
std::string folderProblem(const std::string& folder);
// "" when a regular file of this name can be opened for reading; otherwise
// "missing: there is no file of this name", "cannot be read: it is not a
// regular file" or "cannot be examined: <reason>".
std::string fileProblem(const std::string& path);
// "" when `path` can be written: its folder exists and takes new files, and
// it takes a name of that length.
std::string outputProblem(const std::string& path);
// Reads a regular file whole (opened as fileProblem opens it), at most
// maxBytes, into *data (new[]); "" or why not, to follow the file's name:
// fileProblem's reasons, "is larger than LIMIT (its size)", "cannot be
// read: out of memory for its N MB" or "cannot be read: <reason>". `limit`
// names the largest size, as in "the 1 GiB an export may have".
std::string readInputFile(const std::string& path, size_t maxBytes, const std::string& limit, uint8_t** data,
                          size_t* size);
// A size in decimal units, as file managers show it: "700 MB", "1.1 GB".
std::string byteSizeText(uint64_t bytes);
// "" when the presentation can show the bitmap; otherwise why not, as
// fileProblem says it or "cannot be shown: <the decoder's reason>".
std::string bitmapShowProblem(const std::string& path);
