// file_checks.cpp - folders, files and bitmaps examined as the presentation
// opens them.
#include "deck/lib/file_checks.h"

#include "platform/core.h"
#include "platform/files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// An empty string means no problem, here and in the functions below that return a problem's text.
std::string folderProblem(const std::string& folder) {
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) {
        if (errno == ENOENT) return "is not a folder: nothing of this name exists";
        return std::string("is not a folder you can read: ") + std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) return "is not a folder";
    // Read permission lists the folder, search permission (X_OK) reaches the files in it; one
    // without the other is not enough.
    if (access(folder.c_str(), R_OK | X_OK) != 0)
        return std::string("is not a folder you can read: ") + std::strerror(errno);
    return "";
}

std::string fileProblem(const std::string& path) {
    // Opened as the presentation opens it: a name that differs in case only
    // stands for its file, and only regular files are read.
    FileOpenStatus opened;
    int fd = openRegularFile(path.c_str(), &opened);
    // Kept at once, because close, stat and lstat below may overwrite errno. It is used only when
    // the open failed.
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
        // stat follows the link and lstat looks at the link itself: where stat says ENOENT but
        // lstat succeeds, the name is there and its target is not.
        bool entry = lstat(path.c_str(), &link) == 0;
        if (statWhy == ENOENT && !entry) return "missing: there is no file of this name";
        if (statWhy == ENOENT) return "cannot be examined: it is a symbolic link to a file that does not exist";
        return std::string("cannot be examined: ") + std::strerror(statWhy);
    }
    return std::string("cannot be read: ") + std::strerror(why);
}

std::string outputProblem(const std::string& path) {
    std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare name such as "track.csv" has no parent path and goes to the current folder.
    std::string folder = parent.empty() ? "." : parent.string();
    struct stat info;
    if (stat(folder.c_str(), &info) != 0) return folder + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return folder + " is not a folder";
    if (access(folder.c_str(), W_OK | X_OK) != 0) return folder + ": " + std::strerror(errno);
    struct stat existing;
    if (stat(path.c_str(), &existing) == 0 && S_ISDIR(existing.st_mode)) return path + " is a folder";
    // Said before any work rather than at the rename after it.
    std::string name = std::filesystem::path(path).filename().string();
    // pathconf gives -1 when there is no limit or it cannot tell; the check is then left out. The
    // limit is in bytes, so a letter of two bytes in UTF-8 counts twice.
    long longest = pathconf(folder.c_str(), _PC_NAME_MAX);
    if (longest > 0 && name.size() > size_t(longest))
        return "the name is " + std::to_string(name.size()) + " bytes long, more than the " + std::to_string(longest) +
               " a name may have in " + folder;
    return "";
}

// On success the caller owns *data and releases it with delete[]; on failure data and size are
// left unset.
std::string readInputFile(const std::string& path, size_t maxBytes, const std::string& limit, uint8_t** data,
                          size_t* size) {
    int fd = openRegularFile(path.c_str(), nullptr);
    if (fd < 0) {
        std::string p = fileProblem(path);
        // fileProblem opens the file anew and may find nothing wrong the second time; its empty
        // string would pass for success here.
        return p.empty() ? std::string("cannot be read: it changed while it was opened") : p;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
        std::string why = std::string("cannot be examined: ") + std::strerror(errno);
        close(fd);
        return why;
    }
    uint64_t length = info.st_size < 0 ? 0 : uint64_t(info.st_size);
    if (length > maxBytes) {
        close(fd);
        return "is larger than " + limit + " (" + byteSizeText(length) + ")";
    }
    // An empty file still gets one byte, so that success comes with a buffer to release.
    uint8_t* bytes = new (std::nothrow) uint8_t[length ? size_t(length) : 1];
    if (!bytes) {
        close(fd);
        return "cannot be read: out of memory for its " + byteSizeText(length);
    }
    size_t done = 0;
    // read may return fewer bytes than asked for. Bytes added to the file since fstat are not
    // read, as the buffer has room for length only.
    while (done < length) {
        ssize_t n = read(fd, bytes + done, size_t(length) - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::string why = std::string("cannot be read: ") + std::strerror(errno);
            close(fd);
            delete[] bytes;
            return why;
        }
        if (n == 0) break;  // a file that shrank while read is taken as it was read
        done += size_t(n);
    }
    close(fd);
    *data = bytes;
    *size = done;
    return "";
}

// Decimal units: 2500000000 is "2.5 GB", 54000000 is "54 MB" and 999999 is "999999 bytes".
std::string byteSizeText(uint64_t bytes) {
    char text[32];
    if (bytes >= 1000000000) std::snprintf(text, sizeof text, "%.1f GB", double(bytes) / 1e9);
    else if (bytes >= 1000000) std::snprintf(text, sizeof text, "%.0f MB", double(bytes) / 1e6);
    else std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    return text;
}

std::string bitmapShowProblem(const std::string& path) {
    uint8_t* data;
    size_t size;
    std::string why =
        readInputFile(path, kMaxBmpFile, "the " + byteSizeText(kMaxBmpFile) + " of the largest bitmap", &data, &size);
    // data is set only when the read succeeded, so this return comes before any use or delete of
    // it.
    if (!why.empty()) return why;
    // Starts null so that the delete[] below does nothing if the decoder sets no pixels; only its
    // status is wanted here.
    uint32_t* pixels = nullptr;
    int width, height;
    BmpStatus status = bmpDecode(data, size, &pixels, &width, &height);
    delete[] data;
    delete[] pixels;
    if (status != kBmpOk) return std::string("cannot be shown: ") + bmpStatusText(status);
    return "";
}
