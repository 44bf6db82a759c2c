// picture_command.cpp - marvido-deck picture: a PNG, JPEG, GIF, WebP or BMP
// file as a bottom-up 24-bit BMP of the deck's size, sharp or degraded the way a
// gaze-contingent slide pairs it with its sharp self.
//
// The geometry (fit or fill) comes first and is the same for every option,
// so that a sharp picture and its degraded companion line up pixel for
// pixel; the degradations then apply in the order blur, mosaic, grey,
// contrast.
#include "deck/lib/commands.h"

#include "deck/bmp_writer/bmp_writer.h"
#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"
#include "deck/lib/file_checks.h"
#include "deck/lib/picture_decode.h"
#include "deck/lib/picture_peek.h"
#include "platform/core.h"
#include "slides/talk.h"

#include <stb_image_resize.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Largest picture file read (the largest side decoded is kMaxPictureSide).
constexpr size_t kMaxPictureFile = kMaxBmpFile;
constexpr double kMaxBlur = 100;
// picture --levels: how many, and the first blurred level's blur without --blur.
constexpr int kMaxPictureLevels = 8;
constexpr double kFirstLevelBlur = 2;

struct PictureOptions {
    int width, height;  // 0 x 0: the deck's
    std::string deck;   // --deck DIR; "": the folder OUT goes into
    bool fill;
    uint32_t pad;  // 0x00RRGGBB
    double blur;   // Gaussian standard deviation, pixels; 0 for none
    bool gray;
    int mosaic;    // block size; 0 or 1 for none
    int contrast;  // percent; 100 keeps it
    int levels;    // --levels: 0 for one picture
};

// Picks the example for the help from the talk: the first slide that shows
// one picture inside a large window and another outside, without flicker.
std::string helpExample() {
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k) {
            const SlideSpec& row = *slideScript(s, k);
            SlideRoles r = slideRoles(row);
            if (!r.hasWindow || r.flicker || row.windowSize < 100 || !std::strcmp(r.insideA, r.outsideA)) continue;
            std::string inside = r.insideA, outside = r.outsideA;
            std::string sharp = "  marvido-deck picture photo.jpg " + inside;
            std::string soft = "  marvido-deck picture photo.jpg " + outside + " --blur 6";
            return "Example: slide " + slideName(s, k) + " shows " + inside + " inside the gaze window and " + outside +
                   " outside it\n"
                   "(marvido-deck slides lists every slide). From one photograph, in the deck's folder:\n" +
                   sharp + std::string(sharp.size() < 52 ? 52 - sharp.size() : 1, ' ') + "the sharp picture\n" + soft +
                   std::string(soft.size() < 52 ? 52 - soft.size() : 1, ' ') +
                   "its blurred companion\n"
                   "The two line up pixel for pixel: the window shows the sharp picture exactly\n"
                   "where the blurred one is.\n";
        }
    return "";
}

std::string pictureHelp() {
    return "Usage: marvido-deck picture IN OUT.bmp [options]\n"
           "\n"
           "Reads IN, a PNG, JPEG, GIF, WebP or BMP file, and writes OUT as a bottom-up\n"
           "24-bit BMP of the deck's size, the kind every build of the talk shows. IN and\n"
           "OUT may be the same file; OUT is written whole or not at all. A BMP is read as\n"
           "the talk reads it: every kind the talk shows, with any colour masks, and no\n"
           "transparency. Of a GIF the first image is read, of a CMYK JPEG the colours\n"
           "are converted (inverted as Adobe's programs write them where the file has\n"
           "Adobe's marker). Other kinds (TIFF, SVG, ...) are refused: save them as PNG\n"
           "first. So are pictures wider or taller than " +
           std::to_string(kMaxPictureSide) +
           " pixels, refused from\n"
           "their headers before anything is decoded, and files that are cut short or\n"
           "damaged, which would show grey or smeared parts.\n"
           "\n"
           "  --deck DIR          the deck the picture is for (default: the folder OUT goes\n"
           "                      into)\n"
           "  --size WxH          the picture's size (default: the deck's, as its talk.toml\n"
           "                      gives it or its overview picture has it, else " +
           sizeArgument(kDefaultDeckWidth, kDefaultDeckHeight) +
           ")\n"
           "  --fit               the whole picture, its aspect ratio kept, padded (default)\n"
           "  --fill              the whole screen covered, its aspect ratio kept, cropped\n"
           "                      evenly on both sides\n"
           "  --pad RRGGBB        the padding's colour, also under transparent parts\n"
           "                      (default ffffff, white)\n"
           "\n"
           "The degraded companions of a sharp picture, for outside the gaze window; they\n"
           "combine, and apply in this order:\n"
           "  --blur RADIUS       Gaussian blur of RADIUS pixels' standard deviation (0.1 to 100)\n"
           "  --mosaic SIZE       blocks of SIZE x SIZE pixels in their mean colour (2 to 1000)\n"
           "  --gray              grey: each pixel its luminance\n"
           "  --contrast PERCENT  contrast around mid-grey: 100 keeps it, 50 halves it, 0 is flat\n"
           "                      grey, 200 doubles it (0 to 1000)\n"
           "\n"
           "The levels of a foveated slide (a talk file's levels), in one step:\n"
           "  --levels N          writes N pictures, 2 to 8, OUT without its .bmp then -1.bmp,\n"
           "                      -2.bmp, ...: level 1 sharp, level 2 blurred by RADIUS (--blur,\n"
           "                      default 2) and each level after it twice as much as the one\n"
           "                      before (street.bmp --levels 3: street-1.bmp sharp,\n"
           "                      street-2.bmp blurred by 2, street-3.bmp by 4); --mosaic,\n"
           "                      --gray and --contrast apply to the blurred levels. Each is\n"
           "                      written whole; when one cannot be, the levels written\n"
           "                      before it are removed again\n"
           "\n" +
           helpExample();
}

bool parseColour(const char* text, uint32_t* colour) {
    if (!text) return false;
    if (*text == '#') ++text;
    if (std::strlen(text) != 6) return false;
    uint32_t v = 0;
    for (const char* p = text; *p; ++p) {
        int d = *p >= '0' && *p <= '9'   ? *p - '0'
                : *p >= 'a' && *p <= 'f' ? *p - 'a' + 10
                : *p >= 'A' && *p <= 'F' ? *p - 'A' + 10
                                         : -1;
        if (d < 0) return false;
        v = v << 4 | uint32_t(d);
    }
    *colour = v;
    return true;
}

// Three bytes a pixel, R G B, rows top first.
struct Rgb {
    int width = 0, height = 0;
    std::vector<uint8_t> bytes;
};

// RGBA over the padding colour: its transparent parts take the pad.
void composite(const RgbaPicture& rgba, uint32_t pad, Rgb* out) {
    out->width = rgba.width;
    out->height = rgba.height;
    out->bytes.resize(size_t(rgba.width) * size_t(rgba.height) * 3);
    double padRgb[3] = {double(pad >> 16 & 0xFF), double(pad >> 8 & 0xFF), double(pad & 0xFF)};
    for (size_t i = 0; i < size_t(rgba.width) * size_t(rgba.height); ++i) {
        const uint8_t* p = &rgba.pixels[4 * i];
        double a = p[3] / 255.0;
        for (int c = 0; c < 3; ++c)
            out->bytes[3 * i + size_t(c)] = uint8_t(std::lround(p[c] * a + padRgb[c] * (1 - a)));
    }
}

// A BMP file decoded as the talk decodes it, colour masks and all. The talk
// shows no alpha, so no padding shows through.
bool decodeBitmap(const std::string& path, const uint8_t* data, size_t size, Rgb* out, std::string* error) {
    uint32_t* pixels;
    int width, height;
    BmpStatus status = bmpDecode(data, size, &pixels, &width, &height);
    if (status != kBmpOk) {
        *error = path + " cannot be read as a picture: " + bmpStatusText(status);
        return false;
    }
    out->width = width;
    out->height = height;
    try {
        out->bytes.resize(size_t(width) * size_t(height) * 3);
    } catch (...) {
        delete[] pixels;
        throw;
    }
    for (size_t i = 0; i < size_t(width) * size_t(height); ++i) {
        out->bytes[3 * i] = uint8_t(pixels[i] >> 16);
        out->bytes[3 * i + 1] = uint8_t(pixels[i] >> 8);
        out->bytes[3 * i + 2] = uint8_t(pixels[i]);
    }
    delete[] pixels;
    return true;
}

// The file's picture over the padding colour; false with a message. Its
// kind and size come from its header before any decoder runs.
bool decodeFile(const std::string& path, const uint8_t* data, size_t size, uint32_t pad, Rgb* out, std::string* error) {
    if (size == 0) {
        *error = path + " is empty: it holds no picture";
        return false;
    }
    PicturePeek peek;
    if (PeekStatus status = peekPicture(data, size, &peek); status != kPeekOk) {
        *error = path + " " + peekProblem(status, peek);
        return false;
    }
    if (peek.kind == kPictureBmp) return decodeBitmap(path, data, size, out, error);
    RgbaPicture rgba;
    if (std::string why = decodeRgba(data, size, peek, &rgba); !why.empty()) {
        *error = path + " cannot be read as a picture: " + why;
        return false;
    }
    composite(rgba, pad, out);
    return true;
}

// The picture of the file at `path`; false with a message.
bool decodePicture(const std::string& path, uint32_t pad, Rgb* out, std::string* error) {
    uint8_t* data;
    size_t size;
    if (std::string why = readInputFile(path, kMaxPictureFile, "the 1.1 GB of the largest bitmap", &data, &size);
        !why.empty()) {
        *error = path + " " + why;
        return false;
    }
    bool decoded;
    try {
        decoded = decodeFile(path, data, size, pad, out, error);
    } catch (...) {
        delete[] data;
        throw;
    }
    delete[] data;
    return decoded;
}

// The picture at the screen's size: fitted inside it and padded, or covering
// it and cropped.
bool placePicture(const Rgb& in, const PictureOptions& o, Rgb* out) {
    out->width = o.width;
    out->height = o.height;
    out->bytes.assign(size_t(o.width) * size_t(o.height) * 3, 0);
    double sx = double(o.width) / in.width, sy = double(o.height) / in.height;
    if (o.fill) {
        // The part of the picture that covers the screen, centred.
        double scale = std::max(sx, sy);
        if (scale == 1) {
            // Only cropped: the pixels as they are (a resampling filter
            // would soften them even at their own size).
            int left = (in.width - o.width) / 2, top = (in.height - o.height) / 2;
            for (int y = 0; y < o.height; ++y)
                std::memcpy(&out->bytes[size_t(y) * size_t(o.width) * 3],
                            &in.bytes[(size_t(y + top) * size_t(in.width) + size_t(left)) * 3], size_t(o.width) * 3);
            return true;
        }
        double u = o.width / scale / in.width, v = o.height / scale / in.height;
        float s0 = float((1 - u) / 2), t0 = float((1 - v) / 2);
        return stbir_resize_region(in.bytes.data(), in.width, in.height, in.width * 3, out->bytes.data(), o.width,
                                   o.height, o.width * 3, STBIR_TYPE_UINT8, 3, STBIR_ALPHA_CHANNEL_NONE, 0,
                                   STBIR_EDGE_CLAMP, STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_FILTER_DEFAULT,
                                   STBIR_COLORSPACE_SRGB, nullptr, s0, t0, s0 + float(u), t0 + float(v)) != 0;
    }
    double scale = std::min(sx, sy);
    int w = std::clamp(int(std::lround(in.width * scale)), 1, o.width);
    int h = std::clamp(int(std::lround(in.height * scale)), 1, o.height);
    int left = (o.width - w) / 2, top = (o.height - h) / 2;
    for (size_t i = 0; i < out->bytes.size(); i += 3) {
        out->bytes[i] = uint8_t(o.pad >> 16);
        out->bytes[i + 1] = uint8_t(o.pad >> 8);
        out->bytes[i + 2] = uint8_t(o.pad);
    }
    uint8_t* target = &out->bytes[(size_t(top) * size_t(o.width) + size_t(left)) * 3];
    if (w == in.width && h == in.height) {
        for (int y = 0; y < h; ++y)
            std::memcpy(target + size_t(y) * size_t(o.width) * 3, &in.bytes[size_t(y) * size_t(w) * 3], size_t(w) * 3);
        return true;
    }
    return stbir_resize_uint8_srgb(in.bytes.data(), in.width, in.height, in.width * 3, target, w, h, o.width * 3, 3,
                                   STBIR_ALPHA_CHANNEL_NONE, 0) != 0;
}

// Separable Gaussian of standard deviation sigma, to 3 sigma; edges clamped.
// A line at a time, so that a picture of any size needs only its own bytes.
void blur(Rgb& image, double sigma) {
    int radius = int(std::ceil(3 * sigma));
    std::vector<float> kernel(size_t(2 * radius + 1));
    double sum = 0;
    for (int i = -radius; i <= radius; ++i)
        sum += kernel[size_t(i + radius)] = float(std::exp(-0.5 * i * i / (sigma * sigma)));
    for (float& k : kernel) k = float(k / sum);
    int w = image.width, h = image.height;
    std::vector<float> padded;
    auto pass = [&](bool horizontal) {
        int length = horizontal ? w : h, lines = horizontal ? h : w;
        size_t step = horizontal ? 3 : size_t(w) * 3;
        padded.resize(size_t(length + 2 * radius));
        for (int line = 0; line < lines; ++line) {
            uint8_t* base = &image.bytes[horizontal ? size_t(line) * size_t(w) * 3 : size_t(line) * 3];
            for (int c = 0; c < 3; ++c) {
                for (int i = -radius; i < length + radius; ++i)
                    padded[size_t(i + radius)] = base[size_t(std::clamp(i, 0, length - 1)) * step + size_t(c)];
                for (int i = 0; i < length; ++i) {
                    float v = 0;
                    for (int k = 0; k <= 2 * radius; ++k) v += kernel[size_t(k)] * padded[size_t(i + k)];
                    base[size_t(i) * step + size_t(c)] = uint8_t(std::clamp(std::lround(v), 0L, 255L));
                }
            }
        }
    };
    pass(true);
    pass(false);
}

// Blocks of size x size from the top-left corner, each its mean colour; the
// blocks at the right and bottom edges are what is left.
void mosaic(Rgb& image, int size) {
    for (int by = 0; by < image.height; by += size)
        for (int bx = 0; bx < image.width; bx += size) {
            int x1 = std::min(bx + size, image.width), y1 = std::min(by + size, image.height);
            uint64_t sum[3] = {0, 0, 0};
            for (int y = by; y < y1; ++y)
                for (int x = bx; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        sum[c] += image.bytes[(size_t(y) * size_t(image.width) + size_t(x)) * 3 + size_t(c)];
            uint64_t n = uint64_t(x1 - bx) * uint64_t(y1 - by);
            for (int y = by; y < y1; ++y)
                for (int x = bx; x < x1; ++x)
                    for (int c = 0; c < 3; ++c)
                        image.bytes[(size_t(y) * size_t(image.width) + size_t(x)) * 3 + size_t(c)] =
                            uint8_t((sum[c] + n / 2) / n);
        }
}

// Luminance with the Rec. 601 weights.
void gray(Rgb& image) {
    for (size_t i = 0; i < image.bytes.size(); i += 3) {
        uint8_t* p = &image.bytes[i];
        uint8_t l = uint8_t(std::lround(0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2]));
        p[0] = p[1] = p[2] = l;
    }
}

void contrast(Rgb& image, int percent) {
    for (uint8_t& v : image.bytes) v = uint8_t(std::clamp(std::lround(128 + (v - 128.0) * percent / 100.0), 0L, 255L));
}

// The options into the picture's; -1, or the status of a usage error.
int readPictureOptions(const CommandLine& line, const std::string& help, PictureOptions* o) {
    bool fit = false;
    for (const GivenOption& g : line.options) {
        bool ok = true;
        if (isOption(g, "--size")) ok = parseSize(g.value, kMaxSizeSide, &o->width, &o->height);
        else if (isOption(g, "--deck")) o->deck = g.value;
        else if (isOption(g, "--fit")) fit = true;
        else if (isOption(g, "--fill")) o->fill = true;
        else if (isOption(g, "--pad")) ok = parseColour(g.value, &o->pad);
        else if (isOption(g, "--blur")) ok = parseDecimal(g.value, 0.1, kMaxBlur, &o->blur);
        else if (isOption(g, "--gray") || isOption(g, "--grey")) o->gray = true;
        else if (isOption(g, "--mosaic")) ok = parseWholeNumber(g.value, 2, 1000, &o->mosaic);
        else if (isOption(g, "--contrast")) ok = parseWholeNumber(g.value, 0, 1000, &o->contrast);
        else if (isOption(g, "--levels")) ok = parseWholeNumber(g.value, 2, kMaxPictureLevels, &o->levels);
        if (!ok) return refuseValue(g, help);
    }
    if (o->levels > 0) {
        if (o->blur == 0) o->blur = kFirstLevelBlur;
        double last = o->blur * std::ldexp(1.0, o->levels - 2);
        if (last > kMaxBlur) {
            char text[160];
            std::snprintf(text, sizeof text,
                          "--levels %d blurs its last level by %g pixels, more than the %g a blur may have: give "
                          "fewer levels or a smaller --blur",
                          o->levels, last, kMaxBlur);
            return deckUsageError(text, help);
        }
    }
    if (fit && o->fill) return deckUsageError("--fit and --fill exclude each other", help);
    return -1;
}

// The size of the deck the picture is for: --deck's, else that of the
// folder OUT goes into when it holds a talk the presentation would give;
// false when neither says.
bool deckSizeOf(const std::string& deck, const std::string& out, int* width, int* height) {
    std::string folder = deck;
    if (folder.empty()) {
        std::string ignored;
        folder = fs::path(out).parent_path().string();
        // One character pushed: GCC 12 at -O3 takes an assignment of "." for
        // an overlapping copy.
        if (folder.empty()) folder.push_back('.');
        if (!readDeckTalk(folder, &ignored)) return false;
    }
    return deckPictureSize(folder, width, height, nullptr);
}

// A picture as the talk's BMP: bottom-up, 24 bits.
std::vector<uint8_t> bmpBytes(const Rgb& placed) {
    RgbImage image = makeImage(placed.width, placed.height, 0);
    for (size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] =
            uint32_t(placed.bytes[3 * i]) << 16 | uint32_t(placed.bytes[3 * i + 1]) << 8 | placed.bytes[3 * i + 2];
    return encodeBmp(image, kBmp24);
}

// Level k's file of OUT: "street.bmp" gives "street-2.bmp".
std::string levelName(const std::string& out, int level) {
    std::string stem = out;
    if (stem.size() > 4 && (stem.ends_with(".bmp") || stem.ends_with(".BMP"))) stem.resize(stem.size() - 4);
    return stem + "-" + std::to_string(level) + ".bmp";
}

// picture --levels: each level from the placed picture, the first sharp and
// the others blurred twice as much as the one before; 0, or 1 with a
// message when a level cannot be written (the ones before it removed).
int writeLevels(const std::string& in, const std::string& out, const PictureOptions& o, const Rgb& source,
                const Rgb& placed) {
    std::vector<std::string> written;
    std::string blurs;
    for (int k = 1; k <= o.levels; ++k) {
        Rgb level = placed;
        double sigma = k == 1 ? 0 : o.blur * std::ldexp(1.0, k - 2);
        if (k > 1) {
            blur(level, sigma);
            if (o.mosaic > 1) mosaic(level, o.mosaic);
            if (o.gray) gray(level);
            if (o.contrast != 100) contrast(level, o.contrast);
        }
        const std::string name = levelName(out, k);
        if (!writeOutput(name, bmpBytes(level), "picture")) {
            for (const std::string& w : written) std::remove(w.c_str());
            if (!written.empty())
                std::fprintf(stderr, "marvido-deck picture: the %zu levels written before it were removed again\n",
                             written.size());
            return 1;
        }
        written.push_back(name);
        char text[32];
        std::snprintf(text, sizeof text, "%s%g", k == 1 ? "" : ", ", sigma);
        blurs += text;
    }
    std::printf("Wrote %s to %s: %s of %s pixels, %s, blurred by %s pixels.\n", written.front().c_str(),
                written.back().c_str(), in.c_str(), sizeText(source.width, source.height).c_str(),
                (sizeText(o.width, o.height) + (o.fill ? " filled" : " fitted")).c_str(), blurs.c_str());
    return 0;
}

// The picture read, placed on the deck's screen and degraded; false with
// a message on stderr.
bool makePicture(const std::string& in, const PictureOptions& o, Rgb* source, Rgb* placed) {
    std::string error;
    if (!decodePicture(in, o.pad, source, &error)) {
        commandFailed("picture", error);
        return false;
    }
    if (!placePicture(*source, o, placed)) {
        commandFailed("picture", in + " cannot be scaled to " + sizeText(o.width, o.height));
        return false;
    }
    if (o.blur > 0) blur(*placed, o.blur);
    if (o.mosaic > 1) mosaic(*placed, o.mosaic);
    if (o.gray) gray(*placed);
    if (o.contrast != 100) contrast(*placed, o.contrast);
    return true;
}

}  // namespace

int pictureCommand(int argc, char** argv) {
    const std::vector<OptionSpec> options = {
        {"--size", "the picture's size such as 1920x1080 (1 to 16384 each)"},
        {"--deck", "a folder"},
        {"--fit", ""},
        {"--fill", ""},
        {"--pad", "a colour as six hexadecimal digits RRGGBB, such as 000000"},
        {"--blur", "a radius in pixels, 0.1 to 100"},
        {"--gray", ""},
        {"--grey", ""},
        {"--mosaic", "a block size in pixels, 2 to 1000"},
        {"--contrast", "a percentage, 0 to 1000"},
        {"--levels", "a count of levels from 2 to 8"},
    };
    std::string help = pictureHelp();
    CommandLine line;
    if (int status = readDeckCommandLine(argc, argv, options, 2, help, &line); status >= 0) return status;
    PictureOptions o = {0, 0, "", false, 0xFFFFFF, 0, false, 0, 100, 0};
    if (int status = readPictureOptions(line, help, &o); status >= 0) return status;
    if (line.operands.size() < 2)
        return deckUsageError("picture wants a picture to read and a BMP file to write", help);
    const std::string &in = line.operands[0], &out = line.operands[1];
    // The deck's size is what matters here, not its slides' angles.
    acceptAnglesWithoutViewing(true);
    if (!o.deck.empty() && !openDeckFolder(o.deck, "picture")) return 1;
    for (int k = 1; k <= o.levels; ++k)
        if (!outputWritable(levelName(out, k), "picture")) return 1;
    if (o.levels == 0 && !outputWritable(out, "picture")) return 1;
    if (o.width == 0 && !deckSizeOf(o.deck, out, &o.width, &o.height)) {
        o.width = kDefaultDeckWidth;
        o.height = kDefaultDeckHeight;
    }
    if (o.levels > 0) {
        PictureOptions sharp = o;
        sharp.blur = sharp.mosaic = 0;
        sharp.gray = false;
        sharp.contrast = 100;
        Rgb source, placed;
        if (!makePicture(in, sharp, &source, &placed)) return 1;
        return writeLevels(in, out, o, source, placed);
    }
    Rgb source, placed;
    if (!makePicture(in, o, &source, &placed)) return 1;
    if (!writeOutput(out, bmpBytes(placed), "picture")) return 1;
    std::printf("Wrote %s: %s of %s pixels, %s.\n", out.c_str(), in.c_str(),
                sizeText(source.width, source.height).c_str(),
                (sizeText(o.width, o.height) + (o.fill ? " filled" : " fitted")).c_str());
    return 0;
}
