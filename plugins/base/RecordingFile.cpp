#include "RecordingFile.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include "RegularFile.h"

namespace {

constexpr int64_t kPage = 4096;
// Larger reads go to the file: a block placed at the page below a read's
// offset, or ending at the page above its end, always holds it whole.
constexpr size_t kLargestHeld = CRecordingFile::kBlockSize - size_t(kPage);

int64_t PageBelow(int64_t offset) { return offset / kPage * kPage; }

}  // namespace

CRecordingFile::~CRecordingFile()
{
    Close();
}

bool CRecordingFile::Open(const char* path)
{
    Close();
    fd_ = OpenRegularFile(path, O_RDONLY);
    if (fd_ < 0)
        return false;
    struct stat st {};
    if (fstat(fd_, &st) != 0 || st.st_size < 0) {
        Close();
        return false;
    }
    size_ = int64_t(st.st_size);
    return true;
}

void CRecordingFile::Close()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    size_ = 0;
    blockOffset_ = 0;
    blockCount_ = 0;
}

size_t CRecordingFile::ReadFromFile(int64_t offset, uint8_t* dst, size_t n) const
{
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd_, dst + done, n - done, off_t(offset + int64_t(done)));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

bool CRecordingFile::LoadBlock(int64_t start)
{
    if (!block_) {
        block_.reset(new (std::nothrow) uint8_t[kBlockSize]);
        if (!block_)
            return false;
    }
    blockOffset_ = start;
    blockCount_ = ReadFromFile(start, block_.get(), kBlockSize);
    return true;
}

size_t CRecordingFile::ReadAt(int64_t offset, uint8_t* dst, size_t n)
{
    if (fd_ < 0 || offset < 0 || n == 0)
        return 0;
    if (n > kLargestHeld)
        return ReadFromFile(offset, dst, n);
    const auto inBlock = [&] {
        return blockCount_ > 0 && offset >= blockOffset_ && offset - blockOffset_ < int64_t(blockCount_);
    };
    // A block that came short ends at the file's end: what it lacks is not there.
    const bool held = inBlock() && (uint64_t(offset - blockOffset_) + n <= blockCount_ || blockCount_ < kBlockSize);
    if (!held) {
        // A search walking backwards reads below the block: the new one ends
        // where this read ends, so that the next steps back find their bytes.
        const int64_t end = offset + int64_t(n);
        const bool backwards = blockCount_ > 0 && offset < blockOffset_;
        int64_t start = PageBelow(offset);
        if (backwards)
            start = std::max<int64_t>(0, PageBelow(end + kPage - 1) - int64_t(kBlockSize));
        if (!LoadBlock(start))
            return ReadFromFile(offset, dst, n);
    }
    if (!inBlock())
        return 0;       // the file ends before offset
    const size_t from = size_t(offset - blockOffset_);
    const size_t count = std::min(n, blockCount_ - from);
    std::memcpy(dst, block_.get() + from, count);
    return count;
}
