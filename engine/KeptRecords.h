// Frame records read from a recording and kept with copies of their bytes,
// in file order, up to a bound on their bytes: what a channel has read ahead
// of where play stands and goes through before the reader's next record, and
// what key-frame play reads past between the key frames it shows.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>
#include "RecordTypes.h"

class CKeptRecords {
public:
    explicit CKeptRecords(size_t maxBytes) : maxBytes_(maxBytes) {}

    // Keeps a copy of a record that carries a frame. One that would pass the
    // bound lets everything go instead: the records are no longer whole.
    void Keep(const FrameRecord& record);
    // Puts the records back in front of those kept, in their order.
    void PutBack(CKeptRecords& records);
    // Moves the records to the end of these, in their order (those let go too).
    void Append(CKeptRecords& records);
    // Lets the newest record of that type go.
    void LetGoLast(uint32_t type);
    // The oldest record, its bytes valid until the next Take or Clear; false when none is kept.
    bool Take(FrameRecord& record);
    void Clear();
    bool Empty() const { return records_.empty(); }
    // Nothing was let go since the last Clear.
    bool Whole() const { return whole_; }

private:
    struct Kept {
        FrameRecord record{};
        std::vector<uint8_t> bytes;
    };

    std::deque<Kept> records_;
    Kept taken_;                // the record Take gave out last, holding its bytes
    size_t bytes_ = 0;
    size_t maxBytes_;
    bool whole_ = true;
};
