/*
 * Works as a byte-bounded queue: Keep adds records at the back with their own copy of the bytes,
 * Take hands them out from the front, and bytes_ follows each change.
 */
#include "KeptRecords.h"
#include <iterator>

void CKeptRecords::Keep(const FrameRecord& record)
{
    if (record.length == 0 || !record.data)
        return;
    // With a bound of 100 and 80 bytes kept, 20 more fit but 21 empty the queue, and later records
    // are refused until Clear.
    if (!whole_ || record.length > maxBytes_ - bytes_) {
        records_.clear();
        bytes_ = 0;
        whole_ = false;
        return;
    }
    Kept& kept = records_.emplace_back();
    kept.record = record;
    kept.bytes.assign(record.data, record.data + record.length);
    bytes_ += record.length;
}

void CKeptRecords::PutBack(CKeptRecords& records)
{
    records_.insert(records_.begin(), std::make_move_iterator(records.records_.begin()),
                    std::make_move_iterator(records.records_.end()));
    bytes_ += records.bytes_;
    records.Clear();
}

void CKeptRecords::Append(CKeptRecords& records)
{
    records_.insert(records_.end(), std::make_move_iterator(records.records_.begin()),
                    std::make_move_iterator(records.records_.end()));
    bytes_ += records.bytes_;
    whole_ = whole_ && records.whole_;
    records.Clear();
}

void CKeptRecords::LetGoLast(uint32_t type)
{
    for (auto at = records_.rbegin(); at != records_.rend(); ++at) {
        if (at->record.type == type) {
            bytes_ -= at->bytes.size();
            // base() lies one past the record the reverse iterator names, hence the step first.
            records_.erase(std::next(at).base());
            return;
        }
    }
}

bool CKeptRecords::Take(FrameRecord& record)
{
    if (records_.empty())
        return false;
    taken_ = std::move(records_.front());
    records_.pop_front();
    bytes_ -= taken_.bytes.size();
    record = taken_.record;
    // The stored record still carries the pointer given to Keep; the bytes now live in taken_.
    record.data = taken_.bytes.data();
    return true;
}

void CKeptRecords::Clear()
{
    records_.clear();
    bytes_ = 0;
    whole_ = true;
}
