// bmp.cpp - LoadImageA for BMP files: our own check of the headers, then
// SDL2's BMP reader for the pixels.
//
// The reader allocates what a header declares before it reads any pixel, so
// every header is checked first against what the file can actually hold.
#include "core.h"
#include "files.h"

#include <SDL.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3 };

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

}  // namespace

const char* bmpStatusText(BmpStatus status) {
    switch (status) {
    case kBmpOk: return "a valid bitmap";
    case kBmpTooShort: return "too short to be a bitmap";
    case kBmpBadMagic: return "not a BMP file (it does not start with \"BM\")";
    case kBmpBadHeaderSize: return "a BMP header of an unknown kind";
    case kBmpBadSize: return "a width or height of zero or below";
    case kBmpTooLarge: return "wider or taller than 16384 pixels";
    case kBmpBadBitCount: return "an unsupported number of bits per pixel";
    case kBmpBadCompression: return "an unsupported compression";
    case kBmpBadPalette: return "more palette colours than its bits per pixel allow";
    case kBmpBadOffset: return "pixel data that starts outside the file";
    case kBmpTruncated: return "cut short: the file holds fewer pixels than its header declares";
    case kBmpDecodeFailed: return "pixel data that cannot be decoded";
    case kBmpRleTooLarge: return "a run-length image of more than 64 million pixels, the most one may declare";
    }
    return "unknown";
}

BmpStatus bmpCheckHeader(const uint8_t* data, size_t size, BmpHeader* out) {
    if (size < 14 + 12) return kBmpTooShort;
    if (data[0] != 'B' || data[1] != 'M') return kBmpBadMagic;
    BmpHeader h = {};
    h.pixelOffset = le32(data + 10);
    h.headerSize = le32(data + 14);
    uint32_t colours = 0;     // palette entries declared; 0: as many as the bit count allows
    uint32_t entryBytes = 4;  // bytes a palette entry takes
    uint32_t maskBytes = 0;   // colour masks that follow a 40-byte header
    if (h.headerSize == 12) {
        // The old core header: 16-bit sizes, no compression.
        h.width = int(le16(data + 18));
        h.height = int(le16(data + 20));
        h.bitCount = int(le16(data + 24));
        h.compression = BiRgb;
        entryBytes = 3;
    } else if (h.headerSize == 40 || h.headerSize == 52 || h.headerSize == 56 || h.headerSize == 64 ||
               h.headerSize == 108 || h.headerSize == 124) {
        if (size < 14 + 40) return kBmpTooShort;
        h.width = int32_t(le32(data + 18));
        h.height = int32_t(le32(data + 22));
        h.bitCount = int(le16(data + 28));
        h.compression = int(le32(data + 30));
        colours = le32(data + 46);
        // 64 bytes is the OS/2 2 header, whose compressions 3 and 4 mean
        // something else than on Windows.
        if (h.headerSize == 64 && h.compression >= BiBitfields) return kBmpBadCompression;
        if (h.headerSize == 40 && h.compression == BiBitfields) maskBytes = 12;
    } else {
        return kBmpBadHeaderSize;
    }
    if (size < 14 + uint64_t(h.headerSize) + maskBytes) return kBmpTooShort;
    if (h.width <= 0 || h.height == 0 || h.height == INT32_MIN) return kBmpBadSize;
    int64_t rows = h.height < 0 ? -int64_t(h.height) : h.height;
    if (h.width > kMaxImageSide || rows > kMaxImageSide) return kBmpTooLarge;
    switch (h.bitCount) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 24:
    case 32: break;
    default: return kBmpBadBitCount;
    }
    switch (h.compression) {
    case BiRgb: break;
    // Run-length images are stored bottom-up by definition.
    case BiRle8:
        if (h.bitCount != 8 || h.height < 0) return kBmpBadCompression;
        break;
    case BiRle4:
        if (h.bitCount != 4 || h.height < 0) return kBmpBadCompression;
        break;
    case BiBitfields:
        if (h.bitCount != 16 && h.bitCount != 32) return kBmpBadCompression;
        break;
    default: return kBmpBadCompression;
    }
    uint64_t tableEnd = 14 + uint64_t(h.headerSize) + maskBytes;
    if (h.bitCount <= 8) {
        uint32_t most = 1u << h.bitCount;
        if (colours > most) return kBmpBadPalette;
        tableEnd += uint64_t(colours ? colours : most) * entryBytes;
    }
    if (h.pixelOffset < tableEnd || h.pixelOffset > size) return kBmpBadOffset;
    uint64_t available = size - h.pixelOffset;
    uint64_t pixels = uint64_t(h.width) * uint64_t(rows);
    if (h.compression == BiRle8 || h.compression == BiRle4) {
        // End-of-line and delta codes skip any number of pixels, so a few
        // bytes can declare a whole image: the decoded size is bounded
        // instead, and the smallest valid code stream is an end of bitmap.
        if (pixels > kMaxRunLengthPixels) return kBmpRleTooLarge;
        if (available < 2) return kBmpTruncated;
    } else {
        uint64_t stride = (uint64_t(h.width) * uint64_t(h.bitCount) + 31) / 32 * 4;
        if (available < stride * uint64_t(rows)) return kBmpTruncated;
    }
    if (out) *out = h;
    return kBmpOk;
}

BmpStatus bmpDecode(const uint8_t* data, size_t size, uint32_t** pixelsOut, int* widthOut, int* heightOut) {
    BmpHeader header;
    BmpStatus status = bmpCheckHeader(data, size, &header);
    if (status != kBmpOk) return status;
    // The reader takes sizes as int; no image we accept needs more.
    if (size > size_t(INT32_MAX)) return kBmpTooLarge;
    SDL_RWops* rw = SDL_RWFromConstMem(data, int(size));
    if (!rw) return kBmpDecodeFailed;
    SDL_Surface* image = SDL_LoadBMP_RW(rw, 1);
    if (!image) return kBmpDecodeFailed;
    int width = image->w, height = image->h;
    uint32_t* pixels = new (std::nothrow) uint32_t[size_t(width) * size_t(height)];
    if (!pixels) {
        SDL_FreeSurface(image);
        return kBmpDecodeFailed;
    }
    SDL_Palette* palette = image->format->palette;
    if (palette) {
        // The reader does not check run-length indices against the palette:
        // look them up here, an index past its end reading as black.
        for (int y = 0; y < height; ++y) {
            const uint8_t* row = (const uint8_t*)image->pixels + size_t(y) * size_t(image->pitch);
            for (int x = 0; x < width; ++x) {
                uint8_t i = row[x];
                uint32_t p = 0;
                if (i < palette->ncolors) {
                    const SDL_Color& c = palette->colors[i];
                    p = uint32_t(c.r) << 16 | uint32_t(c.g) << 8 | c.b;
                }
                pixels[size_t(y) * width + x] = p;
            }
        }
    } else if (image->format->BytesPerPixel == 2) {
        // SDL's converter widens some 5-6-5 greens one short (63 becomes
        // 0xFE, so white is not white); SDL_GetRGB takes every channel of
        // every 16-bit format to the full range.
        for (int y = 0; y < height; ++y) {
            const uint16_t* row = (const uint16_t*)((const uint8_t*)image->pixels + size_t(y) * size_t(image->pitch));
            for (int x = 0; x < width; ++x) {
                Uint8 r, g, b;
                SDL_GetRGB(row[x], image->format, &r, &g, &b);
                pixels[size_t(y) * width + x] = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            }
        }
    } else {
        SDL_Surface* rgb = SDL_ConvertSurfaceFormat(image, SDL_PIXELFORMAT_RGB888, 0);
        if (!rgb) {
            delete[] pixels;
            SDL_FreeSurface(image);
            return kBmpDecodeFailed;
        }
        for (int y = 0; y < height; ++y) {
            const uint32_t* row = (const uint32_t*)((const uint8_t*)rgb->pixels + size_t(y) * size_t(rgb->pitch));
            for (int x = 0; x < width; ++x) pixels[size_t(y) * width + x] = row[x] & 0xFFFFFF;
        }
        SDL_FreeSurface(rgb);
    }
    SDL_FreeSurface(image);
    *pixelsOut = pixels;
    *widthOut = width;
    *heightOut = height;
    return kBmpOk;
}

// Read only when it is a regular file (openRegularFile), so that a FIFO or
// a device in the deck's folder cannot hang the presentation.
bool readWholeFile(const char* path, size_t maxBytes, uint8_t** dataOut, size_t* sizeOut) {
    int fd = openRegularFile(path, nullptr);
    if (fd < 0) return false;
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0 || size_t(info.st_size) > maxBytes) {
        close(fd);
        return false;
    }
    size_t size = size_t(info.st_size);
    uint8_t* data = new (std::nothrow) uint8_t[size ? size : 1];
    if (!data) {
        close(fd);
        return false;
    }
    size_t done = 0;
    while (done < size) {
        ssize_t n = read(fd, data + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += size_t(n);
    }
    close(fd);
    *dataOut = data;
    *sizeOut = done;  // a file that shrank while read is taken as it was read
    return true;
}

HANDLE WINAPI LoadImageA(HINSTANCE, LPCSTR name, UINT type, int width, int height, UINT flags) {
    // Natural size from a file is all we offer.
    if (!name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || width != 0 || height != 0) return nullptr;
    uint8_t* data;
    size_t size;
    if (!readWholeFile(name, kMaxBmpFile, &data, &size)) return nullptr;
    uint32_t* pixels;
    int w, h;
    BmpStatus status = bmpDecode(data, size, &pixels, &w, &h);
    delete[] data;
    if (status != kBmpOk) return nullptr;
    return gdiCreateBitmapFromPixels(pixels, w, h);
}

bool bmpFileSize(const char* path, int* width, int* height) {
    uint8_t* data;
    size_t size;
    if (!readWholeFile(path, kMaxBmpFile, &data, &size)) return false;
    BmpHeader header;
    BmpStatus status = bmpCheckHeader(data, size, &header);
    delete[] data;
    if (status != kBmpOk) return false;
    *width = header.width;
    *height = header.height < 0 ? -header.height : header.height;
    return true;
}
