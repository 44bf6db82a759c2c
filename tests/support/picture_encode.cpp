// picture_encode.cpp - libpng, libjpeg, giflib and libwebp as encoders.
#include "tests/support/picture_encode.h"

#include <cstdio>
#include <cstring>
#include <map>

#include <gif_lib.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/encode.h>

namespace {

// Unpacks each 0x00RRGGBB pixel to the bytes R, G, B, with no padding between rows, as both the
// JPEG and WebP callers expect.
std::vector<uint8_t> rgbOf(const RgbImage& image) {
    std::vector<uint8_t> rgb;
    rgb.reserve(image.pixels.size() * 3);
    for (uint32_t p : image.pixels) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    return rgb;
}

// The common path of all JPEG kinds. The samples are packed rows of width * components bytes in
// the colour space `in`, which libjpeg converts to `coded`. The standard error manager ends the
// process on a fatal error, so no failure is returned.
std::string jpegWith(int width, int height, int components, J_COLOR_SPACE in, J_COLOR_SPACE coded, bool progressive,
                     bool adobe, int quality, const std::vector<uint8_t>& samples) {
    jpeg_compress_struct info;
    jpeg_error_mgr errors;
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = JDIMENSION(width);
    info.image_height = JDIMENSION(height);
    info.input_components = components;
    info.in_color_space = in;
    // The defaults depend on the input colour space, so that is set first, and they would
    // overwrite any setting made earlier.
    jpeg_set_defaults(&info);
    jpeg_set_colorspace(&info, coded);
    jpeg_set_quality(&info, quality, TRUE);
    if (progressive) jpeg_simple_progression(&info);
    // jpeg_set_colorspace chooses this flag itself, so the caller's choice must come after it.
    info.write_Adobe_marker = adobe ? TRUE : FALSE;
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // With width 10 and 4 components, row 2 starts at sample 80. The cast is needed because
        // libjpeg's row type is not const, though the encoder only reads it.
        JSAMPROW row = const_cast<JSAMPROW>(&samples[size_t(info.next_scanline) * size_t(width) * size_t(components)]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::string out(reinterpret_cast<char*>(bytes), size);
    // jpeg_mem_dest allocated the buffer with malloc and leaves it to the caller, so it is freed
    // once copied.
    std::free(bytes);
    return out;
}

int appendGif(GifFileType* gif, const GifByteType* data, int n) {
    static_cast<std::string*>(gif->UserData)->append(reinterpret_cast<const char*>(data), size_t(n));
    return n;
}

}  // namespace

std::string pngOf(int width, int height, const std::vector<uint8_t>& rgba) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only finds the size needed; the second one writes. A row stride of
    // 0 means tightly packed rows.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return "";
    std::string out(size, '\0');
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, rgba.data(), 0, nullptr)) return "";
    out.resize(size);
    return out;
}

std::string pngOf(const RgbImage& image) {
    std::vector<uint8_t> rgba;
    for (uint32_t p : image.pixels) rgba.insert(rgba.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
    return pngOf(image.width, image.height, rgba);
}

std::string jpegOf(const RgbImage& image, JpegKind kind, int quality) {
    if (kind == kJpegGray) {
        std::vector<uint8_t> gray;
        // The green byte alone serves as the grey level: 0x102030 gives 0x20.
        for (uint32_t p : image.pixels) gray.push_back(uint8_t(p >> 8));
        return jpegWith(image.width, image.height, 1, JCS_GRAYSCALE, JCS_GRAYSCALE, false, false, quality, gray);
    }
    return jpegWith(image.width, image.height, 3, JCS_RGB, JCS_YCbCr, kind == kJpegProgressive, false, quality,
                    rgbOf(image));
}

std::string cmykJpegOf(int width, int height, const std::vector<uint8_t>& samples, bool ycck, bool adobe) {
    // YCCK turns the marker on even when `adobe` is false.
    return jpegWith(width, height, 4, JCS_CMYK, ycck ? JCS_YCCK : JCS_CMYK, false, adobe || ycck, 95, samples);
}

std::string gifOf(const RgbImage& image, const GifLayout& layout) {
    std::map<uint32_t, int> indexOf;
    for (uint32_t p : image.pixels)
        if (!indexOf.count(p)) {
            // The size is taken before indexOf[p] adds the key, so colours are numbered from 0 in
            // order of first appearance.
            int next = int(indexOf.size());
            indexOf[p] = next;
        }
    if (indexOf.size() > 256) return "";
    // A GIF colour table has a power of two entries: 5 colours take 3 bits and a table of 8, and a
    // single colour still takes a table of 2.
    int bits = 1;
    while ((1 << bits) < int(indexOf.size())) ++bits;
    ColorMapObject* map = GifMakeMapObject(1 << bits, nullptr);
    for (const auto& [colour, index] : indexOf)
        map->Colors[index] = {GifByteType(colour >> 16), GifByteType(colour >> 8), GifByteType(colour)};
    std::string out;
    int error = 0;
    // giflib passes its output to appendGif with &out as UserData, so `out` must outlive `gif` and
    // is complete only after EGifCloseFile has written the trailer.
    GifFileType* gif = EGifOpen(&out, appendGif, &error);
    EGifSetGifVersion(gif, true);
    int screenWidth = layout.screenWidth ? layout.screenWidth : image.width;
    int screenHeight = layout.screenHeight ? layout.screenHeight : image.height;
    EGifPutScreenDesc(gif, screenWidth, screenHeight, bits, 0, map);
    if (indexOf.count(layout.transparent)) {
        // The bytes are the transparency flag, a two-byte delay of 0 and the transparent index.
        // The block applies to the image that follows, so it is written before the image
        // descriptor.
        GifByteType control[4] = {1, 0, 0, GifByteType(indexOf[layout.transparent])};
        EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, control);
    }
    EGifPutImageDesc(gif, layout.left, layout.top, image.width, image.height, layout.interlaced, nullptr);
    std::vector<GifPixelType> line(size_t(image.width));
    auto put = [&](int y) {
        for (int x = 0; x < image.width; ++x) line[size_t(x)] = GifPixelType(indexOf[image.at(x, y)]);
        EGifPutLine(gif, line.data(), image.width);
    };
    if (layout.interlaced) {
        // giflib does not reorder lines, so they are supplied in interlaced order: a height of 10
        // gives 0 8, then 4, then 2 6, then 1 3 5 7 9.
        const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int y = starts[pass]; y < image.height; y += steps[pass]) put(y);
    } else {
        for (int y = 0; y < image.height; ++y) put(y);
    }
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

std::string webpOf(const RgbImage& image, bool lossless) {
    std::vector<uint8_t> rgb = rgbOf(image);
    uint8_t* bytes = nullptr;
    size_t size = lossless ? WebPEncodeLosslessRGB(rgb.data(), image.width, image.height, image.width * 3, &bytes)
                           : WebPEncodeRGB(rgb.data(), image.width, image.height, image.width * 3, 90, &bytes);
    std::string out(reinterpret_cast<char*>(bytes), size);
    WebPFree(bytes);
    return out;
}

// A `keep` beyond the end returns all the bytes.
std::string cut(const std::string& bytes, size_t keep) { return bytes.substr(0, keep); }
