#include "RegularFile.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "PathUtil.h"

namespace {

// The regular file behind fd, its status flags set back to flags less
// O_NONBLOCK; fd is closed and -1 given for any other kind of file.
int KeepIfRegular(int fd, int flags)
{
    if (fd < 0)
        return -1;
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // A regular file never makes a read or write wait; the flag is cleared all the same,
    // so that the descriptor behaves as a plain open's would. (F_SETFL takes
    // no access mode or creation flag from its argument.)
    if (error == 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

int OpenRegularFile(const char* path, int flags)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    return KeepIfRegular(open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), flags);
}

FILE* OpenRegularFileForReading(const char* path)
{
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, "rb");
    if (!stream)
        close(fd);
    return stream;
}

int OpenRegularFileForWriting(const char* path, int flags)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // O_TRUNC waits until the name is known to hold a regular file: a device
    // or FIFO refused here must not be touched.
    const bool truncate = (flags & O_TRUNC) != 0;
    flags &= ~O_TRUNC;
    const int fd = KeepIfRegular(open(path, flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666),
                                 flags);
    if (fd >= 0 && truncate && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

int ReplaceFileWhole(const std::string& path, const void* data, size_t size, unsigned mode)
{
    std::string temp = path + ".XXXXXX";
    const int fd = CreateUniqueFile(temp, mode);
    if (fd < 0)
        return errno;
    int error = WriteAll(fd, data, size) ? 0 : errno;
    // A disk that fills only when the data leaves the cache says so here.
    if (error == 0 && fsync(fd) != 0)
        error = errno;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && rename(temp.c_str(), path.c_str()) != 0)
        error = errno;
    if (error != 0)
        unlink(temp.c_str());
    return error;
}
