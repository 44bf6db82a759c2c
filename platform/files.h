// files.h - how the presentation finds and opens the files of its deck.
//
// Only regular files are read. The name is opened first and what it opened
// is checked after, without blocking, so that a FIFO or a device in the
// deck's folder, even one put there at the moment of the open, cannot hang
// the talk.
//
// A deck copied from Windows may hold "Overview.BMP" where the talk names
// "overview.bmp". Where the file system tells case apart, a name that is
// missing stands for the one entry of its folder that matches it without
// regard to ASCII case; when several entries match, it stays missing. On
// Windows names go to the system as they are.
#pragma once

#include <cstddef>
#include <cstdio>

#ifdef _WIN32
#include <cerrno>
#include <cstdlib>
#include <direct.h>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#endif

// Longest path findFileName writes, with its terminating NUL.
constexpr size_t kMaxFilePath = 4096;

enum FileNameMatch {
    kFileNameExact,      // the name exists as given (on Windows: always)
    kFileNameOtherCase,  // missing; exactly one entry of its folder matches it apart from case
    kFileNameMissing,    // missing, and no entry matches it apart from case
    kFileNameSeveral,    // missing, and two or more entries match it apart from case
};

enum FileOpenStatus {
    kFileOpened,
    kFileMissing,     // kFileNameMissing, or an empty name
    kFileAmbiguous,   // kFileNameSeveral: the presentation takes none of them
    kFileNotRegular,  // a folder, FIFO, device or socket
    kFileUnreadable,  // any other failure; errno says which
};

#ifndef _WIN32

// Looks a name up in its folder. For kFileNameOtherCase writes into `found`
// the name's folder part followed by the matching entry (kFileNameMissing
// when that does not fit in `size`); otherwise leaves `found` alone. Only
// the last part of the name is matched apart from case.
FileNameMatch findFileName(const char* name, char* found, size_t size);

// Opens a regular file for reading, under its own name or the one
// findFileName finds for it; -1 when it is anything else or cannot be
// opened. `status` (may be null) says why.
int openRegularFile(const char* name, FileOpenStatus* status);

// openRegularFile as a stream of text for the standard library's
// formatted input, or null.
FILE* openRegularStream(const char* name, FileOpenStatus* status);

// For tests: called with each name just before it is opened, so that a
// test can change what the name stands for at that moment. Null: none.
void setFileOpenHook(void (*hook)(const char* name));

// A folder made where there is none: 0, or errno (EEXIST when anything is
// there, a folder or not).
int makeFolder(const char* path);
// A file made anew for writing, never one that is there already; null with
// errno set (EEXIST when the name is taken).
FILE* createNewFile(const char* path);
// The path made absolute against the current folder; false when it does
// not fit.
bool absolutePath(const char* path, char* absolute, size_t size);

#else

inline int makeFolder(const char* path) { return _mkdir(path) == 0 ? 0 : errno; }

inline bool absolutePath(const char* path, char* absolute, size_t size) {
    return _fullpath(absolute, path, size) != nullptr;
}

inline FILE* createNewFile(const char* path) {
    int fd = _open(path, _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    FILE* stream = _fdopen(fd, "wb");
    if (!stream) _close(fd);
    return stream;
}

inline FileNameMatch findFileName(const char*, char*, size_t) { return kFileNameExact; }

inline int openRegularFile(const char* name, FileOpenStatus* status) {
    FileOpenStatus ignored;
    if (!status) status = &ignored;
    int fd = _open(name, _O_RDONLY | _O_NOINHERIT);
    if (fd < 0) {
        *status = errno == ENOENT ? kFileMissing : kFileUnreadable;
        return -1;
    }
    struct _stat info;
    if (_fstat(fd, &info) != 0 || (info.st_mode & _S_IFMT) != _S_IFREG) {
        _close(fd);
        *status = kFileNotRegular;
        return -1;
    }
    *status = kFileOpened;
    return fd;
}

inline FILE* openRegularStream(const char* name, FileOpenStatus* status) {
    int fd = openRegularFile(name, status);
    if (fd < 0) return nullptr;
    FILE* stream = _fdopen(fd, "r");
    if (!stream) {
        _close(fd);
        if (status) *status = kFileUnreadable;
    }
    return stream;
}

#endif
