// command_line.cpp - the deck tool's usage errors, failures, deck folders
// and outputs, alike for every command.
#include "deck/lib/command_line.h"

#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"
#include "deck/lib/file_checks.h"
#include "deck/lib/write_file.h"

#include <csignal>
#include <cstdio>
#include <new>
#include <stdexcept>

// Wraps a command from start to finish: it runs it, reads its arguments, opens its deck and writes
// its output, turning each kind of failure into a message on stderr and a result the caller can
// pass on. Usage errors all go through deckUsageError; the folder and output helpers report
// through commandFailed and return false, so a caller only has to end with its failure status.
// Messages quoting file text are cleaned in commandFailed, not by its callers.
int runDeckCommand(const char* command, int (*run)(int argc, char** argv), int argc, char** argv) {
    std::signal(SIGXFSZ, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {}
    // Unbuffered stderr: the message needs no memory of its own.
    std::fprintf(stderr, "marvido-deck %s: out of memory\n", command);
    return 1;
}

int readDeckCommandLine(int argc, char** argv, const std::vector<OptionSpec>& options, size_t maxOperands,
                        const std::string& help, CommandLine* line) {
    // Reading starts at index 2, past the program's and the command's names. Help is looked at
    // before the error, so a line with both prints the help and ends with 0.
    std::string error = readCommandLine(argc, argv, 2, options, maxOperands, line);
    if (line->help) {
        std::fputs(help.c_str(), stdout);
        return 0;
    }
    return error.empty() ? -1 : deckUsageError(error, help);
}

int deckUsageError(const std::string& message, const std::string& help) {
    return usageError("marvido-deck", message, help);
}

int refuseValue(const GivenOption& option, const std::string& help) {
    return deckUsageError(wantsMessage(option), help);
}

std::string notASlideMessage(const std::string& text) {
    return "\"" + text + "\" is not a slide of the talk; the slides are " + slideRanges();
}

int commandFailed(const char* command, const std::string& message) {
    // The message may quote a file's own text: no control character of it
    // reaches the terminal, and a NUL does not cut the line short.
    std::fprintf(stderr, "marvido-deck %s: %s\n", command, printable(message).c_str());
    return 1;
}

bool openDeckFolder(const std::string& folder, const char* command) {
    // The folder is checked first, so that an unreadable one is reported as such before its talk
    // is looked for.
    if (std::string p = folderProblem(folder); !p.empty()) {
        commandFailed(command, folder + " " + p);
        return false;
    }
    return loadDeckTalk(folder, command);
}

bool outputWritable(const std::string& path, const char* command) {
    if (std::string p = outputProblem(path); !p.empty()) {
        commandFailed(command, "cannot write " + path + ": " + p);
        return false;
    }
    return true;
}

namespace {

// Returns false in every case, so that writeOutput can chain it after a failed write with ||,
// which also ensures that `why` is filled before it is read.
bool failedWrite(const std::string& path, const std::string& why, const char* command) {
    commandFailed(command, "cannot write " + path + ": " + why);
    return false;
}

}  // namespace

bool writeOutput(const std::string& path, const std::vector<uint8_t>& bytes, const char* command) {
    std::string why;
    return writeWholeFile(path, bytes, &why) || failedWrite(path, why, command);
}

bool writeOutput(const std::string& path, const std::string& text, const char* command) {
    std::string why;
    return writeWholeFile(path, text, &why) || failedWrite(path, why, command);
}
