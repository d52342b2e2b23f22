// The bytes of a recording that the search of its length reads
// (MDV_MODE_LENGTH): one stretch from its head on and one from its end back,
// each byte read once and held. The head walk grows the head's stretch on,
// the walk from the end grows the end's stretch back; where the two meet the
// file is held whole. The first reads of a file take as much as the walks of
// the file before it needed (the recordings of a card are alike): two read
// calls a file mostly, where reads of fixed blocks took one for each block
// the walks stepped into.
#pragma once
#include <cstddef>
#include <cstdint>
#include "LearnedSpans.h"

// Up to n bytes of the file at offset: fewer at its end or on an error.
size_t ReadFileAt(int fd, uint64_t offset, void* out, size_t n);

class MdvSpans {
public:
    // The most a stretch holds: a walk that goes on further (a damaged
    // stretch passed over, a frame of megabytes) lets the bytes furthest
    // behind it go.
    static constexpr size_t kCapacity = size_t(4) << 20;
    // A stretch's first read when no file before it tells, and its least growth.
    static constexpr size_t kFirstRead = 32768;

    MdvSpans() = default;
    ~MdvSpans();
    MdvSpans(const MdvSpans&) = delete;
    MdvSpans& operator=(const MdvSpans&) = delete;

    // Reads the file behind fd (the descriptor stays the caller's) of size bytes.
    void Attach(int fd, uint64_t size);
    // Drops what is held, and keeps what the walks needed for the next file's first reads.
    void Detach();
    // Which walk reads from now on: a read of bytes neither stretch holds
    // grows the head's stretch on to them (the head walk) or the end's back
    // to them (the walk from the end, which tells what it needed: NeededFrom).
    void Walk(bool backward)
    {
        backward_ = backward;
        walked_ = true;
    }
    // Exactly n bytes at offset; false where the file ends before them or
    // cannot be read.
    bool Read(uint64_t offset, void* out, size_t n);
    // Grows the end's stretch back (its first read as much as the file
    // before needed there, then as much again as it holds), never below
    // floor: *start receives where the bytes held from there to the file's
    // end start, floor where the two stretches meet. False on a read error.
    bool HoldBack(uint64_t floor, uint64_t* start);
    // The walk from the end needed the file's bytes from offset on: the
    // next file's first read at its end takes as many.
    void NeededFrom(uint64_t offset)
    {
        lowest_ = offset;
        walkedBack_ = true;
    }
    // Whether the bytes at offset are held, or lie where a stretch grows to
    // them (not bytes a stretch let go).
    bool Holds(uint64_t offset) const { return head_.Holds(offset) || tail_.Holds(offset) || Gap(offset); }
    // The held bytes around offset, read when none are: where they start in
    // the file (*start) and how many (*count); null past the file's end, on
    // a read error, or where a stretch let the bytes go (Holds). For scans
    // that look at many bytes in place.
    const uint8_t* Around(uint64_t offset, uint64_t* start, size_t* count);

private:
    struct Stretch {
        uint64_t start = 0;         // the file's bytes [start, start + count)
        size_t count = 0;
        size_t at = 0;              // where in bytes the first of them lies
        CLearnedSpans::Buffer bytes;
        uint64_t End() const { return start + count; }
        bool Holds(uint64_t offset) const { return offset >= start && offset - start < count; }
    };

    // The head's stretch grown on to hold [offset, end).
    bool GrowHead(uint64_t offset, uint64_t end);
    // The end's stretch grown back to hold offset.
    bool GrowTail(uint64_t offset);
    // Whether offset lies between the two stretches, where nothing was read
    // yet. Bytes in front of the head's stretch or behind the end's were let
    // go (or passed over by a walk's jump): a read of them is not held.
    bool Gap(uint64_t offset) const { return offset >= head_.End() && offset < tail_.start; }

    int fd_ = -1;
    uint64_t size_ = 0;
    bool backward_ = false;
    bool walked_ = false;           // what the walks needed tells the next file's first reads
    bool walkedBack_ = false;
    Stretch head_, tail_;
    uint64_t furthest_ = 0;         // the end of what the head walk asked for
    uint64_t lowest_ = 0;           // the start of what the walk from the end needed
};
