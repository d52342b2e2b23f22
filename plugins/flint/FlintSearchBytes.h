// What the search of a card reads of one flint recording's data, each byte
// once and in as few calls as its length lets: the head, from the data's
// start, and the tail, up to the data's end, each held in one piece read in
// one call (a short recording's data whole in one). A read behind the head
// while the start is looked for, or in front of the tail while the last
// pictures are, reads that piece on in one more call, at least as far again
// as it reached; a read far from both (a damaged file's walk) goes through
// the file's blocks, whose pages never take in a byte a piece holds (the
// bytes between a piece and the pages are read by themselves, not kept),
// and the pieces never read on over what was read so. How far the steps
// went at either end of the file searched before sets how far the next
// file's first reads reach: a card's recordings are much alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include "LearnedSpans.h"

class CRecordingFile;

class CFlintSearchBytes {
public:
    static constexpr int64_t kPage = 4096;
    // The first reads of the first file searched, the least first reads, the
    // least a piece is read on by, and the most a piece holds.
    static constexpr int64_t kFirstHead = 32768;
    static constexpr int64_t kFirstTail = 49152;
    static constexpr int64_t kLeastFirst = 8192;
    static constexpr int64_t kLeastMore = 16384;
    static constexpr int64_t kMostHeld = 1 << 20;
    // A gap between head and tail this short is read with them: a call
    // costs about as much as copying these bytes.
    static constexpr int64_t kGapReadAlong = 32768;

    // Reads the head of the data [start, end) of file (all of it when short);
    // the pieces held before are dropped.
    void Start(CRecordingFile* file, int64_t start, int64_t end);
    // The start is found: reads the tail (where the head does not hold it).
    void StartTail();
    // Drops the pieces; done: the search found the file's length, and how
    // far its steps went sets the next file's first reads.
    void Stop(bool done);
    bool Active() const { return file_ != nullptr; }
    // Up to n bytes at offset (inside the data: the caller bounds it), fewer
    // where a read gives fewer (the file cut short since it was opened).
    size_t ReadAt(int64_t offset, uint8_t* dst, size_t n);
    // The n bytes at offset in place, where one piece holds them all (read
    // on to them as ReadAt reads); null where none does. Valid until the
    // next call.
    const uint8_t* Held(int64_t offset, size_t n);

private:
    struct Piece {
        int64_t start = 0;
        int64_t end = 0;                    // the file's bytes [start, end)
        CLearnedSpans::Buffer bytes;
        bool Holds(int64_t at) const { return at >= start && at < end; }
    };
    // Reads [from, to) into piece, which holds [to, ...) or [..., from): the
    // bytes it held are kept. False when the read gives fewer (what it gave
    // is kept where it joins the piece).
    bool Extend(Piece& piece, int64_t from, int64_t to);
    // Reads the piece that `at` lies behind or in front of on, to hold it;
    // false when it lies far from both.
    bool ReadOnTo(int64_t at, int64_t end);
    void NoteReach(int64_t offset, size_t n);
    const Piece* Holder(int64_t at) const { return head_.Holds(at) ? &head_ : tail_.Holds(at) ? &tail_ : nullptr; }

    CRecordingFile* file_ = nullptr;
    int64_t start_ = 0;
    int64_t end_ = 0;
    Piece head_;
    Piece tail_;
    bool tailPhase_ = false;
    // The bytes read apart from the pieces lie in [apartFrom_, apartTo_): the
    // pieces do not read on over them.
    int64_t apartFrom_ = INT64_MAX;
    int64_t apartTo_ = 0;
    int64_t headReach_ = 0;                 // the furthest byte asked for, + 1, while the start was looked for
    int64_t tailReach_ = 0;                 // the first byte asked for while the last pictures were
};
