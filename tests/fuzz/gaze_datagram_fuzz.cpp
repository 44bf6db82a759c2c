// gaze_datagram_fuzz.cpp - libFuzzer target for the live gaze's line parsers:
// any bytes as a UDP datagram, as the text of --gaze, and as a number. A
// sample that is taken must be finite and map into the engine's range, and
// from the display onto a pixel of the talk.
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
        // From the display: always a pixel of the talk, letterboxed or not.
        const DisplayPlacement placements[] = {{1920, 1080, 800, 600, {240, 0, 1680, 1080}},
                                               {800, 600, 800, 600, {0, 0, 800, 600}},
                                               {1, 1, 16384, 16384, {0, 0, 1, 1}}};
        for (const DisplayPlacement& placement : placements) {
            GazePoint p = rawGazeToTalk(gaze, kGazeAreaDisplay, placement);
            if (p.x < 0 || p.x >= placement.talkWidth || p.y < 0 || p.y >= placement.talkHeight) std::abort();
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
