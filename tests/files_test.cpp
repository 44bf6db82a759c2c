// Finding and opening the deck's files: names that differ in case only, and
// files that are not regular, even when one takes a name at the moment it
// is opened.
#include "tests/support/fixture.h"

#include "platform/files.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using Files = PlatformTest;

// The FIFO the hook renames over `name` at the `atOpen`-th open of that name.
struct FifoSwap {
    std::string name;
    int atOpen;
    int opens;
    bool done;
};
FifoSwap fifoSwap;

void swapInFifo(const char* name) {
    if (fifoSwap.done || fifoSwap.name != name || ++fifoSwap.opens < fifoSwap.atOpen) return;
    // A rename is atomic: up to here the name is the regular file.
    fifoSwap.done = std::rename("swap.fifo", name) == 0;
}

// Runs `load` while a FIFO takes the place of the regular file `name` at its
// `atOpen`-th open. An open that waits for a writer is released after two
// seconds by opening the FIFO for writing: true when that was needed.
bool blocksOnAFifoSwappedIn(const std::string& name, int atOpen, const std::function<void()>& load) {
    EXPECT_EQ(mkfifo("swap.fifo", 0600), 0);
    fifoSwap = {name, atOpen, 0, false};
    setFileOpenHook(swapInFifo);
    std::mutex mutex;
    std::condition_variable finishedChanged;
    bool finished = false, released = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> lock(mutex);
        if (finishedChanged.wait_for(lock, std::chrono::seconds(2), [&] { return finished; })) return;
        released = true;
        // Succeeds once a reader waits in its open, which lets it return.
        for (int tries = 0; tries < 100; ++tries) {
            int fd = open(name.c_str(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    load();
    {
        std::lock_guard<std::mutex> lock(mutex);
        finished = true;
    }
    finishedChanged.notify_one();
    watchdog.join();
    setFileOpenHook(nullptr);
    EXPECT_TRUE(fifoSwap.done) << name << ": the FIFO was never put in place";
    return released;
}

}  // namespace

// The finding behind this: a recording checked to be a regular file and
// then opened by name froze the talk when a FIFO took the name in between.
TEST_F(Files, AFifoPutInPlaceAtTheOpenIsRefusedAtOnce) {
    openStage(64, 48);
    struct Case {
        const char* what;
        const char* name;
        int atOpen;
        std::function<void()> load;  // and checks that nothing was read
    };
    auto slide = [](const char* name, int replayMode) {
        headlessSetTime(10000);
        activateSlide("a.bmp", "b.bmp", "c.bmp", 5, 30, name, replayMode, 0);
    };
    const Case cases[] = {
        {"openRegularFile", "swap.asc", 1,
         [] {
             FileOpenStatus status;
             EXPECT_EQ(openRegularFile("swap.asc", &status), -1);
             EXPECT_EQ(status, kFileNotRegular);
         }},
        {"a bitmap", "swap.bmp", 1,
         [] { EXPECT_EQ(LoadImageA(nullptr, "swap.bmp", IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE), nullptr); }},
        {"a recording replayed once", "swap.asc", 1,
         [&] {
             slide("swap.asc", kReplayOnce);
             EXPECT_FALSE(recording.isOpen);
         }},
        {"a scanpath", "swap.asc", 1,
         [&] {
             slide("swap.asc", kReplayScanpath);
             EXPECT_FALSE(recording.isOpen);
             headlessSetTime(10001);
             frameTick(7, 8);
             EXPECT_EQ(gazeWindow.heldX, 7) << "the mouse takes over";
         }},
        {"a looping recording, swapped at its restart", "swap.asc", 2,
         [&] {
             slide("swap.asc", kReplayLoop);
             EXPECT_TRUE(recording.isOpen) << "still the regular file";
             headlessSetTime(10020);
             EXPECT_EQ(advanceReplay(), (GazePoint{-499, -499}));
             EXPECT_FALSE(recording.isOpen) << "the restart found the FIFO";
             headlessSetTime(10040);
             advanceReplay();
             EXPECT_FALSE(recording.isOpen);
         }},
    };
    for (const Case& c : cases) {
        if (std::string(c.name).ends_with(".bmp")) writeBmp(c.name, makeImage(8, 8, 0x123456));
        else writeText(c.name, "0 10 1 1 0 -1\n");
        EXPECT_FALSE(blocksOnAFifoSwappedIn(c.name, c.atOpen, c.load)) << c.what << ": waited for a writer";
        std::remove(c.name);
        if (recording.isOpen) closeRecording();
    }
    EXPECT_ONLY_CANVASES_LIVE();
}

TEST_F(Files, AMissingNameStandsForTheOneEntryThatMatchesApartFromCase) {
    writeText("Overview.BMP", "x");
    writeText("TITLE.asc", "x");
    writeText("exact.bmp", "x");
    writeText("EXACT.bmp", "x");
    writeText("Twice.bmp", "x");
    writeText("TWICE.bmp", "x");
    writeText("\xC3\x89t\xC3\xA9.bmp", "x");  // "Été.bmp"
    writeText("DANGLING.bmp", "x");
    ASSERT_EQ(symlink("nowhere", "dangling.bmp"), 0);
    ASSERT_EQ(mkdir("Sub", 0700), 0);
    writeText("Sub/Inner.Bmp", "x");
    const std::string absolute = folder + "/overview.bmp";
    struct Case {
        std::string name;
        FileNameMatch match;
        std::string found;  // for kFileNameOtherCase
    };
    const Case cases[] = {
        {"overview.bmp", kFileNameOtherCase, "Overview.BMP"},
        {"OVERVIEW.BMP", kFileNameOtherCase, "Overview.BMP"},
        {"Overview.BMP", kFileNameExact, ""},
        {"title.ASC", kFileNameOtherCase, "TITLE.asc"},
        {"./title.asc", kFileNameOtherCase, "./TITLE.asc"},
        {absolute, kFileNameOtherCase, folder + "/Overview.BMP"},
        {"Sub/inner.bmp", kFileNameOtherCase, "Sub/Inner.Bmp"},
        {"exact.bmp", kFileNameExact, ""},
        {"Exact.bmp", kFileNameSeveral, ""},
        {"twice.bmp", kFileNameSeveral, ""},
        {"dangling.bmp", kFileNameExact, ""},
        {"sub/Inner.Bmp", kFileNameMissing, ""},          // only the last part goes apart from case
        {"\xC3\xA9t\xC3\xA9.bmp", kFileNameMissing, ""},  // ASCII case only
        {"overview.bm", kFileNameMissing, ""},
        {"overview.bmpx", kFileNameMissing, ""},
        {"absent.bmp", kFileNameMissing, ""},
        {"nowhere/overview.bmp", kFileNameMissing, ""},
        {"", kFileNameMissing, ""},
        {"Sub/", kFileNameExact, ""},
    };
    for (const Case& c : cases) {
        char found[kMaxFilePath] = "untouched";
        EXPECT_EQ(findFileName(c.name.c_str(), found, sizeof found), c.match) << c.name;
        EXPECT_EQ(found, c.match == kFileNameOtherCase ? c.found : "untouched") << c.name;
    }
    // A match that does not fit the buffer is not half written.
    char small[8] = "short";
    EXPECT_EQ(findFileName("overview.bmp", small, sizeof small), kFileNameMissing);
    EXPECT_STREQ(small, "short");
}

TEST_F(Files, OpenRegularFileSaysWhyNot) {
    writeText("plain.asc", "1");
    writeText("Other.ASC", "2");
    writeText("twice.asc", "3");
    writeText("TWICE.ASC", "3");
    ASSERT_EQ(mkfifo("Fifo.asc", 0600), 0);
    ASSERT_EQ(mkdir("folder.asc", 0700), 0);
    writeText("locked.asc", "4");
    ASSERT_EQ(chmod("locked.asc", 0), 0);
    struct Case {
        const char* name;
        FileOpenStatus status;
        char first;  // the file's first byte, when it opens
    };
    const Case cases[] = {
        {"plain.asc", kFileOpened, '1'},
        {"other.asc", kFileOpened, '2'},
        {"Twice.asc", kFileAmbiguous, 0},
        {"absent.asc", kFileMissing, 0},
        {"", kFileMissing, 0},
        {"fifo.asc", kFileNotRegular, 0},
        {"folder.asc", kFileNotRegular, 0},
        {"FOLDER.asc", kFileNotRegular, 0},
        {"/dev/null", kFileNotRegular, 0},
        {"plain.asc/x", kFileUnreadable, 0},
        {"locked.asc", kFileUnreadable, 0},
    };
    for (const Case& c : cases) {
        if (c.status == kFileUnreadable && !std::strcmp(c.name, "locked.asc") && geteuid() == 0) continue;
        FileOpenStatus status = kFileOpened;
        FILE* f = openRegularStream(c.name, &status);
        EXPECT_EQ(status, c.status) << c.name;
        EXPECT_EQ(f != nullptr, c.status == kFileOpened) << c.name;
        if (!f) continue;
        EXPECT_EQ(std::fgetc(f), c.first) << c.name;
        std::fclose(f);
    }
}

// A deck copied from Windows: the presentation takes "Overview.BMP" for
// "overview.bmp" and "TITLE.ASC" for "title.asc", and neither of two
// candidates.
TEST_F(Files, ThePresentationReadsFilesNamedInAnotherCase) {
    openStage(64, 48);
    writeBmp("Image.BMP", makeImage(64, 48, 0x00A0B0));
    writeBmp("twice.bmp", makeImage(64, 48, 0x111111));
    writeBmp("TWICE.BMP", makeImage(64, 48, 0x222222));
    writeText("GAZE.ASC", "0 10 5 6 0 1000 7 8 0 -1");
    headlessSetTime(10000);
    activateSlide("image.bmp", "b.bmp", "Twice.bmp", 0, 30, "gaze.asc", kReplayOnce, 0);
    EXPECT_EQ(pixelsOf(shell.canvasA).pixels[0], 0x00A0B0u);
    EXPECT_EQ(pixelsOf(shell.canvasC).pixels[0], kWhitePixel) << "two candidates: neither";
    ASSERT_TRUE(recording.isOpen);
    headlessSetTime(10011);
    EXPECT_EQ(advanceReplay(), (GazePoint{5, 6}));
    EXPECT_ONLY_CANVASES_LIVE();
}
