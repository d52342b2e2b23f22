// A recording file read at offsets: pread on one descriptor, so that a read
// costs no seek, and small reads served from the blocks held in memory
// (CFileBlocks). The readers' searches walk the file in small steps (a
// chunk's header, the eight bytes behind it, a tail block read backwards);
// each step would otherwise be a seek and a fresh buffer fill of a stream,
// and a search of a card opens every recording.
#pragma once
#include <cstddef>
#include <cstdint>
#include "FileBlocks.h"

class CRecordingFile {
public:
    CRecordingFile() = default;
    CRecordingFile(const CRecordingFile&) = delete;
    CRecordingFile& operator=(const CRecordingFile&) = delete;
    ~CRecordingFile();

    // Opens a regular file only (never waits on a FIFO or a device); false
    // when it does not open. blockSize: the blocks' (CFileBlocks::Attach),
    // pages for the search of a card.
    bool Open(const char* path, size_t blockSize = kBlockSize);
    void Close();
    bool IsOpen() const { return fd_ >= 0; }
    // The file's size when it was opened.
    int64_t Size() const { return size_; }
    // Up to n bytes from offset on, fewer at the file's end or on an error;
    // 0 for a negative offset.
    size_t ReadAt(int64_t offset, uint8_t* dst, size_t n) { return fd_ >= 0 ? blocks_.ReadAt(offset, dst, n) : 0; }
    // Up to n bytes from offset on straight from the file, neither taken from
    // the blocks nor kept in them: for a reader that holds the few bytes its
    // search reads itself. Fewer at the file's end or on an error.
    size_t ReadUnheld(int64_t offset, uint8_t* dst, size_t n) { return fd_ >= 0 ? blocks_.ReadUnheld(offset, dst, n) : 0; }
    // Reads the blocks of [offset, offset + n) ahead (CFileBlocks::Prefetch).
    void Prefetch(int64_t offset, size_t n)
    {
        if (fd_ >= 0)
            blocks_.Prefetch(offset, n);
    }

    static constexpr size_t kBlockSize = CFileBlocks::kBlockSize;

private:
    int fd_ = -1;
    int64_t size_ = 0;
    CFileBlocks blocks_;
};
