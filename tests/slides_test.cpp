// Canvases, image loading and slide activation.
#include "tests/support/fixture.h"

#include <cstring>
#include <sys/stat.h>

namespace {

struct SlidesTest : PlatformTest {
    void SetUp() override {
        PlatformTest::SetUp();
        openStage();
    }
};

uint32_t canvasPixel(Canvas canvas, int x, int y) {
    Surface& s = pixelsOf(canvas);
    return s.pixels[size_t(y) * s.stride + x];
}

}  // namespace

TEST_F(SlidesTest, CanvasesAreScreenSizedAndWhite) {
    for (Canvas c : {shell.canvasA, shell.canvasB, shell.canvasC}) {
        Surface& s = pixelsOf(c);
        ASSERT_EQ(s.width, 800);
        ASSERT_EQ(s.height, 600);
        for (int y = 0; y < 600; ++y)
            for (int x = 0; x < 800; ++x) ASSERT_EQ(s.pixels[size_t(y) * s.stride + x], kWhitePixel);
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

// Where a loaded image lands in its canvas, and what it leaves alone.
TEST_F(SlidesTest, ImagesLoadAtNaturalSizeOverWhatWasThere) {
    struct Case {
        const char* what;
        int width, height;
        int left, top;  // where the image's top-left lands
    };
    const Case cases[] = {
        {"smaller than the screen: top-left corner", 300, 200, 0, 0},
        {"exactly 100 high: not centred", 50, 100, 0, 0},
        {"less than 100 high: centred on the point", 41, 99, -20, -49},
        {"less than 100 high however wide: centred", 300, 60, -150, -30},
        {"tiny", 1, 1, 0, 0},
        {"larger than the screen: cut", 1000, 700, 0, 0},
    };
    uint32_t tag = 10;
    for (const Case& c : cases) {
        paintPattern(shell.canvasA, 99);  // an earlier slide's image
        writeBmp("image.bmp", patternImage(c.width, c.height, tag));
        loadCanvasImage(shell.canvasA, "image.bmp", 0, 0);
        for (int y = 0; y < 600; y += 3)
            for (int x = 0; x < 800; x += 3) {
                int ix = x - c.left, iy = y - c.top;
                bool covered = ix >= 0 && iy >= 0 && ix < c.width && iy < c.height;
                ASSERT_EQ(canvasPixel(shell.canvasA, x, y),
                          covered ? patternPixel(ix, iy, tag) : patternPixel(x, y, 99))
                    << c.what << " at (" << x << ", " << y << ")";
            }
        EXPECT_ONLY_CANVASES_LIVE();
        ++tag;
    }
}

// A picture that does not load (missing, cut short, not a bitmap, not a
// file) makes its canvas white: nothing of an earlier slide stays there. No
// name at all keeps the canvas.
TEST_F(SlidesTest, AnImageThatDoesNotLoadMakesTheCanvasWhite) {
    writeText("broken.bmp", "BM this is not a bitmap");
    std::vector<uint8_t> whole = encodeBmp(patternImage(800, 600, 4), kBmp24);
    writeText("cut.bmp", std::string(whole.begin(), whole.begin() + long(whole.size() / 2)));
    ASSERT_EQ(mkdir("folder.bmp", 0700), 0);
    for (const char* name : {"missing.bmp", "broken.bmp", "cut.bmp", "folder.bmp"}) {
        paintPattern(shell.canvasB, 5);
        EXPECT_FALSE(loadCanvasImage(shell.canvasB, name, 0, 0)) << name;
        for (int y = 0; y < 600; y += 2)
            for (int x = 0; x < 800; x += 2) ASSERT_EQ(canvasPixel(shell.canvasB, x, y), kWhitePixel) << name;
    }
    paintPattern(shell.canvasB, 5);
    EXPECT_TRUE(loadCanvasImage(shell.canvasB, "", 0, 0));
    EXPECT_EQ(canvasPixel(shell.canvasB, 7, 9), patternPixel(7, 9, 5)) << "no name: the canvas keeps what it holds";
    EXPECT_ONLY_CANVASES_LIVE();
}

// The slide after one with a picture: where its own picture is missing the
// screen shows white, with the window over it as usual.
TEST_F(SlidesTest, AMissingPictureShowsWhiteNotThePreviousSlide) {
    writeBmp("a.bmp", patternImage(800, 600, 1));
    writeBmp("c.bmp", patternImage(800, 600, 3));
    activateSlide("a.bmp", "", "c.bmp", 5, 30, "", 0, 0);
    updateGazeWindow(400, 300, kPhaseA);
    ASSERT_EQ(headlessPixel(10, 10), patternPixel(10, 10, 3));
    activateSlide("a.bmp", "", "gone.bmp", 5, 30, "", 0, 0);
    updateGazeWindow(400, 300, kPhaseA);
    EXPECT_EQ(headlessPixel(10, 10), kWhitePixel);
    EXPECT_EQ(headlessPixel(799, 599), kWhitePixel);
    EXPECT_EQ(headlessPixel(400, 300), patternPixel(400, 300, 1)) << "the window shows image A";
}

// While the program asks for it, each picture a slide shows that does not
// load is said once on stderr, with the slide; pictures the slide does not
// show are not.
TEST_F(SlidesTest, APictureThatDoesNotLoadIsSaidOnceWithItsSlide) {
    writeBmp("a.bmp", patternImage(800, 600, 1));
    writeText("broken.bmp", "BM");
    struct Case {
        int section, slide;
        const char *a, *b, *c;
        int mode, window;
        const char* said;
    };
    const Case cases[] = {
        {2, 4, "a.bmp", "b.bmp", "gone.bmp", 5, 30, "marvido: slide 2.4: gone.bmp is not there; it shows white\n"},
        {2, 5, "a.bmp", "b.bmp", "gone.bmp", 5, 30, ""},
        {3, 1, "broken.bmp", "b.bmp", "a.bmp", 5, 0, ""},
        {3, 2, "a.bmp", "b.bmp", "a.bmp", 6, 30, "marvido: slide 3.2: b.bmp is not there; it shows white\n"},
        {3, 3, "broken.bmp", "", "a.bmp", 4, 0,
         "marvido: slide 3.3: broken.bmp is not a bitmap this program reads; it shows white\n"},
        {3, 4, "a.bmp", "", "new\x01.bmp", 4, 30, "marvido: slide 3.4: new\\x01.bmp is not there; it shows white\n"},
    };
    reportUnloadablePictures(true);
    for (const Case& c : cases) {
        currentSection = c.section;
        currentSlide = c.slide;
        testing::internal::CaptureStderr();
        activateSlide(c.a, c.b, c.c, c.mode, c.window, "", 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.said) << c.section << "." << c.slide;
    }
    resetPictureReports();
    testing::internal::CaptureStderr();
    activateSlide("a.bmp", "b.bmp", "gone.bmp", 5, 30, "", 0, 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "off again after the reset";
}

TEST_F(SlidesTest, FillWindowPaintsTheWholeWindowAndNothingWithoutOne) {
    fillWindow(0xFFFFFF);
    for (auto [x, y] : {std::pair{0, 0}, {799, 0}, {0, 599}, {799, 599}, {400, 300}})
        EXPECT_EQ(headlessPixel(x, y), kWhitePixel);
    headlessTraceStart();
    fillWindow(0xFFFFFF);
    headlessTraceStop();
    ASSERT_EQ(headlessTrace().size(), 1u);
    EXPECT_EQ(headlessTrace()[0].requested.right, 801) << "one pixel more each way, clipped";
    EXPECT_EQ(headlessTrace()[0].clipped.right, 800);

    SendMessageA(shell.mainWindow, WM_CLOSE, 0, 0);
    headlessScreen()->pixels[0] = 0x123456;
    fillWindow(0xFFFFFF);
    EXPECT_EQ(headlessPixel(0, 0), 0x123456u) << "a window that is gone is not painted";
    shell.mainWindow = nullptr;
    fillWindow(0xFFFFFF);
    EXPECT_EQ(headlessPixel(0, 0), 0x123456u);
    EXPECT_ONLY_CANVASES_LIVE();
}

// Activation whitens the screen, loads the files of the canvases the slide
// shows and configures the window, drawing nothing of the new slide until
// the next update.
TEST_F(SlidesTest, ActivationLoadsConfiguresAndShowsWhiteUntilTheFirstUpdate) {
    writeBmp("a.bmp", patternImage(800, 600, 1));
    writeBmp("b.bmp", patternImage(800, 600, 2));
    writeBmp("c.bmp", patternImage(800, 600, 3));
    paintPattern(shell.canvasA, 77);
    headlessSetTime(5000);
    headlessTraceStart();
    activateSlide("a.bmp", "b.bmp", "c.bmp", 5, 30, "", 0, 0);
    headlessTraceStop();
    ASSERT_EQ(headlessTrace().size(), 1u) << "only the white fill";
    EXPECT_EQ(headlessPixel(400, 300), kWhitePixel);
    EXPECT_EQ(canvasPixel(shell.canvasA, 10, 10), patternPixel(10, 10, 1));
    EXPECT_EQ(canvasPixel(shell.canvasC, 10, 10), patternPixel(10, 10, 3));
    EXPECT_EQ(activeSlide.mode, 5);
    EXPECT_EQ(activeSlide.replayMode, 0);
    EXPECT_STREQ(activeSlide.recordingName, "");
    EXPECT_FALSE(recording.isOpen);
    EXPECT_EQ(flicker.phase, kPhaseA);
    EXPECT_EQ(flicker.phaseDeadline, 1000u);
    EXPECT_EQ(flicker.slideStartTime, 5000u);
    EXPECT_EQ(gazeWindow.width, 30);
    EXPECT_EQ(gazeWindow.drawState, kNeedsBackground);
    EXPECT_ONLY_CANVASES_LIVE();
}

// A slide loads only the canvases it shows: outside its window always,
// inside it when it has one, canvas B when it flickers. The others wait for
// a slide that shows them.
TEST_F(SlidesTest, ASlideLoadsTheCanvasesItShows) {
    writeBmp("a.bmp", patternImage(800, 600, 1));
    writeBmp("b.bmp", patternImage(800, 600, 2));
    writeBmp("c.bmp", patternImage(800, 600, 3));
    struct Case {
        int mode, windowSize;
        bool a, b, c;
    };
    const Case cases[] = {
        {5, 30, true, false, true}, {5, 0, false, false, true}, {4, 30, true, false, true}, {4, 0, true, false, false},
        {7, 30, true, true, true},  {7, 0, false, false, true}, {6, 30, true, true, true},  {6, 0, true, true, false},
    };
    for (const Case& c : cases) {
        for (Canvas canvas : {shell.canvasA, shell.canvasB, shell.canvasC}) paintPattern(canvas, 9);
        forgetWaitingLoads();
        activateSlide("a.bmp", "b.bmp", "c.bmp", c.mode, c.windowSize, "", 0, 0);
        const bool loaded[3] = {c.a, c.b, c.c};
        const Canvas canvases[3] = {shell.canvasA, shell.canvasB, shell.canvasC};
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(canvasPixel(canvases[k], 10, 10), patternPixel(10, 10, loaded[k] ? uint32_t(k + 1) : 9u))
                << "mode " << c.mode << ", window " << c.windowSize << ", canvas " << char('A' + k);
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

// What a canvas shows once a slide shows it is what loading every slide's
// image in turn would have left: images smaller than the screen leave the
// earlier ones in view, more of them than the list holds included; one that
// covers the screen hides them.
TEST_F(SlidesTest, WaitingLoadsShowAsIfMadeInTurn) {
    const struct {
        int width, height;
    } sizes[] = {{800, 600}, {700, 500}, {600, 400}, {500, 300}, {400, 200}, {300, 150}, {200, 120}, {100, 100}};
    // The names written in place: GCC 12 at -O3 takes "b" + a string for an
    // overlapping copy.
    char names[8][8] = {};
    for (int i = 0; i < 8; ++i) {
        std::memcpy(names[i], "b0.bmp", 7);
        names[i][1] = char('0' + i);
        writeBmp(names[i], patternImage(sizes[i].width, sizes[i].height, uint32_t(20 + i)));
    }
    writeBmp("a.bmp", patternImage(800, 600, 1));
    auto expectInTurn = [&](int first, int last, const char* what) {
        for (int y = 0; y < 600; y += 7)
            for (int x = 0; x < 800; x += 7) {
                uint32_t want = kWhitePixel;
                for (int i = first; i <= last; ++i)
                    if (x < sizes[i].width && y < sizes[i].height) want = patternPixel(x, y, uint32_t(20 + i));
                ASSERT_EQ(canvasPixel(shell.canvasB, x, y), want) << what << " at (" << x << ", " << y << ")";
            }
    };
    // Seven slides without flicker, then one that flickers.
    for (int i = 0; i < 7; ++i) activateSlide("a.bmp", names[i], "a.bmp", 5, 30, "", 0, 0);
    activateSlide("a.bmp", "b7.bmp", "a.bmp", 7, 30, "", 0, 0);
    expectInTurn(0, 7, "eight smaller and smaller images");
    // One that covers the screen waits, then a smaller one is shown over it.
    activateSlide("a.bmp", "b0.bmp", "a.bmp", 5, 30, "", 0, 0);
    activateSlide("a.bmp", "b1.bmp", "a.bmp", 5, 30, "", 0, 0);
    activateSlide("a.bmp", "b5.bmp", "a.bmp", 7, 30, "", 0, 0);
    for (int y = 0; y < 600; y += 7)
        for (int x = 0; x < 800; x += 7) {
            uint32_t want = x < 300 && y < 150   ? patternPixel(x, y, 25)
                            : x < 700 && y < 500 ? patternPixel(x, y, 21)
                                                 : patternPixel(x, y, 20);
            ASSERT_EQ(canvasPixel(shell.canvasB, x, y), want) << "at (" << x << ", " << y << ")";
        }
    // A missing picture shows white, whatever waited before it; one that
    // waits and is missing whitens what waited before it.
    activateSlide("a.bmp", "b6.bmp", "a.bmp", 5, 30, "", 0, 0);
    activateSlide("a.bmp", "missing.bmp", "a.bmp", 7, 30, "", 0, 0);
    EXPECT_EQ(canvasPixel(shell.canvasB, 10, 10), kWhitePixel);
    EXPECT_EQ(canvasPixel(shell.canvasB, 799, 599), kWhitePixel);
    activateSlide("a.bmp", "b0.bmp", "a.bmp", 5, 30, "", 0, 0);
    activateSlide("a.bmp", "missing.bmp", "a.bmp", 5, 30, "", 0, 0);
    activateSlide("a.bmp", "b6.bmp", "a.bmp", 7, 30, "", 0, 0);
    EXPECT_EQ(canvasPixel(shell.canvasB, 10, 10), patternPixel(10, 10, 26));
    EXPECT_EQ(canvasPixel(shell.canvasB, 799, 599), kWhitePixel);
    EXPECT_ONLY_CANVASES_LIVE();
}

// A scanpath slide shows at once the outside canvas of the phase last drawn:
// after a flickering slide's second image, canvas B, which that slide's own
// image B must already be in.
TEST_F(SlidesTest, AScanpathSlideAfterAFlickerShowsCanvasBLoaded) {
    writeBmp("a.bmp", patternImage(800, 600, 1));
    writeBmp("b1.bmp", patternImage(800, 600, 2));
    writeBmp("b2.bmp", patternImage(800, 600, 3));
    writeText("path.asc", "0 0\n10 10 0 -1\n");
    activateSlide("a.bmp", "b1.bmp", "a.bmp", 6, 30, "", 0, 0);
    updateGazeWindow(400, 300, kPhaseB);
    EXPECT_EQ(headlessPixel(10, 10), patternPixel(10, 10, 2));
    activateSlide("a.bmp", "b2.bmp", "a.bmp", 4, 30, "path.asc", kReplayScanpath, 0);
    EXPECT_EQ(headlessPixel(10, 10), patternPixel(10, 10, 3));
    closeRecording();
    EXPECT_ONLY_CANVASES_LIVE();
}

// Mode 5 shows image A inside over image C; mode 4 image C inside over A.
// Without flicker image B is never shown.
TEST_F(SlidesTest, ModeChoosesInsideAndOutside) {
    writeBmp("a.bmp", patternImage(800, 600, 1));
    writeBmp("b.bmp", patternImage(800, 600, 2));
    writeBmp("c.bmp", patternImage(800, 600, 3));
    struct Case {
        int mode;
        uint32_t inside, outside;
        Canvas scanpath;
    };
    const Case cases[] = {
        {5, 1, 3, shell.canvasC}, {4, 3, 1, shell.canvasA}, {7, 1, 3, shell.canvasC}, {6, 3, 1, shell.canvasA}};
    for (const Case& c : cases) {
        activateSlide("a.bmp", "b.bmp", "c.bmp", c.mode, 30, "", 0, 0);
        EXPECT_EQ(activeSlide.scanpathCanvas, c.scanpath) << c.mode;
        for (int tick = 0; tick < 3; ++tick) updateGazeWindow(200 + 10 * tick, 150, kPhaseA);
        int left = 200 + 20 - 2 - 15, top = 150 - 15;
        for (int y = top - 5; y < top + 35; ++y)
            for (int x = left - 5; x < left + 35; ++x) {
                bool in = insideEllipse(30, 30, x - left, y - top);
                ASSERT_EQ(headlessPixel(x, y), patternPixel(x, y, in ? c.inside : c.outside))
                    << "mode " << c.mode << " at (" << x << ", " << y << ")";
            }
        EXPECT_ONLY_CANVASES_LIVE();
    }
}

TEST_F(SlidesTest, RecordingNamesAreCopiedForEverySlide) {
    activateSlide("a.bmp", "b.bmp", "c.bmp", 5, 30, "some.asc", 0, 0);
    EXPECT_STREQ(activeSlide.recordingName, "some.asc");
    EXPECT_FALSE(recording.isOpen) << "replay mode 0 opens no recording";
    std::string tooLong(kRecordingNameSize, 'x');
    activateSlide("a.bmp", "b.bmp", "c.bmp", 5, 30, tooLong.c_str(), 1, 0);
    EXPECT_STREQ(activeSlide.recordingName, "") << "a name that does not fit is not cut to another";
    EXPECT_FALSE(recording.isOpen);
    std::string longest(kRecordingNameSize - 1, 'y');
    activateSlide("a.bmp", "b.bmp", "c.bmp", 5, 30, longest.c_str(), 0, 0);
    EXPECT_EQ(std::string(activeSlide.recordingName), longest);
}
