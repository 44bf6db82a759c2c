// picture_decode.h - the pictures `picture` reads, decoded by the reference
// library of each kind into RGBA at the size peekPicture found. A file the
// decoder cannot read whole is refused, never shown in part: one cut short,
// damaged data, a header that disagrees with the peek.
#pragma once

#include "deck/lib/picture_peek.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Four bytes a pixel, R G B A (not premultiplied), rows top first, no gaps.
// Not cleared before decoding: of a file cut short and refused only the
// rows it held have taken memory, whatever size it declared.
struct RgbaPicture {
    int width = 0, height = 0;
    std::unique_ptr<uint8_t[]> pixels;
};

// Most scans a JPEG may have: each costs a pass over the whole picture, and
// a few bytes make one. Encoders write about ten.
constexpr int kMaxJpegScans = 500;

// Decodes a PNG, JPEG, GIF or WebP file that peekPicture sized (kPeekOk)
// into `out`; "" or why not, to follow "cannot be read as a picture: ".
// The colours of a CMYK JPEG are converted (Adobe's inverted CMYK where it
// has Adobe's marker); a GIF's first image is laid on its screen, the rest
// transparent.
std::string decodeRgba(const uint8_t* data, size_t size, const PicturePeek& peek, RgbaPicture* out);

// The reason of a file that ends before its picture does.
extern const char* const kPictureCutShort;
