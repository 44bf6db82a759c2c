// marvido-deck picture against hostile and unusual files: sizes refused from
// the header before anything is decoded, kinds it does not read, files cut
// short or damaged, CMYK JPEGs, and what each kind it reads decodes to.
#include "deck/lib/picture_peek.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/deck_fixture.h"
#include "tests/support/picture_encode.h"
#include "tests/support/pictures.h"

#include <cstdlib>
#include <filesystem>
#include <zlib.h>

namespace fs = std::filesystem;

namespace {

// Enough for the tool and a small picture, far from what any of the huge
// declared sizes would take.
const std::string kMemoryLimit = "ulimit -v 300000; ";

std::string be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

std::string pngChunk(const std::string& type, const std::string& data) {
    std::string typed = type + data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), uInt(typed.size()));
    return be32(uint32_t(data.size())) + typed + be32(uint32_t(crc));
}

// A PNG of one IHDR that declares the size, an empty IDAT and the end.
std::string pngDeclaring(uint32_t width, uint32_t height) {
    std::string ihdr = be32(width) + be32(height) + std::string("\x08\x02\0\0\0", 5);
    std::string idat("\x78\x9C\x03\0\0\0\0\x01", 8);
    return "\x89PNG\r\n\x1A\n" + pngChunk("IHDR", ihdr) + pngChunk("IDAT", idat) + pngChunk("IEND", "");
}

// A GIF of a two-colour screen and one image of a pixel's data.
std::string gifDeclaring(uint32_t screenW, uint32_t screenH, uint32_t left, uint32_t width, uint32_t height) {
    return "GIF89a" + le16(screenW) + le16(screenH) + std::string("\x80\0\0\xFF\0\0\0\0\0,", 10) + le16(left) +
           le16(0) + le16(width) + le16(height) + std::string("\0\x02\x02\x44\x01\0;", 7);
}

// A JPEG's start of frame (marker C0 or C2) for the size, three components,
// and an end.
std::string jpegDeclaring(uint8_t marker, uint32_t width, uint32_t height) {
    std::string jfif("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
    std::string frame = std::string("\xFF", 1) + char(marker) + std::string("\0\x11\x08", 3) +
                        std::string{char(height >> 8), char(height), char(width >> 8), char(width)} +
                        std::string("\x03\x01\x22\0\x02\x11\x01\x03\x11\x01", 10);
    return jfif + frame + "\xFF\xD9";
}

std::string webpVp8xDeclaring(uint32_t width, uint32_t height) {
    std::string chunk =
        "VP8X" + le32(10) + std::string(4, '\0') + le32(width - 1).substr(0, 3) + le32(height - 1).substr(0, 3);
    return "RIFF" + le32(uint32_t(chunk.size() + 4)) + "WEBP" + chunk;
}

std::string bmpDeclaring(int32_t width, int32_t height) {
    return "BM" + le32(54) + le32(0) + le32(54) + le32(40) + le32(uint32_t(width)) + le32(uint32_t(height)) + le16(1) +
           le16(24) + std::string(24, '\0');
}

// A little-endian TIFF whose only directory gives the size, 8 bits of grey.
std::string tiffDeclaring(uint32_t width, uint32_t height) {
    auto entry = [](uint16_t tag, uint16_t type, uint32_t value) {
        return le16(tag) + le16(type) + le32(1) + le32(value);
    };
    return std::string("II*\0", 4) + le32(8) + le16(5) + entry(256, 4, width) + entry(257, 4, height) +
           entry(258, 3, 8) + entry(262, 3, 1) + entry(273, 4, 0) + le32(0);
}

bool near(uint32_t p, uint32_t want, int tolerance) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(p >> shift & 0xFF) - int(want >> shift & 0xFF)) > tolerance) return false;
    return true;
}

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", v);
    return text;
}

// Six blocks of 16 x 16 in two rows: red, green, blue / white, black, olive.
const uint32_t kBlockColours[6] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x000000, 0x808040};

RgbImage blocks() {
    RgbImage image = makeImage(48, 32, 0);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 48; ++x) image.at(x, y) = kBlockColours[y / 16 * 3 + x / 16];
    return image;
}

// A picture of 200 colours that changes at every pixel, so that its data
// fills most of the file.
RgbImage busy(int width, int height) {
    RgbImage image = makeImage(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.at(x, y) = patternPixel((x * 7 + y * 13) % 200, 0, 3);
    return image;
}

}  // namespace

// A header that declares a picture over 16384 pixels a side is refused from
// the header alone: in a tenth of the memory the smallest of them would
// take to decode, with the size it declares, and nothing is written. So is
// every kind the command does not read, whatever size it declares.
TEST_F(DeckTest, PictureRefusesHugeDeclaredSizesFromTheHeader) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"wide.png", pngDeclaring(30000, 30000), "is 30000 x 30000 pixels, more than the 16384 a side"},
        {"one-over.png", pngDeclaring(16385, 1), "is 16385 x 1 pixels, more than the 16384 a side"},
        {"tall.png", pngDeclaring(1, 0x80000000u), "is 1 x 2147483648 pixels, more than the 16384 a side"},
        {"screen.gif", gifDeclaring(65535, 65535, 0, 1, 1), "is 65535 x 65535 pixels, more than"},
        // The screen is a pixel; its image is not.
        {"image.gif", gifDeclaring(1, 1, 0, 65535, 65535), "is 65535 x 65535 pixels, more than"},
        {"offset.gif", gifDeclaring(1, 1, 65000, 10, 1), "is 65010 x 1 pixels, more than"},
        {"baseline.jpg", jpegDeclaring(0xC0, 65535, 65535), "is 65535 x 65535 pixels, more than"},
        {"progressive.jpg", jpegDeclaring(0xC2, 20000, 100), "is 20000 x 100 pixels, more than"},
        {"canvas.webp", webpVp8xDeclaring(1u << 24, 1u << 24), "is 16777216 x 16777216 pixels, more than"},
        {"wide.bmp", bmpDeclaring(20000, 20000), "wider or taller than 16384 pixels"},
        {"huge.tif", tiffDeclaring(100000, 100000), "it is a TIFF picture, and this command reads only PNG, JPEG"},
        {"huge.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"100000\" height=\"100000\"/>\n",
         "it is an SVG drawing"},
        {"huge.xpm", "/* XPM */\nstatic char *x[] = {\"100000 100000 1 1\", \"a c #FF0000\"};\n",
         "it is an XPM picture"},
        {"huge.xcf", std::string("gimp xcf file\0", 14) + be32(100000) + be32(100000) + be32(0),
         "it is a GIMP picture (XCF)"},
        {"huge.pcx", std::string("\x0A\x05\x01\x08\0\0\0\0", 8) + le16(65534) + le16(65534) + std::string(116, '\0'),
         "it is a PCX picture"},
    };
    std::vector<std::string> before;
    for (const Case& c : cases) writeFile(scratch + "/" + c.name, c.bytes);
    before = folderNames(scratch);
    for (const Case& c : cases) {
        DeckRun run = deck(std::string("picture ") + c.name + " out.bmp", kMemoryLimit + "cd " + scratch + " && ");
        EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
        EXPECT_NE(run.output.find(std::string(c.name) + " "), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(folderNames(scratch), before) << c.name << ": a file was written";
    }
    // The largest size of all is read.
    writeFile(scratch + "/largest.gif", gifOf(makeImage(kMaxPictureSide, 1, 0x00FF00)));
    DeckRun run = deck("picture largest.gif out.bmp --size 800x600", "cd " + scratch + " && ");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("16384 x 1 pixels"), std::string::npos) << run.output;
}

// Each kind it reads, decoded at its own size: lossless kinds exactly, GIF
// images laid on their screen with its transparent colour and the rest of
// the screen in the padding colour, alpha over the padding.
TEST_F(DeckTest, PictureDecodesEachKindItReads) {
    RgbImage picture = blocks();
    std::vector<uint8_t> rgba;
    for (uint32_t p : picture.pixels)
        rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(p == 0x808040 ? 128 : 255)});
    const uint32_t pad = 0x204060;
    // Olive at half alpha over the pad.
    const uint32_t halfOlive = 0x506050;
    struct Case {
        const char* name;
        std::string bytes;
        int width, height;  // the picture's; the blocks at (left, top)
        int left, top;
        int tolerance;
        uint32_t olive;  // what the olive block becomes
    };
    GifLayout onScreen;
    onScreen.screenWidth = 64;
    onScreen.screenHeight = 48;
    onScreen.left = 8;
    onScreen.top = 12;
    GifLayout interlaced;
    interlaced.interlaced = true;
    GifLayout transparent;
    transparent.transparent = 0x808040;
    const Case cases[] = {
        {"rgb.png", pngOf(picture), 48, 32, 0, 0, 0, 0x808040},
        {"alpha.png", pngOf(48, 32, rgba), 48, 32, 0, 0, 1, halfOlive},
        {"plain.gif", gifOf(picture), 48, 32, 0, 0, 0, 0x808040},
        {"interlaced.gif", gifOf(picture, interlaced), 48, 32, 0, 0, 0, 0x808040},
        {"screen.gif", gifOf(picture, onScreen), 64, 48, 8, 12, 0, 0x808040},
        {"transparent.gif", gifOf(picture, transparent), 48, 32, 0, 0, 0, pad},
        {"lossless.webp", webpOf(picture, true), 48, 32, 0, 0, 0, 0x808040},
        {"lossy.webp", webpOf(picture, false), 48, 32, 0, 0, 24, 0x808040},
        {"baseline.jpg", jpegOf(picture, kJpegBaseline), 48, 32, 0, 0, 12, 0x808040},
        {"progressive.jpg", jpegOf(picture, kJpegProgressive), 48, 32, 0, 0, 12, 0x808040},
    };
    for (const Case& c : cases) {
        ASSERT_FALSE(c.bytes.empty()) << c.name;
        writeFile(scratch + "/" + c.name, c.bytes);
        std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        DeckRun run = deck(std::string("picture ") + c.name + " out.bmp --pad " + hex(pad) + " --size " + size,
                           "cd " + scratch + " && ");
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
        RgbImage out = readBmpImage(scratch + "/out.bmp");
        ASSERT_EQ(out.width, c.width) << c.name;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                int bx = x - c.left, by = y - c.top;
                bool inside = bx >= 0 && by >= 0 && bx < 48 && by < 32;
                uint32_t want = !inside ? pad : picture.at(bx, by) == 0x808040 ? c.olive : picture.at(bx, by);
                // Lossy kinds are judged away from the blocks' edges.
                bool edge = c.tolerance > 1 && inside && (bx % 16 < 3 || bx % 16 > 12 || by % 16 < 3 || by % 16 > 12);
                if (edge) continue;
                ASSERT_TRUE(near(out.at(x, y), want, c.tolerance))
                    << c.name << " at " << x << ", " << y << ": " << hex(out.at(x, y)) << ", not " << hex(want);
            }
    }
    // A grey JPEG: the green channel's levels as grey.
    writeFile(scratch + "/gray.jpg", jpegOf(picture, kJpegGray));
    ASSERT_EQ(deck("picture gray.jpg gray.bmp --size 48x32", "cd " + scratch + " && ").status, 0);
    RgbImage gray = readBmpImage(scratch + "/gray.bmp");
    for (int i = 0; i < 6; ++i) {
        uint32_t level = kBlockColours[i] >> 8 & 0xFF;
        EXPECT_TRUE(near(gray.at(i % 3 * 16 + 8, i / 3 * 16 + 8), level * 0x010101, 8)) << i;
    }
}

// CMYK JPEGs come out in their colours: Adobe's files (CMYK or YCCK, with
// its marker) hold every ink inverted, others as it is.
TEST_F(DeckTest, PictureConvertsCmykJpegs) {
    // The inks (0 none) of each block's colour: the red, green, blue, white,
    // black and olive of kBlockColours, olive as 50 % black under yellow.
    const uint8_t inks[6][4] = {{0, 255, 255, 0}, {255, 0, 255, 0}, {255, 255, 0, 0},
                                {0, 0, 0, 0},     {0, 0, 0, 255},   {0, 0, 128, 127}};
    struct Case {
        const char* name;
        bool ycck, adobe;
    };
    const Case cases[] = {
        {"adobe-cmyk.jpg", false, true}, {"adobe-ycck.jpg", true, true}, {"plain-cmyk.jpg", false, false}};
    for (const Case& c : cases) {
        std::vector<uint8_t> samples;
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 48; ++x)
                for (int k = 0; k < 4; ++k) {
                    uint8_t ink = inks[y / 16 * 3 + x / 16][k];
                    samples.push_back(c.adobe ? uint8_t(255 - ink) : ink);
                }
        writeFile(scratch + "/" + c.name, cmykJpegOf(48, 32, samples, c.ycck, c.adobe));
        DeckRun run = deck(std::string("picture ") + c.name + " out.bmp --size 48x32", "cd " + scratch + " && ");
        ASSERT_EQ(run.status, 0) << c.name << "\n" << run.output;
        RgbImage out = readBmpImage(scratch + "/out.bmp");
        for (int i = 0; i < 6; ++i) {
            uint32_t got = out.at(i % 3 * 16 + 8, i / 3 * 16 + 8);
            EXPECT_TRUE(near(got, kBlockColours[i], 10)) << c.name << " block " << i << ": " << hex(got);
        }
    }
}

// A file cut short is refused with status 1 and nothing written, whatever
// its kind: the decoders would fill the rest with grey or black. So is
// damaged JPEG data. The whole files are read, and those that lack only an
// end marker after every pixel.
TEST_F(DeckTest, PictureRefusesFilesCutShortOrDamaged) {
    RgbImage picture = busy(200, 150);
    GifLayout interlaced;
    interlaced.interlaced = true;
    struct Case {
        const char* name;
        std::string whole;
    };
    const Case cases[] = {
        {"baseline.jpg", jpegOf(picture, kJpegBaseline)},
        {"progressive.jpg", jpegOf(picture, kJpegProgressive)},
        {"plain.gif", gifOf(picture)},
        {"interlaced.gif", gifOf(picture, interlaced)},
        {"picture.png", pngOf(picture)},
        {"lossy.webp", webpOf(picture, false)},
        {"lossless.webp", webpOf(picture, true)},
    };
    for (const Case& c : cases) {
        writeFile(scratch + "/" + c.name, c.whole);
        DeckRun whole = deck(std::string("picture ") + c.name + " whole.bmp", "cd " + scratch + " && ");
        EXPECT_EQ(whole.status, 0) << c.name << "\n" << whole.output;
        fs::remove(scratch + "/whole.bmp");
        std::vector<std::string> before = folderNames(scratch);
        for (double part : {0.6, 0.95}) {
            std::string name = "cut-" + std::string(c.name);
            writeFile(scratch + "/" + name, cut(c.whole, size_t(double(c.whole.size()) * part)));
            DeckRun run = deck("picture " + name + " out.bmp", "cd " + scratch + " && ");
            EXPECT_EQ(run.status, 1) << name << " at " << part << "\n" << run.output;
            EXPECT_NE(run.output.find(name + " cannot be read as a picture: the file ends before its picture does"),
                      std::string::npos)
                << name << " at " << part << "\n"
                << run.output;
            fs::remove(scratch + "/" + name);
            EXPECT_EQ(folderNames(scratch), before) << name << ": a file was written";
        }
    }

    // Without only their end marker: a sequential JPEG and a PNG hold every
    // pixel, and are read; a progressive JPEG may lack its later scans.
    const struct {
        const char* name;
        std::string bytes;
        bool read;
    } ends[] = {
        {"no-eoi.jpg", cut(cases[0].whole, cases[0].whole.size() - 2), true},
        {"no-eoi-progressive.jpg", cut(cases[1].whole, cases[1].whole.size() - 2), false},
        {"no-iend.png", cut(cases[4].whole, cases[4].whole.size() - 12), true},
    };
    for (const auto& e : ends) {
        writeFile(scratch + "/" + e.name, e.bytes);
        DeckRun run = deck(std::string("picture ") + e.name + " out.bmp", "cd " + scratch + " && ");
        EXPECT_EQ(run.status, e.read ? 0 : 1) << e.name << "\n" << run.output;
        if (!e.read) {
            EXPECT_NE(run.output.find("the file ends before its picture does"), std::string::npos) << run.output;
        }
        fs::remove(scratch + "/out.bmp");
    }

    // Entropy-coded data overwritten in the middle: a restart marker where
    // none belongs.
    std::string damaged = jpegOf(picture, kJpegBaseline);
    size_t middle = damaged.size() / 2;
    damaged.replace(middle, 4, "\xFF\xD3\xFF\xD5");
    writeFile(scratch + "/damaged.jpg", damaged);
    DeckRun run = deck("picture damaged.jpg out.bmp", "cd " + scratch + " && ");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("damaged.jpg cannot be read as a picture: Corrupt JPEG data"), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(scratch + "/out.bmp"));
}
