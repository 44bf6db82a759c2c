// command.cpp - command lines, the talk's slides and files, and the checks
// of folders and files that the deck tool's commands share.
#include "deck/lib/command.h"

#include "platform/core.h"
#include "platform/files.h"
#include "slides/talk.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

// Turns argument text into checked numbers, sizes and slides, describes the talk's slides and the
// files they use, and tells why a folder, input or output cannot be used. The number parsers build
// on one another: parseSize and parseSlide go through parsePair, which goes through
// parseWholeNumber, and none of them stores a result unless the whole text is accepted. The slide
// functions read whichever talk is in force, so readDeckTalk or loadDeckTalk has to run first for
// a folder's own talk to count. The path checks return an empty string for "no problem".
const int kDefaultDeckWidth = 800;
// The header's extern declarations must be seen before these definitions: a const at namespace
// scope has internal linkage otherwise, and other files could not link to it.
const int kDefaultDeckHeight = 600;

int usageError(const std::string& message, const std::string& help) {
    std::fprintf(stderr, "marvido-deck: %s\n\n%s", message.c_str(), help.c_str());
    return 2;
}

bool wantsHelp(int argc, char** argv, int from) {
    for (int i = from; i < argc; ++i)
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) return true;
    return false;
}

bool parseWholeNumber(const char* text, long low, long high, long* value) {
    if (!text) return false;
    // Skips one minus for the check only; strtol below still gets the whole text. A lone "-"
    // leaves an empty rest and is refused, as is "".
    const char* digits = text[0] == '-' ? text + 1 : text;
    // strtol would also take spaces, a plus sign and "0x".
    if (*digits < '0' || *digits > '9') return false;
    for (const char* p = digits; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    // strtol reports overflow only through errno and never clears it, so a stale error would
    // refuse a good number without this reset.
    errno = 0;
    long v = std::strtol(text, nullptr, 10);
    if (errno || v < low || v > high) return false;
    *value = v;
    return true;
}

// The characters are checked by hand because strtod also takes exponents, hex, "inf" and "nan".
// "5.", ".5" and "-.5" pass; "1.2.3" fails at its second point.
bool parseDecimal(const char* text, double low, double high, double* value) {
    if (!text || !*text) return false;
    const char* p = text[0] == '-' ? text + 1 : text;
    int digits = 0, points = 0;
    for (; *p; ++p) {
        if (*p >= '0' && *p <= '9') ++digits;
        else if (*p == '.' && points == 0) ++points;
        else return false;
    }
    // Refuses "-", "." and "-.", which get through the loop without a digit.
    if (digits == 0) return false;
    double v = std::strtod(text, nullptr);
    // A run of digits too long for a double comes back from strtod as infinity and is refused
    // here, whatever the limits are.
    if (!std::isfinite(v) || v < low || v > high) return false;
    *value = v;
    return true;
}

bool parsePair(const char* text, char separator, long low, long high, int* a, int* b) {
    if (!text) return false;
    const char* at = std::strchr(text, separator);
    if (!at) return false;
    // Splits at the first separator, so "1x2x3" gives "1" and "2x3", and the second part fails as
    // a number. Both parts are parsed before either output is set.
    std::string first(text, size_t(at - text));
    long x, y;
    if (!parseWholeNumber(first.c_str(), low, high, &x) || !parseWholeNumber(at + 1, low, high, &y)) return false;
    *a = int(x);
    *b = int(y);
    return true;
}

bool parseSize(const char* text, int* width, int* height) {
    return parsePair(text, 'x', 1, kMaxImageSide, width, height);
}

std::string sizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

// ---- The talk -------------------------------------------------------------------------

std::string slideName(int section, int slide) { return std::to_string(section) + "." + std::to_string(slide); }

bool parseSlide(const char* text, SlideRef* slide) {
    int section, number;
    // The text is two whole numbers, not a decimal: "1.10" is section 1, slide 10, and differs
    // from "1.1". The lookup then refuses numbers the talk has no slide for.
    if (!parsePair(text, '.', 0, 1000000, &section, &number) || !slideScript(section, number)) return false;
    *slide = {section, number};
    return true;
}

std::string slideRanges() {
    std::string ranges;
    for (int s = 0; s < talkSectionCount(); ++s)
        ranges += (s ? ", " : "") + slideName(s, 1) + "-" + slideName(s, talkSlideCount(s));
    return ranges;
}

std::string pathIn(const std::string& folder, const std::string& name) {
    // The path library's join adds a separator only where needed: "deck" and "a.bmp" give
    // "deck/a.bmp".
    return folder == "." ? name : (std::filesystem::path(folder) / name).string();
}

std::string printable(std::string_view text) {
    std::string out;
    for (char c : text) {
        // Plain char may be signed, and bytes from 0x80 up would then compare below 0x20. As
        // unsigned they pass unchanged, which keeps UTF-8 text whole.
        unsigned char u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7F) {
            out += c;
            continue;
        }
        // Room for a backslash, "x", two hex digits and the terminating NUL.
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\x%02X", unsigned(u));
        out += escape;
    }
    return out;
}

// A space is added only after a non-space, so leading blanks vanish and runs shrink to one; at
// most one trailing space is left to remove. printable runs last, since it would otherwise turn
// the line breaks into \x0A before they could become spaces.
std::string oneLine(std::string_view text) {
    std::string flat;
    for (char c : text) {
        bool space = c == '\n' || c == '\r' || c == '\t' || c == ' ';
        if (!space) flat += c;
        else if (!flat.empty() && flat.back() != ' ') flat += ' ';
    }
    if (!flat.empty() && flat.back() == ' ') flat.pop_back();
    return printable(flat);
}

bool readDeckTalk(const std::string& folder, std::string* messages) {
    messages->clear();
    return loadTalkFileIfPresent(pathIn(folder, kTalkFileName).c_str(), messages);
}

bool loadDeckTalk(const std::string& folder, const char* command) {
    std::string messages;
    if (readDeckTalk(folder, &messages)) return true;
    std::fputs(messages.c_str(), stderr);
    std::fprintf(stderr, "marvido-deck %s: %s is not a talk the presentation would start; nothing was done.\n", command,
                 pathIn(folder, kTalkFileName).c_str());
    return false;
}

void filesOfTheTalk(std::vector<NamedFile>* bitmaps, std::vector<NamedFile>* recordings) {
    // Maps a name to its index in the list rather than to a pointer, because push_back may move
    // the entries. The "b:" and "r:" prefixes keep a bitmap and a recording of the same name
    // apart. Slides are visited in order, so comparing with the last slide noted is enough to list
    // a slide once even when it names a file twice.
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

// Images A and B are the flicker pair and C is the steady picture; the mode bit decides whether
// the pair lies inside the window or outside it. The pointers refer to the row's own names, so the
// result must not outlive the row.
SlideRoles slideRoles(const SlideSpec& row) {
    bool insideA = (row.mode & kModeInsideA) != 0;
    SlideRoles r;
    r.insideA = insideA ? row.imageA : row.imageC;
    r.insideB = insideA ? row.imageB : row.imageC;
    r.outsideA = insideA ? row.imageC : row.imageA;
    r.outsideB = insideA ? row.imageC : row.imageB;
    r.flicker = (row.mode & kModeFlicker) != 0;
    r.blanks = row.variant != 1;
    r.hasWindow = row.windowSize > 0;
    r.usesGaze = row.replayMode >= kReplayOnce && row.replayMode <= kReplayScanpath;
    return r;
}

std::vector<std::string> filesShown(const SlideSpec& row) {
    SlideRoles r = slideRoles(row);
    std::vector<std::string> files;
    // Keeps the first place of each name, so a steady picture that fills both phases is listed
    // once.
    auto add = [&](const char* name) {
        for (const std::string& f : files)
            if (f == name) return;
        files.push_back(name);
    };
    if (r.hasWindow) add(r.insideA);
    add(r.outsideA);
    if (r.flicker) {
        if (r.hasWindow) add(r.insideB);
        add(r.outsideB);
    }
    if (r.usesGaze && row.recordingFile[0]) add(row.recordingFile);
    return files;
}

// ---- Folders and files --------------------------------------------------------------

std::string folderProblem(const std::string& folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return "is not a folder: nothing of this name exists";
        return std::string("is not a folder you can read: ") + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    // Reading lists the folder's entries; the execute bit is what lets files inside it be reached.
    if (access(folder.c_str(), R_OK | X_OK) != 0)
        return std::string("is not a folder you can read: ") + std::strerror(errno);
    return "";
}

std::string fileProblem(const std::string& path) {
    // Opened as the presentation opens it: a name that differs in case only
    // stands for its file, and only regular files are read.
    FileOpenStatus opened;
    int fd = openRegularFile(path.c_str(), &opened);
    // Saved at once, since the later calls may overwrite errno before the last line reports it.
    int why = errno;
    if (fd >= 0) {
        close(fd);
        return "";
    }
    if (opened == kFileAmbiguous)
        return "missing: several files have this name in other cases, and the presentation takes none of them";
    if (opened == kFileNotRegular) return "cannot be read: it is not a regular file";
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        int statWhy = errno;
        // A link to nowhere has an entry of its own: it is there, broken.
        struct stat link;
        // stat follows a link and lstat does not, so ENOENT from the first with success from the
        // second means a dangling link. statWhy is kept because lstat may change errno.
        bool entry = lstat(path.c_str(), &link) == 0;
        if (statWhy == ENOENT && !entry) return "missing: there is no file of this name";
        if (statWhy == ENOENT) return "cannot be examined: it is a symbolic link to a file that does not exist";
        return std::string("cannot be examined: ") + std::strerror(statWhy);
    }
    return std::string("cannot be read: ") + std::strerror(why);
}

std::string outputProblem(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare file name has no parent part and is written to the current folder.
    std::string folder = parent.empty() ? "." : parent.string();
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return folder + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + std::strerror(errno);
    struct stat existing;
    // A path that does not exist yet is no problem here; only an existing folder of that name is.
    if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return path + " is a folder";
    return "";
}

bool deckPictureSize(const std::string& folder, int* width, int* height, std::string* what) {
    const SlideSpec* overview = slideScript(kOverviewSlide.section, kOverviewSlide.slide);
    if (!overview) return false;
    std::string path = (std::filesystem::path(folder) / overview->imageC).string();
    if (!bmpFileSize(path.c_str(), width, height)) return false;
    if (what) *what = "the size of " + std::string(overview->imageC);
    return true;
}
