// How much the search of a card reads at each end of a recording in its
// first read of it, and the memory it reads into. A card's recordings are
// much alike: each end's first read takes as much as the last file of the
// family searched needed there (its head, its tail, the pictures around a
// key frame), a little more for pictures that lie a little further, so that
// a file's reads mostly take a call or two and read each byte once. What a
// file needed is learned process-wide (atomics: searches on several threads
// at once only make each other's first reads miss, and nothing is left
// behind on a thread that ends). The stretches' buffers given back are kept
// for the next file's: a search opens thousands of recordings one after the
// other, and memory fetched afresh for each costs more than its reads.
//
// A family holds one of these for the ends it reads (a static object of its
// own); how it reads a stretch on past its first read is its own.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

class CLearnedSpans {
public:
    static constexpr size_t kMostEnds = 4;

    // How an end's first read is sized from what the last file needed there.
    struct Rule {
        int64_t first = 0;              // where no file has told yet (or it needed nothing)
        int64_t room = 0;               // a need is read with a room-th more (0: as it is)
        int64_t least = 0;              // the least first read once a file has told
        int64_t most = INT64_MAX;       // the most
        int64_t page = 1;               // the read rounded up to a multiple of this (before least and most)
        int64_t mostLearned = INT64_MAX;    // a need larger (a damaged file's long walk) is learned as this
    };
    // Which buffers given back are kept: up to kept of them, none larger
    // than mostKept (a damaged file's); a buffer taken afresh holds least
    // bytes at least.
    struct Pool {
        size_t kept = 2;
        size_t mostKept = SIZE_MAX;
        size_t least = 0;
    };
    struct Buffer {
        std::unique_ptr<uint8_t[]> bytes;
        size_t capacity = 0;
        uint8_t* get() const { return bytes.get(); }
        explicit operator bool() const { return bytes != nullptr; }
    };

    // One rule for each end (kMostEnds at most: those past it are left out).
    CLearnedSpans(std::initializer_list<Rule> ends, Pool pool);
    CLearnedSpans(const CLearnedSpans&) = delete;
    CLearnedSpans& operator=(const CLearnedSpans&) = delete;

    // The first read for a need by rule (rule.first for none: need <= 0).
    static int64_t Sized(int64_t need, const Rule& rule);
    // What the last file that told needed at end; 0 where none told yet.
    int64_t Needed(size_t end) const;
    // Whether a file has told what it needed at end (a need of 0 too).
    bool Told(size_t end) const;
    // The first read at end: Sized(Needed(end), its rule).
    int64_t FirstRead(size_t end) const;
    // Whether a recording of size bytes is read whole in its first read:
    // the first reads at its head and tail, and along bytes between them
    // (a gap a call costs about as much as copying), would take it all.
    bool ReadsWhole(size_t head, size_t tail, int64_t size, int64_t along) const;
    // A file needed need bytes at end (a negative need as 0, a larger one
    // than the rule's mostLearned as that).
    void Learn(size_t end, int64_t need);

    // A buffer of size bytes at least: a kept one (the smallest that holds
    // them), else one taken afresh; empty where no memory is left.
    Buffer Take(size_t size);
    // Keeps buffer for the next Take where the pool has room (in place of a
    // smaller kept one where it has none); buffer is empty after it.
    void GiveBack(Buffer& buffer);
    // Room for size bytes in buffer, its first keep bytes kept where it
    // moves to a larger one (an empty buffer is taken). False where no
    // memory is left; buffer is as it was then.
    bool Fit(Buffer& buffer, size_t size, size_t keep);

private:
    Rule rules_[kMostEnds];
    std::atomic<int64_t> needed_[kMostEnds];    // -1: none told
    size_t ends_ = 0;
    const Pool pool_;
    std::mutex keptLock_;
    std::vector<Buffer> kept_;
};
