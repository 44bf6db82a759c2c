// fake_tracker.cpp - marvido-fake-tracker: a made-up gaze, sent the way an
// eye tracker sends it, to try marvido --gaze without a tracker.
#include "tracker/tracker_link.h"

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
    "  --screen WxH            the screen the gaze moves on (default 800x600)\n"
    "  --at X,Y                the circle's centre, the walk's start or the fixed\n"
    "                          point (default the screen's centre)\n"
    "  --radius PX             the circle's radius (default a third of the height)\n"
    "  --period MS             one round of the circle (default 4000)\n"
    "  --step PX               the walk's step, standard deviation (default 4)\n"
    "  --noise PX              noise on every sample, standard deviation (default 0)\n"
    "  --blink-every MS        a blink every MS ms: samples marked invalid (opengaze)\n"
    "                          or not sent (udp) for --blink-ms (default 150)\n"
    "  --blink-ms MS\n"
    "  --norm                  udp: send \"norm X Y\", 0 to 1 of the screen\n"
    "  --count N               stop after N samples\n"
    "  --seconds S             stop after S seconds (default: when interrupted)\n"
    "  --seed N                the random numbers' seed (default 1)\n"
    "  --help                  show this and end\n"
    "\n"
    "It prints where it sends or listens, each client that comes and goes, and at\n"
    "the end how many samples it sent.\n";

enum Path { PathCircle, PathWalk, PathFixed };

struct Options {
    LinkProtocol protocol = LinkUdp;
    std::string host;
    int port = 0;
    bool haveSource = false;
    double rate = 60;
    Path path = PathCircle;
    int width = 800, height = 600;
    double atX = -1, atY = -1;
    double radius = -1;
    double periodMs = 4000;
    double step = 4;
    double noise = 0;
    double blinkEveryMs = 0, blinkMs = 150;
    bool normalised = false;
    long long count = 0;
    double seconds = 0;
    unsigned seed = 1;
};

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

int usageError(const std::string& what) {
    std::fprintf(stderr, "marvido-fake-tracker: %s\n\n%s", what.c_str(), kUsage);
    return 2;
}

bool parseDouble(const char* text, double low, double high, double* value) {
    if (!text || !*text) return false;
    char* end;
    errno = 0;
    double v = std::strtod(text, &end);
    if (*end || errno || !std::isfinite(v) || v < low || v > high) return false;
    *value = v;
    return true;
}

bool parseInteger(const char* text, long long low, long long high, long long* value) {
    if (!text || *text < '0' || *text > '9') return false;
    char* end;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (*end || errno || v < low || v > high) return false;
    *value = v;
    return true;
}

bool parsePair(const char* text, char separator, double* a, double* b, double high) {
    if (!text) return false;
    const char* mid = std::strchr(text, separator);
    if (!mid) return false;
    std::string first(text, size_t(mid - text));
    return parseDouble(first.c_str(), 0, high, a) && parseDouble(mid + 1, 0, high, b);
}

// -1 after a usage error (already reported), 0 after --help, 1 to go on.
int parseOptions(int argc, char** argv, Options* o, int* status) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto bad = [&](const char* wants) {
            *status = usageError(a + " wants " + wants + (v ? std::string(", not \"") + v + "\"" : std::string()));
            return -1;
        };
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            *status = 0;
            return 0;
        } else if (a == "--udp" || a == "--opengaze") {
            bool udp = a == "--udp";
            if (!v || !parseLinkAddress(v, !udp, &o->host, &o->port)) return bad("[HOST:]PORT");
            o->protocol = udp ? LinkUdp : LinkOpenGaze;
            if (o->haveSource) {
                *status = usageError("one of --udp and --opengaze, once");
                return -1;
            }
            o->haveSource = true;
        } else if (a == "--rate") {
            if (!parseDouble(v, 1, 100000, &o->rate)) return bad("samples a second, 1 to 100000");
        } else if (a == "--path") {
            std::string p = v ? v : "";
            if (p == "circle") o->path = PathCircle;
            else if (p == "walk") o->path = PathWalk;
            else if (p == "fixed") o->path = PathFixed;
            else return bad("circle, walk or fixed");
        } else if (a == "--screen") {
            double w, h;
            if (!parsePair(v, 'x', &w, &h, 16384) || w < 1 || h < 1 || w != std::floor(w) || h != std::floor(h))
                return bad("WxH, such as 1920x1080");
            o->width = int(w);
            o->height = int(h);
        } else if (a == "--at") {
            if (!parsePair(v, ',', &o->atX, &o->atY, 65535)) return bad("X,Y, such as 400,300");
        } else if (a == "--radius") {
            if (!parseDouble(v, 0, 65535, &o->radius)) return bad("pixels");
        } else if (a == "--period") {
            if (!parseDouble(v, 1, 3600000, &o->periodMs)) return bad("milliseconds");
        } else if (a == "--step") {
            if (!parseDouble(v, 0, 65535, &o->step)) return bad("pixels");
        } else if (a == "--noise") {
            if (!parseDouble(v, 0, 65535, &o->noise)) return bad("pixels");
        } else if (a == "--blink-every") {
            if (!parseDouble(v, 1, 3600000, &o->blinkEveryMs)) return bad("milliseconds");
        } else if (a == "--blink-ms") {
            if (!parseDouble(v, 1, 3600000, &o->blinkMs)) return bad("milliseconds");
        } else if (a == "--norm") {
            o->normalised = true;
            continue;
        } else if (a == "--count") {
            if (!parseInteger(v, 1, 1LL << 50, &o->count)) return bad("a number of samples");
        } else if (a == "--seconds") {
            if (!parseDouble(v, 0.001, 1e7, &o->seconds)) return bad("seconds");
        } else if (a == "--seed") {
            long long seed;
            if (!parseInteger(v, 0, 4294967295LL, &seed)) return bad("a number");
            o->seed = unsigned(seed);
        } else {
            *status = usageError("unknown option \"" + a + "\"");
            return -1;
        }
        ++i;
    }
    if (!o->haveSource) {
        *status = usageError("--udp or --opengaze is needed");
        return -1;
    }
    if (o->atX < 0) {
        o->atX = o->width / 2.0;
        o->atY = o->height / 2.0;
    }
    if (o->radius < 0) o->radius = o->height / 3.0;
    return 1;
}

void sleepUntil(double seconds) {
    timespec t;
    t.tv_sec = time_t(seconds);
    t.tv_nsec = long((seconds - double(t.tv_sec)) * 1e9);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR && !stopRequested) {}
}

}  // namespace

int main(int argc, char** argv) {
    Options o;
    int status = 0;
    if (parseOptions(argc, argv, &o, &status) <= 0) return status;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    TrackerLink link;
    std::string error;
    bool udp = o.protocol == LinkUdp;
    if (!(udp ? openUdpLink(&link, o.host, o.port, &error) : openOpenGazeLink(&link, o.host, o.port, &error))) {
        std::fprintf(stderr, "marvido-fake-tracker: %s\n", error.c_str());
        return 1;
    }
    std::string where =
        (o.host.find(':') != std::string::npos ? "[" + o.host + "]" : o.host) + ":" + std::to_string(link.port);
    if (udp) std::printf("sending to udp:%s, %g samples a second\n", where.c_str(), o.rate);
    else std::printf("listening on opengaze:%s, %g samples a second\n", where.c_str(), o.rate);

    std::mt19937 random(o.seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    double interval = 1.0 / o.rate;
    double start = monotonicSeconds(), next = start;
    double x = o.atX, y = o.atY;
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
        serviceLink(&link, 0);
        if (link.clients != clients) {
            clients = link.clients;
            std::printf("a client connected\n");
        }
        bool streaming = linkStreaming(&link);
        if (!udp && wasStreaming && link.client < 0) std::printf("the client left\n");
        if (!udp && streaming && !wasStreaming) std::printf("streaming to the client\n");
        wasStreaming = streaming;

        double ms = (next - start) * 1000;
        switch (o.path) {
        case PathCircle: {
            double angle = 2 * M_PI * ms / o.periodMs;
            x = o.atX + o.radius * std::cos(angle);
            y = o.atY + o.radius * std::sin(angle);
            break;
        }
        case PathWalk:
            x = std::clamp(x + o.step * gauss(random), 0.0, double(o.width - 1));
            y = std::clamp(y + o.step * gauss(random), 0.0, double(o.height - 1));
            break;
        case PathFixed: break;
        }
        double sx = x, sy = y;
        if (o.noise > 0) {
            sx += o.noise * gauss(random);
            sy += o.noise * gauss(random);
        }
        bool blink = o.blinkEveryMs > 0 && std::fmod(ms, o.blinkEveryMs) >= o.blinkEveryMs - o.blinkMs;
        if (streaming) sendGaze(&link, sx, sy, !blink, o.normalised, o.width, o.height);
        if (o.count > 0 && (long long)link.sent >= o.count) break;
        next += interval;
        // Far behind (the machine was busy): start the schedule anew.
        if (monotonicSeconds() - next > 1) next = monotonicSeconds();
    }
    std::printf("sent %llu samples, %llu not sent\n", (unsigned long long)link.sent, (unsigned long long)link.skipped);
    closeLink(&link);
    return 0;
}
