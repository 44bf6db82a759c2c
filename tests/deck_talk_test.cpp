// The deck tool with a deck's own talk.toml: slides, check, shot and
// overview follow its slide numbers, files, notes and section names; a
// broken talk file stops each command with the place of every mistake; the
// built-in talk exported is that talk again, and make writes it.
#include "slides/talk.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/deck_fixture.h"

#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// Two sections, the second without a name; the built-in overview slide.
const char* const kTwoSections =
    R"(title = { image_a = "title_fg.bmp", image_c = "title_bg.bmp", window = 200, recording = "title.asc", gaze = "loop" }

[[section]]
name = "Scenes"

[[section.slide]]
inside = "cm1_fg.bmp"
outside = "cm1_bg.bmp"
window = 150
note = "Look here first.\nThen there."

[[section.slide]]
image_a = "purple.bmp"
image_c = "mine.bmp"
window = 30
recording = "mine.asc"
gaze = "once"
note = "A | bar"

[[section]]

[[section.slide]]
image_a = "mine.bmp"
note = "The end"
)";

struct DeckTalkTest : DeckTest {
    std::string folder;
    void SetUp() override {
        DeckTest::SetUp();
        folder = scratch + "/talk";
        fs::create_directories(folder);
        for (const char* name : {"title_fg.bmp", "title_bg.bmp", "title.asc", "red.bmp", "white.bmp", "overview.bmp",
                                 "cm1_fg.bmp", "cm1_bg.bmp", "purple.bmp"})
            fs::copy_file(demoDeck() + "/" + name, folder + "/" + name);
        fs::copy_file(demoDeck() + "/sky.bmp", folder + "/mine.bmp");
        fs::copy_file(demoDeck() + "/cm.asc", folder + "/mine.asc");
        writeFile(folder + "/talk.toml", kTwoSections);
    }
};

// The lines of the output that begin with `start`.
std::vector<std::string> linesStarting(const std::string& output, const std::string& start) {
    std::vector<std::string> lines;
    std::stringstream in(output);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(start, 0) == 0) lines.push_back(line);
    return lines;
}

struct Script {
    std::vector<std::string> rows;  // every field of every slide, notes included
    std::vector<std::string> names;
    bool operator==(const Script&) const = default;
};

Script scriptInForce() {
    Script s;
    for (int section = 0; section < talkSectionCount(); ++section) {
        s.names.push_back(talkSectionName(section));
        for (int k = 1; k <= talkSlideCount(section); ++k) {
            const SlideSpec& r = *slideScript(section, k);
            std::ostringstream row;
            row << section << "." << k << " " << r.imageA << " " << r.imageB << " " << r.imageC << " " << r.mode << " "
                << r.windowSize << " " << r.recordingFile << " " << r.replayMode << " " << r.variant << " | "
                << slideNote(section, k);
            s.rows.push_back(row.str());
        }
    }
    return s;
}

}  // namespace

// The map of a talk file's talk: its numbers, its files by role, its notes
// on one line, its section names; --toml writes the same talk back.
TEST_F(DeckTalkTest, SlidesFollowTheTalkFile) {
    DeckRun run = deck("slides --deck " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    const char* expected[] = {
        "Section 1: Scenes",
        "1.1   Look here first. Then there.",
        "      inside cm1_fg.bmp, outside cm1_bg.bmp; window 150 px; no flicker; gaze: mouse",
        "1.2   A | bar",
        "      inside purple.bmp, outside mine.bmp; window 30 px; no flicker; gaze: replay once of mine.asc",
        "Section 2 (no name)",
        "2.1   The end",
        "      whole screen mine.bmp; no window; no flicker; gaze: mouse",
        "0.1   (no note)",
    };
    for (const char* line : expected)
        EXPECT_NE(run.output.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(run.output.find("\n2.2 "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Reading"), std::string::npos) << "a built-in description\n" << run.output;

    DeckRun markdown = deck("slides --markdown --deck " + folder);
    ASSERT_EQ(markdown.status, 0) << markdown.output;
    std::vector<std::string> rows = linesStarting(markdown.output, "| ");
    ASSERT_EQ(rows.size(), 6u) << markdown.output;
    EXPECT_EQ(rows[4],
              "| 1.2 | A \\| bar | `purple.bmp` | `mine.bmp` | 30 | no | replay once | `mine.asc` | none | - |");

    // Written out and read back, the same talk, notes and names included.
    ASSERT_TRUE(loadTalkText(kTwoSections, "talk.toml", nullptr));
    Script original = scriptInForce();
    DeckRun toml = deck("slides --toml --deck " + folder);
    ASSERT_EQ(toml.status, 0) << toml.output;
    std::string error;
    ASSERT_TRUE(loadTalkText(toml.output, "exported", &error)) << error << toml.output;
    EXPECT_EQ(scriptInForce(), original);

    // --built-in: the folder's talk file set aside.
    useBuiltInTalk();
    DeckRun builtIn = deck("slides --built-in --deck " + folder);
    EXPECT_EQ(builtIn.status, 0);
    EXPECT_EQ(builtIn.output, deck("slides").output);
}

// Names and notes from a talk file cannot steer the terminal: control
// characters are written out.
TEST_F(DeckTalkTest, SlidesWriteControlCharactersOut) {
    writeFile(folder + "/talk.toml",
              "[[section]]\nname = \"Red\\u001b[31m\"\n[[section.slide]]\nimage_a = \"a\\u001b]0;x\\u0007.bmp\"\n"
              "note = \"one\\ttwo\\r\\nthree\\u001b[2J\"\n");
    DeckRun run = deck("slides --deck " + folder);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find('\x07'), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Section 1: Red\\x1B[31m"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("1.1   one two three\\x1B[2J\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("whole screen a\\x1B]0;x\\x07.bmp;"), std::string::npos) << run.output;
    DeckRun check = deck("check " + folder);
    EXPECT_EQ(check.output.find('\x1b'), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("a\\x1B]0;x\\x07.bmp missing"), std::string::npos) << check.output;
}

// The built-in talk as a talk file: read back, the same 80 slides, each
// with its description as its note; a deck holding it maps as one without;
// make writes it, and counts it as one of the deck's files.
TEST_F(DeckTalkTest, TheExportedTalkIsTheBuiltInTalk) {
    useBuiltInTalk();
    Script builtIn = scriptInForce();
    DeckRun toml = deck("slides --toml");
    ASSERT_EQ(toml.status, 0) << toml.output;
    std::string error;
    ASSERT_TRUE(loadTalkText(toml.output, "exported", &error)) << error;
    Script exported = scriptInForce();
    ASSERT_EQ(exported.rows.size(), 80u);
    EXPECT_EQ(exported.names, builtIn.names);
    for (size_t i = 0; i < exported.rows.size(); ++i) {
        const std::string& row = exported.rows[i];
        std::string fields = row.substr(0, row.find(" | "));
        EXPECT_EQ(fields + " | ", builtIn.rows[i]) << "the same slide, with a note";
        EXPECT_GT(row.size(), fields.size() + 3) << row << " has no note";
    }
    useBuiltInTalk();

    EXPECT_EQ(readFile(demoDeck() + "/talk.toml"), toml.output) << "make writes the exported talk";
    EXPECT_EQ(deck("slides --deck " + demoDeck()).output, deck("slides").output);
    EXPECT_EQ(deck("slides --markdown --deck " + demoDeck()).output, deck("slides --markdown").output);

    std::string other = scratch + "/other";
    fs::create_directories(other);
    writeFile(other + "/talk.toml", "mine");
    DeckRun refused = deck("make " + other);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("already holds 1 of the deck's files (talk.toml)"), std::string::npos)
        << refused.output;
    EXPECT_EQ(readFile(other + "/talk.toml"), "mine");
    ASSERT_EQ(deck("make --force " + other).status, 0);
    EXPECT_EQ(readFile(other + "/talk.toml"), toml.output);
}

// check reads the files the talk file names, with its slide numbers; the
// built-in talk's files do not matter.
TEST_F(DeckTalkTest, CheckFollowsTheTalkFile) {
    DeckRun whole = deck("check " + folder);
    EXPECT_EQ(whole.status, 0) << whole.output;
    EXPECT_NE(whole.output.find("Checking the talk of " + folder + "/talk.toml in " + folder), std::string::npos)
        << whole.output;
    EXPECT_NE(whole.output.find("The deck is whole: 9 bitmaps and 2 recordings"), std::string::npos) << whole.output;

    fs::remove(folder + "/mine.bmp");
    writeFile(folder + "/mine.asc", "1000 1010\n1 2 0 1020\n3 oops 0 -1\n");
    DeckRun broken = deck("check " + folder);
    EXPECT_EQ(broken.status, 1) << broken.output;
    EXPECT_NE(broken.output.find("  mine.bmp missing: there is no file of this name (slides 1.2, 2.1)\n"),
              std::string::npos)
        << broken.output;
    EXPECT_NE(broken.output.find("  mine.asc line 3: \"oops\" is not a number (the y of record 2) (slide 1.2)\n"),
              std::string::npos)
        << broken.output;
    EXPECT_NE(broken.output.find("2 problems in 9 bitmaps and 2 recordings"), std::string::npos) << broken.output;
}

// shot shows the talk file's slides by their numbers, and only those.
TEST_F(DeckTalkTest, ShotFollowsTheTalkFile) {
    std::string out = scratch + "/shot.png";
    ASSERT_EQ(deck("shot 1.1 --gaze 300,200 --deck " + folder + " " + out).status, 0);
    RgbImage shot = loadPng(out), inside = readBmpImage(folder + "/cm1_fg.bmp"),
             outside = readBmpImage(folder + "/cm1_bg.bmp");
    ASSERT_EQ(shot.width, 800);
    for (int y = 0; y < 600; y += 2)
        for (int x = 0; x < 800; x += 2) {
            bool in = insideEllipse(150, 150, x - 225, y - 125);
            ASSERT_EQ(shot.at(x, y), in ? inside.at(x, y) : outside.at(x, y)) << "(" << x << ", " << y << ")";
        }
    ASSERT_EQ(deck("shot 2.1 --deck " + folder + " " + out).status, 0);
    EXPECT_TRUE(loadPng(out).pixels == readBmpImage(folder + "/mine.bmp").pixels);

    DeckRun beyond = deck("shot 2.2 --deck " + folder + " " + out);
    EXPECT_EQ(beyond.status, 2);
    EXPECT_NE(beyond.output.find("\"2.2\" is not a slide of the talk; the slides are 0.1-0.2, 1.1-1.2, 2.1-2.1"),
              std::string::npos)
        << beyond.output;
}

// A talk file the presentation would refuse stops every command that takes
// the deck: each says where and what, with status 1, and writes nothing.
TEST_F(DeckTalkTest, ABrokenTalkFileStopsEveryCommand) {
    writeFile(folder + "/talk.toml", "[[section]]\n[[section.slide]]\nimage_a = \"a.bmp\"\nmode = 9\nspeaker = 1\n");
    const std::string out = scratch + "/out";
    const std::string commands[] = {
        "slides --deck " + folder,
        "slides --toml --deck " + folder,
        "gaze " + folder + "/mine.asc " + out + ".asc --slide 1.1 --deck " + folder,
        "check " + folder,
        "shot 1.1 --deck " + folder + " " + out + ".png",
        "record 1.1 " + out + ".asc --deck " + folder,
        "overview --deck " + folder + " " + out + ".bmp",
    };
    for (const std::string& command : commands) {
        DeckRun run = deck(command);
        EXPECT_EQ(run.status, 1) << command << "\n" << run.output;
        for (const std::string& what : {folder + "/talk.toml:4:8: slide 1.1: mode must be \"window\", \"inverse\", "
                                                 "\"flicker-window\" or \"flicker-inverse\" (or 5, 4, 7, 6), not 9",
                                        folder + "/talk.toml:5:1: slide 1.1: unknown key \"speaker\""})
            EXPECT_NE(run.output.find(what), std::string::npos) << command << "\n" << run.output;
    }
    EXPECT_EQ(folderNames(scratch), (std::vector<std::string>{"talk"})) << "something was written";
    DeckRun check = deck("check " + folder);
    EXPECT_NE(check.output.find("the presentation would not start"), std::string::npos) << check.output;

    // Not TOML at all, and not a file.
    writeFile(folder + "/talk.toml", "[[section]\n");
    EXPECT_NE(deck("check " + folder).output.find(folder + "/talk.toml:1:11: "), std::string::npos);
    fs::remove(folder + "/talk.toml");
    fs::create_directory(folder + "/talk.toml");
    DeckRun notAFile = deck("slides --deck " + folder);
    EXPECT_EQ(notAFile.status, 1);
    EXPECT_NE(notAFile.output.find(folder + "/talk.toml: is a folder, not a talk file"), std::string::npos)
        << notAFile.output;
}

namespace {

bool columnsInked(const RgbImage& image, int x0, int x1, int y0, int y1) {
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (image.at(x, y) != kWhitePixel) return true;
    return false;
}

}  // namespace

// The overview of a talk of two sections: their boxes where a press picks
// them and their highlight keeps them, the other bands white; a name too
// long for its box stops short of its icon and of the box's edge.
TEST_F(DeckTalkTest, OverviewDrawsTheTalksSections) {
    std::string out = scratch + "/overview.bmp";
    DeckRun run = deck("overview --deck " + folder + " " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("the menu of 2 sections, 800 x 600 pixels"), std::string::npos) << run.output;
    RgbImage plain = readBmpImage(out);
    ASSERT_EQ(plain.width, 800);
    ASSERT_EQ(plain.height, 600);
    for (int s = 1; s <= 5; ++s) {
        int y0 = kSectionBandEdges[s - 1], y1 = kSectionBandEdges[s];
        if (s > 2) {
            EXPECT_FALSE(columnsInked(plain, 0, 800, y0, y1)) << "band " << s << " of a section the talk lacks";
            continue;
        }
        for (int y = y0; y < y1; ++y)
            if (columnsInked(plain, 0, 800, y, y + 1)) {
                EXPECT_EQ(pickSection(y), s) << "row " << y;
            }
    }
    EXPECT_FALSE(columnsInked(plain, 0, 800, kSectionBandEdges[5], 600));
    // "Section 2" stands for the section without a name.
    std::string text = kTwoSections;
    text.replace(text.find("[[section]]\n\n[[section.slide]]\nimage_a = \"mine.bmp\""), 11,
                 "[[section]]\nname = \"Section 2\"");
    writeFile(folder + "/talk.toml", text);
    ASSERT_EQ(deck("overview --deck " + folder + " " + out).status, 0);
    EXPECT_TRUE(readBmpImage(out).pixels == plain.pixels);

    // Long names, with words and without: the text stays left of the icon,
    // whose columns are as with a short name, and inside the box.
    const std::string longNames[] = {
        "Reading through a moving window, and what the eyes take in during a single fixation on a line",
        std::string(120, 'W'),
        "\xE6\x97\xA5\xE6\x9C\xAC" + std::string(120, 'M'),
    };
    for (const std::string& name : longNames) {
        std::string toml = kTwoSections;
        toml.replace(toml.find("name = \"Scenes\""), 15, "name = \"" + name + "\"");
        writeFile(folder + "/talk.toml", toml);
        ASSERT_EQ(deck("overview --deck " + folder + " " + out).status, 0);
        RgbImage longer = readBmpImage(out);
        ASSERT_EQ(longer.width, 800);
        bool textDrawn = false;
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) {
                // The section's text from x = 118; its icon from x = 614 on.
                if (x >= 598 || y < kSectionBandEdges[0] || y >= kSectionBandEdges[1])
                    ASSERT_EQ(longer.at(x, y), plain.at(x, y)) << name << ": (" << x << ", " << y << ")";
                else textDrawn = textDrawn || longer.at(x, y) != plain.at(x, y);
            }
        EXPECT_TRUE(textDrawn) << name;
    }

    // Sizes: larger, white beyond the menu; smaller, refused.
    writeFile(folder + "/talk.toml", kTwoSections);
    DeckRun larger = deck("overview --deck " + folder + " --size 1024x768 " + out);
    ASSERT_EQ(larger.status, 0) << larger.output;
    EXPECT_NE(larger.output.find("Note: the menu and its highlight are laid out for 800 x 600"), std::string::npos)
        << larger.output;
    RgbImage big = readBmpImage(out);
    ASSERT_EQ(big.width, 1024);
    ASSERT_EQ(big.height, 768);
    EXPECT_FALSE(columnsInked(big, 800, 1024, 0, 768));
    EXPECT_FALSE(columnsInked(big, 0, 1024, 600, 768));
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) ASSERT_EQ(big.at(x, y), plain.at(x, y));
    // The deck's own size is the default: a deck of 1024 x 768 gets one of its size.
    fs::copy_file(out, folder + "/overview.bmp", fs::copy_options::overwrite_existing);
    ASSERT_EQ(deck("overview --deck " + folder + " " + out).status, 0);
    EXPECT_EQ(readBmpImage(out).width, 1024);

    DeckRun smaller = deck("overview --deck " + folder + " --size 800x590 " + out);
    EXPECT_EQ(smaller.status, 2);
    EXPECT_NE(smaller.output.find("laid out for 800 x 600 pixels and do not fit in 800 x 590"), std::string::npos)
        << smaller.output;
    std::vector<uint8_t> small = encodeBmp(makeImage(640, 480, 0), kBmp24);
    writeFile(folder + "/overview.bmp", std::string(small.begin(), small.end()));
    DeckRun smallDeck = deck("overview --deck " + folder + " " + out);
    EXPECT_EQ(smallDeck.status, 1);
    EXPECT_NE(smallDeck.output.find("the deck's screen is 640 x 480 pixels (the size of overview.bmp)"),
              std::string::npos)
        << smallDeck.output;
    EXPECT_EQ(readBmpImage(out).width, 1024) << "the older picture stays";

    // Another name than the overview slide's picture: said.
    DeckRun elsewhere = deck("overview --size 800x600 --deck " + folder + " " + scratch + "/menu.bmp");
    EXPECT_EQ(elsewhere.status, 0);
    EXPECT_NE(elsewhere.output.find("Note: the overview slide (0.2) shows overview.bmp"), std::string::npos)
        << elsewhere.output;
}

// gaze --slide scales for the slide of the deck's talk: here 1.1 scales
// its recording as a 640 x 480 one, where the built-in 1.1 does not.
TEST_F(DeckTalkTest, GazeScalesForTheTalkFilesSlide) {
    writeFile(folder + "/talk.toml",
              "[[section]]\n[[section.slide]]\nimage_a = \"purple.bmp\"\nimage_c = \"cm1_fg.bmp\"\nwindow = 30\n"
              "recording = \"g.asc\"\ngaze = \"once\"\nvariant = 2\n");
    writeFile(scratch + "/export.csv", "time,x,y\n0,500,250\n10,500,250\n20,520,260\n");
    std::string out = folder + "/g.asc";
    DeckRun scaled = deck("gaze " + scratch + "/export.csv " + out + " --slide 1.1 --deck " + folder);
    ASSERT_EQ(scaled.status, 0) << scaled.output;
    EXPECT_NE(readFile(out).find("\n400 200 0 "), std::string::npos) << readFile(out);
    DeckRun builtIn = deck("gaze " + scratch + "/export.csv " + out + " --slide 1.1");
    ASSERT_EQ(builtIn.status, 0) << builtIn.output;
    EXPECT_NE(readFile(out).find("\n500 250 0 "), std::string::npos) << readFile(out);

    DeckRun beyond = deck("gaze " + scratch + "/export.csv " + out + " --slide 1.2 --deck " + folder);
    EXPECT_EQ(beyond.status, 2);
    EXPECT_NE(beyond.output.find("--slide wants a slide of the talk (0.1-0.2, 1.1-1.1)"), std::string::npos)
        << beyond.output;
}

// Modes in words and flicker = true: slides shows the flicker's two
// pictures, check needs no image B where nothing flickers, and --toml writes
// the modes by name.
TEST_F(DeckTalkTest, ModesInWordsAndFlickerFollowTheTalkFile) {
    writeFile(folder + "/talk.toml",
              "[[section]]\n"
              "[[section.slide]]\ninside = \"cm1_fg.bmp\"\noutside = \"cm1_bg.bmp\"\nwindow = 150\n"
              "flicker = true\nflicker_image = \"mine.bmp\"\n"
              "[[section.slide]]\nimage_a = \"mine.bmp\"\nimage_c = \"red.bmp\"\nmode = \"inverse\"\nwindow = 30\n");
    DeckRun slides = deck("slides --deck " + folder);
    ASSERT_EQ(slides.status, 0) << slides.output;
    for (const char* line :
         {"      inside cm1_fg.bmp / mine.bmp, outside cm1_bg.bmp; window 150 px; flicker with blanks; gaze: mouse\n",
          "      inside red.bmp, outside mine.bmp; window 30 px; no flicker; gaze: mouse\n"})
        EXPECT_NE(slides.output.find(line), std::string::npos) << line << slides.output;

    DeckRun check = deck("check " + folder);
    EXPECT_EQ(check.status, 0) << check.output;

    DeckRun toml = deck("slides --toml --deck " + folder);
    ASSERT_EQ(toml.status, 0) << toml.output;
    EXPECT_NE(toml.output.find("# 1.1\nimage_a = \"cm1_fg.bmp\"\nimage_b = \"mine.bmp\"\nimage_c = \"cm1_bg.bmp\"\n"
                               "mode = \"flicker-window\"\nwindow = 150\n"),
              std::string::npos)
        << toml.output;
    EXPECT_NE(toml.output.find("# 1.2\nimage_a = \"mine.bmp\"\nimage_c = \"red.bmp\"\nmode = \"inverse\"\n"),
              std::string::npos)
        << toml.output;
}
