// The deck tool under the limits a shell sets (ulimit in the child's shell,
// which is setrlimit): a file size limit, an address space too small for
// the work, and output names as long as the folder takes.
#include "tests/support/bmp_reader.h"
#include "tests/support/deck_fixture.h"

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// The tool itself needs about 60 MB of address space; every case below
// needs far more than this for its work.
const std::string kMemoryLimit = "ulimit -v 250000; ";

// A sparse file of that many bytes after `head`: no disk space taken.
void writeSparse(const std::string& path, const std::string& head, uintmax_t size) {
    writeFile(path, head);
    fs::resize_file(path, size);
}

std::string le16(uint32_t v) { return {char(v), char(v >> 8)}; }
std::string le32(uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// The headers of a 32-bit bitmap of 16384 x 16384 black pixels: with its
// pixels, a file of 1 GiB.
std::string largestBitmapHeader() {
    return "BM" + le32(54 + (1u << 30)) + le32(0) + le32(54) + le32(40) + le32(16384) + le32(16384) + le16(1) +
           le16(32) + std::string(24, '\0');
}

std::vector<std::string> temporaries(const std::string& folder) {
    std::vector<std::string> left;
    for (const std::string& name : folderNames(folder))
        if (name.rfind(".marvido-", 0) == 0) left.push_back(name);
    return left;
}

}  // namespace

// Over the file size limit a write fails with its error, status 1, and
// leaves no temporary file and an older file as it was: the tool is not
// ended by SIGXFSZ (status 153 from the shell) midway.
TEST_F(DeckTest, WritesOverTheFileSizeLimitFailWithTheirError) {
    copyDeck(demoDeck(), scratch + "/deck");
    writeFile(scratch + "/export.tsv", "time\tx\ty\n");
    for (int i = 0; i < 20000; ++i)
        std::ofstream(scratch + "/export.tsv", std::ios::app)
            << i * 4 << "\t" << 100 + i % 600 << "\t" << 100 + i % 400 << "\n";
    struct Case {
        const char* command;
        const char* out;  // "" for make, which writes a folder
    };
    const Case cases[] = {
        {"picture deck/cm1_fg.bmp out.bmp", "out.bmp"},
        {"shot 0.1 --deck deck out.png", "out.png"},
        {"overview out.bmp", "out.bmp"},
        {"gaze export.tsv out.asc", "out.asc"},
        {"make made", ""},
    };
    // 40 blocks of 512 bytes: smaller than any of these outputs.
    const std::string limited = "ulimit -f 40; cd " + scratch + " && ";
    for (const Case& c : cases) {
        if (*c.out) writeFile(scratch + "/" + c.out, "older");
        DeckRun run = deck(c.command, limited);
        EXPECT_EQ(run.status, 1) << c.command << "\n" << run.output;
        EXPECT_NE(run.output.find("File too large"), std::string::npos) << c.command << "\n" << run.output;
        EXPECT_EQ(temporaries(scratch), std::vector<std::string>()) << c.command;
        if (*c.out) {
            EXPECT_EQ(readFile(scratch + "/" + c.out), "older") << c.command;
            fs::remove(scratch + "/" + c.out);
        } else {
            EXPECT_EQ(temporaries(scratch + "/made"), std::vector<std::string>()) << c.command;
        }
    }
}

// Work that needs more memory than there is ends with "out of memory" and
// status 1, whether an allocation throws or a file cannot be held, and
// nothing is written: no abort (134), and no file blamed for it.
TEST_F(DeckTest, RunningOutOfMemoryIsSaidAndWritesNothing) {
    copyDeck(demoDeck(), scratch + "/deck");
    writeFile(scratch + "/red.gif",
              std::string("GIF89a\x01\0\x01\0\x80\0\0\xFF\0\0\0\0\0,\0\0\0\0\x01\0\x01\0\0\x02\x02"
                          "D\x01\0;",
                          35));
    // 700 MB of an export, under the 1 GiB the command reads.
    writeSparse(scratch + "/big.tsv", "time\tx\ty\n", 700000000);
    // A bitmap the talk can show (16384 x 16384 at 32 bits), in the deck.
    writeSparse(scratch + "/deck/sky.bmp", largestBitmapHeader(), 54 + (uintmax_t(1) << 30));
    struct Case {
        const char* command;
        const char* says;
    };
    const Case cases[] = {
        {"picture red.gif out.bmp --size 16384x16384", "marvido-deck picture: out of memory"},
        {"overview out.bmp --size 7680x4320", "marvido-deck overview: out of memory"},
        {"shot 0.1 --deck deck --size 8192x8192 out.png", "marvido-deck shot: out of memory"},
        {"gaze big.tsv out.asc", "marvido-deck gaze: big.tsv cannot be read: out of memory for its 700 MB"},
        {"check deck", "sky.bmp cannot be read: out of memory for its 1.1 GB"},
    };
    std::vector<std::string> before = folderNames(scratch);
    for (const Case& c : cases) {
        DeckRun run = deck(c.command, kMemoryLimit + "cd " + scratch + " && ");
        EXPECT_EQ(run.status, 1) << c.command << "\n" << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.command << "\n" << run.output;
        EXPECT_EQ(folderNames(scratch), before) << c.command << ": a file was written";
    }
}

// An output's name may be as long as the folder takes (255 bytes here): the
// temporary file it is written through has a short name of its own. One
// longer is refused before any work, with why.
TEST_F(DeckTest, OutputNamesAsLongAsTheFolderTakesAreWritten) {
    writeFile(scratch + "/export.tsv", "time\tx\ty\n0\t100\t100\n4\t110\t100\n");
    std::string longest = std::string(251, 'n') + ".bmp", over = std::string(252, 'n') + ".bmp";
    for (const std::string& command :
         {"picture " + demoDeck() + "/red.bmp" + " " + longest, "gaze export.tsv " + longest}) {
        DeckRun run = deck(command, "cd " + scratch + " && ");
        EXPECT_EQ(run.status, 0) << command << "\n" << run.output;
        EXPECT_TRUE(fs::exists(scratch + "/" + longest)) << command;
        fs::remove(scratch + "/" + longest);
    }
    std::vector<std::string> before = folderNames(scratch);
    DeckRun run = deck("picture " + demoDeck() + "/red.bmp" + " " + over, "cd " + scratch + " && ");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("the name is 256 bytes long, more than the 255 a name may have in ."), std::string::npos)
        << run.output;
    EXPECT_EQ(folderNames(scratch), before);
}
