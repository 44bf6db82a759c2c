// gaze_datagram_fuzz.cpp - libFuzzer target for the live gaze's line parsers:
// any bytes as a UDP datagram, as the text of --gaze, and as a number. A
// sample that is taken must be finite and map into the engine's range.
#include "engine/engine.h"
#include "recording/live_gaze.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    RawGaze gaze;
    if (parseGazeDatagram(text, size, &gaze)) {
        if (size > size_t(kMaxGazeDatagram) || !std::isfinite(gaze.x) || !std::isfinite(gaze.y)) std::abort();
        for (int side : {1, 800, 16384}) {
            GazePoint p = rawGazeToScreen(gaze, side, side);
            if (p.x < -kGazeLimit || p.x > kGazeLimit || p.y < -kGazeLimit || p.y > kGazeLimit) std::abort();
        }
    }
    double value;
    if (parseGazeNumber(text, size, &value) && !std::isfinite(value)) std::abort();

    // The source's text is a C string.
    std::string asText(text, size);
    GazeSource source;
    if (std::strlen(asText.c_str()) == size && parseGazeSource(asText.c_str(), &source)) {
        if (source.port < 1 || source.port > 65535 || !source.host[0] || std::strlen(source.host) >= sizeof source.host)
            std::abort();
        char described[kGazeHostSize + 32];
        describeGazeSource(source, described, sizeof described);
        GazeSource again;
        if (!parseGazeSource(described, &again) || again.port != source.port || again.protocol != source.protocol ||
            std::strcmp(again.host, source.host) != 0)
            std::abort();
    }
    return 0;
}
