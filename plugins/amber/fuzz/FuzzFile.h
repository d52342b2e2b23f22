// The fuzz input as a file the readers open by path (a memfd, no disk).
#pragma once
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <string>

class FuzzFile {
public:
    FuzzFile(const uint8_t* data, size_t size)
    {
        fd_ = memfd_create("amber", 0);
        size_t written = 0;
        while (fd_ >= 0 && written < size) {
            ssize_t n = write(fd_, data + written, size - written);
            if (n <= 0)
                break;
            written += size_t(n);
        }
    }
    ~FuzzFile()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    bool ok() const { return fd_ >= 0; }
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }

private:
    int fd_ = -1;
};
