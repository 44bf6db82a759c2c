// Live gaze from an eye tracker: the source's text, the datagram and Open
// Gaze parsers with hostile input, freshness, both sources over real
// loopback sockets, the frame tick's gaze choice, the whole program on the
// headless backend against the fake tracker, and the command line.
#include "tests/support/fixture.h"

#include "platform/scaler.h"
#include "recording/live_gaze.h"
#include "shell/options.h"
#include "tracker/tracker_link.h"

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// ---- Helpers ---------------------------------------------------------------------------

GazeSource gazeSource(const std::string& text) {
    GazeSource source = {};
    EXPECT_TRUE(parseGazeSource(text.c_str(), &source)) << text;
    return source;
}

// A port nothing listens on just now.
bool waitReadable(int s, int ms) {
    pollfd p = {s, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
}

using Clock = std::chrono::steady_clock;

// Polls the source at virtual time until it has a fresh sample, waiting in
// real time (at most 5 s) for the tracker's bytes; virtual time moves by
// `step` ms a round, so that reconnects fall due.
bool waitForFreshGaze(uint32_t step = 0) {
    Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    while (Clock::now() < until) {
        pollLiveGaze(headlessTime());
        if (liveGazeAt(headlessTime())) return true;
        if (liveGaze.connected || liveGaze.source.protocol == kGazeUdp) waitReadable(liveGaze.socket, 20);
        else std::this_thread::sleep_for(std::chrono::milliseconds(2));
        headlessAdvanceTime(step);
    }
    return false;
}

// The fake tracker program, with its first line of output (where it sends
// or listens).
struct FakeTracker {
    pid_t pid = -1;
    FILE* out = nullptr;
    std::string firstLine;
    int port = 0;
};

FakeTracker startFakeTracker(const std::vector<std::string>& arguments) {
    FakeTracker t;
    int fds[2];
    if (pipe(fds) != 0) return t;
    t.pid = fork();
    if (t.pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        std::vector<char*> argv = {const_cast<char*>(MARVIDO_FAKE_TRACKER)};
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    t.out = fdopen(fds[0], "r");
    char line[256] = {};
    if (t.out && std::fgets(line, sizeof line, t.out)) t.firstLine = line;
    // "... on opengaze:127.0.0.1:PORT, ..." or "... to udp:127.0.0.1:PORT, ..."
    size_t comma = t.firstLine.find(',');
    size_t colon = t.firstLine.rfind(':', comma);
    if (comma != std::string::npos && colon != std::string::npos)
        t.port = std::atoi(t.firstLine.substr(colon + 1, comma - colon - 1).c_str());
    return t;
}

void stopFakeTracker(FakeTracker& t) {
    if (t.pid > 0) {
        kill(t.pid, SIGKILL);
        waitpid(t.pid, nullptr, 0);
    }
    if (t.out) std::fclose(t.out);
    t = FakeTracker();
}

void expectHeldNear(int x, int y, const char* what) {
    EXPECT_LE(std::abs(gazeWindow.heldX - x), 2) << what << ": window at " << gazeWindow.heldX << ", not by " << x;
    EXPECT_LE(std::abs(gazeWindow.heldY - y), 2) << what << ": window at " << gazeWindow.heldY << ", not by " << y;
}

struct LiveGazeTest : PlatformTest {};

}  // namespace

// ---- The source's text ---------------------------------------------------------------------

TEST(LiveGazeSyntax, SourceText) {
    struct Case {
        const char* text;
        GazeProtocol protocol;  // kGazeNoSource: refused
        const char* host;
        int port;
    };
    const Case cases[] = {
        {"udp:5000", kGazeUdp, "127.0.0.1", 5000},
        {"udp:0.0.0.0:5000", kGazeUdp, "0.0.0.0", 5000},
        {"udp:[::1]:65535", kGazeUdp, "::1", 65535},
        {"udp:localhost:1", kGazeUdp, "localhost", 1},
        {"opengaze", kGazeOpenGaze, "127.0.0.1", 4242},
        {"opengaze:", kGazeOpenGaze, "127.0.0.1", 4242},
        {"opengaze:4243", kGazeOpenGaze, "127.0.0.1", 4243},
        {"opengaze:tracker.lab", kGazeOpenGaze, "tracker.lab", 4242},
        {"opengaze:10.0.0.2", kGazeOpenGaze, "10.0.0.2", 4242},
        {"opengaze:10.0.0.2:4250", kGazeOpenGaze, "10.0.0.2", 4250},
        {"opengaze:[fe80::1%eth0]", kGazeOpenGaze, "fe80::1%eth0", 4242},
        {"", kGazeNoSource, "", 0},
        {"udp", kGazeNoSource, "", 0},
        {"udp:", kGazeNoSource, "", 0},
        {"udp:0", kGazeNoSource, "", 0},
        {"udp:65536", kGazeNoSource, "", 0},
        {"udp:123456", kGazeNoSource, "", 0},
        {"udp:-1", kGazeNoSource, "", 0},
        {"udp:+5", kGazeNoSource, "", 0},
        {"udp:1e3", kGazeNoSource, "", 0},
        {"udp:5000 ", kGazeNoSource, "", 0},
        {"udp:host:", kGazeNoSource, "", 0},
        {"udp::5000", kGazeNoSource, "", 0},
        {"udp:[::1]", kGazeNoSource, "", 0},
        {"udp:::1:5000", kGazeNoSource, "", 0},
        {"udp:tracker.lab", kGazeNoSource, "", 0},
        {"UDP:5000", kGazeNoSource, "", 0},
        {"tcp:5000", kGazeNoSource, "", 0},
        {"opengaze:host:port", kGazeNoSource, "", 0},
        {"opengaze:[::1", kGazeNoSource, "", 0},
        {"opengaze:[::1]4242", kGazeNoSource, "", 0},
        {"opengaze:[]:4242", kGazeNoSource, "", 0},
        {"opengaze:ho st", kGazeNoSource, "", 0},
        {"opengaze:a/b", kGazeNoSource, "", 0},
        {"opengazer:4242", kGazeNoSource, "", 0},
    };
    for (const Case& c : cases) {
        GazeSource source = {};
        bool ok = parseGazeSource(c.text, &source);
        EXPECT_EQ(ok, c.protocol != kGazeNoSource) << '"' << c.text << '"';
        if (!ok || c.protocol == kGazeNoSource) continue;
        EXPECT_EQ(source.protocol, c.protocol) << c.text;
        EXPECT_STREQ(source.host, c.host) << c.text;
        EXPECT_EQ(source.port, c.port) << c.text;
    }
    std::string longHost = "opengaze:" + std::string(kGazeHostSize, 'a');
    GazeSource source;
    EXPECT_FALSE(parseGazeSource(longHost.c_str(), &source));

    char text[300];
    describeGazeSource(gazeSource("udp:[::1]:5000"), text, sizeof text);
    EXPECT_STREQ(text, "udp:[::1]:5000");
    describeGazeSource(gazeSource("opengaze"), text, sizeof text);
    EXPECT_STREQ(text, "opengaze:127.0.0.1:4242");
}

TEST(LiveGazeSyntax, Numbers) {
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    const Case cases[] = {
        {"400", true, 400}, {"-7", true, -7},    {"+5", true, 5},        {"0.25", true, 0.25}, {".5", true, 0.5},
        {"5.", true, 5},    {"1e2", true, 100},  {"2.5E-1", true, 0.25}, {"1e+3", true, 1000}, {"1e308", true, 1e308},
        {"", false, 0},     {"-", false, 0},     {".", false, 0},        {"1e", false, 0},     {"1e+", false, 0},
        {"e5", false, 0},   {"1e999", false, 0}, {"-1e999", false, 0},   {"nan", false, 0},    {"inf", false, 0},
        {"-inf", false, 0}, {"0x10", false, 0},  {"4,5", false, 0},      {"1 ", false, 0},     {" 1", false, 0},
        {"++1", false, 0},  {"1.2.3", false, 0}, {"١", false, 0},
    };
    for (const Case& c : cases) {
        double v = -12345;
        EXPECT_EQ(parseGazeNumber(c.text, std::strlen(c.text), &v), c.ok) << '"' << c.text << '"';
        if (c.ok) EXPECT_DOUBLE_EQ(v, c.value) << c.text;
        else EXPECT_EQ(v, -12345) << "a refused number leaves the value: " << c.text;
    }
    std::string longNumber = "1." + std::string(70, '0');
    double v;
    EXPECT_FALSE(parseGazeNumber(longNumber.data(), longNumber.size(), &v)) << "longer than 64 characters";
}

TEST(LiveGazeSyntax, Datagrams) {
    struct Case {
        std::string data;
        bool ok;
        double x, y;
        bool normalised;
    };
    const Case cases[] = {
        {"400 300", true, 400, 300, false},
        {"400.5 300.25\n", true, 400.5, 300.25, false},
        {"\t400\t300\r\n", true, 400, 300, false},
        {"-5 -7", true, -5, -7, false},
        {"norm 0.5 0.25", true, 0.5, 0.25, true},
        {"norm 1.5 -0.5\n", true, 1.5, -0.5, true},
        {"400 300 17 1234.5 fields that are ignored", true, 400, 300, false},
        {std::string("400 300 \0\x01\xff", 11), true, 400, 300, false},
        {"1 2\n3 4\n", true, 3, 4, false},
        {"1 2\n3 4\n\n  \r\n", true, 3, 4, false},
        {"1 2\r\nnorm 0.1 0.2\r\n", true, 0.1, 0.2, true},
        {"1 2\nbad\n", false, 0, 0, false},
        {"1 2\n3\n", false, 0, 0, false},
        {"", false, 0, 0, false},
        {" \n\r\n\t", false, 0, 0, false},
        {"400", false, 0, 0, false},
        {"norm 0.5", false, 0, 0, false},
        {"norm norm 1 2", false, 0, 0, false},
        {"NORM 0.5 0.5", false, 0, 0, false},
        {"nan 300", false, 0, 0, false},
        {"400 inf", false, 0, 0, false},
        {"1e999 300", false, 0, 0, false},
        {"4,5 300", false, 0, 0, false},
        {"400,300", false, 0, 0, false},
        {std::string("400\0 300", 8), false, 0, 0, false},
        {std::string(size_t(kMaxGazeDatagram) - 8, ' ') + "400 300\n", true, 400, 300, false},
        {std::string(size_t(kMaxGazeDatagram) - 7, ' ') + "400 300\n", false, 0, 0, false},
    };
    for (const Case& c : cases) {
        RawGaze g = {};
        bool ok = parseGazeDatagram(c.data.data(), c.data.size(), &g);
        EXPECT_EQ(ok, c.ok) << '"' << c.data.substr(0, 60) << '"';
        if (!ok || !c.ok) continue;
        EXPECT_DOUBLE_EQ(g.x, c.x) << c.data;
        EXPECT_DOUBLE_EQ(g.y, c.y) << c.data;
        EXPECT_EQ(g.normalised, c.normalised) << c.data;
    }
}

// Pixels pass as they are, rounded; normalised ones scale to the screen;
// both are clamped to the engine's range, off-screen points stay off it.
TEST(LiveGazeSyntax, ToScreenPixels) {
    struct Case {
        RawGaze gaze;
        int x, y;
    };
    const Case cases[] = {
        {{400, 300, false}, 400, 300},
        {{10.5, 10.49, false}, 11, 10},
        {{-10.5, -10.51, false}, -10, -11},
        {{-300, 5000, false}, -300, 5000},
        {{1e12, -1e12, false}, kGazeLimit, -kGazeLimit},
        {{1e300, -1e300, false}, kGazeLimit, -kGazeLimit},
        {{0.5, 0.25, true}, 512, 192},
        {{0, 1, true}, 0, 768},
        {{2, -0.5, true}, 2048, -384},
        {{1e300, -1e300, true}, kGazeLimit, -kGazeLimit},
    };
    for (const Case& c : cases) {
        GazePoint p = rawGazeToScreen(c.gaze, 1024, 768);
        EXPECT_EQ(p, (GazePoint{c.x, c.y})) << c.gaze.x << " " << c.gaze.y << (c.gaze.normalised ? " norm" : "");
    }
}

// A sample from the display lands where the pointer at that point of the
// display does: the letterbox's offset and scale, on the bars the talk's
// nearest edge. From the talk's area it is taken as it is, as before.
TEST_F(LiveGazeTest, SamplesFromTheDisplayMapAsThePointerDoes) {
    headlessSetScreenSize(800, 600);
    headlessSetDisplaySize(1920, 1080, false);
    const DisplayPlacement p = displayPlacement();
    EXPECT_EQ(p.displayWidth, 1920);
    EXPECT_EQ(p.talkWidth, 800);
    EXPECT_EQ(p.picture.left, 240);
    EXPECT_EQ(p.picture.right, 1680);
    struct Case {
        RawGaze gaze;
        GazeArea area;
        int x, y;
    };
    const Case cases[] = {
        {{240, 540, false}, kGazeAreaDisplay, 0, 300},      {{959, 539, false}, kGazeAreaDisplay, 399, 299},
        {{960, 540, false}, kGazeAreaDisplay, 400, 300},    {{1679, 1079, false}, kGazeAreaDisplay, 799, 599},
        {{100, 540, false}, kGazeAreaDisplay, 0, 300},   // on the left bar
        {{1900, -50, false}, kGazeAreaDisplay, 799, 0},  // on the right bar, above the display
        {{1e300, -1e300, false}, kGazeAreaDisplay, 799, 0}, {{0.5, 0.5, true}, kGazeAreaDisplay, 400, 300},
        {{0.125, 0.25, true}, kGazeAreaDisplay, 0, 150},    {{-1, 2, true}, kGazeAreaDisplay, 0, 599},
        {{0.5, 0.5, true}, kGazeAreaTalk, 400, 300},        {{240, 540, false}, kGazeAreaTalk, 240, 540},
        {{-1, 2, true}, kGazeAreaTalk, -800, 1200},  // off the talk, as the tracker says
    };
    for (const Case& c : cases)
        EXPECT_EQ(rawGazeToTalk(c.gaze, c.area, p), (GazePoint{c.x, c.y}))
            << c.gaze.x << " " << c.gaze.y << (c.gaze.normalised ? " norm" : "")
            << (c.area == kGazeAreaTalk ? " of the talk" : " of the display");
    // A sample of a display pixel and the pointer on that pixel: the same
    // pixel of the talk, bars included.
    for (int y = -3; y < 1085; y += 7)
        for (int x = -3; x < 1925; x += 5) {
            POINT pointer = scalerToLogical(headlessScaler(), x, y);
            ASSERT_EQ(rawGazeToTalk({double(x), double(y), false}, kGazeAreaDisplay, p),
                      (GazePoint{int(pointer.x), int(pointer.y)}))
                << "display pixel " << x << ", " << y;
        }

    // The source maps through the display as it lies now.
    int port = freeLoopbackPort(SOCK_DGRAM);
    TrackerLink link;
    std::string error;
    for (GazeArea area : {kGazeAreaDisplay, kGazeAreaTalk}) {
        LiveGazeSettings settings;
        settings.area = area;
        ASSERT_EQ(openLiveGaze(gazeSource("udp:" + std::to_string(port)), settings, 0), kLiveGazeReady);
        ASSERT_TRUE(openUdpLink(&link, "127.0.0.1", port, &error));
        sendRaw(&link, "960 540", 7);
        ASSERT_TRUE(waitReadable(liveGaze.socket, 2000));
        pollLiveGaze(0);
        EXPECT_EQ(liveGazeAt(0), area == kGazeAreaDisplay ? (GazePoint{400, 300}) : (GazePoint{960, 540}));
        closeLink(&link);
    }
    // Without a display of another size the talk's screen is the display.
    headlessSetDisplaySize(0, 0, false);
    EXPECT_EQ(liveGazeAt(0), (GazePoint{960, 540}));
    liveGaze.settings.area = kGazeAreaDisplay;
    EXPECT_EQ(liveGazeAt(0), (GazePoint{799, 540}));
}

// ---- The Open Gaze stream ------------------------------------------------------------------

namespace {

OpenGazeReader reader;

void feed(const std::string& bytes) { feedOpenGaze(&reader, bytes.data(), bytes.size()); }

const char* const kGoodRecord = "<REC TIME=\"1.5\" BPOGX=\"0.25\" BPOGY=\"0.75\" BPOGV=\"1\" />\r\n";

enum RecordOutcome { kValid, kInvalid, kMalformed };

}  // namespace

TEST(OpenGazeStream, RecordsOfAServer) {
    const std::string stream =
        "<ACK ID=\"ENABLE_SEND_TIME\" STATE=\"1\" />\r\n"
        "<NACK ID=\"FOO\" />\r\n"
        "<CAL ID=\"CALIB_RESULT\" />\r\n"
        "<REC TIME=\"0.1\" />\r\n"                                          // no point of gaze
        "<REC TIME=\"0.2\" FPOGX=\"0.1\" FPOGY=\"0.2\" FPOGV=\"1\" />\r\n"  // fixation only
        "<REC FPOGX=\"0.9\" FPOGY=\"0.9\" FPOGV=\"1\" BPOGX=\"0.3\" BPOGY=\"0.4\" BPOGV=\"1\" />\r\n"  // best first
        "<REC BPOGX = '0.5' BPOGY='0.6'\tBPOGV=\"1\"/>"  // single quotes, blanks about '=', no blank before '/>'
        "<REC USER_DATA=\"a > b &amp; c\" BPOGX=\"0.7\" BPOGY=\"0.8\" />\r\n";  // '>' in a value, no validity
    struct Step {
        size_t end;  // feed the stream up to here
        bool hasGaze;
        double x, y;
    };
    // Fed whole, and byte by byte: the same records.
    for (int byteByByte = 0; byteByByte < 2; ++byteByByte) {
        resetOpenGazeReader(&reader);
        if (byteByByte)
            for (char c : stream) feedOpenGaze(&reader, &c, 1);
        else feed(stream);
        EXPECT_TRUE(reader.hasGaze);
        EXPECT_DOUBLE_EQ(reader.gaze.x, 0.7);
        EXPECT_DOUBLE_EQ(reader.gaze.y, 0.8);
        EXPECT_TRUE(reader.gaze.normalised);
        EXPECT_EQ(reader.counts.samples, 4u);
        EXPECT_EQ(reader.counts.malformed, 0u);
        EXPECT_EQ(reader.counts.oversized, 0u);
        EXPECT_EQ(reader.length, 0) << "nothing left over";
    }
    // Each gaze record on its own.
    const std::pair<const char*, std::pair<double, double>> single[] = {
        {"<REC FPOGX=\"0.1\" FPOGY=\"0.2\" FPOGV=\"1\" />", {0.1, 0.2}},
        {"<REC FPOGX=\"0.9\" FPOGY=\"0.9\" FPOGV=\"1\" BPOGX=\"0.3\" BPOGY=\"0.4\" BPOGV=\"1\" />", {0.3, 0.4}},
        {"<REC BPOGX=\"0.3\" FPOGY=\"0.2\" FPOGX=\"0.1\" />", {0.1, 0.2}},  // best incomplete: fixation
        {"<REC BPOGX=\"-0.5\" BPOGY=\"1.5\" BPOGV=\"1\" />", {-0.5, 1.5}},  // off the screen
    };
    for (const auto& [text, point] : single) {
        resetOpenGazeReader(&reader);
        feed(text);
        ASSERT_TRUE(reader.hasGaze) << text;
        EXPECT_DOUBLE_EQ(reader.gaze.x, point.first) << text;
        EXPECT_DOUBLE_EQ(reader.gaze.y, point.second) << text;
    }
}

// A blink: records with validity 0 are counted and leave the last valid
// sample as it was.
TEST(OpenGazeStream, InvalidSamplesKeepTheLastValidOne) {
    resetOpenGazeReader(&reader);
    feed(kGoodRecord);
    reader.hasGaze = false;
    feed("<REC BPOGX=\"0.0\" BPOGY=\"0.0\" BPOGV=\"0\" />\r\n<REC FPOGX=\"0.9\" FPOGY=\"0.9\" FPOGV=\"0\" />\r\n");
    EXPECT_FALSE(reader.hasGaze);
    EXPECT_DOUBLE_EQ(reader.gaze.x, 0.25);
    EXPECT_EQ(reader.counts.invalid, 2u);
    EXPECT_EQ(reader.counts.samples, 1u);
}

// Hostile and broken input: dropped and counted, in fixed memory, and the
// stream reads the next good record after it.
TEST(OpenGazeStream, HostileInputIsDroppedAndCounted) {
    const std::string endless = "<REC BPOGX=\"" + std::string(1 << 20, '1');
    const std::string bomb =
        "<?xml version=\"1.0\"?>\r\n<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">]>\r\n"
        "<REC BPOGX=\"&lol3;\" BPOGY=\"&lol3;\" BPOGV=\"1\" />\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        uint64_t malformed, oversized;
    };
    const Case cases[] = {
        {"garbage between records", "hello world \x01\x02 garbage", 1, 0},
        {"NUL bytes", std::string(5000, '\0'), 1, 0},
        {"an open tag", "<REC BPOGX=\"0.5\" BPOGY=\"0.5\" BPOGV=\"1\">", 1, 0},
        {"an end tag", "</REC>", 1, 0},
        {"an XML bomb (its declaration skipped)", bomb, 6, 0},
        {"a comment's opening cut short", "<!-x <REC BPOGX=\"0.9\" />", 1, 0},
        {"a name that is no name", "<1REC BPOGX=\"0.5\" BPOGY=\"0.5\" />", 1, 0},
        {"attributes without a blank between", "<REC BPOGX=\"0.5\"BPOGY=\"0.5\" />", 1, 0},
        {"an attribute without a value", "<REC BPOGX BPOGY=\"0.5\" />", 1, 0},
        {"a value without quotes", "<REC BPOGX=0.5 BPOGY=\"0.5\" />", 1, 0},
        {"an attribute twice", "<REC BPOGX=\"0.1\" BPOGX=\"0.2\" BPOGY=\"0.5\" />", 1, 0},
        {"'<' inside a value", "<REC BPOGX=\"<\" BPOGY=\"0.5\" />", 2, 0},
        {"a bare '&'", "<REC BPOGX=\"0.5\" BPOGY=\"0.5\" USER_DATA=\"a & b\" />", 1, 0},
        {"a control character", "<REC BPOGX=\"0.5\x01\" BPOGY=\"0.5\" />", 1, 0},
        {"words for numbers", "<REC BPOGX=\"left\" BPOGY=\"0.5\" />", 1, 0},
        {"not a number", "<REC BPOGX=\"nan\" BPOGY=\"0.5\" />", 1, 0},
        {"a number too large", "<REC BPOGX=\"1e999\" BPOGY=\"0.5\" />", 1, 0},
        {"a decimal comma", "<REC BPOGX=\"0,5\" BPOGY=\"0.5\" />", 1, 0},
        {"a validity that is no number", "<REC BPOGX=\"0.5\" BPOGY=\"0.5\" BPOGV=\"yes\" />", 1, 0},
        {"an unclosed quote, cut by the next record", "<REC BPOGX=\"0.5 BPOGY=\"0.5 />\r\n", 1, 0},
        {"a record over the cap", "<REC USER_DATA=\"" + std::string(kMaxOpenGazeRecord, 'x') + "\" />", 0, 1},
        {"a record just under the cap", "<REC USER_DATA=\"" + std::string(kMaxOpenGazeRecord - 21, 'x') + "\" />", 0,
         0},
        {"an endless record", endless, 0, 1},
        {"records of nothing but '<'", std::string(100000, '<'), 100000, 0},
    };
    for (const Case& c : cases) {
        resetOpenGazeReader(&reader);
        feed(c.bytes);
        EXPECT_FALSE(reader.hasGaze) << c.name;
        feed(kGoodRecord);
        EXPECT_EQ(reader.counts.malformed, c.malformed) << c.name;
        EXPECT_EQ(reader.counts.oversized, c.oversized) << c.name;
        EXPECT_TRUE(reader.hasGaze) << c.name << ": the next record is read";
        EXPECT_DOUBLE_EQ(reader.gaze.x, 0.25) << c.name;
        EXPECT_EQ(reader.counts.samples, 1u) << c.name;
        EXPECT_LE(reader.length, kMaxOpenGazeRecord) << c.name;
    }
    // A half record when the connection ends; nothing is carried over.
    const std::string halves[] = {"<REC BPOGX=\"0.5\" BPO", endless,
                                  "<REC A=\"" + std::string(kMaxOpenGazeRecord, 'x')};
    for (const std::string& half : halves) {
        resetOpenGazeReader(&reader);
        feed(half);
        endOpenGaze(&reader);
        EXPECT_EQ(reader.counts.truncated, 1u);
        feed("GY=\"0.5\" />");  // the rest, on a new connection: garbage
        EXPECT_FALSE(reader.hasGaze);
        endOpenGaze(&reader);
        EXPECT_EQ(reader.counts.truncated, 1u) << "no record begun";
    }
}

// Comments, CDATA sections and processing instructions hold no gaze, even
// when records are written inside them, whatever their length; the stream
// reads on after them. Fed whole and byte by byte alike.
TEST(OpenGazeStream, MarkupThatHoldsNoRecordIsSkipped) {
    const std::string inner = "<REC BPOGX=\"0.9\" BPOGY=\"0.9\" BPOGV=\"1\" />";
    const std::pair<const char*, std::string> cases[] = {
        {"a comment", "<!-- " + inner + " -->"},
        {"a comment with dashes and '>' inside", "<!-- a > b -- c -> d " + inner + " --->"},
        {"an empty comment", "<!---->"},
        {"a comment with an unmatched quote", "<!-- \" " + inner + " ' -->"},
        {"a comment longer than a record", "<!--" + std::string(3 * kMaxOpenGazeRecord, 'x') + inner + "-->"},
        {"a CDATA section", "<![CDATA[" + inner + "]]>"},
        {"a CDATA section with ']>' and '] ]>' inside", "<![CDATA[ ]> ] ]> " + inner + "]]>"},
        {"a processing instruction", "<?xml version=\"1.0\"?>"},
        {"a processing instruction with a record inside", "<?gaze " + inner + " ?>"},
        {"one after the other", "<?a?><!--b--><![CDATA[c]]>"},
    };
    for (int byteByByte = 0; byteByByte < 2; ++byteByByte)
        for (const auto& [name, bytes] : cases) {
            resetOpenGazeReader(&reader);
            if (byteByByte)
                for (char c : bytes) feedOpenGaze(&reader, &c, 1);
            else feed(bytes);
            EXPECT_FALSE(reader.hasGaze) << name;
            EXPECT_EQ(reader.skipping, kSkipNothing) << name << ": its end was seen";
            feed(kGoodRecord);
            EXPECT_TRUE(reader.hasGaze) << name;
            EXPECT_DOUBLE_EQ(reader.gaze.x, 0.25) << name;
            LiveGazeCounts c = reader.counts;
            EXPECT_EQ(c.samples, 1u) << name;
            EXPECT_EQ(c.malformed + c.oversized + c.truncated, 0u) << name;
        }
    // One left open when the connection ends is cut off, and the next
    // connection starts outside it.
    for (const char* open : {"<!-- <REC", "<![CDATA[ x ]]", "<?pi ?"}) {
        resetOpenGazeReader(&reader);
        feed(open);
        endOpenGaze(&reader);
        EXPECT_EQ(reader.counts.truncated, 1u) << open;
        feed(kGoodRecord);
        EXPECT_TRUE(reader.hasGaze) << open;
    }
}

// A record without the best point takes its eyes': the mean of the valid
// ones, else the valid one; with both eyes invalid it is a blink. The best
// point comes first, the fixation last.
TEST(OpenGazeStream, EyesWhereThereIsNoBestPoint) {
    struct Case {
        const char* record;
        RecordOutcome outcome;
        double x, y;
    };
    const Case cases[] = {
        {"<REC LPOGX=\"0.2\" LPOGY=\"0.4\" LPOGV=\"1\" RPOGX=\"0.4\" RPOGY=\"0.6\" RPOGV=\"1\" />", kValid, 0.3, 0.5},
        {"<REC LPOGX=\"0.2\" LPOGY=\"0.4\" LPOGV=\"1\" RPOGX=\"0\" RPOGY=\"0\" RPOGV=\"0\" />", kValid, 0.2, 0.4},
        {"<REC LPOGX=\"0\" LPOGY=\"0\" LPOGV=\"0\" RPOGX=\"0.4\" RPOGY=\"0.6\" RPOGV=\"1\" />", kValid, 0.4, 0.6},
        {"<REC RPOGX=\"0.4\" RPOGY=\"0.6\" />", kValid, 0.4, 0.6},
        {"<REC LPOGX=\"0.1\" LPOGY=\"0.1\" LPOGV=\"0\" RPOGX=\"0.4\" RPOGY=\"0.6\" RPOGV=\"0\" />", kInvalid, 0, 0},
        {"<REC LPOGX=\"0.1\" LPOGY=\"0.1\" LPOGV=\"0\" FPOGX=\"0.7\" FPOGY=\"0.7\" FPOGV=\"1\" />", kInvalid, 0, 0},
        {"<REC FPOGX=\"0.7\" FPOGY=\"0.7\" LPOGX=\"0.2\" LPOGY=\"0.4\" />", kValid, 0.2, 0.4},
        {"<REC LPOGX=\"0.2\" LPOGY=\"0.4\" BPOGX=\"0.8\" BPOGY=\"0.9\" BPOGV=\"1\" />", kValid, 0.8, 0.9},
        {"<REC LPOGX=\"0.2\" RPOGX=\"0.4\" FPOGX=\"0.7\" FPOGY=\"0.1\" />", kValid, 0.7, 0.1},  // no whole eye
        {"<REC LPOGX=\"0.2\" LPOGY=\"left\" RPOGX=\"0.4\" RPOGY=\"0.6\" />", kMalformed, 0, 0},
        {"<REC LPOGX=\"0.2\" LPOGY=\"0.4\" LPOGV=\"?\" />", kMalformed, 0, 0},
    };
    for (const Case& c : cases) {
        resetOpenGazeReader(&reader);
        feed(c.record);
        EXPECT_EQ(reader.hasGaze, c.outcome == kValid) << c.record;
        EXPECT_EQ(reader.counts.invalid, c.outcome == kInvalid ? 1u : 0u) << c.record;
        EXPECT_EQ(reader.counts.malformed, c.outcome == kMalformed ? 1u : 0u) << c.record;
        if (c.outcome != kValid) continue;
        EXPECT_DOUBLE_EQ(reader.gaze.x, c.x) << c.record;
        EXPECT_DOUBLE_EQ(reader.gaze.y, c.y) << c.record;
    }
}

// Samples lost on the way: gaps in the record counter, or without one in
// the tracker's time, measured in its own interval; a counter or time
// that starts again, or a new connection, is no loss.
TEST(OpenGazeStream, LostSamplesFromTheCounterOrTheTime) {
    auto records = [](const char* field, std::vector<double> values) {
        std::string text;
        for (double v : values) {
            char record[128];
            std::snprintf(record, sizeof record, "<REC %s=\"%.5f\" BPOGX=\"0.5\" BPOGY=\"0.5\" />\r\n", field, v);
            text += record;
        }
        return text;
    };
    // 60 samples a second, TIME with jitter of a fifth of the interval.
    std::vector<double> steady, jittered, withGap;
    for (int k = 0; k < 60; ++k) {
        steady.push_back(k / 60.0);
        jittered.push_back((k + (k % 2 ? 0.2 : -0.2)) / 60.0 + 1);
        if (k < 20 || k > 22) withGap.push_back(k / 60.0);
    }
    struct Case {
        const char* name;
        std::string stream;
        uint64_t lost;
    };
    const Case cases[] = {
        {"a counter without gaps", records("CNT", {1, 2, 3, 4}), 0},
        {"a counter with gaps", records("CNT", {1, 2, 5, 6, 10}), 5},
        {"a counter that starts again", records("CNT", {100, 101, 0, 1, 2}), 0},
        {"a counter that jumps too far to be a gap", records("CNT", {1, 2e9, 2e9 + 1}), 0},
        {"the counter before the time",
         "<REC CNT=\"1\" TIME=\"0.0\" /><REC CNT=\"2\" TIME=\"5.0\" /><REC CNT=\"3\" TIME=\"5.1\" />", 0},
        {"steady time", records("TIME", steady), 0},
        {"time with jitter", records("TIME", jittered), 0},
        {"time with three samples missing", records("TIME", withGap), 3},
        {"time that goes back", records("TIME", {5, 5.1, 5.2, 1, 1.1, 1.2}), 0},
        {"time that stands still", records("TIME", {1, 1, 1, 1}), 0},
        {"time that leaps a minute", records("TIME", {1, 1.1, 1.2, 100, 100.1}), 0},
    };
    for (const Case& c : cases) {
        resetOpenGazeReader(&reader);
        feed(c.stream);
        EXPECT_EQ(reader.counts.lost, c.lost) << c.name;
        EXPECT_EQ(reader.counts.malformed, 0u) << c.name;
    }
    // Each connection counts afresh.
    resetOpenGazeReader(&reader);
    feed(records("CNT", {1, 2}));
    endOpenGaze(&reader);
    feed(records("CNT", {50, 51}));
    EXPECT_EQ(reader.counts.lost, 0u);
    // A counter that is no number makes the record malformed.
    feed("<REC CNT=\"x\" BPOGX=\"0.5\" BPOGY=\"0.5\" />");
    EXPECT_EQ(reader.counts.malformed, 1u);
}

// ---- The sources over loopback sockets ------------------------------------------------------

TEST_F(LiveGazeTest, UdpNewestDatagramCountsAndFreshnessRuns) {
    int port = freeLoopbackPort(SOCK_DGRAM);
    ASSERT_EQ(openLiveGaze(gazeSource("udp:" + std::to_string(port)), 100, 1000), kLiveGazeReady) << liveGaze.problem;
    TrackerLink link;
    std::string error;
    ASSERT_TRUE(openUdpLink(&link, "127.0.0.1", port, &error)) << error;

    // Only the loopback interface listens unless another is named.
    sockaddr_in bound = {};
    socklen_t boundLength = sizeof bound;
    getsockname(liveGaze.socket, reinterpret_cast<sockaddr*>(&bound), &boundLength);
    EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);

    EXPECT_FALSE(liveGazeAt(1000)) << "nothing yet";
    bool writable = true;
    EXPECT_EQ(liveGazeSocket(&writable), liveGaze.socket) << "the socket a loop may wait on";
    EXPECT_FALSE(writable);
    for (const char* datagram : {"100 100", "bad", "norm 0.5 0.5", "200 150 9 9", "x y"})
        sendRaw(&link, datagram, std::strlen(datagram));
    ASSERT_TRUE(waitReadable(liveGaze.socket, 2000));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    pollLiveGaze(1000);
    EXPECT_EQ(liveGazeAt(1000), (GazePoint{200, 150})) << "the newest valid datagram";
    LiveGazeCounts c = liveGazeCounts();
    EXPECT_EQ(c.received, 5u);
    EXPECT_EQ(c.samples, 3u);
    EXPECT_EQ(c.malformed, 2u);

    // Fresh for the timeout after the poll that read it, across the wrap.
    EXPECT_TRUE(liveGazeAt(1099));
    EXPECT_FALSE(liveGazeAt(1100));
    EXPECT_FALSE(liveGazeAt(999)) << "before it came";
    sendRaw(&link, "norm 0.25 0.5", 13);
    ASSERT_TRUE(waitReadable(liveGaze.socket, 2000));
    pollLiveGaze(0xFFFFFFF0u);
    EXPECT_EQ(liveGazeAt(0x00000050u), (GazePoint{200, 300}));
    EXPECT_FALSE(liveGazeAt(0x00000054u));

    // Oversized datagrams are dropped whole.
    std::string big(kMaxGazeDatagram + 1, ' ');
    big.replace(0, 7, "300 300");
    sendRaw(&link, big.data(), big.size());
    ASSERT_TRUE(waitReadable(liveGaze.socket, 2000));
    pollLiveGaze(5000);
    EXPECT_FALSE(liveGazeAt(5000));
    EXPECT_EQ(liveGazeCounts().oversized, 1u);
    closeLink(&link);
}

// A flood of 10^5 datagrams a second: each poll reads at most its cap, the
// rest wait in the system's buffer (or are dropped there), nothing grows
// here, and the samples keep coming through.
TEST_F(LiveGazeTest, UdpFloodCostsABoundedPoll) {
    int port = freeLoopbackPort(SOCK_DGRAM);
    ASSERT_EQ(openLiveGaze(gazeSource("udp:" + std::to_string(port)), 100, 0), kLiveGazeReady);
    TrackerLink link;
    std::string error;
    ASSERT_TRUE(openUdpLink(&link, "127.0.0.1", port, &error));
    std::atomic<bool> done = false;
    std::thread sender([&] {
        Clock::time_point next = Clock::now();
        for (int i = 0; i < 50000; ++i) {
            char text[32];
            int n = std::snprintf(text, sizeof text, "%d %d", i % 800, i % 600);
            sendRaw(&link, text, size_t(n));
            next += std::chrono::microseconds(10);
            while (Clock::now() < next) {}
        }
        done = true;
    });
    uint64_t before = 0;
    int pollsWithData = 0;
    uint32_t t = 1;
    for (bool last = false; !last; ++t) {
        last = done;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
        pollLiveGaze(t);
        uint64_t received = liveGazeCounts().received;
        EXPECT_LE(received - before, uint64_t(kMaxDatagramsPerPoll)) << "poll " << t;
        pollsWithData += received > before;
        before = received;
    }
    sender.join();
    EXPECT_GT(pollsWithData, 10);
    EXPECT_GT(liveGazeCounts().samples, uint64_t(kMaxDatagramsPerPoll));
    EXPECT_EQ(liveGazeCounts().malformed, 0u);
    EXPECT_TRUE(liveGazeAt(t - 1));
    closeLink(&link);
}

TEST_F(LiveGazeTest, UdpPortInUseIsSaidAndTriedAgain) {
    int port = freeLoopbackPort(SOCK_DGRAM);
    int holder = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(uint16_t(port));
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    EXPECT_EQ(openLiveGaze(gazeSource("udp:" + std::to_string(port)), 100, 0), kLiveGazeNotThere);
    EXPECT_NE(std::strstr(liveGaze.problem, "port is in use"), nullptr) << liveGaze.problem;
    close(holder);
    pollLiveGaze(999);
    EXPECT_EQ(liveGaze.socket, INVALID_SOCKET) << "not before a second has passed";
    pollLiveGaze(1000);
    EXPECT_NE(liveGaze.socket, INVALID_SOCKET) << "listening now";
}

// The client asks for the point of gaze, reads records, and after the
// server goes it tries again at most once a second.
TEST_F(LiveGazeTest, OpenGazeConversationAndReconnect) {
    TrackerLink server;
    std::string error;
    ASSERT_TRUE(openOpenGazeLink(&server, "127.0.0.1", 0, &error)) << error;
    headlessSetTime(5000);
    // The start waits for the server, which must accept meanwhile: do that
    // from a thread of the test.
    std::thread accepter([&] {
        for (int i = 0; i < 200 && server.client < 0; ++i) serviceLink(&server, 10);
    });
    LiveGazeStart start = openLiveGaze(gazeSource("opengaze:" + std::to_string(server.port)), 100, headlessTime());
    accepter.join();
    ASSERT_EQ(start, kLiveGazeReady) << liveGaze.problem;
    EXPECT_TRUE(liveGaze.connected);
    for (int i = 0; i < 100 && !linkStreaming(&server); ++i) serviceLink(&server, 10);
    ASSERT_TRUE(linkStreaming(&server)) << "the client switched the data on";
    EXPECT_TRUE(server.sendBest);
    EXPECT_TRUE(server.sendFix);
    EXPECT_TRUE(server.sendTime);

    ASSERT_TRUE(sendGaze(&server, 200, 450, true, true, 800, 600));
    ASSERT_TRUE(waitForFreshGaze());
    headlessSetScreenSize(1024, 768);
    EXPECT_EQ(liveGazeAt(headlessTime()), (GazePoint{256, 576})) << "0.25, 0.75 of a 1024 x 768 display";
    headlessSetScreenSize(800, 600);
    EXPECT_EQ(liveGazeCounts().connections, 1u);

    // A blink: an invalid record holds the last position (BlinksHoldTheGaze).
    uint32_t validAt = liveGaze.sampleTime;
    headlessSetTime(validAt + 50);
    ASSERT_TRUE(sendGaze(&server, 0, 0, false, true, 800, 600));
    ASSERT_TRUE(waitReadable(liveGaze.socket, 2000));
    pollLiveGaze(headlessTime());
    EXPECT_EQ(liveGazeCounts().invalid, 1u);
    EXPECT_EQ(liveGazeAt(headlessTime()), (GazePoint{200, 450}));

    // The tracker stops with half a record sent.
    sendRaw(&server, "<REC BPOGX=\"0.5\" BP", 20);
    dropClient(&server);
    Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    while (liveGaze.connected && Clock::now() < until) {
        waitReadable(liveGaze.socket, 20);
        pollLiveGaze(headlessTime());
    }
    ASSERT_FALSE(liveGaze.connected);
    EXPECT_EQ(liveGazeCounts().truncated, 1u);

    // Not before a second after the last attempt; then again at once.
    headlessSetTime(5999);
    pollLiveGaze(headlessTime());
    serviceLink(&server, 50);
    EXPECT_EQ(server.clients, 1u) << "no attempt within the second";
    headlessSetTime(6000);
    pollLiveGaze(headlessTime());
    for (int i = 0; i < 100 && !linkStreaming(&server); ++i) {
        serviceLink(&server, 10);
        pollLiveGaze(headlessTime());
    }
    EXPECT_EQ(server.clients, 2u);
    ASSERT_TRUE(sendGaze(&server, 400, 300, true, true, 800, 600));
    ASSERT_TRUE(waitForFreshGaze());
    EXPECT_EQ(liveGazeAt(headlessTime()), (GazePoint{400, 300}));
    EXPECT_EQ(liveGazeCounts().connections, 2u);
    closeLink(&server);
}

namespace {

// One sample from the server, read by the source at virtual time t.
void deliverAt(TrackerLink& server, uint32_t t, bool valid) {
    LiveGazeCounts before = liveGazeCounts();
    ASSERT_TRUE(sendGaze(&server, 400, 300, valid, true, 800, 600));
    Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    for (;;) {
        pollLiveGaze(t);
        LiveGazeCounts c = liveGazeCounts();
        if (c.samples + c.invalid > before.samples + before.invalid) return;
        ASSERT_LT(Clock::now(), until) << "the sample at " << t << " never came";
        waitReadable(liveGaze.socket, 20);
    }
}

}  // namespace

// Samples marked invalid (a blink) hold the last valid sample while they
// keep coming, for up to the hold from the first of them; after the hold,
// or a timeout after the samples stop, the source has no gaze. A valid
// sample that was already stale when the blink began is not held.
TEST_F(LiveGazeTest, BlinksHoldTheGaze) {
    struct Case {
        const char* name;
        uint32_t holdMs;
        uint32_t validUntil;                 // valid samples every 10 ms from 0 to here
        uint32_t invalidFrom, invalidUntil;  // then invalid ones every 10 ms
        uint32_t validAgain;                 // then one valid sample here (0: none)
        uint32_t heldUntil;                  // the gaze is there up to here, exclusive
    };
    const Case cases[] = {
        {"a blink of 400 ms", 1000, 0, 10, 400, 410, 510},
        {"a blink longer than the hold", 1000, 0, 10, 1500, 0, 1010},
        {"a shorter hold", 300, 0, 10, 1500, 0, 310},
        {"no hold", 0, 0, 10, 400, 0, 10},
        {"the tracker silent in the blink", 1000, 0, 10, 200, 0, 300},
        {"a blink after the sample went stale", 1000, 0, 150, 400, 0, 100},
    };
    for (const Case& c : cases) {
        TrackerLink server;
        std::string error;
        ASSERT_TRUE(openOpenGazeLink(&server, "127.0.0.1", 0, &error)) << error;
        std::thread accepter([&] {
            for (int i = 0; i < 200 && !linkStreaming(&server); ++i) serviceLink(&server, 10);
        });
        LiveGazeSettings settings;
        settings.blinkHoldMs = c.holdMs;
        ASSERT_EQ(openLiveGaze(gazeSource("opengaze:" + std::to_string(server.port)), settings, 0), kLiveGazeReady);
        for (int i = 0; i < 200 && !linkStreaming(&server); ++i) {
            pollLiveGaze(0);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        accepter.join();
        ASSERT_TRUE(linkStreaming(&server)) << c.name;
        // Every 10 ms: what comes, then whether the gaze is there through
        // to the next sample.
        uint32_t end = std::max(c.heldUntil, c.invalidUntil) + 200;
        for (uint32_t t = 0; t < end; t += 10) {
            if (t <= c.validUntil || (c.validAgain && t == c.validAgain)) deliverAt(server, t, true);
            else if (t >= c.invalidFrom && t <= c.invalidUntil) deliverAt(server, t, false);
            for (uint32_t u = t; u < t + 10; ++u) {
                bool held = u < c.heldUntil;
                ASSERT_EQ(bool(liveGazeAt(u)), held) << c.name << ", at " << u << " ms";
            }
        }
        closeLiveGaze();
        closeLink(&server);
    }
}

// One line when the tracker goes quiet or is lost, one when it is back, at
// most one a second. Virtual time, real datagrams and connections.
TEST_F(LiveGazeTest, StatusLinesSayQuietLostAndBack) {
    int port = freeLoopbackPort(SOCK_DGRAM);
    ASSERT_EQ(openLiveGaze(gazeSource("udp:" + std::to_string(port)), 100, 0), kLiveGazeReady);
    TrackerLink link;
    std::string error;
    ASSERT_TRUE(openUdpLink(&link, "127.0.0.1", port, &error));
    // Datagrams every 10 ms over the spans given, polled every millisecond
    // to the end; the lines that come, at their times.
    auto run = [&](uint32_t from, uint32_t to, std::vector<std::pair<uint32_t, uint32_t>> sending) {
        std::string said;
        for (uint32_t t = from; t < to; ++t) {
            for (auto [begin, end] : sending)
                if (t >= begin && t < end && t % 10 == 0) {
                    uint64_t before = liveGazeCounts().samples;
                    sendRaw(&link, "400 300", 7);
                    while (liveGazeCounts().samples == before) {
                        waitReadable(liveGaze.socket, 20);
                        pollLiveGaze(t);
                    }
                }
            pollLiveGaze(t);
            char line[512];
            if (takeLiveGazeNews(line, sizeof line)) said += std::to_string(t) + ": " + line + "\n";
        }
        return said;
    };
    std::string name = "the eye tracker at udp:127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(run(0, 1000, {{0, 500}}), "") << "there from the start: nothing to say";
    EXPECT_EQ(run(1000, 1600, {{1590, 1600}}),
              "1490: " + name + " is quiet (no sample for 1 s); the gaze is the mouse until it is back\n");
    EXPECT_EQ(run(1600, 2600, {{1600, 2600}}), "2490: " + name + " is back\n") << "a second after the last line";
    // Quiet at 3590, back at 3600 and quiet again at 4600: each line a
    // second after the one before.
    std::string quiet = " is quiet (no sample for 1 s); the gaze is the mouse until it is back\n";
    EXPECT_EQ(run(2600, 6000, {{3600, 3610}}),
              "3590: " + name + quiet + "4590: " + name + " is back\n" + "5590: " + name + quiet);
    closeLink(&link);

    // Open Gaze: lost with its reason, and back; a tracker that was not
    // there at the start is said to be there when it comes.
    int streamPort = freeLoopbackPort(SOCK_STREAM);
    ASSERT_EQ(openLiveGaze(gazeSource("opengaze:" + std::to_string(streamPort)), 100, 0), kLiveGazeNotThere);
    TrackerLink server;
    ASSERT_TRUE(openOpenGazeLink(&server, "127.0.0.1", streamPort, &error)) << error;
    std::string streamName = "the eye tracker at opengaze:127.0.0.1:" + std::to_string(streamPort);
    auto stream = [&](uint32_t from, uint32_t to) {
        std::string said;
        for (uint32_t t = from; t < to; ++t) {
            serviceLink(&server, 0);
            if (linkStreaming(&server) && t % 10 == 0) deliverAt(server, t, true);
            if (liveGaze.socket != INVALID_SOCKET && !liveGaze.connected) waitReadable(liveGaze.socket, 5);
            pollLiveGaze(t);
            char line[512];
            if (takeLiveGazeNews(line, sizeof line)) said += line + std::string("\n");
        }
        return said;
    };
    EXPECT_EQ(stream(1000, 1500), streamName + " is there\n");
    // The tracker stops: no connection is to be had until it starts again.
    closeLink(&server);
    while (liveGaze.connected) {
        waitReadable(liveGaze.socket, 20);
        pollLiveGaze(1500);
    }
    char line[512];
    for (uint32_t t = 2500; t < 3500; ++t) {
        if (liveGaze.socket != INVALID_SOCKET && !liveGaze.connected) waitReadable(liveGaze.socket, 5);
        pollLiveGaze(t);
    }
    ASSERT_TRUE(takeLiveGazeNews(line, sizeof line));
    EXPECT_EQ(line,
              streamName + " is lost (the tracker closed the connection); the gaze is the mouse until it is back");
    EXPECT_FALSE(takeLiveGazeNews(line, sizeof line)) << "taken once";
    ASSERT_TRUE(openOpenGazeLink(&server, "127.0.0.1", streamPort, &error)) << error;
    EXPECT_EQ(stream(3500, 4500), streamName + " is back\n");
    LiveGazeStatus status = liveGazeStatus(4500);
    EXPECT_EQ(status.state, kTrackerLive);
    EXPECT_TRUE(status.connected);
    EXPECT_LE(status.sampleAgeMs, 10u);
    closeLink(&server);
}

// What a presenter's view shows: the state, the rate over the last whole
// second, the age of the newest sample.
TEST_F(LiveGazeTest, StatusForAPresentersView) {
    EXPECT_EQ(liveGazeStatus(0).state, kTrackerOff);
    int port = freeLoopbackPort(SOCK_DGRAM);
    ASSERT_EQ(openLiveGaze(gazeSource("udp:" + std::to_string(port)), 100, 0), kLiveGazeReady);
    LiveGazeStatus s = liveGazeStatus(0);
    EXPECT_EQ(s.state, kTrackerWaiting);
    EXPECT_TRUE(s.connected);
    EXPECT_EQ(s.sampleAgeMs, UINT32_MAX);
    TrackerLink link;
    std::string error;
    ASSERT_TRUE(openUdpLink(&link, "127.0.0.1", port, &error));
    // 50 datagrams over the first second, read at their times.
    for (uint32_t t = 0; t < 1000; t += 20) {
        uint64_t before = liveGazeCounts().samples;
        sendRaw(&link, "1 2", 3);
        while (liveGazeCounts().samples == before) {
            waitReadable(liveGaze.socket, 20);
            pollLiveGaze(t);
        }
    }
    pollLiveGaze(1000);
    s = liveGazeStatus(1250);
    EXPECT_EQ(s.state, kTrackerLive);
    EXPECT_EQ(s.samplesPerSecond, 50u);
    EXPECT_EQ(s.sampleAgeMs, 1250u - 980u);
    EXPECT_EQ(s.counts.samples, 50u);
    EXPECT_EQ(liveGazeStatus(980 + kTrackerQuietMs - 1).state, kTrackerLive);
    EXPECT_EQ(liveGazeStatus(980 + kTrackerQuietMs).state, kTrackerQuiet);
    closeLink(&link);
}

// A tracker's host name that is not found at the start is looked up again
// every few seconds, off the poll, and the tracker is taken once the name
// stands for it.
TEST_F(LiveGazeTest, AHostNameNotFoundIsLookedUpAgain) {
    TrackerLink server;
    std::string error;
    ASSERT_TRUE(openOpenGazeLink(&server, "127.0.0.1", 0, &error)) << error;
    // A name with an empty label is refused without asking the network.
    std::string source = "opengaze:no-such-tracker..invalid:" + std::to_string(server.port);
    EXPECT_EQ(openLiveGaze(gazeSource(source), 100, 1000), kLiveGazeNotThere);
    EXPECT_NE(std::strstr(liveGaze.problem, "cannot find the eye tracker's address no-such-tracker..invalid ("),
              nullptr)
        << liveGaze.problem;
    EXPECT_EQ(liveGaze.lookups, 1u);
    // The name now stands for the tracker's machine, as a name server
    // that answers at last would have it.
    std::strcpy(liveGaze.source.host, "localhost");
    for (uint32_t t = 1000; t < 1000 + kLookupIntervalMs; ++t) pollLiveGaze(t);
    EXPECT_EQ(liveGaze.lookups, 1u) << "not again within the interval";
    EXPECT_FALSE(liveGaze.resolved);
    uint32_t t = 1000 + kLookupIntervalMs;
    Clock::time_point until = Clock::now() + std::chrono::seconds(5);
    while (!linkStreaming(&server) && Clock::now() < until) {
        pollLiveGaze(t);
        serviceLink(&server, 1);
    }
    EXPECT_EQ(liveGaze.lookups, 2u);
    ASSERT_TRUE(liveGaze.resolved);
    ASSERT_TRUE(linkStreaming(&server));
    deliverAt(server, t, true);
    EXPECT_EQ(liveGazeAt(t), (GazePoint{400, 300}));
    closeLiveGaze();
    closeLink(&server);
}

// A tracker that went away without closing its connection: after
// kSilentConnectionMs without a byte the connection is made anew.
TEST_F(LiveGazeTest, OpenGazeSilentConnectionIsMadeAnew) {
    TrackerLink server;
    std::string error;
    ASSERT_TRUE(openOpenGazeLink(&server, "127.0.0.1", 0, &error));
    // The server takes the connection and answers the commands, then says
    // nothing. The connection may be made at the start or in the first poll,
    // so the source polls at 10 until the server has answered; its answers
    // are read at 10 too, and the silence counts from there.
    std::atomic<bool> answered = false;
    std::thread accepter([&] {
        for (int i = 0; i < 200 && !linkStreaming(&server); ++i) serviceLink(&server, 10);
        answered = true;
    });
    ASSERT_EQ(openLiveGaze(gazeSource("opengaze:" + std::to_string(server.port)), 100, 0), kLiveGazeReady);
    while (!answered) {
        pollLiveGaze(10);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    accepter.join();
    ASSERT_TRUE(linkStreaming(&server));
    pollLiveGaze(10);
    pollLiveGaze(10 + kSilentConnectionMs - 1);
    EXPECT_TRUE(liveGaze.connected);
    pollLiveGaze(10 + kSilentConnectionMs);
    EXPECT_FALSE(liveGaze.connected);
    dropClient(&server);
    for (int i = 0; i < 100 && !linkStreaming(&server); ++i) {
        pollLiveGaze(10 + kSilentConnectionMs + 1);
        serviceLink(&server, 10);
    }
    EXPECT_EQ(server.clients, 2u) << "connected anew at once: the last attempt was long ago";
    EXPECT_TRUE(liveGaze.connected);
    closeLink(&server);
}

// The start says once that nobody answers; the source is tried each second
// and takes the gaze from the tracker that comes later.
TEST_F(LiveGazeTest, OpenGazeUnreachableAtStartThenThere) {
    int port = freeLoopbackPort(SOCK_STREAM);
    headlessSetTime(100);
    ASSERT_EQ(openLiveGaze(gazeSource("opengaze:" + std::to_string(port)), 100, headlessTime()), kLiveGazeNotThere);
    EXPECT_NE(std::strstr(liveGaze.problem, "connection refused"), nullptr) << liveGaze.problem;
    EXPECT_NE(std::strstr(liveGaze.problem, std::to_string(port).c_str()), nullptr) << liveGaze.problem;
    EXPECT_FALSE(liveGazeAt(headlessTime()));
    TrackerLink server;
    std::string error;
    ASSERT_TRUE(openOpenGazeLink(&server, "127.0.0.1", port, &error)) << error;
    for (int i = 0; i < 300 && !linkStreaming(&server); ++i) {
        headlessAdvanceTime(20);
        pollLiveGaze(headlessTime());
        serviceLink(&server, 5);
    }
    ASSERT_TRUE(linkStreaming(&server));
    EXPECT_GE(headlessTime(), 1100u) << "the first attempt after the start came a second later";
    ASSERT_TRUE(sendGaze(&server, 80, 60, true, true, 800, 600));
    ASSERT_TRUE(waitForFreshGaze());
    EXPECT_EQ(liveGazeAt(headlessTime()), (GazePoint{80, 60}));
    closeLink(&server);
}

// Hostile peers over a real connection: a server that floods garbage, or
// sends one endless record, costs each poll at most its cap and ends in
// dropped counts; the talk's gaze stays the mouse.
TEST_F(LiveGazeTest, OpenGazeFloodingPeerCostsABoundedPoll) {
    const std::string floods[] = {std::string(4 << 20, 'A'), "<REC BPOGX=\"" + std::string(4 << 20, '7')};
    for (const std::string& flood : floods) {
        TrackerLink server;
        std::string error;
        ASSERT_TRUE(openOpenGazeLink(&server, "127.0.0.1", 0, &error));
        std::thread accepter([&] {
            for (int i = 0; i < 200 && server.client < 0; ++i) serviceLink(&server, 10);
        });
        ASSERT_EQ(openLiveGaze(gazeSource("opengaze:" + std::to_string(server.port)), 100, 0), kLiveGazeReady);
        accepter.join();
        // The peer writes its flood from a thread, as fast as it is read.
        std::thread sender([&] {
            int s = server.client;
            size_t at = 0;
            while (at < flood.size()) {
                ssize_t n = send(s, flood.data() + at, flood.size() - at, MSG_NOSIGNAL);
                if (n < 0 && errno == EAGAIN) {
                    pollfd p = {s, POLLOUT, 0};
                    poll(&p, 1, 100);
                    continue;
                }
                if (n <= 0) break;
                at += size_t(n);
            }
            shutdown(s, SHUT_WR);
        });
        uint64_t before = 0;
        Clock::time_point until = Clock::now() + std::chrono::seconds(20);
        for (uint32_t t = 1; liveGaze.connected && Clock::now() < until; ++t) {
            waitReadable(liveGaze.socket, 20);
            pollLiveGaze(t);
            uint64_t received = liveGazeCounts().received;
            EXPECT_LE(received - before, uint64_t(kMaxStreamBytesPerPoll));
            before = received;
            EXPECT_FALSE(liveGazeAt(t));
        }
        sender.join();
        EXPECT_FALSE(liveGaze.connected) << "the peer's end was seen";
        EXPECT_GE(liveGazeCounts().received, flood.size()) << "all of it, after the answers to the commands";
        LiveGazeCounts c = liveGazeCounts();
        EXPECT_GE(c.malformed + c.oversized + c.truncated, 1u);
        EXPECT_EQ(c.samples, 0u);
        closeLiveGaze();
        closeLink(&server);
    }
}

// ---- The frame tick's choice ---------------------------------------------------------------

// A fresh live sample takes the mouse's place on slides that follow the
// mouse, and on a scanpath slide from its second tick; replays keep theirs.
TEST_F(LiveGazeTest, FrameTickChoosesTheGaze) {
    openStage();
    writeText("path.asc", "0 0\n100 120 0 -1\n");
    writeText("replay.asc", "0 0\n50 60 0 -1\n");
    int port = freeLoopbackPort(SOCK_DGRAM);
    ASSERT_EQ(openLiveGaze(gazeSource("udp:" + std::to_string(port)), 100, 0), kLiveGazeReady);
    TrackerLink link;
    std::string error;
    ASSERT_TRUE(openUdpLink(&link, "127.0.0.1", port, &error));
    auto sendLive = [&](const char* text) {
        sendRaw(&link, text, std::strlen(text));
        ASSERT_TRUE(waitReadable(liveGaze.socket, 2000));
    };
    struct Case {
        const char* what;
        int replayMode;
        const char* recording;
        bool fresh;
        int ticks;
        int x, y;  // held after the ticks
    };
    const Case cases[] = {
        {"a mouse slide, the tracker fresh", kReplayMouse, "", true, 1, 600, 400},
        {"a mouse slide, the tracker stale", kReplayMouse, "", false, 1, 300, 200},
        {"a once replay", kReplayOnce, "replay.asc", true, 1, -499, -499},
        {"a looping replay", kReplayLoop, "replay.asc", true, 1, -499, -499},
        {"a scanpath's first tick", kReplayScanpath, "path.asc", true, 1, 100, 120},
        {"a scanpath's second tick", kReplayScanpath, "path.asc", true, 2, 598, 398},
    };
    uint32_t t = 10000;
    for (const Case& c : cases) {
        headlessSetTime(t);
        activateSlide("a.bmp", "b.bmp", "c.bmp", 5, 30, c.recording, c.replayMode, 0);
        if (c.fresh) sendLive("600 400");
        else headlessSetTime(t += 1000);
        for (int k = 0; k < c.ticks; ++k) frameTick(300, 200);
        EXPECT_EQ(gazeWindow.heldX, c.x) << c.what;
        EXPECT_EQ(gazeWindow.heldY, c.y) << c.what;
        t += 1000;
        // The next case starts with nothing fresh.
        closeRecording();
    }
    closeLink(&link);
}

// ---- The whole program against the fake tracker ----------------------------------------------

namespace {

constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF;

// The overview slide (0.2, a 30-pixel window of red.bmp over overview.bmp)
// in the two colours.
// The overview slide's pictures, and the title slide's, which the talk
// shows first (a picture missing there would be said on stderr).
void writeOverviewSlide(int width, int height) {
    writeBmp("red.bmp", makeImage(width, height, kRed));
    writeBmp("overview.bmp", makeImage(width, height, kBlue));
    writeBmp("title_fg.bmp", makeImage(width, height, kRed));
    writeBmp("title_bg.bmp", makeImage(width, height, kBlue));
}

}  // namespace

// UDP: the window follows the tracker's point, falls back to the mouse
// when the tracker goes quiet and follows it again when it is back, with
// normalised coordinates too. Virtual time, real datagrams.
TEST_F(LiveGazeTest, ProgramFollowsTheUdpTrackerAndFallsBackToTheMouse) {
    writeOverviewSlide(800, 600);
    int port = freeLoopbackPort(SOCK_DGRAM);
    ASSERT_EQ(openLiveGaze(gazeSource("udp:" + std::to_string(port)), 100, 0), kLiveGazeReady);
    std::string to = "127.0.0.1:" + std::to_string(port);
    FakeTracker tracker = startFakeTracker({"--udp", to, "--path", "fixed", "--at", "300,200", "--rate", "500"});
    ASSERT_GT(tracker.pid, 0);
    headlessSetPollStep(1);
    headlessLeftClick(10);  // to the overview slide
    headlessMouseMove(20, 600, 500);
    int checks = 0;
    int code = runProgram([&] {
        switch (headlessTime()) {
        case 50: ASSERT_TRUE(waitForFreshGaze()); break;
        case 60:
            ++checks;
            expectHeldNear(300, 200, "the tracker's point");
            EXPECT_EQ(headlessPixel(300, 200), kRed);
            EXPECT_EQ(headlessPixel(600, 500), kBlue);
            stopFakeTracker(tracker);
            break;
        case 300:
            ++checks;
            expectHeldNear(600, 500, "the mouse, the tracker quiet");
            EXPECT_EQ(headlessPixel(600, 500), kRed);
            tracker = startFakeTracker(
                {"--udp", to, "--path", "fixed", "--at", "150,450", "--norm", "--screen", "800x600", "--rate", "500"});
            break;
        case 301: ASSERT_TRUE(waitForFreshGaze()); break;
        case 320:
            ++checks;
            expectHeldNear(150, 450, "the tracker again");
            EXPECT_EQ(headlessPixel(150, 450), kRed);
            headlessCloseRequest(headlessTime());
            break;
        }
    });
    stopFakeTracker(tracker);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(checks, 3);
    EXPECT_GT(liveGazeCounts().samples, 0u);
    EXPECT_EQ(liveGazeCounts().malformed, 0u);
}

// Open Gaze: normalised coordinates of the tracker's screen fill the
// talk's, the mouse still steers the section menu, and after the tracker
// restarts the program reconnects by itself.
TEST_F(LiveGazeTest, ProgramFollowsTheOpenGazeTrackerAcrossARestart) {
    headlessSetScreenSize(1024, 768);
    writeOverviewSlide(1024, 768);
    FakeTracker tracker = startFakeTracker(
        {"--opengaze", "127.0.0.1:0", "--path", "fixed", "--at", "400,150", "--screen", "800x600", "--rate", "500"});
    ASSERT_GT(tracker.port, 0) << tracker.firstLine;
    int port = tracker.port;
    ASSERT_EQ(openLiveGaze(gazeSource("opengaze:" + std::to_string(port)), 100, 0), kLiveGazeReady) << liveGaze.problem;
    headlessSetPollStep(1);
    headlessLeftClick(10);
    headlessMouseMove(20, 700, 450);  // on section 3's box of the menu of a 1024 x 768 talk
    // Steps of the run, each taken at a poll once the one before is done.
    int step = 0;
    uint32_t stepAt = 0;
    int code = runProgram([&] {
        uint32_t now = headlessTime();
        auto next = [&] {
            ++step;
            stepAt = now;
        };
        switch (step) {
        case 0:
            if (now < 50) break;
            ASSERT_TRUE(waitForFreshGaze());
            next();
            break;
        case 1:
            if (now < stepAt + 5) break;
            expectHeldNear(512, 192, "0.5, 0.25 of 1024 x 768");
            EXPECT_EQ(headlessPixel(512, 192), kRed);
            stopFakeTracker(tracker);
            next();
            break;
        case 2: {
            // The program sees the connection end; the tracker comes back.
            Clock::time_point until = Clock::now() + std::chrono::seconds(5);
            while (liveGaze.connected && Clock::now() < until) {
                waitReadable(liveGaze.socket, 20);
                pollLiveGaze(now);
            }
            EXPECT_FALSE(liveGaze.connected);
            tracker = startFakeTracker({"--opengaze", "127.0.0.1:" + std::to_string(port), "--path", "fixed", "--at",
                                        "100,500", "--screen", "800x600", "--rate", "500"});
            EXPECT_EQ(tracker.port, port) << tracker.firstLine;
            // Virtual time runs on, past the old sample's timeout and until
            // the next attempt falls due.
            headlessAdvanceTime(200);
            ASSERT_TRUE(waitForFreshGaze(50));
            next();
            break;
        }
        case 3:
            if (now < stepAt + 5) break;
            expectHeldNear(128, 640, "the restarted tracker's point");
            EXPECT_EQ(liveGazeCounts().connections, 2u);
            // The section menu reads the mouse (section 3), not the gaze (5).
            headlessLeftClick(now);
            next();
            break;
        case 4:
            if (currentSection == 0 && now < stepAt + 5000) break;
            EXPECT_EQ(currentSection, 3);
            headlessCloseRequest(now);
            next();
            break;
        }
    });
    stopFakeTracker(tracker);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(step, 5);
}

// ---- The command line ----------------------------------------------------------------------

namespace {

int start(std::vector<std::string> arguments, std::string* err) {
    arguments.insert(arguments.begin(), "marvido");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    argv.push_back(nullptr);
    testing::internal::CaptureStderr();
    int status = prepareStart(int(arguments.size()), argv.data());
    *err = testing::internal::GetCapturedStderr();
    return status;
}

}  // namespace

TEST_F(LiveGazeTest, CommandLine) {
    writeOverviewSlide(8, 8);
    std::string err;
    const char* refused[] = {"udp", "udp:0", "udp:70000", "tcp:4242", "opengaze:x:y", "udp:[::1]"};
    for (const char* text : refused) {
        EXPECT_EQ(start({"--gaze", text}, &err), 2) << text;
        EXPECT_NE(err.find("--gaze wants udp:[ADDRESS:]PORT or opengaze:[HOST:]PORT"), std::string::npos) << err;
        EXPECT_NE(err.find(std::string("\"") + text + "\""), std::string::npos) << err;
        EXPECT_NE(err.find("Usage: marvido"), std::string::npos) << err;
        EXPECT_FALSE(liveGaze.open) << text;
    }
    EXPECT_EQ(start({"--gaze", "udp:5000", "--help"}, &err), 0);
    EXPECT_FALSE(liveGaze.open) << "--help opens nothing";

    int port = freeLoopbackPort(SOCK_DGRAM);
    for (const char* area : {"talk", "display"}) {
        EXPECT_EQ(start({"--gaze-area", area, "--gaze", "udp:" + std::to_string(freeLoopbackPort(SOCK_DGRAM))}, &err),
                  -1)
            << err;
        EXPECT_EQ(liveGaze.settings.area, std::string(area) == "talk" ? kGazeAreaTalk : kGazeAreaDisplay);
    }
    EXPECT_EQ(start({"--gaze-area", "screen"}, &err), 2);
    EXPECT_NE(err.find("--gaze-area wants display or talk"), std::string::npos) << err;
    EXPECT_EQ(start({"--gaze-timeout", "250", "--gaze", "udp:" + std::to_string(port)}, &err), -1);
    EXPECT_EQ(liveGaze.settings.area, kGazeAreaDisplay) << "the default";
    EXPECT_EQ(err, "") << "a listener is there at once";
    EXPECT_TRUE(liveGaze.open);
    EXPECT_EQ(liveGaze.settings.timeoutMs, 250u);
    EXPECT_EQ(liveGaze.settings.blinkHoldMs, kDefaultBlinkHoldMs);
    EXPECT_EQ(liveGaze.source.protocol, kGazeUdp);
    for (const char* hold : {"0", "60000"}) {
        EXPECT_EQ(start({"--blink-hold", hold, "--gaze", "udp:" + std::to_string(freeLoopbackPort(SOCK_DGRAM))}, &err),
                  -1)
            << err;
        EXPECT_EQ(liveGaze.settings.blinkHoldMs, uint32_t(std::atoi(hold)));
    }
    for (const char* hold : {"-1", "60001", "1s", ""}) {
        EXPECT_EQ(start({"--gaze", "udp:5000", "--blink-hold", hold}, &err), 2) << hold;
        EXPECT_NE(err.find("--blink-hold wants milliseconds, 0 to 60000"), std::string::npos) << err;
    }

    // An unreachable tracker: one line, and the talk is to be given.
    port = freeLoopbackPort(SOCK_STREAM);
    EXPECT_EQ(start({"--gaze", "opengaze:" + std::to_string(port)}, &err), -1);
    EXPECT_TRUE(liveGaze.open);
    EXPECT_EQ(liveGaze.settings.timeoutMs, kDefaultLiveGazeTimeoutMs);
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_EQ(err.rfind("marvido: no eye tracker at opengaze:127.0.0.1:" + std::to_string(port), 0), 0u) << err;
    EXPECT_NE(err.find("the gaze is the mouse until the tracker is there"), std::string::npos) << err;
}

// The fake tracker's own command line: usage errors end with status 2 and
// a line saying what is wrong, before anything is sent.
TEST(FakeTracker, CommandLine) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {{"--help"}, 0, ""},
        {{}, 2, "--udp or --opengaze is needed"},
        {{"--udp"}, 2, "--udp wants [HOST:]PORT"},
        {{"--udp", "0"}, 2, "--udp wants [HOST:]PORT, not \"0\""},
        {{"--udp", "70000"}, 2, "--udp wants"},
        {{"--udp", "5000", "--opengaze", "0"}, 2, "one of --udp and --opengaze"},
        {{"--udp", "5000", "--rate", "0"}, 2, "--rate wants samples a second, 1 to 100000"},
        {{"--udp", "5000", "--rate", "1e9"}, 2, "--rate wants"},
        {{"--udp", "5000", "--noise", "-1"}, 2, "--noise wants"},
        {{"--udp", "5000", "--screen", "10x"}, 2, "--screen wants WxH"},
        {{"--udp", "5000", "--at", "1;2"}, 2, "--at wants X,Y"},
        {{"--udp", "5000", "--path", "square"}, 2, "--path wants circle, walk or fixed"},
        {{"--udp", "5000", "--count", "0"}, 2, "--count wants"},
        {{"--udp", "5000", "--bogus"}, 2, "unknown option \"--bogus\""},
    };
    for (const Case& c : cases) {
        std::string command = MARVIDO_FAKE_TRACKER;
        for (const std::string& a : c.arguments) command += " '" + a + "'";
        command += " 2>&1 >/dev/null";
        FILE* p = popen(command.c_str(), "r");
        ASSERT_NE(p, nullptr);
        std::string said;
        char buffer[512];
        while (std::fgets(buffer, sizeof buffer, p)) said += buffer;
        int status = pclose(p);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << command;
        EXPECT_NE(said.find(c.says), std::string::npos) << command << ": " << said;
        if (c.status == 2) {
            EXPECT_NE(said.find("Usage: marvido-fake-tracker"), std::string::npos) << command;
        }
    }
}

// The talk on the mouse when the tracker is not there, and no more lines
// while the program tries it again.
TEST_F(LiveGazeTest, ProgramWithAnUnreachableTrackerGivesTheTalkOnTheMouse) {
    writeOverviewSlide(800, 600);
    std::string err;
    int port = freeLoopbackPort(SOCK_STREAM);
    ASSERT_EQ(start({"--gaze", "opengaze:" + std::to_string(port)}, &err), -1);
    headlessSetPollStep(1);
    headlessLeftClick(10);
    headlessMouseMove(20, 250, 350);
    testing::internal::CaptureStderr();
    int code = runProgram([&] {
        if (headlessTime() == 5000) {
            expectHeldNear(250, 350, "the mouse");
            EXPECT_EQ(headlessPixel(250, 350), kRed);
            headlessCloseRequest(headlessTime());
        }
    });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(liveGaze.connected);
}
