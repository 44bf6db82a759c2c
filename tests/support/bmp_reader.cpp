/*
 * Reads a whole BMP file, decodes it and copies the pixels into an image; a failed read or decode
 * returns the default image, and both buffers are freed here.
 */
#include "tests/support/bmp_reader.h"

#include "platform/core.h"

#include <algorithm>

RgbImage readBmpImage(const std::string& path) {
    RgbImage image;
    uint8_t* data;
    size_t size;
    if (!readWholeFile(path.c_str(), size_t(1) << 30, &data, &size)) return image;
    uint32_t* pixels;
    int width, height;
    if (bmpDecode(data, size, &pixels, &width, &height) == kBmpOk) {
        image = makeImage(width, height, 0);
        std::copy(pixels, pixels + size_t(width) * size_t(height), image.pixels.begin());
        delete[] pixels;
    }
    delete[] data;
    return image;
}
