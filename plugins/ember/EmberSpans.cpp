#include "EmberSpans.h"
#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>
#include "RecordingFile.h"

namespace {

constexpr int64_t kPage = 4096;
// A read that runs on from a stretch reads this much more at least: a walk
// or a scan backwards that left the stretch goes on.
constexpr int64_t kRunOn = 16384;
// The most a region's need sizes the next file's stretch with: a damaged
// file's long walk does not make every file after it read as much.
constexpr int64_t kLargestNeed = 262144;
constexpr size_t kSmallestBuffer = 65536;

int64_t PageFloor(int64_t at) { return at / kPage * kPage; }
int64_t PageCeil(int64_t at) { return (at + kPage - 1) / kPage * kPage; }

// What the regions of the thread's last file needed (0: nothing told).
struct Needed {
    int64_t head = 0;
    int64_t tail = 0;
    int64_t keyFront = 0;
    int64_t keyBack = 0;
};
thread_local Needed tNeeded;

// Buffers given back, kept for the thread's next file: a search opens
// thousands of recordings one after the other.
struct Buffer {
    std::unique_ptr<uint8_t[]> bytes;
    size_t capacity = 0;
};
thread_local std::vector<Buffer> tFree;

Buffer TakeBuffer(size_t size)
{
    if (!tFree.empty() && tFree.back().capacity >= size) {
        Buffer b = std::move(tFree.back());
        tFree.pop_back();
        return b;
    }
    const size_t capacity = std::max(size, kSmallestBuffer);
    Buffer b;
    b.bytes.reset(new (std::nothrow) uint8_t[capacity]);
    b.capacity = b.bytes ? capacity : 0;
    return b;
}

void GiveBack(std::unique_ptr<uint8_t[]>& bytes, size_t capacity)
{
    constexpr size_t kKept = 8;
    if (bytes && tFree.size() < kKept)
        tFree.push_back({std::move(bytes), capacity});
    bytes.reset();
}

int64_t Capped(int64_t need) { return std::clamp<int64_t>(need, 0, kLargestNeed); }

}  // namespace

void CEmberSpans::Begin(CRecordingFile* file, int64_t size)
{
    End();
    file_ = file;
    size_ = std::max<int64_t>(size, 0);
    region_ = kHead;
    for (int r = 0; r < kRegions; ++r) {
        low_[r] = INT64_MAX;
        high_[r] = -1;
    }
}

void CEmberSpans::End(int64_t dataEnd, int64_t lastKey)
{
    if (file_ && dataEnd >= 0) {
        if (high_[kHead] > 0)
            tNeeded.head = Capped(high_[kHead]);
        if (low_[kTail] <= dataEnd)
            tNeeded.tail = Capped(dataEnd - low_[kTail]);
        if (lastKey >= 0 && low_[kKey] <= lastKey && high_[kKey] > lastKey) {
            tNeeded.keyFront = Capped(lastKey - low_[kKey]);
            tNeeded.keyBack = Capped(high_[kKey] - lastKey);
        }
    }
    for (size_t i = 0; i < count_; ++i) {
        GiveBack(spans_[i].bytes, spans_[i].capacity);
        spans_[i].count = spans_[i].capacity = 0;
    }
    count_ = 0;
    file_ = nullptr;
}

int64_t CEmberSpans::HeadNeeded() { return tNeeded.head; }
int64_t CEmberSpans::TailNeeded() { return tNeeded.tail; }
int64_t CEmberSpans::KeyFrontNeeded() { return tNeeded.keyFront; }
int64_t CEmberSpans::KeyBackNeeded() { return tNeeded.keyBack; }

// A thirty-second more: a picture or two a little larger than the last file's.
int64_t CEmberSpans::WithRoom(int64_t needed, int64_t fallback)
{
    return needed > 0 ? needed + needed / 32 : fallback;
}

void CEmberSpans::Note(int64_t offset, size_t n)
{
    low_[region_] = std::min(low_[region_], offset);
    high_[region_] = std::max(high_[region_], offset + int64_t(n));
}

const CEmberSpans::Span* CEmberSpans::Find(int64_t offset, int64_t* below, int64_t* above) const
{
    *below = 0;
    *above = size_;
    for (size_t i = 0; i < count_; ++i) {
        const Span& s = spans_[i];
        if (offset < s.start) {
            *above = s.start;
            return nullptr;
        }
        if (offset < s.start + int64_t(s.count))
            return &s;
        *below = s.start + int64_t(s.count);
    }
    return nullptr;
}

int64_t CEmberSpans::HeldFrom(int64_t offset) const
{
    int64_t below = 0, above = 0;
    const Span* s = Find(offset, &below, &above);
    return s ? s->start : -1;
}

const uint8_t* CEmberSpans::View(int64_t offset, size_t n) const
{
    int64_t below = 0, above = 0;
    const Span* s = offset >= 0 ? Find(offset, &below, &above) : nullptr;
    if (!s || offset + int64_t(n) > s->start + int64_t(s->count))
        return nullptr;
    return s->bytes.get() + (offset - s->start);
}

void CEmberSpans::Load(int64_t from, int64_t to)
{
    if (!file_ || from < 0)
        return;
    from = PageFloor(from);
    to = std::min(PageCeil(to), size_);
    int64_t below = 0, above = 0;
    while (const Span* s = from < to ? Find(from, &below, &above) : nullptr)
        from = s->start + int64_t(s->count);
    LoadSpan(std::max(from, below), std::min(to, above));
}

const CEmberSpans::Span* CEmberSpans::LoadSpan(int64_t from, int64_t to)
{
    if (from >= to || count_ == kSpans)
        return nullptr;
    Buffer b = TakeBuffer(size_t(to - from));
    if (!b.bytes)
        return nullptr;
    size_t at = 0;
    while (at < count_ && spans_[at].start < from)
        ++at;
    for (size_t i = count_; i > at; --i)
        spans_[i] = std::move(spans_[i - 1]);
    ++count_;
    Span& s = spans_[at];
    s.start = from;
    s.capacity = b.capacity;
    s.bytes = std::move(b.bytes);
    s.count = file_->ReadUnheld(from, s.bytes.get(), size_t(to - from));
    if (s.count > 0)
        return &s;
    // Nothing there (the file has shrunk since it was opened): no stretch.
    GiveBack(s.bytes, s.capacity);
    for (size_t i = at; i + 1 < count_; ++i)
        spans_[i] = std::move(spans_[i + 1]);
    --count_;
    return nullptr;
}

const CEmberSpans::Span* CEmberSpans::LoadFor(int64_t offset, int64_t end)
{
    int64_t below = 0, above = 0;
    Find(offset, &below, &above);
    int64_t from = std::max(below, PageFloor(offset));
    int64_t to = std::min({PageCeil(end), above, size_});
    // Run on from a stretch: behind one forwards, in front of one backwards.
    if (below > 0 && from == below && below < above)
        to = std::min({std::max(to, from + kRunOn), above, size_});
    else if (to == above && above < size_)
        from = std::max(below, std::min(from, PageFloor(to - kRunOn)));
    const Span* s = LoadSpan(from, to);
    return s && offset < s->start + int64_t(s->count) ? s : nullptr;
}

size_t CEmberSpans::Read(int64_t offset, uint8_t* dst, size_t n, bool note)
{
    if (!file_ || offset < 0)
        return 0;
    if (offset >= size_)
        return 0;
    n = size_t(std::min<int64_t>(int64_t(n), size_ - offset));
    if (note)
        Note(offset, n);
    size_t done = 0;
    while (done < n) {
        const int64_t at = offset + int64_t(done);
        int64_t below = 0, above = 0;
        const Span* s = Find(at, &below, &above);
        if (!s)
            s = LoadFor(at, offset + int64_t(n));
        if (!s) {
            // No stretch left: the pages in front of the next stretch through the file's blocks.
            Find(at, &below, &above);
            const size_t want = size_t(std::min<int64_t>(int64_t(n - done), above - at));
            const size_t got = want > 0 ? file_->ReadAt(at, dst + done, want) : 0;
            done += got;
            if (got < want || got == 0)
                return done;
            continue;
        }
        const size_t take = std::min(n - done, size_t(s->start + int64_t(s->count) - at));
        std::memcpy(dst + done, s->bytes.get() + (at - s->start), take);
        done += take;
    }
    return done;
}
