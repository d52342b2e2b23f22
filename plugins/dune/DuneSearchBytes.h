// What the search of a card reads of one dune recording, each byte once and
// no more of it than its length needs: the head (the header and the first
// mark of the chain behind it) and the tail, held from where the look
// backwards for the last pictures has got to on to the file's end. The
// tail's first read reaches back as far as its reader expects the last
// pictures to lie; a read in front of the tail reads on backwards from it,
// at least as far again as the tail reaches, up to the bytes the head
// holds. A small file is read whole at once. A piece far from both (a mark of the chain inside an
// unfinished recording) is read by itself and not kept: the chain's walk
// goes only forwards. The tail held is at most kMostHeld bytes: a damaged
// file looked through backwards to its head gives up its last bytes, which
// the look does not come back to (a record is shorter than 512000 bytes).
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

class CRecordingFile;

class CDuneSearchBytes {
public:
    // The head, a file read whole, the least first read of the tail and the
    // most of the tail held.
    static constexpr size_t kHeadSize = 44 + 28;
    static constexpr size_t kWholeFile = 8192;
    static constexpr size_t kLeastTail = 8192;
    static constexpr size_t kMostHeld = 1 << 20;

    // Reads the head of file (size bytes long when it was opened), or all of
    // a small one; the bytes held before are dropped.
    void Start(CRecordingFile* file, int64_t size);
    void Stop();
    // How far back from the end the tail's first read reaches (at least kLeastTail).
    void ExpectTail(size_t bytes) { firstTail_ = bytes > kLeastTail ? bytes : kLeastTail; }
    // Up to n bytes at offset, fewer at the end (size); the tail reads on
    // backwards to offset where it does not reach it. 0 where that read
    // fails (the file cut short since it was opened).
    size_t ReadAt(int64_t offset, uint8_t* dst, size_t n);
    // The same bytes, those that neither the head nor the tail holds read by
    // themselves and not kept.
    size_t ReadApart(int64_t offset, uint8_t* dst, size_t n);

private:
    // The tail from `from` on (headCount_ <= from < tailStart_).
    bool ReadBackTo(int64_t from);
    // The n bytes at offset (offset + n <= size_): those the head or the tail
    // holds copied, the others read; false when a read gives fewer.
    bool Gather(int64_t offset, uint8_t* dst, size_t n);

    CRecordingFile* file_ = nullptr;
    int64_t size_ = 0;
    uint8_t head_[kHeadSize] = {};
    int64_t headCount_ = 0;                 // the file's bytes [0, headCount_)
    std::unique_ptr<uint8_t[]> tail_;       // the file's bytes [tailStart_, tailEnd_)
    size_t capacity_ = 0;
    int64_t tailStart_ = 0;
    int64_t tailEnd_ = 0;                   // size_ but where a long look back gave the last bytes up
    size_t firstTail_ = kLeastTail;
};
