// main.cpp - the C entry point where the system has no WinMain of its own:
// the command line first, then the talk.
#include "shell/options.h"
#include "shell/shell.h"

#ifndef _WIN32
int main(int argc, char** argv) {
    int status = prepareStart(argc, argv);
    if (status >= 0) return status;
    return WinMain(nullptr, nullptr, nullptr, SW_SHOW);
}
#endif
