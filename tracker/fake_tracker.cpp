// fake_tracker.cpp - marvido-fake-tracker: a made-up gaze, sent the way an
// eye tracker sends it, to try marvido --gaze without a tracker.
#include "tracker/tracker_link.h"

#include "cmdline/cmdline.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <time.h>

namespace {

const char* const kUsage =
    "Usage: marvido-fake-tracker (--udp [HOST:]PORT | --opengaze [HOST:]PORT) [options]\n"
    "\n"
    "Sends a made-up gaze the way an eye tracker does, to try marvido --gaze without\n"
    "one: start it, then marvido with the same source, and the gaze window follows\n"
    "the path below on every slide that follows the mouse.\n"
    "\n"
    "  --udp [HOST:]PORT       send one datagram \"X Y\" a sample to HOST (default\n"
    "                          127.0.0.1): for marvido --gaze udp:PORT\n"
    "  --opengaze [HOST:]PORT  be an Open Gaze server on HOST (default 127.0.0.1),\n"
    "                          PORT (4242 is the usual; 0: any free port): for\n"
    "                          marvido --gaze opengaze:PORT\n"
    "  --rate HZ               samples a second, 1 to 100000 (default 60)\n"
    "  --path circle|walk|fixed\n"
    "                          a circle (default), a random walk, or one point\n"
    "  --screen WxH            the display the gaze moves on, as a tracker calibrated\n"
    "                          on it: give the display's size (default 800x600)\n"
    "  --at X,Y                the circle's centre, the walk's start or the fixed\n"
    "                          point (default the screen's centre)\n"
    "  --radius PX             the circle's radius (default a third of the height)\n"
    "  --period MS             one round of the circle (default 4000)\n"
    "  --step PX               the walk's step, standard deviation (default 4)\n"
    "  --noise PX              noise on every sample, standard deviation (default 0)\n"
    "  --blink-every MS        a blink every MS ms: samples marked invalid (opengaze)\n"
    "                          or not sent (udp) for --blink-ms (default 150)\n"
    "  --blink-ms MS\n"
    "  --norm                  udp: send \"norm X Y\", 0 to 1 of the display\n"
    "  --count N               stop after N samples\n"
    "  --seconds S             stop after S seconds (default: when interrupted)\n"
    "  --seed N                the random numbers' seed (default 1)\n"
    "  --help                  show this and end\n"
    "\n"
    "Coordinates are of the display, as marvido takes them by default: \"X Y\" in\n"
    "its pixels, or (--norm, and opengaze always) 0 to 1 of it, of a pixel's\n"
    "centre. Open Gaze records carry CNT and TIME when asked; a sample not sent\n"
    "leaves a gap in CNT. It prints where it sends or listens, each client that\n"
    "comes and goes, and at the end how many samples it sent.\n";

enum Path { kPathCircle, kPathWalk, kPathFixed };

struct Options {
    LinkProtocol protocol = kLinkUdp;
    std::string host;
    int port = 0;
    bool haveSource = false;
    double rate = 60;
    Path path = kPathCircle;
    int width = 800, height = 600;
    double atX = -1, atY = -1;
    double radius = -1;
    double periodMs = 4000;
    double step = 4;
    double noise = 0;
    double blinkEveryMs = 0, blinkMs = 150;
    bool normalised = false;
    uint64_t count = 0;
    double seconds = 0;
    unsigned seed = 1;
};

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

const std::vector<OptionSpec> kOptions = {
    {"--udp", "[HOST:]PORT"},
    {"--opengaze", "[HOST:]PORT"},
    {"--rate", "samples a second, 1 to 100000"},
    {"--path", "circle, walk or fixed"},
    {"--screen", "WxH, such as 1920x1080"},
    {"--at", "X,Y, such as 400,300"},
    {"--radius", "pixels"},
    {"--period", "milliseconds"},
    {"--step", "pixels"},
    {"--noise", "pixels"},
    {"--blink-every", "milliseconds"},
    {"--blink-ms", "milliseconds"},
    {"--norm", ""},
    {"--count", "a number of samples"},
    {"--seconds", "seconds"},
    {"--seed", "a number"},
};

// The path's name; false for none of them.
bool parsePath(const char* text, Path* path) {
    const struct {
        const char* name;
        Path path;
    } paths[] = {{"circle", kPathCircle}, {"walk", kPathWalk}, {"fixed", kPathFixed}};
    for (const auto& p : paths)
        if (!std::strcmp(text, p.name)) {
            *path = p.path;
            return true;
        }
    return false;
}

// The source, once; false for a usage error (*error says it).
bool takeSource(const GivenOption& g, Options* o, std::string* error) {
    bool udp = isOption(g, "--udp");
    if (!parseLinkAddress(g.value, !udp, &o->host, &o->port)) {
        *error = wantsMessage(g);
        return false;
    }
    if (o->haveSource) {
        *error = "one of --udp and --opengaze, once";
        return false;
    }
    o->protocol = udp ? kLinkUdp : kLinkOpenGaze;
    o->haveSource = true;
    return true;
}

// A decimal option's field and range.
struct DecimalOption {
    const char* name;
    double Options::*field;
    double low, high;
};
const DecimalOption kDecimalOptions[] = {
    {"--rate", &Options::rate, 1, 100000},         {"--radius", &Options::radius, 0, 65535},
    {"--period", &Options::periodMs, 1, 3600000},  {"--step", &Options::step, 0, 65535},
    {"--noise", &Options::noise, 0, 65535},        {"--blink-every", &Options::blinkEveryMs, 1, 3600000},
    {"--blink-ms", &Options::blinkMs, 1, 3600000}, {"--seconds", &Options::seconds, 0.001, 1e7},
};

// One option's value into the options; false for a usage error.
bool takeOption(const GivenOption& g, Options* o, std::string* error) {
    for (const DecimalOption& d : kDecimalOptions)
        if (isOption(g, d.name)) {
            if (parseDecimal(g.value, d.low, d.high, &(o->*d.field))) return true;
            *error = wantsMessage(g);
            return false;
        }
    if (isOption(g, "--udp") || isOption(g, "--opengaze")) return takeSource(g, o, error);
    bool ok = true;
    uint64_t n = 0;
    if (isOption(g, "--path")) ok = parsePath(g.value, &o->path);
    else if (isOption(g, "--screen")) ok = parseSize(g.value, kMaxSizeSide, &o->width, &o->height);
    else if (isOption(g, "--at")) ok = parseDecimalPair(g.value, ',', 0, 65535, &o->atX, &o->atY);
    else if (isOption(g, "--norm")) o->normalised = true;
    else if (isOption(g, "--count")) ok = parseWholeNumber(g.value, 1, uint64_t(1) << 50, &o->count);
    else if (isOption(g, "--seed")) {
        ok = parseWholeNumber(g.value, 0, UINT32_MAX, &n);
        o->seed = unsigned(n);
    }
    if (!ok) *error = wantsMessage(g);
    return ok;
}

// -1 to go on, else the status to end with: 0 after --help, 2 after a
// usage error (reported).
int parseOptions(int argc, char** argv, Options* o) {
    CommandLine line;
    std::string error = readCommandLine(argc, argv, 1, kOptions, 0, &line);
    if (line.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    for (size_t i = 0; error.empty() && i < line.options.size(); ++i) takeOption(line.options[i], o, &error);
    if (error.empty() && !o->haveSource) error = "--udp or --opengaze is needed";
    if (!error.empty()) return usageError("marvido-fake-tracker", error, kUsage);
    if (o->atX < 0) {
        o->atX = o->width / 2.0;
        o->atY = o->height / 2.0;
    }
    if (o->radius < 0) o->radius = o->height / 3.0;
    return -1;
}

void sleepUntil(double seconds) {
    timespec t;
    t.tv_sec = time_t(seconds);
    t.tv_nsec = long((seconds - double(t.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR && !stopRequested) {}
}

// Where the made-up gaze is, and the randomness that moves it.
struct MadeUpGaze {
    std::mt19937 random;
    std::normal_distribution<double> gauss;
    double x, y;
};

// The path's point `ms` after the start, and the sample sent there: the
// point with noise on it.
void movePath(const Options& o, double ms, MadeUpGaze& g, double* sx, double* sy) {
    switch (o.path) {
    case kPathCircle: {
        double angle = 2 * M_PI * ms / o.periodMs;
        g.x = o.atX + o.radius * std::cos(angle);
        g.y = o.atY + o.radius * std::sin(angle);
        break;
    }
    case kPathWalk:
        g.x = std::clamp(g.x + o.step * g.gauss(g.random), 0.0, double(o.width - 1));
        g.y = std::clamp(g.y + o.step * g.gauss(g.random), 0.0, double(o.height - 1));
        break;
    case kPathFixed: break;
    }
    *sx = g.x;
    *sy = g.y;
    if (o.noise > 0) {
        *sx += o.noise * g.gauss(g.random);
        *sy += o.noise * g.gauss(g.random);
    }
}

// Says when a client comes, starts streaming and leaves; whether samples
// go out now.
bool followClients(TrackerLink& link, bool udp, uint64_t* clients, bool* wasStreaming) {
    serviceLink(&link, 0);
    if (link.clients != *clients) {
        *clients = link.clients;
        std::printf("a client connected\n");
    }
    bool streaming = linkStreaming(&link);
    if (!udp && *wasStreaming && link.client < 0) std::printf("the client left\n");
    if (!udp && streaming && !*wasStreaming) std::printf("streaming to the client\n");
    *wasStreaming = streaming;
    return streaming;
}

// Sends at the rate until stopped, the count is sent or the time is up.
void sendSamples(const Options& o, TrackerLink& link) {
    bool udp = o.protocol == kLinkUdp;
    MadeUpGaze g = {std::mt19937(o.seed), std::normal_distribution<double>(0.0, 1.0), o.atX, o.atY};
    double interval = 1.0 / o.rate;
    double start = monotonicSeconds(), next = start;
    uint64_t clients = 0;
    bool wasStreaming = false;
    while (!stopRequested) {
        double now = monotonicSeconds();
        if (o.seconds > 0 && now - start >= o.seconds) break;
        if (now < next) {
            if (udp) sleepUntil(next);
            else serviceLink(&link, int((next - now) * 1000));
            continue;
        }
        bool streaming = followClients(link, udp, &clients, &wasStreaming);
        double ms = (next - start) * 1000, sx, sy;
        movePath(o, ms, g, &sx, &sy);
        bool blink = o.blinkEveryMs > 0 && std::fmod(ms, o.blinkEveryMs) >= o.blinkEveryMs - o.blinkMs;
        if (streaming) sendGaze(&link, sx, sy, !blink, o.normalised, o.width, o.height);
        if (o.count > 0 && link.sent >= o.count) break;
        next += interval;
        // Far behind (the machine was busy): start the schedule anew.
        if (monotonicSeconds() - next > 1) next = monotonicSeconds();
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    if (int status = parseOptions(argc, argv, &o); status >= 0) return status;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    TrackerLink link;
    std::string error;
    bool udp = o.protocol == kLinkUdp;
    if (!(udp ? openUdpLink(&link, o.host, o.port, &error) : openOpenGazeLink(&link, o.host, o.port, &error))) {
        std::fprintf(stderr, "marvido-fake-tracker: %s\n", error.c_str());
        return 1;
    }
    std::string where =
        (o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host) + ":" + std::to_string(link.port);
    if (udp) std::printf("sending to udp:%s, %g samples a second\n", where.c_str(), o.rate);
    else std::printf("listening on opengaze:%s, %g samples a second\n", where.c_str(), o.rate);
    sendSamples(o, link);
    std::printf("sent %llu samples, %llu not sent\n", (unsigned long long)link.sent, (unsigned long long)link.skipped);
    closeLink(&link);
    return 0;
}
