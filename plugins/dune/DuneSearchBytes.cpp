/*
 * Answers reads at offsets of a file from two pieces held in memory, one at its start and one
 * growing backwards from its end, and goes to the file for the rest. Until Start has set the size,
 * reads give nothing. ReadAt first extends the end piece through ReadBackTo where needed;
 * ReadApart leaves it as it is. Both then let Gather assemble the bytes.
 */
#include "DuneSearchBytes.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "RecordingFile.h"

namespace {

// A gap this small left between the head and the tail is read with the
// tail's next read, not by a read of its own later.
constexpr int64_t kNearHead = 4096;

}  // namespace

void CDuneSearchBytes::Start(CRecordingFile* file, int64_t size)
{
    file_ = file;
    size_ = std::max<int64_t>(size, 0);
    headCount_ = 0;
    tailStart_ = tailEnd_ = size_;
    // ExpectTail has to be called after Start, which resets the reach here.
    firstTail_ = kLeastTail;
    if (!file_ || size_ == 0)
        return;
    if (size_ <= int64_t(kWholeFile)) {
        ReadBackTo(0);
        return;
    }
    headCount_ = int64_t(file_->ReadUnheld(0, head_, kHeadSize));
}

void CDuneSearchBytes::Stop()
{
    file_ = nullptr;
    size_ = headCount_ = tailStart_ = tailEnd_ = 0;
}

bool CDuneSearchBytes::ReadBackTo(int64_t from)
{
    // At least as far again as the tail reaches: a look backwards that goes
    // on costs a few reads, not one a step.
    from = std::min(from, tailStart_ - std::max(tailEnd_ - tailStart_, int64_t(firstTail_)));
    // This also catches a start that the step back took below zero.
    if (from - headCount_ < kNearHead)
        from = headCount_;
    const int64_t end = std::min(tailEnd_, from + int64_t(kMostHeld));
    const size_t count = size_t(end - from);
    // With 100000 bytes, the least first reach and no tail yet, a read at 99000 starts the tail at
    // 91808; one at 91000 then moves it to 83616, so count is 16384 and kept 8192.
    const size_t kept = size_t(std::max<int64_t>(end - tailStart_, 0));
    if (count > capacity_) {
        const size_t capacity = std::min(std::max(count, 2 * capacity_), kMostHeld);
        std::unique_ptr<uint8_t[]> bigger(new (std::nothrow) uint8_t[capacity]);
        if (!bigger)
            return false;
        if (kept > 0)
            std::memcpy(bigger.get() + (tailStart_ - from), tail_.get(), kept);
        tail_ = std::move(bigger);
        capacity_ = capacity;
    } else if (kept > 0) {
        std::memmove(tail_.get() + (tailStart_ - from), tail_.get(), kept);
    }
    // Where the cap puts end in front of the old tail, nothing is kept and the read stops at end.
    const size_t want = size_t(std::min(tailStart_, end) - from);
    if (!file_ || file_->ReadUnheld(from, tail_.get(), want) != want) {
        // Nothing is held then: the bytes moved no longer stand where the tail says.
        tailStart_ = tailEnd_ = size_;
        return false;
    }
    tailStart_ = from;
    tailEnd_ = end;
    return true;
}

bool CDuneSearchBytes::Gather(int64_t offset, uint8_t* dst, size_t n)
{
    for (int64_t at = offset, end = offset + int64_t(n); at < end;) {
        uint8_t* out = dst + (at - offset);
        int64_t upTo = end;
        if (at < headCount_) {
            upTo = std::min(end, headCount_);
            std::memcpy(out, head_ + at, size_t(upTo - at));
        } else if (at >= tailStart_ && at < tailEnd_) {
            upTo = std::min(end, tailEnd_);
            std::memcpy(out, tail_.get() + (at - tailStart_), size_t(upTo - at));
        } else {
            if (at < tailStart_)
                upTo = std::min(end, tailStart_);
            if (!file_ || file_->ReadUnheld(at, out, size_t(upTo - at)) != size_t(upTo - at))
                return false;
        }
        at = upTo;
    }
    return true;
}

size_t CDuneSearchBytes::ReadAt(int64_t offset, uint8_t* dst, size_t n)
{
    if (offset < 0 || offset >= size_)
        return 0;
    n = size_t(std::min<int64_t>(int64_t(n), size_ - offset));
    // A read of 28 bytes at 44 ends with a full 72-byte head, so it leaves the tail alone.
    const int64_t from = std::max(offset, headCount_);
    if (from < tailStart_ && from < offset + int64_t(n) && !ReadBackTo(from))
        return 0;
    // On failure dst may already be partly written, though 0 is returned.
    return Gather(offset, dst, n) ? n : 0;
}

size_t CDuneSearchBytes::ReadApart(int64_t offset, uint8_t* dst, size_t n)
{
    if (offset < 0 || offset >= size_)
        return 0;
    n = size_t(std::min<int64_t>(int64_t(n), size_ - offset));
    return Gather(offset, dst, n) ? n : 0;
}
