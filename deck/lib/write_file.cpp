// write_file.cpp - writeWholeFile: a temporary file beside the target,
// renamed into place once it is complete.
#include "deck/lib/write_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

bool writeBytes(const std::string& path, const char* data, size_t size, std::string* error) {
    std::string ignored;
    if (!error) error = &ignored;
    std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    // A hidden name of its own, made with O_EXCL: nothing that lies in the
    // folder already (a link planted under a fixed name) is written through.
    // Short, in the same folder (the rename stays atomic): any name the
    // folder takes for the target works.
    std::string part = ((folder.empty() ? std::filesystem::path(".") : folder) / ".marvido-XXXXXX").string();
    int fd = mkstemp(part.data());
    if (fd < 0) {
        *error = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file for its owner alone; give it the mode any
    // new file gets.
    mode_t mask = umask(0);
    umask(mask);
    bool ok = fchmod(fd, 0666 & ~mask) == 0 && writeAll(fd, data, size);
    int saved = errno;
    if (close(fd) != 0 && ok) {
        ok = false;
        saved = errno;
    }
    if (ok && rename(part.c_str(), path.c_str()) == 0) return true;
    if (ok) saved = errno;
    unlink(part.c_str());
    *error = std::strerror(saved);
    return false;
}

}  // namespace

bool writeWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    return writeBytes(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), error);
}

bool writeWholeFile(const std::string& path, const std::string& text, std::string* error) {
    return writeBytes(path, text.data(), text.size(), error);
}
