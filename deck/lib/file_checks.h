// file_checks.h - the questions the deck tool asks of a folder or a file
// before it reads or writes it, answered as the presentation would.
#pragma once

#include <string>

// "" when the folder can be searched and read; otherwise why not, as in
// "is not a folder: nothing of this name exists", "is not a folder" or "is
// not a folder you can read: Permission denied".
std::string folderProblem(const std::string& folder);
// "" when a regular file of this name can be opened for reading; otherwise
// "missing: there is no file of this name", "cannot be read: it is not a
// regular file" or "cannot be examined: <reason>".
std::string fileProblem(const std::string& path);
// "" when `path` can be written: its folder exists and takes new files.
std::string outputProblem(const std::string& path);
// "" when the presentation can show the bitmap; otherwise why not, as
// fileProblem says it or "cannot be shown: <the decoder's reason>".
std::string bitmapShowProblem(const std::string& path);
