// bmp_writer.cpp - BMP encoding: headers, palettes, row padding, RLE.
#include "deck/bmp_writer/bmp_writer.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

void set32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + size_t(i)] = uint8_t(v >> (8 * i));
}

// Colours in order of first appearance; false when there are more than `most`.
bool buildPalette(const RgbImage& image, size_t most, std::vector<uint32_t>& palette,
                  std::map<uint32_t, uint8_t>& index) {
    for (uint32_t p : image.pixels) {
        if (index.count(p)) continue;
        if (palette.size() == most) return false;
        index[p] = uint8_t(palette.size());
        palette.push_back(p);
    }
    if (palette.empty()) palette.push_back(0);
    return true;
}

// Runs of one index, at most 255 pixels; a row ends with an end-of-line
// code, the image with end-of-bitmap.
void encodeRle(const RgbImage& image, const std::map<uint32_t, uint8_t>& index, bool fourBits,
               std::vector<uint8_t>& out) {
    for (int y = image.height - 1; y >= 0; --y) {
        int x = 0;
        while (x < image.width) {
            uint8_t i = index.at(image.at(x, y));
            int n = 1;
            while (x + n < image.width && n < 255 && index.at(image.at(x + n, y)) == i) ++n;
            out.push_back(uint8_t(n));
            out.push_back(fourBits ? uint8_t(i << 4 | i) : i);
            x += n;
        }
        out.push_back(0);
        out.push_back(0);
    }
    out.push_back(0);
    out.push_back(1);
}

// What a format writes: bits per pixel, compression (0 none, 1 RLE8, 2
// RLE4, 3 bit fields), the info header's size and, for bit fields, the red,
// green and blue masks; in BmpFormat's order.
struct FormatLayout {
    int bits, compression;
    uint32_t headerSize;
    uint32_t masks[3];
};
constexpr FormatLayout kLayouts[] = {
    {24, 0, 40, {}},                                     // kBmp24
    {24, 0, 40, {}},                                     // kBmp24TopDown
    {24, 0, 12, {}},                                     // kBmp24Core
    {32, 0, 40, {}},                                     // kBmp32
    {32, 3, 124, {0x00FF0000, 0x0000FF00, 0x000000FF}},  // kBmp32Bitfields
    {32, 3, 124, {0x7F800000, 0x007F8000, 0x00007F80}},  // kBmp32OddBitfields
    {16, 3, 56, {0xF800, 0x07E0, 0x001F}},               // kBmp16Bitfields
    {8, 0, 40, {}},                                      // kBmp8
    {8, 1, 40, {}},                                      // kBmp8Rle
    {4, 0, 40, {}},                                      // kBmp4
    {4, 2, 40, {}},                                      // kBmp4Rle
    {1, 0, 40, {}},                                      // kBmp1
};
static_assert(sizeof kLayouts / sizeof kLayouts[0] == kBmp1 + 1, "a layout for every format");

// The file header and the info header, with the sizes left 0 to be set
// once the pixels are written.
void putHeaders(std::vector<uint8_t>& out, const RgbImage& image, const FormatLayout& f, bool topDown,
                size_t paletteSize) {
    out.push_back('B');
    out.push_back('M');
    put32(out, 0);  // file size, set below
    put32(out, 0);
    put32(out, 0);  // pixel offset, set below
    put32(out, f.headerSize);
    if (f.headerSize == 12) {
        put16(out, uint32_t(image.width));
        put16(out, uint32_t(image.height));
        put16(out, 1);
        put16(out, uint32_t(f.bits));
        return;
    }
    put32(out, uint32_t(image.width));
    put32(out, uint32_t(topDown ? -image.height : image.height));
    put16(out, 1);
    put16(out, uint32_t(f.bits));
    put32(out, uint32_t(f.compression));
    put32(out, 0);  // image size, set below
    put32(out, 2835);
    put32(out, 2835);
    put32(out, uint32_t(paletteSize));
    put32(out, 0);
    if (f.headerSize >= 56) {
        for (uint32_t mask : f.masks) put32(out, mask);
        put32(out, 0);  // no alpha
    }
    while (out.size() < 14 + size_t(f.headerSize)) out.push_back(0);
    if (f.headerSize == 124) set32(out, 14 + 56, 0x73524742);  // sRGB colour space
}

// One pixel into its row at the format's bit depth; at 32 bits with bit
// fields each channel moved to its mask of 8 bits.
void putPixel(std::vector<uint8_t>& row, int x, const FormatLayout& f, uint32_t p,
              const std::map<uint32_t, uint8_t>& index) {
    uint8_t red = uint8_t(p >> 16), green = uint8_t(p >> 8), blue = uint8_t(p);
    int bits = f.bits;
    if (bits == 32 && f.compression == 3) {
        uint32_t v = uint32_t(red) << __builtin_ctz(f.masks[0]) | uint32_t(green) << __builtin_ctz(f.masks[1]) |
                     uint32_t(blue) << __builtin_ctz(f.masks[2]);
        for (int b = 0; b < 4; ++b) row[size_t(x) * 4 + size_t(b)] = uint8_t(v >> (8 * b));
        return;
    }
    switch (bits) {
    case 32: row[size_t(x) * 4 + 3] = 0; [[fallthrough]];
    case 24: {
        size_t at = size_t(x) * size_t(bits / 8);
        row[at] = blue;
        row[at + 1] = green;
        row[at + 2] = red;
        break;
    }
    case 16: {
        uint32_t v = uint32_t(red >> 3) << 11 | uint32_t(green >> 2) << 5 | uint32_t(blue >> 3);
        row[size_t(x) * 2] = uint8_t(v);
        row[size_t(x) * 2 + 1] = uint8_t(v >> 8);
        break;
    }
    case 8: row[size_t(x)] = index.at(p); break;
    case 4: row[size_t(x) / 2] |= uint8_t(index.at(p) << (x % 2 ? 0 : 4)); break;
    case 1: row[size_t(x) / 8] |= uint8_t(index.at(p) << (7 - x % 8)); break;
    }
}

// Uncompressed rows, each padded to four bytes, bottom row first unless
// top-down.
void encodeRows(const RgbImage& image, const FormatLayout& f, bool topDown, const std::map<uint32_t, uint8_t>& index,
                std::vector<uint8_t>& out) {
    size_t stride = (size_t(image.width) * size_t(f.bits) + 31) / 32 * 4;
    for (int r = 0; r < image.height; ++r) {
        int y = topDown ? r : image.height - 1 - r;
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < image.width; ++x) putPixel(row, x, f, image.at(x, y), index);
        out.insert(out.end(), row.begin(), row.end());
    }
}

}  // namespace

RgbImage makeImage(int width, int height, uint32_t fill) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), fill);
    return image;
}

std::vector<uint8_t> encodeBmp(const RgbImage& image, BmpFormat format) {
    const FormatLayout& f = kLayouts[format];
    bool topDown = format == kBmp24TopDown;
    std::vector<uint32_t> palette;
    std::map<uint32_t, uint8_t> index;
    if (f.bits <= 8 && !buildPalette(image, size_t(1) << f.bits, palette, index)) return {};
    std::vector<uint8_t> out;
    putHeaders(out, image, f, topDown, f.bits <= 8 ? palette.size() : 0);
    for (uint32_t p : palette) {
        out.push_back(uint8_t(p));
        out.push_back(uint8_t(p >> 8));
        out.push_back(uint8_t(p >> 16));
        if (f.headerSize != 12) out.push_back(0);
    }
    size_t pixelOffset = out.size();
    if (f.compression == 1 || f.compression == 2) encodeRle(image, index, f.compression == 2, out);
    else encodeRows(image, f, topDown, index, out);
    set32(out, 2, uint32_t(out.size()));
    set32(out, 10, uint32_t(pixelOffset));
    if (f.headerSize != 12) set32(out, 34, uint32_t(out.size() - pixelOffset));
    return out;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
