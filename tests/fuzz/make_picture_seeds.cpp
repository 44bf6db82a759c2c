// make_picture_seeds.cpp - writes the picture fuzzer's seed files: a small
// picture in every kind and variant picture reads (CMYK and YCCK, grey and
// progressive JPEGs, interlaced, transparent and offset GIFs, lossy and
// lossless WebP, RGBA PNG), each also cut short, and headers declaring sizes
// over the limit.
//   make_picture_seeds DIR
#include "tests/fuzz/seed_folder.h"
#include "tests/support/picture_encode.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool writeSeed(const std::string& dir, const std::string& name, const std::string& bytes) {
    std::FILE* f = std::fopen((dir + "/" + name).c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    int status = 0;
    const std::string dir = seedFolder(argc, argv, "make_picture_seeds", "the picture fuzzer's seeds", &status);
    if (dir.empty()) return status;
    RgbImage image = makeImage(13, 9, 0xFFFFFF);
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 13; ++x)
            image.at(x, y) = (x + y) % 3 == 0 ? 0xFF0000 : (x * y) % 4 == 1 ? 0x00FF00 : 0x0000FF;
    std::vector<uint8_t> rgba, cmyk;
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        uint32_t p = image.pixels[i];
        rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), uint8_t(i * 29)});
        cmyk.insert(cmyk.end(), {uint8_t(255 - (p >> 16)), uint8_t(255 - (p >> 8)), uint8_t(255 - p), uint8_t(i * 7)});
    }
    GifLayout interlaced, transparent, offset;
    interlaced.interlaced = true;
    transparent.transparent = 0x00FF00;
    offset.screenWidth = 20;
    offset.screenHeight = 12;
    offset.left = 3;
    offset.top = 2;
    const struct {
        const char* name;
        std::string bytes;
    } seeds[] = {
        {"rgb.png", pngOf(image)},
        {"rgba.png", pngOf(13, 9, rgba)},
        {"baseline.jpg", jpegOf(image, kJpegBaseline)},
        {"progressive.jpg", jpegOf(image, kJpegProgressive)},
        {"gray.jpg", jpegOf(image, kJpegGray)},
        {"adobe-cmyk.jpg", cmykJpegOf(13, 9, cmyk, false, true)},
        {"adobe-ycck.jpg", cmykJpegOf(13, 9, cmyk, true, true)},
        {"plain-cmyk.jpg", cmykJpegOf(13, 9, cmyk, false, false)},
        {"plain.gif", gifOf(image)},
        {"interlaced.gif", gifOf(image, interlaced)},
        {"transparent.gif", gifOf(image, transparent)},
        {"offset.gif", gifOf(image, offset)},
        {"lossy.webp", webpOf(image, false)},
        {"lossless.webp", webpOf(image, true)},
    };
    for (const auto& seed : seeds) {
        if (seed.bytes.empty() || !writeSeed(dir, seed.name, seed.bytes) ||
            !writeSeed(dir, std::string("cut-") + seed.name, cut(seed.bytes, seed.bytes.size() * 2 / 3))) {
            std::fprintf(stderr, "make_picture_seeds: cannot write %s/%s\n", dir.c_str(), seed.name);
            return 1;
        }
    }
    // Sizes over the limit (PNG, GIF) and at it (WebP), where each kind keeps its size.
    std::string wide = pngOf(image);
    wide[16] = wide[17] = '\x7F';
    std::string tall = gifOf(image);
    tall[8] = tall[9] = '\xFF';
    std::string webp = webpOf(image, true);
    webp[21] = webp[22] = webp[23] = webp[24] = '\xFF';
    if (!writeSeed(dir, "wide.png", wide) || !writeSeed(dir, "tall.gif", tall) || !writeSeed(dir, "big.webp", webp)) {
        std::fprintf(stderr, "make_picture_seeds: cannot write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
