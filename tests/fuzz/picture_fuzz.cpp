// picture_fuzz.cpp - libFuzzer target for picture's input: any bytes through
// the size peek, and what it sizes small through the decoders, which must
// give a picture of exactly the peeked size or a reason.
#include "deck/lib/picture_decode.h"
#include "deck/lib/picture_peek.h"

#include <string>

namespace {

// Decoded only up to this: a pass over a larger picture costs more time
// than a run should take.
constexpr uint64_t kMaxFuzzedPixels = 1 << 18;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PicturePeek peek;
    PeekStatus status = peekPicture(data, size, &peek);
    std::string problem = peekProblem(status, peek);
    if ((status == kPeekOk) == !problem.empty()) __builtin_trap();
    if (status == kPeekOtherKind && !peek.otherKind) __builtin_trap();
    if (status != kPeekOk) return 0;
    if (peek.width == 0 || peek.height == 0 || peek.width > uint32_t(kMaxPictureSide) ||
        peek.height > uint32_t(kMaxPictureSide))
        __builtin_trap();
    if (peek.kind == kPictureBmp || uint64_t(peek.width) * peek.height > kMaxFuzzedPixels) return 0;
    RgbaPicture picture;
    std::string why = decodeRgba(data, size, peek, &picture);
    if (why.empty() &&
        (uint32_t(picture.width) != peek.width || uint32_t(picture.height) != peek.height || !picture.pixels))
        __builtin_trap();
    return 0;
}
