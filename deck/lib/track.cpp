// track.cpp - a gaze track as the text of a recording.
#include "deck/lib/track.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace {

// A coordinate with at most two decimals and no trailing zeros.
void appendNumber(std::string& out, double v) {
    char digits[64];
    std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, v, std::chars_format::fixed, 2);
    std::string text(digits, r.ptr);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    out += text;
}

// The due time that shows a sample from the first whole millisecond at or
// after its time: a record is shown once the time since the slide started
// exceeds its due time.
long dueTime(double ms) {
    // Times that come from a conversion of units miss whole milliseconds by
    // a rounding error; a nanosecond is below anything a tracker resolves.
    double due = std::ceil(ms - 1e-6) - 1;
    return due < 0 ? 0 : long(due);
}

}  // namespace

double dropLead(GazeTrack* track) {
    std::vector<TrackSample>& s = track->samples;
    if (s.empty()) return 0;
    double lead = s[0].ms;
    bool resting = s.size() >= 2 && s[0].ms <= kAtStartMs && s[1].ms - 1 > s[0].ms;
    if (resting) lead = s[1].ms - 1;
    for (TrackSample& t : s) t.ms = t.ms > lead ? t.ms - lead : 0;
    return lead;
}

std::string durationText(double ms) {
    char text[48];
    if (ms < 10000) std::snprintf(text, sizeof text, "%.0f ms", ms);
    else std::snprintf(text, sizeof text, "%.2f s", ms / 1000);
    return text;
}

bool recordingText(const GazeTrack& track, int variant, std::string* text, std::string* error) {
    if (track.samples.empty()) {
        *error = "there is no sample to record";
        return false;
    }
    if (!(track.samples.back().ms <= kMaxTrackMs)) {
        *error = "the samples span more than the 24 days a recording can hold";
        return false;
    }
    // The inverse of the replay's conversion: variant 2 scales by 1.25,
    // variant 3 also moves 25 pixels right.
    double scale = variant == 2 || variant == 3 ? 1.25 : 1.0;
    double offset = variant == 3 ? 25.0 : 0.0;
    std::string out;
    out.reserve(track.samples.size() * 24 + 32);
    out += "0 " + std::to_string(dueTime(track.samples.front().ms)) + "\n";
    for (size_t i = 0; i < track.samples.size(); ++i) {
        const TrackSample& s = track.samples[i];
        appendNumber(out, (s.x - offset) / scale);
        out += ' ';
        appendNumber(out, s.y / scale);
        out += " 0 ";
        out += i + 1 < track.samples.size() ? std::to_string(dueTime(track.samples[i + 1].ms)) : "-1";
        out += '\n';
    }
    *text = std::move(out);
    return true;
}
