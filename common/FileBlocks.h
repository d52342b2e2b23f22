// A file read at offsets through blocks held in memory. A recording's search
// steps back and forth over the same few KiB at its head and at its tail (a
// chunk's header, the bytes behind it, a scan backwards for the last
// pictures): every block read stays held (up to kBlocksHeld of them, the one
// used longest ago giving way), so that no byte is read from the file twice
// while it is. A large read of whole blocks that nobody holds (a large
// frame's bytes in play) goes to the file at once, past the blocks. Play
// reads blocks of 32 KiB; the search of a card, which wants a few hundred
// bytes at either end of each of thousands of recordings, reads pages
// (kPageSize), and the pages one read wants that nobody holds in one call.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

class CFileBlocks {
public:
    static constexpr size_t kBlockSize = 32768;     // play's blocks, and the largest
    static constexpr size_t kPageSize = 4096;       // the smallest
    static constexpr size_t kBlocksHeld = 32;
    // What the search of a card reads ahead (Prefetch) at a recording's head
    // and at its tail, and the recordings it reads whole in one call: a
    // minute at 2 Mbit/s has its first key frame and the two pictures behind
    // it in the first 32 KiB, its last three pictures in the last 48 KiB.
    static constexpr int64_t kSearchHeadRead = 32768;
    static constexpr int64_t kSearchTailRead = 49152;
    static constexpr int64_t kSearchWholeRead = 65536;

    CFileBlocks() = default;
    ~CFileBlocks();
    CFileBlocks(const CFileBlocks&) = delete;
    CFileBlocks& operator=(const CFileBlocks&) = delete;

    // Reads the file behind fd from now on (the descriptor stays the
    // caller's); the blocks held before are dropped. holes: whether the file
    // is sparse, where its open has asked already (-1: asked when needed).
    // blockSize: the bytes of a block, a power of two from kPageSize to
    // kBlockSize (others are taken as kBlockSize).
    void Attach(int fd, int holes = -1, size_t blockSize = kBlockSize);
    // Drops every block held; reads fail until the next Attach.
    void Detach() { Attach(-1); }
    // Up to n bytes at offset: fewer at the file's end or on a read error, 0
    // for a negative offset. A block that ended at the file's end is read on
    // when the file has grown since (a recorder may still be writing it).
    size_t ReadAt(int64_t offset, uint8_t* dst, size_t n)
    {
        // A walk's step mostly stays in the block it used last.
        if (last_ && offset >= last_->index * block_ && offset + int64_t(n) <= last_->index * block_ + int64_t(last_->count)) {
            std::memcpy(dst, last_->bytes.get() + (offset - last_->index * block_), n);
            return n;
        }
        return ReadThroughBlocks(offset, dst, n);
    }
    // The block that holds offset, read when none does: its bytes (valid
    // until the next call), where they start in the file (*start) and how
    // many it holds (*count, fewer than a block's size at the file's end); null
    // when offset lies past the file's end or no memory is left. For scans
    // that look at many bytes in place.
    const uint8_t* BlockAt(int64_t offset, int64_t* start, size_t* count);
    // Reads the blocks of [offset, offset + n) that nobody holds, each run of
    // them in one call, ahead of the reads that want them: a search that
    // knows how far its steps go at a file's head or tail reads the pages
    // they take in a call or two instead of one a step.
    void Prefetch(int64_t offset, size_t n);
    // A stretch of zeros that the file holds no data in (a hole of a sparse
    // file) is passed over by the searches, never read: where data lie again
    // from offset on (offset itself where it holds data; the file's size
    // where none follow), and where the data in front of offset end (offset
    // itself where the byte before it holds data; 0 where none lie before).
    int64_t DataFrom(int64_t offset);
    int64_t DataBefore(int64_t offset);
    // Up to n bytes at offset straight from the file, neither taken from the
    // blocks nor kept in them (fewer at the file's end or on a read error).
    size_t ReadUnheld(int64_t offset, uint8_t* dst, size_t n);

private:
    struct Block {
        int64_t index = -1;         // the file's bytes [index * block_, + count)
        size_t count = 0;
        uint64_t used = 0;          // when it was used last
        std::unique_ptr<uint8_t[]> bytes;
    };

    size_t ReadThroughBlocks(int64_t offset, uint8_t* dst, size_t n);
    // The block used last is stamped when another takes its place as last_.
    void UseLast(Block* b);
    Block* Held(int64_t index);
    // The block of the file at index, read when it is not held whole.
    Block* Load(int64_t index);
    // The block at index, which nobody holds, and up to more - 1 blocks
    // behind it that nobody holds either, read in one call; the first of
    // them (*last: the index of the last).
    Block* LoadRun(int64_t index, size_t more, int64_t* last);
    // A block to read another into: one holding none, else the one used longest ago.
    Block* Victim();
    bool Sparse();

    int fd_ = -1;
    int64_t block_ = int64_t(kBlockSize);
    Block blocks_[kBlocksHeld];
    size_t inUse_ = 0;              // blocks_[0, inUse_) have held a block since the last Attach
    Block* last_ = nullptr;         // the block used last
    uint64_t clock_ = 0;
    int sparse_ = -1;               // whether the file has holes: -1 not asked yet
};
