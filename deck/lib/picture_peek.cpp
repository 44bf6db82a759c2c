// picture_peek.cpp - peekPicture: the size each kind's header declares, found
// the way its decoder finds it.
#include "deck/lib/picture_peek.h"

#include <cstring>

namespace {

uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }
uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t be32(const uint8_t* p) { return be16(p) << 16 | be16(p + 2); }
uint32_t le24(const uint8_t* p) { return le16(p) | uint32_t(p[2]) << 16; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

bool startsWith(const uint8_t* data, size_t size, const char* magic, size_t n, size_t at = 0) {
    return size >= at + n && std::memcmp(data + at, magic, n) == 0;
}

PeekStatus sized(PicturePeek* peek, uint32_t width, uint32_t height) {
    peek->width = width;
    peek->height = height;
    if (width == 0 || height == 0) return kPeekNoPixels;
    if (width > uint32_t(kMaxPictureSide) || height > uint32_t(kMaxPictureSide)) return kPeekTooLarge;
    return kPeekOk;
}

// The signature, then IHDR, which must come first: width and height.
PeekStatus peekPng(const uint8_t* data, size_t size, PicturePeek* peek) {
    if (size < 24 || be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return kPeekNoSize;
    return sized(peek, be32(data + 16), be32(data + 20));
}

// Markers up to the first start of frame, which the decoder takes: fill
// bytes and stray bytes between segments are skipped as it skips them.
PeekStatus peekJpeg(const uint8_t* data, size_t size, PicturePeek* peek) {
    size_t at = 2;
    for (;;) {
        while (at < size && data[at] != 0xFF) ++at;
        while (at < size && data[at] == 0xFF) ++at;
        if (at >= size) return kPeekNoSize;
        uint8_t marker = data[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        // Another start of image, an end of image or a scan before any frame.
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA) return kPeekNoSize;
        if (size - at < 2) return kPeekNoSize;
        uint32_t length = be16(data + at);
        bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Length, precision, height, width.
            if (length < 8 || size - at < 7) return kPeekNoSize;
            return sized(peek, be16(data + at + 5), be16(data + at + 3));
        }
        at += length < 2 ? 2 : length;
    }
}

// Sub-blocks of data up to their empty terminator; false when the file
// ends first.
bool skipSubBlocks(const uint8_t* data, size_t size, size_t* at) {
    while (*at < size) {
        uint8_t length = data[(*at)++];
        if (length == 0) return true;
        if (size - *at < length) return false;
        *at += length;
    }
    return false;
}

// The logical screen, then blocks up to the first image: the picture is
// that image on the screen, and the screen grows to hold an image that
// reaches past it.
PeekStatus peekGif(const uint8_t* data, size_t size, PicturePeek* peek) {
    if (size < 13) return kPeekNoSize;
    uint32_t width = le16(data + 6), height = le16(data + 8);
    size_t at = 13;
    if (data[10] & 0x80) at += 3 * (size_t(2) << (data[10] & 7));
    for (;;) {
        if (at >= size) return kPeekNoSize;
        uint8_t block = data[at++];
        if (block == 0x21) {
            if (at >= size) return kPeekNoSize;
            ++at;  // the extension's label
            if (!skipSubBlocks(data, size, &at)) return kPeekNoSize;
        } else if (block == 0x2C) {
            if (size - at < 9) return kPeekNoSize;
            uint32_t left = le16(data + at), top = le16(data + at + 2);
            uint32_t w = le16(data + at + 4), h = le16(data + at + 6);
            if (w == 0 || h == 0) return sized(peek, w, h);
            if (left + w > width) width = left + w;
            if (top + h > height) height = top + h;
            return sized(peek, width, height);
        } else {
            // The trailer before any image, or no block at all.
            return kPeekNoSize;
        }
    }
}

// RIFF's WEBP form: its first chunk is the picture (VP8, VP8L) or the
// extended header (VP8X) with the canvas's size.
PeekStatus peekWebp(const uint8_t* data, size_t size, PicturePeek* peek) {
    if (size < 20) return kPeekNoSize;
    const uint8_t* chunk = data + 12;
    const uint8_t* payload = data + 20;
    size_t left = size - 20;
    if (std::memcmp(chunk, "VP8 ", 4) == 0) {
        // A key frame's tag, its start code, then 14 bits each.
        if (left < 10 || (payload[0] & 1) || std::memcmp(payload + 3, "\x9D\x01\x2A", 3) != 0) return kPeekNoSize;
        return sized(peek, le16(payload + 6) & 0x3FFF, le16(payload + 8) & 0x3FFF);
    }
    if (std::memcmp(chunk, "VP8L", 4) == 0) {
        if (left < 5 || payload[0] != 0x2F) return kPeekNoSize;
        uint32_t bits = le32(payload + 1);
        return sized(peek, (bits & 0x3FFF) + 1, (bits >> 14 & 0x3FFF) + 1);
    }
    if (std::memcmp(chunk, "VP8X", 4) == 0) {
        if (left < 10) return kPeekNoSize;
        return sized(peek, le24(payload + 4) + 1, le24(payload + 7) + 1);
    }
    return kPeekNoSize;
}

PeekStatus peekBmp(const uint8_t* data, size_t size, PicturePeek* peek) {
    BmpHeader header;
    peek->bmpStatus = bmpCheckHeader(data, size, &header);
    if (peek->bmpStatus != kBmpOk) return kPeekBmpRefused;
    return sized(peek, uint32_t(header.width), uint32_t(header.height < 0 ? -int64_t(header.height) : header.height));
}

// Kinds that other programs read and this one does not, by their
// signatures, so that the refusal can name them.
const char* otherKind(const uint8_t* data, size_t size) {
    auto starts = [&](const char* magic, size_t n, size_t at = 0) { return startsWith(data, size, magic, n, at); };
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "a TIFF picture";
    if (starts("gimp xcf", 8)) return "a GIMP picture (XCF)";
    if (starts("/* XPM */", 9)) return "an XPM picture";
    if (starts("<svg", 4) || starts("<?xml", 5)) return "an SVG drawing or other XML";
    if (starts("8BPS", 4)) return "a Photoshop picture (PSD)";
    if (starts("qoif", 4)) return "a QOI picture";
    if (starts("FORM", 4) && (starts("ILBM", 4, 8) || starts("PBM ", 4, 8))) return "an IFF picture (LBM)";
    if (starts("\0\0\1\0", 4)) return "a Windows icon (ICO)";
    if (starts("\0\0\2\0", 4)) return "a Windows cursor (CUR)";
    if (starts("ftyp", 4, 4)) return "an HEIF or AVIF picture, or a video";
    if (starts("\0\0\0\x0CjP  ", 8)) return "a JPEG 2000 picture";
    if (size >= 3 && data[0] == 0x0A && data[1] <= 5 && data[2] == 1) return "a PCX picture";
    if (size >= 3 && data[0] == 'P' && data[1] >= '1' && data[1] <= '7' &&
        (data[2] == ' ' || data[2] == '\t' || data[2] == '\n' || data[2] == '\r'))
        return "a PNM picture (PBM, PGM, PPM or PAM)";
    return nullptr;
}

}  // namespace

PeekStatus peekPicture(const uint8_t* data, size_t size, PicturePeek* peek) {
    *peek = {kPictureNone, 0, 0, nullptr, kBmpOk};
    if (startsWith(data, size, "\x89PNG\r\n\x1A\n", 8)) {
        peek->kind = kPicturePng;
        return peekPng(data, size, peek);
    }
    if (startsWith(data, size, "\xFF\xD8\xFF", 3)) {
        peek->kind = kPictureJpeg;
        return peekJpeg(data, size, peek);
    }
    if (startsWith(data, size, "GIF87a", 6) || startsWith(data, size, "GIF89a", 6)) {
        peek->kind = kPictureGif;
        return peekGif(data, size, peek);
    }
    if (startsWith(data, size, "RIFF", 4) && startsWith(data, size, "WEBP", 4, 8)) {
        peek->kind = kPictureWebp;
        return peekWebp(data, size, peek);
    }
    if (startsWith(data, size, "BM", 2)) {
        peek->kind = kPictureBmp;
        return peekBmp(data, size, peek);
    }
    peek->otherKind = otherKind(data, size);
    return peek->otherKind ? kPeekOtherKind : kPeekUnknownKind;
}

const char* pictureKindName(PictureKind kind) {
    switch (kind) {
    case kPicturePng: return "PNG";
    case kPictureJpeg: return "JPEG";
    case kPictureGif: return "GIF";
    case kPictureWebp: return "WebP";
    case kPictureBmp: return "BMP";
    case kPictureNone: break;
    }
    return "unknown";
}

std::string peekProblem(PeekStatus status, const PicturePeek& peek) {
    const std::string kinds = "PNG, JPEG, GIF, WebP or BMP";
    std::string size = std::to_string(peek.width) + " x " + std::to_string(peek.height) + " pixels";
    switch (status) {
    case kPeekOk: return "";
    case kPeekUnknownKind:
        return "cannot be read as a picture: it is no " + kinds + " file, the kinds this command reads";
    case kPeekOtherKind:
        return "cannot be read as a picture: it is " + std::string(peek.otherKind) + ", and this command reads only " +
               kinds + " files: save it as one of them first";
    case kPeekNoSize:
        return "cannot be read as a picture: its " + std::string(pictureKindName(peek.kind)) +
               " header ends or breaks off before it gives the picture's size";
    case kPeekNoPixels: return "is " + size + ": it holds no pixels";
    case kPeekTooLarge:
        return "is " + size + ", more than the " + std::to_string(kMaxPictureSide) + " a side this command reads";
    case kPeekBmpRefused: return std::string("cannot be read as a picture: ") + bmpStatusText(peek.bmpStatus);
    }
    return "";
}
