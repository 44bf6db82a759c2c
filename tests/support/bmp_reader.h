// bmp_reader.h - a BMP file as an image, read the way the presentation reads
// it (the platform layer's header check and decoder), for checks that
// compare pictures.
#pragma once

#include "deck/bmp_writer/bmp_writer.h"

#include <string>

// The file's pixels; an empty image when the presentation could not load it.
RgbImage readBmpImage(const std::string& path);
