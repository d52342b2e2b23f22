/*
 * Keeps each record in two structures that move together: a circular list of nodes for the
 * descriptions and a byte ring for the contents. Push fills the node at tail_ and copies the bytes
 * in at writeOffset_; Pop takes them out at head_ and readOffset_. Setup must succeed before Push
 * accepts anything. Some public methods call others while holding lock_, so the same thread must
 * be able to take that lock again.
 */
#include "FrameQueue.h"
#include <algorithm>
#include <cstdint>
#include <cstring>

CFrameQueue::~CFrameQueue()
{
    Release();
}

int CFrameQueue::Setup(int records, int bytes)
{
    CScopedLock guard(&lock_);
    // Runs before the sizes are checked, so a refused size leaves an empty queue without memory.
    // The limit in maxRecordLength_ survives.
    Release();
    if (records < 1 || bytes < 1)
        return 0;
    ring_ = new uint8_t[bytes];
    capacity_ = bytes;
    freeBytes_ = bytes;
    // The spare node keeps head_ == tail_ meaning empty. For 3 records there are 4 nodes, and Push
    // refuses once recordCount_ is 3, as 3 > 4 - 2.
    nodeCount_ = records + 1;
    nodes_ = new Node[nodeCount_];
    for (int i = 0; i < nodeCount_; ++i)
        nodes_[i].next = &nodes_[(i + 1) % nodeCount_];
    head_ = tail_ = nodes_;
    readOffset_ = writeOffset_ = recordCount_ = 0;
    return 1;
}

int CFrameQueue::Release()
{
    CScopedLock guard(&lock_);
    delete[] ring_;
    delete[] nodes_;
    ring_ = nullptr;
    nodes_ = nullptr;
    head_ = tail_ = nullptr;
    capacity_ = readOffset_ = writeOffset_ = freeBytes_ = nodeCount_ = recordCount_ = 0;
    return 1;
}

int CFrameQueue::Grow(int bytes, int freeBytes)
{
    CScopedLock guard(&lock_);
    if (!nodes_ || bytes < 0 || freeBytes < 0)
        return 0;
    const int used = capacity_ - freeBytes_;
    // Written as a subtraction so that used + freeBytes below cannot overflow.
    if (freeBytes > INT32_MAX - used)
        return 0;
    // A capacity of 100 with 30 free has 70 used; asking for 50 free makes this at least 120.
    bytes = std::max(bytes, used + freeBytes);
    if (bytes <= capacity_)
        return 1;
    uint8_t* ring = new uint8_t[bytes];
    // Must run before the old ring is deleted. It also changes readOffset_ and freeBytes_, which
    // are set anew below.
    RingRead(ring, used);       // the queued bytes, oldest first, from offset 0
    delete[] ring_;
    ring_ = ring;
    capacity_ = bytes;
    readOffset_ = 0;
    writeOffset_ = used;
    freeBytes_ = bytes - used;
    return 1;
}

int CFrameQueue::GetFreeBytes()
{
    CScopedLock guard(&lock_);
    return freeBytes_;
}

void CFrameQueue::SetMaxRecordLength(int length)
{
    CScopedLock guard(&lock_);
    maxRecordLength_ = length > 0 ? length : 0;
}

int CFrameQueue::Push(const FrameDesc& desc, const uint8_t* data)
{
    CScopedLock guard(&lock_);
    // The refusals all come before the first change. A record of length 0 is accepted and takes a
    // node but no ring space.
    if (!nodes_ || desc.length < 0 || recordCount_ > nodeCount_ - 2 || freeBytes_ < desc.length)
        return 0;
    if (maxRecordLength_ > 0 && desc.length > maxRecordLength_)
        return 0;
    if (desc.length > 0 && !data)
        return 0;
    tail_->desc = desc;
    RingWrite(data, desc.length);
    tail_ = tail_->next;
    ++recordCount_;
    return 1;
}

int CFrameQueue::Pop(FrameDesc& desc, uint8_t* dest, int capacity)
{
    CScopedLock guard(&lock_);
    if (recordCount_ == 0 || head_ == tail_)
        return 0;
    if (dest && head_->desc.length > capacity)
        return 0;
    desc = head_->desc;
    RingRead(dest, desc.length);
    head_ = head_->next;
    --recordCount_;
    return 1;
}

int CFrameQueue::PeekHead(FrameDesc& desc)
{
    CScopedLock guard(&lock_);
    if (!nodes_ || recordCount_ == 0)
        return 0;
    desc = head_->desc;
    return 1;
}

int CFrameQueue::PeekTime(const int* types, int n, int64_t& time)
{
    return PeekTimes(types, n, &time, 1);
}

int CFrameQueue::PeekFirst(const int* types, int n, FrameDesc& desc)
{
    CScopedLock guard(&lock_);
    for (Node* node = nodes_ ? head_ : nullptr; node && node != tail_; node = node->next) {
        if (std::find(types, types + n, node->desc.type) != types + n) {
            desc = node->desc;
            return 1;
        }
    }
    return 0;
}

int CFrameQueue::PeekTimes(const int* types, int n, int64_t* times, int max)
{
    CScopedLock guard(&lock_);
    int found = 0;
    if (!nodes_)
        return 0;
    for (Node* node = head_; node != tail_ && found < max; node = node->next) {
        for (int i = 0; i < n; ++i) {
            if (node->desc.type == types[i]) {
                times[found++] = node->desc.Time();
                // Without this, a type listed twice would store the same record's time twice.
                break;
            }
        }
    }
    return found;
}

int CFrameQueue::Count()
{
    CScopedLock guard(&lock_);
    return recordCount_;
}

int CFrameQueue::Clear()
{
    CScopedLock guard(&lock_);
    // The memory stays allocated and the old bytes are not erased; resetting the offsets and nodes
    // is enough to make them unreachable.
    freeBytes_ = capacity_;
    readOffset_ = writeOffset_ = recordCount_ = 0;
    head_ = tail_ = nodes_;
    return 1;
}

void CFrameQueue::TrimTo(int64_t time)
{
    CScopedLock guard(&lock_);
    FrameDesc desc;
    // The record is already gone when its time is compared: times 10, 20, 30, 40 trimmed to 20
    // leave only 40.
    while (Pop(desc, nullptr, 0)) {
        if (desc.Time() > time)
            break;
    }
}

void CFrameQueue::DropUpTo(int64_t time)
{
    CScopedLock guard(&lock_);
    // Looks before popping, so the same times leave 30 and 40. It stops at the first later record,
    // even if earlier times stand behind it.
    while (recordCount_ > 0 && head_->desc.Time() <= time) {
        FrameDesc desc;
        Pop(desc, nullptr, 0);
    }
}

void CFrameQueue::RingWrite(const uint8_t* data, int length)
{
    if (length <= 0)
        return;
    // With capacity 10 and offset 8, 5 bytes split into 2 at the end and 3 at the start, leaving
    // writeOffset_ at 3. Push has already checked that they fit.
    const int room = capacity_ - writeOffset_;
    if (room >= length) {
        memcpy(ring_ + writeOffset_, data, length);
        writeOffset_ += length;
        if (writeOffset_ == capacity_)
            writeOffset_ = 0;
    } else {
        memcpy(ring_ + writeOffset_, data, room);
        memcpy(ring_, data + room, length - room);
        writeOffset_ = length - room;
    }
    freeBytes_ -= length;
}

void CFrameQueue::RingRead(uint8_t* dest, int length)
{
    if (length <= 0)
        return;
    freeBytes_ += length;
    const int room = capacity_ - readOffset_;
    // A null dest skips the bytes: the offset and the free count move just as for a copy.
    if (dest) {
        if (room >= length) {
            memcpy(dest, ring_ + readOffset_, length);
        } else {
            memcpy(dest, ring_ + readOffset_, room);
            memcpy(dest + room, ring_, length - room);
        }
    }
    readOffset_ = (readOffset_ + length) % capacity_;
}
