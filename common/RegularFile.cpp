#include "RegularFile.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const char* path, int flags)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    const int fd = open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // Reads of a regular file never wait; the flag is cleared all the same,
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
