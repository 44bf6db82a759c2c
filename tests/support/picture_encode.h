// picture_encode.h - pictures of every kind `picture` reads, made with the
// kinds' own encoders, for the tests and the fuzzer's seeds: what the
// decoders must read back, and variants (CMYK, interlaced, progressive,
// offset images) that real files have.
#pragma once

#include "deck/bmp_writer/bmp_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// RGB (alpha 255) or RGBA, 8 bits, through libpng.
std::string pngOf(const RgbImage& image);
std::string pngOf(int width, int height, const std::vector<uint8_t>& rgba);

enum JpegKind { kJpegBaseline, kJpegProgressive, kJpegGray };
std::string jpegOf(const RgbImage& image, JpegKind kind, int quality = 95);
// Four samples a pixel, stored as given (an Adobe file stores every ink
// inverted, 255 for none), coded as CMYK or as YCCK; Adobe's marker when
// `adobe` (YCCK needs it).
std::string cmykJpegOf(int width, int height, const std::vector<uint8_t>& samples, bool ycck, bool adobe);

struct GifLayout {
    int screenWidth = 0, screenHeight = 0;  // 0: the image's
    int left = 0, top = 0;
    bool interlaced = false;
    // A colour of the image written as the transparent one; none when it
    // is not 0x00RRGGBB.
    uint32_t transparent = 0xFFFFFFFF;
};
// The image's colours (at most 256) as a GIF89a of one image; "" when it
// has more colours.
std::string gifOf(const RgbImage& image, const GifLayout& layout = {});

std::string webpOf(const RgbImage& image, bool lossless);

// A file's first `keep` bytes.
std::string cut(const std::string& bytes, size_t keep);
