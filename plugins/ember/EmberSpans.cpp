/*
 * Serves the search's reads from page-aligned stretches of the file, kept in spans_ in the order
 * of their starts. Begin attaches a file, Load fetches a range ahead, and Read copies out of the
 * stretches, adding one through LoadFor and LoadSpan where a byte is not held. Note widens the
 * range that the current region needed. End turns those ranges into lengths for gLearned, which
 * all instances share, and then gives the buffers back, so a pointer from View must not be used
 * after it.
 */
#include "EmberSpans.h"
#include <algorithm>
#include <cstring>
#include "LearnedSpans.h"
#include "RecordingFile.h"

namespace {

constexpr int64_t kPage = 4096;
// A read that runs on from a stretch reads this much more at least: a walk
// or a scan backwards that left the stretch goes on.
constexpr int64_t kRunOn = 16384;

// Both round by integer division, so they are meant for offsets from 0 on: 5000 gives 4096 down
// and 8192 up, while 4096 stays 4096 in both.
int64_t PageFloor(int64_t at) { return at / kPage * kPage; }
int64_t PageCeil(int64_t at) { return (at + kPage - 1) / kPage * kPage; }

// A region's stretch is what the last file needed there and a thirty-second
// more (a picture or two a little larger than the last file's); a damaged
// file's long walk does not make every file after it read more than 256 KiB
// there.
constexpr CLearnedSpans::Rule kRule{.room = 32, .mostLearned = 262144};
enum Need : size_t { kHeadNeed, kTailNeed, kKeyFrontNeed, kKeyBackNeed };
CLearnedSpans gLearned({kRule, kRule, kRule, kRule}, {.kept = 8, .least = 65536});

}  // namespace

void CEmberSpans::Begin(CRecordingFile* file, int64_t size)
{
    End();
    file_ = file;
    size_ = std::max<int64_t>(size, 0);
    region_ = kHead;
    for (int r = 0; r < kRegions; ++r) {
        // An empty range: the first Note replaces both bounds, and a region without one fails the
        // tests in End and teaches nothing.
        low_[r] = INT64_MAX;
        high_[r] = -1;
    }
}

void CEmberSpans::End(int64_t dataEnd, int64_t lastKey)
{
    if (file_ && dataEnd >= 0) {
        if (high_[kHead] > 0)
            gLearned.Learn(kHeadNeed, high_[kHead]);
        // The tail is measured back from the data's end: with dataEnd 1000000 and the lowest read
        // at 940000, it learns 60000.
        if (low_[kTail] <= dataEnd)
            gLearned.Learn(kTailNeed, dataEnd - low_[kTail]);
        if (lastKey >= 0 && low_[kKey] <= lastKey && high_[kKey] > lastKey) {
            gLearned.Learn(kKeyFrontNeed, lastKey - low_[kKey]);
            gLearned.Learn(kKeyBackNeed, high_[kKey] - lastKey);
        }
    }
    for (size_t i = 0; i < count_; ++i) {
        gLearned.GiveBack(spans_[i].bytes);
        spans_[i].count = 0;
    }
    count_ = 0;
    file_ = nullptr;
}

int64_t CEmberSpans::HeadNeeded() { return gLearned.Needed(kHeadNeed); }
int64_t CEmberSpans::TailNeeded() { return gLearned.Needed(kTailNeed); }
int64_t CEmberSpans::KeyFrontNeeded() { return gLearned.Needed(kKeyFrontNeed); }
int64_t CEmberSpans::KeyBackNeeded() { return gLearned.Needed(kKeyBackNeed); }

int64_t CEmberSpans::WithRoom(int64_t needed, int64_t fallback)
{
    CLearnedSpans::Rule rule = kRule;
    rule.first = fallback;
    return CLearnedSpans::Sized(needed, rule);
}

void CEmberSpans::Note(int64_t offset, size_t n)
{
    // One range per region, so a gap between two reads counts as needed too: 100 to 200 and 900 to
    // 1000 make 100 to 1000.
    low_[region_] = std::min(low_[region_], offset);
    high_[region_] = std::max(high_[region_], offset + int64_t(n));
}

const CEmberSpans::Span* CEmberSpans::Find(int64_t offset, int64_t* below, int64_t* above) const
{
    *below = 0;
    *above = size_;
    // Relies on the spans being sorted and disjoint. With [0, 8192) and [20480, 24576) held,
    // offset 10000 gives below 8192 and above 20480. On a hit *above stays at size_, so it bounds
    // a gap only when null is returned.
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
    // Steps over held stretches to the first gap. With [0, 8192) and [16384, 20480) held, a load
    // of [0, 32768) reads just [8192, 16384), because above cuts it there.
    while (const Span* s = from < to ? Find(from, &below, &above) : nullptr)
        from = s->start + int64_t(s->count);
    LoadSpan(std::max(from, below), std::min(to, above));
}

const CEmberSpans::Span* CEmberSpans::LoadSpan(int64_t from, int64_t to)
{
    if (from >= to || count_ == kSpans)
        return nullptr;
    CLearnedSpans::Buffer b = gLearned.Take(size_t(to - from));
    if (!b)
        return nullptr;
    // Find needs the order by start, so the slot is opened in place; moving from the back keeps
    // spans from being overwritten.
    size_t at = 0;
    while (at < count_ && spans_[at].start < from)
        ++at;
    for (size_t i = count_; i > at; --i)
        spans_[i] = std::move(spans_[i - 1]);
    ++count_;
    Span& s = spans_[at];
    s.start = from;
    s.bytes = std::move(b);
    s.count = file_->ReadUnheld(from, s.bytes.get(), size_t(to - from));
    if (s.count > 0)
        return &s;
    // Nothing there (the file has shrunk since it was opened): no stretch.
    gLearned.GiveBack(s.bytes);
    for (size_t i = at; i + 1 < count_; ++i)
        spans_[i] = std::move(spans_[i + 1]);
    --count_;
    return nullptr;
}

const CEmberSpans::Span* CEmberSpans::LoadFor(int64_t offset, int64_t end)
{
    int64_t below = 0, above = 0;
    Find(offset, &below, &above);
    // Clipped to the gap around offset, then widened below. In front of a stretch that starts at
    // 40960, a read of [39000, 40960) grows from one page to [24576, 40960); behind a stretch that
    // ends at 8192, a read at 8192 reaches 24576 where the gap allows.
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
            // Stops at the next stretch, whose bytes the following turn copies from memory.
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
