// make_bmp_seeds.cpp - writes the bitmap fuzzer's seed files: small images in
// every variant the writer knows, and cut or bent copies of them.
//   make_bmp_seeds DIR
#include "deck/bmp_writer/bmp_writer.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::string dir = argv[1];
    RgbImage image = makeImage(13, 7, 0xFFFFFF);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x)
            image.at(x, y) = (x + y) % 3 == 0 ? 0xFF0000 : (x * y) % 4 == 1 ? 0x00FF00 : 0x0000FF;
    const BmpFormat formats[] = {kBmp24,          kBmp24TopDown, kBmp24Core, kBmp32, kBmp32Bitfields,
                                 kBmp16Bitfields, kBmp8,         kBmp8Rle,   kBmp4,  kBmp4Rle};
    int n = 0;
    for (BmpFormat format : formats) {
        std::vector<uint8_t> bytes = encodeBmp(image, format);
        writeFileBytes(dir + "/variant" + std::to_string(n) + ".bmp", bytes);
        // Cut short, and with the width made huge.
        writeFileBytes(dir + "/cut" + std::to_string(n) + ".bmp",
                       std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(bytes.size() * 2 / 3)));
        if (bytes.size() > 26 && format != kBmp24Core) {
            std::vector<uint8_t> wide = bytes;
            wide[21] = 0x7F;
            writeFileBytes(dir + "/wide" + std::to_string(n) + ".bmp", wide);
        }
        ++n;
    }
    RgbImage mono = makeImage(9, 3, 0);
    mono.at(4, 1) = 0xFFFFFF;
    writeFileBytes(dir + "/mono.bmp", encodeBmp(mono, kBmp1));
    return 0;
}
