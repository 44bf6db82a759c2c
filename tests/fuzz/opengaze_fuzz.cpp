// opengaze_fuzz.cpp - libFuzzer target for the Open Gaze stream reader: any
// bytes as what a server sends, fed whole and again in pieces whose sizes
// the first bytes choose. Both ways must read the same (samples, blinks,
// samples lost, what is skipped); the record begun never outgrows its
// buffer.
#include "recording/live_gaze.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

OpenGazeReader whole, pieces;

bool sameCounts(const LiveGazeCounts& a, const LiveGazeCounts& b) {
    return a.samples == b.samples && a.invalid == b.invalid && a.malformed == b.malformed &&
           a.oversized == b.oversized && a.truncated == b.truncated && a.lost == b.lost;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    resetOpenGazeReader(&whole);
    resetOpenGazeReader(&pieces);
    feedOpenGaze(&whole, text, size);
    size_t at = 0;
    for (size_t k = 0; at < size; ++k) {
        size_t piece = 1 + (k < size ? data[k] % 64 : 63);
        if (piece > size - at) piece = size - at;
        feedOpenGaze(&pieces, text + at, piece);
        at += piece;
    }
    if (whole.length < 0 || whole.length > kMaxOpenGazeRecord) std::abort();
    if (!sameCounts(whole.counts, pieces.counts) || whole.hasGaze != pieces.hasGaze) std::abort();
    if (whole.hasGaze) {
        if (!std::isfinite(whole.gaze.x) || !std::isfinite(whole.gaze.y)) std::abort();
        if (whole.gaze.x != pieces.gaze.x || whole.gaze.y != pieces.gaze.y) std::abort();
    }
    endOpenGaze(&whole);
    if (whole.length != 0 || whole.discarding || whole.skipping != kSkipNothing) std::abort();
    return 0;
}
