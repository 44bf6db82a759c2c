// Talk files: the built-in talk written out and read back, the keys and
// their defaults, every kind of malformed file, the start-up's loading, and
// a talk of two sections given by the whole program on the headless backend.
#include "slides/talk.h"
#include "shell/options.h"
#include "tests/support/fixture.h"

#include <cstring>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

struct TalkTest : PlatformTest {};

// One slide of the talk in force, with its strings copied.
struct Row {
    int section, slide;
    std::string imageA, imageB, imageC;
    int mode, windowSize;
    std::string recordingFile;
    int replayMode, variant;
    std::string note;
    bool operator==(const Row&) const = default;
};

void PrintTo(const Row& r, std::ostream* os) {
    *os << r.section << "." << r.slide << " {" << r.imageA << ", " << r.imageB << ", " << r.imageC << ", " << r.mode
        << ", " << r.windowSize << ", \"" << r.recordingFile << "\", " << r.replayMode << ", " << r.variant << ", \""
        << r.note << "\"}";
}

Row rowOf(int section, int slide) {
    const SlideSpec& s = *slideScript(section, slide);
    return {section,
            slide,
            s.imageA,
            s.imageB,
            s.imageC,
            s.mode,
            s.windowSize,
            s.recordingFile,
            s.replayMode,
            s.variant,
            slideNote(section, slide)};
}

struct Snapshot {
    std::vector<Row> rows;
    std::vector<std::string> sectionNames;
    bool operator==(const Snapshot&) const = default;
};

void PrintTo(const Snapshot& s, std::ostream* os) {
    *os << s.rows.size() << " rows in " << s.sectionNames.size() << " sections";
}

Snapshot snapshot() {
    Snapshot s;
    for (int section = 0; section < talkSectionCount(); ++section) {
        s.sectionNames.push_back(talkSectionName(section));
        for (int slide = 1; slide <= talkSlideCount(section); ++slide) s.rows.push_back(rowOf(section, slide));
    }
    return s;
}

bool load(const std::string& text, std::string* error = nullptr) {
    std::string ignored;
    return loadTalkText(text, "talk.toml", error ? error : &ignored);
}

const char kOneSlide[] = "[[section]]\n[[section.slide]]\nimage_a = \"a.bmp\"\n";

// Two sections of three and two slides; the file has its own title slide
// and leaves the built-in overview slide standing.
const char kTwoSections[] =
    "title = { image_a = \"t.bmp\", window = 120 }\n"
    "\n"
    "[[section]]\n"
    "name = \"One\"\n"
    "[[section.slide]]\nimage_a = \"a.bmp\"\nwindow = 41\n"
    "[[section.slide]]\nimage_a = \"a.bmp\"\nwindow = 42\n"
    "[[section.slide]]\nimage_a = \"a.bmp\"\nwindow = 43\n"
    "\n"
    "[[section]]\n"
    "name = \"Two\"\n"
    "[[section.slide]]\nimage_a = \"b.bmp\"\nwindow = 51\n"
    "[[section.slide]]\nimage_a = \"b.bmp\"\nwindow = 52\n";

}  // namespace

TEST_F(TalkTest, TheExportedBuiltInTalkIsTheBuiltInScript) {
    Snapshot builtIn = snapshot();
    ASSERT_EQ(builtIn.rows.size(), size_t(kScriptRows));
    EXPECT_EQ(builtIn.sectionNames,
              (std::vector<std::string>{"", "Reading with a moving window", "Multiresolution displays",
                                        "Change blindness and flicker", "Visual search and window size",
                                        "Summary and outlook"}));
    std::string text = talkFileText();
    // Readable keys, defaults left out.
    EXPECT_NE(text.find("title = { image_a = \"title_fg.bmp\", image_b = \"white.bmp\", image_c = \"title_bg.bmp\", "
                        "window = 200, recording = \"title.asc\", gaze = \"loop\" }\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("[[section.slide]]  # 3.2\nimage_a = \"sky.bmp\"\nimage_b = \"sky_fg1.bmp\"\n"
                        "image_c = \"red.bmp\"\nmode = \"flicker-inverse\"\nwindow = 30\nvariant = 1\n"),
              std::string::npos);
    // Modes by name.
    EXPECT_NE(text.find("# 1.1\nimage_a = \"text_fg.bmp\"\nimage_b = \"white.bmp\"\nimage_c = \"white.bmp\"\n"
                        "mode = \"inverse\"\n"),
              std::string::npos);
    EXPECT_NE(text.find("# 3.18\nimage_a = \"reg2_fg.bmp\"\nimage_b = \"reg2_eg.bmp\"\nimage_c = \"reg2_bg.bmp\"\n"
                        "mode = \"flicker-window\"\n"),
              std::string::npos);
    for (const char* left : {"mode = \"window\"", "mode = 4", "mode = 5", "mode = 6", "mode = 7", "window = 0",
                             "gaze = \"mouse\"", "variant = 0", "\nnote = "})
        EXPECT_EQ(text.find(left), std::string::npos) << left;

    std::string error;
    ASSERT_TRUE(load(text, &error)) << error;
    EXPECT_TRUE(loadedTalk.inForce);
    EXPECT_EQ(snapshot(), builtIn);
    for (size_t k = 0; k < builtIn.rows.size(); ++k) EXPECT_EQ(snapshot().rows[k], builtIn.rows[k]);
    EXPECT_NE(slideScript(2, 10), slideScript(2, 14)) << "equal rows stay separate rows";
    EXPECT_EQ(talkFileText(), text) << "the loaded talk writes the same file";
    useBuiltInTalk();
    EXPECT_EQ(snapshot(), builtIn);
}

// Every key with what it leaves to its default; the aliases.
TEST_F(TalkTest, SlideKeysAndTheirDefaults) {
    struct Case {
        const char* keys;
        Row want;  // section and slide are 1.1
    };
    const Case cases[] = {
        // image_b only where the slide flickers: else none, and canvas B keeps what it holds.
        {"image_a = \"a.bmp\"", {1, 1, "a.bmp", "", "a.bmp", 5, 0, "", 0, 0, ""}},
        {"image_a = \"a.bmp\"\nimage_c = \"c.bmp\"\nwindow = 200", {1, 1, "a.bmp", "", "c.bmp", 5, 200, "", 0, 0, ""}},
        {"image_a = \"a.bmp\"\nimage_b = \"b.bmp\"\nimage_c = \"c.bmp\"\nmode = 7\nwindow = 1000\n"
         "recording = \"r.asc\"\ngaze = \"scanpath\"\nvariant = 3\nnote = \"Ask them.\"",
         {1, 1, "a.bmp", "b.bmp", "c.bmp", 7, 1000, "r.asc", 3, 3, "Ask them."}},
        {"image_a = \"a.bmp\"\nmode = 4\nrecording = \"r.asc\"\ngaze = \"once\"",
         {1, 1, "a.bmp", "", "a.bmp", 4, 0, "r.asc", 1, 0, ""}},
        {"image_a = \"a.bmp\"\nrecording = \"r.asc\"\ngaze = \"loop\"\nvariant = 2",
         {1, 1, "a.bmp", "", "a.bmp", 5, 0, "r.asc", 2, 2, ""}},
        {"image_a = \"a.bmp\"\ngaze = \"mouse\"\nmode = 6\nvariant = 1",
         {1, 1, "a.bmp", "a.bmp", "a.bmp", 6, 0, "", 0, 1, ""}},
        {"image_a = \"a.bmp\"\nimage_b = \"a.bmp\"", {1, 1, "a.bmp", "a.bmp", "a.bmp", 5, 0, "", 0, 0, ""}},
        // Modes by name, and flicker = true on top of one.
        {"image_a = \"a.bmp\"\nmode = \"window\"", {1, 1, "a.bmp", "", "a.bmp", 5, 0, "", 0, 0, ""}},
        {"image_a = \"a.bmp\"\nmode = \"inverse\"", {1, 1, "a.bmp", "", "a.bmp", 4, 0, "", 0, 0, ""}},
        {"image_a = \"a.bmp\"\nimage_b = \"b.bmp\"\nmode = \"flicker-window\"",
         {1, 1, "a.bmp", "b.bmp", "a.bmp", 7, 0, "", 0, 0, ""}},
        {"image_a = \"a.bmp\"\nmode = \"flicker-inverse\"", {1, 1, "a.bmp", "a.bmp", "a.bmp", 6, 0, "", 0, 0, ""}},
        {"image_a = \"a.bmp\"\nflicker = true\nflicker_image = \"b.bmp\"",
         {1, 1, "a.bmp", "b.bmp", "a.bmp", 7, 0, "", 0, 0, ""}},
        {"image_a = \"a.bmp\"\nmode = \"inverse\"\nflicker = true\nflicker_image = \"b.bmp\"\nimage_c = \"c.bmp\"",
         {1, 1, "a.bmp", "b.bmp", "c.bmp", 6, 0, "", 0, 0, ""}},
        {"image_a = \"a.bmp\"\nmode = 6\nflicker = true", {1, 1, "a.bmp", "a.bmp", "a.bmp", 6, 0, "", 0, 0, ""}},
        {"image_a = \"a.bmp\"\nmode = \"inverse\"\nflicker = false", {1, 1, "a.bmp", "", "a.bmp", 4, 0, "", 0, 0, ""}},
        {"inside = \"in.bmp\"\noutside = \"out.bmp\"\nwindow = 30",
         {1, 1, "in.bmp", "", "out.bmp", 5, 30, "", 0, 0, ""}},
        {"inside = \"in.bmp\"\noutside = \"out.bmp\"\nflicker = true\nflicker_image = \"b.bmp\"",
         {1, 1, "in.bmp", "b.bmp", "out.bmp", 7, 0, "", 0, 0, ""}},
        {"inside = \"in.bmp\"\nimage_b = \"white.bmp\"\nmode = 5",
         {1, 1, "in.bmp", "white.bmp", "in.bmp", 5, 0, "", 0, 0, ""}},
        {"image_a = 'pictures\\a b.bmp'\nnote = \"\"\"\nTwo\nlines\"\"\"",
         {1, 1, "pictures\\a b.bmp", "", "pictures\\a b.bmp", 5, 0, "", 0, 0, "Two\nlines"}},
        // Beyond ASCII in every kind of string, and after a line-ending backslash.
        {"image_a = '\xC3\x9C"
         "bersicht \"1\".bmp'\nimage_b = \"\xE6\x97\xA5\xF0\x9F\x98\x80.bmp\"\n"
         "note = \"\"\"Gr\xC3\xB6\xC3\x9F"
         "e \\\n   \xC3\xA4rger\"\"\"\nrecording = '''\xC3\xA9t\xC3\xA9\\\"'''\n"
         "gaze = \"once\"",
         {1, 1,
          "\xC3\x9C"
          "bersicht \"1\".bmp",
          "\xE6\x97\xA5\xF0\x9F\x98\x80.bmp",
          "\xC3\x9C"
          "bersicht \"1\".bmp",
          5, 0, "\xC3\xA9t\xC3\xA9\\\"", 1, 0,
          "Gr\xC3\xB6\xC3\x9F"
          "e \xC3\xA4rger"}},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(load(std::string("[[section]]\n[[section.slide]]\n") + c.keys + "\n", &error)) << c.keys << error;
        EXPECT_EQ(rowOf(1, 1), c.want) << c.keys;
        EXPECT_EQ(talkSectionCount(), 2);
        EXPECT_EQ(talkSlideCount(1), 1);
    }
    // The one-slide form of a section's slides works as well as the tables.
    ASSERT_TRUE(load("[[section]]\nslide = [{ image_a = \"x.bmp\" }, { image_a = \"y.bmp\", window = 9 }]\n"));
    EXPECT_EQ(rowOf(1, 2), (Row{1, 2, "y.bmp", "", "y.bmp", 5, 9, "", 0, 0, ""}));
}

// The title and overview slides of the file, or the built-in ones where the
// file gives none; the sections' sizes and names.
TEST_F(TalkTest, SectionZeroAndTheSections) {
    Row builtInTitle = rowOf(0, 1), builtInOverview = rowOf(0, 2);
    ASSERT_TRUE(load(kTwoSections));
    EXPECT_EQ(rowOf(0, 1), (Row{0, 1, "t.bmp", "", "t.bmp", 5, 120, "", 0, 0, ""}));
    EXPECT_EQ(rowOf(0, 2), builtInOverview);
    EXPECT_EQ(talkSectionCount(), 3);
    EXPECT_EQ(talkSlideCount(0), 2);
    EXPECT_EQ(talkSlideCount(1), 3);
    EXPECT_EQ(talkSlideCount(2), 2);
    EXPECT_EQ(talkSlideCount(3), 0);
    EXPECT_EQ(slideScript(2, 3), nullptr);
    EXPECT_EQ(slideScript(3, 1), nullptr);
    EXPECT_EQ(slideScript(1, 0), nullptr);
    EXPECT_EQ(rowOf(2, 2).windowSize, 52);
    EXPECT_STREQ(talkSectionName(1), "One");
    EXPECT_STREQ(talkSectionName(2), "Two");
    EXPECT_STREQ(talkSectionName(3), "");

    ASSERT_TRUE(load(std::string("overview = { image_a = \"o.bmp\", window = 31, note = \"menu\" }\n") + kOneSlide));
    EXPECT_EQ(rowOf(0, 1), builtInTitle);
    EXPECT_EQ(rowOf(0, 2), (Row{0, 2, "o.bmp", "", "o.bmp", 5, 31, "", 0, 0, "menu"}));
    EXPECT_STREQ(talkSectionName(1), "") << "a section's name may be left out";

    // Five sections of 99 slides, the most there is.
    std::string full;
    for (int s = 1; s <= 5; ++s) {
        full += "[[section]]\n";
        for (int k = 1; k <= 99; ++k) full += "[[section.slide]]\nimage_a = \"s" + std::to_string(s * 100 + k) + "\"\n";
    }
    std::string error;
    ASSERT_TRUE(load(full, &error)) << error;
    EXPECT_EQ(talkSectionCount(), 6);
    EXPECT_STREQ(slideScript(5, 99)->imageA, "s599");
    EXPECT_STREQ(slideScript(3, 1)->imageC, "s301");
}

// Names and notes with quotes, backslashes, line breaks, tabs and other
// scripts survive writing and reading back.
TEST_F(TalkTest, AWrittenTalkReadsBackTheSame) {
    const std::string longest(kTalkFileNameSize - 1, 'n');
    const std::string text =
        "title = { image_a = \"t.bmp\", note = \"Hello \\\"all\\\"\\n\\tWelcome # not a comment\" }\n"
        "[[section]]\nname = \"Lesen mit Fenster \\u00e4\\\\ 'quoted'\"\n"
        "[[section.slide]]\ninside = \"in side.bmp\"\noutside = \"" +
        longest +
        "\"\nwindow = 7\n"
        "[[section.slide]]\nimage_a = \"a.bmp\"\nimage_b = \"b.bmp\"\nmode = 6\nnote = '''\n"
        "C:\\talk\\notes, two lines\n\"quoted\"'''\n"
        "[[section]]\n[[section.slide]]\nimage_a = \"\\u65e5\\u672c.bmp\"\nrecording = \"x.asc\"\n"
        "gaze = \"scanpath\"\nvariant = 3\n";
    std::string error;
    ASSERT_TRUE(load(text, &error)) << error;
    Snapshot first = snapshot();
    EXPECT_EQ(first.rows[0].note, "Hello \"all\"\n\tWelcome # not a comment");
    EXPECT_EQ(first.rows[2].imageC, longest);
    EXPECT_EQ(first.rows[3].note, "C:\\talk\\notes, two lines\n\"quoted\"");
    EXPECT_EQ(first.sectionNames[1], "Lesen mit Fenster \xC3\xA4\\ 'quoted'");
    std::string written = talkFileText();
    ASSERT_TRUE(load(written, &error)) << error << written;
    EXPECT_EQ(snapshot(), first);
    EXPECT_EQ(talkFileText(), written);
}

namespace {

struct MalformedFile {
    std::string text;
    int line, column;
    const char* problem;
};

// Malformed files, each with the place and the problem its message names.
std::vector<MalformedFile> malformedFiles() {
    const std::string slide = "[[section]]\n[[section.slide]]\nimage_a = \"a.bmp\"\n";
    auto sections = [&](int n) {
        std::string t;
        for (int k = 0; k < n; ++k) t += slide;
        return t;
    };
    std::string hundred = "[[section]]\n";
    for (int k = 0; k < 100; ++k) hundred += "[[section.slide]]\nimage_a = \"a.bmp\"\n";
    const MalformedFile cases[] = {
        // Beyond ASCII where TOML allows it only in quotes, and in quotes
        // before other mistakes: columns count characters as written.
        {"ster \xC3\xA4\"\n" + slide, 1, 6, "a character beyond ASCII outside quotes and comments"},
        {"[[section]]\nname = \xC3\x9C"
         "bersicht\n",
         2, 8, "a character beyond ASCII outside quotes"},
        {slide + "window = 30\xC3\xA4\n", 4, 12, "a character beyond ASCII outside quotes"},
        {"title = { note = \"Gr\xC3\xB6\xC3\x9F"
         "e\", mode = 9, image_a = \"a\" }\n" +
             slide,
         1, 34, "title: mode must be"},
        {"title = { note = '\xC3\xA4\\\"', windw = 9, image_a = \"a\" }\n" + slide, 1, 25,
         "title: unknown key \"windw\""},
        {slide + "\"gr\xC3\xB6\xC3\x9F"
                 "e\" = 1\n",
         4, 1,
         "unknown key \"gr\xC3\xB6\xC3\x9F"
         "e\""},
        {slide + "note = \"\\\xC3\xA4\"\n", 4, 10, "a backslash before a character beyond ASCII"},
        {slide + "note = \"\xC3\xA4\" x\n", 4, 12, "expected a comment or whitespace"},
        {"title = { image_a = \"a.bmp\"\n" + slide, 1, 28, "inline table"},
        {"[[section]]\n[[section.slide]]\nimage_a = \"a.bmp\n", 3, 17, "string"},
        {slide + "window = 1\nwindow = 2\n", 5, 10, "cannot redefine existing integer 'window'"},
        {"speaker = \"me\"\n" + slide, 1, 1, "unknown key \"speaker\""},
        {slide + "windwo = 200\n", 4, 1,
         "slide 1.1: unknown key \"windwo\" (a slide has image_a, image_b, image_c, mode, window, recording, gaze, "
         "variant, note, inside, outside, flicker, flicker_image, shape, width, height, edge, edge_profile, levels, "
         "flicker_ms)"},
        {"[[section]]\ntitle = \"x\"\n[[section.slide]]\nimage_a = \"a.bmp\"\n", 2, 1,
         "section 1: unknown key \"title\""},
        {slide + "\"w\\u0007\" = 1\n", 4, 1, "unknown key \"w\\u0007\""},
        {slide + "window = \"200\"\n", 4, 10,
         "slide 1.1: window must be a whole number of pixels from 0 to 1000, or an angle in quotes such as \"2.5deg\", "
         "not \"200\" (an angle is a number of degrees"},
        {slide + "window = 1001\n", 4, 10,
         "window must be a whole number of pixels from 0 to 1000, or an angle in quotes such as \"2.5deg\", not 1001"},
        {slide + "window = -1\n", 4, 10, "not -1"},
        {slide + "mode = 3\n", 4, 8,
         "mode must be \"window\", \"inverse\", \"flicker-window\" or \"flicker-inverse\" (or 5, 4, 7, 6), not 3"},
        {slide + "mode = 8\n", 4, 8, "not 8"},
        {slide + "mode = \"windows\"\n", 4, 8, "mode must be \"window\", \"inverse\", \"flicker-window\" or"},
        {slide + "mode = \"Window\"\n", 4, 8, "(or 5, 4, 7, 6), not \"Window\""},
        {slide + "mode = true\n", 4, 8, "(or 5, 4, 7, 6), not true or false"},
        {slide + "flicker = \"yes\"\n", 4, 11, "slide 1.1: flicker must be true or false, not a string"},
        {slide + "mode = \"flicker-window\"\nflicker = false\n", 5, 11,
         "slide 1.1: mode \"flicker-window\" flickers and flicker = false does not: give one of them"},
        {slide + "mode = 7\nflicker = false\n", 5, 11, "mode 7 flickers and flicker = false does not"},
        {slide + "flicker_image = \"b.bmp\"\n", 4, 1,
         "slide 1.1 (mode \"window\"): flicker_image takes turns with image_a on a slide that flickers; give "
         "flicker = true, or no flicker_image"},
        {slide + "image_b = \"b.bmp\"\nflicker = true\nflicker_image = \"c.bmp\"\n", 6, 1,
         "flicker_image is another name for image_b: give one of them"},
        {slide + "flicker = true\nflicker_image = 3\n", 5, 17, "flicker_image must be a file name in quotes"},
        {"[[section]]\n[[section.slide]]\ninside = \"i.bmp\"\nmode = \"flicker-inverse\"\n", 3, 1,
         "slide 1.1 (mode \"flicker-inverse\"): inside and outside name the pictures of a \"window\" slide"},
        {slide + "mode = 5.0\n", 4, 8, "not a number with a fraction"},
        {slide + "variant = 4\n", 4, 11, "variant must be a whole number from 0 to 3, not 4"},
        {slide + "variant = 99999999999999\n", 4, 11, "not 99999999999999"},
        {slide + "gaze = \"eyes\"\n", 4, 8, "gaze must be \"mouse\", \"once\", \"loop\" or \"scanpath\", not \"eyes\""},
        {slide + "gaze = true\n", 4, 8, "not true or false"},
        {slide + "gaze = \"once\"\n", 4, 8, "gaze = \"once\" needs a recording"},
        {slide + "recording = \"r.asc\"\n", 4, 13, "the recording plays only with gaze = \"once\""},
        {slide + "recording = \"r.asc\"\ngaze = \"mouse\"\n", 5, 8, "the recording plays only with"},
        {"[[section]]\n[[section.slide]]\nimage_a = 5\n", 3, 11,
         "image_a must be a file name in quotes, not a whole number"},
        {"[[section]]\n[[section.slide]]\nimage_a = \"\"\n", 3, 11, "image_a must name a file"},
        {"[[section]]\n[[section.slide]]\nimage_a = \"a\\u0000.bmp\"\n", 3, 11, "NUL"},
        {"[[section]]\n[[section.slide]]\nwindow = 30\n", 2, 1, "slide 1.1: image_a is missing"},
        {slide + "recording = \"" + std::string(kTalkFileNameSize, 'r') + "\"\ngaze = \"once\"\n", 4, 13,
         "recording is 164 bytes long, more than the 163 it may have"},
        {slide + "note = \"" + std::string(kTalkNoteSize, 'n') + "\"\n", 4, 8, "note is 1024 bytes long"},
        {"[[section]]\nname = \"" + std::string(kTalkSectionNameSize, 's') + "\"\n[[section.slide]]\nimage_a = \"a\"\n",
         2, 8, "section 1: name is 128 bytes long"},
        {slide + "inside = \"i.bmp\"\n", 4, 1, "inside is another name for image_a"},
        {"[[section]]\n[[section.slide]]\noutside = \"o.bmp\"\ninside = \"i.bmp\"\nmode = 4\n", 3, 1,
         "slide 1.1 (mode 4): inside and outside name the pictures of a \"window\" slide, flickering or not; write "
         "image_a and image_c"},
        {"", 1, 1, "no [[section]] tables"},
        {"title = { image_a = \"a.bmp\" }\n", 1, 1, "no [[section]] tables"},
        {"[section]\nname = \"x\"\n", 1, 1, "section must be [[section]] tables, one for each section, not a table"},
        {"section = [1]\n", 1, 12, "section 1 must be a table, not a whole number"},
        {"[[section]]\nname = \"x\"\n", 1, 1, "section 1 has no slides"},
        {"[[section]]\nslide = 3\n", 2, 9, "slide must be [[section.slide]] tables"},
        {sections(6), 16, 1, "a sixth section; a talk has at most five"},
        {hundred, 200, 1, "section 1: a 100th slide; a section has at most 99"},
        {"title = \"t.bmp\"\n" + slide, 1, 9, "title must be a table of a slide's keys, not a string"},
        {"overview = { image_a = \"o.bmp\", mode = 9 }\n" + slide, 1, 40, "overview: mode must be"},
        // toml++ finds the third character wrong before the reader counts 33
        // dots; those of a comment do not count.
        {"title = { image_a = \"a.bmp\" }\n" + std::string("x") + std::string(40, '.') + "\n", 2, 3,
         "expected bare key starting character"},
        {"title = { image_a = \"a.bmp\" }\n" + std::string("x = 1.0 # ") + std::string(40, '.') + "\nx" +
             std::string(40, '.') + "\n",
         3, 3, "expected bare key starting character"},
        {slide + "a" +
             [] {
                 std::string s;
                 for (int k = 0; k < 40; ++k) s += ".a";
                 return s;
             }() +
             " = 1\n",
         4, 66, "more than 32 dots"},
        {slide + "x = [[[[[[[[[1]]]]]]]]]\n", 4, 13, "exceeded maximum nested value depth of 8"},
        {slide + std::string("note = \"a\0b\"\n", 13), 4, 10, "control characters"},
        {slide + "note = \"\xC3\x28\"\n", 4, 8, "invalid utf-8"},
        // The talk's size and the overview's bands.
        {"size = 800\n" + slide, 1, 8,
         "size must be \"WxH\" in quotes, from 320x240 to 7680x4320 pixels, such as \"1920x1080\", not a whole number"},
        {"size = \"319x240\"\n" + slide, 1, 8, "size must be \"WxH\" in quotes, from 320x240 to 7680x4320"},
        {"size = \"7680x4321\"\n" + slide, 1, 8, "not \"7680x4321\""},
        {"size = \"1920 x 1080\"\n" + slide, 1, 8, "not \"1920 x 1080\""},
        {"overview = { image_a = \"o.bmp\", bands = [100] }\n" + sections(3), 1, 41,
         "overview: bands must be [ ] holding 2 whole numbers for the 3 sections: the heights in pixels"},
        {"overview = { image_a = \"o.bmp\", bands = [100] }\n" + sections(1), 1, 41,
         "bands must be [ ] (a talk of one section has no boundary)"},
        {"overview = { image_a = \"o.bmp\", bands = 100 }\n" + sections(2), 1, 41,
         "bands must be [ ] holding one whole number for the two sections"},
        {"overview = { image_a = \"o.bmp\", bands = [300, 200] }\n" + sections(3), 1, 47,
         "overview: bands: each height must be a whole number above the one before it"},
        {"overview = { image_a = \"o.bmp\", bands = [0] }\n" + sections(2), 1, 42, "not 0"},
        {"overview = { image_a = \"o.bmp\", bands = [1.5] }\n" + sections(2), 1, 42, "not a number with a fraction"},
        {"size = \"800x600\"\noverview = { image_a = \"o.bmp\", bands = [100, 600] }\n" + sections(3), 2, 47,
         "below 600, the talk's height; not 600"},
        {slide + "bands = [100]\n", 4, 1, "slide 1.1: unknown key \"bands\" (a slide has image_a"},
        {"bands = [100]\n" + sections(2), 1, 1, "unknown key \"bands\" (a talk has size, viewing, title"},
    };
    return {std::begin(cases), std::end(cases)};
}

struct MalformedTalkFile : TalkTest, ::testing::WithParamInterface<MalformedFile> {};

}  // namespace

// Each malformed file: the place and the problem, and the built-in talk in
// force afterwards, whatever was in force before.
TEST_P(MalformedTalkFile, NamesThePlaceAndTheProblem) {
    const MalformedFile& c = GetParam();
    ASSERT_TRUE(load(kTwoSections));
    std::string error;
    EXPECT_FALSE(load(c.text, &error)) << c.text;
    std::string place = "talk.toml:" + std::to_string(c.line) + ":" + std::to_string(c.column) + ": ";
    EXPECT_EQ(error.rfind(place, 0), 0u) << "want " << place << "\n" << error;
    EXPECT_NE(error.find(c.problem), std::string::npos) << "want " << c.problem << "\n" << error;
    EXPECT_EQ(error.back(), '\n');
    EXPECT_FALSE(loadedTalk.inForce) << c.text;
    EXPECT_EQ(talkSectionCount(), kSectionCount);
}

INSTANTIATE_TEST_SUITE_P(TalkTest, MalformedTalkFile, ::testing::ValuesIn(malformedFiles()),
                         [](const ::testing::TestParamInfo<MalformedFile>& info) {
                             return caseName(info.index, info.param.problem);
                         });

namespace {

// A string value as a talk file writes it, and the value it is.
struct StringForm {
    std::string note;
    std::string want;
};

// Strings of every TOML form: quote runs at the ends of multi-line strings,
// quotes and backslashes in literal strings, characters beyond ASCII after
// a line-ending backslash.
std::vector<StringForm> stringForms() {
    return {
        {"'''a''b'''", "a''b"},
        {"'''''a'''", "''a"},
        {"'''a'''''", "a''"},
        {"'''a''''", "a'"},
        {"'''a'b'''", "a'b"},
        {"\"\"\"\"a\"\"\"", "\"a"},
        {"\"\"\"a\"\"\"\"\"", "a\"\""},
        {"\"\"\"a\\\"\"\"\"", "a\""},
        {"'He said \"hi\" \\o/'", "He said \"hi\" \\o/"},
        {"'''C:\\new\\'''", "C:\\new\\"},
        {"'''\n1\n2'''", "1\n2"},
        {"'a#b'", "a#b"},
        {"\"a'b\"", "a'b"},
        {"''", ""},
        {"'\xC3\xA4'", "\xC3\xA4"},
        {"'''\xC3\xA4'''''", "\xC3\xA4''"},
        // Trimmed after a line-ending backslash: spaces, tabs and line
        // breaks, and nothing beyond ASCII (U+3000 is no TOML white space).
        {"\"\"\"\\\n  \xC2\xA7\"\"\"", "\xC2\xA7"},
        {"\"\"\"x \\\n\xE3\x80\x80y\"\"\"", "x \xE3\x80\x80y"},
    };
}

struct StringFormInATalk : TalkTest, ::testing::WithParamInterface<StringForm> {};

// Files that TOML refuses, at the place where TOML finds them wrong,
// whatever the reader rewrote before it on the line; toml++'s messages with
// the file's own key and characters.
std::vector<MalformedFile> tomlRefusals() {
    const std::string slide = kOneSlide;  // three lines
    return {
        // Quote runs where a string ends: two can be its text, three end it.
        {slide + "note = '''6 apostrophes: ''''''\n", 4, 31, "more than five ' in a row where a string ends"},
        {slide + "note = '''15 apostrophes: ''''''''''''''''''\n", 4, 32, "more than five '"},
        {slide + "apos15 = '''Here are fifteen apostrophes: ''''''''''''''''''\n", 4, 48, "more than five '"},
        {slide + "note = \"\"\"a\"\"\"\"\"\"\n", 4, 17, "more than five \" in a row"},
        {slide + "note = 'a''b'\n", 4, 11, "a ' right after the end of a string"},
        {slide + "note = \"a\"\"b\"\n", 4, 11, "a \" right after the end of a string"},
        {slide + "note = 'a'\"b\"\n", 4, 11, "expected a comment or whitespace, saw '\"'"},
        // The same in strings written with escapes for toml++.
        {slide + "note = '''\xC3\xA4: ''''''\n", 4, 19, "saw '''; more than five ' in a row where a string ends"},
        {slide + "note = '\xC3\xA4''b'\n", 4, 11, "saw '''; a ' right after the end of a string"},
        {slide + "note = '\xC3\xA4'\"b\"\n", 4, 11, "saw '\"'"},
        {slide + "note = \"\xC3\xA4\"\"b\"\n", 4, 11, "a \" right after the end of a string"},
        // A quote where no string can start is no string: toml++ finds the
        // place wrong as it would in the file.
        {slide + "window = 10" + std::string(130, '\'') + "\n", 4, 10, "numeric value too long"},
        {slide + "window = 30 'x\xC3\xA4'\n", 4, 13, "saw '''"},
        // Columns after what the reader rewrites on the line.
        {slide + "note = '\xC3\xA4' x\n", 4, 12, "expected a comment or whitespace, saw 'x'"},
        {slide + "note = 'a\"b\\c' x\n", 4, 16, "saw 'x'"},
        {slide + "note = '''\xC3\xA4\xC3\xA4\"''' ,\n", 4, 18, "saw ','"},
        {slide + "note = 'a\x01'\n", 4, 10, "control characters"},
        // The file's apostrophe, not the double quote toml++ was given.
        {slide + "window = 1'x'\n", 4, 11, "expected digit, saw '''"},
        {slide + "note = \"a\" 'b'\n", 4, 12, "saw '''"},
        // Keys that are there already, shown as written.
        {slide + "\"nxme\" = 1\n\"nxme\" = 2\n", 5, 10, "cannot redefine existing integer '\"nxme\"'; "},
        {slide + "x = { 'a b' = 1, 'a b' = 2 }\n", 4, 26, "cannot redefine existing integer ''a b''"},
        {slide + "\"a\\\"\xC3\xA4\".b = 1\n\"a\\\"\xC3\xA4\" . b = 2\n", 5, 14,
         "cannot redefine existing integer '\"a\\\"\xC3\xA4\" . b'"},
        {"[\"a b\"]\n[ \"a b\" ]\n" + slide, 2, 1, "cannot redefine existing table '\"a b\"'"},
        {"[a]\nb = 1\n[a.'b']\n" + slide, 3, 1, "cannot redefine existing integer 'a.'b'' as table"},
        // A byte-order mark starts nothing but the file.
        {"\xEF\xBB\xBFtitle = { mode = 9, image_a = \"a\" }\n" + slide, 1, 18, "title: mode must be"},
        {slide + "\xEF\xBB\xBFwindow = 1\n", 4, 1, "a character beyond ASCII outside quotes"},
        // The first mistake of the file, before one that the reader finds itself.
        {slide + "note = \"a\nname = \xC3\x9C\n", 4, 10, "the closing quote is missing"},
        {slide + "window = = 1\nx = 'a''b'\n", 4, 10, "could not determine value type"},
        {slide + "x = 'a''b'\nwindow = = 1\n", 4, 8, "a ' right after the end of a string"},
        {"[[section]]\n[[section.slide]]\nimage_a = \"\\\xC3\xA4\" = 2\n", 3, 13,
         "a backslash before a character beyond"},
        // A note is no name.
        {slide + "note = \"a\\u0000b\"\n", 4, 8, "note holds a NUL character, which the talk cannot show"},
        {slide + "recording = \"a\\u0000b\"\n", 4, 13, "recording holds a NUL character, which no file name can"},
    };
}

// A file that toml++ refuses, and the plain words its message ends with.
struct LibraryHintCase {
    std::string text;
    const char* hint;
};

std::vector<LibraryHintCase> libraryHintCases() {
    const std::string slide = kOneSlide;
    return {
        {slide + "note = \"Ask them\n", "the closing quote is missing: a string in quotes ends on its line"},
        {slide + "note = 'Ask them\n", "the closing quote is missing"},
        {slide + "note = \"\"\"Ask them\n", "the string's closing quotes are missing"},
        {slide + "note = \"C:\\pictures\\a.bmp\"\n", "write a backslash as \\\\, or the text in 'single quotes'"},
        {slide + "window = 30px\n", "a whole number is digits only"},
        {slide + "window = 030\n", "a whole number starts with no 0"},
        {slide + "gaze = once\n", "a value is text in quotes"},
        {slide + "gaze \"once\"\n", "key = value"},
        {"title = { image_a = \"a.bmp\",\n  window = 30 }\n" + slide, "write [title] or [overview] above them"},
        {"title = { image_a = \"a.bmp\", }\n" + slide, "no comma follows the last key"},
        {"[[section]\n", "a table's header is [name] or [[name]]"},
        {slide + "window = 30 # px\nwindow = 40\n", "a key is given once in its table"},
        {slide + "variant = tru\n", "a talk file is TOML"},
        {slide + "window = 30 # \xC3\xB6\x01\n", "a comment holds no control character but a tab"},
    };
}

struct LibraryMessage : TalkTest, ::testing::WithParamInterface<LibraryHintCase> {};

}  // namespace

// Each string reaches the talk exactly as the file has it, and reads back
// the same from what the talk writes.
TEST_P(StringFormInATalk, KeepsItsValue) {
    const StringForm& c = GetParam();
    std::string error;
    ASSERT_TRUE(load(std::string(kOneSlide) + "note = " + c.note + "\n", &error)) << c.note << "\n" << error;
    EXPECT_EQ(slideNote(1, 1), c.want) << c.note;
    const std::string written = talkFileText();
    ASSERT_TRUE(load(written, &error)) << written << error;
    EXPECT_EQ(slideNote(1, 1), c.want) << "written as\n" << written;
}

INSTANTIATE_TEST_SUITE_P(TalkTest, StringFormInATalk, ::testing::ValuesIn(stringForms()),
                         [](const ::testing::TestParamInfo<StringForm>& info) {
                             return caseName(info.index, info.param.want);
                         });

INSTANTIATE_TEST_SUITE_P(TomlRefusal, MalformedTalkFile, ::testing::ValuesIn(tomlRefusals()),
                         [](const ::testing::TestParamInfo<MalformedFile>& info) {
                             return caseName(info.index, info.param.problem);
                         });

// Each of toml++'s messages is followed by plain words for the speaker, and
// stays on its line.
TEST_P(LibraryMessage, ComesWithAHint) {
    const LibraryHintCase& c = GetParam();
    std::string error;
    EXPECT_FALSE(load(c.text, &error)) << c.text;
    EXPECT_NE(error.find("; "), std::string::npos) << error;
    EXPECT_NE(error.find(c.hint), std::string::npos) << "want " << c.hint << "\n" << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 1) << error;
}

INSTANTIATE_TEST_SUITE_P(TalkTest, LibraryMessage, ::testing::ValuesIn(libraryHintCases()),
                         [](const ::testing::TestParamInfo<LibraryHintCase>& info) {
                             return caseName(info.index, info.param.hint);
                         });

// A byte-order mark before the first line, as Notepad writes it.
TEST_F(TalkTest, AByteOrderMarkIsSkipped) {
    std::string error;
    EXPECT_TRUE(load("\xEF\xBB\xBF" + std::string(kTwoSections), &error)) << error;
    EXPECT_EQ(talkSectionCount(), 3);
}

// Every problem of a file is named, in the order of the file, up to a limit.
TEST_F(TalkTest, AllProblemsOfAFileInItsOrder) {
    std::string error;
    EXPECT_FALSE(
        load("title = { image_a = \"a\", colour = 1 }\n"
             "[[section]]\n"
             "[[section.slide]]\nimage_a = \"a.bmp\"\nmode = 1\n"
             "[[section.slide]]\nwindow = 2000\n",
             &error));
    EXPECT_EQ(error,
              "talk.toml:1:26: title: unknown key \"colour\" (a slide has image_a, image_b, image_c, mode, window, "
              "recording, gaze, variant, note, inside, outside, flicker, flicker_image, shape, width, height, edge, "
              "edge_profile, levels, flicker_ms)\n"
              "talk.toml:5:8: slide 1.1: mode must be \"window\", \"inverse\", \"flicker-window\" or "
              "\"flicker-inverse\" (or 5, 4, 7, 6), not 1\n"
              "talk.toml:6:1: slide 1.2: image_a is missing; every slide names at least that picture\n"
              "talk.toml:7:10: slide 1.2: window must be a whole number of pixels from 0 to 1000, or an angle in "
              "quotes such as \"2.5deg\", not 2000\n");

    std::string many = "[[section]]\n";
    for (int k = 0; k < 30; ++k) many += "[[section.slide]]\n";
    EXPECT_FALSE(load(many, &error));
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), kTalkMaxMessages + 1);
    EXPECT_NE(error.find("talk.toml: and 10 more problems\n"), std::string::npos) << error;
}

// Files that cannot be read at all, and a folder without a talk file.
TEST_F(TalkTest, TalkFilesThatCannotBeRead) {
    std::string error;
    EXPECT_TRUE(loadTalkFileIfPresent("talk.toml", &error));
    EXPECT_FALSE(loadedTalk.inForce) << "no file: the built-in talk";

    writeText("talk.toml", kTwoSections);
    EXPECT_TRUE(loadTalkFileIfPresent("talk.toml", &error)) << error;
    EXPECT_EQ(talkSectionCount(), 3);
    EXPECT_TRUE(loadTalkFile("talk.toml", &error));

    std::filesystem::create_directory("folder.toml");
    ASSERT_EQ(mkfifo("fifo.toml", 0600), 0);
    std::filesystem::create_symlink("nowhere.toml", "dangling.toml");
    std::string big(kTalkFileMaxBytes + 1, '#');
    writeText("big.toml", big);
    const std::pair<const char*, const char*> cases[] = {
        {"missing.toml", "missing.toml: cannot be read: "},
        {"folder.toml", "folder.toml: is a folder, not a talk file\n"},
        {"fifo.toml", "fifo.toml: is not a regular file\n"},
        {"big.toml", "big.toml: larger than the 4194304 bytes a talk file may have\n"},
    };
    for (auto [path, message] : cases) {
        ASSERT_TRUE(loadTalkFile("talk.toml", &error));
        EXPECT_FALSE(loadTalkFile(path, &error)) << path;
        EXPECT_EQ(error.rfind(message, 0), 0u) << error;
        EXPECT_FALSE(loadedTalk.inForce) << path;
    }
    // Present but unreadable, unlike a folder without one.
    for (const char* path : {"folder.toml", "fifo.toml", "dangling.toml"}) {
        EXPECT_FALSE(loadTalkFileIfPresent(path, &error)) << path;
        EXPECT_EQ(error.rfind(std::string(path) + ": ", 0), 0u) << error;
    }
}

// The start-up reads talk.toml after the options; a wrong one ends it with
// status 1 before anything of the window is made.
TEST_F(TalkTest, StartUpLoadsTheFolderTalkOrStopsBeforeTheWindow) {
    char program[] = "marvido", help[] = "--help", bad[] = "--bogus";
    char* plain[] = {program, nullptr};
    writeBmp("overview.bmp", patternImage(8, 8, 1));
    EXPECT_EQ(prepareStart(1, plain), -1);
    EXPECT_FALSE(loadedTalk.inForce);

    writeText("talk.toml", kTwoSections);
    EXPECT_EQ(prepareStart(1, plain), -1);
    EXPECT_EQ(talkSectionCount(), 3);

    writeText("talk.toml", std::string(kTwoSections) + "[[section.slide]]\nimage_a = \"c.bmp\"\nwindow = 1234\n");
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepareStart(1, plain), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "talk.toml:25:10: slide 2.3: window must be a whole number of pixels from 0 to 1000, or an angle in "
              "quotes such as \"2.5deg\", not 1234\n");
    EXPECT_FALSE(loadedTalk.inForce);
    EXPECT_FALSE(headlessWindowVisible());
    EXPECT_EQ(shell.mainWindow, nullptr);
    EXPECT_EQ(headlessObjectCounts().bitmaps, baseline.bitmaps);

    // The options come first: help and usage errors whatever the talk file.
    char* helpArgs[] = {program, help, nullptr};
    char* badArgs[] = {program, bad, nullptr};
    testing::internal::CaptureStdout();
    EXPECT_EQ(prepareStart(2, helpArgs), 0);
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepareStart(2, badArgs), 2);
    EXPECT_EQ(testing::internal::GetCapturedStderr().find("talk.toml:"), std::string::npos);
}

namespace {

struct Press {
    char button;
    int y;  // pointer height for the press; -1: leave it
};

// What a press led to, seen 1.5 s after it.
struct Outcome {
    SlideRef slide;
    int windowSize;
    int highlights;  // rectangles of the section highlight drawn
    int whiteFills;  // whole-window fills, one per slide shown
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os) {
    *os << o.slide.section << "." << o.slide.slide << " window " << o.windowSize << ", " << o.highlights
        << " highlight rectangles, " << o.whiteFills << " fills";
}

}  // namespace

// A talk of two sections given whole: its title slide at the start, the
// menu's picks of its two boxes (a header, then a box for each section:
// rows 54 to 315 and 324 to 585) and of the header, the gap and the foot,
// which pick nothing, stepping past both ends of a section, back to the
// title and out.
TEST_F(TalkTest, TheProgramGivesATalkOfTwoSections) {
    writeText("talk.toml", kTwoSections);
    char program[] = "marvido";
    char* argv[] = {program, nullptr};
    ASSERT_EQ(prepareStart(1, argv), -1);

    const std::vector<Press> presses = {
        {'L', -1},  {'L', 100}, {'R', -1}, {'L', 400}, {'L', -1}, {'L', -1}, {'L', 20}, {'L', 320},
        {'L', 590}, {'L', 315}, {'L', -1}, {'L', -1},  {'L', -1}, {'R', -1}, {'R', -1},
    };
    // A box's highlight whitens above, below and at both sides of it.
    const std::vector<Outcome> expected = {
        {{0, 2}, 30, 0, 1}, {{1, 1}, 41, 4, 1}, {{0, 2}, 30, 0, 1}, {{2, 1}, 51, 4, 1},  {{2, 2}, 52, 0, 1},
        {{0, 2}, 30, 0, 1}, {{0, 2}, 30, 0, 0}, {{0, 2}, 30, 0, 0}, {{0, 2}, 30, 0, 0},  {{1, 1}, 41, 4, 1},
        {{1, 2}, 42, 0, 1}, {{1, 3}, 43, 0, 1}, {{0, 2}, 30, 0, 1}, {{0, 1}, 120, 0, 1},
    };
    headlessSetPollStep(1);
    uint32_t at = 100;
    std::vector<uint32_t> pressTimes;
    for (const Press& p : presses) {
        if (p.y >= 0) headlessMouseMove(at - 10, 400, p.y);
        if (p.button == 'L') headlessLeftClick(at);
        else headlessRightClick(at);
        pressTimes.push_back(at);
        at += 2000;
    }
    headlessCloseRequest(at + 5000);  // not reached: the last press ends the talk

    std::vector<Outcome> seen;
    int titleWindow = 0;
    uint32_t lastPoll = headlessTime(), longestQuietGap = 0;
    size_t next = 0;
    bool tracing = false;
    int code = runProgram([&] {
        uint32_t now = headlessTime();
        if (now == 50) titleWindow = gazeWindow.width;
        if (!shell.mainWindow || next >= pressTimes.size()) return;
        // The picks of missing sections must not hold the program up.
        if (next >= 6 && next <= 8 && now > pressTimes[next])
            longestQuietGap = std::max(longestQuietGap, now - lastPoll);
        lastPoll = now;
        if (!tracing && now + 5 >= pressTimes[next]) {
            headlessTraceStart();
            tracing = true;
        }
        if (tracing && now >= pressTimes[next] + 1500) {
            Outcome o = {{currentSection, currentSlide}, gazeWindow.width, 0, 0};
            for (const HeadlessTraceEntry& e : headlessTrace()) {
                if (e.op == kTraceRectangle) ++o.highlights;
                if (e.op == kTracePatBlt && e.requested.left == 0 && e.requested.top == 0 && e.requested.right == 801 &&
                    e.requested.bottom == 601)
                    ++o.whiteFills;
            }
            seen.push_back(o);
            tracing = false;
            ++next;
        }
    });
    headlessTraceStop();
    EXPECT_EQ(titleWindow, 120) << "the talk's own title slide";
    EXPECT_EQ(seen, expected);
    EXPECT_LT(longestQuietGap, 10u);
    EXPECT_EQ(code, 0) << "back from the title ends the talk";
    EXPECT_EQ(shell.mainWindow, nullptr);
    EXPECT_EQ(shell.canvasA, nullptr);
}

// showSlide's bounds follow the talk's own section sizes.
TEST_F(TalkTest, ShowSlideFallsBackOutsideTheTalksSections) {
    ASSERT_TRUE(load(kTwoSections));
    openStage();
    const std::pair<SlideRef, SlideRef> cases[] = {{{1, 3}, {1, 3}}, {{1, 4}, {0, 2}}, {{2, 3}, {0, 2}},
                                                   {{3, 1}, {0, 2}}, {{5, 1}, {0, 2}}, {{2, 0}, {0, 2}},
                                                   {{0, 3}, {0, 2}}, {{2, 2}, {2, 2}}};
    for (auto [from, to] : cases) {
        currentSection = from.section;
        currentSlide = from.slide;
        showSlide();
        EXPECT_EQ((SlideRef{currentSection, currentSlide}), to) << from.section << "." << from.slide;
        EXPECT_EQ(gazeWindow.width, slideScript(to.section, to.slide)->windowSize);
    }
}

// A slide without flicker that names no image B loads nothing into canvas
// B, which it never shows: the canvas keeps what it held. One that flickers
// without an image B takes turns with image A.
TEST_F(TalkTest, NoImageBLeavesCanvasBAsItWas) {
    writeBmp("a.bmp", patternImage(800, 600, 1));
    ASSERT_TRUE(
        load("[[section]]\n[[section.slide]]\nimage_a = \"a.bmp\"\nwindow = 30\n"
             "[[section.slide]]\nimage_a = \"a.bmp\"\nwindow = 30\nflicker = true\n"));
    openStage();
    paintPattern(shell.canvasB, 7);
    const Surface& b = pixelsOf(shell.canvasB);
    auto canvasB = [&](int x, int y) { return b.pixels[size_t(y) * b.stride + x]; };
    currentSection = 1;
    currentSlide = 1;
    showSlide();
    for (int y = 0; y < 600; y += 3)
        for (int x = 0; x < 800; x += 3) ASSERT_EQ(canvasB(x, y), patternPixel(x, y, 7)) << x << ", " << y;
    currentSlide = 2;
    showSlide();
    EXPECT_EQ(canvasB(10, 10), patternPixel(10, 10, 1));
}

// A talk's size and bands: read and written back, its screen's size without
// any picture, and the menu they give the program: each band picks its
// section across the whole width, and the highlight whitens the whole
// screen but the band.
TEST_F(TalkTest, ATalksSizeAndBandsGiveItsMenu) {
    const std::string text =
        "size = \"1920x1080\"\n"
        "overview = { image_a = \"red.bmp\", image_c = \"menu.bmp\", bands = [300, 700] }\n" +
        std::string(kOneSlide) + kOneSlide + kOneSlide;
    std::string error;
    ASSERT_TRUE(load(text, &error)) << error;
    EXPECT_EQ(loadedTalk.width, 1920);
    EXPECT_EQ(loadedTalk.height, 1080);
    ASSERT_EQ(loadedTalk.bandCount, 2);
    std::string written = talkFileText();
    EXPECT_NE(written.find("\nsize = \"1920x1080\"\n"), std::string::npos) << written;
    EXPECT_NE(written.find(", bands = [300, 700] }\n"), std::string::npos) << written;
    ASSERT_TRUE(load(written, &error)) << error;
    EXPECT_EQ(talkFileText(), written);
    int width, height;
    talkScreenSize(&width, &height);
    EXPECT_EQ(width, 1920) << "no menu.bmp is there";
    EXPECT_EQ(height, 1080);

    writeText("talk.toml", text);
    char program[] = "marvido";
    char* argv[] = {program, nullptr};
    ASSERT_EQ(prepareStart(1, argv), -1);
    headlessSetScreenSize(1920, 1080);
    headlessSetPollStep(1);
    headlessLeftClick(50);
    headlessMouseMove(80, 1900, 800);  // section 3's band, at the right edge
    headlessLeftClick(100);
    headlessCloseRequest(3000);
    std::vector<RECT> highlight;
    int section = 0;
    runProgram([&] {
        if (headlessTime() == 95) headlessTraceStart();
        if (headlessTime() == 2500) section = currentSection;
    });
    headlessTraceStop();
    for (const HeadlessTraceEntry& e : headlessTrace())
        if (e.op == kTraceRectangle) highlight.push_back(e.requested);
    EXPECT_EQ(section, 3);
    ASSERT_EQ(highlight.size(), 1u) << "nothing below the last band";
    EXPECT_EQ(highlight[0].right, 1920);
    EXPECT_EQ(highlight[0].bottom, 700);
    EXPECT_EQ(talkMenu.kind, kMenuBands);
    EXPECT_EQ(menuPick(talkMenu, 0, 299), 1);
    EXPECT_EQ(menuPick(talkMenu, 1919, 300), 2);
    EXPECT_EQ(menuPick(talkMenu, 0, 1079), 3);
}
