// screen_checks.h - what the end-to-end programs share: a count of failed
// checks, the folder the talk runs in, xdotool, and waiting for the X screen
// to show a picture or for a program to end.
#pragma once

#include "deck/bmp_writer/bmp_writer.h"

#include <string>
#include <sys/types.h>

// Failed checks so far; the program's exit status is 1 when there are any.
extern int failures;
// The talk's folder; a failed screen check leaves its screenshot there.
extern std::string folder;

// Says "FAIL: what" on stderr and counts it.
void fail(const std::string& what);
// Runs xdotool with the arguments; a failure is counted.
void xdotool(const std::string& arguments);
// Waits up to `seconds` for the screen to show the picture; on a mismatch
// names the first wrong pixel and keeps the screenshot.
bool expectScreen(const std::string& what, const RgbImage& expected, double seconds = 5);
// Waits up to `seconds` for the child to end with status 0.
void expectExit(pid_t child, const std::string& how, double seconds = 10);
// The file's bytes; empty when it cannot be read.
std::string readFile(const std::string& path);
// `inside` within the circle of `size` whose box has its top-left at
// (left, top), `outside` everywhere else.
RgbImage windowOver(const RgbImage& outside, const RgbImage& inside, int size, int left, int top);
