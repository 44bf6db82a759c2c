// main.cpp - marvido-deck: makes the demo deck, checks a deck before a talk,
// renders what a slide shows with the program's own code, and the commands
// that author a talk (slides, picture, record, gaze).
#include "deck/demo/demo.h"
#include "deck/lib/command.h"
#include "deck/lib/commands.h"
#include "deck/lib/make_deck.h"
#include "deck/lib/render.h"
#include "deck/lib/write_file.h"

#include "platform/core.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "recording/recording.h"
#include "shell/shell.h"
#include "slides/slides.h"
#include "slides/talk.h"

#include <stb_image_write.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The default screen, "800x600": the demo deck's size.
std::string deckSize() { return std::to_string(demo::kDeckWidth) + "x" + std::to_string(demo::kDeckHeight); }

// What the built-in talk names and the demo deck holds.
struct FileCounts {
    size_t bitmaps, recordings;
};
FileCounts talkFileCounts() {
    std::vector<NamedFile> bitmaps, recordings;
    filesOfTheTalk(&bitmaps, &recordings);
    return {bitmaps.size(), recordings.size()};
}

std::string usageText() {
    FileCounts n = talkFileCounts();
    return "marvido-deck - make, check and preview the folder of images and recordings a talk runs in,\n"
           "and make its pictures and recordings\n"
           "\n"
           "Usage:\n"
           "  marvido-deck slides [--toml]       what each slide shows, its bitmaps by role and its gaze;\n"
           "                                     with --toml the talk as a talk file (talk.toml)\n"
           "  marvido-deck make DIR [--force]    write the demo deck (" +
           std::to_string(n.bitmaps) + " bitmaps, " + std::to_string(n.recordings) +
           " recordings, talk.toml) into DIR\n"
           "  marvido-deck picture IN OUT.bmp    a PNG, JPEG, ... as a bitmap of the deck's size, sharp or\n"
           "                                     degraded (--blur, --gray, --mosaic, --contrast)\n"
           "  marvido-deck record SLIDE OUT.asc  record the pointer's path over a slide as a gaze recording\n"
           "  marvido-deck gaze IN OUT.asc       an eye tracker's CSV or TSV export as a gaze recording\n"
           "  marvido-deck overview OUT.bmp      the overview slide's picture: the menu of the talk's sections\n"
           "  marvido-deck check [DIR]           check that DIR (default: this folder) holds the whole talk\n"
           "  marvido-deck shot SLIDE OUT.png    render what a slide shows, as a PNG picture\n"
           "\n"
           "Slides are numbered SECTION.SLIDE: 1.9 is slide 9 of section 1; section 0 holds the\n"
           "title (0.1) and the overview (0.2), sections 1 to " +
           std::to_string(talkSectionCount() - 1) +
           " are the talk.\n"
           "A talk.toml in the deck's folder replaces the built-in talk; the commands that\n"
           "take a deck's folder (slides, record, gaze --slide, check, shot, overview)\n"
           "follow it.\n"
           "Run 'marvido-deck COMMAND --help' for the options of a command.\n";
}

std::string makeHelp() {
    FileCounts n = talkFileCounts();
    return "Usage: marvido-deck make DIR [--force]\n"
           "\n"
           "Writes every file the talk names into DIR (created if needed): the " +
           std::to_string(n.bitmaps) + "\nbitmaps, " + std::to_string(demo::kDeckWidth) + " x " +
           std::to_string(demo::kDeckHeight) + " pixels, and the " + std::to_string(n.recordings) +
           " gaze recordings, and the talk as a talk file,\n"
           "talk.toml: the built-in talk with each slide's description as its note, the\n"
           "template for a talk of one's own. The same version always writes the same\n"
           "bytes. Each file is written whole or not at all.\n"
           "\n"
           "  --force   replace the deck's files that DIR holds already (without it, a\n"
           "            folder that holds any of them is left alone); a file that is a\n"
           "            link is replaced by a file, and what it points to is kept\n";
}

std::string checkHelp() {
    return "Usage: marvido-deck check [DIR] [--size WxH] [--display WxH]\n"
           "\n"
           "Reads every file the talk names from DIR (default: the current folder) the\n"
           "way the presentation reads it, and reports each missing file, each file it\n"
           "cannot read (and why), each bitmap the presentation could not show, each\n"
           "bitmap that does not fit the screen (with the memory a large one takes to\n"
           "load) and each recording that cannot be replayed to its end, with the slides\n"
           "that use it and what to do about it. Notes (a top-down bitmap, a display of\n"
           "another size) do not count as problems.\n"
           "\n"
           "The talk is that of DIR/talk.toml when DIR holds one, else the built-in talk,\n"
           "as the presentation takes it. A talk file the presentation would refuse (it\n"
           "then does not start) is reported with the place and the problem of each\n"
           "mistake; its files are checked once it is right.\n"
           "Exit status 0 when the deck is whole, 1 when not.\n"
           "\n"
           "  --size WxH      the screen the talk is drawn on (default: the size of the\n"
           "                  overview slide's picture, as the talk takes it; else the\n"
           "                  display's size when --display is given; else " +
           deckSize() +
           ")\n"
           "  --display WxH   the display the talk will be shown on: a note says when\n"
           "                  the deck's size differs from it (tools/talk.sh gives it)\n";
}

std::string shotHelp() {
    return "Usage: marvido-deck shot SECTION.SLIDE [options] OUT.png\n"
           "\n"
           "Shows the slide with the presentation's own code on a screen in memory and\n"
           "writes what the screen shows as a PNG picture. The images are read from\n"
           "the current folder (or --deck DIR), and so is the talk: that of its\n"
           "talk.toml when it has one, else the built-in talk. Slides are numbered as\n"
           "in the talk: 0.1 is the title slide, 0.2 the overview, 1.1 the first slide\n"
           "of section 1.\n"
           "When a file the slide shows is missing or cannot be read, nothing is\n"
           "written and the exit status is 1.\n"
           "\n"
           "  --gaze X,Y      where the mouse pointer is (default: the screen's centre);\n"
           "                  slides that replay a recording take their gaze from it\n"
           "  --at MS         milliseconds after the slide was shown (default 500)\n"
           "  --size WxH      size of the screen (default: the size of the deck's overview\n"
           "                  picture, as the talk takes it, else " +
           deckSize() +
           ")\n"
           "  --deck DIR      folder of the talk's files (default: the current folder)\n"
           "  --highlight     on the overview slide: as during the section highlight that\n"
           "                  a left press at the gaze's height starts\n";
}

// ---- check ------------------------------------------------------------------------

// Says so when the presentation reads a file of the talk under a name that
// differs from the talk's in case only.
void noteOtherCase(const std::string& folder, const NamedFile& file) {
    char found[kMaxFilePath];
    if (findFileName((fs::path(folder) / file.name).string().c_str(), found, sizeof found) != kFileNameOtherCase)
        return;
    std::printf("  %s stands for %s: the names differ in case only (%s)\n",
                printable(fs::path(found).filename().string()).c_str(), printable(file.name).c_str(),
                slideList(file.slides).c_str());
}

// The kind of picture a file's first bytes announce, or "".
std::string pictureKind(const uint8_t* data, size_t size) {
    auto starts = [&](const char* magic, size_t n, size_t at = 0) {
        return size >= at + n && std::memcmp(data + at, magic, n) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return "a PNG picture";
    if (starts("\xFF\xD8\xFF", 3)) return "a JPEG picture";
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return "a GIF picture";
    if (starts("II*\0", 4) || starts("MM\0*", 4)) return "a TIFF picture";
    if (starts("RIFF", 4) && starts("WEBP", 4, 8)) return "a WebP picture";
    return "";
}

// Bytes LoadImageA holds at once for a bitmap: the file, the decoder's
// surface, our pixels and, for 24 and 32 bits, the decoder's conversion.
uint64_t loadPeakBytes(uint64_t fileSize, const BmpHeader& h) {
    uint64_t rows = uint64_t(h.height < 0 ? -int64_t(h.height) : h.height);
    uint64_t pixels = uint64_t(h.width) * rows;
    uint64_t surface = pixels * uint64_t(h.bitCount <= 8 ? 1 : h.bitCount / 8);
    uint64_t converted = h.bitCount >= 24 ? 4 * pixels : 0;
    return fileSize + surface + 4 * pixels + converted;
}

// Above this a bitmap's load is worth saying: it is paid at every slide
// change that shows the bitmap.
constexpr uint64_t kCostlyLoadBytes = 200000000;

// In decimal units, as file managers show sizes.
std::string megabytes(uint64_t bytes) {
    char text[32];
    if (bytes >= 1000000000) std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    else std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / 1e6);
    return text;
}

struct BitmapCheck {
    std::string folder, name;
    int screenWidth, screenHeight;
};

// What is wrong with a bitmap for a screen of the given size, or "". `note`
// receives what is worth knowing but works in the talk.
std::string bitmapProblem(const BitmapCheck& c, std::string* note) {
    std::string path = (fs::path(c.folder) / c.name).string();
    std::string runHere = pathIn(c.folder, c.name);
    std::string sizeOption = c.screenWidth == demo::kDeckWidth && c.screenHeight == demo::kDeckHeight
                                 ? ""
                                 : " --size " + std::to_string(c.screenWidth) + "x" + std::to_string(c.screenHeight);
    std::string convert = "marvido-deck picture " + runHere + " " + runHere + sizeOption;
    if (std::string p = fileProblem(path); !p.empty()) return p;
    uint8_t* data;
    size_t size;
    if (!readWholeFile(path.c_str(), kMaxBmpFile, &data, &size))
        return "cannot be read: the file cannot be opened or is larger than the " + megabytes(kMaxBmpFile) +
               " a bitmap may have";
    std::string kind = pictureKind(data, size);
    if (!kind.empty()) {
        delete[] data;
        return "is " + kind + ", not a BMP: " + convert + " converts it";
    }
    BmpHeader header = {};
    BmpStatus headerStatus = bmpCheckHeader(data, size, &header);
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    BmpStatus status = bmpDecode(data, size, &pixels, &width, &height);
    delete[] data;
    delete[] pixels;
    if (status != kBmpOk) return std::string("cannot be shown: ") + bmpStatusText(status);
    if (headerStatus == kBmpOk && header.height < 0)
        *note = "is stored top-down: the Windows build under Wine shows it black; " + convert + " stores it bottom-up";
    if (height < kCentredBelowHeight)
        return "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels: images less than " +
               std::to_string(kCentredBelowHeight) +
               " pixels high are centred on the screen's top-left corner, so only "
               "their lower right quarter shows";
    if (width != c.screenWidth || height != c.screenHeight) {
        std::string what = "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, the screen " +
                           std::to_string(c.screenWidth) + " x " + std::to_string(c.screenHeight) + ": ";
        uint64_t peak = loadPeakBytes(size, header);
        if (width >= c.screenWidth && height >= c.screenHeight) {
            what += "it is cut at the right and bottom";
            if (peak >= kCostlyLoadBytes)
                what += "; loading it takes " + megabytes(peak) +
                        " of memory at every slide that shows it, for pixels beyond the screen that are cut anyway";
        } else {
            what += "the rest of the screen keeps what earlier slides showed there";
        }
        return what + "; " + convert + " fits it to the screen";
    }
    return "";
}

// What is wrong with a recording, or "".
std::string recordingProblem(const std::string& path) {
    if (std::string p = fileProblem(path); !p.empty()) return p;
    FILE* f = openRegularStream(path.c_str(), nullptr);
    if (!f) return std::string("cannot be read: ") + std::strerror(errno);
    TextEncoding encoding = readByteOrderMark(f);
    if (encoding == kTextUtf16 || encoding == kTextUtf32) {
        std::fclose(f);
        return std::string("is ") + (encoding == kTextUtf16 ? "UTF-16" : "UTF-32") +
               " text: save it as plain ASCII or UTF-8";
    }
    TokenPlace place = {1, ""};
    std::string problem;
    auto explain = [&](TokenStatus status, const char* expected) {
        if (status == kTokenEndOfFile)
            return std::string("ends at line ") + std::to_string(place.line) +
                   " before its last record (the record whose "
                   "next due time is -1)";
        return std::string("line ") + std::to_string(place.line) + ": \"" + place.text + "\" " +
               (status == kTokenOutOfRange ? "is out of range for " : "is not ") + expected;
    };
    int32_t integer;
    float real;
    TokenStatus s;
    if ((s = readIntegerToken(f, &integer, &place)) != kTokenNumber) {
        problem = explain(s, "an integer (the header's reference time)");
    } else if ((s = readIntegerToken(f, &integer, &place)) != kTokenNumber) {
        problem = explain(s, "an integer (the header's first due time)");
    } else {
        int records = 0;
        while (integer != kEndOfRecording) {
            const char* fields[] = {"x", "y", "third value"};
            for (const char* field : fields)
                if ((s = readRealToken(f, &real, &place)) != kTokenNumber) {
                    problem = explain(
                        s, (std::string("a number (the ") + field + " of record " + std::to_string(records + 1) + ")")
                               .c_str());
                    break;
                }
            if (!problem.empty()) break;
            if ((s = readIntegerToken(f, &integer, &place)) != kTokenNumber) {
                problem = explain(
                    s, ("an integer (the next due time of record " + std::to_string(records + 1) + ")").c_str());
                break;
            }
            ++records;
        }
        if (problem.empty() && records == 0) problem = "holds no record: the slide shows no gaze";
    }
    std::fclose(f);
    return problem;
}

std::string displayNote(int deckWidth, int deckHeight, int displayWidth, int displayHeight) {
    if (deckWidth == displayWidth && deckHeight == displayHeight) return "";
    char factor[32];
    double scale = std::min(double(displayWidth) / deckWidth, double(displayHeight) / deckHeight);
    std::snprintf(factor, sizeof factor, "%.2f", scale);
    return "the deck's screen is " + sizeText(deckWidth, deckHeight) + " pixels and the display " +
           sizeText(displayWidth, displayHeight) + ": the talk is scaled by " + factor + " to fit the display";
}

int check(int argc, char** argv) {
    if (wantsHelp(argc, argv, 2)) {
        std::fputs(checkHelp().c_str(), stdout);
        return 0;
    }
    std::string folder = ".";
    int width = 0, height = 0, displayWidth = 0, displayHeight = 0;
    bool haveFolder = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size")) {
            if (++i == argc || !parseSize(argv[i], &width, &height))
                return usageError("--size wants a screen size such as 1024x768 (1 to 16384 each)", checkHelp());
        } else if (!std::strcmp(argv[i], "--display")) {
            if (++i == argc || !parseSize(argv[i], &displayWidth, &displayHeight))
                return usageError("--display wants a display size such as 1920x1080 (1 to 16384 each)", checkHelp());
        } else if (argv[i][0] == '-') {
            return usageError(std::string("unknown option \"") + argv[i] + "\"", checkHelp());
        } else if (haveFolder) {
            return usageError(std::string("unexpected argument \"") + argv[i] + "\"", checkHelp());
        } else {
            folder = argv[i];
            haveFolder = true;
        }
    }
    if (std::string p = folderProblem(folder); !p.empty()) {
        std::fprintf(stderr, "marvido-deck check: %s %s\n", folder.c_str(), p.c_str());
        return 1;
    }
    // The talk the presentation would give in the folder: a talk file that it
    // would refuse is the one problem worth knowing, since the talk would
    // not start at all.
    std::string talkProblems;
    if (!readDeckTalk(folder, &talkProblems)) {
        std::string talkFile = pathIn(folder, kTalkFileName);
        std::printf("Checking the talk in %s: %s\n", folder.c_str(), talkFile.c_str());
        int count = 0;
        for (size_t at = 0, end; at < talkProblems.size(); at = end + 1, ++count) {
            end = talkProblems.find('\n', at);
            if (end == std::string::npos) end = talkProblems.size();
            std::printf("  %s\n", talkProblems.substr(at, end - at).c_str());
        }
        std::printf(
            "%s has %s: the presentation would not start, it would say the same and end\n"
            "before opening its window. The talk's files are checked once the talk file is right.\n",
            talkFile.c_str(), count == 1 ? "a problem" : "problems");
        return 1;
    }
    std::string sizeFrom = "given";
    if (width == 0) {
        if (!deckPictureSize(folder, &width, &height, &sizeFrom)) {
            width = displayWidth ? displayWidth : demo::kDeckWidth;
            height = displayWidth ? displayHeight : demo::kDeckHeight;
            sizeFrom = displayWidth ? "the display's, without an overview picture" : "the demo deck's";
        }
    }
    std::vector<NamedFile> bitmaps, recordings;
    filesOfTheTalk(&bitmaps, &recordings);
    std::string talk = loadedTalk.inForce ? "the talk of " + pathIn(folder, kTalkFileName) : "the built-in talk";
    std::printf("Checking %s in %s for a screen of %d x %d pixels (%s)\n", talk.c_str(), folder.c_str(), width, height,
                sizeFrom.c_str());
    int problems = 0;
    std::vector<std::string> notes;
    for (const NamedFile& b : bitmaps) {
        noteOtherCase(folder, b);
        std::string note;
        std::string p = bitmapProblem({folder, b.name, width, height}, &note);
        if (!note.empty()) notes.push_back(printable(b.name + " " + note) + " (" + slideList(b.slides) + ")");
        if (p.empty()) continue;
        ++problems;
        std::printf("  %s (%s)\n", printable(b.name + " " + p).c_str(), slideList(b.slides).c_str());
    }
    for (const NamedFile& r : recordings) {
        noteOtherCase(folder, r);
        std::string p = recordingProblem((fs::path(folder) / r.name).string());
        if (p.empty()) continue;
        ++problems;
        std::printf("  %s (%s)\n", printable(r.name + " " + p).c_str(), slideList(r.slides).c_str());
    }
    if (displayWidth) {
        std::string note = displayNote(width, height, displayWidth, displayHeight);
        if (!note.empty()) notes.push_back(note);
    }
    for (const std::string& n : notes) std::printf("  note: %s\n", n.c_str());
    if (problems == 0) {
        std::printf("The deck is whole: %zu bitmaps and %zu recordings, all readable.\n", bitmaps.size(),
                    recordings.size());
        return 0;
    }
    std::printf(
        "%d problem%s in %zu bitmaps and %zu recordings. During the talk a bitmap that is missing or\n"
        "cannot be shown leaves white or an earlier slide's image, and a broken recording\n"
        "stops its gaze where the file stops making sense.\n",
        problems, problems == 1 ? "" : "s", bitmaps.size(), recordings.size());
    return 1;
}

// ---- shot ---------------------------------------------------------------------------

// Collects the encoder's output, so that the file is written whole or not at all.
void appendBytes(void* context, void* data, int size) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(context);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes->insert(bytes->end(), p, p + size);
}

// The files the slide shows that the presentation could not read, each with
// why; empty when it can show them all.
std::vector<std::string> unreadableFiles(const SlideSpec& row, const std::string& folder) {
    std::vector<std::string> unreadable;
    for (const std::string& name : filesShown(row)) {
        std::string path = (fs::path(folder) / name).string();
        bool isRecording = name == row.recordingFile;
        std::string p = fileProblem(path);
        if (p.empty() && !isRecording) {
            uint8_t* data;
            size_t size;
            if (!readWholeFile(path.c_str(), kMaxBmpFile, &data, &size)) {
                p = "cannot be read";
            } else {
                uint32_t* pixels = nullptr;
                int w, h;
                BmpStatus status = bmpDecode(data, size, &pixels, &w, &h);
                delete[] data;
                delete[] pixels;
                if (status != kBmpOk) p = std::string("cannot be shown: ") + bmpStatusText(status);
            }
        }
        if (!p.empty()) unreadable.push_back(name + " " + p);
    }
    return unreadable;
}

int shotCommand(int argc, char** argv) {
    if (wantsHelp(argc, argv, 2)) {
        std::fputs(shotHelp().c_str(), stdout);
        return 0;
    }
    SlideView view = {{0, 0}, 0, 0, 0, 0, false};
    uint32_t at = 500;
    std::string folder = ".", out, slideText;
    bool gazeGiven = false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--gaze") {
            if (!parsePair(v, ',', 0, 65535, &view.gazeX, &view.gazeY))
                return usageError("--gaze wants a pointer position such as 400,300 (0 to 65535)", shotHelp());
            gazeGiven = true;
            ++i;
        } else if (a == "--at") {
            long ms;
            if (!parseWholeNumber(v, 0, 3600000, &ms))
                return usageError("--at wants milliseconds after the slide was shown, 0 to 3600000", shotHelp());
            at = uint32_t(ms);
            ++i;
        } else if (a == "--size") {
            if (!parsePair(v, 'x', 1, 8192, &view.width, &view.height))
                return usageError("--size wants a screen size such as 1024x768 (1 to 8192 each)", shotHelp());
            ++i;
        } else if (a == "--deck") {
            if (!v) return usageError("--deck wants a folder", shotHelp());
            folder = v;
            ++i;
        } else if (a == "--highlight") {
            view.highlight = true;
        } else if (!a.empty() && a[0] == '-') {
            return usageError("unknown option \"" + a + "\"", shotHelp());
        } else if (slideText.empty()) {
            slideText = a;
        } else if (out.empty()) {
            out = a;
        } else {
            return usageError("unexpected argument \"" + a + "\"", shotHelp());
        }
    }
    if (slideText.empty() || out.empty()) return usageError("shot wants a slide and a PNG file to write", shotHelp());
    if (std::string p = folderProblem(folder); !p.empty()) {
        std::fprintf(stderr, "marvido-deck shot: %s %s\n", folder.c_str(), p.c_str());
        return 1;
    }
    // The slide's number is one of the deck's talk.
    if (!loadDeckTalk(folder, "shot")) return 1;
    if (!parseSlide(slideText.c_str(), &view.slide))
        return usageError("\"" + slideText + "\" is not a slide of the talk; the slides are " + slideRanges(),
                          shotHelp());
    if (view.highlight && !(view.slide == kOverviewSlide))
        return usageError("--highlight is for the overview slide, 0.2", shotHelp());
    if (view.width == 0 &&
        (!deckPictureSize(folder, &view.width, &view.height, nullptr) || view.width > 8192 || view.height > 8192)) {
        view.width = demo::kDeckWidth;
        view.height = demo::kDeckHeight;
    }
    if (!gazeGiven) {
        view.gazeX = view.width / 2;
        view.gazeY = view.height / 2;
    }
    std::error_code ec;
    std::string outPath = fs::absolute(out, ec).string();
    if (ec) outPath = out;
    if (std::string p = outputProblem(outPath); !p.empty()) {
        std::fprintf(stderr, "marvido-deck shot: cannot write %s: %s\n", outPath.c_str(), p.c_str());
        return 1;
    }
    const SlideSpec& row = *slideScript(view.slide.section, view.slide.slide);
    std::vector<std::string> unreadable = unreadableFiles(row, folder);
    if (!unreadable.empty()) {
        std::fprintf(stderr, "marvido-deck shot: slide %s cannot be shown as the talk shows it from %s:\n",
                     slideText.c_str(), folder.c_str());
        for (const std::string& u : unreadable) std::fprintf(stderr, "  %s\n", printable(u).c_str());
        std::fprintf(stderr,
                     "In the talk a bitmap that cannot be read leaves whatever its canvas held before (white,\n"
                     "or an earlier slide's picture), and a recording that cannot be read shows no gaze.\n"
                     "Nothing was written.\n");
        return 1;
    }
    std::vector<uint32_t> pixels = renderSlide(view, folder, at);
    if (pixels.empty()) {
        std::fprintf(stderr, "marvido-deck shot: the presentation ended before the picture was taken\n");
        return 1;
    }
    std::vector<uint8_t> rgb(pixels.size() * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        rgb[3 * i] = uint8_t(pixels[i] >> 16);
        rgb[3 * i + 1] = uint8_t(pixels[i] >> 8);
        rgb[3 * i + 2] = uint8_t(pixels[i]);
    }
    std::vector<uint8_t> png;
    std::string why = "the PNG encoder failed";
    if (!stbi_write_png_to_func(appendBytes, &png, view.width, view.height, 3, rgb.data(), view.width * 3) ||
        !writeWholeFile(outPath, png, &why)) {
        std::fprintf(stderr, "marvido-deck shot: cannot write %s: %s\n", outPath.c_str(), why.c_str());
        return 1;
    }
    return 0;
}

int make(int argc, char** argv) {
    if (wantsHelp(argc, argv, 2)) {
        std::fputs(makeHelp().c_str(), stdout);
        return 0;
    }
    std::string folder;
    bool force = false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--force") force = true;
        else if (!a.empty() && a[0] == '-') return usageError("unknown option \"" + a + "\"", makeHelp());
        else if (folder.empty()) folder = a;
        else return usageError("unexpected argument \"" + a + "\"", makeHelp());
    }
    if (folder.empty()) return usageError("make wants the folder to write the deck into", makeHelp());
    std::vector<std::string> present = deckFilesIn(folder);
    if (!present.empty() && !force) {
        std::string some;
        for (size_t i = 0; i < present.size() && i < 3; ++i) some += (i ? ", " : "") + present[i];
        if (present.size() > 3) some += ", ...";
        std::fprintf(stderr,
                     "marvido-deck make: %s already holds %zu of the deck's files (%s); nothing was written.\n"
                     "marvido-deck make --force %s replaces them with the demo deck's.\n",
                     folder.c_str(), present.size(), some.c_str(), folder.c_str());
        return 1;
    }
    std::string error;
    if (!makeDeck(folder, &error)) {
        std::fprintf(stderr, "marvido-deck make: %s\n", error.c_str());
        return 1;
    }
    FileCounts n = talkFileCounts();
    std::printf("Wrote the demo deck to %s: %zu bitmaps, %zu recordings and the talk file %s.\n", folder.c_str(),
                n.bitmaps, n.recordings, kTalkFileName);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usageError("a command is missing", usageText());
    std::string command = argv[1];
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(usageText().c_str(), stdout);
        return 0;
    }
    if (command == "slides") return slidesCommand(argc, argv);
    if (command == "make") return make(argc, argv);
    if (command == "picture") return pictureCommand(argc, argv);
    if (command == "record") return recordCommand(argc, argv);
    if (command == "gaze") return gazeCommand(argc, argv);
    if (command == "overview") return overviewCommand(argc, argv);
    if (command == "check") return check(argc, argv);
    if (command == "shot") return shotCommand(argc, argv);
    return usageError("unknown command \"" + command + "\"", usageText());
}
