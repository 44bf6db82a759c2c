// tracker_export_fuzz.cpp - libFuzzer target for the readers of trackers' exports:
// any bytes as a CSV or TSV export or EyeLink text, read with options taken
// from the first two bytes; every row is counted once, and what it accepts
// must become a recording that the program reads to its end.
#include "deck/lib/track.h"
#include "deck/lib/tracker_export.h"
#include "recording/recording.h"

#include <cmath>
#include <string>

namespace {

// Every token of the recording as the program's reader takes it.
bool readsToTheEnd(const std::string& text, size_t samples) {
    size_t at = 0, tokens = 0;
    bool last = false;
    while (at < text.size()) {
        size_t end = text.find_first_of(" \n", at);
        if (end == std::string::npos) end = text.size();
        std::string token = text.substr(at, end - at);
        at = end + 1;
        if (token.empty()) continue;
        int32_t integer;
        float real;
        // Header: two integers; then x, y, third value, next due time.
        bool isInteger = tokens < 2 || (tokens - 2) % 4 == 3;
        if (isInteger ? parseInteger(token.c_str(), &integer) != kTokenNumber
                      : parseReal(token.c_str(), &real) != kTokenNumber)
            return false;
        if (isInteger && tokens >= 2) last = integer == kEndOfRecording;
        if (isInteger && integer < 0 && !(tokens >= 2 && integer == kEndOfRecording)) return false;
        ++tokens;
    }
    return last && tokens == 2 + 4 * samples;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    TrackerExportOptions options = defaultExportOptions(800, 600);
    if (size > 1) {
        options.unit = TimeUnit(data[0] % 5);
        options.units = CoordinateUnits(data[0] / 5 % 3);
        options.origin = Origin(data[0] / 15 % 4);
        options.eye = EyeChoice(data[1] % 4);
        if (data[1] & 4) options.xColumn = "x";
        if (data[1] & 8) options.validColumn = "valid";
        if (data[1] & 16) options.screenWidth = 1920, options.screenHeight = 1080;
        if (data[1] & 32) options.minConfidence = 0;
    }
    TrackerExport result;
    std::string error;
    if (!readTrackerExport(reinterpret_cast<const char*>(data), size, options, &result, &error)) {
        if (error.empty()) __builtin_trap();
        return 0;
    }
    const std::vector<TrackSample>& s = result.track.samples;
    if (s.empty() || s[0].ms != 0) __builtin_trap();
    size_t dropped = result.droppedTime + result.droppedCoordinates + result.droppedInvalid +
                     result.droppedLowConfidence + result.droppedLost + result.droppedHuge;
    if (s.size() + dropped + result.notSamples != result.rows) __builtin_trap();
    for (size_t i = 0; i < s.size(); ++i) {
        if (!(s[i].ms >= 0 && s[i].ms <= kMaxTrackMs) || (i && s[i].ms < s[i - 1].ms)) __builtin_trap();
        if (!(std::fabs(s[i].x) <= 1e6 && std::fabs(s[i].y) <= 1e6)) __builtin_trap();
    }
    for (int variant : {0, 2, 3}) {
        std::string text;
        if (!recordingText(result.track, variant, &text, &error)) __builtin_trap();
        if (!readsToTheEnd(text, s.size())) __builtin_trap();
    }
    return 0;
}
