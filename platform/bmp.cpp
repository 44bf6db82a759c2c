// bmp.cpp - LoadImageA for BMP files: the headers are checked against what
// the file can hold before anything is allocated, and the pixels are later
// decoded in one pass wherever they go, from the file.
//
// Read: the core header (12 bytes), OS/2 2.x headers (16 to 64 bytes, the
// fields they stop short of taken as zero) and the Windows headers (40, 52,
// 56, 108 and 124 bytes); 1, 2, 4 and 8 bits a pixel with a palette, also
// run-length coded at 4 and 8; 16, 24 and 32 bits, and at 16 and 32 any
// colour masks of one run of bits each (BI_BITFIELDS, BI_ALPHABITFIELDS).
#include "core.h"
#include "files.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum { kBiRgb = 0, kBiRle8 = 1, kBiRle4 = 2, kBiBitfields = 3, kBiAlphaBitfields = 6 };

constexpr uint32_t kFileHeaderBytes = 14;

uint32_t le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t le32(const uint8_t* p) { return le16(p) | le16(p + 2) << 16; }

bool isWindowsHeader(uint32_t size) { return size == 40 || size == 52 || size == 56 || size == 108 || size == 124; }

// OS/2 2.x headers end after any of their fields from the bit count on.
bool isOs2Header(uint32_t size) { return size >= 16 && size <= 64 && size % 4 == 0 && !isWindowsHeader(size); }

// A 32-bit field of the info header, zero where the header ends before it.
uint32_t infoField(const uint8_t* info, uint32_t headerSize, uint32_t offset) {
    return offset + 4 <= headerSize ? le32(info + offset) : 0;
}

// Zero, or one run of set bits.
bool isOneRun(uint32_t mask) { return (mask & (mask + (mask & (~mask + 1)))) == 0; }

int lowestBit(uint32_t mask) { return mask ? __builtin_ctz(mask) : 0; }
int bitWidth(uint32_t mask) { return __builtin_popcount(mask); }

// Reads the info header's fields; the colours it declares go to `colours`.
BmpStatus readInfoHeader(const uint8_t* data, size_t size, BmpHeader& h, uint32_t& colours) {
    const uint8_t* info = data + kFileHeaderBytes;
    h.headerSize = le32(info);
    colours = 0;
    if (h.headerSize == 12) {
        // The old core header: 16-bit sizes, no compression, 3-byte entries.
        h.width = int(le16(info + 4));
        h.height = int(le16(info + 6));
        h.bitCount = int(le16(info + 10));
        h.compression = kBiRgb;
        h.entryBytes = 3;
        return kBmpOk;
    }
    if (!isWindowsHeader(h.headerSize) && !isOs2Header(h.headerSize)) return kBmpBadHeaderSize;
    if (size < kFileHeaderBytes + uint64_t(h.headerSize)) return kBmpTooShort;
    h.width = int32_t(le32(info + 4));
    h.height = int32_t(le32(info + 8));
    h.bitCount = int(le16(info + 14));
    h.compression = int(infoField(info, h.headerSize, 16));
    colours = infoField(info, h.headerSize, 32);
    h.entryBytes = 4;
    return kBmpOk;
}

// Whether the compression fits the header and the bit count. Run-length
// images are stored bottom-up by definition; on OS/2 headers compressions 3
// and 4 mean Huffman and 24-bit run-length coding, which are not read.
bool compressionFits(const BmpHeader& h) {
    switch (h.compression) {
    case kBiRgb: return true;
    case kBiRle8: return h.bitCount == 8 && h.height > 0;
    case kBiRle4: return h.bitCount == 4 && h.height > 0;
    case kBiBitfields:
    case kBiAlphaBitfields: return isWindowsHeader(h.headerSize) && (h.bitCount == 16 || h.bitCount == 32);
    }
    return false;
}

// The colour masks of a 16- or 32-bit image, and the bytes of masks that
// follow a 40-byte header.
BmpStatus readMasks(const uint8_t* data, size_t size, BmpHeader& h, uint32_t& maskBytes) {
    maskBytes = 0;
    if (h.compression == kBiRgb) {
        if (h.bitCount == 16) h.masks[0] = 0x7C00, h.masks[1] = 0x03E0, h.masks[2] = 0x001F;
        else h.masks[0] = 0xFF0000, h.masks[1] = 0x00FF00, h.masks[2] = 0x0000FF;
        return kBmpOk;
    }
    const uint8_t* at = data + kFileHeaderBytes + 40;
    if (h.headerSize == 40) maskBytes = h.compression == kBiAlphaBitfields ? 16 : 12;
    if (size < kFileHeaderBytes + uint64_t(h.headerSize) + maskBytes) return kBmpTooShort;
    uint32_t inPixel = h.bitCount == 32 ? 0xFFFFFFFFu : 0xFFFFu, seen = 0;
    for (int c = 0; c < 3; ++c) {
        uint32_t m = le32(at + 4 * c);
        if (!isOneRun(m) || (m & ~inPixel) || (m & seen)) return kBmpBadMasks;
        seen |= m;
        h.masks[c] = m;
    }
    return kBmpOk;
}

// Where the pixels start, and for palette images how much palette there
// is before them. An image whose header leaves the palette's size open
// (count 0) has as many entries as fit, up to what its bits can index: the
// core header has no count, and OS/2 writers store short palettes so.
BmpStatus placePixels(size_t size, uint32_t colours, uint32_t maskBytes, BmpHeader& h) {
    uint64_t headersEnd = kFileHeaderBytes + uint64_t(h.headerSize) + maskBytes;
    if (h.pixelOffset > size) return kBmpOffsetPastEnd;
    if (h.pixelOffset < headersEnd) return kBmpOffsetInHeaders;
    if (h.bitCount > 8) return kBmpOk;
    uint32_t most = 1u << h.bitCount;
    uint64_t room = (h.pixelOffset - headersEnd) / h.entryBytes;
    if (colours > room) return kBmpPaletteOverlap;
    h.paletteOffset = uint32_t(headersEnd);
    h.paletteEntries = colours ? colours : uint32_t(room < most ? room : most);
    return h.paletteEntries ? kBmpOk : kBmpNoPalette;
}

// Whether the file holds the pixels the header declares.
BmpStatus checkPixelBytes(size_t size, const BmpHeader& h) {
    uint64_t available = size - h.pixelOffset;
    uint64_t rows = h.height < 0 ? -int64_t(h.height) : h.height;
    if (h.compression == kBiRle8 || h.compression == kBiRle4) {
        // End-of-line and delta codes skip any number of pixels, so a few
        // bytes can declare a whole image: the decoded size is bounded
        // instead, and the smallest valid code stream is an end of bitmap.
        if (uint64_t(h.width) * rows > kMaxRunLengthPixels) return kBmpRleTooLarge;
        return available < 2 ? kBmpTruncated : kBmpOk;
    }
    uint64_t stride = (uint64_t(h.width) * uint64_t(h.bitCount) + 31) / 32 * 4;
    return available < stride * rows ? kBmpTruncated : kBmpOk;
}

}  // namespace

const char* bmpStatusText(BmpStatus status) {
    switch (status) {
    case kBmpOk: return "a valid bitmap";
    case kBmpTooShort: return "too short: the file ends inside its headers";
    case kBmpBadMagic: return "not a BMP file (it does not start with \"BM\")";
    case kBmpBadHeaderSize: return "a BMP header of a size that no kind of BMP header has";
    case kBmpBadSize: return "a width of zero or below, or a height of zero";
    case kBmpTooLarge: return "wider or taller than 16384 pixels";
    case kBmpBadBitCount: return "an unsupported number of bits per pixel";
    case kBmpBadCompression: return "an unsupported compression, or one that does not fit its bits per pixel";
    case kBmpBadMasks: return "colour masks that are not runs of bits inside the pixel, or that overlap";
    case kBmpBadPalette: return "more palette colours than its bits per pixel allow";
    case kBmpOffsetInHeaders: return "pixel data that starts inside its headers";
    case kBmpOffsetPastEnd: return "pixel data that starts after the end of the file";
    case kBmpPaletteOverlap: return "a palette of more colours than fit before its pixel data";
    case kBmpNoPalette: return "no room for a palette before its pixel data";
    case kBmpTruncated: return "cut short: the file holds fewer pixels than its header declares";
    case kBmpRleTooLarge: return "a run-length image of more than 64 million pixels, the most one may declare";
    case kBmpIndexPastPalette: return "a pixel whose colour index lies past the end of its palette";
    case kBmpRleCutShort: return "run-length data that ends before its end-of-bitmap code";
    case kBmpOutOfMemory: return "too large for the memory available";
    }
    return "unknown";
}

BmpStatus bmpCheckHeader(const uint8_t* data, size_t size, BmpHeader* out) {
    if (size < kFileHeaderBytes + 12) return kBmpTooShort;
    if (data[0] != 'B' || data[1] != 'M') return kBmpBadMagic;
    BmpHeader h = {};
    h.pixelOffset = le32(data + 10);
    uint32_t colours;
    if (BmpStatus s = readInfoHeader(data, size, h, colours); s != kBmpOk) return s;
    if (h.width <= 0 || h.height == 0) return kBmpBadSize;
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
    if (!compressionFits(h)) return kBmpBadCompression;
    uint32_t maskBytes = 0;
    if (h.bitCount == 16 || h.bitCount == 32)
        if (BmpStatus s = readMasks(data, size, h, maskBytes); s != kBmpOk) return s;
    if (h.bitCount <= 8 && colours > (1u << h.bitCount)) return kBmpBadPalette;
    if (BmpStatus s = placePixels(size, colours, maskBytes, h); s != kBmpOk) return s;
    if (BmpStatus s = checkPixelBytes(size, h); s != kBmpOk) return s;
    if (out) *out = h;
    return kBmpOk;
}

// ---- Decoding ------------------------------------------------------------------

namespace {

// Rows are read into this buffer, reused by every load: a row of the widest
// image at 32 bits, 64 KiB, fits four times.
constexpr size_t kChunkBytes = 256 * 1024;
uint8_t chunk[kChunkBytes];

// Where a decode takes the file's bytes from: the whole file in memory, or
// its descriptor, read a block at a time into `chunk`.
struct ByteSource {
    const uint8_t* data;  // null: read from fd
    int fd;
    uint64_t size;  // the file's size as its headers were checked against

    // `length` bytes (at most kChunkBytes) from `offset`; null when the file
    // no longer holds them.
    const uint8_t* bytes(uint64_t offset, size_t length) const {
        if (offset + length > size) return nullptr;
        if (data) return data + offset;
        size_t done = 0;
        while (done < length) {
            ssize_t n = pread(fd, chunk + done, length - done, off_t(offset + done));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return nullptr;
            done += size_t(n);
        }
        return chunk;
    }
};

// A block of the image, top row first, and where it goes: rows `stride`
// pixels apart from `out`; out null only checks the pixels.
struct Block {
    int x, y, width, height;
    uint32_t* out;
    int stride;
};

// A palette entry that lies past the palette's end; no colour has a top byte.
constexpr uint32_t kPastPalette = 0xFF000000u;

// One colour channel of a 16- or 32-bit pixel: its mask, and its values
// scaled to 0..255 by rounding v * 255 / max.
struct Channel {
    uint32_t mask;
    int shift;
    int bits;
    uint8_t scaled[1 << 16];  // for up to 16 bits

    void setUp(uint32_t m) {
        mask = m;
        shift = lowestBit(m);
        bits = bitWidth(m);
        if (bits > 16) return;
        uint64_t most = (uint64_t(1) << bits) - 1;
        for (uint64_t v = 0; v <= most; ++v) scaled[v] = most ? uint8_t((v * 255 + most / 2) / most) : 0;
    }
    uint32_t of(uint32_t pixel) const {
        uint32_t v = (pixel & mask) >> shift;
        if (bits <= 16) return scaled[v];
        uint64_t most = (uint64_t(1) << bits) - 1;
        return uint32_t((uint64_t(v) * 255 + most / 2) / most);
    }
};

Channel channels[3];

bool isRunLength(const BmpHeader& h) { return h.compression == kBiRle8 || h.compression == kBiRle4; }

int rowsOf(const BmpHeader& h) { return h.height < 0 ? -h.height : h.height; }

size_t rowBytesOf(const BmpHeader& h) { return (size_t(h.width) * size_t(h.bitCount) + 31) / 32 * 4; }

bool isXrgb(const BmpHeader& h) {
    return h.bitCount == 32 && h.masks[0] == 0xFF0000 && h.masks[1] == 0xFF00 && h.masks[2] == 0xFF;
}

// Pixels x0 .. x0 + count - 1 of one uncompressed row; what they were or-ed
// together, so that an index past the palette shows as kPastPalette.
uint32_t decodeRow(const BmpHeader& h, const uint32_t palette[256], const uint8_t* in, int x0, int count,
                   uint32_t* out) {
    uint32_t seen = 0;
    switch (h.bitCount) {
    case 8:
        for (int i = 0; i < count; ++i) seen |= out[i] = palette[in[x0 + i]];
        break;
    case 1:
    case 2:
    case 4: {
        const int perByte = 8 / h.bitCount, mask = (1 << h.bitCount) - 1;
        for (int i = 0, x = x0; i < count; ++i, ++x)
            seen |= out[i] = palette[(in[x / perByte] >> (8 - h.bitCount * (x % perByte + 1))) & mask];
        break;
    }
    case 24: {
        // Four bytes at a time, the fourth the next pixel's; the last pixel
        // of the block byte by byte, so that nothing past the row is read.
        const uint8_t* p = in + 3 * size_t(x0);
        int i = 0;
        for (; i + 1 < count; ++i) out[i] = le32(p + 3 * i) & 0xFFFFFF;
        if (i < count) out[i] = uint32_t(p[3 * i + 2]) << 16 | uint32_t(p[3 * i + 1]) << 8 | p[3 * i];
        break;
    }
    default:
        if (isXrgb(h)) {
            for (int i = 0; i < count; ++i) out[i] = le32(in + 4 * size_t(x0 + i)) & 0xFFFFFF;
            break;
        }
        if (channels[0].bits == 8 && channels[1].bits == 8 && channels[2].bits == 8) {
            // Bytes anywhere in the pixel: no scaling.
            const int r = channels[0].shift, g = channels[1].shift, b = channels[2].shift;
            for (int i = 0, x = x0; i < count; ++i, ++x) {
                uint32_t p = h.bitCount == 32 ? le32(in + 4 * size_t(x)) : le16(in + 2 * size_t(x));
                out[i] = (p >> r & 0xFF) << 16 | (p >> g & 0xFF) << 8 | (p >> b & 0xFF);
            }
            break;
        }
        for (int i = 0, x = x0; i < count; ++i, ++x) {
            uint32_t p = h.bitCount == 32 ? le32(in + 4 * size_t(x)) : le16(in + 2 * size_t(x));
            out[i] = channels[0].of(p) << 16 | channels[1].of(p) << 8 | channels[2].of(p);
        }
    }
    return seen;
}

// Uncompressed images, read a run of whole rows at a time. Every index is
// looked up; one past the palette refuses the file.
BmpStatus decodeRows(const ByteSource& source, const BmpHeader& h, const uint32_t palette[256], const Block& b) {
    static uint32_t scratch[kMaxImageSide];
    if (h.bitCount >= 16 && !isXrgb(h))
        for (int c = 0; c < 3; ++c) channels[c].setUp(h.masks[c]);
    const size_t rowBytes = rowBytesOf(h);
    const int rows = rowsOf(h), perRead = int(kChunkBytes / rowBytes);
    const bool topDown = h.height < 0;
    for (int y = b.y; y < b.y + b.height;) {
        int n = std::min(perRead, b.y + b.height - y);
        // The file rows of image rows y .. y + n - 1 lie together, the
        // lowest of them first in the file.
        int first = topDown ? y : rows - (y + n);
        const uint8_t* block = source.bytes(h.pixelOffset + uint64_t(first) * rowBytes, size_t(n) * rowBytes);
        if (!block) return kBmpTruncated;
        for (int i = 0; i < n; ++i) {
            int fileRow = topDown ? y + i : rows - 1 - (y + i);
            uint32_t* out = b.out ? b.out + size_t(y + i - b.y) * size_t(b.stride) : scratch;
            const uint8_t* in = block + size_t(fileRow - first) * rowBytes;
            if (decodeRow(h, palette, in, b.x, b.width, out) & kPastPalette) return kBmpIndexPastPalette;
        }
        y += n;
    }
    return kBmpOk;
}

// Run-length codes, read a byte at a time. Pixels outside the block are
// dropped, indices past the palette are black, skipped pixels keep the
// palette's first colour.
struct RleReader {
    const ByteSource& source;
    const BmpHeader& h;
    const Block& b;
    const uint32_t* colours;
    uint64_t offset;  // of the next byte in the file
    const uint8_t* at = nullptr;
    const uint8_t* end = nullptr;
    int64_t x = 0, row = 0;  // row counts from the bottom

    bool next(uint8_t& value) {
        if (at == end) {
            size_t length = size_t(std::min<uint64_t>(kChunkBytes, source.size - std::min(offset, source.size)));
            at = length ? source.bytes(offset, length) : nullptr;
            if (!at) return false;
            end = at + length;
            offset += length;
        }
        value = *at++;
        return true;
    }
    void put(uint8_t index) {
        int64_t y = rowsOf(h) - 1 - row;
        if (b.out && x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height)
            b.out[size_t(y - b.y) * size_t(b.stride) + size_t(x - b.x)] = colours[index];
        ++x;
    }
    void run(uint8_t count, uint8_t value) {
        for (int i = 0; i < count; ++i) put(h.bitCount == 8 ? value : uint8_t(i % 2 ? value & 15 : value >> 4));
    }
    bool absolute(uint8_t count) {
        int bytes = h.bitCount == 8 ? count : (count + 1) / 2;
        uint8_t value = 0;
        for (int i = 0; i < bytes + bytes % 2; ++i) {
            if (!next(value)) return false;
            if (i >= bytes) break;
            if (h.bitCount == 8) {
                put(value);
            } else {
                put(value >> 4);
                if (2 * i + 1 < count) put(value & 15);
            }
        }
        return true;
    }
};

BmpStatus decodeRunLength(const ByteSource& source, const BmpHeader& h, const uint32_t palette[256], const Block& b) {
    uint32_t colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = palette[i] == kPastPalette ? 0 : palette[i];
    if (b.out)
        for (int r = 0; r < b.height; ++r) std::fill_n(b.out + size_t(r) * size_t(b.stride), b.width, colours[0]);
    RleReader rle = {source, h, b, colours, h.pixelOffset};
    for (;;) {
        uint8_t count, value;
        if (!rle.next(count) || !rle.next(value)) return kBmpRleCutShort;
        if (count) {
            rle.run(count, value);
        } else if (value == 0) {  // end of line
            rle.x = 0;
            ++rle.row;
        } else if (value == 1) {  // end of bitmap
            return kBmpOk;
        } else if (value == 2) {  // delta
            uint8_t dx, dy;
            if (!rle.next(dx) || !rle.next(dy)) return kBmpRleCutShort;
            rle.x += dx;
            rle.row += dy;
        } else if (!rle.absolute(value)) {
            return kBmpRleCutShort;
        }
    }
}

// The palette as pixels from the file's first bytes, every index past it
// kPastPalette.
void readPalette(const uint8_t* head, const BmpHeader& h, uint32_t palette[256]) {
    for (uint32_t i = 0; i < 256; ++i) {
        if (h.bitCount > 8 || i >= h.paletteEntries) {
            palette[i] = kPastPalette;
            continue;
        }
        const uint8_t* e = head + h.paletteOffset + i * h.entryBytes;
        palette[i] = uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
    }
}

BmpStatus decodeBlock(const ByteSource& source, const BmpHeader& h, const uint32_t palette[256], const Block& b) {
    return isRunLength(h) ? decodeRunLength(source, h, palette, b) : decodeRows(source, h, palette, b);
}

}  // namespace

BmpStatus bmpDecodeInto(const uint8_t* data, size_t size, const BmpHeader& h, uint32_t* pixels, int stride) {
    uint32_t palette[256];
    readPalette(data, h, palette);
    return decodeBlock({data, -1, size}, h, palette, {0, 0, h.width, rowsOf(h), pixels, stride});
}

BmpStatus bmpDecode(const uint8_t* data, size_t size, uint32_t** pixelsOut, int* widthOut, int* heightOut) {
    BmpHeader header;
    BmpStatus status = bmpCheckHeader(data, size, &header);
    if (status != kBmpOk) return status;
    int width = header.width, height = rowsOf(header);
    uint32_t* pixels = new (std::nothrow) uint32_t[size_t(width) * size_t(height)];
    if (!pixels) return kBmpOutOfMemory;
    status = bmpDecodeInto(data, size, header, pixels, width);
    if (status != kBmpOk) {
        delete[] pixels;
        return status;
    }
    *pixelsOut = pixels;
    *widthOut = width;
    *heightOut = height;
    return kBmpOk;
}

// ---- Files ---------------------------------------------------------------------

// A file that LoadImageA accepted, kept open until its pixels are read: a
// copy of the loaded image decodes straight into where it goes.
struct BmpSource {
    int fd;
    uint64_t size;
    BmpHeader header;
    uint32_t palette[256];
};

namespace {

// Opens a regular file (openRegularFile, so that a FIFO or a device in the
// deck's folder cannot hang the presentation) of at most maxBytes; its
// size, and its first bytes in `head` (up to kBmpHeadBytes). -1 for
// anything else.
int openHead(const char* path, size_t maxBytes, uint8_t head[kBmpHeadBytes], uint64_t* size, size_t* headBytes) {
    int fd = openRegularFile(path, nullptr);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0 || size_t(info.st_size) > maxBytes) {
        close(fd);
        return -1;
    }
    *size = uint64_t(info.st_size);
    ByteSource file = {nullptr, fd, *size};
    *headBytes = size_t(std::min<uint64_t>(*size, kBmpHeadBytes));
    const uint8_t* bytes = *headBytes ? file.bytes(0, *headBytes) : chunk;
    if (!bytes) {
        close(fd);
        return -1;
    }
    std::memcpy(head, bytes, *headBytes);
    return fd;
}

}  // namespace

BmpSource* bmpOpenSource(const char* path) {
    uint8_t head[kBmpHeadBytes];
    uint64_t size;
    size_t headBytes;
    int fd = openHead(path, kMaxBmpFile, head, &size, &headBytes);
    if (fd < 0) return nullptr;
    BmpHeader header;
    BmpSource* source = nullptr;
    if (bmpCheckHeader(head, size_t(size), &header) == kBmpOk) source = new (std::nothrow) BmpSource;
    if (source) {
        *source = {fd, size, header, {}};
        readPalette(head, header, source->palette);
        // What only the pixels can show is found before the load succeeds:
        // indices past the palette, and run-length codes cut short.
        bool checked = header.bitCount >= 16 || decodeBlock({nullptr, fd, size}, header, source->palette,
                                                            {0, 0, header.width, rowsOf(header), nullptr, 0}) == kBmpOk;
        if (checked) return source;
        delete source;
    }
    close(fd);
    return nullptr;
}

void bmpSourceSize(const BmpSource* source, int* width, int* height) {
    *width = source->header.width;
    *height = rowsOf(source->header);
}

void bmpReadPixels(const BmpSource* source, int x, int y, int width, int height, uint32_t* out, int stride) {
    decodeBlock({nullptr, source->fd, source->size}, source->header, source->palette,
                {x, y, width, height, out, stride});
}

void bmpCloseSource(BmpSource* source) {
    close(source->fd);
    delete source;
}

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

// The image's pixels stay in its file until they are first needed (gdi.cpp):
// copied into a canvas they are decoded straight into it, in one pass.
HANDLE WINAPI LoadImageA(HINSTANCE, LPCSTR name, UINT type, int width, int height, UINT flags) {
    // Natural size from a file is all we offer.
    if (!name || type != IMAGE_BITMAP || !(flags & LR_LOADFROMFILE) || width != 0 || height != 0) return nullptr;
    BmpSource* source = bmpOpenSource(name);
    return source ? gdiCreateBitmapFromFile(source) : nullptr;
}

bool bmpFileSize(const char* path, int* width, int* height) {
    uint8_t head[kBmpHeadBytes];
    uint64_t size;
    size_t headBytes;
    int fd = openHead(path, kMaxBmpFile, head, &size, &headBytes);
    if (fd < 0) return false;
    close(fd);
    BmpHeader header;
    if (bmpCheckHeader(head, size_t(size), &header) != kBmpOk) return false;
    *width = header.width;
    *height = rowsOf(header);
    return true;
}
