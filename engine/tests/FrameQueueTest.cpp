/*
 * Checks CFrameQueue as a ring of records bounded both by their number and by their bytes. Each
 * test sets up its own queues, pushes descriptors from Desc with data from Bytes, and judges by
 * the 1 or 0 returned, the count and what Pop hands back. Setup has to come before the first Push,
 * as a queue without it takes nothing.
 */
#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "FrameQueue.h"

namespace {

FrameDesc Desc(int type, int length, int64_t time)
{
    FrameDesc d;
    d.type = type;
    d.length = length;
    d.SetTime(time);
    return d;
}

// Steps of 7 wrap at 256 and repeat only after 256 bytes, so a byte copied to the wrong place
// shows up. Bytes(3, 9) gives 9, 16, 23.
std::vector<uint8_t> Bytes(int length, uint8_t seed)
{
    std::vector<uint8_t> v(length);
    for (int i = 0; i < length; ++i)
        v[i] = static_cast<uint8_t>(seed + i * 7);
    return v;
}

}  // namespace

TEST(FrameQueue, BoundedByRecordsAndBytes)
{
    CFrameQueue q;
    q.Setup(3, 100);
    auto data = Bytes(10, 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(q.Push(Desc(1, 10, i), data.data()), 1);
    // Only 30 of the 100 bytes are in use here, so the refusal can come from the record bound
    // alone.
    EXPECT_EQ(q.Push(Desc(1, 10, 3), data.data()), 0) << "a fourth record exceeds the record bound";
    FrameDesc out;
    EXPECT_EQ(q.Pop(out, nullptr, 0), 1);
    EXPECT_EQ(q.Push(Desc(1, 10, 3), data.data()), 1);
    EXPECT_EQ(q.Count(), 3);

    CFrameQueue bytes;
    bytes.Setup(10, 50);
    auto big = Bytes(40, 2);
    EXPECT_EQ(bytes.Push(Desc(1, 40, 0), big.data()), 1);
    EXPECT_EQ(bytes.Push(Desc(1, 11, 1), big.data()), 0) << "more bytes than are free, with slots free";
    // Exactly the 10 bytes left beside the first 40: filling the ring to the last byte is allowed.
    EXPECT_EQ(bytes.Push(Desc(1, 10, 1), big.data()), 1);
}

TEST(FrameQueue, WrappedRecordComesOutByteForByte)
{
    CFrameQueue q;
    q.Setup(8, 64);
    uint8_t dest[64];
    FrameDesc out;
    // Pushed and popped only to move the ring's position to 40 while leaving it empty, so that the
    // next 50 bytes fit but have to be split.
    auto first = Bytes(40, 3);
    ASSERT_EQ(q.Push(Desc(0, 40, 1), first.data()), 1);
    ASSERT_EQ(q.Pop(out, dest, sizeof(dest)), 1);
    auto wrapped = Bytes(50, 9);        // 24 bytes to the end, 26 from the start
    ASSERT_EQ(q.Push(Desc(1, 50, 2), wrapped.data()), 1);
    memset(dest, 0, sizeof(dest));
    ASSERT_EQ(q.Pop(out, dest, sizeof(dest)), 1);
    EXPECT_EQ(out.length, 50);
    EXPECT_EQ(out.Time(), 2);
    EXPECT_EQ(memcmp(dest, wrapped.data(), 50), 0);
}

TEST(FrameQueue, GrowingKeepsWrappedRecordsInOrder)
{
    CFrameQueue q;
    q.Setup(10, 100);
    FrameDesc out;
    const auto a = Bytes(60, 1), b = Bytes(30, 2), c = Bytes(50, 3), d = Bytes(150, 4);
    ASSERT_EQ(q.Push(Desc(1, 60, 1), a.data()), 1);
    ASSERT_EQ(q.Pop(out, nullptr, 0), 1);
    ASSERT_EQ(q.Push(Desc(1, 30, 2), b.data()), 1);
    ASSERT_EQ(q.Push(Desc(1, 50, 3), c.data()), 1);    // wraps round the end of the ring
    EXPECT_EQ(q.Push(Desc(1, 150, 4), d.data()), 0);
    EXPECT_EQ(q.Grow(50), 1) << "already that large";
    EXPECT_EQ(q.GetFreeBytes(), 20);
    // With 30 + 50 bytes queued, 150 free bytes need a ring of 230, so the second argument decides
    // here, not the 100. The wrapped record has to survive the move to the larger ring.
    ASSERT_EQ(q.Grow(100, 150), 1);
    EXPECT_EQ(q.GetFreeBytes(), 150);
    ASSERT_EQ(q.Push(Desc(1, 150, 4), d.data()), 1);
    for (const auto& [time, bytes] : {std::pair{2, b}, std::pair{3, c}, std::pair{4, d}}) {
        std::vector<uint8_t> got(bytes.size());
        ASSERT_EQ(q.Pop(out, got.data(), int(got.size())), 1);
        EXPECT_EQ(out.Time(), time);
        EXPECT_EQ(got, bytes) << "record " << time;
    }
    EXPECT_EQ(q.GetFreeBytes(), 230);
}

TEST(FrameQueue, PopRespectsDestinationCapacity)
{
    CFrameQueue q;
    q.Setup(4, 100);
    auto data = Bytes(30, 4);
    ASSERT_EQ(q.Push(Desc(1, 30, 5), data.data()), 1);
    uint8_t small[20];
    memset(small, 0xEE, sizeof(small));
    // Descriptor and buffer start with marker values, so that a refused Pop that wrote to either
    // would be noticed.
    FrameDesc out = Desc(9, 9, 9);
    EXPECT_EQ(q.Pop(out, small, sizeof(small)), 0) << "a record larger than the destination is not copied";
    EXPECT_EQ(out.type, 9);
    EXPECT_EQ(small[0], 0xEE);
    EXPECT_EQ(q.Count(), 1);
    EXPECT_EQ(q.Pop(out, nullptr, 0), 1) << "a null destination drops the record";
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(q.Push(Desc(1, 100, 6), Bytes(100, 1).data()), 1) << "dropped bytes are free again";
}

TEST(FrameQueue, RefusesRecordsLongerThanTheConsumerBuffer)
{
    CFrameQueue q;
    q.Setup(4, 1000);
    q.SetMaxRecordLength(100);
    // The limit itself is still accepted: 100 passes and 101 does not, with 1000 bytes free both
    // times.
    auto data = Bytes(101, 1);
    EXPECT_EQ(q.Push(Desc(1, 101, 0), data.data()), 0);
    EXPECT_EQ(q.Push(Desc(1, 100, 0), data.data()), 1);
}

TEST(FrameQueue, EmptyPopLeavesDestinationUntouched)
{
    CFrameQueue q;
    q.Setup(2, 10);
    uint8_t dest[4] = {1, 2, 3, 4};
    FrameDesc out = Desc(7, 7, 7);
    EXPECT_EQ(q.Pop(out, dest, sizeof(dest)), 0);
    EXPECT_EQ(dest[0], 1);
    EXPECT_EQ(out.type, 7);
    CFrameQueue never;
    EXPECT_EQ(never.Push(Desc(1, 1, 0), dest), 0) << "a queue never set up takes nothing";
    EXPECT_EQ(never.Pop(out, dest, sizeof(dest)), 0);
}

TEST(FrameQueue, PeekSkipsSideDataAndTrimDropsThroughTheFirstLater)
{
    CFrameQueue q;
    q.Setup(10, 100);
    uint8_t b = 0;
    q.Push(Desc(3, 1, 100), &b);
    q.Push(Desc(3, 1, 150), &b);
    q.Push(Desc(1, 1, 200), &b);
    int64_t t = 0;
    const int pictures[] = {0, 1};
    // The two records of type 3 in front are passed over, and the time is that of the first record
    // whose type is listed.
    ASSERT_EQ(q.PeekTime(pictures, 2, t), 1);
    EXPECT_EQ(t, 200);
    const int audio[] = {2};
    EXPECT_EQ(q.PeekTime(audio, 1, t), 0);
    // The head as it is, side data or not, left queued.
    FrameDesc head;
    ASSERT_EQ(q.PeekHead(head), 1);
    EXPECT_EQ(head.type, 3);
    EXPECT_EQ(head.Time(), 100);
    EXPECT_EQ(q.Count(), 3);
    CFrameQueue empty;
    EXPECT_EQ(empty.PeekHead(head), 0);
    empty.Setup(2, 10);
    EXPECT_EQ(empty.PeekHead(head), 0);

    CFrameQueue five;
    five.Setup(10, 100);
    for (int i = 1; i <= 5; ++i)
        five.Push(Desc(2, 1, i * 100), &b);
    // 100 and 200 lie before 250 and go, and so does 300, the first one past it; 400 and 500 stay.
    five.TrimTo(250);
    EXPECT_EQ(five.Count(), 2);
    FrameDesc out;
    five.Pop(out, nullptr, 0);
    EXPECT_EQ(out.Time(), 400);
}

TEST(FrameQueue, ClearEmptiesAndTimesKeepSixtyFourBits)
{
    CFrameQueue q;
    q.Setup(4, 16);
    uint8_t b[8] = {};
    // Does not fit in 32 bits: with the upper half lost, it would come back as 12345.
    const int64_t big = (int64_t(1) << 40) + 12345;
    q.Push(Desc(0, 8, big), b);
    q.Push(Desc(1, 8, big + 1), b);
    // Two 8-byte records fill the 16 bytes, so even one byte more is refused with two slots free.
    EXPECT_EQ(q.Push(Desc(1, 1, 0), b), 0);
    FrameDesc out;
    q.Pop(out, nullptr, 0);
    EXPECT_EQ(out.Time(), big);
    q.Clear();
    EXPECT_EQ(q.Count(), 0);
    // A record as large as the whole ring fits only if Clear gave back the bytes still queued, not
    // just the count.
    EXPECT_EQ(q.Push(Desc(1, 16, 0), Bytes(16, 0).data()), 1);
}
