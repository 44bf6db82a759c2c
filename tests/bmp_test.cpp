// bmp_test.cpp - LoadImageA on BMP files: every variant it reads, hostile and
// truncated files, and the bitmaps a load leaves behind.
#include "tests/support/platform_fixture.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr UINT kLoadFlags = LR_LOADFROMFILE | LR_CREATEDIBSECTION;

constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kBlack = 0, kWhite = 0xFFFFFF;

RgbImage imageOf(int width, int height, std::vector<uint32_t> pixels) {
    RgbImage image;
    image.width = width;
    image.height = height;
    image.pixels = std::move(pixels);
    return image;
}

// What LoadImageA makes of a file, copied out and released; 0 x 0 when it
// gives null.
RgbImage loadImage(const std::string& name) {
    int bitmapsBefore = headlessObjectCounts().bitmaps;
    HBITMAP bitmap = (HBITMAP)LoadImageA(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, kLoadFlags);
    if (!bitmap) return {};
    // A loaded image is a GDI object like any other, so its release shows in
    // the counts.
    EXPECT_EQ(headlessObjectCounts().bitmaps, bitmapsBefore + 1) << name;
    BITMAP info = {};
    EXPECT_EQ(GetObjectA(bitmap, sizeof info, &info), int(sizeof info)) << name;
    const Surface* s = gdiBitmapSurface(bitmap);
    RgbImage image;
    if (s && s->width == info.bmWidth && s->height == info.bmHeight) {
        image = makeImage(s->width, s->height, 0);
        for (int y = 0; y < s->height; ++y)
            for (int x = 0; x < s->width; ++x) image.at(x, y) = s->pixels[size_t(y) * s->stride + x];
    } else {
        ADD_FAILURE() << name << ": GetObjectA and the bitmap's pixels disagree on its size";
    }
    EXPECT_TRUE(DeleteObject(bitmap)) << name;
    return image;
}

// Whether LoadImageA gives a bitmap, which it releases again so that one
// wrongly loaded file does not upset the counts of the next.
bool loadsAsBitmap(const std::string& name) {
    HANDLE bitmap = LoadImageA(nullptr, name.c_str(), IMAGE_BITMAP, 0, 0, kLoadFlags);
    if (bitmap) DeleteObject(bitmap);
    return bitmap != nullptr;
}

void expectSameImage(const RgbImage& got, const RgbImage& want, const std::string& what) {
    ASSERT_EQ(got.width, want.width) << what;
    ASSERT_EQ(got.height, want.height) << what;
    for (int y = 0; y < want.height; ++y)
        for (int x = 0; x < want.width; ++x)
            if (got.at(x, y) != want.at(x, y)) {
                ADD_FAILURE() << what << ": pixel (" << x << ", " << y << ") is 0x" << std::hex << got.at(x, y)
                              << ", written 0x" << want.at(x, y);
                return;
            }
}

// ---- Files built field by field -------------------------------------------------

void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// The fields of a BMP file. A 12-byte header takes width, height and bit
// count as 16-bit values and 3-byte palette entries; a shorter one than 40
// bytes (OS/2 2.x) is the start of the 40-byte header, a longer one the
// 40-byte header padded with zeros to its size.
struct BmpFields {
    const char* magic = "BM";
    uint32_t headerSize = 40;
    int32_t width = 3;
    int32_t height = 2;
    uint32_t bitCount = 24;
    uint32_t compression = 0;
    uint32_t colours = 0;                // palette entries declared
    std::vector<uint32_t> masks = {};    // right after the first 40 bytes of the header
    std::vector<uint32_t> palette = {};  // 0x00RRGGBB, the entries actually written
    std::vector<uint8_t> pixels = {};
    uint32_t pixelOffset = 0;  // 0: right after the palette
};

std::vector<uint8_t> bmpFile(const BmpFields& f) {
    std::vector<uint8_t> out = {uint8_t(f.magic[0]), uint8_t(f.magic[1])};
    put32(out, 0);  // file size, set below
    put32(out, 0);
    put32(out, 0);  // pixel offset, set below
    put32(out, f.headerSize);
    if (f.headerSize == 12) {
        put16(out, uint32_t(f.width));
        put16(out, uint32_t(f.height));
        put16(out, 1);
        put16(out, f.bitCount);
    } else {
        put32(out, uint32_t(f.width));
        put32(out, uint32_t(f.height));
        put16(out, 1);
        put16(out, f.bitCount);
        put32(out, f.compression);
        put32(out, uint32_t(f.pixels.size()));
        put32(out, 2835);
        put32(out, 2835);
        put32(out, f.colours);
        put32(out, 0);
        if (f.headerSize < 40) out.resize(14 + size_t(f.headerSize));
    }
    for (uint32_t m : f.masks) put32(out, m);
    while (out.size() < 14 + size_t(f.headerSize) && out.size() < 14 + 256) out.push_back(0);
    for (uint32_t p : f.palette) {
        out.push_back(uint8_t(p));
        out.push_back(uint8_t(p >> 8));
        out.push_back(uint8_t(p >> 16));
        if (f.headerSize != 12) out.push_back(0);
    }
    uint32_t offset = f.pixelOffset ? f.pixelOffset : uint32_t(out.size());
    out.insert(out.end(), f.pixels.begin(), f.pixels.end());
    for (int i = 0; i < 4; ++i) {
        out[2 + size_t(i)] = uint8_t(out.size() >> (8 * i));
        out[10 + size_t(i)] = uint8_t(offset >> (8 * i));
    }
    return out;
}

// Through writeText: writeFileBytes hands fwrite a null pointer for an
// empty file.
void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) {
    writeText(name, std::string(bytes.begin(), bytes.end()));
}

std::vector<uint8_t> zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

std::vector<uint8_t> cut(std::vector<uint8_t> bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

BmpFields rle8(int width, int height, std::vector<uint8_t> stream) {
    BmpFields f;
    f.width = width;
    f.height = height;
    f.bitCount = 8;
    f.compression = 1;
    f.colours = 2;
    f.palette = {kRed, kGreen};
    f.pixels = std::move(stream);
    return f;
}

BmpFields rle4(int width, int height, std::vector<uint8_t> stream) {
    BmpFields f = rle8(width, height, std::move(stream));
    f.bitCount = 4;
    f.compression = 2;
    return f;
}

// Loads the file into canvasA over a pattern; true when it was refused and
// left the canvas white, with nothing of the pattern or of the file.
bool canvasWhitenedByLoad(const std::string& name, uint32_t tag) {
    paintPattern(shell.canvasA, tag);
    if (loadCanvasImage(shell.canvasA, name.c_str(), 0, 0)) return false;
    const Surface& s = pixelsOf(shell.canvasA);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x)
            if (s.pixels[size_t(y) * s.stride + x] != 0xFFFFFF) return false;
    return true;
}

using BmpLoad = PlatformTest;
using BmpHostile = PlatformTest;

// ---- Valid files -------------------------------------------------------------------

TEST_F(BmpLoad, EveryWrittenVariantLoadsToThePixelsWritten) {
    // Colours whose channels are all 0 or 255 survive 5-6-5 exactly.
    const std::vector<uint32_t> eightColours = {kBlack, kRed, kGreen, kBlue, 0xFFFF00, 0xFF00FF, 0x00FFFF, kWhite};
    const std::vector<uint32_t> sixColours = {0x123456, 0xFEDCBA, 0x010203, kWhite, 0x808080, 0x00A0FF};
    const std::vector<uint32_t> fiveColours = {0x102030, 0xC0FFEE, kBlack, 0x7F7F7F, 0xFFFFFE};
    const std::vector<uint32_t> twoColours = {0x224466, 0xFFEEDD};
    struct Variant {
        BmpFormat format;
        const char* name;
        std::vector<uint32_t> colours;  // empty: any 24-bit colour
    };
    const Variant variants[] = {
        {kBmp24, "kBmp24", {}},
        {kBmp24TopDown, "kBmp24TopDown", {}},
        {kBmp24Core, "kBmp24Core", {}},
        {kBmp32, "kBmp32", {}},
        {kBmp32Bitfields, "kBmp32Bitfields", {}},
        {kBmp32OddBitfields, "kBmp32OddBitfields", {}},
        {kBmp16Bitfields, "kBmp16Bitfields", eightColours},
        {kBmp8, "kBmp8", sixColours},
        {kBmp8Rle, "kBmp8Rle", sixColours},
        {kBmp4, "kBmp4", fiveColours},
        {kBmp4Rle, "kBmp4Rle", fiveColours},
        {kBmp1, "kBmp1", twoColours},
    };
    // Odd widths need row padding at every bit count; 300 needs two runs
    // for a row of one colour.
    const int sizes[][2] = {{1, 1}, {2, 3}, {3, 5}, {17, 9}, {300, 3}};
    for (const Variant& v : variants) {
        for (const auto& size : sizes) {
            int width = size[0], height = size[1];
            RgbImage image = makeImage(width, height, 0);
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) {
                    // Runs of three, and every third row in one colour.
                    size_t n = v.colours.size();
                    image.at(x, y) = n ? v.colours[size_t(y % 3 == 2 ? y : x / 3 + y) % n] : patternPixel(x, y, 7);
                }
            std::string what = std::string(v.name) + " " + std::to_string(width) + "x" + std::to_string(height);
            writeBmp("image.bmp", image, v.format);
            expectSameImage(loadImage("image.bmp"), image, what);
        }
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(BmpLoad, HandBuiltVariantsLoadToTheirPixels) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        RgbImage want;
    };
    // Bottom row first unless the height is negative.
    std::vector<uint32_t> grey(256);
    for (uint32_t i = 0; i < 256; ++i) grey[i] = i * 0x010101;
    std::vector<uint32_t> sixteen(16);
    for (uint32_t i = 0; i < 16; ++i) sixteen[i] = i * 0x110000 + (15 - i) * 0x11;
    const std::vector<uint8_t> twoPixels24 = {0x56, 0x34, 0x12, 0xEF, 0xCD, 0xAB, 0, 0};
    const RgbImage twoPixels = imageOf(2, 1, {0x123456, 0xABCDEF});
    const Case cases[] = {
        {"2 bits, 4 colours",
         bmpFile({.width = 3,
                  .bitCount = 2,
                  .colours = 4,
                  .palette = {kRed, kGreen, kBlue, kWhite},
                  .pixels = {0xE4, 0, 0, 0, 0x18, 0, 0, 0}}),
         imageOf(3, 2, {kRed, kGreen, kBlue, kWhite, kBlue, kGreen})},
        {"24 bits, 52-byte header", bmpFile({.headerSize = 52, .width = 2, .height = 1, .pixels = twoPixels24}),
         twoPixels},
        {"24 bits, 108-byte header", bmpFile({.headerSize = 108, .width = 2, .height = 1, .pixels = twoPixels24}),
         twoPixels},
        {"24 bits, 64-byte header", bmpFile({.headerSize = 64, .width = 2, .height = 1, .pixels = twoPixels24}),
         twoPixels},
        {"32 bits with alpha bytes set",
         bmpFile({.width = 2, .height = 1, .bitCount = 32, .pixels = {0x56, 0x34, 0x12, 0x80, 0xEF, 0xCD, 0xAB, 0xFF}}),
         twoPixels},
        {"32 bits, masks after a 40-byte header, blue in the top byte",
         bmpFile({.width = 2,
                  .height = 1,
                  .bitCount = 32,
                  .compression = 3,
                  .masks = {0x0000FF00, 0x00FF0000, 0xFF000000},
                  .pixels = {0, 0x12, 0x34, 0x56, 0, 0xAB, 0xCD, 0xEF}}),
         twoPixels},
        {"16 bits, 5-5-5 without masks",
         bmpFile({.width = 2, .bitCount = 16, .pixels = {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}}),
         imageOf(2, 2, {kRed, kGreen, kBlue, kWhite})},
        {"16 bits, 5-5-5 masks after a 40-byte header",
         bmpFile({.width = 2,
                  .bitCount = 16,
                  .compression = 3,
                  .masks = {0x7C00, 0x03E0, 0x001F},
                  .pixels = {0x1F, 0x00, 0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03}}),
         imageOf(2, 2, {kRed, kGreen, kBlue, kWhite})},
        {"8 bits, core header and 3-byte palette",
         bmpFile({.headerSize = 12, .height = 1, .bitCount = 8, .palette = grey, .pixels = {0, 0x80, 0xFF, 0}}),
         imageOf(3, 1, {0x000000, 0x808080, 0xFFFFFF})},
        {"8 bits, rows top-down",
         bmpFile({.height = -2,
                  .bitCount = 8,
                  .colours = 3,
                  .palette = {kRed, kGreen, kBlue},
                  .pixels = {0, 1, 2, 0, 2, 2, 1, 0}}),
         imageOf(3, 2, {kRed, kGreen, kBlue, kBlue, kBlue, kGreen})},
        {"1 bit, palette size left to the bit count",
         bmpFile({.height = 1, .bitCount = 1, .palette = {0x112233, 0xFFEEDD}, .pixels = {0xA0, 0, 0, 0}}),
         imageOf(3, 1, {0xFFEEDD, 0x112233, 0xFFEEDD})},
        {"4 bits, palette size left to the bit count",
         bmpFile({.height = 1, .bitCount = 4, .palette = sixteen, .pixels = {0x0F, 0x70, 0, 0}}),
         imageOf(3, 1, {sixteen[0], sixteen[15], sixteen[7]})},
        // Bottom row: an odd absolute run (padded), then a run; top row: a
        // delta over two pixels, which stay index 0.
        {"RLE8 with absolute runs and a delta",
         bmpFile({.width = 5,
                  .bitCount = 8,
                  .compression = 1,
                  .palette = grey,
                  .pixels = {0, 3, 0, 1, 1, 0, 2, 1, 0, 0, 0, 2, 2, 0, 3, 1, 0, 1}}),
         imageOf(5, 2,
                 {0x000000, 0x000000, 0x010101, 0x010101, 0x010101, 0x000000, 0x010101, 0x010101, 0x010101, 0x010101})},
        {"RLE4 with an absolute run",
         bmpFile({.width = 5,
                  .height = 1,
                  .bitCount = 4,
                  .compression = 2,
                  .colours = 3,
                  .palette = {kRed, kGreen, kBlue},
                  .pixels = {0, 5, 0x01, 0x21, 0x00, 0, 0, 1}}),
         imageOf(5, 1, {kRed, kGreen, kBlue, kGreen, kRed})},
    };
    for (const Case& c : cases) {
        writeBytes("image.bmp", c.file);
        expectSameImage(loadImage("image.bmp"), c.want, c.name);
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

// A channel of `bits` bits at value v, as 8 bits: the nearest of 0..255 to
// its place in the channel's range.
uint32_t scaled(uint32_t v, int bits) { return uint32_t(std::lround(v * 255.0 / double((uint64_t(1) << bits) - 1))); }

uint32_t rgb(uint32_t r, uint32_t g, uint32_t b) { return r << 16 | g << 8 | b; }

std::vector<uint8_t> little16(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values) put16(out, v);
    return out;
}

std::vector<uint8_t> little32(std::initializer_list<uint32_t> values) {
    std::vector<uint8_t> out;
    for (uint32_t v : values) put32(out, v);
    return out;
}

// Colour masks of any run of bits, in every header that holds them, and
// palettes shorter than their bit count allows where the header leaves the
// count open. Rows bottom first.
TEST_F(BmpLoad, BitFieldsAndShortPalettesLoadToTheirPixels) {
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        RgbImage want;
    };
    std::vector<uint32_t> grey(252);
    for (uint32_t i = 0; i < grey.size(); ++i) grey[i] = i * 0x010101;
    const Case cases[] = {
        // Red 2 bits, green 3, blue 1: 0x3F is red 3 and green 7 without
        // blue; 0x15 red 1, green 2, blue 1; 0x0A red 0, green 5, blue 0.
        {"16 bits, 2-3-1 masks after a 40-byte header",
         bmpFile({.width = 4,
                  .height = 1,
                  .bitCount = 16,
                  .compression = 3,
                  .masks = {0x30, 0x0E, 0x01},
                  .pixels = little16({0x3E, 0x15, 0x0A, 0x3F})}),
         imageOf(4, 1, {rgb(255, 255, 0), rgb(85, scaled(2, 3), 255), rgb(0, scaled(5, 3), 0), rgb(255, 255, 255)})},
        {"16 bits, 5-6-5 in a 56-byte header",
         bmpFile({.headerSize = 56,
                  .width = 3,
                  .height = 1,
                  .bitCount = 16,
                  .compression = 3,
                  .masks = {0xF800, 0x07E0, 0x001F, 0},
                  .pixels = little16({0x0843, 0xFFFF, 0xC618, 0})}),
         imageOf(3, 1,
                 {rgb(scaled(1, 5), scaled(2, 6), scaled(3, 5)), 0xFFFFFF,
                  rgb(scaled(24, 5), scaled(48, 6), scaled(24, 5))})},
        {"16 bits, 4-4-4 with alpha, BI_ALPHABITFIELDS after a 40-byte header",
         bmpFile({.width = 2,
                  .height = 1,
                  .bitCount = 16,
                  .compression = 6,
                  .masks = {0x0F00, 0x00F0, 0x000F, 0xF000},
                  .pixels = little16({0x0F35, 0xA1C0})}),
         imageOf(2, 1, {rgb(255, 0x33, 0x55), rgb(0x11, 0xCC, 0)})},
        {"16 bits, red and green 8 bits, no blue mask",
         bmpFile({.width = 2,
                  .height = 1,
                  .bitCount = 16,
                  .compression = 3,
                  .masks = {0xFF00, 0x00FF, 0},
                  .pixels = little16({0x12AB, 0xFF00})}),
         imageOf(2, 1, {rgb(0x12, 0xAB, 0), rgb(255, 0, 0)})},
        {"32 bits, RGBA masks in a 124-byte header",
         bmpFile({.headerSize = 124,
                  .width = 2,
                  .height = 1,
                  .bitCount = 32,
                  .compression = 3,
                  .masks = {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF},
                  .pixels = little32({0x123456FF, 0xABCDEF00})}),
         imageOf(2, 1, {0x123456, 0xABCDEF})},
        {"32 bits, 5-2-5 masks in a 108-byte header",
         bmpFile({.headerSize = 108,
                  .width = 2,
                  .height = 1,
                  .bitCount = 32,
                  .compression = 3,
                  .masks = {0xF8000000, 0x00000300, 0x0000001F, 0},
                  .pixels = little32({0x08000201, 0xF800031F})}),
         imageOf(2, 1, {rgb(scaled(1, 5), scaled(2, 2), scaled(1, 5)), 0xFFFFFF})},
        {"32 bits, 10-10-10 masks, BI_ALPHABITFIELDS in a 124-byte header",
         bmpFile({.headerSize = 124,
                  .width = 2,
                  .height = 1,
                  .bitCount = 32,
                  .compression = 6,
                  .masks = {0x3FF00000, 0x000FFC00, 0x000003FF, 0xC0000000},
                  .pixels = little32({(1u << 20) | (512u << 10) | 1022u, 0xFFFFFFFF})}),
         imageOf(2, 1, {rgb(scaled(1, 10), scaled(512, 10), scaled(1022, 10)), 0xFFFFFF})},
        // Wider than the 16 bits a table of values covers.
        {"32 bits, a red mask of 20 bits",
         bmpFile({.width = 2,
                  .height = 1,
                  .bitCount = 32,
                  .compression = 3,
                  .masks = {0xFFFFF000, 0x00000F00, 0x000000FF},
                  .pixels = little32({0x00001A7F, 0x80000000})}),
         imageOf(2, 1, {rgb(0, scaled(10, 4), 0x7F), rgb(scaled(0x80000, 20), 0, 0)})},
        // The masks of a header are read only with BI_BITFIELDS.
        {"32 bits without bit fields, other masks in a 108-byte header",
         bmpFile({.headerSize = 108,
                  .width = 1,
                  .height = 1,
                  .bitCount = 32,
                  .masks = {0xFF, 0xFF00, 0xFF0000, 0},
                  .pixels = little32({0x00123456})}),
         imageOf(1, 1, {0x123456})},
        {"8 bits, core header, a palette of 252 colours",
         bmpFile(
             {.headerSize = 12, .width = 4, .height = 1, .bitCount = 8, .palette = grey, .pixels = {0, 7, 200, 251}}),
         imageOf(4, 1, {0, 0x070707, 0xC8C8C8, 0xFBFBFB})},
        {"8 bits, 40-byte header, no count, a palette of 2 colours",
         bmpFile({.width = 3, .height = 1, .bitCount = 8, .palette = {kRed, kGreen}, .pixels = {1, 0, 1, 0}}),
         imageOf(3, 1, {kGreen, kRed, kGreen})},
        {"4 bits, OS/2 header of 16 bytes",
         bmpFile({.headerSize = 16,
                  .width = 3,
                  .height = 1,
                  .bitCount = 4,
                  .palette = {kRed, kGreen, kBlue},
                  .pixels = {0x21, 0x00, 0, 0}}),
         imageOf(3, 1, {kBlue, kGreen, kRed})},
        {"8 bits, OS/2 header of 64 bytes, RLE8",
         bmpFile({.headerSize = 64,
                  .width = 3,
                  .height = 1,
                  .bitCount = 8,
                  .compression = 1,
                  .colours = 2,
                  .palette = {kRed, kGreen},
                  .pixels = {2, 1, 1, 0, 0, 1}}),
         imageOf(3, 1, {kGreen, kGreen, kRed})},
    };
    for (const Case& c : cases) {
        writeBytes("image.bmp", c.file);
        expectSameImage(loadImage("image.bmp"), c.want, c.name);
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

// An OS/2 file of the kind that was refused as "pixel data that starts
// outside the file": a core header, 8 bits, a palette of 252 colours, the
// pixels from byte 782 of 8,974.
TEST_F(BmpLoad, AnOs2FileWithAShortPaletteLoads) {
    constexpr int kWidth = 127, kHeight = 64;
    std::vector<uint32_t> palette(252);
    for (uint32_t i = 0; i < palette.size(); ++i) palette[i] = i * 0x010203;
    std::vector<uint8_t> pixels;
    RgbImage want = makeImage(kWidth, kHeight, 0);
    for (int row = 0; row < kHeight; ++row)
        for (int x = 0; x < kWidth + 1; ++x) {
            uint8_t index = uint8_t((x * 3 + row) % 252);
            pixels.push_back(x < kWidth ? index : 0);
            if (x < kWidth) want.at(x, kHeight - 1 - row) = palette[index];
        }
    std::vector<uint8_t> file = bmpFile(
        {.headerSize = 12, .width = kWidth, .height = kHeight, .bitCount = 8, .palette = palette, .pixels = pixels});
    ASSERT_EQ(file.size(), 8974u);
    ASSERT_EQ(file[10] | file[11] << 8, 782);
    BmpHeader header;
    ASSERT_EQ(bmpCheckHeader(file.data(), file.size(), &header), kBmpOk);
    EXPECT_EQ(header.paletteEntries, 252u);
    writeBytes("pal8os2sp.bmp", file);
    expectSameImage(loadImage("pal8os2sp.bmp"), want, "pal8os2sp.bmp");
    EXPECT_ONLY_CANVASES_LIVE();
}

// Encoders skip runs of the background with end-of-line and delta codes, so
// a valid file can be far smaller than two bytes per 255 pixels. Skipped
// pixels take the palette's first colour.
TEST_F(BmpLoad, RunLengthImagesThatSkipPixelsLoadWhole) {
    const std::vector<uint32_t> palette = {kWhite, kRed, kGreen, kBlue};
    struct Case {
        const char* name;
        int width, height;
        std::vector<uint8_t> stream;
        uint32_t compression;
        // The coded pixels, by (x, row from the bottom), each its palette index.
        std::vector<std::array<int, 3>> coded;
    };
    const Case cases[] = {
        // Bottom row: three red, a delta 10 right, two green, end of line;
        // a delta 100 up and 400 right, an absolute run red green blue
        // (padded to a word); end of bitmap.
        {"RLE8 800 x 600",
         800,
         600,
         {3, 1, 0, 2, 10, 0, 2, 2, 0, 0, 0, 2, 255, 100, 0, 2, 145, 0, 0, 3, 1, 2, 3, 0, 0, 1},
         1,
         {{0, 0, 1}, {1, 0, 1}, {2, 0, 1}, {13, 0, 2}, {14, 0, 2}, {400, 101, 1}, {401, 101, 2}, {402, 101, 3}}},
        // The whole image is one end of bitmap: every pixel skipped.
        {"RLE8 of only an end of bitmap", 600, 1, {0, 1}, 1, {}},
        // A run of blue-red pairs, then an end of line skips to the top row
        // and a delta to its last pixel, which is green.
        {"RLE4 with an end of line and a delta",
         7,
         2,
         {3, 0x31, 0, 0, 0, 2, 6, 0, 1, 0x20, 0, 1},
         2,
         {{0, 0, 3}, {1, 0, 1}, {2, 0, 3}, {6, 1, 2}}},
    };
    for (const Case& c : cases) {
        BmpFields f = rle8(c.width, c.height, c.stream);
        f.compression = c.compression;
        f.bitCount = c.compression == 1 ? 8 : 4;
        f.colours = uint32_t(palette.size());
        f.palette = palette;
        std::vector<uint8_t> file = bmpFile(f);
        EXPECT_EQ(bmpCheckHeader(file.data(), file.size(), nullptr), kBmpOk) << c.name;
        RgbImage want = makeImage(c.width, c.height, palette[0]);
        for (const std::array<int, 3>& p : c.coded) want.at(p[0], c.height - 1 - p[1]) = palette[size_t(p[2])];
        writeBytes("skips.bmp", file);
        expectSameImage(loadImage("skips.bmp"), want, c.name);
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

// The reader does not check run-length indices against the palette; what
// lies past it must not show.
TEST_F(BmpLoad, RunLengthIndicesPastThePaletteReadAsBlack) {
    struct Case {
        const char* name;
        BmpFields fields;
        RgbImage want;
    };
    const Case cases[] = {
        // Runs of index 0, 1 and 9, then an absolute run of 1, 200 and 0.
        {"RLE8", rle8(8, 1, {2, 0, 1, 1, 2, 9, 0, 3, 1, 200, 0, 0, 0, 1}),
         imageOf(8, 1, {kRed, kRed, kGreen, kBlack, kBlack, kGreen, kBlack, kRed})},
        // Runs alternating 0 and 5, and 1 and 15.
        {"RLE4", rle4(6, 1, {4, 0x05, 2, 0x1F, 0, 1}), imageOf(6, 1, {kRed, kBlack, kRed, kBlack, kGreen, kBlack})},
    };
    for (const Case& c : cases) {
        writeBytes("image.bmp", bmpFile(c.fields));
        expectSameImage(loadImage("image.bmp"), c.want, c.name);
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

// ---- Loaded images read from their files ----------------------------------------

// The file's pixels decoded in memory, the reference for every copy below.
RgbImage decodedInMemory(const std::vector<uint8_t>& file) {
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    if (bmpDecode(file.data(), file.size(), &pixels, &width, &height) != kBmpOk) return {};
    RgbImage image = imageOf(width, height, std::vector<uint32_t>(pixels, pixels + size_t(width) * size_t(height)));
    delete[] pixels;
    return image;
}

int openDescriptors() {
    int count = 0;
    for (int fd = 0; fd < 1024; ++fd) count += fcntl(fd, F_GETFD) != -1;
    return count;
}

// A loaded image keeps its pixels in its file until they are needed: a copy
// from it decodes the block straight into the destination, clipped as every
// copy is, in every variant.
TEST_F(BmpLoad, CopiesFromALoadedImageDecodeTheBlockFromItsFile) {
    const BlitCase cases[] = {
        {0, 0, 13, 7, 0, 0},      // whole
        {1, 1, 4, 3, 2, 1},       // inside both
        {-3, -2, 9, 5, 0, 0},     // at a negative position
        {7, 5, 16, 6, 0, 0},      // past the right and bottom edges
        {2, 2, 5, 4, -2, -1},     // source block starting outside the image
        {0, 0, 10, 8, 9, 3},      // source block ending outside the image
        {-4, 6, 20, 20, -1, -3},  // all at once
        {0, 0, 0, 5, 0, 0},       // nothing
        {20, 0, 5, 5, 0, 0},      // beside the destination
        {INT_MIN, INT_MIN, INT_MAX, INT_MAX, 0, 0},
        {0, 0, 10, 8, INT_MAX, INT_MAX},
        {2, 2, INT_MAX, INT_MAX, INT_MIN, INT_MIN},
    };
    const std::vector<uint32_t> corners = {kBlack, kRed, kGreen, kBlue, 0xFFFF00, 0xFF00FF, 0x00FFFF, kWhite};
    const struct {
        BmpFormat format;
        const char* name;
        std::vector<uint32_t> colours;  // empty: any colour
    } variants[] = {
        {kBmp24, "kBmp24", {}},
        {kBmp24TopDown, "kBmp24TopDown", {}},
        {kBmp24Core, "kBmp24Core", {}},
        {kBmp32, "kBmp32", {}},
        {kBmp32Bitfields, "kBmp32Bitfields", {}},
        {kBmp32OddBitfields, "kBmp32OddBitfields", {}},
        {kBmp16Bitfields, "kBmp16Bitfields", corners},
        {kBmp8, "kBmp8", corners},
        {kBmp8Rle, "kBmp8Rle", corners},
        {kBmp4, "kBmp4", corners},
        {kBmp4Rle, "kBmp4Rle", corners},
        {kBmp1, "kBmp1", {0x224466, 0xFFEEDD}},
    };
    for (const auto& v : variants) {
        RgbImage image = makeImage(13, 7, 0);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 13; ++x)
                image.at(x, y) =
                    v.colours.empty() ? patternPixel(x, y, 3) : v.colours[size_t(x / 2 + y) % v.colours.size()];
        std::vector<uint8_t> file = encodeBmp(image, v.format);
        writeBytes("image.bmp", file);
        RgbImage reference = decodedInMemory(file);
        ASSERT_EQ(reference.width, 13) << v.name;
        for (const BlitCase& c : cases) {
            SCOPED_TRACE(::testing::Message() << v.name << ": (" << c.x << ", " << c.y << ") " << c.width << " x "
                                              << c.height << " from (" << c.sourceX << ", " << c.sourceY << ")");
            HBITMAP loaded = (HBITMAP)LoadImageA(nullptr, "image.bmp", IMAGE_BITMAP, 0, 0, kLoadFlags);
            ASSERT_NE(loaded, nullptr);
            HDC imageDC = CreateCompatibleDC(nullptr);
            HGDIOBJ previous = SelectObject(imageDC, loaded);
            MemoryBitmap dest = openBitmap(10, 8, kUntouched);
            std::vector<uint32_t> before = copyOf(dest.pixels);
            EXPECT_TRUE(BitBlt(dest.dc, c.x, c.y, c.width, c.height, imageDC, c.sourceX, c.sourceY, SRCCOPY));
            expectPixels(dest.pixels,
                         [&](int x, int y) { return copiedPixel(c, before, 10, reference.pixels, 13, 7, x, y); });
            SelectObject(imageDC, previous);
            DeleteDC(imageDC);
            DeleteObject(loaded);
            closeBitmap(dest);
        }
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

// The pixels are read whole as soon as something draws on the image or
// reads them other than by a copy; a loaded image holds its file open until
// then or until it is deleted.
TEST_F(BmpLoad, ALoadedImageIsReadWholeBeforeItIsDrawnOn) {
    RgbImage image = makeImage(13, 7, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) image.at(x, y) = patternPixel(x, y, 8);
    writeBmp("image.bmp", image);
    int descriptors = openDescriptors();

    HBITMAP loaded = (HBITMAP)LoadImageA(nullptr, "image.bmp", IMAGE_BITMAP, 0, 0, kLoadFlags);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(openDescriptors(), descriptors + 1) << "the file, until its pixels are read";
    HDC imageDC = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(imageDC, loaded);
    PatBlt(imageDC, 2, 1, 3, 2, PATCOPY);  // the default brush, white
    EXPECT_EQ(openDescriptors(), descriptors);
    MemoryBitmap dest = openBitmap(13, 7, kUntouched);
    BitBlt(dest.dc, 0, 0, 13, 7, imageDC, 0, 0, SRCCOPY);
    expectPixels(dest.pixels,
                 [&](int x, int y) { return x >= 2 && x < 5 && y >= 1 && y < 3 ? kWhite : image.at(x, y); });
    SelectObject(imageDC, previous);
    DeleteDC(imageDC);
    DeleteObject(loaded);
    closeBitmap(dest);

    loaded = (HBITMAP)LoadImageA(nullptr, "image.bmp", IMAGE_BITMAP, 0, 0, kLoadFlags);
    ASSERT_NE(loaded, nullptr);
    DeleteObject(loaded);
    EXPECT_EQ(openDescriptors(), descriptors) << "deleted unread";
    EXPECT_ONLY_CANVASES_LIVE();
}

// What a copy decodes is the file that was loaded: one put in its place
// since does not count. One cut short since leaves what it no longer holds
// as it was.
TEST_F(BmpLoad, ACopyReadsTheFileThatWasLoaded) {
    RgbImage first = makeImage(13, 7, 0), second = makeImage(13, 7, 0);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) first.at(x, y) = patternPixel(x, y, 1), second.at(x, y) = patternPixel(x, y, 2);
    writeBmp("image.bmp", first);
    writeBmp("other.bmp", second);
    HBITMAP loaded = (HBITMAP)LoadImageA(nullptr, "image.bmp", IMAGE_BITMAP, 0, 0, kLoadFlags);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(std::rename("other.bmp", "image.bmp"), 0);
    HDC imageDC = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(imageDC, loaded);
    MemoryBitmap dest = openBitmap(13, 7, kUntouched);
    BitBlt(dest.dc, 0, 0, 13, 7, imageDC, 0, 0, SRCCOPY);
    expectPixels(dest.pixels, [&](int x, int y) { return first.at(x, y); });
    SelectObject(imageDC, previous);
    DeleteObject(loaded);

    // Rows are stored from the bottom: cut after three, the top four are gone.
    std::vector<uint8_t> file = encodeBmp(first, kBmp24);
    writeBytes("cut.bmp", file);
    loaded = (HBITMAP)LoadImageA(nullptr, "cut.bmp", IMAGE_BITMAP, 0, 0, kLoadFlags);
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(truncate("cut.bmp", off_t(file.size() - 4 * 40)), 0);
    SelectObject(imageDC, loaded);
    std::vector<uint32_t> before = copyOf(dest.pixels);
    BitBlt(dest.dc, 0, 0, 13, 7, imageDC, 0, 0, SRCCOPY);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            uint32_t p = pixelAt(dest.pixels, x, y);
            EXPECT_TRUE(p == before[size_t(y) * 13 + x] || (y >= 4 && p == first.at(x, y))) << x << ", " << y;
        }
    SelectObject(imageDC, previous);
    DeleteDC(imageDC);
    DeleteObject(loaded);
    closeBitmap(dest);
    EXPECT_ONLY_CANVASES_LIVE();
}

// ---- Hostile files -----------------------------------------------------------------

struct HostileCase {
    std::string name;
    std::vector<uint8_t> file;
    BmpStatus status;
};

// What only decoding the pixels finds: the header passes.
bool foundInThePixels(BmpStatus status) { return status == kBmpIndexPastPalette || status == kBmpRleCutShort; }

// Each file has the one fault its name says, and is refused for it.
std::vector<HostileCase> hostileCases() {
    // 3 x 2 at 24 bits: rows of 9 bytes padded to 12.
    const std::vector<uint8_t> rows = zeros(24);
    const std::vector<uint32_t> two = {kRed, kGreen};
    const std::vector<uint8_t> valid = bmpFile({.pixels = rows});
    const std::vector<uint32_t> masks565 = {0xF800, 0x07E0, 0x001F};
    return {
        {"empty file", {}, kBmpTooShort},
        {"shorter than the smallest headers", cut(valid, 25), kBmpTooShort},
        {"40-byte header cut short", cut(valid, 40), kBmpTooShort},
        {"124-byte header cut short", cut(bmpFile({.headerSize = 124, .pixels = rows}), 100), kBmpTooShort},
        {"OS/2 header of 64 bytes cut short", cut(bmpFile({.headerSize = 64, .pixels = rows}), 70), kBmpTooShort},
        {"colour masks cut off",
         cut(bmpFile({.bitCount = 32, .compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}, .pixels = rows}), 60),
         kBmpTooShort},
        {"alpha mask cut off",
         cut(bmpFile({.bitCount = 32, .compression = 6, .masks = {0xFF0000, 0xFF00, 0xFF, 0xFF000000}, .pixels = rows}),
             14 + 40 + 12),
         kBmpTooShort},
        {"wrong magic", bmpFile({.magic = "BA", .pixels = rows}), kBmpBadMagic},
        {"header of 41 bytes", bmpFile({.headerSize = 41, .pixels = rows}), kBmpBadHeaderSize},
        {"header of 0 bytes", bmpFile({.headerSize = 0, .pixels = rows}), kBmpBadHeaderSize},
        {"header of 8 bytes", bmpFile({.headerSize = 8, .pixels = rows}), kBmpBadHeaderSize},
        {"header of 68 bytes", bmpFile({.headerSize = 68, .pixels = rows}), kBmpBadHeaderSize},
        {"header of 128 bytes", bmpFile({.headerSize = 128, .pixels = rows}), kBmpBadHeaderSize},
        {"width 0", bmpFile({.width = 0, .pixels = rows}), kBmpBadSize},
        {"width -3", bmpFile({.width = -3, .pixels = rows}), kBmpBadSize},
        {"height 0", bmpFile({.height = 0, .pixels = rows}), kBmpBadSize},
        {"core header of width 0", bmpFile({.headerSize = 12, .width = 0, .pixels = rows}), kBmpBadSize},
        // 3 GiB of pixels if a decoder were let loose on it.
        {"134217728 x 8 in 165 bytes", bmpFile({.width = 134217728, .height = 8, .pixels = zeros(165 - 54)}),
         kBmpTooLarge},
        {"16385 wide", bmpFile({.width = 16385, .height = 1, .pixels = rows}), kBmpTooLarge},
        {"16385 rows top-down", bmpFile({.width = 1, .height = -16385, .pixels = rows}), kBmpTooLarge},
        {"2147483648 rows top-down", bmpFile({.height = INT_MIN, .pixels = rows}), kBmpTooLarge},
        {"core header 65535 wide", bmpFile({.headerSize = 12, .width = 65535, .pixels = rows}), kBmpTooLarge},
        {"bit count 0", bmpFile({.bitCount = 0, .pixels = rows}), kBmpBadBitCount},
        {"bit count 3", bmpFile({.bitCount = 3, .pixels = rows}), kBmpBadBitCount},
        {"bit count 7", bmpFile({.bitCount = 7, .pixels = rows}), kBmpBadBitCount},
        {"bit count 64", bmpFile({.bitCount = 64, .pixels = rows}), kBmpBadBitCount},
        {"compression 4", bmpFile({.compression = 4, .pixels = rows}), kBmpBadCompression},
        {"compression 5", bmpFile({.compression = 5, .pixels = rows}), kBmpBadCompression},
        {"compression 7", bmpFile({.compression = 7, .pixels = rows}), kBmpBadCompression},
        {"compression 0xFFFFFFFF", bmpFile({.compression = 0xFFFFFFFF, .pixels = rows}), kBmpBadCompression},
        {"RLE8 at 4 bits",
         bmpFile({.bitCount = 4, .compression = 1, .colours = 2, .palette = two, .pixels = {6, 0, 0, 1}}),
         kBmpBadCompression},
        {"RLE8 at 24 bits", bmpFile({.compression = 1, .pixels = {6, 0, 0, 1}}), kBmpBadCompression},
        {"RLE4 at 8 bits",
         bmpFile({.bitCount = 8, .compression = 2, .colours = 2, .palette = two, .pixels = {6, 0, 0, 1}}),
         kBmpBadCompression},
        {"colour masks at 24 bits", bmpFile({.compression = 3, .masks = {0xFF0000, 0xFF00, 0xFF}, .pixels = rows}),
         kBmpBadCompression},
        {"alpha bit fields at 24 bits",
         bmpFile({.compression = 6, .masks = {0xFF0000, 0xFF00, 0xFF, 0}, .pixels = rows}), kBmpBadCompression},
        {"colour masks at 8 bits",
         bmpFile({.bitCount = 8,
                  .compression = 3,
                  .colours = 2,
                  .masks = {0xE0, 0x1C, 0x03},
                  .palette = two,
                  .pixels = rows}),
         kBmpBadCompression},
        // Run-length images are bottom-up only.
        {"top-down RLE8", bmpFile(rle8(3, -2, {6, 0, 0, 1})), kBmpBadCompression},
        {"top-down RLE4", bmpFile(rle4(3, -2, {6, 0, 0, 1})), kBmpBadCompression},
        // On OS/2 headers 3 is Huffman coding, not colour masks.
        {"64-byte header, compression 3", bmpFile({.headerSize = 64, .compression = 3, .pixels = rows}),
         kBmpBadCompression},
        {"OS/2 header of 20 bytes, compression 3",
         bmpFile({.headerSize = 20, .bitCount = 16, .compression = 3, .pixels = rows}), kBmpBadCompression},
        {"a red mask of two runs",
         bmpFile({.width = 2, .bitCount = 16, .compression = 3, .masks = {0xF0F0, 0x0E00, 0x000E}, .pixels = zeros(8)}),
         kBmpBadMasks},
        {"red and green masks that overlap",
         bmpFile({.width = 2, .bitCount = 16, .compression = 3, .masks = {0xFF00, 0x0FF0, 0x000F}, .pixels = zeros(8)}),
         kBmpBadMasks},
        {"a 16-bit blue mask above the pixel's 16 bits",
         bmpFile(
             {.width = 2, .bitCount = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x1F0000}, .pixels = zeros(8)}),
         kBmpBadMasks},
        {"a gap in a green mask of a 124-byte header",
         bmpFile({.headerSize = 124,
                  .bitCount = 32,
                  .compression = 3,
                  .masks = {0xFF0000, 0xF0F0, 0xF},
                  .pixels = zeros(24)}),
         kBmpBadMasks},
        {"3 colours at 1 bit", bmpFile({.bitCount = 1, .colours = 3, .palette = {0, 1, 2}, .pixels = rows}),
         kBmpBadPalette},
        {"257 colours at 8 bits",
         bmpFile({.bitCount = 8, .colours = 257, .palette = std::vector<uint32_t>(257), .pixels = rows}),
         kBmpBadPalette},
        {"pixel offset inside the header", bmpFile({.pixels = rows, .pixelOffset = 20}), kBmpOffsetInHeaders},
        {"pixel offset inside the colour masks",
         bmpFile(
             {.width = 2, .bitCount = 16, .compression = 3, .masks = masks565, .pixels = zeros(8), .pixelOffset = 58}),
         kBmpOffsetInHeaders},
        {"pixel offset past the end", bmpFile({.pixels = rows, .pixelOffset = 1000}), kBmpOffsetPastEnd},
        {"pixel offset 0xFFFFFFFF", bmpFile({.pixels = rows, .pixelOffset = 0xFFFFFFFF}), kBmpOffsetPastEnd},
        {"4 colours declared, room for 2",
         bmpFile({.bitCount = 8, .colours = 4, .palette = {0, 1, 2, 3}, .pixels = rows, .pixelOffset = 54 + 8}),
         kBmpPaletteOverlap},
        {"8 bits, no palette before the pixels", bmpFile({.bitCount = 8, .pixels = rows}), kBmpNoPalette},
        {"core header, no palette before the pixels",
         bmpFile({.headerSize = 12, .bitCount = 4, .pixels = rows, .pixelOffset = 26 + 2}), kBmpNoPalette},
        {"16384 x 16384 in 78 bytes", bmpFile({.width = 16384, .height = 16384, .pixels = rows}), kBmpTruncated},
        {"RLE8 with no code at all", bmpFile(rle8(3, 2, {})), kBmpTruncated},
        {"no pixel data", bmpFile({}), kBmpTruncated},
        {"last row's padding cut off", cut(valid, valid.size() - 1), kBmpTruncated},
        {"1-bit image missing its last row",
         bmpFile({.width = 17, .height = 9, .bitCount = 1, .colours = 2, .palette = two, .pixels = zeros(8 * 4)}),
         kBmpTruncated},
        // Skipping codes let a few bytes declare any size: the decoded size is capped.
        {"16384 x 16384 RLE8 in a few bytes", bmpFile(rle8(16384, 16384, {1, 0, 0, 1})), kBmpRleTooLarge},
        {"8001 x 8000 RLE8, one row coded", bmpFile(rle8(8001, 8000, {255, 1, 0, 0, 0, 1})), kBmpRleTooLarge},
        {"16384 x 3907 RLE4 in a few bytes", bmpFile(rle4(16384, 3907, {0, 1})), kBmpRleTooLarge},
        {"8-bit index past the palette",
         bmpFile({.bitCount = 8, .colours = 2, .palette = two, .pixels = {0, 1, 7, 0, 0, 0, 0, 0}}),
         kBmpIndexPastPalette},
        {"1-bit index past a palette of one",
         bmpFile({.bitCount = 1, .colours = 1, .palette = {kRed}, .pixels = {0x20, 0, 0, 0, 0, 0, 0, 0}}),
         kBmpIndexPastPalette},
        {"4-bit index past a short OS/2 palette",
         bmpFile({.headerSize = 12, .height = 1, .bitCount = 4, .palette = two, .pixels = {0x01, 0x20, 0, 0}}),
         kBmpIndexPastPalette},
        {"RLE8 without an end of bitmap", bmpFile(rle8(3, 2, {6, 1})), kBmpRleCutShort},
        {"RLE8 absolute run cut short", bmpFile(rle8(3, 2, {0, 5, 1, 1})), kBmpRleCutShort},
        {"RLE8 absolute run without its padding", bmpFile(rle8(3, 2, {0, 3, 1, 1, 1})), kBmpRleCutShort},
        {"RLE4 delta cut short", bmpFile(rle4(3, 2, {0, 2, 1})), kBmpRleCutShort},
    };
}

TEST_F(BmpHostile, EveryReasonHasAFileWithJustThatFault) {
    std::vector<HostileCase> cases = hostileCases();
    for (int s = kBmpOk + 1; s <= kBmpRleCutShort; ++s) {
        bool found = std::any_of(cases.begin(), cases.end(), [s](const HostileCase& c) { return c.status == s; });
        EXPECT_TRUE(found) << "no file refused as " << bmpStatusText(BmpStatus(s));
    }
}

TEST_F(BmpHostile, RefusedForTheirReasonLeavingTheCanvasAsItWas) {
    openStage(64, 48);
    uint32_t tag = 1;
    for (const HostileCase& c : hostileCases()) {
        const uint8_t* data = c.file.data();
        size_t size = c.file.size();
        BmpHeader header;
        // Refusals of the header come before any pixel is decoded.
        EXPECT_EQ(bmpCheckHeader(data, size, &header), foundInThePixels(c.status) ? kBmpOk : c.status) << c.name;
        uint32_t* pixels = nullptr;
        int width = 0, height = 0;
        BmpStatus status = bmpDecode(data, size, &pixels, &width, &height);
        EXPECT_EQ(status, c.status) << c.name << ": " << bmpStatusText(status);
        delete[] pixels;

        writeBytes("hostile.bmp", c.file);
        EXPECT_FALSE(loadsAsBitmap("hostile.bmp")) << c.name;
        EXPECT_TRUE(canvasWhitenedByLoad("hostile.bmp", tag++)) << c.name;
        EXPECT_ONLY_CANVASES_LIVE();
    }
}

// Runs and moves past the row or the image are the reader's to clip: they
// decode to an image of the declared size in the palette's colours, or not
// at all.
TEST_F(BmpHostile, RunsPastTheRowOrTheImageStayInsideIt) {
    openStage(64, 48);
    std::vector<uint8_t> longAbsolute = {0, 255};
    longAbsolute.resize(2 + 256, 1);
    longAbsolute.insert(longAbsolute.end(), {0, 1});
    const struct {
        const char* name;
        BmpFields fields;
    } cases[] = {
        {"RLE8 run past the row", rle8(4, 2, {10, 1, 0, 0, 4, 0, 0, 1})},
        {"RLE8 runs past the image", rle8(2, 2, {255, 1, 255, 0, 255, 1, 0, 1})},
        {"RLE8 ends of line past the top", rle8(2, 2, {0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0, 1})},
        {"RLE8 delta past the image", rle8(2, 2, {0, 2, 255, 255, 5, 1, 0, 1})},
        {"RLE8 absolute run past the image", rle8(2, 2, longAbsolute)},
        {"RLE4 run past the row", rle4(3, 1, {200, 0x10, 0, 1})},
        {"RLE4 delta past the image", rle4(3, 2, {0, 2, 9, 9, 4, 0x11, 0, 1})},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> file = bmpFile(c.fields);
        uint32_t* pixels = nullptr;
        int width = 0, height = 0;
        BmpStatus status = bmpDecode(file.data(), file.size(), &pixels, &width, &height);
        delete[] pixels;
        writeBytes("runs.bmp", file);
        RgbImage image = loadImage("runs.bmp");
        if (status == kBmpOk) {
            EXPECT_EQ(width, c.fields.width) << c.name;
            EXPECT_EQ(height, c.fields.height) << c.name;
            EXPECT_EQ(image.width, c.fields.width) << c.name;
            EXPECT_EQ(image.height, c.fields.height) << c.name;
            for (uint32_t p : image.pixels) EXPECT_TRUE(p == kRed || p == kGreen) << c.name << ": 0x" << std::hex << p;
        } else {
            EXPECT_EQ(status, kBmpRleCutShort) << c.name;
            EXPECT_EQ(image.width, 0) << c.name;
        }
        loadCanvasImage(shell.canvasA, "runs.bmp", 0, 0);
        EXPECT_ONLY_CANVASES_LIVE();
    }
}

// The loader opens without blocking and reads regular files only, so a FIFO
// or a device named like a bitmap cannot hang or fill the presentation.
TEST_F(BmpHostile, OnlyRegularFilesOfABitmapsSizeAreRead) {
    openStage(64, 48);
    ASSERT_EQ(mkfifo("fifo.bmp", 0600), 0);
    ASSERT_EQ(mkdir("folder.bmp", 0700), 0);
    ASSERT_EQ(symlink("fifo.bmp", "link.bmp"), 0);
    // A valid header before 3 GiB of holes: far more than the largest image.
    std::vector<uint8_t> header = bmpFile({.width = 16384, .height = 16384, .pixels = zeros(24)});
    writeBytes("huge.bmp", header);
    ASSERT_EQ(truncate("huge.bmp", off_t(3) << 30), 0);
    uint32_t tag = 100;
    for (const char* name : {"absent.bmp", "fifo.bmp", "link.bmp", "folder.bmp", "/dev/zero", "huge.bmp"}) {
        uint8_t* data = nullptr;
        size_t size = 0;
        EXPECT_FALSE(readWholeFile(name, size_t(1) << 31, &data, &size)) << name;
        delete[] data;
        EXPECT_FALSE(loadsAsBitmap(name)) << name;
        EXPECT_TRUE(canvasWhitenedByLoad(name, tag++)) << name;
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

}  // namespace
