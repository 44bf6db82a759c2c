// The deck tool's commands for authoring a talk: the slide map, pictures
// from PNG and JPEG files, recordings from the pointer (deck_gaze_test.cpp:
// from a tracker's export).
#include "deck/lib/record_session.h"
#include "deck/lib/render.h"
#include "recording/live_gaze.h"
#include "tests/support/bmp_reader.h"
#include "tests/support/deck_fixture.h"
#include "tracker/tracker_link.h"

#include <stb_image_write.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <poll.h>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// ---- The slide map ------------------------------------------------------------------

std::vector<std::string> splitCells(const std::string& line) {
    std::vector<std::string> cells;
    std::stringstream in(line.substr(1));
    std::string cell;
    while (std::getline(in, cell, '|')) {
        size_t a = cell.find_first_not_of(' '), b = cell.find_last_not_of(' ');
        cells.push_back(a == std::string::npos ? "" : cell.substr(a, b - a + 1));
    }
    return cells;
}

std::string quoted(const char* name) { return std::string("`") + name + "`"; }

// The two images of a role, as the map writes them: one when they are the
// same or the slide does not flicker.
std::string roleCell(const char* a, const char* b, bool flicker) {
    if (!flicker || !std::strcmp(a, b)) return quoted(a);
    return quoted(a) + " / " + quoted(b);
}

}  // namespace

// Every row of the map, read back and compared field by field with the
// slide script as the program reads it.
TEST_F(DeckTest, SlideMapFollowsTheScript) {
    DeckRun run = deck("slides --markdown");
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<std::vector<std::string>> rows;
    std::stringstream lines(run.output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("| ", 0) == 0) rows.push_back(splitCells(line));
    int slides = 0;
    for (int s = 0; s < talkSectionCount(); ++s) slides += talkSlideCount(s);
    ASSERT_EQ(slides, 80);
    ASSERT_EQ(rows.size(), size_t(slides) + 1) << "a heading and a row a slide";
    EXPECT_EQ(rows[0][0], "Slide");
    size_t i = 1;
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k, ++i) {
            const SlideSpec& row = *slideScript(s, k);
            const std::vector<std::string>& r = rows[i];
            std::string where = std::to_string(s) + "." + std::to_string(k);
            ASSERT_EQ(r.size(), 10u) << where;
            bool odd = row.mode & 1, flicker = row.mode & 2;
            EXPECT_EQ(r[0], where);
            EXPECT_FALSE(r[1].empty()) << where << " has no description";
            EXPECT_EQ(r[2], row.windowSize
                                ? roleCell(odd ? row.imageA : row.imageC, odd ? row.imageB : row.imageC, flicker)
                                : "-")
                << where;
            EXPECT_EQ(r[3], roleCell(odd ? row.imageC : row.imageA, odd ? row.imageC : row.imageB, flicker)) << where;
            EXPECT_EQ(r[4], row.windowSize ? std::to_string(row.windowSize) : "none") << where;
            EXPECT_EQ(r[5], !flicker ? "no" : row.variant == 1 ? "without blanks" : "with blanks") << where;
            const char* gaze[] = {"mouse", "replay once", "replay in a loop", "scanpath"};
            EXPECT_EQ(r[6], gaze[row.replayMode]) << where;
            EXPECT_EQ(r[7], row.recordingFile[0] ? quoted(row.recordingFile) : "-") << where;
            std::string scaled = !row.recordingFile[0] ? "-"
                                 : row.variant == 2    ? "x1.25 (a 640 x 480 recording)"
                                 : row.variant == 3    ? "x1.25, 25 px right"
                                                       : "none";
            EXPECT_EQ(r[8], scaled) << where;
            // What the slide names and does not show: B without flicker, the
            // inside without a window.
            for (const char* image : {row.imageA, row.imageB, row.imageC}) {
                bool shown =
                    r[2].find(quoted(image)) != std::string::npos || r[3].find(quoted(image)) != std::string::npos;
                EXPECT_NE(shown, r[9].find(quoted(image)) != std::string::npos) << where << " " << image;
            }
        }

    // The plain listing: every slide once, with its description and files.
    DeckRun text = deck("slides");
    ASSERT_EQ(text.status, 0);
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k) {
            std::string number = std::to_string(s) + "." + std::to_string(k);
            size_t at = text.output.find("\n" + number + " ");
            ASSERT_NE(at, std::string::npos) << number;
            std::string entry =
                text.output.substr(at + 1, text.output.find("\n", text.output.find("\n", at + 1) + 1) - at);
            const SlideSpec& row = *slideScript(s, k);
            EXPECT_NE(entry.find(row.mode & 1 ? row.imageC : row.imageA), std::string::npos) << entry;
            if (row.recordingFile[0]) {
                EXPECT_NE(entry.find(row.recordingFile), std::string::npos) << entry;
            }
        }
}

// The README's slide table is the tool's own output.
TEST_F(DeckTest, ReadmeSlideTableIsTheToolsOutput) {
    std::string readme = readFile(std::string(MARVIDO_SOURCE_DIR) + "/README.md");
    const std::string begin = "<!-- slides:begin -->\n", end = "<!-- slides:end -->";
    size_t a = readme.find(begin), b = readme.find(end);
    ASSERT_NE(a, std::string::npos) << "README.md lacks " << begin;
    ASSERT_NE(b, std::string::npos) << "README.md lacks " << end;
    DeckRun run = deck("slides --markdown");
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(readme.substr(a + begin.size(), b - a - begin.size()), run.output)
        << "update README.md with: build/marvido-deck slides --markdown";
}

// The README's rows of the demo deck's own slides are the tool's own output.
TEST_F(DeckTest, ReadmeOwnSlidesAreTheToolsOutput) {
    std::string readme = readFile(std::string(MARVIDO_SOURCE_DIR) + "/README.md");
    const std::string begin = "<!-- own-slides:begin -->\n", end = "<!-- own-slides:end -->";
    size_t a = readme.find(begin), b = readme.find(end);
    ASSERT_NE(a, std::string::npos) << "README.md lacks " << begin;
    ASSERT_NE(b, std::string::npos) << "README.md lacks " << end;
    DeckRun run = deck("slides --markdown --deck " + demoDeck());
    ASSERT_EQ(run.status, 0);
    std::string rows;
    std::stringstream lines(run.output);
    std::string line;
    for (int n = 0; std::getline(lines, line); ++n)
        if (n < 2 || line.rfind("| 1.11 ", 0) == 0 || line.rfind("| 2.16 ", 0) == 0 || line.rfind("| 2.17 ", 0) == 0 ||
            line.rfind("| 3.22 ", 0) == 0)
            rows += line + "\n";
    EXPECT_EQ(readme.substr(a + begin.size(), b - a - begin.size()), rows)
        << "update README.md with the heading and the rows 1.11, 2.16, 2.17 and 3.22 of: build/marvido-deck slides "
           "--markdown --deck DIR (a deck marvido-deck make wrote)";
}

// ---- Pictures -----------------------------------------------------------------------

namespace {

void appendTo(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<char*>(data), size_t(size));
}

std::vector<uint8_t> rgbBytes(const RgbImage& image) {
    std::vector<uint8_t> rgb;
    for (uint32_t p : image.pixels) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    return rgb;
}

void writePng(const std::string& path, const RgbImage& image) {
    std::string bytes;
    std::vector<uint8_t> rgb = rgbBytes(image);
    stbi_write_png_to_func(appendTo, &bytes, image.width, image.height, 3, rgb.data(), image.width * 3);
    writeFile(path, bytes);
}

void writeJpeg(const std::string& path, const RgbImage& image) {
    std::string bytes;
    std::vector<uint8_t> rgb = rgbBytes(image);
    stbi_write_jpg_to_func(appendTo, &bytes, image.width, image.height, 3, rgb.data(), 95);
    writeFile(path, bytes);
}

int channel(uint32_t p, int c) { return int(p >> (16 - 8 * c) & 0xFF); }

// Each channel within `tolerance` of the colour's.
bool near(uint32_t p, uint32_t want, int tolerance) {
    for (int c = 0; c < 3; ++c)
        if (std::abs(channel(p, c) - channel(want, c)) > tolerance) return false;
    return true;
}

// Three upright bands of red, green and blue.
RgbImage bands(int width, int height) {
    RgbImage image = makeImage(width, height, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.at(x, y) = x * 3 < width ? 0xFF0000 : x * 3 < 2 * width ? 0x00FF00 : 0x0000FF;
    return image;
}

// Whether the file is a bottom-up 24-bit BMP with a 40-byte header.
bool bottomUp24(const std::string& path) {
    std::string b = readFile(path);
    if (b.size() < 54 || b.compare(0, 2, "BM")) return false;
    auto le = [&](size_t at) {
        return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
               uint32_t(uint8_t(b[at + 3])) << 24;
    };
    return le(14) == 40 && int32_t(le(22)) > 0 && (le(28) & 0xFFFF) == 24 && le(30) == 0;
}

}  // namespace

// A PNG and a JPEG of other sizes and aspect ratios become bitmaps of the
// deck's size that the program loads, fitted whole and padded, or filling
// the screen and cropped evenly.
TEST_F(DeckTest, PictureFitsAndFillsToTheDecksSize) {
    writePng(scratch + "/wide.png", bands(320, 100));
    RgbImage tall = makeImage(150, 400, 0x202020);
    for (int y = 200; y < 400; ++y)
        for (int x = 0; x < 150; ++x) tall.at(x, y) = 0xE0E0E0;
    writeJpeg(scratch + "/tall.jpg", tall);
    writeFile(scratch + "/red.gif",
              std::string("GIF89a\x01\0\x01\0\x80\0\0\xFF\0\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02"
                          "D\x01\0;",
                          35));

    struct Case {
        std::string arguments, out;
        int width, height;
        // Places in the picture with their colour, within a tolerance.
        std::vector<std::array<int, 3>> expect;
        int tolerance;
    };
    const Case cases[] = {
        // 320 x 100 fitted into 800 x 600: 800 x 250 from row 175, white
        // above and below; the bands 2.5 times as wide.
        {"wide.png wide.bmp",
         "wide.bmp",
         800,
         600,
         {{400, 174, 0xFFFFFF},
          {400, 425, 0xFFFFFF},
          {40, 300, 0xFF0000},
          {400, 175, 0x00FF00},
          {760, 424, 0x0000FF},
          {250, 300, 0xFF0000},
          {285, 300, 0x00FF00}},
         2},
        // Filled: the middle 133 of 320 columns, 6 times as wide: the red and
        // blue bands keep 80 columns each at the sides.
        {"wide.png fill.bmp --fill",
         "fill.bmp",
         800,
         600,
         {{40, 0, 0xFF0000},
          {40, 599, 0xFF0000},
          {400, 300, 0x00FF00},
          {760, 599, 0x0000FF},
          {60, 300, 0xFF0000},
          {100, 300, 0x00FF00},
          {700, 300, 0x00FF00},
          {740, 300, 0x0000FF}},
         2},
        // 150 x 400 fitted into 1024 x 768: 288 x 768 from column 368, padded in a colour.
        {"tall.jpg tall.bmp --size 1024x768 --pad 204080",
         "tall.bmp",
         1024,
         768,
         {{367, 10, 0x204080},
          {656, 700, 0x204080},
          {0, 0, 0x204080},
          {500, 100, 0x202020},
          {500, 700, 0xE0E0E0},
          {369, 10, 0x202020},
          {654, 700, 0xE0E0E0}},
         12},
        // Any format SDL2_image reads: one red pixel of a GIF, 600 x 600 from column 100.
        {"red.gif red.bmp",
         "red.bmp",
         800,
         600,
         {{99, 300, 0xFFFFFF}, {100, 0, 0xFF0000}, {699, 599, 0xFF0000}, {700, 300, 0xFFFFFF}},
         0},
        // Filled: the middle 112 of 400 rows.
        {"tall.jpg tallfill.bmp --fill",
         "tallfill.bmp",
         800,
         600,
         {{0, 0, 0x202020}, {799, 280, 0x202020}, {0, 320, 0xE0E0E0}, {799, 599, 0xE0E0E0}},
         12},
        // The size of the deck: of --deck, else of the folder the picture
        // goes into; 320 x 100 fitted into 1280 x 720 is 1280 x 400 from row 160.
        {"wide.png hd/wide.bmp", "hd/wide.bmp", 1280, 720, {{640, 159, 0xFFFFFF}, {64, 360, 0xFF0000}}, 2},
        {"wide.png hdwide.bmp --deck hd", "hdwide.bmp", 1280, 720, {{640, 560, 0xFFFFFF}, {1216, 360, 0x0000FF}}, 2},
        {"wide.png hd/small.bmp --size 800x600", "hd/small.bmp", 800, 600, {{40, 300, 0xFF0000}}, 2},
    };
    fs::create_directories(scratch + "/hd");
    writeFile(scratch + "/hd/talk.toml", "size = \"1280x720\"\n[[section]]\n[[section.slide]]\nimage_a = \"a.bmp\"\n");
    for (const Case& c : cases) {
        DeckRun run = deck("picture " + c.arguments, "cd " + scratch + " && ");
        ASSERT_EQ(run.status, 0) << c.arguments << "\n" << run.output;
        std::string out = scratch + "/" + c.out;
        EXPECT_TRUE(bottomUp24(out)) << out;
        RgbImage image = readBmpImage(out);
        ASSERT_EQ(image.width, c.width) << c.arguments;
        ASSERT_EQ(image.height, c.height) << c.arguments;
        for (const std::array<int, 3>& e : c.expect)
            EXPECT_TRUE(near(image.at(e[0], e[1]), uint32_t(e[2]), c.tolerance))
                << c.arguments << ": (" << e[0] << ", " << e[1] << ") is 0x" << std::hex << image.at(e[0], e[1])
                << ", not 0x" << e[2];
    }
}

// A picture that needs no scaling keeps its pixels: at the deck's size, or
// only cropped to fill it.
TEST_F(DeckTest, PictureKeepsPixelsThatNeedNoScaling) {
    RgbImage input = makeImage(800, 700, 0);
    for (int y = 0; y < 700; ++y)
        for (int x = 0; x < 800; ++x) input.at(x, y) = patternPixel(x, y, 9);
    writePng(scratch + "/in.png", input);
    ASSERT_EQ(deck("picture in.png fill.bmp --fill", "cd " + scratch + " && ").status, 0);
    ASSERT_EQ(deck("picture in.png fit.bmp --size 800x700", "cd " + scratch + " && ").status, 0);
    RgbImage fill = readBmpImage(scratch + "/fill.bmp"), fit = readBmpImage(scratch + "/fit.bmp");
    ASSERT_EQ(fill.height, 600);
    EXPECT_TRUE(fit.pixels == input.pixels);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) ASSERT_EQ(fill.at(x, y), input.at(x, y + 50)) << x << ", " << y;
}

// A bitmap whose colour masks SDL2_image has no format for converts to what
// the talk shows of it; one the talk refuses is refused for the talk's
// reason.
TEST_F(DeckTest, PictureReadsBitmapsAsTheTalkDoes) {
    RgbImage input = makeImage(800, 600, 0);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) input.at(x, y) = patternPixel(x, y, 4);
    std::vector<uint8_t> odd = encodeBmp(input, kBmp32OddBitfields);
    ASSERT_TRUE(writeFileBytes(scratch + "/odd.bmp", odd));
    DeckRun run = deck("picture odd.bmp out.bmp", "cd " + scratch + " && ");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(bottomUp24(scratch + "/out.bmp"));
    EXPECT_TRUE(readBmpImage(scratch + "/out.bmp").pixels == input.pixels);

    // The green mask made the red one: they overlap.
    for (int i = 0; i < 4; ++i) odd[58 + size_t(i)] = odd[54 + size_t(i)];
    ASSERT_TRUE(writeFileBytes(scratch + "/overlap.bmp", odd));
    run = deck("picture overlap.bmp out2.bmp", "cd " + scratch + " && ");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find(std::string("overlap.bmp cannot be read as a picture: ") + bmpStatusText(kBmpBadMasks)),
              std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(scratch + "/out2.bmp"));
}

// Each degradation changes what it should and keeps the picture where the
// sharp one has it, pixel for pixel.
TEST_F(DeckTest, DegradedCompanionsLineUpWithTheSharpPicture) {
    // A dark square on white beside a patch of colours that differ at every pixel.
    RgbImage input = makeImage(400, 300, 0xFFFFFF);
    for (int y = 100; y < 200; ++y)
        for (int x = 60; x < 160; ++x) input.at(x, y) = 0x101010;
    for (int y = 50; y < 250; ++y)
        for (int x = 220; x < 380; ++x) input.at(x, y) = patternPixel(x, y, 7);
    writePng(scratch + "/in.png", input);
    // Twice the input's size: a sharp and a degraded version are scaled alike.
    auto make = [&](const std::string& name, const std::string& options) {
        DeckRun run = deck("picture in.png " + name + " --size 800x600 " + options, "cd " + scratch + " && ");
        EXPECT_EQ(run.status, 0) << options << "\n" << run.output;
        return readBmpImage(scratch + "/" + name);
    };
    RgbImage sharp = make("sharp.bmp", "");
    ASSERT_EQ(sharp.width, 800);

    RgbImage grey = make("grey.bmp", "--gray");
    RgbImage mosaic = make("mosaic.bmp", "--mosaic 16");
    RgbImage flat = make("contrast.bmp", "--contrast 50");
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) {
            uint32_t p = sharp.at(x, y);
            int l = int(std::lround(0.299 * channel(p, 0) + 0.587 * channel(p, 1) + 0.114 * channel(p, 2)));
            ASSERT_TRUE(near(grey.at(x, y), uint32_t(l * 0x010101), 1)) << "grey at " << x << ", " << y;
            uint32_t halved = 0;
            for (int c = 0; c < 3; ++c) halved = halved << 8 | uint32_t(std::lround(128 + (channel(p, c) - 128) / 2.0));
            ASSERT_TRUE(near(flat.at(x, y), halved, 1)) << "contrast at " << x << ", " << y;
        }
    for (int by = 0; by < 600; by += 16)
        for (int bx = 0; bx < 800; bx += 16) {
            double sum[3] = {0, 0, 0};
            int n = 0;
            for (int y = by; y < std::min(by + 16, 600); ++y)
                for (int x = bx; x < bx + 16; ++x, ++n)
                    for (int c = 0; c < 3; ++c) sum[c] += channel(sharp.at(x, y), c);
            uint32_t mean = 0;
            for (int c = 0; c < 3; ++c) mean = mean << 8 | uint32_t(std::lround(sum[c] / n));
            for (int y = by; y < std::min(by + 16, 600); ++y)
                for (int x = bx; x < bx + 16; ++x)
                    ASSERT_TRUE(near(mosaic.at(x, y), mean, 1)) << "block at " << bx << ", " << by;
        }

    // The blur softens the square's edges and nothing else: inside and far
    // outside it the picture is as sharp, and its darkness stays centred
    // where the sharp square's is.
    RgbImage blurred = make("blur.bmp", "--blur 4");
    auto darkness = [](const RgbImage& image, double* cx, double* cy) {
        double sum = 0, sx = 0, sy = 0;
        for (int y = 150; y < 450; ++y)
            for (int x = 60; x < 380; ++x) {
                double d = 255 - channel(image.at(x, y), 1);
                sum += d;
                sx += d * x;
                sy += d * y;
            }
        *cx = sx / sum;
        *cy = sy / sum;
    };
    double sharpX, sharpY, blurX, blurY;
    darkness(sharp, &sharpX, &sharpY);
    darkness(blurred, &blurX, &blurY);
    EXPECT_NEAR(blurX, sharpX, 0.5);
    EXPECT_NEAR(blurY, sharpY, 0.5);
    EXPECT_TRUE(near(blurred.at(220, 300), sharp.at(220, 300), 1)) << "the square's middle";
    EXPECT_TRUE(near(blurred.at(30, 300), 0xFFFFFF, 1)) << "far outside it";
    int edge = channel(blurred.at(120, 300), 1);
    EXPECT_GT(edge, 0x30) << "the edge is softened";
    EXPECT_LT(edge, 0xE0) << "the edge is softened";
    EXPECT_FALSE(near(blurred.at(118, 300), sharp.at(118, 300), 8));
    EXPECT_FALSE(near(blurred.at(122, 300), sharp.at(122, 300), 8));

    // Combined, in the documented order.
    RgbImage both = make("both.bmp", "--blur 2 --mosaic 8 --gray --contrast 0");
    for (uint32_t p : both.pixels) ASSERT_EQ(p, 0x808080u) << "contrast 0 is flat grey";
}

// picture --levels: level 1 the sharp picture, each level after it what
// --blur of twice the one before gives, the other degradations on the
// blurred levels only; when one level cannot be written, none is.
TEST_F(DeckTest, PictureLevelsBlurTwiceAsMuchEachLevel) {
    RgbImage input = makeImage(200, 150, 0xFFFFFF);
    for (int y = 40; y < 110; ++y)
        for (int x = 30; x < 170; ++x) input.at(x, y) = patternPixel(x, y, 3);
    writePng(scratch + "/in.png", input);
    auto run = [&](const std::string& arguments) {
        return deck("picture in.png " + arguments, "cd " + scratch + " && ");
    };
    DeckRun levels = run("street.bmp --levels 4 --blur 1.5");
    ASSERT_EQ(levels.status, 0) << levels.output;
    EXPECT_NE(levels.output.find("Wrote street-1.bmp to street-4.bmp: in.png of 200 x 150 pixels, 800 x 600 fitted, "
                                 "blurred by 0, 1.5, 3, 6 pixels."),
              std::string::npos)
        << levels.output;
    ASSERT_EQ(run("sharp.bmp").status, 0);
    ASSERT_EQ(run("b3.bmp --blur 3").status, 0);
    ASSERT_EQ(run("b6.bmp --blur 6").status, 0);
    EXPECT_EQ(readFile(scratch + "/street-1.bmp"), readFile(scratch + "/sharp.bmp"));
    EXPECT_EQ(readFile(scratch + "/street-3.bmp"), readFile(scratch + "/b3.bmp"));
    EXPECT_EQ(readFile(scratch + "/street-4.bmp"), readFile(scratch + "/b6.bmp"));
    EXPECT_NE(readFile(scratch + "/street-2.bmp"), readFile(scratch + "/street-3.bmp"));

    // The default blur of level 2 is 2 pixels; grey goes to the blurred levels.
    ASSERT_EQ(run("grey --levels 2 --gray").status, 0);
    ASSERT_EQ(run("g2.bmp --blur 2 --gray").status, 0);
    EXPECT_EQ(readFile(scratch + "/grey-1.bmp"), readFile(scratch + "/sharp.bmp"));
    EXPECT_EQ(readFile(scratch + "/grey-2.bmp"), readFile(scratch + "/g2.bmp"));

    std::vector<std::string> before = folderNames(scratch);
    for (const char* wrong : {"x.bmp --levels 1", "x.bmp --levels 9", "x.bmp --levels two", "x.bmp --levels 8"}) {
        DeckRun refused = run(wrong);
        EXPECT_EQ(refused.status, 2) << wrong << "\n" << refused.output;
        EXPECT_EQ(folderNames(scratch), before) << wrong;
    }
    EXPECT_NE(run("x.bmp --levels 8").output.find("--levels 8 blurs its last level by 128 pixels, more than the 100"),
              std::string::npos);
    fs::create_directories(scratch + "/out/set-3.bmp");
    DeckRun failed = run("out/set.bmp --levels 3");
    EXPECT_EQ(failed.status, 1) << failed.output;
    EXPECT_NE(failed.output.find("cannot write out/set-3.bmp"), std::string::npos) << failed.output;
    EXPECT_EQ(folderNames(scratch + "/out"), std::vector<std::string>{"set-3.bmp"}) << failed.output;
}

// Input that is no picture gives a clear message, status 1 and no file.
TEST_F(DeckTest, PictureRefusesWhatIsNoPicture) {
    writeFile(scratch + "/text.png", "This is a text file that someone named .png\n");
    writeFile(scratch + "/empty.jpg", "");
    std::string png;
    {
        writePng(scratch + "/whole.png", bands(64, 64));
        png = readFile(scratch + "/whole.png");
        fs::remove(scratch + "/whole.png");
    }
    writeFile(scratch + "/cut.png", png.substr(0, png.size() / 3));
    fs::create_directories(scratch + "/folder.png");
    fs::create_symlink("gone.png", scratch + "/dangling.png");
    struct Case {
        const char* input;
        const char* says;
    };
    const Case cases[] = {
        {"text.png", "text.png cannot be read as a picture"},
        {"empty.jpg", "empty.jpg is empty: it holds no picture"},
        {"cut.png", "cut.png cannot be read as a picture"},
        {"folder.png", "folder.png cannot be read: it is not a regular file"},
        {"dangling.png", "dangling.png cannot be examined: it is a symbolic link to a file that does not exist"},
        {"absent.png", "absent.png missing: there is no file of this name"},
    };
    std::vector<std::string> before = folderNames(scratch);
    for (const Case& c : cases) {
        DeckRun run = deck(std::string("picture ") + c.input + " out.bmp --blur 2", "cd " + scratch + " && ");
        EXPECT_EQ(run.status, 1) << c.input << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.input << "\n" << run.output;
        EXPECT_EQ(folderNames(scratch), before) << c.input << ": a file was written";
    }
}

// ---- Recordings from the pointer ----------------------------------------------------------

namespace {

struct Move {
    uint32_t at;
    int x, y;
};

// Where the scripted pointer is at a time: the last move at or before it.
bool pointerAt(const std::vector<Move>& path, uint32_t time, GazePoint* p) {
    bool found = false;
    for (const Move& m : path)
        if (m.at <= time) {
            *p = {m.x, m.y};
            found = true;
        }
    return found;
}

struct Replayed {
    std::vector<std::pair<uint32_t, GazePoint>> gaze;  // ms since the slide was shown, the gaze of the tick before
};

}  // namespace

// A scripted pointer path, recorded over a slide and replayed by the
// program's own replay on that slide, gives the same gaze at the same times
// within one tick; on slides that scale their recording too.
TEST_F(DeckTest, RecordedPointerReplaysWhereAndWhenItMoved) {
    std::vector<Move> path;
    for (int i = 0; i < 40; ++i) path.push_back({uint32_t(20 + i * 7 + (i % 3)), 100 + 13 * i, 500 - 9 * i});
    path.push_back({400, 790, 10});
    path.push_back({402, 0, 599});
    const uint32_t click = 450;
    for (const char* slideText : {"1.2", "3.9", "3.16"}) {
        SlideRef slide;
        ASSERT_TRUE(sscanf(slideText, "%d.%d", &slide.section, &slide.slide) == 2);
        const SlideSpec& row = *slideScript(slide.section, slide.slide);
        headlessReset();
        headlessSetPollStep(1);
        for (const Move& m : path) headlessMouseMove(m.at, m.x, m.y);
        headlessLeftClick(click);
        std::string previous = fs::current_path();
        fs::current_path(scratch);
        RecordedSession session;
        std::string error;
        bool recorded = recordSlide(slide, 800, 600, &session, &error);
        fs::current_path(previous);
        ASSERT_TRUE(recorded) << error;
        ASSERT_FALSE(session.cancelled);
        // One sample a move, and the end.
        EXPECT_EQ(session.track.samples.size(), path.size() + 1) << slideText;
        std::string text;
        ASSERT_TRUE(recordingText(session.track, row.variant, &text, &error)) << error;
        writeFile(scratch + "/" + row.recordingFile, text);

        Replayed replayed;
        auto look = [](uint32_t ms, const Surface&, void* context) {
            static_cast<Replayed*>(context)->gaze.push_back({ms, toScreenPoint()});
            return true;
        };
        SlideView view = {slide, 0, 0, 800, 600, false};
        ASSERT_TRUE(watchSlide(view, scratch, click + 50, look, &replayed));
        uint32_t start = session.startTick;
        uint32_t end = uint32_t(session.track.samples.back().ms);
        int compared = 0;
        for (const auto& [ms, gaze] : replayed.gaze) {
            // The look comes at the poll after the tick: the gaze is that of
            // the millisecond before.
            GazePoint before = {0, 0}, now = {0, 0};
            bool movedBefore = pointerAt(path, start + ms - 1, &before), moved = pointerAt(path, start + ms, &now);
            if (ms < 1 || ms > end || !movedBefore) {
                // Before the first move and after the end the gaze is off the screen.
                if (!moved || ms > end + 1) {
                    EXPECT_LT(gaze.x, 0) << slideText << " at " << ms << " ms";
                }
                continue;
            }
            EXPECT_TRUE(gaze == before || gaze == now)
                << slideText << " at " << ms << " ms: replayed (" << gaze.x << ", " << gaze.y << "), pointer ("
                << before.x << ", " << before.y << ")";
            ++compared;
        }
        EXPECT_GT(compared, 350) << slideText;
    }
}

// A recording starts with the first move: the wait before it is dropped,
// and a place the pointer rested on from the slide's start begins it.
TEST(Recorder, RecordingsStartWithTheFirstMove) {
    struct Case {
        const char* name;
        std::vector<TrackSample> track, want;
        double lead;
    };
    const Case cases[] = {
        {"nothing recorded", {}, {}, 0},
        {"a first move after a wait",
         {{500, 1, 1}, {520, 2, 2}, {900, 2, 2}},
         {{0, 1, 1}, {20, 2, 2}, {400, 2, 2}},
         500},
        {"the pointer rested where it was, then moved",
         {{3, 1, 1}, {5000, 2, 2}, {5020, 3, 3}},
         {{0, 1, 1}, {1, 2, 2}, {21, 3, 3}},
         4999},
        {"moving from the start", {{40, 1, 1}, {41, 2, 2}, {60, 3, 3}}, {{0, 1, 1}, {1, 2, 2}, {20, 3, 3}}, 40},
        {"one sample", {{3, 1, 1}}, {{0, 1, 1}}, 3},
    };
    for (const Case& c : cases) {
        GazeTrack track{c.track};
        EXPECT_EQ(dropLead(&track), c.lead) << c.name;
        ASSERT_EQ(track.samples.size(), c.want.size()) << c.name;
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(track.samples[i].ms, c.want[i].ms) << c.name << ", sample " << i;
            EXPECT_EQ(track.samples[i].x, c.want[i].x) << c.name << ", sample " << i;
        }
    }
}

// Escape ends a recording as a click does; closing the window cancels it;
// a pointer that never moved records nothing.
TEST_F(DeckTest, RecordingEndsOnEscapeAndIsCancelledByAClose) {
    struct Case {
        const char* name;
        bool move;
        void (*end)(uint32_t);
        bool ok, cancelled;
        const char* error;
    };
    const Case cases[] = {
        {"Escape", true, [](uint32_t at) { headlessKey(at, 0x1B, false); }, true, false, ""},
        {"a close", true, [](uint32_t at) { headlessCloseRequest(at); }, true, true, ""},
        {"no move", false, [](uint32_t at) { headlessLeftClick(at); }, false, false, "the pointer never moved"},
        {"a key that is not Escape", true,
         [](uint32_t at) {
             headlessKey(at, 'A', false);
             headlessLeftClick(at + 20);
         },
         true, false, ""},
    };
    for (const Case& c : cases) {
        headlessReset();
        int bitmaps = headlessObjectCounts().bitmaps;
        headlessSetPollStep(1);
        if (c.move) headlessMouseMove(10, 300, 200);
        c.end(100);
        RecordedSession session;
        std::string error;
        bool ok = recordSlide({2, 1}, 800, 600, &session, &error);
        EXPECT_EQ(ok, c.ok) << c.name;
        EXPECT_EQ(session.cancelled, c.cancelled) << c.name;
        EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
        if (ok && !c.cancelled) {
            ASSERT_EQ(session.track.samples.size(), 2u) << c.name;
            EXPECT_EQ(session.track.samples[0].x, 300) << c.name;
        }
        EXPECT_EQ(headlessObjectCounts().bitmaps, bitmaps) << c.name << ": the canvases are left";
        headlessReset();
    }
}

namespace {

// A tracker's datagrams sent at set times of the headless clock.
struct TimedDatagram {
    uint32_t at;
    const char* text;
};
struct ScriptedTracker {
    TrackerLink link;
    std::vector<TimedDatagram> due;
    size_t next;
    GazePoint windowAt100;  // where the gaze window stood at 100 ms
};
ScriptedTracker scripted;

// At the start of every poll: the datagrams due by now, each waited for
// until the source can read it, so that the next frame tick takes it.
void sendDueDatagrams(void*) {
    if (headlessTime() == 100) scripted.windowAt100 = {gazeWindow.heldX, gazeWindow.heldY};
    while (scripted.next < scripted.due.size() && scripted.due[scripted.next].at <= headlessTime()) {
        const char* text = scripted.due[scripted.next++].text;
        sendRaw(&scripted.link, text, std::strlen(text));
        pollfd readable = {liveGaze.socket, POLLIN, 0};
        poll(&readable, 1, 2000);
    }
}

}  // namespace

// With a tracker's source open, its gaze takes the pointer's place while a
// sample is fresh, in the window and in the recording; once it is 100 ms
// old the pointer is the gaze again, and a click still ends it.
TEST_F(DeckTest, RecordingTakesTheTrackersGazeWhileItIsFresh) {
    headlessReset();
    headlessSetPollStep(1);
    int port = freeLoopbackPort(SOCK_DGRAM);
    GazeSource source;
    ASSERT_TRUE(parseGazeSource(("udp:" + std::to_string(port)).c_str(), &source));
    ASSERT_EQ(openLiveGaze(source, 100, headlessTime()), kLiveGazeReady) << liveGaze.problem;
    scripted = ScriptedTracker();
    std::string error;
    ASSERT_TRUE(openUdpLink(&scripted.link, "127.0.0.1", port, &error)) << error;
    scripted.due = {{50, "500 100"}, {120, "norm 0.75 0.25"}, {125, "not a sample"}};
    headlessMouseMove(10, 300, 200);
    headlessMouseMove(130, 310, 210);  // while the tracker's sample is fresh
    headlessLeftClick(300);
    headlessSetPollHook(sendDueDatagrams, nullptr);
    RecordedSession session;
    bool recorded = recordSlide({2, 1}, 800, 600, &session, &error);
    headlessSetPollHook(nullptr, nullptr);
    closeLink(&scripted.link);
    LiveGazeCounts counts = liveGazeCounts();
    closeLiveGaze();
    ASSERT_TRUE(recorded) << error;

    const std::vector<TrackSample>& s = session.track.samples;
    ASSERT_EQ(s.size(), 5u);
    const GazePoint expected[] = {{300, 200}, {500, 100}, {600, 150}, {310, 210}, {310, 210}};
    for (size_t i = 0; i < s.size(); ++i) {
        EXPECT_EQ(s[i].x, expected[i].x) << "sample " << i;
        EXPECT_EQ(s[i].y, expected[i].y) << "sample " << i;
    }
    EXPECT_EQ(session.trackerSamples, 2u);
    EXPECT_EQ(s[3].ms - s[2].ms, 100) << "the pointer takes over as the sample turns 100 ms old";
    // Within the engine's dead zone of the tracker's gaze, far from the pointer.
    EXPECT_LE(std::abs(scripted.windowAt100.x - 500), 2) << "the gaze window follows the tracker";
    EXPECT_LE(std::abs(scripted.windowAt100.y - 100), 2) << "the gaze window follows the tracker";
    EXPECT_EQ(counts.malformed, 1u);

    // A source that sends nothing: the pointer alone, and without it nothing.
    headlessReset();
    headlessSetPollStep(1);
    ASSERT_EQ(openLiveGaze(source, 100, headlessTime()), kLiveGazeReady);
    headlessLeftClick(100);
    recorded = recordSlide({2, 1}, 800, 600, &session, &error);
    closeLiveGaze();
    EXPECT_FALSE(recorded);
    EXPECT_NE(error.find("the pointer never moved over the window and the tracker sent no gaze"), std::string::npos)
        << error;
    headlessReset();
}
