// picture_peek.h - the kind of picture a file holds and the size its header
// declares, read from the bytes alone before any decoder runs: decoders
// allocate whatever a header declares, so a file of a few bytes must not
// reach one with a size it will not be allowed to have.
#pragma once

#include "platform/core.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Largest side of a picture that `picture` reads. It bounds the pixels too:
// 16384 x 16384 is 2^28 pixels, 1 GiB as RGBA.
constexpr int kMaxPictureSide = 16384;

// The kinds `picture` reads: each sized here from its header, each decoded
// by a decoder that is given that size.
enum PictureKind { kPictureNone, kPicturePng, kPictureJpeg, kPictureGif, kPictureWebp, kPictureBmp };

enum PeekStatus {
    kPeekOk,
    kPeekUnknownKind,  // none of the kinds picture reads, nor one it knows by name
    kPeekOtherKind,    // a kind picture does not read; `otherKind` names it
    kPeekNoSize,       // the header ends or breaks off before it gives the size
    kPeekNoPixels,     // a side of 0
    kPeekTooLarge,     // a side above kMaxPictureSide
    kPeekBmpRefused,   // a BMP whose headers the talk's decoder refuses: `bmpStatus`
};

struct PicturePeek {
    PictureKind kind;
    // The size as declared (for a GIF, the screen its first image is laid
    // on, grown to hold that image): up to 2^32 - 1 each.
    uint32_t width, height;
    const char* otherKind;  // "a TIFF picture", for kPeekOtherKind
    BmpStatus bmpStatus;
};

// Reads the kind and size of the picture in the bytes; touches no byte past
// `size` and allocates nothing.
PeekStatus peekPicture(const uint8_t* data, size_t size, PicturePeek* peek);

// "PNG", "JPEG", ...
const char* pictureKindName(PictureKind kind);
// What the peek found wrong, to follow the file's name: "is 65535 x 65535
// pixels, more than the 16384 a side this command reads", "cannot be read as
// a picture: ...". "" for kPeekOk.
std::string peekProblem(PeekStatus status, const PicturePeek& peek);
