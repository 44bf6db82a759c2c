// x11_grab.h - reads the pixels of an X screen, for checks that compare
// what a program shows with the picture it should show.
#pragma once

#include "deck/bmp_writer/bmp_writer.h"

#include <string>

// The whole root window of the X display named by $DISPLAY (or `display`),
// as 0x00RRGGBB pixels; an empty image when the display cannot be read.
RgbImage grabScreen(const char* display = nullptr);
