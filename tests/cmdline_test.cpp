// The command lines' shared reader: numbers that are nothing but digits,
// sizes, pairs and slide numbers, options against a table, and the
// program's own command line read through it.
#include "tests/support/fixture.h"

#include "cmdline/cmdline.h"
#include "shell/options.h"
#include "slides/talk.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The value counts only where taken is true. In refused rows it is a filler 0, since the loop
// expects the starting -1 to survive there.
struct NumberCase {
    const char* text;
    bool taken;
    int value;
};

TEST(CommandLineValues, WholeNumbersAreDigitsAlone) {
    // The loop reads these with the range 0 to 60000, so 60001 is refused only for its size, one
    // past the top. The long row of nines is more than 64 bits hold. The signs, spaces, unit,
    // point, exponent and hex prefix are refused because no character but a digit is let through.
    const NumberCase cases[] = {
        {"0", true, 0},    {"7", true, 7},      {"60000", true, 60000},
        {"007", true, 7},  {"60001", false, 0}, {"", false, 0},
        {"-1", false, 0},  {"+5", false, 0},    {" 5", false, 0},
        {"5 ", false, 0},  {"0x10", false, 0},  {"1e3", false, 0},
        {"5ms", false, 0}, {"2.5", false, 0},   {"99999999999999999999999", false, 0},
    };
    for (const NumberCase& c : cases) {
        // Starts at -1, outside the accepted range, so that a refused text that still wrote a
        // number, even 0, would show.
        int v = -1;
        EXPECT_EQ(parseWholeNumber(c.text, 0, 60000, &v), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(v, c.taken ? c.value : -1) << "a refused number leaves the value: " << c.text;
    }
    int v = 0;
    EXPECT_FALSE(parseWholeNumber(nullptr, 0, 10, &v)) << "a missing value";
    EXPECT_FALSE(parseWholeNumber("0", 1, 10, &v)) << "below the range";
    // 18446744073709551615 is 2^64 - 1. One more would wrap round to 0 in 64 bits, which lies
    // inside this range, so a range check after the sum could not refuse it: the overflow has to
    // be noticed while the digits are read.
    uint64_t big = 0;
    EXPECT_TRUE(parseWholeNumber("18446744073709551615", 0, UINT64_MAX, &big));
    EXPECT_EQ(big, UINT64_MAX);
    EXPECT_FALSE(parseWholeNumber("18446744073709551616", 0, UINT64_MAX, &big)) << "one past the largest";
}

TEST(CommandLineValues, DecimalsAreDigitsWithOnePoint) {
    const struct {
        const char* text;
        bool taken;
        double value;
    } cases[] = {
        {"6", true, 6},      {"0.5", true, 0.5}, {".5", true, 0.5}, {"5.", true, 5},     {"100", true, 100},
        {"100.5", false, 0}, {"0", false, 0},    {".", false, 0},   {"1.2.3", false, 0}, {"1,5", false, 0},
        {"1e2", false, 0},   {"-1", false, 0},   {"nan", false, 0}, {"inf", false, 0},   {"", false, 0},
    };
    // The range is 0.1 to 100, so "0" and "100.5" are well formed and refused for their size, the
    // other refusals being for their form. The accepted values are exact in binary, which is why
    // they can be compared with EXPECT_EQ.
    for (const auto& c : cases) {
        double v = -1;
        EXPECT_EQ(parseDecimal(c.text, 0.1, 100, &v), c.taken) << '"' << c.text << '"';
        EXPECT_EQ(v, c.taken ? c.value : -1) << c.text;
    }
}

TEST(CommandLineValues, SizesPairsAndSlides) {
    const struct {
        const char* text;
        bool taken;
        int a, b;
    } sizes[] = {
        {"800x600", true, 800, 600}, {"1x16384", true, 1, 16384}, {"0x600", false, 0, 0},   {"800x", false, 0, 0},
        {"x600", false, 0, 0},       {"800", false, 0, 0},        {"800X600", false, 0, 0}, {"800x600x2", false, 0, 0},
        {"16385x1", false, 0, 0},    {"8 00x600", false, 0, 0},
    };
    // A refused size must leave both sides at 0. In "800x" and "800x600x2" the first side reads
    // well, so storing it before the rest is checked would fail here. The rows 1x16384 and 16385x1
    // sit on either side of the largest side.
    for (const auto& c : sizes) {
        int w = 0, h = 0;
        EXPECT_EQ(parseSize(c.text, kMaxSizeSide, &w, &h), c.taken) << c.text;
        EXPECT_EQ(std::vector<int>({w, h}), std::vector<int>({c.a, c.b})) << c.text;
    }
    int w, h;
    // 9000 is below the 16384 of the rows above, so only the limit passed in can refuse it.
    EXPECT_FALSE(parseSize("9000x10", 8192, &w, &h)) << "a command's own limit";

    int x = -1, y = -1;
    EXPECT_TRUE(parsePair("0,65535", ',', 0, 65535, &x, &y));
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 65535);
    EXPECT_FALSE(parsePair("4,+5", ',', 0, 65535, &x, &y));
    EXPECT_FALSE(parsePair("4;5", ',', 0, 65535, &x, &y));
    double dx, dy;
    EXPECT_TRUE(parseDecimalPair("400.5,300", ',', 0, 65535, &dx, &dy));
    EXPECT_EQ(dx, 400.5);
    EXPECT_EQ(dy, 300);
    EXPECT_FALSE(parseDecimalPair("400.5", ',', 0, 65535, &dx, &dy));

    int section = -1, slide = -1;
    EXPECT_TRUE(parseSlideNumber("2.4", &section, &slide));
    EXPECT_EQ(section, 2);
    EXPECT_EQ(slide, 4);
    // 99999999 still fits an int, so the last of these is refused by the reader's own bound on a
    // slide number and not by overflow.
    for (const char* bad : {"2", "2.", ".4", "2,4", "2.4.1", "-2.4", "2.99999999"})
        EXPECT_FALSE(parseSlideNumber(bad, &section, &slide)) << bad;
}

// ---- Options ---------------------------------------------------------------------------

struct LineCase {
    std::vector<std::string> arguments;  // after the command's name
    std::string error;                   // "" when read
    bool help;
    // An option given with an empty value reads "--deck=", while one that takes no value is the
    // bare name.
    std::vector<std::string> taken;  // "NAME=VALUE" or "NAME", in order
    std::vector<std::string> operands;
};

// Reads the arguments as a tool's (argv[0] first); the values the line
// points at live in `arguments`, as a program's live in its argv.
std::string readLine(std::vector<std::string>& arguments, CommandLine* line) {
    // Static because the options read keep pointers to their specs, which the test follows after
    // this function has returned. The second text says what value is wanted and ends the message
    // "--deck wants a folder"; an empty one marks an option that takes no value.
    static const std::vector<OptionSpec> table = {{"--deck", "a folder"}, {"--force", ""}};
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    // Reading starts at index 1, past the tool's name, and at most two operands are taken: of a, b
    // and c, the third is the unexpected one.
    return readCommandLine(int(argv.size()), argv.data(), 1, table, 2, line);
}

TEST(CommandLineOptions, ReadAgainstTheTable) {
    const LineCase cases[] = {
        {{}, "", false, {}, {}},
        {{"a", "--force", "b"}, "", false, {"--force"}, {"a", "b"}},
        {{"--deck", "d", "a"}, "", false, {"--deck=d"}, {"a"}},
        // A value is the next argument, whatever it looks like.
        {{"--deck", "--force"}, "", false, {"--deck=--force"}, {}},
        {{"--deck", ""}, "", false, {"--deck="}, {}},
        {{"--deck", "a", "--deck", "b"}, "", false, {"--deck=a", "--deck=b"}, {}},
        {{"--deck"}, "--deck wants a folder", false, {}, {}},
        {{"--bogus"}, "unknown option \"--bogus\"", false, {}, {}},
        {{"-"}, "unknown option \"-\"", false, {}, {}},
        {{"a", "b", "c"}, "unexpected argument \"c\"", false, {}, {"a", "b"}},
        // The first mistake is the one said.
        {{"--bogus", "a", "b", "c"}, "unknown option \"--bogus\"", false, {}, {"a", "b"}},
        // Help is help whatever else is wrong, but not as an option's value.
        {{"--bogus", "--help"}, "", true, {}, {}},
        {{"a", "b", "c", "-h"}, "", true, {}, {"a", "b"}},
        {{"--deck", "--help"}, "", false, {"--deck=--help"}, {}},
    };
    for (const LineCase& c : cases) {
        std::string what;
        for (const std::string& a : c.arguments) what += " [" + a + "]";
        // A copy, because the row is const and argv needs writable characters. It has to outlive
        // the checks below, as the values in the line point into these strings, and nothing may be
        // added to it once readLine has taken their addresses.
        std::vector<std::string> arguments = c.arguments;
        arguments.insert(arguments.begin(), "tool");
        CommandLine line;
        EXPECT_EQ(readLine(arguments, &line), c.error) << what;
        EXPECT_EQ(line.help, c.help) << what;
        // For a refused line only the message and the help flag are compared. Help rows have no
        // error and go on, so "a b c -h" must still show a and b as its operands.
        if (!c.error.empty()) continue;
        std::vector<std::string> taken;
        for (const GivenOption& o : line.options)
            taken.push_back(o.value ? std::string(o.spec->name) + "=" + o.value : o.spec->name);
        EXPECT_EQ(taken, c.taken) << what;
        EXPECT_EQ(line.operands, c.operands) << what;
    }
}

TEST(CommandLineOptions, UsageErrorsSayTheValueAndTheUsage) {
    OptionSpec size = {"--size", "a size such as 800x600"};
    EXPECT_EQ(wantsMessage(size, "800"), "--size wants a size such as 800x600, not \"800\"");
    // Null stands for a value that was not given at all, so the message leaves out the "not ..."
    // part.
    EXPECT_EQ(wantsMessage(size, nullptr), "--size wants a size such as 800x600");
    EXPECT_EQ(usageErrorText("tool", "unknown option \"-x\"", "Usage: tool\n"),
              "tool: unknown option \"-x\"\n\nUsage: tool\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(usageError("tool", "no", "Usage: tool\n"), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "tool: no\n\nUsage: tool\n");
}

// ---- The program's command line --------------------------------------------------------

using ProgramCommandLine = PlatformTest;

// Runs the program's start on these arguments and returns its status, with what it wrote to stderr
// in err. Output to stdout, such as the help, is caught only to keep it out of the test's own.
int startProgram(std::vector<std::string> arguments, std::string* err) {
    arguments.insert(arguments.begin(), "marvido");
    std::vector<char*> argv;
    for (std::string& a : arguments) argv.push_back(a.data());
    // The closing null is not counted in the argc passed below, as in the argv that main gets.
    argv.push_back(nullptr);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int status = prepareStart(int(arguments.size()), argv.data());
    // Both captures must be ended on each run, since googletest allows one capture of a stream at
    // a time.
    testing::internal::GetCapturedStdout();
    *err = testing::internal::GetCapturedStderr();
    return status;
}

TEST_F(ProgramCommandLine, OptionsAndTheirMistakes) {
    // Makes the current folder count as a talk. Without it, rows that name no folder would end
    // with status 1 instead of getting as far as their options.
    writeBmp("overview.bmp", patternImage(8, 8, 1));
    const struct {
        std::vector<std::string> arguments;
        // -1 lets the start go on, 0 is help given, 1 a folder that cannot serve as the talk, 2 a
        // mistake in the usage.
        int status;
        const char* says;
    } cases[] = {
        {{"--screen", "1024x768"}, -1, ""},
        {{"--screen", "native", "--scale", "nearest"}, -1, ""},
        {{"--bogus", "--help"}, 0, ""},
        {{"--screen"}, 2, "marvido: --screen wants WxH (1 to 16384 each, such as 1024x768) or native\n\nUsage:"},
        {{"--screen", "0x768"}, 2, "--screen wants WxH (1 to 16384 each, such as 1024x768) or native, not \"0x768\""},
        {{"--scale", "blurry"}, 2, "--scale wants smooth or nearest, not \"blurry\""},
        {{"--gaze-timeout", "1e3"}, 2, "--gaze-timeout wants milliseconds, 1 to 60000, not \"1e3\""},
        {{"--gaze", std::string(300, 'a')}, 2, "--gaze wants a source of at most 255 characters"},
        {{"--bogus"}, 2, "marvido: unknown option \"--bogus\""},
        {{"talk"}, 1, "marvido: there is no folder \"talk\"\n"},
        {{".", "talk"}, 2, "marvido: unexpected argument \"talk\""},
        {{"--start", "2.4"}, -1, ""},
        {{"--start", "0.2", "--notes", "--anyway"}, -1, ""},
        {{"--start"}, 2, "marvido: --start wants a slide such as 2.4\n"},
        {{"--start", "2"}, 2, "--start wants a slide such as 2.4, not \"2\""},
        {{"--start", "-1.2"}, 2, "--start wants a slide such as 2.4, not \"-1.2\""},
        {{"--start", "2.4x"}, 2, "--start wants a slide such as 2.4, not \"2.4x\""},
        {{"--start", "6.1"}, 2, "marvido: the talk has no slide 6.1 (--start): its sections are 0 to 5\n\nUsage:"},
        {{"--start", "1.11"}, 2, "the talk has no slide 1.11 (--start): section 1 has slides 1.1 to 1.10"},
        {{"--start", "0.0"}, 2, "the talk has no slide 0.0 (--start): section 0 has slides 0.1 to 0.2"},
        {{"--start", "99999999999.1"}, 2, "--start wants a slide such as 2.4"},
    };
    for (const auto& c : cases) {
        std::string err;
        EXPECT_EQ(startProgram(c.arguments, &err), c.status) << c.arguments[0];
        // An empty text is found at position 0 of anything, so accepted rows are checked by their
        // status alone.
        EXPECT_NE(err.find(c.says), std::string::npos) << c.arguments[0] << ": " << err;
    }
    std::string err;
    ASSERT_EQ(startProgram({"--screen", "1024x768", "--scale", "nearest", "--gaze-timeout", "250"}, &err), -1);
    EXPECT_EQ(startOptions.screenWidth, 1024);
    EXPECT_EQ(startOptions.screenHeight, 768);
    EXPECT_TRUE(startOptions.nearestScale);
    EXPECT_EQ(startOptions.gazeTimeoutMs, 250);
    // The width must come back as 0, though both the run before and the first --screen of this
    // line gave 1024.
    ASSERT_EQ(startProgram({"--screen", "1024x768", "--screen", "native"}, &err), -1);
    EXPECT_TRUE(startOptions.nativeScreen) << "the last one counts";
    EXPECT_EQ(startOptions.screenWidth, 0);
    ASSERT_EQ(startProgram({"--start", "4.31", "--notes", "--presenter"}, &err), -1);
    EXPECT_TRUE(startOptions.startGiven);
    EXPECT_EQ(startOptions.startSection, 4);
    EXPECT_EQ(startOptions.startSlide, 31);
    EXPECT_TRUE(startOptions.notes);
    EXPECT_TRUE(startOptions.presenter);
}

// The talk's folder: given or the current one, gone into, holding a talk
// file or the overview slide's picture, or else no talk unless --anyway.
TEST_F(ProgramCommandLine, TheTalksFolder) {
    namespace fs = std::filesystem;
    fs::create_directories("deck");
    fs::create_directories("toml");
    fs::create_directories("empty");
    // The capitals check that the overview picture is found whatever the case of its name.
    writeBmp("deck/Overview.BMP", patternImage(8, 8, 1));
    // One section in the file gives the range "0 to 1" in the message below: section 0 is there
    // besides it, and 2.1 is the first section too far.
    writeText("toml/talk.toml", "[[section]]\n[[section.slide]]\nimage_a = \"a.bmp\"\n");
    writeText("file", "");
    const std::string here = fs::current_path().string();
    const struct {
        std::vector<std::string> arguments;
        int status;
        const char* says;
        const char* folder;  // where the program is afterwards, from here
    } cases[] = {
        {{"deck"}, -1, "", "deck"},
        {{here + "/deck/"}, -1, "", "deck"},
        {{"toml"}, -1, "", "toml"},
        {{"toml", "--start", "1.1"}, -1, "", "toml"},
        {{"toml", "--start", "2.1"}, 2, "marvido: the talk has no slide 2.1 (--start): its sections are 0 to 1", "toml"},
        {{"empty"}, 1,
         "marvido: \"empty\" holds no talk: neither talk.toml nor overview.bmp is there (--anyway gives the "
         "built-in talk all the same)\n",
         "empty"},
        {{"--anyway", "empty"}, -1, "", "empty"},
        {{}, 1, "marvido: the current folder holds no talk", ""},
        {{"missing"}, 1, "marvido: there is no folder \"missing\"\n", ""},
        {{"file"}, 1, "marvido: \"file\" is not a folder\n", ""},
    };
    for (const auto& c : cases) {
        // An accepted folder becomes the current one, so without this the next row's relative name
        // would be looked up inside the last row's folder.
        fs::current_path(here);
        std::string err;
        std::string what = c.arguments.empty() ? "(none)" : c.arguments[0];
        EXPECT_EQ(startProgram(c.arguments, &err), c.status) << what;
        // Searching backwards from position 0 can match only at the start, so the message must
        // come first in the output. An empty text matches there too.
        EXPECT_EQ(err.rfind(c.says, 0), 0u) << what << ": " << err;
        if (c.status == 1) {
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
        }
        // The empty and the toml folder are gone into even when the start is then refused; a
        // missing folder or a plain file leaves the program where it was.
        EXPECT_EQ(fs::current_path(), c.folder[0] ? fs::path(here) / c.folder : fs::path(here)) << what;
        // Only the toml folder has a talk file. It is in force even when --start 2.1 is refused,
        // as its sections are needed to judge the number, and it must not linger into the rows
        // that follow.
        EXPECT_EQ(loadedTalk.inForce, std::string(c.folder) == "toml") << what;
    }
    fs::current_path(here);
}

}  // namespace
