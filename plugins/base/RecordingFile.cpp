/*
 * Opens a regular file, lends its descriptor to the block cache and undoes both on close,
 * reopening or destruction.
 */
#include "RecordingFile.h"
#include <fcntl.h>
#include <unistd.h>
#include "RegularFile.h"

CRecordingFile::~CRecordingFile()
{
    Close();
}

bool CRecordingFile::Open(const char* path, size_t blockSize)
{
    Close();
    bool holes = false;
    fd_ = OpenRegularFile(path, O_RDONLY, &size_, &holes);
    if (fd_ < 0 || size_ < 0) {
        Close();
        return false;
    }
    blocks_.Attach(fd_, holes ? 1 : 0, blockSize);
    return true;
}

void CRecordingFile::Close()
{
    // Detached before the close, since the blocks read through this descriptor.
    blocks_.Detach();
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    size_ = 0;
}
