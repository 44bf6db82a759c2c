// file_checks.cpp - folders, files and bitmaps examined as the presentation
// opens them.
#include "deck/lib/file_checks.h"

#include "platform/core.h"
#include "platform/files.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

std::string folderProblem(const std::string& folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return "is not a folder: nothing of this name exists";
        return std::string("is not a folder you can read: ") + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    if (access(folder.c_str(), R_OK | X_OK) != 0)
        return std::string("is not a folder you can read: ") + std::strerror(errno);
    return "";
}

std::string fileProblem(const std::string& path) {
    // Opened as the presentation opens it: a name that differs in case only
    // stands for its file, and only regular files are read.
    FileOpenStatus opened;
    int fd = openRegularFile(path.c_str(), &opened);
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
        bool entry = lstat(path.c_str(), &link) == 0;
        if (statWhy == ENOENT && !entry) return "missing: there is no file of this name";
        if (statWhy == ENOENT) return "cannot be examined: it is a symbolic link to a file that does not exist";
        return std::string("cannot be examined: ") + std::strerror(statWhy);
    }
    return std::string("cannot be read: ") + std::strerror(why);
}

std::string outputProblem(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::string folder = parent.empty() ? "." : parent.string();
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return folder + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + std::strerror(errno);
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return path + " is a folder";
    return "";
}

std::string bitmapShowProblem(const std::string& path) {
    if (std::string p = fileProblem(path); !p.empty()) return p;
    uint8_t* data;
    size_t size;
    if (!readWholeFile(path.c_str(), kMaxBmpFile, &data, &size)) return "cannot be read";
    uint32_t* pixels = nullptr;
    int width, height;
    BmpStatus status = bmpDecode(data, size, &pixels, &width, &height);
    delete[] data;
    delete[] pixels;
    if (status != kBmpOk) return std::string("cannot be shown: ") + bmpStatusText(status);
    return "";
}
