// make_bmp_seeds.cpp - writes the bitmap fuzzer's seed files: small images in
// every variant the writer knows, colour masks of other widths in every
// header that holds them, short palettes, and cut or bent copies of them.
//   make_bmp_seeds DIR
#include "deck/bmp_writer/bmp_writer.h"
#include "tests/fuzz/seed_folder.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

// Low byte first, whatever the host's byte order, and anything above 16 bits is dropped.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

// The low half goes first, so 0x00FF0000 is stored as 00 00 FF 00.
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The two file headers' fields up to the compression, and the offsets set
// once the pixels are written.
std::vector<uint8_t> startFile(uint32_t headerSize, int width, int height, int bits, uint32_t compression) {
    std::vector<uint8_t> out = {'B', 'M'};
    // File size, reserved field and pixel offset stay zero here; finishFile fills in the first and
    // last. The second header starts at byte 14.
    put32(out, 0);
    put32(out, 0);
    put32(out, 0);
    put32(out, headerSize);
    // This short header has 16-bit sides and no compression field, so the compression argument is
    // ignored.
    if (headerSize == 12) {
        put16(out, uint32_t(width));
        put16(out, uint32_t(height));
        put16(out, 1);
        put16(out, uint32_t(bits));
        return out;
    }
    put32(out, uint32_t(width));
    put32(out, uint32_t(height));
    put16(out, 1);
    put16(out, uint32_t(bits));
    put32(out, compression);
    while (out.size() < 14 + size_t(headerSize) && out.size() < 14 + 40) out.push_back(0);
    // Trims a header too short for the fields above: at 16 bytes the file is cut from 34 bytes to
    // 30, which drops the compression. Headers beyond 40 bytes stop at byte 54, where maskedFile
    // puts its masks.
    out.resize(std::min<size_t>(out.size(), 14 + size_t(headerSize)));
    return out;
}

// Call it after the last pixel byte, since the size it stores is that of the vector at this
// moment.
void finishFile(std::vector<uint8_t>& out, size_t pixelOffset) {
    for (int i = 0; i < 4; ++i) {
        out[2 + size_t(i)] = uint8_t(out.size() >> (8 * i));
        out[10 + size_t(i)] = uint8_t(pixelOffset >> (8 * i));
    }
}

// The image at 16 or 32 bits with these masks (red, green, blue, alpha),
// each channel cut to its mask's width; the masks after a 40-byte header or
// inside a longer one.
std::vector<uint8_t> maskedFile(const RgbImage& image, uint32_t headerSize, int bits, uint32_t compression,
                                const std::vector<uint32_t>& masks) {
    std::vector<uint8_t> out = startFile(headerSize, image.width, image.height, bits, compression);
    for (uint32_t m : masks) put32(out, m);
    while (out.size() < 14 + size_t(headerSize)) out.push_back(0);
    // Three masks after a 40-byte header put the pixels at 66; a 108-byte header holds its four
    // masks and is padded to 122.
    size_t offset = out.size();
    // Rows are rounded up to four bytes: 13 pixels at 16 bits take 26 bytes and get a stride of
    // 28.
    size_t stride = (size_t(image.width) * size_t(bits) + 31) / 32 * 4;
    // A positive height means the bottom row is stored first.
    for (int y = image.height - 1; y >= 0; --y) {
        std::vector<uint8_t> row(stride, 0);
        for (int x = 0; x < image.width; ++x) {
            uint32_t p = image.at(x, y), v = 0;
            for (size_t c = 0; c < masks.size(); ++c) {
                // The image has no alpha, so a fourth mask is filled as fully opaque.
                uint32_t m = masks[c], channel = c < 3 ? (p >> (16 - 8 * c)) & 0xFF : 0xFF;
                // A zero mask has no lowest bit to find, and __builtin_ctz(0) is undefined; the
                // channel is left out of the pixel.
                if (!m) continue;
                int shift = __builtin_ctz(m), width = __builtin_popcount(m);
                uint64_t most = (uint64_t(1) << width) - 1;
                // Scales 0..255 to the mask's range, rounding to nearest: for mask 0x30 the shift
                // is 4 and the most 3, so 128 gives 511 / 255 = 2, stored as 0x20.
                v |= uint32_t((channel * most + 127) / 255) << shift;
            }
            for (int b = 0; b < bits / 8; ++b) row[size_t(x) * size_t(bits / 8) + size_t(b)] = uint8_t(v >> (8 * b));
        }
        out.insert(out.end(), row.begin(), row.end());
    }
    finishFile(out, offset);
    return out;
}

// An 8-bit image of a palette of `colours` greys that the header does not
// count: the palette ends where the pixels start.
std::vector<uint8_t> shortPaletteFile(uint32_t headerSize, int colours) {
    constexpr int kWidth = 7, kHeight = 3;
    std::vector<uint8_t> out = startFile(headerSize, kWidth, kHeight, 8, 0);
    for (int i = 0; i < colours; ++i) {
        // Needs at least two colours, or this divides by zero. Five give 0, 63, 127, 191 and 255.
        uint8_t grey = uint8_t(i * 255 / (colours - 1));
        out.insert(out.end(), {grey, grey, grey});
        // Palette entries are three bytes after the 12-byte header and four after the others.
        if (headerSize != 12) out.push_back(0);
    }
    size_t offset = out.size();
    // Seven index bytes and one zero make each row a multiple of four; the remainder keeps every
    // index inside the palette.
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < 8; ++x) out.push_back(uint8_t(x < kWidth ? (x + y) % colours : 0));
    finishFile(out, offset);
    return out;
}

void writeWithBentCopies(const std::string& dir, const std::string& name, const std::vector<uint8_t>& bytes,
                         bool wide) {
    writeFileBytes(dir + "/" + name + ".bmp", bytes);
    // Cut short, and with the width made huge.
    writeFileBytes(dir + "/cut-" + name + ".bmp",
                   std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3)));
    // Callers pass false for the 12-byte header, where byte 21 belongs to the height instead of
    // the width.
    if (wide && bytes.size() > 26) {
        std::vector<uint8_t> copy = bytes;
        // Top byte of the 32-bit width: 13 becomes 0x7F00000D, over two billion, while the pixel
        // data stays as small as before.
        copy[21] = 0x7F;
        writeFileBytes(dir + "/wide-" + name + ".bmp", copy);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    const std::string dir = seedFolder(argc, argv, "make_bmp_seeds", "the bitmap fuzzer's seeds", &status);
    // No folder means nothing to write, and the status set by seedFolder becomes the exit code.
    if (dir.empty()) return status;
    // The odd width leaves padding at the end of rows: 39 bytes of 24-bit pixels need a fortieth.
    RgbImage image = makeImage(13, 7, 0xFFFFFF);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            image.at(x, y) = (x + y) % 3 == 0 ? 0xFF0000 : (x * y) % 4 == 1 ? 0x00FF00 : 0x0000FF;
    const BmpFormat formats[] = {
        kBmp24,          kBmp24TopDown, kBmp24Core, kBmp32, kBmp32Bitfields, kBmp32OddBitfields,
        kBmp16Bitfields, kBmp8,         kBmp8Rle,   kBmp4,  kBmp4Rle};
    // Seeds are named by position in the list, so reordering the formats renames the files.
    int n = 0;
    for (BmpFormat format : formats) {
        writeWithBentCopies(dir, "variant" + std::to_string(n), encodeBmp(image, format), format != kBmp24Core);
        ++n;
    }
    struct Masked {
        const char* name;
        uint32_t headerSize;
        int bits;
        uint32_t compression;
        std::vector<uint32_t> masks;
    };
    // Masks are in the order red, green, blue, alpha, as maskedFile reads them. A zero entry still
    // takes its four bytes in the file; in masks-16-880 it means blue is lost.
    const Masked masked[] = {
        {"masks-16-231", 40, 16, 3, {0x30, 0x0E, 0x01}},
        {"masks-16-4444-alpha", 40, 16, 6, {0x0F00, 0x00F0, 0x000F, 0xF000}},
        {"masks-16-565-v3", 56, 16, 3, {0xF800, 0x07E0, 0x001F, 0}},
        {"masks-16-880", 40, 16, 3, {0xFF00, 0x00FF, 0}},
        {"masks-32-rgba-v4", 108, 32, 3, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}},
        {"masks-32-525-v5", 124, 32, 3, {0xF8000000, 0x00000300, 0x0000001F, 0}},
        {"masks-32-10-10-10", 124, 32, 6, {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000}},
        {"masks-32-20-4-8", 40, 32, 3, {0xFFFFF000, 0x00000F00, 0x000000FF}},
    };
    for (const Masked& m : masked)
        writeWithBentCopies(dir, m.name, maskedFile(image, m.headerSize, m.bits, m.compression, m.masks), true);
    writeWithBentCopies(dir, "os2-core-short-palette", shortPaletteFile(12, 5), false);
    writeWithBentCopies(dir, "os2-16-byte-header", shortPaletteFile(16, 9), true);
    writeWithBentCopies(dir, "os2-64-byte-header", shortPaletteFile(64, 256), true);
    writeWithBentCopies(dir, "short-palette", shortPaletteFile(40, 3), true);
    // Nine pixels at one bit each spill into a second byte of the row.
    RgbImage mono = makeImage(9, 3, 0);
    mono.at(4, 1) = 0xFFFFFF;
    writeFileBytes(dir + "/mono.bmp", encodeBmp(mono, kBmp1));
    return 0;
}
