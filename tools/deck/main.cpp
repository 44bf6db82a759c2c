// main.cpp - marvido-deck: makes the demo deck, checks a deck before a talk,
// and renders what a slide shows, with the program's own code.
#include "tools/deck/deck.h"
#include "tools/deck/demo/demo.h"
#include "tools/deck/render.h"

#include "platform/core.h"
#include "platform/files.h"
#include "platform/headless.h"
#include "recording/recording.h"
#include "shell/shell.h"
#include "slides/slides.h"

#include <stb_image_write.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

int usageError(const std::string& message, const std::string& help) {
    std::fprintf(stderr, "marvido-deck: %s\n\n%s", message.c_str(), help.c_str());
    return 2;
}

bool wantsHelp(int argc, char** argv, int from) {
    for (int i = from; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
    return false;
}

bool parsePair(const char* text, char separator, int* a, int* b) {
    char* end;
    errno = 0;
    long x = std::strtol(text, &end, 10);
    if (end == text || *end != separator || errno) return false;
    const char* second = end + 1;
    long y = std::strtol(second, &end, 10);
    if (end == second || *end || errno) return false;
    if (x < -1000000 || x > 1000000 || y < -1000000 || y > 1000000) return false;
    *a = int(x);
    *b = int(y);
    return true;
}

// ---- The files the talk names --------------------------------------------------

struct NamedFile {
    std::string name;
    std::vector<std::string> slides;  // "1.2", ...
};

std::string slideName(int section, int slide) { return std::to_string(section) + "." + std::to_string(slide); }

// Bitmaps and recordings in the order the talk first uses them.
void filesOfTheTalk(std::vector<NamedFile>* bitmaps, std::vector<NamedFile>* recordings) {
    std::map<std::string, size_t> seen;
    auto add = [&](std::vector<NamedFile>* list, const char* name, const std::string& slide) {
        std::string key = (list == bitmaps ? "b:" : "r:") + std::string(name);
        auto found = seen.find(key);
        if (found == seen.end()) {
            seen[key] = list->size();
            list->push_back({name, {slide}});
        } else if ((*list)[found->second].slides.back() != slide) {
            (*list)[found->second].slides.push_back(slide);
        }
    };
    for (int s = 0; s < talkSectionCount(); ++s)
        for (int k = 1; k <= talkSlideCount(s); ++k) {
            const SlideSpec* row = slideScript(s, k);
            std::string slide = slideName(s, k);
            for (const char* image : {row->imageA, row->imageB, row->imageC}) add(bitmaps, image, slide);
            if (row->recordingFile[0]) add(recordings, row->recordingFile, slide);
        }
}

std::string slideList(const std::vector<std::string>& slides) {
    std::string text = slides.size() == 1 ? "slide " : "slides ";
    for (size_t i = 0; i < slides.size(); ++i) text += (i ? ", " : "") + slides[i];
    return text;
}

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
    return "marvido-deck - make, check and preview the folder of images and recordings a talk runs in\n"
           "\n"
           "Usage:\n"
           "  marvido-deck make DIR          write the demo deck (" +
           std::to_string(n.bitmaps) + " bitmaps, " + std::to_string(n.recordings) +
           " recordings) into DIR\n"
           "  marvido-deck check [DIR]       check that DIR (default: this folder) holds the whole talk\n"
           "  marvido-deck shot SECTION.SLIDE [--gaze X,Y] [--at MS] [--size WxH] OUT.png\n"
           "                                 render what a slide shows, as a PNG picture\n"
           "\n"
           "Run 'marvido-deck COMMAND --help' for the options of a command.\n";
}

std::string makeHelp() {
    FileCounts n = talkFileCounts();
    return "Usage: marvido-deck make DIR\n"
           "\n"
           "Writes every file the talk names into DIR (created if needed): the " +
           std::to_string(n.bitmaps) + "\nbitmaps, " + std::to_string(demo::kDeckWidth) + " x " +
           std::to_string(demo::kDeckHeight) + " pixels, and the " + std::to_string(n.recordings) +
           " gaze recordings. Existing files of\n"
           "those names are replaced. The same version always writes the same bytes.\n";
}

std::string checkHelp() {
    return "Usage: marvido-deck check [DIR] [--size WxH]\n"
           "\n"
           "Reads every file the talk names from DIR (default: the current folder) the\n"
           "way the presentation reads it, and reports each missing file, each bitmap\n"
           "the presentation could not show, each bitmap that does not fit the screen,\n"
           "and each recording that cannot be replayed to its end, with the slides that\n"
           "use it. Exit status 0 when the deck is whole, 1 when not.\n"
           "\n"
           "  --size WxH   the screen the talk will be given on (default " +
           deckSize() + ")\n";
}

std::string shotHelp() {
    return "Usage: marvido-deck shot SECTION.SLIDE [options] OUT.png\n"
           "\n"
           "Shows the slide with the presentation's own code on a screen in memory and\n"
           "writes what the screen shows as a PNG picture. The images are read from\n"
           "the current folder (or --deck DIR). Slides are numbered as in the talk:\n"
           "0.1 is the title slide, 0.2 the overview, 1.1 the first slide of section 1.\n"
           "\n"
           "  --gaze X,Y      where the mouse pointer is (default: the screen's centre);\n"
           "                  slides that replay a recording take their gaze from it\n"
           "  --at MS         milliseconds after the slide was shown (default 500)\n"
           "  --size WxH      size of the screen (default " +
           deckSize() +
           ")\n"
           "  --deck DIR      folder of the talk's files (default: the current folder)\n"
           "  --highlight     on the overview slide: as during the section highlight that\n"
           "                  a left press at the gaze's height starts\n";
}

// ---- check ------------------------------------------------------------------------

// Why the presentation cannot open a file of the talk.
std::string openProblem(FileOpenStatus status) {
    switch (status) {
    case FileOpened: return "";
    case FileMissing: return "missing: there is no file of this name";
    case FileAmbiguous:
        return "missing: several files have this name in other cases, and the presentation takes none of them";
    case FileNotRegular: return "cannot be read: it is not a regular file";
    case FileUnreadable: break;
    }
    return std::string("cannot be read: ") + std::strerror(errno);
}

// Says so when the presentation reads a file of the talk under a name that
// differs from the talk's in case only.
void noteOtherCase(const std::string& folder, const NamedFile& file) {
    char found[kMaxFilePath];
    if (findFileName((fs::path(folder) / file.name).string().c_str(), found, sizeof found) != FileNameOtherCase) return;
    std::printf("  %s stands for %s: the names differ in case only (%s)\n", fs::path(found).filename().string().c_str(),
                file.name.c_str(), slideList(file.slides).c_str());
}

// What is wrong with a bitmap for a screen of the given size, or "".
std::string bitmapProblem(const std::string& path, int screenWidth, int screenHeight) {
    FileOpenStatus opened;
    int fd = openRegularFile(path.c_str(), &opened);
    if (fd < 0) return openProblem(opened);
    close(fd);
    uint8_t* data;
    size_t size;
    if (!readWholeFile(path.c_str(), kMaxBmpFile, &data, &size))
        return "cannot be read: the file cannot be opened or is far too large";
    uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    BmpStatus status = bmpDecode(data, size, &pixels, &width, &height);
    delete[] data;
    delete[] pixels;
    if (status != BmpOk) return std::string("cannot be shown: ") + bmpStatusText(status);
    if (height < kCentredBelowHeight)
        return "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels: images less than " +
               std::to_string(kCentredBelowHeight) +
               " pixels high are centred on the screen's top-left corner, so only "
               "their lower right quarter shows";
    if (width != screenWidth || height != screenHeight) {
        std::string what = "is " + std::to_string(width) + " x " + std::to_string(height) + " pixels, the screen " +
                           std::to_string(screenWidth) + " x " + std::to_string(screenHeight) + ": ";
        if (width >= screenWidth && height >= screenHeight) return what + "it is cut at the right and bottom";
        return what + "the rest of the screen keeps what earlier slides showed there";
    }
    return "";
}

// What is wrong with a recording, or "".
std::string recordingProblem(const std::string& path) {
    FileOpenStatus opened;
    FILE* f = openRegularStream(path.c_str(), &opened);
    if (!f) return openProblem(opened);
    TextEncoding encoding = readByteOrderMark(f);
    if (encoding == TextUtf16 || encoding == TextUtf32) {
        std::fclose(f);
        return std::string("is ") + (encoding == TextUtf16 ? "UTF-16" : "UTF-32") +
               " text: save it as plain ASCII or UTF-8";
    }
    TokenPlace place = {1, ""};
    std::string problem;
    auto explain = [&](TokenStatus status, const char* expected) {
        if (status == TokenEndOfFile)
            return std::string("ends at line ") + std::to_string(place.line) +
                   " before its last record (the record whose "
                   "next due time is -1)";
        return std::string("line ") + std::to_string(place.line) + ": \"" + place.text + "\" " +
               (status == TokenOutOfRange ? "is out of range for " : "is not ") + expected;
    };
    int32_t integer;
    float real;
    TokenStatus s;
    if ((s = readIntegerToken(f, &integer, &place)) != TokenNumber) {
        problem = explain(s, "an integer (the header's reference time)");
    } else if ((s = readIntegerToken(f, &integer, &place)) != TokenNumber) {
        problem = explain(s, "an integer (the header's first due time)");
    } else {
        int records = 0;
        while (integer != kEndOfRecording) {
            const char* fields[] = {"x", "y", "third value"};
            for (const char* field : fields)
                if ((s = readRealToken(f, &real, &place)) != TokenNumber) {
                    problem = explain(
                        s, (std::string("a number (the ") + field + " of record " + std::to_string(records + 1) + ")")
                               .c_str());
                    break;
                }
            if (!problem.empty()) break;
            if ((s = readIntegerToken(f, &integer, &place)) != TokenNumber) {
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

int check(int argc, char** argv) {
    if (wantsHelp(argc, argv, 2)) {
        std::fputs(checkHelp().c_str(), stdout);
        return 0;
    }
    std::string folder = ".";
    int width = demo::kDeckWidth, height = demo::kDeckHeight;
    bool haveFolder = false;
    for (int i = 2; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--size")) {
            if (++i == argc || !parsePair(argv[i], 'x', &width, &height) || width <= 0 || height <= 0)
                return usageError("--size wants a screen size such as 1024x768", checkHelp());
        } else if (argv[i][0] == '-' || haveFolder) {
            return usageError(std::string("unexpected argument \"") + argv[i] + "\"", checkHelp());
        } else {
            folder = argv[i];
            haveFolder = true;
        }
    }
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "marvido-deck check: %s is not a folder\n", folder.c_str());
        return 1;
    }
    std::vector<NamedFile> bitmaps, recordings;
    filesOfTheTalk(&bitmaps, &recordings);
    std::printf("Checking the talk in %s for a %d x %d screen\n", folder.c_str(), width, height);
    int problems = 0;
    for (const NamedFile& b : bitmaps) {
        noteOtherCase(folder, b);
        std::string p = bitmapProblem((fs::path(folder) / b.name).string(), width, height);
        if (p.empty()) continue;
        ++problems;
        std::printf("  %s %s (%s)\n", b.name.c_str(), p.c_str(), slideList(b.slides).c_str());
    }
    for (const NamedFile& r : recordings) {
        noteOtherCase(folder, r);
        std::string p = recordingProblem((fs::path(folder) / r.name).string());
        if (p.empty()) continue;
        ++problems;
        std::printf("  %s %s (%s)\n", r.name.c_str(), p.c_str(), slideList(r.slides).c_str());
    }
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

int shotCommand(int argc, char** argv) {
    if (wantsHelp(argc, argv, 2)) {
        std::fputs(shotHelp().c_str(), stdout);
        return 0;
    }
    SlideView view = {{0, 0}, 0, 0, demo::kDeckWidth, demo::kDeckHeight, false};
    uint32_t at = 500;
    std::string folder = ".", out, slideText;
    bool gazeGiven = false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char* what) -> const char* {
            if (i + 1 == argc) return nullptr;
            (void)what;
            return argv[++i];
        };
        if (a == "--gaze") {
            const char* v = value("X,Y");
            if (!v || !parsePair(v, ',', &view.gazeX, &view.gazeY) || view.gazeX < 0 || view.gazeY < 0 ||
                view.gazeX > 65535 || view.gazeY > 65535)
                return usageError("--gaze wants a pointer position such as 400,300 (0 to 65535)", shotHelp());
            gazeGiven = true;
        } else if (a == "--at") {
            const char* v = value("MS");
            char* end;
            long ms = v ? std::strtol(v, &end, 10) : -1;
            if (!v || *end || ms < 0 || ms > 3600000)
                return usageError("--at wants milliseconds after the slide was shown, 0 to 3600000", shotHelp());
            at = uint32_t(ms);
        } else if (a == "--size") {
            const char* v = value("WxH");
            if (!v || !parsePair(v, 'x', &view.width, &view.height) || view.width <= 0 || view.height <= 0 ||
                view.width > 8192 || view.height > 8192)
                return usageError("--size wants a screen size such as 1024x768", shotHelp());
        } else if (a == "--deck") {
            const char* v = value("DIR");
            if (!v) return usageError("--deck wants a folder", shotHelp());
            folder = v;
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
    if (!parsePair(slideText.c_str(), '.', &view.slide.section, &view.slide.slide) ||
        !slideScript(view.slide.section, view.slide.slide)) {
        std::string sections;
        for (int s = 0; s < talkSectionCount(); ++s)
            sections += (s ? ", " : "") + std::to_string(s) + ".1-" + std::to_string(s) + "." +
                        std::to_string(talkSlideCount(s));
        return usageError("\"" + slideText + "\" is not a slide of the talk; the slides are " + sections, shotHelp());
    }
    if (view.highlight && !(view.slide == kOverviewSlide))
        return usageError("--highlight is for the overview slide, 0.2", shotHelp());
    if (!gazeGiven) {
        view.gazeX = view.width / 2;
        view.gazeY = view.height / 2;
    }
    if (!fs::is_directory(folder)) {
        std::fprintf(stderr, "marvido-deck shot: %s is not a folder\n", folder.c_str());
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
    std::string outPath = fs::absolute(out).string();
    std::vector<uint8_t> png;
    if (!stbi_write_png_to_func(appendBytes, &png, view.width, view.height, 3, rgb.data(), view.width * 3) ||
        !writeWholeFile(outPath, png)) {
        std::fprintf(stderr, "marvido-deck shot: cannot write %s\n", outPath.c_str());
        return 1;
    }
    return 0;
}

int make(int argc, char** argv) {
    if (wantsHelp(argc, argv, 2)) {
        std::fputs(makeHelp().c_str(), stdout);
        return 0;
    }
    if (argc != 3) return usageError("make wants the folder to write the deck into", makeHelp());
    std::string error;
    if (!makeDeck(argv[2], &error)) {
        std::fprintf(stderr, "marvido-deck make: %s\n", error.c_str());
        return 1;
    }
    FileCounts n = talkFileCounts();
    std::printf("Wrote the demo deck to %s: %zu bitmaps and %zu recordings.\n", argv[2], n.bitmaps, n.recordings);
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
    if (command == "make") return make(argc, argv);
    if (command == "check") return check(argc, argv);
    if (command == "shot") return shotCommand(argc, argv);
    return usageError("unknown command \"" + command + "\"", usageText());
}
