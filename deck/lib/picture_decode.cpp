// picture_decode.cpp - decodeRgba: libpng, libjpeg, giflib and libwebp, each
// asked for the header's size first and refused when it is not the peek's.
#include "deck/lib/picture_decode.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <gif_lib.h>
#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <webp/decode.h>

const char* const kPictureCutShort = "the file ends before its picture does: it is cut short";

namespace {

// The library's own reading of the size against the peek's: a decoder that
// finds another size than the one checked is not let allocate it.
std::string sizeAgrees(const PicturePeek& peek, uint32_t width, uint32_t height) {
    if (width == peek.width && height == peek.height) return "";
    return "its " + std::string(pictureKindName(peek.kind)) + " headers disagree about its size (" +
           std::to_string(peek.width) + " x " + std::to_string(peek.height) + " or " + std::to_string(width) + " x " +
           std::to_string(height) + ")";
}

void allocate(const PicturePeek& peek, RgbaPicture* out) {
    out->width = int(peek.width);
    out->height = int(peek.height);
    out->pixels.reset(new uint8_t[size_t(peek.width) * peek.height * 4]);
}

// ---- PNG ----------------------------------------------------------------------

std::string decodePng(const uint8_t* data, size_t size, const PicturePeek& peek, RgbaPicture* out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // On failure libpng has freed what it holds; `message` stays.
    auto failed = [&] {
        std::string why = image.message;
        return why == "read beyond end of data" ? std::string(kPictureCutShort) : why;
    };
    if (!png_image_begin_read_from_memory(&image, data, size)) return failed();
    if (std::string why = sizeAgrees(peek, image.width, image.height); !why.empty()) {
        png_image_free(&image);
        return why;
    }
    image.format = PNG_FORMAT_RGBA;
    // 16-bit samples without gamma taken as sRGB, as viewers take them,
    // rather than as linear light.
    image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    try {
        allocate(peek, out);
    } catch (...) {
        png_image_free(&image);
        throw;
    }
    if (!png_image_finish_read(&image, nullptr, out->pixels.get(), png_int_32(peek.width * 4), nullptr))
        return failed();
    return "";
}

// ---- JPEG ---------------------------------------------------------------------

struct JpegRun {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    jpeg_progress_mgr progress;
    std::jmp_buf jump;
    char why[JMSG_LENGTH_MAX + 64];
    // The file ended before its end marker: libjpeg goes on as if it were
    // there.
    bool endMissing;
    bool multipleScans;  // progressive, or components in scans of their own
};

JpegRun* runOf(j_common_ptr info) { return reinterpret_cast<JpegRun*>(info); }

[[noreturn]] void jpegFail(j_common_ptr info) {
    JpegRun* run = runOf(info);
    if (!run->why[0] && run->endMissing) std::snprintf(run->why, sizeof run->why, "%s", kPictureCutShort);
    if (!run->why[0]) (*info->err->format_message)(info, run->why);
    std::longjmp(run->jump, 1);
}

// Warnings that lose no pixel pass; every other one means damaged or
// missing data, and the picture would be shown with grey or smeared parts.
// The end of the file alone is held until the decoder says whether data
// was missing (it then runs into the end as into a marker); a file that
// lacks its end marker and nothing else is read.
void jpegMessage(j_common_ptr info, int level) {
    if (level >= 0) return;
    int code = info->err->msg_code;
    if (code == JWRN_EXTRANEOUS_DATA || code == JWRN_JFIF_MAJOR || code == JWRN_NOT_SEQUENTIAL ||
        code == JWRN_BOGUS_ICC || code == JWRN_TOO_MUCH_DATA) {
        ++info->err->num_warnings;
        return;
    }
    if (code == JWRN_JPEG_EOF) {
        runOf(info)->endMissing = true;
        return;
    }
    jpegFail(info);
}

void jpegProgress(j_common_ptr info) {
    JpegRun* run = runOf(info);
    if (run->info.input_scan_number <= kMaxJpegScans) return;
    std::snprintf(run->why, sizeof run->why, "it has more than the %d scans this command reads", kMaxJpegScans);
    jpegFail(info);
}

// The header; false with run->why. No object with a destructor lives
// between a setjmp and its longjmp.
bool jpegHeader(JpegRun* run, const uint8_t* data, size_t size) {
    if (setjmp(run->jump)) return false;
    jpeg_create_decompress(&run->info);
    run->info.progress = &run->progress;
    jpeg_mem_src(&run->info, data, (unsigned long)size);
    jpeg_read_header(&run->info, TRUE);
    run->multipleScans = jpeg_has_multiple_scans(&run->info);
    return true;
}

// The picture's rows, four bytes a pixel, into `pixels`.
bool jpegRows(JpegRun* run, uint8_t* pixels) {
    if (setjmp(run->jump)) return false;
    jpeg_start_decompress(&run->info);
    while (run->info.output_scanline < run->info.output_height) {
        JSAMPROW row = pixels + size_t(run->info.output_scanline) * run->info.output_width * 4;
        jpeg_read_scanlines(&run->info, &row, 1);
    }
    jpeg_finish_decompress(&run->info);
    return true;
}

// CMYK in place into RGBA. Adobe's files (the marker) store every ink
// inverted, 255 for none; others store it as it is.
void cmykToRgba(uint8_t* pixels, size_t count, bool inverted) {
    for (size_t i = 0; i < count; ++i) {
        uint8_t* p = pixels + 4 * i;
        unsigned k = inverted ? p[3] : 255u - p[3];
        for (int c = 0; c < 3; ++c) {
            unsigned ink = inverted ? p[c] : 255u - p[c];
            p[c] = uint8_t((ink * k + 127) / 255);
        }
        p[3] = 255;
    }
}

std::string decodeJpeg(const uint8_t* data, size_t size, const PicturePeek& peek, RgbaPicture* out) {
    JpegRun run;
    std::memset(&run, 0, sizeof run);
    run.info.err = jpeg_std_error(&run.errors);
    run.errors.error_exit = jpegFail;
    run.errors.emit_message = jpegMessage;
    run.progress.progress_monitor = jpegProgress;
    // The callbacks find the run from the decompressor, its first member.
    static_assert(offsetof(JpegRun, info) == 0);
    std::string why;
    if (jpegHeader(&run, data, size)) {
        why = sizeAgrees(peek, run.info.image_width, run.info.image_height);
        bool cmyk = run.info.jpeg_color_space == JCS_CMYK || run.info.jpeg_color_space == JCS_YCCK;
        run.info.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
        if (why.empty()) {
            try {
                allocate(peek, out);
            } catch (...) {
                jpeg_destroy_decompress(&run.info);
                throw;
            }
            if (!jpegRows(&run, out->pixels.get())) {
                why = run.why;
            } else if (run.endMissing && run.multipleScans) {
                // Scans after the last one read may be missing: the picture
                // would come out blurred or in the wrong colours.
                why = kPictureCutShort;
            } else if (cmyk) {
                cmykToRgba(out->pixels.get(), size_t(peek.width) * peek.height, run.info.saw_Adobe_marker);
            }
        }
    } else {
        why = run.why;
    }
    jpeg_destroy_decompress(&run.info);
    return why;
}

// ---- GIF ----------------------------------------------------------------------

struct GifSource {
    const uint8_t* data;
    size_t size, at;
};

int gifRead(GifFileType* gif, GifByteType* into, int wanted) {
    GifSource* source = static_cast<GifSource*>(gif->UserData);
    size_t n = std::min(size_t(wanted < 0 ? 0 : wanted), source->size - source->at);
    std::memcpy(into, source->data + source->at, n);
    source->at += n;
    return int(n);
}

std::string gifProblem(int error) {
    if (error == D_GIF_ERR_READ_FAILED || error == D_GIF_ERR_EOF_TOO_SOON) return kPictureCutShort;
    const char* text = GifErrorString(error);
    return text ? text : "its GIF data cannot be decoded";
}

// The first image on the screen; its transparent colour (from the graphic
// control extension before it) and the rest of the screen are transparent.
std::string gifImage(GifFileType* gif, const PicturePeek& peek, int transparent, RgbaPicture* out) {
    const GifImageDesc& image = gif->Image;
    if (image.Left < 0 || image.Top < 0 || image.Width <= 0 || image.Height <= 0) return "its GIF image has no pixels";
    uint32_t width = std::max(uint32_t(gif->SWidth), uint32_t(image.Left + image.Width));
    uint32_t height = std::max(uint32_t(gif->SHeight), uint32_t(image.Top + image.Height));
    if (std::string why = sizeAgrees(peek, width, height); !why.empty()) return why;
    const ColorMapObject* map = image.ColorMap ? image.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return "its GIF image has no colour table";
    allocate(peek, out);
    std::vector<GifPixelType> line(size_t(image.Width));
    // Interlaced rows come in four passes: every 8th from 0, every 8th
    // from 4, every 4th from 2, every 2nd from 1.
    const int starts[4] = {0, 4, 2, 1}, steps[4] = {8, 8, 4, 2};
    int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass)
        for (int y = image.Interlace ? starts[pass] : 0; y < image.Height; y += image.Interlace ? steps[pass] : 1) {
            if (DGifGetLine(gif, line.data(), image.Width) == GIF_ERROR) return gifProblem(gif->Error);
            uint8_t* row = &out->pixels[(size_t(image.Top + y) * width + size_t(image.Left)) * 4];
            for (int x = 0; x < image.Width; ++x) {
                int index = line[size_t(x)];
                uint8_t* p = row + 4 * x;
                // An index past the table's end: black, as viewers show it.
                GifColorType colour = index < map->ColorCount ? map->Colors[index] : GifColorType{0, 0, 0};
                p[0] = colour.Red;
                p[1] = colour.Green;
                p[2] = colour.Blue;
                p[3] = index == transparent ? 0 : 255;
            }
        }
    // The screen around the image, once it is whole.
    uint8_t* pixels = out->pixels.get();
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(y) * width * 4;
        if (y < uint32_t(image.Top) || y >= uint32_t(image.Top + image.Height)) {
            std::memset(row, 0, size_t(width) * 4);
            continue;
        }
        std::memset(row, 0, size_t(image.Left) * 4);
        std::memset(row + size_t(image.Left + image.Width) * 4, 0,
                    size_t(width - uint32_t(image.Left + image.Width)) * 4);
    }
    return "";
}

std::string gifRecords(GifFileType* gif, const PicturePeek& peek, RgbaPicture* out) {
    int transparent = -1;
    for (;;) {
        GifRecordType type;
        if (DGifGetRecordType(gif, &type) == GIF_ERROR) return gifProblem(gif->Error);
        if (type == IMAGE_DESC_RECORD_TYPE) {
            if (DGifGetImageDesc(gif) == GIF_ERROR) return gifProblem(gif->Error);
            return gifImage(gif, peek, transparent, out);
        }
        if (type == EXTENSION_RECORD_TYPE) {
            int code;
            GifByteType* block;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return gifProblem(gif->Error);
            // Graphic control: a length of 4, flags (bit 0: a transparent
            // colour), the delay, the colour.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) transparent = block[1] & 1 ? block[4] : -1;
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return gifProblem(gif->Error);
        } else {
            return "its GIF data ends before its first image";
        }
    }
}

std::string decodeGif(const uint8_t* data, size_t size, const PicturePeek& peek, RgbaPicture* out) {
    GifSource source = {data, size, 0};
    int error = 0;
    GifFileType* gif = DGifOpen(&source, gifRead, &error);
    if (!gif) return gifProblem(error);
    std::string why;
    try {
        why = gifRecords(gif, peek, out);
    } catch (...) {
        DGifCloseFile(gif, &error);
        throw;
    }
    DGifCloseFile(gif, &error);
    return why;
}

// ---- WebP ---------------------------------------------------------------------

std::string webpProblem(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_NOT_ENOUGH_DATA: return kPictureCutShort;
    case VP8_STATUS_OUT_OF_MEMORY: throw std::bad_alloc();
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "it uses a WebP feature that cannot be decoded";
    default: return "its WebP data cannot be decoded";
    }
}

std::string decodeWebp(const uint8_t* data, size_t size, const PicturePeek& peek, RgbaPicture* out) {
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config)) return "the WebP decoder cannot start";
    if (VP8StatusCode status = WebPGetFeatures(data, size, &config.input); status != VP8_STATUS_OK)
        return webpProblem(status);
    if (config.input.has_animation) return "it is an animated WebP picture, which this command does not read";
    if (std::string why = sizeAgrees(peek, uint32_t(config.input.width), uint32_t(config.input.height)); !why.empty())
        return why;
    allocate(peek, out);
    config.output.colorspace = MODE_RGBA;
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = out->pixels.get();
    config.output.u.RGBA.stride = int(peek.width * 4);
    config.output.u.RGBA.size = size_t(peek.width) * peek.height * 4;
    VP8StatusCode status = WebPDecode(data, size, &config);
    WebPFreeDecBuffer(&config.output);
    return status == VP8_STATUS_OK ? "" : webpProblem(status);
}

}  // namespace

std::string decodeRgba(const uint8_t* data, size_t size, const PicturePeek& peek, RgbaPicture* out) {
    switch (peek.kind) {
    case kPicturePng: return decodePng(data, size, peek, out);
    case kPictureJpeg: return decodeJpeg(data, size, peek, out);
    case kPictureGif: return decodeGif(data, size, peek, out);
    case kPictureWebp: return decodeWebp(data, size, peek, out);
    case kPictureBmp:
    case kPictureNone: break;
    }
    return "it is no PNG, JPEG, GIF or WebP file";
}
