/*
 * Writes and reads small files meant for their owner alone. Writing leaves the replacement to
 * ReplaceFileWhole; reading checks the opened file before taking any bytes.
 */
#include "PrivateFile.h"
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "RegularFile.h"

bool WritePrivateFile(const std::string& path, const std::string& bytes)
{
    return ReplaceFileWhole(path, bytes.data(), bytes.size(), 0600) == 0;
}

bool ReadPrivateFile(const std::string& path, std::string& bytes, size_t maxBytes, bool* missing)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    // Read straight after open, before another call can change errno.
    if (missing)
        *missing = fd < 0 && errno == ENOENT;
    if (fd < 0)
        return false;
    struct stat info {};
    // Checks the open descriptor, not the path, so the file examined is the one read.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || static_cast<size_t>(info.st_size) > maxBytes) {
        close(fd);
        return false;
    }
    // A file another program left readable to others is tightened at once.
    if (info.st_mode & 077)
        fchmod(fd, info.st_mode & 0700);
    // Refusals above leave bytes untouched; a failure below may leave part of the file in it.
    bytes.clear();
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
        // The file may have grown since fstat, so the limit is tested again.
        if (bytes.size() > maxBytes) {
            close(fd);
            return false;
        }
    }
    close(fd);
    return true;
}
