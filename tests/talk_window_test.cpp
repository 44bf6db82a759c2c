// A talk file's gaze windows beyond the described one: shapes, soft edges,
// levels, sizes in degrees and the flicker's own timing, as read, written
// back, refused and shown on the headless screen.
#include "slides/talk.h"
#include "tests/support/fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

// The viewing option and the leave to accept angles without it outlast a single test, so both are
// put back after each one, also when an ASSERT has ended the test early. Otherwise a later test
// could load "5deg" where it expects a refusal.
struct TalkWindowTest : PlatformTest {
    void TearDown() override {
        setViewingOption(nullptr);
        acceptAnglesWithoutViewing(false);
        PlatformTest::TearDown();
    }
};

// The name "talk.toml" is what messages begin with, and MistakesAreNamedWhereTheyAre looks for it.
// A caller that passes no error still gets the result, and the text goes into a throwaway string.
bool load(const std::string& text, std::string* error = nullptr) {
    std::string ignored;
    return loadTalkText(text, "talk.toml", error ? error : &ignored);
}

// A talk of one slide with these keys.
std::string oneSlide(const std::string& keys, const std::string& top = "") {
    return top + "[[section]]\n[[section.slide]]\n" + keys;
}

std::string lengthText(const SlideLength& s) {
    // Degrees win over pixels when both could be printed. The %g format drops trailing zeros, so 5
    // gives "5deg" and 0.5 gives "0.5deg"; a length of zero comes out as "0".
    if (s.degrees > 0) {
        char text[32];
        std::snprintf(text, sizeof text, "%gdeg", s.degrees);
        return text;
    }
    return std::to_string(s.pixels);
}

// A row's extras in one line: its levels (pictures, shape, box, edge and
// profile) and the flicker's durations; "none" without extras.
std::string describe(const SlideSpec& row) {
    const SlideExtras* x = row.extras;
    // A row without extras is fully told by its ordinary fields, as with a hard circle of 200
    // pixels, so there is nothing further to describe.
    if (!x) return "none";
    // Both name tables are indexed directly by the level's shape and profile values, so their
    // order has to match those enumerations. A value added there needs a name here, or the lookup
    // reads past the end.
    const char* shapes[] = {"circle", "ellipse", "rectangle"};
    const char* profiles[] = {"cosine", "linear", "gaussian"};
    std::string out = x->namedLevels ? "levels" : "window";
    // The count may be 0: a plain window whose only extra is its timing skips the loop and reads
    // "window ms 240/0/300/0".
    for (int k = 0; k < x->levelCount; ++k) {
        const SlideLevel& l = x->levels[k];
        out += k ? " | " : " ";
        // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string
        // for an overlapping copy.
        if (x->namedLevels) {
            out += l.image;
            if (l.flickerImage[0]) out.append("/").append(l.flickerImage);
            out += " ";
        }
        // The last level fills whatever the others leave and has no outline, so its size, shape
        // and edge are not printed. A single level is therefore just "one.bmp rest".
        if (k + 1 == x->levelCount) {
            out += "rest";
            continue;
        }
        out += std::string(shapes[l.shape]) + " " + lengthText(l.width) + "x" + lengthText(l.height);
        // An edge given as 0 prints nothing, just like no edge at all. That is how the case with a
        // slide-wide edge of 4 shows that level 2 has overridden it.
        if (l.edge.pixels || l.edge.degrees > 0) out += " edge " + lengthText(l.edge) + " " + profiles[l.profile];
    }
    // All four are tested together because a blank may properly be 0; four zeros mean that the
    // talk gave no timing.
    if (x->flickerMs[0] || x->flickerMs[1] || x->flickerMs[2] || x->flickerMs[3])
        out += " ms " + std::to_string(x->flickerMs[0]) + "/" + std::to_string(x->flickerMs[1]) + "/" +
               std::to_string(x->flickerMs[2]) + "/" + std::to_string(x->flickerMs[3]);
    return out;
}

// The expected windowSize is the row's own pixel field. It stays 0 for rectangles, ellipses,
// levels and sizes in degrees, whose measures are found in the extras.
struct ReadCase {
    std::string keys;
    std::string extras;  // describe() of the slide
    std::string images;  // image_a, image_b, image_c as the row has them
    int windowSize = 0;
    std::string top = "";  // keys above the slides
};

// Expected sizes are full widths, so a radius is doubled: 60 becomes 120x120, and "5.5deg" becomes
// 11degx11deg. An image_c that is not given repeats image_a. With levels, image_a and image_c are
// the first and last level's pictures, and image_b is the first level's flicker picture, if it has
// one. A lone level is thus both first and last.
const ReadCase kReadCases[] = {
    {"image_a = \"a.bmp\"\nwindow = 200\n", "none", "a.bmp,,a.bmp", 200},
    {"image_a = \"a.bmp\"\nimage_c = \"c.bmp\"\nwindow = 200\nedge = 16\n",
     "window circle 200x200 edge 16 cosine | rest", "a.bmp,,c.bmp", 200},
    {"image_a = \"a.bmp\"\nwindow = 90\nedge = 1\nedge_profile = \"linear\"\n",
     "window circle 90x90 edge 1 linear | rest", "a.bmp,,a.bmp", 90},
    {"image_a = \"a.bmp\"\nshape = \"rectangle\"\nwidth = 195\nheight = 40\n", "window rectangle 195x40 | rest",
     "a.bmp,,a.bmp"},
    {"image_a = \"a.bmp\"\nshape = \"ellipse\"\nwidth = 300\nheight = 150\nedge = 20\nedge_profile = \"gaussian\"\n",
     "window ellipse 300x150 edge 20 gaussian | rest", "a.bmp,,a.bmp"},
    // A hard circle is the described window.
    {"image_a = \"a.bmp\"\nmode = \"inverse\"\nshape = \"circle\"\nwindow = 64\n", "none", "a.bmp,,a.bmp", 64},
    {"levels = [{ image = \"s.bmp\", radius = 60, edge = 8 }, { image = \"m.bmp\", radius = 150 }, { image = \"b.bmp\" "
     "}]\n",
     "levels s.bmp circle 120x120 edge 8 cosine | m.bmp circle 300x300 | b.bmp rest", "s.bmp,,b.bmp"},
    // The slide's shape and edge hold for the levels that give none.
    {"shape = \"rectangle\"\nedge = 4\nlevels = [{ image = \"s.bmp\", width = 100, height = 30 }, "
     "{ image = \"m.bmp\", radius = 100, shape = \"circle\", edge = 0 }, { image = \"b.bmp\" }]\n",
     "levels s.bmp rectangle 100x30 edge 4 cosine | m.bmp circle 200x200 | b.bmp rest", "s.bmp,,b.bmp"},
    {"levels = [{ image = \"one.bmp\" }]\n", "levels one.bmp rest", "one.bmp,,one.bmp"},
    {"flicker = true\nlevels = [{ image = \"s.bmp\", flicker_image = \"t.bmp\", radius = 40 }, "
     "{ image = \"b.bmp\", flicker_image = \"c.bmp\" }]\nflicker_ms = [240, 80, 240, 80]\n",
     "levels s.bmp/t.bmp circle 80x80 | b.bmp/c.bmp rest ms 240/80/240/80", "s.bmp,t.bmp,b.bmp"},
    {"image_a = \"a.bmp\"\nimage_b = \"b.bmp\"\nflicker = true\nwindow = 30\nflicker_ms = [240, 0, 300, 0]\n",
     "window ms 240/0/300/0", "a.bmp,b.bmp,a.bmp", 30},
    {"image_a = \"a.bmp\"\nwindow = \"5deg\"\nedge = \"0.5deg\"\n", "window circle 5degx5deg edge 0.5deg cosine | rest",
     "a.bmp,,a.bmp", 0, "viewing = \"53x30@60\"\n"},
    {"levels = [{ image = \"s.bmp\", radius = \"2deg\" }, { image = \"m.bmp\", radius = \"5.5deg\" }, { image = "
     "\"b.bmp\" }]\n",
     "levels s.bmp circle 4degx4deg | m.bmp circle 11degx11deg | b.bmp rest", "s.bmp,,b.bmp", 0,
     "viewing = \"53.5x30@57.3\"\n"},
};

// An empty image_b shows as two commas in a row, as in "a.bmp,,a.bmp", so a picture landing in the
// wrong field changes the text.
std::string imagesOf(const SlideSpec& row) { return std::string(row.imageA) + "," + row.imageB + "," + row.imageC; }

}  // namespace

// Each way of giving a window, its levels and the flicker's timing, read
// into the row, and written back to the same talk.
TEST_F(TalkWindowTest, ShapesEdgesLevelsAndTimingsAreReadAndWrittenBack) {
    for (const ReadCase& c : kReadCases) {
        std::string error;
        ASSERT_TRUE(load(oneSlide(c.keys, c.top), &error)) << c.keys << error;
        const SlideSpec& row = *slideScript(1, 1);
        EXPECT_EQ(describe(row), c.extras) << c.keys;
        EXPECT_EQ(imagesOf(row), c.images) << c.keys;
        EXPECT_EQ(row.windowSize, c.windowSize) << c.keys;
        // The expected flag is taken from the key text itself, so a new case must spell "flicker =
        // true" with exactly these spaces.
        EXPECT_EQ(row.mode & kModeFlicker, c.keys.find("flicker = true") != std::string::npos ? kModeFlicker : 0);

        // The written file need not look like the case's own text, since layout and key order may
        // differ. It is therefore loaded again and judged by the row it gives, and then by whether
        // a second writing repeats the first.
        std::string written = talkFileText();
        ASSERT_TRUE(load(written, &error)) << written << error;
        // The row is looked up anew, because the load just above has replaced the talk that the
        // earlier reference was taken from.
        EXPECT_EQ(describe(*slideScript(1, 1)), c.extras) << written;
        EXPECT_EQ(imagesOf(*slideScript(1, 1)), c.images) << written;
        EXPECT_EQ(talkFileText(), written) << "read back, the talk writes the same file";
    }
    // The degrees' figures are written with the talk.
    ASSERT_TRUE(load(oneSlide("image_a = \"a.bmp\"\nwindow = \"5deg\"\n", "viewing = \"53.5x30@57.3\"\n")));
    EXPECT_NE(talkFileText().find("viewing = \"53.5x30@57.3\"\n"), std::string::npos) << talkFileText();
    // The size must come back as the angle, not as the pixels it happens to make with these
    // viewing figures.
    EXPECT_NE(talkFileText().find("window = \"5deg\"\n"), std::string::npos);
}

namespace {

// Line and column count from 1 in the whole text, headers and top included. The problem is only a
// part of the message, so a case can pin the words that matter to it.
struct Mistake {
    std::string keys;
    int line, column;
    std::string problem;
    std::string top = "";
};

const std::string kA = "image_a = \"a.bmp\"\n";

const Mistake kMistakes[] = {
    {kA + "window = 100\nedge = 201\n", 5, 8, "slide 1.1: edge must be a whole number of pixels from 0 to 200"},
    {kA + "window = 100\nedge = 8\nedge_profile = \"smooth\"\n", 6, 16,
     "edge_profile must be \"cosine\", \"linear\" or \"gaussian\", not \"smooth\""},
    {kA + "shape = \"square\"\nwidth = 10\nheight = 10\n", 4, 9,
     "shape must be \"circle\", \"ellipse\" or \"rectangle\", not \"square\""},
    {kA + "edge = 8\n", 4, 8, "slide 1.1: the slide has no window to shape or soften: give it a window"},
    {kA + "window = 100\nwidth = 10\n", 5, 9, "a circle's size is window, its diameter"},
    {kA + "shape = \"rectangle\"\nwidth = 195\n", 2, 1, "shape = \"rectangle\" needs width and height"},
    {kA + "shape = \"ellipse\"\nwindow = 100\nwidth = 100\nheight = 50\n", 5, 10,
     "an ellipse window's size is its width and height; window is a circle's diameter"},
    {kA + "shape = \"rectangle\"\nwidth = 1001\nheight = 40\n", 5, 9,
     "width must be a whole number of pixels from 1 to 1000"},
    // Sizes in degrees need the display and the distance.
    {kA + "window = \"5deg\"\n", 4, 10,
     "slide 1.1: window = \"5deg\" is an angle, and angles need the display's size and the viewer's distance: give "
     "the talk viewing = \"WIDTHxHEIGHT@DISTANCE\" in centimetres"},
    {kA + "window = \"5 deg\"\n", 5, 10, "or an angle in quotes such as \"2.5deg\", not \"5 deg\"",
     "viewing = \"53x30@60\"\n"},
    {kA + "window = \"180deg\"\n", 5, 10, "not \"180deg\" (an angle is a number of degrees above 0 and up to 179",
     "viewing = \"53x30@60\"\n"},
    {kA + "window = 30\n", 1, 11, "viewing must be \"WIDTHxHEIGHT@DISTANCE\" in quotes", "viewing = \"53x30\"\n"},
    {kA + "window = 30\n", 1, 11, "not a whole number", "viewing = 60\n"},
    {kA + "window = 30\n", 1, 11, "not \"0x30@60\"", "viewing = \"0x30@60\"\n"},
    // Levels.
    {"levels = [{ image = \"a.bmp\", radius = 80 }, { image = \"b.bmp\", radius = 60 }, { image = \"c.bmp\" }]\n", 3,
     45, "slide 1.1: level 2 (radius 60) is not larger than level 1 (radius 80) inside it"},
    {"levels = [{ image = \"a.bmp\", shape = \"ellipse\", width = 80, height = 40 }, "
     "{ image = \"b.bmp\", shape = \"ellipse\", width = 80, height = 40 }, { image = \"c.bmp\" }]\n",
     3, 76, "level 2 (80 x 40) is not larger than level 1 (80 x 40)"},
    {"levels = [{ image = \"a.bmp\" }, { image = \"c.bmp\" }]\n", 3, 11,
     "slide 1.1: level 1: radius is missing: every level but the last has an outline"},
    {"levels = [{ radius = 20 }, { image = \"c.bmp\" }]\n", 3, 11,
     "level 1: image is missing; every level names its picture"},
    {"levels = [{ image = \"a.bmp\", radius = 20 }, { image = \"c.bmp\", radius = 90 }]\n", 3, 73,
     "level 2: the last level fills the rest of the screen around the others, so it has no radius"},
    {"levels = [{ image = \"a.bmp\", radius = 501 }, { image = \"c.bmp\" }]\n", 3, 39,
     "level 1: radius must be a whole number of pixels from 1 to 500"},
    {"levels = [{ image = \"a.bmp\", radius = 20, width = 40, height = 40, shape = \"ellipse\" }, { image = \"c\" }]\n",
     3, 39, "give radius, or width and height, not both"},
    {"levels = [{ image = \"a.bmp\", radius = 20, colour = 1 }, { image = \"c.bmp\" }]\n", 3, 43,
     "level 1: unknown key \"colour\" (a level has image, flicker_image, radius, width, height, shape, edge, "
     "edge_profile)"},
    {"levels = []\n", 3, 10, "levels must be [ ] holding 1 to 5 { } tables"},
    {"levels = [{ image = \"a\", radius = 1 }, { image = \"b\", radius = 2 }, { image = \"c\", radius = 3 }, "
     "{ image = \"d\", radius = 4 }, { image = \"e\", radius = 5 }, { image = \"f\" }]\n",
     3, 10, "not 6 of them"},
    {"levels = [\"a.bmp\"]\n", 3, 11, "level 1 must be a { } table of image and radius, not a string"},
    {kA + "levels = [{ image = \"b.bmp\" }]\n", 3, 11, "image_a does not go with levels"},
    {"window = 100\nlevels = [{ image = \"b.bmp\" }]\n", 3, 10, "window does not go with levels"},
    {"mode = \"inverse\"\nlevels = [{ image = \"b.bmp\" }]\n", 3, 8, "mode \"inverse\" has no meaning for them"},
    {"levels = [{ image = \"a.bmp\", radius = 9, flicker_image = \"b.bmp\" }, { image = \"c.bmp\" }]\n", 3, 58,
     "level 1: flicker_image takes turns with image on a slide that flickers"},
    // The flicker's timing.
    {kA + "window = 30\nflicker_ms = [240, 80, 240, 80]\n", 5, 14,
     "slide 1.1 (mode \"window\"): flicker_ms times the flicker's phases, and the slide does not flicker"},
    {kA + "flicker = true\nflicker_ms = [240, 80]\n", 5, 14, "flicker_ms must be [A, BLANK, B, BLANK]"},
    {kA + "flicker = true\nflicker_ms = [0, 80, 240, 80]\n", 5, 15, "such as [240, 80, 240, 80]; not 0"},
    {kA + "flicker = true\nflicker_ms = [240, 80, 240, 60001]\n", 5, 29, "not 60001"},
    {kA + "flicker = true\nflicker_ms = [240, 80, 240, \"80\"]\n", 5, 29, "not a string"},
    {kA + "flicker = true\nflicker_ms = 240\n", 5, 14, "not a whole number"},
};

}  // namespace

// Each mistake in the new keys, at its place, in plain words; the built-in
// talk stays in force.
TEST_F(TalkWindowTest, MistakesAreNamedWhereTheyAre) {
    for (const Mistake& m : kMistakes) {
        std::string text = oneSlide(m.keys, m.top), error;
        EXPECT_FALSE(load(text, &error)) << text;
        std::string place = "talk.toml:" + std::to_string(m.line) + ":" + std::to_string(m.column) + ": ";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test: the place has to open the message.
        EXPECT_EQ(error.rfind(place, 0), 0u) << "want " << place << "\n" << error << "for\n" << text;
        EXPECT_NE(error.find(m.problem), std::string::npos) << "want " << m.problem << "\n" << error;
        EXPECT_FALSE(loadedTalk.inForce);
    }
}

// Degrees through the viewing figures: 2 d tan(θ / 2) at the talk's pixels
// per centimetre, the talk filling the display with its aspect kept.
TEST_F(TalkWindowTest, DegreesBecomePixelsThroughTheViewingFigures) {
    const Viewing wide = {53, 30, 60};  // 16:9 at 60 cm
    // 800 x 600 fills the display's height: 20 pixels a centimetre.
    EXPECT_DOUBLE_EQ(pixelsPerCm(wide, 800, 600), 20);
    // Here the width decides, narrowly: 1920 / 53 is about 36.2 and 1080 / 30 is 36. At 36 the
    // talk would be 53.3 cm wide, a little more than the display.
    EXPECT_DOUBLE_EQ(pixelsPerCm(wide, 1920, 1080), 1920 / 53.0);
    EXPECT_NEAR(degreesToPixels(wide, 800, 600, 5), 2 * 60 * std::tan(2.5 * M_PI / 180) * 20, 1e-9);
    // The same value as a plain number, so that the check does not rest on the formula alone.
    EXPECT_NEAR(degreesToPixels(wide, 800, 600, 5), 104.78, 0.01);
    // The way back must undo the way there; an angle that is not a whole number shows that no
    // rounding to pixels happens in between.
    EXPECT_NEAR(pixelsToDegrees(wide, 800, 600, degreesToPixels(wide, 800, 600, 7.25)), 7.25, 1e-12);
    // 1 cm at 57.3 cm is close to a degree.
    EXPECT_NEAR(degreesToPixels({40, 30, 57.2958}, 400, 300, 1), 10, 0.001);

    Viewing v;
    EXPECT_TRUE(parseViewing("53.5x30@57.3", &v));
    EXPECT_EQ(v.widthCm, 53.5);
    EXPECT_EQ(v.heightCm, 30);
    EXPECT_EQ(v.distanceCm, 57.3);
    // Refused are an empty text, a part left out or one too many, a minus sign, a distance of 0 or
    // 10001, a decimal comma, an exponent and a space. Only plain decimal figures in the full
    // WIDTHxHEIGHT@DISTANCE form pass.
    for (const char* bad : {"", "53x30", "53x30@", "53@60", "x30@60", "53x30@60@1", "-53x30@60", "53x30@0",
                            "53x30@10001", "53,5x30@60", "53x30@6e1", "53 x30@60"})
        EXPECT_FALSE(parseViewing(bad, &v)) << bad;

    // The talk's figures, or the option's over them; none refuses degrees.
    const std::string slide = oneSlide("image_a = \"a.bmp\"\nwindow = \"5deg\"\n");
    EXPECT_FALSE(load(slide));
    ASSERT_TRUE(load("viewing = \"53x30@60\"\n" + slide));
    // The 104.79 pixels of 5 degrees at 60 cm are rounded to the nearest whole pixel, 105.
    EXPECT_EQ(slideLengthPixels(slideScript(1, 1)->extras->levels[0].width, 800, 600), 105);
    const Viewing nearer = {53, 30, 30};
    setViewingOption(&nearer);
    // The talk is not loaded again, so the row must keep the angle and turn it into pixels when
    // asked. Half the distance gives 2 * 30 * tan(2.5°) * 20, about 52.4, hence 52, although the
    // talk itself still says 60 cm.
    EXPECT_EQ(slideLengthPixels(slideScript(1, 1)->extras->levels[0].width, 800, 600), 52);
    ASSERT_TRUE(load(slide)) << "the option's figures are enough";
    setViewingOption(nullptr);
    // The talk now loaded has no viewing key, so with the option gone no figures remain; those of
    // the earlier talk must not linger.
    EXPECT_EQ(viewingInForce(), nullptr);
    acceptAnglesWithoutViewing(true);
    ASSERT_TRUE(load(slide)) << "for readers that draw no size";
    // An accepted angle without figures has no size in pixels and gives 0. The setting is left on
    // here, and TearDown switches it off.
    EXPECT_EQ(slideLengthPixels(slideScript(1, 1)->extras->levels[0].width, 800, 600), 0);
}

namespace {

// Colours are 0xRRGGBB, the form in which headlessPixel results are compared below.
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlue = 0x0000FF, kGrey = 0x808080, kYellow = 0xFFFF00;

// A flat picture makes each pixel tell which picture it came from, wherever on the screen it is
// read.
void writeFlat(const char* name, uint32_t colour) { writeBmp(name, makeImage(800, 600, colour)); }

// Shows slide 1.1 of the talk and runs `ticks` frame ticks with the gaze at (x, y).
void showAt(int x, int y, int ticks = 1) {
    // A talk must be loaded first, and the clock set where timing matters, since the slide's
    // phases count from its showing. With ticks = 0 the slide is started but no frame is run,
    // which leaves the first tick to the caller.
    currentSection = 1;
    currentSlide = 1;
    showSlide();
    for (int t = 0; t < ticks; ++t) frameTick(x, y);
}

}  // namespace

// Levels, shapes and soft edges on the screen: each pixel from the level
// its distance from the gaze puts it in, a soft band in between.
TEST_F(TalkWindowTest, LevelsShapesAndEdgesOnTheScreen) {
    writeFlat("r.bmp", kRed);
    writeFlat("g.bmp", kGreen);
    writeFlat("b.bmp", kBlue);
    writeFlat("y.bmp", kYellow);
    openStage();

    // Three levels, hard-edged: red within 50 px, green within 150, blue beyond.
    ASSERT_TRUE(
        load(oneSlide("levels = [{ image = \"r.bmp\", radius = 50 }, { image = \"g.bmp\", radius = 150 }, "
                      "{ image = \"b.bmp\" }]\n")));
    showAt(400, 300);
    EXPECT_EQ(headlessPixel(400, 300), kRed);
    // The checks stay 2 pixels to either side of each outline, 48 and 52 around a radius of 50, so
    // they do not depend on how the boundary pixel itself is rounded.
    EXPECT_EQ(headlessPixel(448, 300), kRed);
    EXPECT_EQ(headlessPixel(452, 300), kGreen);
    EXPECT_EQ(headlessPixel(400, 300 - 148), kGreen);
    EXPECT_EQ(headlessPixel(400, 300 - 152), kBlue);
    EXPECT_EQ(headlessPixel(10, 10), kBlue);

    // A reading window: a rectangle 195 x 40 over the rest.
    ASSERT_TRUE(
        load(oneSlide("image_a = \"r.bmp\"\nimage_c = \"b.bmp\"\nshape = \"rectangle\"\nwidth = 195\n"
                      "height = 40\n")));
    showAt(400, 300);
    // The integer division gives 97, so the 195 columns run from 303 to 497, evenly around 400.
    // The 40 rows run from 280 to 319, with one row more above the gaze than below it. The checks
    // take the outermost pixels inside and the first ones outside.
    int left = 400 - 195 / 2, top = 300 - 20;
    EXPECT_EQ(headlessPixel(left, top), kRed);
    EXPECT_EQ(headlessPixel(left + 194, top + 39), kRed);
    EXPECT_EQ(headlessPixel(left - 1, 300), kBlue);
    EXPECT_EQ(headlessPixel(left + 195, 300), kBlue);
    EXPECT_EQ(headlessPixel(400, top - 1), kBlue);
    EXPECT_EQ(headlessPixel(400, top + 40), kBlue);

    // A soft edge of 20 px: full inside it, a blend across it, none outside.
    ASSERT_TRUE(load(oneSlide("image_a = \"r.bmp\"\nimage_c = \"b.bmp\"\nwindow = 200\nedge = 20\n")));
    showAt(400, 300);
    // A window of 200 has a radius of 100 and the soft band lies inside it, from 80 to 100. So 75
    // is still pure red, 90 is in the middle of the band, and 101 is already pure blue.
    EXPECT_EQ(headlessPixel(400 + 75, 300), kRed);
    uint32_t mid = headlessPixel(400 + 90, 300);
    // Red is in the top byte of the colour and blue in the lowest. Asking for more than 40 of 255
    // in both proves a mixture without fixing the exact value, which depends on the edge profile.
    EXPECT_GT(mid >> 16 & 0xFF, 40u) << std::hex << mid;
    EXPECT_GT(mid & 0xFF, 40u) << std::hex << mid;
    EXPECT_EQ(headlessPixel(400 + 101, 300), kBlue);
    // The mode's pictures: inverse puts image C inside.
    ASSERT_TRUE(
        load(oneSlide("image_a = \"r.bmp\"\nimage_c = \"b.bmp\"\nmode = \"inverse\"\nwindow = 100\n"
                      "edge = 8\n")));
    showAt(400, 300);
    EXPECT_EQ(headlessPixel(400, 300), kBlue);
    EXPECT_EQ(headlessPixel(10, 10), kRed);

    // Levels that flicker: each level's flicker picture in phase B, its
    // picture where it has none.
    ASSERT_TRUE(
        load(oneSlide("flicker = true\nflicker_ms = [100, 0, 100, 0]\nlevels = [{ image = \"r.bmp\", "
                      "flicker_image = \"y.bmp\", radius = 40 }, { image = \"g.bmp\", radius = 100 }, "
                      "{ image = \"b.bmp\", flicker_image = \"y.bmp\" }]\n")));
    // The clock is set before the slide is shown, so 1000 is the start of phase A.
    headlessSetTime(1000);
    showAt(400, 300);
    EXPECT_EQ(headlessPixel(400, 300), kRed);
    EXPECT_EQ(headlessPixel(400 + 70, 300), kGreen);
    EXPECT_EQ(headlessPixel(10, 10), kBlue);
    // With blanks of 0, phase B runs from 100 to 200 ms after the start, and 150 is well inside
    // it. Only a tick follows, as showing the slide again would start the schedule afresh.
    headlessSetTime(1000 + 150);
    frameTick(400, 300);
    EXPECT_EQ(flicker.phase, kPhaseB);
    EXPECT_EQ(headlessPixel(400, 300), kYellow);
    // This point is 70 pixels out, between the radii 40 and 100, so it belongs to the middle
    // level, which has no flicker picture and must not change.
    EXPECT_EQ(headlessPixel(400 + 70, 300), kGreen);
    EXPECT_EQ(headlessPixel(10, 10), kYellow);
    closeStage();
}

// The flicker's durations from the talk file, each phase due from the
// slide's start; a blank of 0 ms is left out.
TEST_F(TalkWindowTest, FlickerTimesFromTheTalkStayDriftFree) {
    writeFlat("a.bmp", kRed);
    writeFlat("b.bmp", kGreen);
    openStage();
    // Each change is the time in ms from the slide's start and the phase entered then.
    struct Case {
        std::string keys;
        std::vector<std::pair<uint32_t, Phase>> changes;
    };
    const std::string flickering = "image_a = \"a.bmp\"\nimage_b = \"b.bmp\"\nflicker = true\n";
    // The times are running sums of the durations: 240, then +80 = 320, +240 = 560, +80 = 640, and
    // round again. With variant = 1 the blanks are skipped even though the talk gives 80 for them,
    // so the changes come at 240, 340, 580, 680 and 920.
    const Case cases[] = {
        {flickering + "flicker_ms = [240, 80, 240, 80]\n",
         {{240, kBlankAfterA},
          {320, kPhaseB},
          {560, kBlankAfterB},
          {640, kPhaseA},
          {880, kBlankAfterA},
          {960, kPhaseB}}},
        {flickering + "flicker_ms = [240, 0, 300, 0]\n", {{240, kPhaseB}, {540, kPhaseA}, {780, kPhaseB}}},
        {flickering + "variant = 1\nflicker_ms = [240, 80, 100, 80]\n",
         {{240, kPhaseB}, {340, kPhaseA}, {580, kPhaseB}, {680, kPhaseA}, {920, kPhaseB}}},
        {flickering + "flicker_ms = [1, 1, 1, 1]\n",
         {{1, kBlankAfterA}, {2, kPhaseB}, {3, kBlankAfterB}, {4, kPhaseA}}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(load(oneSlide(c.keys))) << c.keys;
        // The clock starts 256 ms before its 32 bits run over, so in the three longer cases it
        // wraps to 0 in the middle of the schedule. Elapsed time must come from unsigned
        // subtraction; comparing the raw times would fail at t = 256.
        headlessSetTime(0xFFFFFF00u);
        showAt(100, 100, 0);
        std::vector<std::pair<uint32_t, Phase>> seen;
        // Taken before any tick, so that even a change on the very first one would be recorded.
        Phase last = flicker.phase;
        const uint32_t until = c.changes.back().first;
        // One tick per millisecond catches each change at the exact time it is due. The loop ends
        // at the last expected change, and a change that is early, late, extra or skipped makes
        // the lists differ.
        for (uint32_t t = 0; t <= until; ++t) {
            headlessSetTime(0xFFFFFF00u + t);
            frameTick(100, 100);
            if (flicker.phase != last) seen.emplace_back(t, last = flicker.phase);
        }
        EXPECT_EQ(seen, c.changes) << c.keys;
    }
    // Held back, the ticks move a phase each and catch up with the schedule.
    ASSERT_TRUE(load(oneSlide(flickering + "flicker_ms = [240, 80, 240, 80]\n")));
    headlessSetTime(5000);
    showAt(100, 100);
    // At 700 four changes are already overdue (240, 320, 560 and 640). Each tick makes only one of
    // them, so 703 is the first tick back on schedule. The next change still comes at 640 + 240 =
    // 880, not 240 ms after the late one, and phase B lasts from 960 to 1200.
    const std::pair<uint32_t, Phase> steps[] = {{700, kBlankAfterA}, {701, kPhaseB},  {702, kBlankAfterB},
                                                {703, kPhaseA},      {879, kPhaseA},  {880, kBlankAfterA},
                                                {960, kPhaseB},      {1199, kPhaseB}, {1200, kBlankAfterB}};
    for (const auto& [at, phase] : steps) {
        headlessSetTime(5000 + at);
        frameTick(100, 100);
        EXPECT_EQ(flicker.phase, phase) << "at " << at;
    }
    closeStage();
}

// The scanpath is drawn into the outside picture: with levels the last
// level's; the levels' own canvases go with the presentation.
TEST_F(TalkWindowTest, AScanpathDrawsIntoTheLastLevel) {
    writeFlat("r.bmp", kRed);
    writeFlat("g.bmp", kGreen);
    writeFlat("b.bmp", kGrey);
    writeText("p.asc", "0 0\n100 500 0 1\n700 500 0 -1\n");
    openStage();
    ASSERT_TRUE(
        load(oneSlide("levels = [{ image = \"r.bmp\", radius = 20 }, { image = \"g.bmp\", radius = 60 }, "
                      "{ image = \"b.bmp\" }]\nrecording = \"p.asc\"\ngaze = \"scanpath\"\n")));
    headlessSetTime(100);
    // Three ticks bring the gaze past the short recording, after which the position given here
    // counts and the window sits at (400, 100).
    showAt(400, 100, 3);
    EXPECT_EQ(activeSlide.scanpathCanvas, shell.canvasC);
    // The point lies on the straight line from (100, 500) to (700, 500), while the next one is 100
    // pixels above it. Both are far outside the 60 pixel radius around the gaze, so both show the
    // last level.
    EXPECT_NE(headlessPixel(300, 500), kGrey) << "the path's line on the outside level";
    EXPECT_EQ(headlessPixel(300, 400), kGrey);
    EXPECT_EQ(headlessPixel(400, 100), kRed) << "the window follows the mouse after the path";
    closeStage();
    // The count is compared after the stage is closed, so a canvas kept for any of the three
    // levels would show as a surplus over the fixture's baseline.
    EXPECT_EQ(headlessObjectCounts().bitmaps, baseline.bitmaps) << "the level canvases are released too";
}
