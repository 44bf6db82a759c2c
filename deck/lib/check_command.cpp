// check_command.cpp - marvido-deck check: every file a deck's talk names,
// read as the presentation reads it, and what is wrong with each, with the
// slides that use it and what to do about it.
#include "deck/lib/commands.h"

#include "deck/lib/command_line.h"
#include "deck/lib/deck_talk.h"
#include "deck/lib/deck_text.h"
#include "deck/lib/file_checks.h"
#include "deck/lib/picture_peek.h"
#include "platform/core.h"
#include "platform/files.h"
#include "recording/recording.h"
#include "slides/talk.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string checkHelp() {
    return "Usage: marvido-deck check [DIR] [--size WxH] [--display WxH]\n"
           "\n"
           "Reads every file the talk names from DIR (default: the current folder) the\n"
           "way the presentation reads it, and reports each missing file, each file it\n"
           "cannot read (and why), each bitmap the presentation could not show, each\n"
           "bitmap that does not fit the screen (with the memory a large one takes to\n"
           "load), each recording that cannot be replayed to its end and overview bands\n"
           "that reach past the screen, with the slides that use it and what to do\n"
           "about it. Notes (a top-down bitmap, a recording\n"
           "whose samples fall outside the screen, a display of another size) do not\n"
           "count as problems.\n"
           "\n"
           "The talk is that of DIR/talk.toml when DIR holds one, else the built-in talk,\n"
           "as the presentation takes it. A talk file the presentation would refuse (it\n"
           "then does not start) is reported with the place and the problem of each\n"
           "mistake; its files are checked once it is right.\n"
           "Exit status 0 when the deck is whole, 1 when not.\n"
           "\n"
           "  --size WxH      the screen the talk is drawn on (default: the talk's size,\n"
           "                  as its talk.toml gives it or else its overview picture\n"
           "                  has it; else the display's size when --display is given;\n"
           "                  else " +
           sizeArgument(kDefaultDeckWidth, kDefaultDeckHeight) +
           ")\n"
           "  --display WxH   the display the talk will be shown on: a note says when\n"
           "                  the deck's size differs from it (tools/talk.sh gives it)\n"
           "  --viewing WxH@D the display's width and height and the viewer's distance in\n"
           "                  centimetres, over the talk file's viewing: sizes in degrees\n"
           "                  are checked in the pixels they come to\n";
}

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

// What a file of another kind than BMP is, and how it becomes one; "" for
// a BMP or a file of no kind known.
std::string otherPictureKind(const uint8_t* data, size_t size, const std::string& convert) {
    PicturePeek peek;
    PeekStatus status = peekPicture(data, size, &peek);
    if (status == kPeekOtherKind)
        return "is " + std::string(peek.otherKind) +
               ", not a BMP: save it as PNG or JPEG, and marvido-deck picture converts that";
    if (peek.kind == kPictureBmp || peek.kind == kPictureNone) return "";
    return "is a " + std::string(pictureKindName(peek.kind)) + " picture, not a BMP: " + convert + " converts it";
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

// A bitmap as the presentation decoded it.
struct DecodedBitmap {
    int width, height;
    uint64_t fileSize;
    BmpHeader header;
    bool headerRead;
};

// What is wrong with a bitmap of this size for the screen, or "";
// `convert` is the command that fits it.
std::string fitProblem(const BitmapCheck& c, const DecodedBitmap& b, const std::string& convert) {
    if (b.height < kCentredBelowHeight)
        return "is " + sizeText(b.width, b.height) + " pixels: images less than " +
               std::to_string(kCentredBelowHeight) +
               " pixels high are centred on the screen's top-left corner, so only "
               "their lower right quarter shows";
    if (b.width == c.screenWidth && b.height == c.screenHeight) return "";
    std::string what =
        "is " + sizeText(b.width, b.height) + " pixels, the screen " + sizeText(c.screenWidth, c.screenHeight) + ": ";
    if (b.width >= c.screenWidth && b.height >= c.screenHeight) {
        what += "it is cut at the right and bottom";
        uint64_t peak = loadPeakBytes(b.fileSize, b.header);
        if (peak >= kCostlyLoadBytes)
            what += "; loading it takes " + megabytes(peak) +
                    " of memory at every slide that shows it, for pixels beyond the screen that are cut anyway";
    } else {
        what += "the rest of the screen keeps what earlier slides showed there";
    }
    return what + "; " + convert + " fits it to the screen";
}

// Reads and decodes the bitmap as the presentation would; "" or why it
// cannot show it.
std::string decodeBitmap(const std::string& path, const std::string& convert, DecodedBitmap* b) {
    uint8_t* data;
    size_t size;
    if (std::string why =
            readInputFile(path, kMaxBmpFile, "the " + megabytes(kMaxBmpFile) + " a bitmap may have", &data, &size);
        !why.empty())
        return why;
    if (std::string kind = otherPictureKind(data, size, convert); !kind.empty()) {
        delete[] data;
        return kind;
    }
    *b = {};
    b->fileSize = size;
    b->headerRead = bmpCheckHeader(data, size, &b->header) == kBmpOk;
    uint32_t* pixels = nullptr;
    BmpStatus status = bmpDecode(data, size, &pixels, &b->width, &b->height);
    delete[] data;
    delete[] pixels;
    if (status != kBmpOk) return std::string("cannot be shown: ") + bmpStatusText(status);
    return "";
}

// What is wrong with a bitmap for a screen of the given size, or "". `note`
// receives what is worth knowing but works in the talk.
std::string bitmapProblem(const BitmapCheck& c, std::string* note) {
    std::string runHere = pathIn(c.folder, c.name);
    bool deckSize = c.screenWidth == kDefaultDeckWidth && c.screenHeight == kDefaultDeckHeight;
    std::string convert = "marvido-deck picture " + runHere + " " + runHere +
                          (deckSize ? "" : " --size " + sizeArgument(c.screenWidth, c.screenHeight));
    DecodedBitmap b;
    if (std::string p = decodeBitmap((fs::path(c.folder) / c.name).string(), convert, &b); !p.empty()) return p;
    if (b.headerRead && b.header.height < 0)
        *note = "is stored top-down: the Windows build under Wine shows it black; " + convert + " stores it bottom-up";
    return fitProblem(c, b, convert);
}

// Why a token is not what the reader expected at `place`.
std::string tokenProblem(TokenStatus status, const TokenPlace& place, const std::string& expected) {
    std::string line = "line " + std::to_string(place.line) + ": ";
    switch (status) {
    case kTokenEndOfFile:
        return "ends at line " + std::to_string(place.line) +
               " before its last record (the record whose next due time is -1)";
    case kTokenLongGap:
        return line + "more than " + std::to_string(kMaxTokenGap) + " blank characters where " + expected +
               " should be";
    case kTokenTooLong:
        return line + "\"" + place.text + "\" is longer than " + std::to_string(kMaxTokenLength) + " characters, not " +
               expected;
    case kTokenOutOfRange: return line + "\"" + place.text + "\" is out of range for " + expected;
    default: return line + "\"" + place.text + "\" is not " + expected;
    }
}

// Where a recording's samples fall on a screen, for each of the replay's
// conversions (variants 0, 2 and 3).
struct RecordingExtent {
    int width, height;
    size_t records;
    size_t outside[3];
    double minX[3], maxX[3], minY[3], maxY[3];
};

int conversionOf(int variant) { return variant == 2 ? 1 : variant == 3 ? 2 : 0; }

// The sample where the replay shows it, as toScreenPoint converts it.
void addToExtent(RecordingExtent* e, float x, float y) {
    for (int c = 0; c < 3; ++c) {
        double scale = c ? 1.25 : 1.0, offset = c == 2 ? 25.0 : 0.0;
        double sx = std::trunc(double(x) * scale + offset + 0.5), sy = std::trunc(double(y) * scale + 0.5);
        if (e->records == 0) {
            e->minX[c] = e->maxX[c] = sx;
            e->minY[c] = e->maxY[c] = sy;
        }
        e->minX[c] = std::min(e->minX[c], sx);
        e->maxX[c] = std::max(e->maxX[c], sx);
        e->minY[c] = std::min(e->minY[c], sy);
        e->maxY[c] = std::max(e->maxY[c], sy);
        e->outside[c] += sx < 0 || sx > e->width || sy < 0 || sy > e->height;
    }
    ++e->records;
}

// What is wrong with a recording, or ""; `extent` gets where its samples
// fall on the screen.
std::string recordingProblem(const std::string& path, RecordingExtent* extent) {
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
    auto explain = [&](TokenStatus status, const std::string& expected) {
        return tokenProblem(status, place, expected);
    };
    int32_t integer;
    TokenStatus s;
    if ((s = readIntegerToken(f, &integer, &place)) != kTokenNumber) {
        problem = explain(s, "an integer (the header's reference time)");
    } else if ((s = readIntegerToken(f, &integer, &place)) != kTokenNumber) {
        problem = explain(s, "an integer (the header's first due time)");
    } else {
        int records = 0;
        while (integer != kEndOfRecording) {
            const char* fields[] = {"x", "y", "third value"};
            float values[3];
            for (int k = 0; k < 3; ++k)
                if ((s = readRealToken(f, &values[k], &place)) != kTokenNumber) {
                    problem = explain(s, std::string("a number (the ") + fields[k] + " of record " +
                                             std::to_string(records + 1) + ")");
                    break;
                }
            if (!problem.empty()) break;
            addToExtent(extent, values[0], values[1]);
            if ((s = readIntegerToken(f, &integer, &place)) != kTokenNumber) {
                problem = explain(s, "an integer (the next due time of record " + std::to_string(records + 1) + ")");
                break;
            }
            ++records;
        }
        if (problem.empty() && records == 0) problem = "holds no record: the slide shows no gaze";
    }
    std::fclose(f);
    return problem;
}

// Says so when a recording drawn as a scanpath takes more than the slide's
// first frame: the path then grows on the screen for a while.
std::string scanpathNote(const std::string& folder, const NamedFile& file, int width, int height) {
    std::vector<std::string> slides;
    ScanpathPlan longest = {0, 1};
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k) {
            const SlideSpec* row = slideScript(s, k);
            if (row->replayMode != kReplayScanpath || file.name != row->recordingFile) continue;
            slides.push_back(slideName(s, k));
            FILE* f = openRegularStream((fs::path(folder) / file.name).string().c_str(), nullptr);
            if (!f) return "";
            readByteOrderMark(f);
            ScanpathPlan plan = planScanpath(f, row->variant, width, height);
            std::fclose(f);
            if (plan.ticks > longest.ticks) longest = plan;
        }
    if (longest.ticks <= 1) return "";
    // Thousands apart, appended: GCC 12 at -O3 takes an insert for an overlapping copy and warns.
    const std::string digits = std::to_string(longest.records);
    std::string records;
    for (size_t k = 0; k < digits.size(); ++k) {
        if (k && (digits.size() - k) % 3 == 0) records += ',';
        records += digits[k];
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.1f", double(longest.ticks) / 1000);
    return file.name + " holds " + records + " records: as a scanpath (" + slideList(slides) + ") it is drawn over " +
           std::to_string(longest.ticks) + " frames, about " + seconds +
           " s at a frame a millisecond, not at once (the mouse moves the window meanwhile)";
}

// Says so when more than 1 % of a recording's samples fall beyond the
// screen on a slide that replays or draws it: a recording made for a screen
// of another size.
std::string outsideNote(const NamedFile& file, const RecordingExtent& e) {
    int worst = -1;
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k) {
            const SlideSpec* row = slideScript(s, k);
            if (file.name != row->recordingFile || row->replayMode < kReplayOnce || row->replayMode > kReplayScanpath)
                continue;
            int c = conversionOf(row->variant);
            if (worst < 0 || e.outside[c] > e.outside[worst]) worst = c;
        }
    if (worst < 0 || e.records == 0 || e.outside[worst] * 100 <= e.records) return "";
    char share[32];
    std::snprintf(share, sizeof share, "%.0f %%", 100.0 * double(e.outside[worst]) / double(e.records));
    char range[128];
    std::snprintf(range, sizeof range, "x from %.0f to %.0f, y from %.0f to %.0f", e.minX[worst], e.maxX[worst],
                  e.minY[worst], e.maxY[worst]);
    return file.name + ": " + share + " of its " + std::to_string(e.records) + " samples fall outside the " +
           sizeText(e.width, e.height) + " screen (" + range + ") (" + slideList(file.slides) +
           "): the gaze window leaves the screen there; was it recorded for a screen of another size? "
           "(marvido-deck gaze --screen WxH scales a tracker's export to the deck)";
}

std::string displayNote(int deckWidth, int deckHeight, int displayWidth, int displayHeight) {
    if (deckWidth == displayWidth && deckHeight == displayHeight) return "";
    char factor[32];
    double scale = std::min(double(displayWidth) / deckWidth, double(displayHeight) / deckHeight);
    std::snprintf(factor, sizeof factor, "%.2f", scale);
    return "the deck's screen is " + sizeText(deckWidth, deckHeight) + " pixels and the display " +
           sizeText(displayWidth, displayHeight) + ": the talk is scaled by " + factor + " to fit the display";
}

// What the check is of: the folder, the screen and where its size came
// from, the display when given (else 0 x 0).
struct CheckSetup {
    std::string folder;
    int width, height;
    std::string sizeFrom;
    int displayWidth, displayHeight;
};

// A talk file the presentation would refuse is the one problem worth
// knowing: the talk would not start at all. 1.
int reportTalkFile(const std::string& folder, const std::string& problems) {
    std::string talkFile = pathIn(folder, kTalkFileName);
    std::printf("Checking the talk in %s: %s\n", folder.c_str(), talkFile.c_str());
    int count = 0;
    for (size_t at = 0, end; at < problems.size(); at = end + 1, ++count) {
        end = problems.find('\n', at);
        if (end == std::string::npos) end = problems.size();
        std::printf("  %s\n", problems.substr(at, end - at).c_str());
    }
    std::printf(
        "%s has %s: the presentation would not start, it would say the same and end\n"
        "before opening its window. The talk's files are checked once the talk file is right.\n",
        talkFile.c_str(), count == 1 ? "a problem" : "problems");
    return 1;
}

// The screen when --size did not give it: the talk's, else the display's,
// else the demo deck's.
void chooseScreen(CheckSetup* c) {
    c->sizeFrom = "given";
    if (c->width != 0 || deckPictureSize(c->folder, &c->width, &c->height, &c->sizeFrom)) return;
    c->width = c->displayWidth ? c->displayWidth : kDefaultDeckWidth;
    c->height = c->displayWidth ? c->displayHeight : kDefaultDeckHeight;
    c->sizeFrom = c->displayWidth ? "the display's, without an overview picture" : "the demo deck's";
}

// What is wrong with the overview's bands on the screen, or "": a band
// that begins at or below the screen's last row cannot be picked.
std::string bandsProblem(const CheckSetup& c) {
    if (!loadedTalk.inForce || loadedTalk.bandCount <= 0) return "";
    int first = 0;
    while (first < loadedTalk.bandCount && loadedTalk.bands[first] < c.height) ++first;
    if (first == loadedTalk.bandCount) return "";
    const int sections = loadedTalk.bandCount + 1;
    std::string lost = first + 2 == sections
                           ? "section " + std::to_string(sections)
                           : "sections " + std::to_string(first + 2) + " to " + std::to_string(sections);
    return "the overview's bands in " + pathIn(c.folder, kTalkFileName) + " reach past the screen: the band of " +
           lost + " begins at row " + std::to_string(loadedTalk.bands[first]) + " of a screen " +
           std::to_string(c.height) + " rows high, so a press cannot pick it (bands are the talk's pixels, 0 to " +
           std::to_string(c.height - 1) + ")";
}

// Prints each problem of the talk's files and then the notes; the number
// of problems.
int checkFiles(const CheckSetup& c, const std::vector<NamedFile>& bitmaps, const std::vector<NamedFile>& recordings) {
    int problems = 0;
    if (std::string p = bandsProblem(c); !p.empty()) {
        ++problems;
        std::printf("  %s (slide 0.2)\n", printable(p).c_str());
    }
    std::vector<std::string> notes;
    for (const NamedFile& b : bitmaps) {
        noteOtherCase(c.folder, b);
        std::string note;
        std::string p = bitmapProblem({c.folder, b.name, c.width, c.height}, &note);
        if (!note.empty()) notes.push_back(printable(b.name + " " + note) + " (" + slideList(b.slides) + ")");
        if (p.empty()) continue;
        ++problems;
        std::printf("  %s (%s)\n", printable(b.name + " " + p).c_str(), slideList(b.slides).c_str());
    }
    for (const NamedFile& r : recordings) {
        noteOtherCase(c.folder, r);
        RecordingExtent extent = {};
        extent.width = c.width;
        extent.height = c.height;
        std::string p = recordingProblem((fs::path(c.folder) / r.name).string(), &extent);
        if (p.empty()) {
            std::string note = scanpathNote(c.folder, r, c.width, c.height);
            if (!note.empty()) notes.push_back(printable(note));
            if (std::string outside = outsideNote(r, extent); !outside.empty()) notes.push_back(printable(outside));
            continue;
        }
        ++problems;
        std::printf("  %s (%s)\n", printable(r.name + " " + p).c_str(), slideList(r.slides).c_str());
    }
    if (c.displayWidth) {
        std::string note = displayNote(c.width, c.height, c.displayWidth, c.displayHeight);
        if (!note.empty()) notes.push_back(note);
    }
    for (const std::string& n : notes) std::printf("  note: %s\n", n.c_str());
    return problems;
}

// A talk file's windows and levels on the screen: each outline and edge
// within what the gaze window can draw, in the pixels their angles come to,
// and the levels growing outwards. Prints each problem; how many.
int checkSizes(const CheckSetup& c) {
    int problems = 0;
    auto say = [&](const std::string& slide, const std::string& what) {
        std::printf("  slide %s: %s\n", slide.c_str(), printable(what).c_str());
        ++problems;
    };
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k) {
            const SlideSpec& row = *slideScript(s, k);
            if (!row.extras || row.extras->levelCount < 2) continue;
            const SlideExtras& x = *row.extras;
            int lastWidth = 0, lastHeight = 0;
            for (int j = 0; j + 1 < x.levelCount; ++j) {
                const SlideLevel& l = x.levels[j];
                const std::string what = x.namedLevels ? "level " + std::to_string(j + 1) : "the window";
                const int w = slideLengthPixels(l.width, c.width, c.height);
                const int h = l.shape == kShapeCircle ? w : slideLengthPixels(l.height, c.width, c.height);
                const int e = slideLengthPixels(l.edge, c.width, c.height);
                const std::string size = sizeShown(l, c.width, c.height);
                if (w > kMaxRows || h > kMaxRows)
                    say(slideName(s, k), what + " (" + size + ") is more than the " + std::to_string(kMaxRows) +
                                             " pixels across a gaze window may have on "
                                             "this screen (it is cut to them); give it a smaller size");
                else if (w < 1 || h < 1)
                    say(slideName(s, k), what + " (" + size +
                                             ") is less than a pixel across on this screen: no "
                                             "window");
                if (e > kMaxEdge)
                    say(slideName(s, k), what + "'s soft edge is " + lengthShown(l.edge, c.width, c.height) +
                                             " on this screen, more than the " + std::to_string(kMaxEdge) +
                                             " pixels an edge may have (it is cut to them)");
                if (j > 0 && !(w >= lastWidth && h >= lastHeight && (w > lastWidth || h > lastHeight)))
                    say(slideName(s, k), what + " (" + size + ") is not larger than level " + std::to_string(j) +
                                             " inside it on this screen: levels go from the gaze outwards");
                lastWidth = w;
                lastHeight = h;
            }
        }
    return problems;
}

// The check of a folder whose talk is in force; 0 when the deck is whole.
int checkDeck(CheckSetup c) {
    chooseScreen(&c);
    std::vector<NamedFile> bitmaps, recordings;
    filesOfTheTalk(&bitmaps, &recordings);
    std::string talk = loadedTalk.inForce ? "the talk of " + pathIn(c.folder, kTalkFileName) : "the built-in talk";
    std::printf("Checking %s in %s for a screen of %d x %d pixels (%s)\n", talk.c_str(), c.folder.c_str(), c.width,
                c.height, c.sizeFrom.c_str());
    int problems = checkSizes(c);
    problems += checkFiles(c, bitmaps, recordings);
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

}  // namespace

int checkCommand(int argc, char** argv) {
    const std::vector<OptionSpec> options = {
        {"--size", "a screen size such as 1024x768 (1 to 16384 each)"},
        {"--display", "a display size such as 1920x1080 (1 to 16384 each)"},
        {"--viewing", kViewingWants},
    };
    std::string help = checkHelp();
    CommandLine line;
    if (int status = readDeckCommandLine(argc, argv, options, 1, help, &line); status >= 0) return status;
    CheckSetup c = {line.operands.empty() ? "." : line.operands[0], 0, 0, "", 0, 0};
    for (const GivenOption& o : line.options) {
        bool ok = isOption(o, "--size")      ? parseSize(o.value, kMaxSizeSide, &c.width, &c.height)
                  : isOption(o, "--viewing") ? takeViewingOption(o.value)
                                             : parseSize(o.value, kMaxSizeSide, &c.displayWidth, &c.displayHeight);
        if (!ok) return refuseValue(o, help);
    }
    if (std::string p = folderProblem(c.folder); !p.empty()) return commandFailed("check", c.folder + " " + p);
    std::string talkProblems;
    if (!readDeckTalk(c.folder, &talkProblems)) return reportTalkFile(c.folder, talkProblems);
    return checkDeck(c);
}
