/*
 * Sizes the first read at each end of a recording from what the last file needed there, and reuses
 * the buffers those reads fill. Learn stores a clamped need in a relaxed atomic; FirstRead brings
 * it back through Needed and turns it into a length with Sized. Buffers pass from Take, or from
 * Fit when one must grow, to GiveBack and so to the next Take, with a mutex guarding the shared
 * pool.
 */
#include "LearnedSpans.h"
#include <algorithm>
#include <cstring>
#include <new>

CLearnedSpans::CLearnedSpans(std::initializer_list<Rule> ends, Pool pool)
    : pool_(pool)
{
    for (const Rule& rule : ends) {
        if (ends_ == kMostEnds)
            break;
        rules_[ends_++] = rule;
    }
    for (std::atomic<int64_t>& needed : needed_)
        needed.store(-1, std::memory_order_relaxed);
    // GiveBack appends only below this count, so its push_back never allocates while it holds the
    // lock.
    kept_.reserve(pool_.kept);
}

int64_t CLearnedSpans::Sized(int64_t need, const Rule& rule)
{
    if (need <= 0)
        return rule.first;
    // Saturated: a need the size of a file never overflows.
    const int64_t room = rule.room > 0 ? need / rule.room : 0;
    // With need 1000, room 4 and page 512 this gives 1250; 226 bytes lie over a page, so 286 are
    // added and 1536 are read.
    int64_t read = need > INT64_MAX - room ? INT64_MAX : need + room;
    if (rule.page > 1) {
        const int64_t over = read % rule.page;
        if (over != 0)
            read = read > INT64_MAX - (rule.page - over) ? read - over : read + (rule.page - over);
    }
    // The cap is applied last, so most wins over least, and either may leave a length that is no
    // multiple of page.
    return std::min(std::max(read, rule.least), rule.most);
}

int64_t CLearnedSpans::Needed(size_t end) const
{
    return end < ends_ ? std::max<int64_t>(0, needed_[end].load(std::memory_order_relaxed)) : 0;
}

bool CLearnedSpans::Told(size_t end) const
{
    return end < ends_ && needed_[end].load(std::memory_order_relaxed) >= 0;
}

int64_t CLearnedSpans::FirstRead(size_t end) const
{
    return end < ends_ ? Sized(Needed(end), rules_[end]) : 0;
}

bool CLearnedSpans::ReadsWhole(size_t head, size_t tail, int64_t size, int64_t along) const
{
    // Each subtraction below runs only once the test before it has shown that it stays positive.
    const int64_t first = FirstRead(head), last = FirstRead(tail);
    // Saturated: a first read of INT64_MAX (no most) takes any file.
    return first >= size || last >= size - first || along >= size - first - last;
}

void CLearnedSpans::Learn(size_t end, int64_t need)
{
    if (end < ends_)
        needed_[end].store(std::clamp<int64_t>(need, 0, rules_[end].mostLearned), std::memory_order_relaxed);
}

CLearnedSpans::Buffer CLearnedSpans::Take(size_t size)
{
    {
        std::lock_guard<std::mutex> guard(keptLock_);
        auto best = kept_.end();
        for (auto b = kept_.begin(); b != kept_.end(); ++b)
            if (b->capacity >= size && (best == kept_.end() || b->capacity < best->capacity))
                best = b;
        if (best != kept_.end()) {
            Buffer taken = std::move(*best);
            kept_.erase(best);
            return taken;
        }
    }
    Buffer fresh;
    const size_t capacity = std::max({size, pool_.least, size_t(1)});
    fresh.bytes.reset(new (std::nothrow) uint8_t[capacity]);
    fresh.capacity = fresh.bytes ? capacity : 0;
    return fresh;
}

void CLearnedSpans::GiveBack(Buffer& buffer)
{
    if (buffer && buffer.capacity <= pool_.mostKept && pool_.kept > 0) {
        std::lock_guard<std::mutex> guard(keptLock_);
        if (kept_.size() < pool_.kept) {
            kept_.push_back(std::move(buffer));
        } else {
            // The pool is full and pool_.kept is above 0, so there is a smallest buffer to compare
            // with.
            auto smallest = std::min_element(kept_.begin(), kept_.end(),
                                             [](const Buffer& a, const Buffer& b) { return a.capacity < b.capacity; });
            if (smallest->capacity < buffer.capacity)
                std::swap(*smallest, buffer);
        }
    }
    // What was not kept (or the smaller one it took the place of) is freed
    // outside the lock.
    buffer.bytes.reset();
    buffer.capacity = 0;
}

bool CLearnedSpans::Fit(Buffer& buffer, size_t size, size_t keep)
{
    if (buffer && buffer.capacity >= size)
        return true;
    // The old buffer stays untouched until the larger one is there, so a failure loses no data.
    Buffer larger = Take(size);
    if (!larger)
        return false;
    if (buffer && keep > 0)
        std::memcpy(larger.get(), buffer.get(), std::min({keep, buffer.capacity, size}));
    GiveBack(buffer);
    buffer = std::move(larger);
    return true;
}
