#include "MdvSpans.h"
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// What the walks of the last file needed: its first bytes up to the head's
// need, and its last bytes as many as the tail's. A stretch's first read
// takes as many and a sixteenth more for a file whose frames lie a little
// further, to the page; the stretches' memory is kept for the next file.
enum End : size_t { kHead, kTail };
constexpr CLearnedSpans::Rule kRule{
    .first = MdvSpans::kFirstRead, .room = 16, .most = int64_t(MdvSpans::kCapacity / 2), .page = 4096};
CLearnedSpans gLearned({kRule, kRule}, {.kept = 4});

uint64_t FirstRead(End end) { return uint64_t(gLearned.FirstRead(end)); }

}  // namespace

size_t ReadFileAt(int fd, uint64_t offset, void* out, size_t n)
{
    uint8_t* bytes = static_cast<uint8_t*>(out);
    size_t done = 0;
    while (done < n) {
        const ssize_t got = pread(fd, bytes + done, n - done, off_t(offset + done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += size_t(got);
    }
    return done;
}

MdvSpans::~MdvSpans()
{
    Detach();
}

void MdvSpans::Attach(int fd, uint64_t size)
{
    Detach();
    fd_ = fd;
    size_ = size;
    backward_ = walked_ = walkedBack_ = false;
    head_.start = 0;
    head_.count = 0;
    head_.at = 0;
    tail_.start = size;
    tail_.count = 0;
    tail_.at = kCapacity;
    furthest_ = 0;
    lowest_ = size;
}

void MdvSpans::Detach()
{
    if (fd_ >= 0 && walked_) {
        if (furthest_ > 0)
            gLearned.Learn(kHead, int64_t(furthest_));
        if (walkedBack_)
            gLearned.Learn(kTail, int64_t(size_ - lowest_));
    }
    fd_ = -1;
    gLearned.GiveBack(head_.bytes);
    gLearned.GiveBack(tail_.bytes);
}

bool MdvSpans::GrowHead(uint64_t offset, uint64_t end)
{
    if (!head_.bytes && !(head_.bytes = gLearned.Take(kCapacity)))
        return false;
    uint64_t from = head_.End();
    uint64_t want = 0;
    if (head_.start == 0 && head_.count == 0) {
        // The file's first read: the whole file where the last file's walks
        // at either end would read it all.
        want = std::max(end, FirstRead(kHead));
        if (want + FirstRead(kTail) >= size_ && size_ <= kCapacity)
            want = size_;
    } else {
        if (offset - from > kCapacity / 2) {
            // A jump far ahead: the bytes passed over are not read.
            head_.start = offset;
            head_.count = 0;
            from = offset;
        }
        want = std::max(end, from + std::max<uint64_t>(head_.count, kFirstRead));
    }
    want = std::min(want, tail_.start);
    if (head_.count + (want - from) > kCapacity) {
        // The bytes furthest behind the walk make room.
        const size_t keep = std::min(head_.count, kCapacity / 4);
        std::memmove(head_.bytes.get(), head_.bytes.get() + head_.count - keep, keep);
        head_.start = head_.End() - keep;
        head_.count = keep;
        want = std::min<uint64_t>(want, from + (kCapacity - keep));
    }
    if (want < end)
        return false;
    head_.count += ReadFileAt(fd_, from, head_.bytes.get() + head_.count, size_t(want - from));
    return head_.End() >= end;
}

bool MdvSpans::GrowTail(uint64_t offset)
{
    if (!tail_.bytes && !(tail_.bytes = gLearned.Take(kCapacity)))
        return false;
    if (tail_.start - offset > kCapacity / 2) {
        // A jump far back: the bytes passed over are not read.
        tail_.start = offset + 1;
        tail_.count = 0;
        tail_.at = kCapacity;
    }
    const uint64_t growth = tail_.count == 0 ? FirstRead(kTail) : std::max<uint64_t>(tail_.count, kFirstRead);
    const uint64_t low = tail_.start;
    uint64_t from = std::max(std::min(offset, low - std::min(low, growth)), head_.End());
    if (low - from > tail_.at) {
        // The bytes furthest behind the walk (the highest) make room.
        const size_t keep = std::min(tail_.count, kCapacity / 4);
        std::memmove(tail_.bytes.get() + kCapacity - keep, tail_.bytes.get() + tail_.at, keep);
        tail_.at = kCapacity - keep;
        tail_.count = keep;
        from = std::max<uint64_t>(from, low - tail_.at);
    }
    if (from > offset)
        return false;
    const size_t n = size_t(low - from);
    // The bytes must adjoin those held: a read cut short holds none of them.
    if (ReadFileAt(fd_, from, tail_.bytes.get() + tail_.at - n, n) != n)
        return false;
    tail_.at -= n;
    tail_.start = from;
    tail_.count += n;
    return true;
}

bool MdvSpans::Read(uint64_t offset, void* out, size_t n)
{
    if (fd_ < 0 || offset > size_ || n > size_ - offset)
        return false;
    if (!backward_)
        furthest_ = std::max(furthest_, offset + n);
    uint8_t* dst = static_cast<uint8_t*>(out);
    while (n > 0) {
        const Stretch* held = head_.Holds(offset) ? &head_ : tail_.Holds(offset) ? &tail_ : nullptr;
        if (held) {
            const size_t take = size_t(std::min<uint64_t>(n, held->End() - offset));
            std::memcpy(dst, held->bytes.get() + held->at + (offset - held->start), take);
            dst += take;
            offset += take;
            n -= take;
            continue;
        }
        if (Gap(offset)) {
            if (!(backward_ ? GrowTail(offset) : GrowHead(offset, std::min(offset + n, tail_.start))))
                return false;
            continue;
        }
        // Bytes let go: read for this call only, up to the next held.
        uint64_t until = offset + n;
        if (offset < head_.start)
            until = std::min(until, head_.start);
        const size_t take = size_t(until - offset);
        if (ReadFileAt(fd_, offset, dst, take) != take)
            return false;
        dst += take;
        offset += take;
        n -= take;
    }
    return true;
}

bool MdvSpans::HoldBack(uint64_t floor, uint64_t* start)
{
    if (fd_ < 0)
        return false;
    if (tail_.start > floor && tail_.start > head_.End() && !GrowTail(tail_.start - 1))
        return false;
    *start = tail_.start > std::max(floor, head_.End()) ? tail_.start : floor;
    return true;
}

const uint8_t* MdvSpans::Around(uint64_t offset, uint64_t* start, size_t* count)
{
    if (fd_ < 0 || offset >= size_)
        return nullptr;
    for (int grown = 0; grown < 2; ++grown) {
        for (const Stretch* held : {&head_, &tail_}) {
            if (held->Holds(offset)) {
                *start = held->start;
                *count = held->count;
                return held->bytes.get() + held->at;
            }
        }
        if (grown > 0 || !Gap(offset))
            break;
        if (!(backward_ ? GrowTail(offset) : GrowHead(offset, offset + 1)))
            break;
    }
    return nullptr;
}
