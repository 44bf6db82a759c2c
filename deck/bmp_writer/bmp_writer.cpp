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

}  // namespace

RgbImage makeImage(int width, int height, uint32_t fill) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels.assign(size_t(width) * size_t(height), fill);
    return image;
}

std::vector<uint8_t> encodeBmp(const RgbImage& image, BmpFormat format) {
    int bits = 24, compression = 0;
    uint32_t headerSize = 40;
    switch (format) {
    case kBmp24:
    case kBmp24TopDown: break;
    case kBmp24Core: headerSize = 12; break;
    case kBmp32: bits = 32; break;
    case kBmp32Bitfields:
        bits = 32;
        compression = 3;
        headerSize = 124;
        break;
    case kBmp16Bitfields:
        bits = 16;
        compression = 3;
        headerSize = 56;
        break;
    case kBmp8: bits = 8; break;
    case kBmp8Rle:
        bits = 8;
        compression = 1;
        break;
    case kBmp4: bits = 4; break;
    case kBmp4Rle:
        bits = 4;
        compression = 2;
        break;
    case kBmp1: bits = 1; break;
    }
    std::vector<uint32_t> palette;
    std::map<uint32_t, uint8_t> index;
    if (bits <= 8 && !buildPalette(image, size_t(1) << bits, palette, index)) return {};

    std::vector<uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    put32(out, 0);  // file size, set below
    put32(out, 0);
    put32(out, 0);  // pixel offset, set below
    put32(out, headerSize);
    bool topDown = format == kBmp24TopDown;
    if (headerSize == 12) {
        put16(out, uint32_t(image.width));
        put16(out, uint32_t(image.height));
        put16(out, 1);
        put16(out, uint32_t(bits));
    } else {
        put32(out, uint32_t(image.width));
        put32(out, uint32_t(topDown ? -image.height : image.height));
        put16(out, 1);
        put16(out, uint32_t(bits));
        put32(out, uint32_t(compression));
        put32(out, 0);  // image size, set below
        put32(out, 2835);
        put32(out, 2835);
        put32(out, bits <= 8 ? uint32_t(palette.size()) : 0);
        put32(out, 0);
        if (headerSize >= 56) {
            bool is16 = bits == 16;
            put32(out, is16 ? 0xF800 : 0x00FF0000);
            put32(out, is16 ? 0x07E0 : 0x0000FF00);
            put32(out, is16 ? 0x001F : 0x000000FF);
            put32(out, 0);  // no alpha
        }
        while (out.size() < 14 + size_t(headerSize)) out.push_back(0);
        if (headerSize == 124) set32(out, 14 + 56, 0x73524742);  // sRGB colour space
    }
    for (uint32_t p : palette) {
        out.push_back(uint8_t(p));
        out.push_back(uint8_t(p >> 8));
        out.push_back(uint8_t(p >> 16));
        if (headerSize != 12) out.push_back(0);
    }
    size_t pixelOffset = out.size();
    if (compression == 1 || compression == 2) {
        encodeRle(image, index, compression == 2, out);
    } else {
        size_t stride = (size_t(image.width) * size_t(bits) + 31) / 32 * 4;
        for (int r = 0; r < image.height; ++r) {
            int y = topDown ? r : image.height - 1 - r;
            std::vector<uint8_t> row(stride, 0);
            for (int x = 0; x < image.width; ++x) {
                uint32_t p = image.at(x, y);
                uint8_t red = uint8_t(p >> 16), green = uint8_t(p >> 8), blue = uint8_t(p);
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
            out.insert(out.end(), row.begin(), row.end());
        }
    }
    set32(out, 2, uint32_t(out.size()));
    set32(out, 10, uint32_t(pixelOffset));
    if (headerSize != 12) set32(out, 34, uint32_t(out.size() - pixelOffset));
    return out;
}

bool writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}
