/*
 * Gives each test a reset headless platform and a temporary working folder, with helpers for
 * stages, canvases, files and test names. SetUp takes the live GDI object counts right after the
 * reset, and expectOnlyCanvasesLive compares later counts with them. TearDown closes the
 * presentation before it resets the platform. Files written under a relative name land in the
 * temporary folder.
 */
#include "tests/support/fixture.h"

#include "tests/support/stage.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace fs = std::filesystem;

void PlatformTest::SetUp() {
    headlessReset();
    baseline = headlessObjectCounts();
    previousFolder = fs::current_path().string();
    std::string pattern = (fs::temp_directory_path() / "marvido-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder = pattern;
    fs::current_path(folder);
    resetPresentation();
}

void PlatformTest::TearDown() {
    closePresentation();
    resetPresentation();
    headlessReset();
    // The process leaves the folder before it is deleted, so its working folder never names a
    // removed one.
    fs::current_path(previousFolder);
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

void openStage(int width, int height) { ASSERT_NE(openHeadlessStage(width, height), nullptr); }

void closeStage() { closePresentation(); }

Surface& pixelsOf(Canvas canvas) {
    Surface* s = gdiBitmapSurface(canvas);
    if (!s) {
        ADD_FAILURE() << "not a bitmap";
        std::abort();
    }
    return *s;
}

void paintPattern(Canvas canvas, uint32_t tag) {
    Surface& s = pixelsOf(canvas);
    for (int y = 0; y < s.height; ++y)
        for (int x = 0; x < s.width; ++x) s.pixels[size_t(y) * s.stride + x] = patternPixel(x, y, tag);
}

int runProgram(std::function<void()> onPoll) {
    static std::function<void()>* current;
    current = &onPoll;
    // The lambda captures nothing and reaches onPoll through the static pointer, which is valid
    // only during this call; hence the hook is cleared before returning.
    headlessSetPollHook([](void*) { (*current)(); }, nullptr);
    int code = WinMain(nullptr, nullptr, nullptr, SW_SHOW);
    headlessSetPollHook(nullptr, nullptr);
    return code;
}

void writeBmp(const std::string& name, const RgbImage& image, BmpFormat format) {
    std::vector<uint8_t> bytes = encodeBmp(image, format);
    ASSERT_FALSE(bytes.empty()) << name;
    ASSERT_TRUE(writeFileBytes(name, bytes)) << name;
}

void writeText(const std::string& name, const std::string& text) {
    FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
}

std::string caseName(size_t index, const std::string& about) {
    std::string name = std::to_string(index) + "_";
    // For index 3, "a -- b!" grows to 3_a_b_ and loses its last underscore below, giving 3_a_b.
    for (char c : about) {
        if (name.size() >= 48) break;
        bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (plain) name += c;
        else if (name.back() != '_') name += '_';
    }
    if (name.back() == '_') name.pop_back();
    return name;
}

void expectOnlyCanvasesLive(const GdiObjectCounts& baseline) {
    GdiObjectCounts c = headlessObjectCounts();
    int canvases = (shell.canvasA != nullptr) + (shell.canvasB != nullptr) + (shell.canvasC != nullptr);
    EXPECT_EQ(c.deviceContexts, baseline.deviceContexts);
    // Each canvas the shell still holds accounts for one bitmap: three open canvases mean baseline
    // + 3.
    EXPECT_EQ(c.bitmaps, baseline.bitmaps + canvases);
    EXPECT_EQ(c.brushes, baseline.brushes);
    EXPECT_EQ(c.pens, baseline.pens);
}
