// Gaze recordings: the token rules, the conversion to the screen, real-time
// replay once and in a loop, scanpaths, and files that are not what they
// should be.
#include "tests/support/fixture.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct RecordingTest : PlatformTest {
    void SetUp() override {
        PlatformTest::SetUp();
        openStage();
    }
};

// Activates a slide with this recording at `start` ms.
void startSlide(const char* file, int replayMode, int variant = 0, uint32_t start = 10000, int mode = 5,
                int windowSize = 30) {
    headlessSetTime(start);
    // Activation without pictures to load: the canvases keep what a test
    // painted into them.
    fillWindow(kWhite);
    configureSlide(shell.canvasA, shell.canvasB, shell.canvasC, mode, windowSize, file, replayMode, variant);
}

// The replayed gaze at each of the given times after the start.
std::vector<GazePoint> replayAt(uint32_t start, const std::vector<uint32_t>& times) {
    std::vector<GazePoint> points;
    for (uint32_t t : times) {
        headlessSetTime(start + t);
        points.push_back(advanceReplay());
    }
    return points;
}

const GazePoint kOff = {-499, -499};

// A stream of these bytes, as a file holds them.
FILE* streamOf(const std::string& bytes) {
    FILE* f = std::tmpfile();
    if (!f) return nullptr;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::rewind(f);
    return f;
}

bool hasNul(const std::string& text) { return text.find('\0') != std::string::npos; }

constexpr off_t kTwoGigabytes = off_t(2) << 30;

// A file of `size` bytes that starts with `text` and goes on in NUL bytes,
// sparse: it takes no room on the disk.
void writeSparse(const std::string& name, const std::string& text, off_t size) {
    writeText(name, text);
    ASSERT_EQ(truncate(name.c_str(), size), 0) << name;
}

// A recording of these vertices, one record a line, each due 1 ms after the
// one before, or all due at the start.
std::string pathText(const std::vector<GazePoint>& vertices, bool dueAtOnce = false) {
    std::string text = "0 0\n";
    char line[64];
    for (size_t i = 0; i < vertices.size(); ++i) {
        std::snprintf(line, sizeof line, "%d %d 0 %d\n", vertices[i].x, vertices[i].y,
                      i + 1 == vertices.size() ? -1
                      : dueAtOnce              ? 0
                                               : int(i) + 1);
        text += line;
    }
    return text;
}

// How drawScanpath would draw this file, as the deck check plans it.
ScanpathPlan planOf(const char* name, int variant) {
    FILE* f = std::fopen(name, "rb");
    if (!f) return {-1, -1};
    ScanpathPlan plan = planScanpath(f, variant, 800, 600);
    std::fclose(f);
    return plan;
}

// A gaze-like walk: small steps within the screen, now and then a jump.
std::vector<GazePoint> gazeWalk(size_t count, uint32_t seed) {
    std::vector<GazePoint> walk;
    int x = 400, y = 300;
    for (size_t i = 0; i < count; ++i) {
        seed = seed * 1103515245u + 12345u;
        if (seed % 97 == 0) {
            x = int(seed >> 8) % 800;
            y = int(seed >> 16) % 600;
        } else {
            x = std::clamp(x + int(seed >> 12) % 5 - 2, 0, 799);
            y = std::clamp(y + int(seed >> 20) % 5 - 2, 0, 599);
        }
        walk.push_back({x, y});
    }
    return walk;
}

// ASCII text as UTF-16 (width 2) or UTF-32 (width 4) with its byte order
// mark.
std::string wideText(const std::string& text, int width, bool bigEndian) {
    std::string bytes;
    for (char32_t c : U"\uFEFF" + std::u32string(text.begin(), text.end()))
        for (int i = 0; i < width; ++i) bytes += char(c >> (8 * (bigEndian ? width - 1 - i : i)) & 0xFF);
    return bytes;
}

}  // namespace

void PrintTo(const GazePoint& p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
void PrintTo(const ScanpathPlan& p, std::ostream* os) { *os << p.records << " records in " << p.ticks << " ticks"; }

TEST(RecordingTokens, Integers) {
    const std::string nul(1, '\0');
    struct Case {
        std::string text;
        TokenStatus status;
        int32_t value;
    };
    const Case cases[] = {
        {"0", kTokenNumber, 0},
        {"17", kTokenNumber, 17},
        {"-1", kTokenNumber, -1},
        {"+7", kTokenNumber, 7},
        {"0100", kTokenNumber, 64},
        {"0x10", kTokenNumber, 16},
        {"0X1f", kTokenNumber, 31},
        {"-0x10", kTokenNumber, -16},
        {"00", kTokenNumber, 0},
        {"2147483647", kTokenNumber, INT32_MAX},
        {"-2147483648", kTokenNumber, INT32_MIN},
        {"0x7FFFFFFF", kTokenNumber, INT32_MAX},
        {"2147483648", kTokenOutOfRange, 0},
        {"-2147483649", kTokenOutOfRange, 0},
        {"0x80000000", kTokenOutOfRange, 0},
        {"99999999999999999999999", kTokenOutOfRange, 0},
        {"08", kTokenNotANumber, 0},
        {"0x", kTokenNotANumber, 0},
        {"0xg", kTokenNotANumber, 0},
        {"", kTokenNotANumber, 0},
        {"-", kTokenNotANumber, 0},
        {"1.5", kTokenNotANumber, 0},
        {"12abc", kTokenNotANumber, 0},
        {"+-1", kTokenNotANumber, 0},
        {"1e3", kTokenNotANumber, 0},
        {"4" + nul, kTokenNotANumber, 0},
        {nul + "17", kTokenNotANumber, 0},
        {"1" + nul + "0", kTokenNotANumber, 0},
        {nul, kTokenNotANumber, 0},
    };
    for (const Case& c : cases) {
        int32_t v = 12345;
        if (!hasNul(c.text)) {
            EXPECT_EQ(parseInteger(c.text.c_str(), &v), c.status) << c.text;
            EXPECT_EQ(v, c.status == kTokenNumber ? c.value : 12345) << c.text;
        }
        // The same token read from a file, followed by another.
        if (c.text.empty()) continue;
        FILE* f = streamOf(c.text + " 99");
        ASSERT_NE(f, nullptr);
        v = 12345;
        EXPECT_EQ(readIntegerToken(f, &v, nullptr), c.status) << c.text;
        EXPECT_EQ(v, c.status == kTokenNumber ? c.value : 12345) << c.text;
        EXPECT_EQ(readIntegerToken(f, &v, nullptr), kTokenNumber) << c.text << ": the next token";
        EXPECT_EQ(v, 99);
        std::fclose(f);
    }
}

TEST(RecordingTokens, Reals) {
    const std::string nul(1, '\0');
    struct Case {
        std::string text;
        TokenStatus status;
        float value;
    };
    const Case cases[] = {
        {"1", kTokenNumber, 1.0f},          {"1.", kTokenNumber, 1.0f},        {".5", kTokenNumber, 0.5f},
        {"-1.75", kTokenNumber, -1.75f},    {"+2e3", kTokenNumber, 2000.0f},   {"1E-2", kTokenNumber, 0.01f},
        {"0.1", kTokenNumber, 0.1f},        {"3.4e38", kTokenNumber, 3.4e38f}, {"1e-50", kTokenNumber, 0.0f},
        {"00012.5", kTokenNumber, 12.5f},   {"1e39", kTokenOutOfRange, 0},     {"-1e400", kTokenOutOfRange, 0},
        {"inf", kTokenNotANumber, 0},       {"nan", kTokenNotANumber, 0},      {"0x1p3", kTokenNotANumber, 0},
        {"1e", kTokenNotANumber, 0},        {"e5", kTokenNotANumber, 0},       {".", kTokenNotANumber, 0},
        {"--1", kTokenNotANumber, 0},       {"1.2.3", kTokenNotANumber, 0},    {"1,5", kTokenNotANumber, 0},
        {"", kTokenNotANumber, 0},          {"5x", kTokenNotANumber, 0},       {"1.5" + nul, kTokenNotANumber, 0},
        {nul + "2.5", kTokenNotANumber, 0},
    };
    for (const Case& c : cases) {
        float v = 7.0f;
        if (!hasNul(c.text)) {
            EXPECT_EQ(parseReal(c.text.c_str(), &v), c.status) << c.text;
            if (c.status == kTokenNumber) {
                EXPECT_EQ(v, c.value) << c.text;
            }
        }
        if (c.text.empty()) continue;
        FILE* f = streamOf(c.text + "\n");
        ASSERT_NE(f, nullptr);
        v = 7.0f;
        EXPECT_EQ(readRealToken(f, &v, nullptr), c.status) << c.text;
        EXPECT_EQ(v, c.status == kTokenNumber ? c.value : 7.0f) << c.text;
        std::fclose(f);
    }
    // Single precision, rounded from the decimal text directly.
    float v = 0;
    ASSERT_EQ(parseReal("16777217", &v), kTokenNumber);
    EXPECT_EQ(v, 16777216.0f);
}

// A decimal comma locale must not change how files read.
TEST(RecordingTokens, IndependentOfTheLocale) {
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    bool changed = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8");
    float v = 0;
    EXPECT_EQ(parseReal("2.5", &v), kTokenNumber);
    EXPECT_EQ(v, 2.5f);
    EXPECT_EQ(parseReal("2,5", &v), kTokenNotANumber);
    std::setlocale(LC_NUMERIC, saved.c_str());
    if (!changed) GTEST_SKIP() << "no decimal-comma locale installed; checked in the C locale only";
}

// Where the reader is, for messages: the line of the last token read, in
// 64 bits, and the token's text with control characters written out.
TEST(RecordingTokens, ThePlaceOfTheLastToken) {
    struct Case {
        const char* what;
        std::string bytes;
        int64_t firstLine;
        int tokens;  // read before the place is looked at
        int64_t line;
        const char* text;
    };
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"first line", "12 34", 1, 2, 1, "34"},
        {"CR LF and blank lines", "1\r\n\r\n\n 2", 1, 2, 4, "2"},
        {"past 2^31 line breaks", "1\n\n\n2", INT32_MAX - 1, 2, int64_t(INT32_MAX) + 2, "2"},
        {"a NUL in the token", "4" + nul + " 00", 1, 1, 1, "4\\0"},
        {"control characters", "\x01\x7Fz", 1, 1, 1, "\\x01\\x7Fz"},
        {"31 characters fit", std::string(31, '1'), 1, 1, 1, "1111111111111111111111111111111"},
        {"32 are cut", std::string(32, '1'), 1, 1, 1, "1111111111111111111111111111..."},
        {"an escape is not split", std::string(27, '1') + "\x02", 1, 1, 1, "111111111111111111111111111\\x02"},
        {"an escape past the cut", std::string(27, '1') + "\x02z", 1, 1, 1, "111111111111111111111111111..."},
        {"far too long", std::string(300, '8'), 1, 1, 1, "8888888888888888888888888888..."},
    };
    for (const Case& c : cases) {
        FILE* f = streamOf(c.bytes);
        ASSERT_NE(f, nullptr);
        TokenPlace place = {c.firstLine, ""};
        int32_t v;
        for (int i = 0; i < c.tokens; ++i) EXPECT_NE(readIntegerToken(f, &v, &place), kTokenEndOfFile) << c.what;
        EXPECT_EQ(place.line, c.line) << c.what;
        EXPECT_STREQ(place.text, c.text) << c.what;
        std::fclose(f);
    }
}

// A UTF-8 mark is stepped over; UTF-16 and UTF-32 text is named, for the
// deck check to say so.
TEST(RecordingTokens, ByteOrderMarks) {
    struct Case {
        const char* what;
        std::string bytes;
        TextEncoding encoding;
        TokenStatus first;  // the first token after the mark, as an integer
        int32_t value;
    };
    const std::string utf8Mark = "\xEF\xBB\xBF";
    const Case cases[] = {
        {"none", "12 5", kTextPlain, kTokenNumber, 12},
        {"one byte", "7", kTextPlain, kTokenNumber, 7},
        {"empty file", "", kTextPlain, kTokenEndOfFile, 0},
        {"UTF-8", utf8Mark + "12 5", kTextUtf8, kTokenNumber, 12},
        {"UTF-8 mark alone", utf8Mark, kTextUtf8, kTokenEndOfFile, 0},
        {"UTF-8 mark cut short", utf8Mark.substr(0, 2) + "12", kTextPlain, kTokenNotANumber, 0},
        {"UTF-16 LE", wideText("12 5", 2, false), kTextUtf16, kTokenNotANumber, 0},
        {"UTF-16 BE", wideText("12 5", 2, true), kTextUtf16, kTokenNotANumber, 0},
        {"UTF-16 mark alone", wideText("", 2, false), kTextUtf16, kTokenEndOfFile, 0},
        {"UTF-32 LE", wideText("12 5", 4, false), kTextUtf32, kTokenNotANumber, 0},
        {"UTF-32 BE", wideText("12 5", 4, true), kTextUtf32, kTokenNotANumber, 0},
    };
    for (const Case& c : cases) {
        FILE* f = streamOf(c.bytes);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(readByteOrderMark(f), c.encoding) << c.what;
        int32_t v = 0;
        EXPECT_EQ(readIntegerToken(f, &v, nullptr), c.first) << c.what;
        EXPECT_EQ(v, c.value) << c.what;
        std::fclose(f);
    }
}

// A token stops at its 256th character and the whitespace before it at its
// 4097th: no file costs more than that a token.
TEST(RecordingTokens, TheReaderStopsAtItsLimits) {
    struct Case {
        const char* what;
        std::string bytes;
        TokenStatus status;
        long position;  // where the stream stands after the token
        int64_t line;
    };
    const Case cases[] = {
        {"255 characters are a token", std::string(255, '7') + " 5", kTokenOutOfRange, 255, 1},
        {"256 are too long", std::string(256, '7'), kTokenTooLong, 256, 1},
        {"a long token is read no further", std::string(10000, '7') + " 5", kTokenTooLong, 256, 1},
        {"4096 blanks before a token", std::string(4096, ' ') + "12 5", kTokenNumber, 4098, 1},
        {"4097 are too many", std::string(4097, ' ') + "12", kTokenLongGap, 4097, 1},
        {"line ends count as blanks", std::string(6000, '\n') + "12", kTokenLongGap, 4097, 4098},
        {"a long run of NULs is one long token", std::string(5000, '\0'), kTokenTooLong, 256, 1},
    };
    for (const Case& c : cases) {
        FILE* f = streamOf(c.bytes);
        ASSERT_NE(f, nullptr);
        TokenPlace place = {1, ""};
        int32_t v = 0;
        EXPECT_EQ(readIntegerToken(f, &v, &place), c.status) << c.what;
        EXPECT_EQ(std::ftell(f), c.position) << c.what;
        EXPECT_EQ(place.line, c.line) << c.what;
        std::fclose(f);
    }
}

// A 2 GB file of NUL bytes: its first token is given up at its limit.
TEST_F(RecordingTest, TwoGigabytesCostOneToken) {
    writeSparse("huge.asc", "", kTwoGigabytes);
    FILE* f = std::fopen("huge.asc", "rb");
    ASSERT_NE(f, nullptr);
    TokenPlace place = {1, ""};
    int32_t v;
    EXPECT_EQ(readIntegerToken(f, &v, &place), kTokenTooLong);
    EXPECT_LE(std::ftell(f), 4096);
    EXPECT_STREQ(place.text, "\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0...");
    std::fclose(f);
}

TEST_F(RecordingTest, ConversionByVariant) {
    struct Case {
        int variant;
        float x, y;
        GazePoint screen;
    };
    const Case cases[] = {
        {0, 10.5f, -1.75f, {11, -1}},
        {1, 10.5f, -1.75f, {11, -1}},
        {2, 100, 200, {125, 250}},
        {2, -0.75f, 99.5f, {0, 124}},
        {3, 100, 200, {150, 250}},
        {0, -500, -500, {-499, -499}},
        {1, -500, -500, {-499, -499}},
        {2, -500, -500, {-624, -624}},
        {3, -500, -500, {-599, -624}},
        {0, 2.5f, 3.49f, {3, 3}},
        {0, 3e38f, -3e38f, {INT32_MAX, INT32_MIN}},
    };
    for (const Case& c : cases) {
        activeSlide.variant = c.variant;
        recording.sampleX = c.x;
        recording.sampleY = c.y;
        EXPECT_EQ(toScreenPoint(), c.screen) << "variant " << c.variant << " (" << c.x << ", " << c.y << ")";
    }
}

// Token layout does not matter: one line, one token a line, tabs and CR LF.
TEST_F(RecordingTest, LayoutsReplayAlike) {
    const std::string tokens[] = {"1000", "1000", "10",   "20", "0",  "1010", "30.5",
                                  "40",   "0",    "1025", "50", "60", "0",    "-1"};
    std::string oneLine, perLine, tabs;
    for (const std::string& t : tokens) {
        oneLine += t + " ";
        perLine += t + "\n";
        tabs += t + "\t \r\n";
    }
    writeText("one.asc", oneLine);
    writeText("per.asc", perLine);
    writeText("tabs.asc", "\r\n\t" + tabs);
    const std::vector<uint32_t> times = {0, 1, 9, 10, 11, 24, 25, 26, 40};
    const std::vector<GazePoint> expected = {kOff,     {10, 20}, {10, 20}, {10, 20}, {31, 40},
                                             {31, 40}, {31, 40}, kOff,     kOff};
    for (const char* file : {"one.asc", "per.asc", "tabs.asc"}) {
        startSlide(file, 1);
        EXPECT_EQ(replayAt(10000, times), expected) << file;
        EXPECT_FALSE(recording.isOpen) << file << ": a once replay ends closed";
    }
}

TEST_F(RecordingTest, OctalAndHexadecimalDueTimes) {
    // Due at 0100 = 64 ms and then 0x10 + 64 = 0x50 = 80 ms after reference 0.
    writeText("radix.asc", "0 0100 1 1 0 0x50 2 2 0 -1");
    startSlide("radix.asc", 1);
    EXPECT_EQ(replayAt(10000, {64, 65, 80, 81}), (std::vector<GazePoint>{kOff, {1, 1}, {1, 1}, kOff}));
}

// The comparison is strict: a record due at the reference time shows in the
// first tick at least 1 ms after the start.
TEST_F(RecordingTest, ARecordDueAtTheReferenceTimeShowsAfterOneMillisecond) {
    writeText("zero.asc", "500 500 7 8 0 -1");
    startSlide("zero.asc", 2);
    EXPECT_EQ(replayAt(10000, {0}), (std::vector<GazePoint>{kOff}));
    writeText("zero2.asc", "500 500 7 8 0 600 9 9 0 -1");
    startSlide("zero2.asc", 1);
    EXPECT_EQ(replayAt(10000, {0, 1}), (std::vector<GazePoint>{kOff, {7, 8}}));
}

TEST_F(RecordingTest, ThreeRecordsDueInOneTickShowOnlyTheThird) {
    writeText("three.asc", "0 10 1 1 0 11 2 2 0 12 3 3 0 100 4 4 0 -1");
    startSlide("three.asc", 1);
    EXPECT_EQ(replayAt(10000, {5, 13}), (std::vector<GazePoint>{kOff, {3, 3}}));
    EXPECT_EQ(recording.nextDueTime, 100);
}

// Modulo 2^32: a due time before the reference never falls due while the
// slide is shown, and a replay runs on across the wrap of the counter.
TEST_F(RecordingTest, DifferencesModuloTwoToThe32) {
    writeText("early.asc", "1000 1005 1 1 0 5 2 2 0 -1");
    startSlide("early.asc", 1);
    EXPECT_EQ(replayAt(10000, {0, 11, 1000, 100000, 0x7FFFFFFF}),
              (std::vector<GazePoint>{kOff, {1, 1}, {1, 1}, {1, 1}, {1, 1}}))
        << "stays on the sample before it";

    writeText("wrap.asc", "-100 -90 1 1 0 -50 2 2 0 2000000 3 3 0 -1");
    const uint32_t start = 0xFFFFFFC0u;  // the counter wraps 64 ms in
    startSlide("wrap.asc", 1, 0, start);
    EXPECT_EQ(replayAt(start, {5, 11, 51, 70, 100}), (std::vector<GazePoint>{kOff, {1, 1}, {2, 2}, {2, 2}, {2, 2}}));
}

// A file whose header's first due time is -1 holds no record.
TEST_F(RecordingTest, AFileWithNoRecordInAllThreeUses) {
    writeText("empty.asc", "1000 -1\n");
    startSlide("empty.asc", 1);
    EXPECT_EQ(replayAt(10000, {0, 1, 500}), (std::vector<GazePoint>{kOff, kOff, kOff}));
    EXPECT_FALSE(recording.isOpen);

    // A loop that read no record is not opened again in every tick, which
    // would also hold the flicker back for good.
    startSlide("empty.asc", 2);
    for (uint32_t t : {1u, 2u, 3u}) {
        headlessSetTime(10000 + t);
        EXPECT_EQ(advanceReplay(), kOff);
        EXPECT_FALSE(recording.isOpen);
        EXPECT_EQ(flicker.slideStartTime, 10000u);
    }

    shell.mouseX = 123;
    shell.mouseY = 234;
    startSlide("empty.asc", 3, 0, 10000, 5, 30);
    headlessSetTime(10001);
    frameTick(shell.mouseX, shell.mouseY);
    EXPECT_EQ(activeSlide.replayMode, 0);
    EXPECT_FALSE(recording.isOpen);
    EXPECT_EQ(gazeWindow.heldX, 123) << "the tick passes the mouse on";
    EXPECT_EQ(gazeWindow.heldY, 234);
}

// A looping replay restarts at its end with slideStartTime set anew, which
// also postpones the flicker timer's next phase change.
TEST_F(RecordingTest, LoopRestartsRelativeToTheRestart) {
    writeText("loop.asc", "0 10 1 1 0 20 2 2 0 30 3 3 0 -1");
    startSlide("loop.asc", 2, 0, 10000, 6);
    EXPECT_EQ(replayAt(10000, {11, 21, 31}), (std::vector<GazePoint>{{1, 1}, {2, 2}, kOff}));
    EXPECT_EQ(flicker.slideStartTime, 10031u);
    EXPECT_EQ(replayAt(10031, {10, 11, 21}), (std::vector<GazePoint>{kOff, {1, 1}, {2, 2}}));
    EXPECT_EQ(flicker.phaseDeadline, 1000u);
    // The flicker now changes 1000 ms after the restart, not after the slide's start.
    headlessSetTime(10031 + 999);
    frameTick(0, 0);
    EXPECT_EQ(flicker.phase, kPhaseA);
}

// The records consumed read the file no further than needed.
TEST_F(RecordingTest, ReplayReadsOnlyWhatIsDue) {
    writeText("long.asc", "0 10 1 1 0 20 2 2 0 30 3 3 0 -1");
    startSlide("long.asc", 1);
    replayAt(10000, {11});
    long position = std::ftell(recording.stream);
    EXPECT_LT(position, 20) << "not read ahead";
}

TEST_F(RecordingTest, ScanpathDrawsEverySegmentButThoseFromFarLeft) {
    // (100, 100) to (300, 100) to (-950, 100) to (300, 300) to (400, 300):
    // the segment to x = -950 is drawn; the one from it is not.
    writeText("path.asc", "0 0 100 100 0 1 300 100 0 2 -950 100 0 3 300 300 0 4 400 300 0 -1");
    startSlide("path.asc", 3, 0, 10000, 5, 0);
    Surface& c = pixelsOf(shell.canvasC);
    auto at = [&](int x, int y) { return c.pixels[size_t(y) * c.stride + x]; };
    headlessSetTime(10001);
    frameTick(7, 7);
    const uint32_t pen = 0xFF64FF;
    EXPECT_EQ(at(200, 98), pen);
    EXPECT_EQ(at(200, 101), pen);
    EXPECT_EQ(at(200, 102), kWhitePixel) << "a 4-pixel stroke covers rows y - 2 to y + 1";
    EXPECT_EQ(at(200, 97), kWhitePixel);
    EXPECT_EQ(at(0, 100), pen) << "the segment to the far left vertex";
    EXPECT_EQ(at(0, 120), kWhitePixel);
    EXPECT_EQ(at(100, 268), kWhitePixel) << "no segment from the far left vertex";
    EXPECT_EQ(at(350, 300), pen);
    EXPECT_EQ(gazeWindow.heldX, 400) << "the gaze of that tick is the last vertex";
    EXPECT_EQ(gazeWindow.heldY, 300);
    EXPECT_EQ(headlessPixel(350, 300), pen) << "the whole-screen paint of that tick shows it";
    // From the next tick on the slide follows the mouse.
    headlessSetTime(10002);
    frameTick(50, 60);
    EXPECT_EQ(gazeWindow.heldX, 52);
    EXPECT_FALSE(recording.isOpen);
    EXPECT_ONLY_CANVASES_LIVE();
}

// Where segments start, end and are cut, vertex by vertex. Variants 0 and 1
// take x + 0.5 cut toward zero: -900.5 is screen x -900, -899.5 is -899.
TEST_F(RecordingTest, ScanpathSegmentsCutAndScaled) {
    struct Pixel {
        int x, y;
    };
    struct Case {
        const char* what;
        const char* vertices;  // x y of each record
        int variant;
        std::vector<Pixel> pen, white;
    };
    const Case cases[] = {
        {"a vertex far up but not far left starts a segment", "600 -950 600 300", 0, {{600, 150}, {600, 290}}, {}},
        {"x -900 is cut", "-900.5 100 300 100", 0, {}, {{150, 100}, {5, 100}}},
        {"x -899 is not", "-899.5 200 300 200", 0, {{150, 200}, {5, 200}}, {}},
        {"the first vertex starts the path", "400 400 500 400", 0, {{450, 400}}, {{200, 200}, {100, 100}}},
        {"variant 2 draws scaled", "100 100 300 100", 2, {{250, 125}, {360, 125}}, {{250, 100}, {110, 125}}},
        {"variant 3 draws scaled, shifted", "100 100 300 100", 3, {{250, 125}, {390, 125}}, {{250, 100}, {140, 125}}},
    };
    for (const Case& c : cases) {
        std::string text = "0 0";
        std::istringstream in(c.vertices);
        for (std::string x, y; in >> x >> y;) text += " " + x + " " + y + " 0 1";
        text.replace(text.size() - 1, 1, "-1");
        writeText("cut.asc", text);
        startSlide("cut.asc", 3, c.variant, 10000, 5, 0);
        Surface& s = pixelsOf(shell.canvasC);
        std::fill(s.pixels, s.pixels + size_t(s.height) * s.stride, kWhitePixel);
        ASSERT_TRUE(drawScanpath().has_value()) << c.what;
        auto at = [&](Pixel p) { return s.pixels[size_t(p.y) * s.stride + p.x]; };
        for (Pixel p : c.pen) EXPECT_EQ(at(p), 0xFF64FFu) << c.what << " at (" << p.x << ", " << p.y << ")";
        for (Pixel p : c.white) EXPECT_EQ(at(p), kWhitePixel) << c.what << " at (" << p.x << ", " << p.y << ")";
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(RecordingTest, ScaledScanpathsAndReplays) {
    writeText("scaled.asc", "0 5 100 200 0 -1");
    startSlide("scaled.asc", 3, 3, 10000, 4, 30);
    headlessSetTime(10001);
    frameTick(0, 0);
    EXPECT_EQ(gazeWindow.heldX, 150);
    EXPECT_EQ(gazeWindow.heldY, 250);
    startSlide("scaled.asc", 1, 2, 10000, 6, 30);
    EXPECT_EQ(replayAt(10000, {0}), (std::vector<GazePoint>{{-624, -624}}));
}

// After a once replay the mouse does not move the window; after a scanpath
// it does from the second tick on.
TEST_F(RecordingTest, TheMouseAfterAReplayAndAfterAScanpath) {
    writeText("short.asc", "0 1 200 200 0 -1");
    startSlide("short.asc", 1);
    for (uint32_t t = 1; t <= 5; ++t) {
        headlessSetTime(10000 + t);
        frameTick(400 + int(t) * 10, 300);
    }
    EXPECT_EQ(gazeWindow.heldX, -499);
    EXPECT_EQ(activeSlide.replayMode, 1) << "stays a replay";
    startSlide("short.asc", 3);
    headlessSetTime(10001);
    frameTick(400, 300);
    EXPECT_EQ(gazeWindow.heldX, 200);
    headlessSetTime(10002);
    frameTick(400, 300);
    EXPECT_EQ(gazeWindow.heldX, 398);
}

// Files that are not what they should be end the recording where they stop
// making sense: no hang, no crash, nothing after the last whole record used.
TEST_F(RecordingTest, BadFilesEndCleanly) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<GazePoint> replay;  // gaze at 1, 11, 21, 31 ms
        int scanpathVertices;           // vertices a scanpath draws
    };
    const GazePoint a = {1, 1}, b = {2, 2};
    const std::string whole = "0 10 1 1 0 20 2 2 0 30 3 3 0 -1", nul(1, '\0');
    const Case cases[] = {
        {"whole", whole, {kOff, a, b, kOff}, 3},
        {"empty file", "", {kOff, kOff, kOff, kOff}, 0},
        {"only spaces", " \n\t \r\n", {kOff, kOff, kOff, kOff}, 0},
        {"header cut short", "0", {kOff, kOff, kOff, kOff}, 0},
        {"header not a number", "zero 10 1 1 0 -1", {kOff, kOff, kOff, kOff}, 0},
        {"header out of range", "0 4294967296 1 1 0 -1", {kOff, kOff, kOff, kOff}, 0},
        {"ends without the last record", "0 10 1 1 0 20 2 2 0 30", {kOff, a, b, kOff}, 2},
        {"ends inside a record", "0 10 1 1 0 20 2 2", {kOff, a, kOff, kOff}, 1},
        {"a word in a record", "0 10 1 1 0 20 2 two 0 30 3 3 0 -1", {kOff, a, kOff, kOff}, 1},
        {"a real where an integer goes", "0 10 1 1 0 20.5 2 2 0 -1", {kOff, kOff, kOff, kOff}, 0},
        {"a due time out of range", "0 10 1 1 0 99999999999 2 2 0 -1", {kOff, kOff, kOff, kOff}, 0},
        {"a coordinate out of range", "0 10 1 1 0 20 1e39 2 0 -1", {kOff, a, kOff, kOff}, 1},
        {"binary junk", "0 10 \x01\x02\xff 1 0 -1", {kOff, kOff, kOff, kOff}, 0},
        {"a UTF-8 byte order mark", "\xEF\xBB\xBF" + whole, {kOff, a, b, kOff}, 3},
        {"UTF-16 text", wideText(whole, 2, false), {kOff, kOff, kOff, kOff}, 0},
        {"a NUL in a coordinate", "0 10 1 1 0 20 2" + nul + " 2 0 30 3 3 0 -1", {kOff, a, kOff, kOff}, 1},
        {"a token far too long",
         "0 10 1 1 0 20 2 2 0 " + std::string(300, '0') + "30 3 3 0 -1",
         {kOff, a, kOff, kOff},
         1},
    };
    for (const Case& c : cases) {
        writeText("bad.asc", c.text);
        startSlide("bad.asc", 1);
        EXPECT_EQ(replayAt(10000, {1, 11, 21, 31}), c.replay) << c.what;
        for (uint32_t t = 32; t < 40; ++t) {
            headlessSetTime(10000 + t);
            EXPECT_EQ(advanceReplay(), kOff) << c.what;
        }
        EXPECT_FALSE(recording.isOpen) << c.what;

        // In a loop it starts over and never hangs.
        startSlide("bad.asc", 2);
        for (uint32_t t = 1; t < 200; ++t) {
            headlessSetTime(10000 + t);
            advanceReplay();
        }

        // As a scanpath it draws what it can and closes.
        startSlide("bad.asc", 3);
        headlessSetTime(10001);
        std::optional<GazePoint> last = drawScanpath();
        EXPECT_EQ(last.has_value(), c.scanpathVertices > 0) << c.what;
        EXPECT_FALSE(recording.isOpen) << c.what;
        EXPECT_EQ(activeSlide.replayMode, 0) << c.what;
        EXPECT_ONLY_CANVASES_LIVE();
    }
}

// A looping slide whose recording read no record is not opened again at
// its end, only when the slide is shown again; one that read records
// starts over where it breaks.
TEST_F(RecordingTest, ALoopThatReadNoRecordWaitsForTheSlide) {
    writeSparse("nul.asc", "", kTwoGigabytes);
    writeSparse("header.asc", "0 0 ", kTwoGigabytes);
    writeText("garbage.asc", "garbage!\n");
    writeText("first.asc", "0 0 1 x 0 -1");
    for (const char* file : {"nul.asc", "header.asc", "garbage.asc", "first.asc"}) {
        startSlide(file, 2, 0, 10000, 6);
        ASSERT_TRUE(recording.isOpen) << file;
        EXPECT_LE(std::ftell(recording.stream), 4096) << file << ": the header costs a token or two";
        for (uint32_t t = 1; t < 50; ++t) {
            headlessSetTime(10000 + t);
            EXPECT_EQ(advanceReplay(), kOff) << file;
            EXPECT_FALSE(recording.isOpen) << file << " at " << t << " ms";
        }
        EXPECT_EQ(flicker.slideStartTime, 10000u) << file;
        startSlide(file, 2, 0, 20000, 6);
        EXPECT_TRUE(recording.isOpen) << file << ": opened again with its slide";
    }

    writeText("broken.asc", "0 10 1 1 0 20 2 two 0 30");
    startSlide("broken.asc", 2);
    EXPECT_EQ(replayAt(10000, {11, 21}), (std::vector<GazePoint>{{1, 1}, kOff}));
    EXPECT_TRUE(recording.isOpen) << "started over at the broken record";
    EXPECT_EQ(flicker.slideStartTime, 10021u);
}

// Records that fall due all at once are read a tick's work at a time: each
// tick shows the last record it read, and the next one reads on.
TEST_F(RecordingTest, DueRecordsAreReadATicksWorkAtATime) {
    std::vector<GazePoint> walk = gazeWalk(100000, 5);
    std::string text = pathText(walk, true);
    writeText("due.asc", text);
    startSlide("due.asc", 1);
    const int64_t maxRecordWork = kRecordWork + 20;  // "799 599 0 0\n" and its separator
    int ticks = 0;
    long position = std::ftell(recording.stream);
    while (recording.isOpen && ticks < 1000) {
        headlessSetTime(10001 + uint32_t(ticks++));
        GazePoint gaze = advanceReplay();
        if (!recording.isOpen) break;
        long now = std::ftell(recording.stream);
        EXPECT_GT(now, position) << "tick " << ticks << " reads on";
        EXPECT_LE(now - position, kTickWork + maxRecordWork) << "tick " << ticks;
        position = now;
        EXPECT_NE(std::find(walk.begin(), walk.end(), gaze), walk.end()) << "tick " << ticks << " shows a record";
    }
    EXPECT_FALSE(recording.isOpen);
    EXPECT_GT(ticks, int(text.size() / size_t(kTickWork))) << "not all in one tick";
    EXPECT_LE(ticks, int(int64_t(walk.size()) * maxRecordWork / kTickWork) + 2);
}

// A scanpath of 100,000 records of gaze is drawn whole in the slide's first
// tick, as a short one is, and the gaze is its last vertex; a longer one
// goes on in the ticks after it, the mouse leading the window from the
// second tick on, as after a short one.
TEST_F(RecordingTest, AScanpathOfAHundredThousandRecordsDrawsInTheFirstTick) {
    struct Case {
        size_t records;
        bool wholeAtOnce;
    };
    for (const Case c : {Case{100000, true}, Case{250000, false}}) {
        std::vector<GazePoint> walk = gazeWalk(c.records, 7);
        writeText("walk.asc", pathText(walk));
        startSlide("walk.asc", 3);
        headlessSetTime(10001);
        frameTick(7, 7);
        EXPECT_EQ(recording.isOpen, !c.wholeAtOnce) << c.records;
        EXPECT_EQ(activeSlide.replayMode, c.wholeAtOnce ? 0 : 3) << c.records;
        GazePoint held = {gazeWindow.heldX, gazeWindow.heldY};
        if (c.wholeAtOnce) {
            EXPECT_EQ(held, walk.back());
        } else {
            EXPECT_NE(std::find(walk.begin(), walk.end() - 1, held), walk.end() - 1) << "the last vertex drawn";
        }
        int ticks = 1;
        for (; activeSlide.replayMode == 3 && ticks < 10000; ++ticks) {
            headlessSetTime(10001 + uint32_t(ticks));
            frameTick(7, 7);
            EXPECT_NEAR(gazeWindow.heldX, 7, kSlideDeadZone) << c.records << ": the mouse";
        }
        EXPECT_EQ(activeSlide.replayMode, 0) << c.records;
        EXPECT_FALSE(recording.isOpen) << c.records;
        ScanpathPlan plan = planOf("walk.asc", 0);
        EXPECT_EQ(plan.records, int64_t(c.records));
        EXPECT_EQ(plan.ticks == 1, c.wholeAtOnce) << c.records;
        EXPECT_LE(plan.ticks, ticks) << c.records << ": and a few ticks more show the last lines";
        if (!c.wholeAtOnce) {
            EXPECT_GT(ticks, 2) << c.records;
        }
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

// A scanpath longer than its first tick goes on a tick's work at a time:
// each tick's lines reach the screen soon after, around the window that
// the mouse moves meanwhile, and the finished canvas and screen are the
// ones a single tick makes.
TEST_F(RecordingTest, ALongScanpathIsDrawnOnOverTheFollowingTicks) {
    // Small budgets, so that 601 records take many ticks. Every other vertex
    // lies far out, now and then off the screen, the others move 1 pixel at
    // a time, as the mouse does: each tick's lines cross the window where it
    // stands.
    recordingBudget.firstScanpathWork = 6000;
    recordingBudget.tickWork = 3000;
    std::vector<GazePoint> vertices;
    for (int i = 0; i <= 600; ++i) {
        if (i % 2 == 0) vertices.push_back({200 + i / 2, 300});
        else if (i % 50 == 25) vertices.push_back({3000, 2000});
        else if (i % 97 == 0) vertices.push_back({100000000, 300 + i});
        else vertices.push_back({400 + int(300 * std::cos(i * 0.1)), 300 + int(250 * std::sin(i * 0.1))});
    }
    writeText("long.asc", pathText(vertices));
    paintPattern(shell.canvasA, 1);
    paintPattern(shell.canvasC, 3);
    Canvas expected = createCanvas(kWhite);
    paintPattern(expected, 3);
    {
        HDC screenDC = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screenDC);
        HGDIOBJ previous = SelectObject(dc, expected);
        HPEN pen = CreatePen(PS_SOLID, kScanpathPenWidth, kScanpathColor);
        HGDIOBJ previousPen = SelectObject(dc, pen);
        for (size_t i = 1; i < vertices.size(); ++i) {
            MoveToEx(dc, vertices[i - 1].x, vertices[i - 1].y, nullptr);
            LineTo(dc, vertices[i].x, vertices[i].y);
        }
        SelectObject(dc, previousPen);
        SelectObject(dc, previous);
        DeleteObject(pen);
        DeleteDC(dc);
        ReleaseDC(nullptr, screenDC);
    }

    startSlide("long.asc", 3, 0, 10000, 5, 30);
    Surface &inside = pixelsOf(shell.canvasA), &outside = pixelsOf(shell.canvasC);
    // The screen as the canvases make it: the outside canvas but for the
    // window's circle around the held gaze. While the path is drawn on, a
    // line's pixels may show on the screen a few ticks after the canvas.
    auto screenShowsTheCanvases = [&](bool lagging) {
        int left = gazeWindow.heldX - 15, top = gazeWindow.heldY - 15;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                bool inWindow = insideEllipse(30, 30, x - left, y - top);
                uint32_t want = (inWindow ? inside : outside).pixels[size_t(y) * outside.stride + x];
                uint32_t shown = headlessPixel(x, y);
                if (shown != want && !(lagging && !inWindow && want == 0xFF64FF && shown == patternPixel(x, y, 3)))
                    return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ")";
            }
        return ::testing::AssertionSuccess();
    };
    // The ticks of the slide, the mouse moving along the path's middle.
    int ticks = 0, ticksDrawing = 0;
    while (activeSlide.replayMode == kReplayScanpath && ticks < 1000) {
        if (recording.nextDueTime != kEndOfRecording) ++ticksDrawing;
        headlessSetTime(10001 + uint32_t(ticks++));
        frameTick(200 + ticks * 2, 300);
        EXPECT_TRUE(screenShowsTheCanvases(true)) << "tick " << ticks;
    }
    EXPECT_GT(ticksDrawing, 10);
    EXPECT_TRUE(screenShowsTheCanvases(false)) << "whole on the screen once the slide follows the mouse";
    // The deck check's plan counts the ticks that draw; a few more show the
    // last tiles.
    ScanpathPlan plan = planOf("long.asc", 0);
    EXPECT_EQ(plan.records, 601);
    EXPECT_EQ(plan.ticks, ticksDrawing);
    EXPECT_LE(ticks, ticksDrawing + (800 / 32) * (600 / 32) / 16 + 1);
    EXPECT_FALSE(recording.isOpen);
    Surface& e = pixelsOf(expected);
    EXPECT_TRUE(std::equal(outside.pixels, outside.pixels + size_t(600) * outside.stride, e.pixels))
        << "the canvas a single tick draws";
    headlessSetTime(10001 + uint32_t(ticks));
    frameTick(100, 100);
    EXPECT_NEAR(gazeWindow.heldX, 100, kSlideDeadZone) << "the mouse, as before";
    EXPECT_TRUE(screenShowsTheCanvases(false));
    DeleteObject(expected);
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(RecordingTest, MissingFilesAndNamesLeaveTheRecordingClosed) {
    mkfifo("fifo.asc", 0600);
    std::filesystem::create_directory("folder.asc");
    for (const char* name : {"missing.asc", "", "fifo.asc", "folder.asc"}) {
        for (int replayMode : {1, 2, 3}) {
            startSlide(name, replayMode);
            EXPECT_FALSE(recording.isOpen) << name;
            headlessSetTime(10001);
            frameTick(77, 88);
            if (replayMode == 3) {
                EXPECT_EQ(gazeWindow.heldX, 77) << name << ": the scanpath slide follows the mouse";
            } else {
                EXPECT_EQ(gazeWindow.heldX, -499) << name;
            }
        }
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

// Opened again with no close between, as only a caller's slip does: the
// first file is let go, and a name that does not open leaves the recording
// closed, not open on no stream.
TEST_F(RecordingTest, OpeningAgainLetsTheFirstFileGo) {
    writeText("first.asc", "0 1 10 20 0 -1\n");
    startSlide("first.asc", 1);
    ASSERT_TRUE(recording.isOpen);
    std::strcpy(activeSlide.recordingName, "missing.asc");
    openRecording();
    EXPECT_FALSE(recording.isOpen);
    EXPECT_EQ(recording.stream, nullptr);
    headlessSetTime(20000);
    EXPECT_EQ(advanceReplay(), kOff);
}

// The title slide end to end: "title.asc" replayed in a loop in its
// 200-pixel window over the title background, through WinMain.
TEST_F(RecordingTest, TitleSlideReplaysInALoop) {
    closeStage();
    headlessReset();
    auto image = [](uint32_t tag) {
        RgbImage i = makeImage(800, 600, 0);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) i.at(x, y) = patternPixel(x, y, tag);
        return i;
    };
    writeBmp("title_fg.bmp", image(1));
    writeBmp("title_bg.bmp", image(3), kBmp24TopDown);
    writeText("title.asc", "0 100\n300 200 0 400\n500 350 0 700\n100 100 0 -1\n");
    // At each time (the screen as the tick 1 ms before left it), the held
    // window position or none.
    struct Look {
        uint32_t at;
        bool shown;
        int heldX, heldY;
    };
    const Look looks[] = {{50, false, 0, 0},  {150, true, 298, 198}, {399, true, 298, 198}, {500, true, 498, 348},
                          {750, false, 0, 0}, {850, true, 298, 198}, {1300, true, 498, 348}};
    headlessSetPollStep(1);
    headlessCloseRequest(1400);
    size_t next = 0;
    int code;
    {
        static const Look* current;
        static size_t* index;
        current = looks;
        index = &next;
        headlessSetPollHook(
            [](void*) {
                const Look& l = current[*index];
                if (*index >= 7 || headlessTime() != l.at) return;
                ++*index;
                for (int y = 0; y < 600; ++y)
                    for (int x = 0; x < 800; ++x) {
                        bool in = l.shown && insideEllipse(200, 200, x - (l.heldX - 100), y - (l.heldY - 100));
                        if (headlessPixel(x, y) != patternPixel(x, y, in ? 1 : 3)) {
                            ADD_FAILURE() << "at " << l.at << " ms, pixel (" << x << ", " << y << ")";
                            return;
                        }
                    }
            },
            nullptr);
        code = WinMain(nullptr, nullptr, nullptr, SW_SHOW);
        headlessSetPollHook(nullptr, nullptr);
    }
    EXPECT_EQ(next, 7u);
    EXPECT_EQ(code, 0);
}
