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
    std::string source(text, size);
    GazeSourceSpec spec;
    if (std::strlen(source.c_str()) == size && parseGazeSource(source.c_str(), &spec)) {
        if (spec.port < 1 || spec.port > 65535 || !spec.host[0] || std::strlen(spec.host) >= sizeof spec.host)
            std::abort();
        char described[kGazeHostSize + 32];
        describeGazeSource(spec, described, sizeof described);
        GazeSourceSpec again;
        if (!parseGazeSource(described, &again) || again.port != spec.port || again.protocol != spec.protocol ||
            std::strcmp(again.host, spec.host) != 0)
            std::abort();
    }
    return 0;
}
