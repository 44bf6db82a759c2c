// command_line.h - what the deck tool's commands do alike with their
// command lines (cmdline.h reads the numbers and options), their deck's
// folder and their output, and how they say that something failed.
#pragma once

#include "cmdline/cmdline.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Runs a command of the tool: a write over the file size limit fails with
// its error rather than ending the process by SIGXFSZ, and memory that
// runs out ends it with "marvido-deck COMMAND: out of memory" and 1 (what
// it writes is written whole, so nothing is left half-written).
int runDeckCommand(const char* command, int (*run)(int argc, char** argv), int argc, char** argv);

// Reads a command's arguments (argv[2] on; argv[1] is its name) against its
// options. -1 to go on; else the status to end with: 0 after --help (the
// help on stdout), 2 after a usage error (deckUsageError).
int readDeckCommandLine(int argc, char** argv, const std::vector<OptionSpec>& options, size_t maxOperands,
                        const std::string& help, CommandLine* line);
// "marvido-deck: MESSAGE", a blank line and the help on stderr; 2.
int deckUsageError(const std::string& message, const std::string& help);
// deckUsageError for an option's value the command refuses.
int refuseValue(const GivenOption& option, const std::string& help);
// "\"TEXT\" is not a slide of the talk; the slides are 0.1-0.2, ...".
std::string notASlideMessage(const std::string& text);

// "marvido-deck COMMAND: MESSAGE" on stderr, its control characters
// written as printable() writes them; 1.
int commandFailed(const char* command, const std::string& message);
// The deck's folder and talk for a command that reads them: false, with the
// reason on stderr, when the folder cannot be read or holds a talk.toml the
// presentation would refuse.
bool openDeckFolder(const std::string& folder, const char* command);
// False, with "marvido-deck COMMAND: cannot write PATH: why" on stderr, when
// the output cannot be written (before any work) or its write fails (after).
bool outputWritable(const std::string& path, const char* command);
bool writeOutput(const std::string& path, const std::vector<uint8_t>& bytes, const char* command);
bool writeOutput(const std::string& path, const std::string& text, const char* command);
