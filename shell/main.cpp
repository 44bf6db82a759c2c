// main.cpp - the C entry point where the system has no WinMain of its own.
#include "shell/shell.h"

#ifndef _WIN32
int main() { return WinMain(nullptr, nullptr, nullptr, SW_SHOW); }
#endif
