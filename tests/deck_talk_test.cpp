// The deck tool with a deck's own talk.toml: slides, check, shot and
// overview follow its slide numbers, files, notes and section names; a
// broken talk file stops each command with the place of every mistake; the
// built-in talk exported is that talk again, and make writes it.
#include "deck/lib/deck_talk.h"
#include "deck/demo/demo.h"
#include "slides/menu.h"
#include "slides/talk.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/deck_fixture.h"

#include <cmath>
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

    // make writes the exported talk with the deck's size and menu, and the
    // deck's own slides after the last slide of their sections: the
    // built-in slides keep their numbers.
    std::string made = readFile(demoDeck() + "/talk.toml");
    EXPECT_EQ(made, deck("slides --toml --deck " + demoDeck()).output);
    for (const char* line :
         {"\nsize = \"800x600\"\n", ", bands = [160, 300, 400, 500] }\n", "window = 30\n", "window = 300\n",
          "[[section.slide]]  # 1.11\nimage_a = \"text_fg.bmp\"\nimage_c = \"text_bg.bmp\"\nshape = \"rectangle\"\n"
          "width = 195\nheight = 40\n",
          "# 2.16\nimage_a = \"cm1_fg.bmp\"\nimage_c = \"cm1_bg.bmp\"\nwindow = 200\nedge = 40\n",
          "# 2.17\nlevels = [{ image = \"street-1.bmp\", radius = 70, edge = 16 }, { image = \"street-2.bmp\", "
          "radius = 170, edge = 32 }, { image = \"street-3.bmp\" }]\n",
          "# 3.22\nimage_a = \"sky.bmp\"\nimage_b = \"sky_fg2.bmp\"\nimage_c = \"red.bmp\"\nmode = "
          "\"flicker-inverse\"\nwindow = 30\nflicker_ms = [240, 80, 240, 80]\n"})
        EXPECT_NE(made.find(line), std::string::npos) << line;
    ASSERT_TRUE(loadTalkText(made, "made", &error)) << error;
    Script deckTalk = scriptInForce();
    useBuiltInTalk();
    EXPECT_EQ(deckTalk.names, builtIn.names);
    std::vector<std::string> builtInRows;
    for (const std::string& row : deckTalk.rows)
        if (row.rfind("1.11 ", 0) && row.rfind("2.16 ", 0) && row.rfind("2.17 ", 0) && row.rfind("3.22 ", 0))
            builtInRows.push_back(row);
    EXPECT_EQ(deckTalk.rows.size(), 84u);
    EXPECT_EQ(builtInRows, exported.rows) << "the built-in slides, with their notes, in their places";

    std::string other = scratch + "/other";
    fs::create_directories(other);
    writeFile(other + "/talk.toml", "mine");
    DeckRun refused = deck("make " + other);
    EXPECT_EQ(refused.status, 1) << refused.output;
    EXPECT_NE(refused.output.find("already holds 1 of the deck's files (talk.toml)"), std::string::npos)
        << refused.output;
    EXPECT_EQ(readFile(other + "/talk.toml"), "mine");
    ASSERT_EQ(deck("make --force " + other).status, 0);
    EXPECT_TRUE(readFile(other + "/talk.toml") == made) << "the same talk.toml again";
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

namespace {}  // namespace

namespace {

// A talk file of `sections` sections of one slide each, the overview
// without bands unless `bands` gives them.
std::string talkOfSections(int sections, const std::string& bands = "") {
    std::string text = "overview = { image_a = \"red.bmp\", image_c = \"overview.bmp\", window = 30";
    text += bands.empty() ? " }\n" : ", bands = " + bands + " }\n";
    for (int s = 1; s <= sections; ++s)
        text += "[[section]]\nname = \"Part " + std::to_string(s) + "\"\n[[section.slide]]\nimage_a = \"mine.bmp\"\n";
    return text;
}

// Where a box of the picture is drawn: the rows and columns of its fill.
struct Found {
    int left = -1, top = -1, right = -1, bottom = -1;  // right, bottom inclusive
};

Found boxOfColour(const RgbImage& image, uint32_t fill) {
    Found f;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            if (image.at(x, y) != fill) continue;
            if (f.left < 0 || x < f.left) f.left = x;
            if (x > f.right) f.right = x;
            if (f.top < 0) f.top = y;
            f.bottom = y;
        }
    return f;
}

// The pick of the presentation for the talk of the deck's folder on a
// screen of its size.
int pickOf(const std::string& folder, int width, int height, int x, int y) {
    std::string error;
    EXPECT_TRUE(loadTalkFile((folder + "/talk.toml").c_str(), &error)) << error;
    int section = menuPick(menuOfTalk(width, height), x, y);
    useBuiltInTalk();
    return section;
}

}  // namespace

// The overview's boxes are where the presentation picks: at every size and
// for one to five sections, a press in the middle of each drawn box picks
// its section; without bands a press outside every box (in the header,
// between two boxes, beside them, below the last) picks nothing.
TEST_F(DeckTalkTest, APressOnEachDrawnBoxPicksItsSection) {
    const std::pair<int, int> sizes[] = {{800, 600}, {1280, 720}, {1920, 1080}, {2560, 1080}};
    const std::string out = scratch + "/overview.bmp";
    for (auto [width, height] : sizes)
        for (int sections = 1; sections <= 5; ++sections) {
            const std::string what =
                std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(sections) + " sections";
            writeFile(folder + "/talk.toml", talkOfSections(sections));
            DeckRun run = deck("overview --deck " + folder + " --size " + std::to_string(width) + "x" +
                               std::to_string(height) + " " + out);
            ASSERT_EQ(run.status, 0) << what << "\n" << run.output;
            RgbImage picture = readBmpImage(out);
            ASSERT_EQ(picture.width, width) << what;
            std::vector<Found> boxes;
            for (int s = 1; s <= 5; ++s) {
                Found b = boxOfColour(picture, demo::mix(0xFFFFFF, demo::kSeries[s - 1], 0.09));
                if (s > sections) {
                    EXPECT_LT(b.left, 0) << what << ": a box for section " << s;
                    continue;
                }
                ASSERT_GE(b.left, 0) << what << ": no box for section " << s;
                EXPECT_GT(b.bottom - b.top, height / 20) << what << ", section " << s;
                EXPECT_GT(b.right - b.left, width * 3 / 4) << what << ", section " << s << ": the whole width";
                EXPECT_EQ(pickOf(folder, width, height, (b.left + b.right) / 2, (b.top + b.bottom) / 2), s)
                    << what << ": the middle of the box of section " << s;
                // Its corners too, one pixel in from the rounding.
                for (auto [x, y] : {std::pair{b.left + 1, b.top + height / 60}, {b.right - 1, b.bottom - height / 60}})
                    EXPECT_EQ(pickOf(folder, width, height, x, y), s) << what << ": (" << x << ", " << y << ")";
                boxes.push_back(b);
            }
            const Found& first = boxes.front();
            std::vector<std::pair<int, int>> outside = {{width / 2, first.top - 2},
                                                        {first.left - 2, (first.top + first.bottom) / 2},
                                                        {first.right + 2, (first.top + first.bottom) / 2},
                                                        {width / 2, boxes.back().bottom + 2},
                                                        {width / 2, 10}};
            for (size_t k = 1; k < boxes.size(); ++k)
                outside.push_back({width / 2, (boxes[k - 1].bottom + boxes[k].top) / 2});
            for (auto [x, y] : outside)
                EXPECT_EQ(pickOf(folder, width, height, x, y), 0) << what << ": (" << x << ", " << y << ")";
        }
}

// With bands the talk gives, each box lies inside its band, and the bands
// pick across the whole width from the top to the bottom.
TEST_F(DeckTalkTest, OverviewBoxesLieInsideTheTalksBands) {
    const std::string out = scratch + "/overview.bmp";
    writeFile(folder + "/talk.toml", "size = \"1280x720\"\n" + talkOfSections(3, "[200, 450]"));
    DeckRun run = deck("overview --deck " + folder + " " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("the menu of 3 sections, 1280 x 720 pixels, its boxes inside the bands"),
              std::string::npos)
        << run.output;
    RgbImage picture = readBmpImage(out);
    ASSERT_EQ(picture.width, 1280) << "the talk's size";
    const int bandTop[] = {0, 200, 450}, bandBottom[] = {200, 450, 720};
    for (int s = 1; s <= 3; ++s) {
        Found b = boxOfColour(picture, demo::mix(0xFFFFFF, demo::kSeries[s - 1], 0.09));
        ASSERT_GE(b.left, 0) << "section " << s;
        EXPECT_GE(b.top, bandTop[s - 1]) << "section " << s;
        EXPECT_LT(b.bottom, bandBottom[s - 1]) << "section " << s;
        EXPECT_EQ(pickOf(folder, 1280, 720, (b.left + b.right) / 2, (b.top + b.bottom) / 2), s);
    }
    for (auto [y, s] : {std::pair{0, 1}, {199, 1}, {200, 2}, {449, 2}, {450, 3}, {719, 3}, {65535, 3}})
        for (int x : {0, 1279}) EXPECT_EQ(pickOf(folder, 1280, 720, x, y), s) << x << ", " << y;
}

// A name is drawn in its section's box, "Section N" where the talk gives
// none, and a name too long for the box stops short of its icon; the
// picture is the deck's size unless --size says, and another name than the
// overview slide's picture is said.
TEST_F(DeckTalkTest, OverviewDrawsTheTalksSections) {
    std::string out = scratch + "/overview.bmp";
    DeckRun run = deck("overview --deck " + folder + " " + out);
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("the menu of 2 sections, 800 x 600 pixels, a box for each section"), std::string::npos)
        << run.output;
    RgbImage plain = readBmpImage(out);
    ASSERT_EQ(plain.width, 800);
    ASSERT_EQ(plain.height, 600);
    // "Section 2" stands for the section without a name.
    std::string text = kTwoSections;
    text.replace(text.find("[[section]]\n\n[[section.slide]]\nimage_a = \"mine.bmp\""), 11,
                 "[[section]]\nname = \"Section 2\"");
    writeFile(folder + "/talk.toml", text);
    ASSERT_EQ(deck("overview --deck " + folder + " " + out).status, 0);
    EXPECT_TRUE(readBmpImage(out).pixels == plain.pixels);

    // Long names, with words and without: the text stays left of the icon,
    // whose columns are as with a short name, and inside the box of section 1
    // (rows 54 to 315 of the two boxes' menu).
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
                if (x >= 598 || y < 54 || y >= 316)
                    ASSERT_EQ(longer.at(x, y), plain.at(x, y)) << name << ": (" << x << ", " << y << ")";
                else textDrawn = textDrawn || longer.at(x, y) != plain.at(x, y);
            }
        EXPECT_TRUE(textDrawn) << name;
    }

    // The deck's own size is the default: a deck of 1024 x 768 gets one of its size.
    writeFile(folder + "/talk.toml", kTwoSections);
    ASSERT_EQ(deck("overview --deck " + folder + " --size 1024x768 " + out).status, 0);
    fs::copy_file(out, folder + "/overview.bmp", fs::copy_options::overwrite_existing);
    ASSERT_EQ(deck("overview --deck " + folder + " " + out).status, 0);
    EXPECT_EQ(readBmpImage(out).width, 1024);
    // A size the talk file gives wins, and a picture of another size is said.
    writeFile(folder + "/talk.toml", "size = \"1280x720\"\n" + std::string(kTwoSections));
    DeckRun other = deck("overview --deck " + folder + " --size 1024x768 " + out);
    ASSERT_EQ(other.status, 0) << other.output;
    EXPECT_NE(other.output.find("Note: the talk's screen is 1280 x 720 pixels (the size talk.toml gives)"),
              std::string::npos)
        << other.output;
    ASSERT_EQ(deck("overview --deck " + folder + " " + out).status, 0);
    EXPECT_EQ(readBmpImage(out).width, 1280);
    writeFile(folder + "/talk.toml", kTwoSections);
    std::vector<uint8_t> small = encodeBmp(makeImage(300, 200, 0), kBmp24);
    writeFile(folder + "/overview.bmp", std::string(small.begin(), small.end()));
    DeckRun smallDeck = deck("overview --deck " + folder + " " + out);
    EXPECT_EQ(smallDeck.status, 1);
    EXPECT_NE(smallDeck.output.find("the deck's screen is 300 x 200 pixels (the size of overview.bmp)"),
              std::string::npos)
        << smallDeck.output;
    EXPECT_EQ(readBmpImage(out).width, 1280) << "the older picture stays";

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

namespace {

// Windows of other shapes, soft edges, levels and sizes in degrees.
const char* const kResearchTalk =
    R"(viewing = "53x30@60"

[[section]]
name = "Windows"

[[section.slide]]
image_a = "cm1_fg.bmp"
image_c = "cm1_bg.bmp"
window = "5deg"
edge = 16

[[section.slide]]
image_a = "cm1_fg.bmp"
image_c = "cm1_bg.bmp"
shape = "rectangle"
width = 195
height = 40

[[section.slide]]
levels = [{ image = "cm1_fg.bmp", radius = 60, edge = 8 }, { image = "mid.bmp", radius = 150, edge = 16 }, { image = "cm1_bg.bmp" }]

[[section.slide]]
image_a = "red.bmp"
image_b = "purple.bmp"
flicker = true
flicker_ms = [240, 80, 240, 80]
)";

}  // namespace

// slides shows each window's shape, edge and levels, in pixels and degrees;
// check names the levels' missing pictures with their slides, and sizes
// the screen cannot draw in the pixels their angles come to.
TEST_F(DeckTalkTest, ShapesLevelsAndDegreesInTheMapAndTheCheck) {
    writeFile(folder + "/talk.toml", kResearchTalk);
    DeckRun map = deck("slides --deck " + folder);
    ASSERT_EQ(map.status, 0) << map.output;
    // 800 x 600 on 53 x 30 cm: 20 pixels a centimetre, at 60 cm.
    EXPECT_NE(map.output.find("window circle 5\u00B0 (105 px), soft edge 16 px (0.764\u00B0) (cosine)"),
              std::string::npos)
        << map.output;
    EXPECT_NE(map.output.find("window rectangle 195 px (9.29\u00B0) x 40 px (1.91\u00B0)"), std::string::npos)
        << map.output;
    EXPECT_NE(
        map.output.find("3 levels from the gaze: cm1_fg.bmp in a circle of radius 60 px (2.86\u00B0), soft edge 8 "
                        "px (0.382\u00B0) (cosine), mid.bmp in a circle of radius 150 px (7.15\u00B0), soft edge "
                        "16 px (0.764\u00B0) (cosine), then cm1_bg.bmp"),
        std::string::npos)
        << map.output;
    EXPECT_NE(map.output.find("flicker with blanks, 240 / 80 / 240 / 80 ms"), std::string::npos) << map.output;
    // --viewing over the file's figures: nearer, fewer pixels.
    DeckRun nearer = deck("slides --viewing 53x30@30 --deck " + folder);
    EXPECT_NE(nearer.output.find("window circle 5\u00B0 (52 px)"), std::string::npos) << nearer.output;
    EXPECT_EQ(deck("slides --viewing 53x30 --deck " + folder).status, 2);

    DeckRun check = deck("check " + folder);
    EXPECT_EQ(check.status, 1) << check.output;
    EXPECT_NE(check.output.find("mid.bmp missing"), std::string::npos) << check.output;
    EXPECT_NE(check.output.find("(slide 1.3)"), std::string::npos) << check.output;
    fs::copy_file(folder + "/cm1_bg.bmp", folder + "/mid.bmp");
    DeckRun whole = deck("check " + folder);
    EXPECT_EQ(whole.status, 0) << whole.output;

    // Angles the screen cannot draw, and levels that shrink once in pixels.
    std::string text = kResearchTalk;
    text.replace(text.find("\"5deg\""), 6, "\"60deg\"");
    text.replace(text.find("radius = 150"), 12, "radius = \"1deg\"");
    writeFile(folder + "/talk.toml", text);
    DeckRun wrong = deck("check " + folder);
    EXPECT_EQ(wrong.status, 1) << wrong.output;
    EXPECT_NE(wrong.output.find("slide 1.1: the window (60\u00B0 (1386 px)) is more than the 1000 pixels across a "
                                "gaze window may have on this screen"),
              std::string::npos)
        << wrong.output;
    EXPECT_NE(wrong.output.find("slide 1.3: level 2 (radius 1\u00B0 (21 px)) is not larger than level 1 inside it on "
                                "this screen"),
              std::string::npos)
        << wrong.output;
    // Degrees without figures stop the tool as they stop the talk.
    text.erase(0, text.find('\n') + 1);
    writeFile(folder + "/talk.toml", text);
    DeckRun refused = deck("slides --deck " + folder);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.output.find("talk.toml:8:10: slide 1.1: window = \"60deg\" is an angle"), std::string::npos)
        << refused.output;
    EXPECT_EQ(deck("slides --viewing 53x30@60 --deck " + folder).status, 0);
}

// The deck's own slides at every size make draws: the talk reads, the
// built-in slides keep their numbers, the reading window is 15 letters wide
// as far as a window may be, and the levels grow outwards within the limits.
TEST_F(DeckTalkTest, TheDecksOwnSlidesFitEverySize) {
    const demo::Frame saved = demo::frame;
    const int sizes[][2] = {{320, 240},   {800, 600},   {1280, 720}, {1920, 1080},
                            {4096, 3072}, {7680, 4320}, {7680, 240}, {320, 4320}};
    for (const auto& size : sizes) {
        demo::frame = demo::frameFor(size[0], size[1], demo::kDeckWidth, demo::kDeckHeight);
        const std::string where = std::to_string(size[0]) + "x" + std::to_string(size[1]);
        std::string text = exportedTalkText(true), error;
        ASSERT_TRUE(loadTalkText(text, "made", &error)) << where << "\n" << error;
        EXPECT_EQ(talkSlideCount(1), 11) << where;
        EXPECT_EQ(talkSlideCount(2), 17) << where;
        EXPECT_EQ(talkSlideCount(3), 22) << where;
        EXPECT_EQ(talkSlideCount(4), 31) << where;
        const SlideExtras& reading = *slideScript(1, 11)->extras;
        EXPECT_EQ(reading.levels[0].shape, kShapeRectangle);
        EXPECT_EQ(reading.levels[0].width.pixels, std::min(int(std::lround(15 * 13 * demo::frame.scale)), kMaxRows))
            << where;
        const SlideExtras& street = *slideScript(2, 17)->extras;
        ASSERT_EQ(street.levelCount, 3) << where;
        EXPECT_LT(street.levels[0].width.pixels, street.levels[1].width.pixels) << where;
        EXPECT_LE(street.levels[1].width.pixels, kMaxRows) << where;
        for (int k = 0; k < 2; ++k) {
            EXPECT_GE(street.levels[k].edge.pixels, 1) << where;
            EXPECT_LE(street.levels[k].edge.pixels, kMaxEdge) << where;
        }
        EXPECT_LE(slideScript(2, 16)->windowSize, kMaxRows) << where;
        EXPECT_EQ(slideScript(3, 22)->extras->flickerMs[0], 240u) << where;
        EXPECT_STREQ(slideScript(3, 21)->imageA, "reg2_fg.bmp") << where;
        useBuiltInTalk();
    }
    demo::frame = saved;
}
