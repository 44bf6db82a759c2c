// seed_folder.h - the command line of the fuzzers' seed makers: one folder.
//   PROGRAM DIR
#pragma once

#include "cmdline/cmdline.h"

#include <cstdio>
#include <string>

// The folder named, or "" after printing the help (status 0) or a usage
// error (status 2) into *status.
inline std::string seedFolder(int argc, char** argv, const char* program, const char* what, int* status) {
    const std::string usage = std::string("usage: ") + program + " DIR   (writes " + what + " into DIR)\n";
    CommandLine line;
    std::string error = readCommandLine(argc, argv, 1, {}, 1, &line);
    if (line.help) {
        std::fputs(usage.c_str(), stdout);
        *status = 0;
        return "";
    }
    if (error.empty() && line.operands.empty()) error = "a folder is wanted";
    if (!error.empty()) {
        *status = usageError(program, error, usage);
        return "";
    }
    return line.operands[0];
}
