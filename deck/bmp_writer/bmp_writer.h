// bmp_writer.h - writes images as BMP files in the variants the loader reads,
// for the demo deck and for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Pixels 0x00RRGGBB, top row first.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t& at(int x, int y) { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

RgbImage makeImage(int width, int height, uint32_t fill);

enum BmpFormat {
    kBmp24,              // 24 bits, bottom-up, 40-byte header
    kBmp24TopDown,       // 24 bits, rows top-down (negative height)
    kBmp24Core,          // 24 bits with the old 12-byte core header
    kBmp32,              // 32 bits, plain
    kBmp32Bitfields,     // 32 bits with colour masks in a 124-byte header
    kBmp32OddBitfields,  // 32 bits, 8-bit masks from bits 23, 15 and 7: on no byte's edge
    kBmp16Bitfields,     // 16 bits 5-6-5 (exact only for colours that fit)
    kBmp8,               // 8-bit palette
    kBmp8Rle,            // 8-bit palette, run-length coded
    kBmp4,               // 4-bit palette
    kBmp4Rle,            // 4-bit palette, run-length coded
    kBmp1,               // 1-bit palette
};

// The file's bytes; empty when a palette format cannot hold the image's
// colours.
std::vector<uint8_t> encodeBmp(const RgbImage& image, BmpFormat format);
bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
