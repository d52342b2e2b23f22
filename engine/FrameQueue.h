// Bounded first-in first-out store of frame records and copies of their bytes,
// between a channel's reader (producer) and its consumers: the channel thread
// for pictures, the output library's wave thread for sound. Bounded by records
// and by bytes; a record that does not fit is refused at once, never waited for.
#pragma once
#include <cstdint>
#include "WorkThread.h"

// What a record is, without its bytes.
struct FrameDesc {
    int type = 0;           // FRAME_* of the plug-in records
    int length = 0;
    uint32_t timeLow = 0;
    uint32_t timeHigh = 0;

    int64_t Time() const { return static_cast<int64_t>((static_cast<uint64_t>(timeHigh) << 32) | timeLow); }
    void SetTime(int64_t t)
    {
        timeLow = static_cast<uint32_t>(static_cast<uint64_t>(t));
        timeHigh = static_cast<uint32_t>(static_cast<uint64_t>(t) >> 32);
    }
};

// Every member is guarded by lock_; each operation holds it for its whole run
// and calls nothing outside the queue, so queue locks are the engine's innermost.
class CFrameQueue {
public:
    CFrameQueue() = default;
    CFrameQueue(const CFrameQueue&) = delete;
    CFrameQueue& operator=(const CFrameQueue&) = delete;
    virtual ~CFrameQueue();

    // Room for `records` records and `bytes` bytes; drops what was there. 1.
    int Setup(int records, int bytes);
    int Release();
    // Enlarges the ring, keeping the queued records in order, so that it
    // holds at least `bytes` in all and `freeBytes` free; nothing changes
    // when it already does. 1 when it does.
    int Grow(int bytes, int freeBytes = 0);
    int GetFreeBytes();

    // 1 when the record was queued; 0 (nothing changed) when the queue is full,
    // the bytes do not fit, or no consumer could ever take it (longer than
    // maxRecordLength, see SetMaxRecordLength).
    int Push(const FrameDesc& desc, const uint8_t* data);
    // 1 when the oldest record was taken. Its bytes go to dest (capacity bytes)
    // or are dropped when dest is null. 0 when the queue is empty or the record
    // is longer than capacity; dest is then untouched and the record stays.
    int Pop(FrameDesc& desc, uint8_t* dest, int capacity);
    // The oldest record's description, its bytes left queued; 0 when empty.
    int PeekHead(FrameDesc& desc);
    // Time of the first record whose type is one of types[0..n); 0 when none.
    int PeekTime(const int* types, int n, int64_t& time);
    // Times of the first (up to) max records whose type is one of
    // types[0..n), in queue order; how many there were.
    int PeekTimes(const int* types, int n, int64_t* times, int max);
    // The description of the first record whose type is one of types[0..n); 0 when none.
    int PeekFirst(const int* types, int n, FrameDesc& desc);
    int Count();
    int Clear();
    // Drops every record up to `time` and the first one after it.
    void TrimTo(int64_t time);
    // Drops the records at the head whose time is at or before `time`.
    void DropUpTo(int64_t time);
    // Records longer than this are refused at push (0: no limit besides the ring).
    void SetMaxRecordLength(int length);

private:
    struct Node {
        FrameDesc desc;
        Node* next = nullptr;
    };

    void RingWrite(const uint8_t* data, int length);
    void RingRead(uint8_t* dest, int length);

    uint8_t* ring_ = nullptr;
    int capacity_ = 0;
    int readOffset_ = 0;
    int writeOffset_ = 0;
    int freeBytes_ = 0;
    int nodeCount_ = 0;
    Node* nodes_ = nullptr;
    int recordCount_ = 0;
    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    int maxRecordLength_ = 0;
    CSectionLock lock_;
};
