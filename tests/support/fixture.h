// fixture.h - what the presentation's tests share: a fresh headless
// platform, presentation and working folder per test, a stage with the
// window and canvases, and image helpers.
#pragma once

#include "deck/bmp_writer/bmp_writer.h"
#include "engine/engine_internal.h"
#include "platform/headless.h"
#include "recording/recording.h"
#include "shell/shell.h"
#include "slides/slides.h"
#include "tests/support/pictures.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

// Every test starts from a fresh platform in an empty working folder of its
// own, which it may fill with bitmaps and recordings.
struct PlatformTest : ::testing::Test {
    std::string previousFolder;
    std::string folder;
    GdiObjectCounts baseline;  // objects other tests left behind
    void SetUp() override;
    void TearDown() override;
};

// The window, the screen geometry and the three white canvases, as the
// start-up leaves them, without the program's window procedure or loop.
void openStage(int width = 800, int height = 600);
// Ends what openStage made, or what a run of the program left.
void closeStage();

// A canvas's pixels.
Surface& pixelsOf(Canvas canvas);
// Fills a canvas with a pattern that differs at every pixel and from every
// other tag (patternPixel).
void paintPattern(Canvas canvas, uint32_t tag);

// Runs WinMain to its end on the headless backend; `onPoll` sees the start
// of every PeekMessageA. WinMain's result.
int runProgram(std::function<void()> onPoll);

// Writes a bitmap file in the working folder.
void writeBmp(const std::string& name, const RgbImage& image, BmpFormat format = kBmp24);
void writeText(const std::string& name, const std::string& text);

// Live GDI objects besides the shell's canvases: none, after every operation.
#define EXPECT_ONLY_CANVASES_LIVE() expectOnlyCanvasesLive(baseline)
void expectOnlyCanvasesLive(const GdiObjectCounts& baseline);

constexpr uint32_t kWhitePixel = 0xFFFFFF;

// A name for case `index` of a table, as a parameterised test's name: the
// index, then what the case is about with every run of other characters
// than letters and digits as one '_', cut to 48 characters.
std::string caseName(size_t index, const std::string& about);
