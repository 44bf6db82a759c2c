// files.cpp - files.h where the file system tells case apart: regular files
// opened without blocking, and names found apart from case.
#include "files.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void (*openHook)(const char*) = nullptr;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

// Equal apart from ASCII case, whatever the locale.
bool sameApartFromCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    return *a == *b;
}

// Non-blocking, so that opening a FIFO returns at once instead of waiting
// for a writer; on the regular files that are read the flag changes nothing.
int openForReading(const char* name) {
    if (openHook) openHook(name);
    int fd;
    do fd = open(name, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace

FileNameMatch findFileName(const char* name, char* found, size_t size) {
    struct stat info;
    // Any entry of that name counts, a dangling link too; so does a name
    // that fails for another reason than being absent, for the open to say.
    if (lstat(name, &info) == 0 || errno != ENOENT) return kFileNameExact;
    const char* slash = std::strrchr(name, '/');
    const char* base = slash ? slash + 1 : name;
    size_t folderLength = size_t(base - name);
    if (!*base || folderLength >= kMaxFilePath) return kFileNameMissing;
    char folder[kMaxFilePath];
    if (folderLength == 0) {
        std::strcpy(folder, ".");
    } else {
        std::memcpy(folder, name, folderLength);
        folder[folderLength] = '\0';
    }
    DIR* dir = opendir(folder);
    if (!dir) return kFileNameMissing;
    int matches = 0;
    char match[sizeof(dirent::d_name)];
    while (const dirent* entry = readdir(dir)) {
        if (!sameApartFromCase(entry->d_name, base)) continue;
        if (++matches > 1) break;
        std::strcpy(match, entry->d_name);
    }
    closedir(dir);
    if (matches > 1) return kFileNameSeveral;
    size_t length = matches ? std::strlen(match) : 0;
    if (!matches || folderLength + length >= size) return kFileNameMissing;
    std::memcpy(found, name, folderLength);
    std::memcpy(found + folderLength, match, length + 1);
    return kFileNameOtherCase;
}

int openRegularFile(const char* name, FileOpenStatus* status) {
    FileOpenStatus ignored;
    if (!status) status = &ignored;
    int fd = openForReading(name);
    if (fd < 0 && errno == ENOENT) {
        char other[kMaxFilePath];
        FileNameMatch match = findFileName(name, other, sizeof other);
        if (match == kFileNameOtherCase) {
            fd = openForReading(other);
        } else if (match == kFileNameExact) {
            // It came into being after the first attempt.
            fd = openForReading(name);
        } else {
            *status = match == kFileNameSeveral ? kFileAmbiguous : kFileMissing;
            errno = ENOENT;
            return -1;
        }
    }
    if (fd < 0) {
        *status = errno == ENOENT ? kFileMissing : kFileUnreadable;
        return -1;
    }
    struct stat info;
    bool known = fstat(fd, &info) == 0;
    if (!known || !S_ISREG(info.st_mode)) {
        int error = errno;
        close(fd);
        errno = error;
        *status = known ? kFileNotRegular : kFileUnreadable;
        return -1;
    }
    *status = kFileOpened;
    return fd;
}

FILE* openRegularStream(const char* name, FileOpenStatus* status) {
    int fd = openRegularFile(name, status);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, "r");
    if (!stream) {
        int error = errno;
        close(fd);
        errno = error;
        if (status) *status = kFileUnreadable;
    }
    return stream;
}

void setFileOpenHook(void (*hook)(const char* name)) { openHook = hook; }

int makeFolder(const char* path) { return mkdir(path, 0777) == 0 ? 0 : errno; }

FILE* createNewFile(const char* path) {
    int fd;
    do fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) return nullptr;
    FILE* stream = fdopen(fd, "w");
    if (!stream) {
        int error = errno;
        close(fd);
        errno = error;
    }
    return stream;
}

bool absolutePath(const char* path, char* absolute, size_t size) {
    size_t length = std::strlen(path);
    if (path[0] == '/') {
        if (length >= size) return false;
        std::memcpy(absolute, path, length + 1);
        return true;
    }
    if (!getcwd(absolute, size)) return false;
    size_t at = std::strlen(absolute);
    if (at + 1 + length >= size) return false;
    absolute[at] = '/';
    std::memcpy(absolute + at + 1, path, length + 1);
    return true;
}
