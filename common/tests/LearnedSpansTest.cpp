#include "LearnedSpans.h"
#include <gtest/gtest.h>
#include <atomic>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using Rule = CLearnedSpans::Rule;

// The families' rules: a thirty-second more; a sixteenth more and 8 KiB at
// least; a sixteenth more to the page and 2 MiB at most; the need as it is.
constexpr Rule kThirtySecond{.first = 20480, .room = 32, .mostLearned = 262144};
constexpr Rule kSixteenthLeast{.first = 32768, .room = 16, .least = 8192};
constexpr Rule kSixteenthPaged{.first = 32768, .room = 16, .most = 2 << 20, .page = 4096};
constexpr Rule kAsItIs{.first = 49152};

TEST(LearnedSpans, AFirstReadIsTheNeedWithItsRoomBoundedAndPaged)
{
    struct Case {
        const char* what;
        Rule rule;
        int64_t need;
        int64_t read;
    };
    const Case cases[] = {
        {"no need told: the rule's first", kSixteenthLeast, 0, 32768},
        {"a negative need as none", kThirtySecond, -5, 20480},
        {"a thirty-second more", kThirtySecond, 3200, 3300},
        {"a sixteenth more", kSixteenthLeast, 16000, 17000},
        {"a small need reads the least", kSixteenthLeast, 100, 8192},
        {"the room is added before the least", kSixteenthLeast, 7800, 8287},
        {"rounded up to the page", kSixteenthPaged, 16000, 20480},
        {"a page exactly stays", kSixteenthPaged, 7711, 8192},
        {"a large need reads the most", kSixteenthPaged, 3 << 20, 2 << 20},
        {"the need as it is", kAsItIs, 12345, 12345},
        {"a need the size of a file saturates", kSixteenthLeast, INT64_MAX - 10, INT64_MAX},
        {"saturated to the page below", kSixteenthPaged, INT64_MAX - 10, 2 << 20},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CLearnedSpans::Sized(c.need, c.rule), c.read) << c.what;
    // Paged with no most: the last whole page below INT64_MAX, never past it.
    constexpr Rule kPagedOnly{.page = 4096};
    EXPECT_EQ(CLearnedSpans::Sized(INT64_MAX - 10, kPagedOnly), INT64_MAX / 4096 * 4096);
}

TEST(LearnedSpans, EachEndReadsAsMuchAsTheLastFileNeededThere)
{
    CLearnedSpans learned({kSixteenthLeast, kAsItIs, kThirtySecond}, {});
    // Nothing told yet: each end's first.
    for (size_t end : {0, 1, 2}) {
        EXPECT_FALSE(learned.Told(end));
        EXPECT_EQ(learned.Needed(end), 0);
    }
    EXPECT_EQ(learned.FirstRead(0), 32768);
    EXPECT_EQ(learned.FirstRead(1), 49152);

    // A need that grows from file to file, and shrinks again: the last file's counts.
    learned.Learn(0, 16000);
    EXPECT_EQ(learned.FirstRead(0), 17000);
    learned.Learn(0, 160000);
    EXPECT_EQ(learned.FirstRead(0), 170000);
    learned.Learn(0, 16000);
    EXPECT_EQ(learned.FirstRead(0), 17000);
    // Each end apart.
    learned.Learn(1, 6000);
    EXPECT_EQ(learned.FirstRead(1), 6000);
    EXPECT_EQ(learned.FirstRead(0), 17000);
    EXPECT_FALSE(learned.Told(2));

    // A need of nothing (or less) is told, and reads the first.
    learned.Learn(1, -3);
    EXPECT_TRUE(learned.Told(1));
    EXPECT_EQ(learned.Needed(1), 0);
    EXPECT_EQ(learned.FirstRead(1), 49152);

    // A damaged file's long walk is learned as the rule's most only.
    learned.Learn(2, int64_t(1) << 40);
    EXPECT_EQ(learned.Needed(2), 262144);
    EXPECT_EQ(learned.FirstRead(2), 262144 + 8192);

    // An end the rules do not name tells nothing and learns nothing.
    learned.Learn(3, 5000);
    EXPECT_FALSE(learned.Told(3));
    EXPECT_EQ(learned.FirstRead(3), 0);
}

TEST(LearnedSpans, AFileTheFirstReadsWouldTakeAllIsReadWhole)
{
    CLearnedSpans learned({kSixteenthLeast, kAsItIs}, {});
    learned.Learn(0, 16000);    // 17,000 at the head
    learned.Learn(1, 6000);     // 6,000 at the tail
    struct Case {
        int64_t size;
        int64_t along;
        bool whole;
    };
    const Case cases[] = {
        {0, 0, true},           // shorter than the head's read
        {17000, 0, true},
        {23000, 0, true},       // head and tail meet
        {23001, 0, false},
        {55768, 32768, true},   // the gap between them read along
        {55769, 32768, false},
        {INT64_MAX, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(learned.ReadsWhole(0, 1, c.size, c.along), c.whole) << c.size << " " << c.along;
    // A first read with no most never overflows the sum.
    learned.Learn(0, INT64_MAX);
    EXPECT_TRUE(learned.ReadsWhole(0, 1, INT64_MAX, INT64_MAX));
}

TEST(LearnedSpans, BuffersGivenBackAreTakenAgainAndADamagedFilesLargeOnesAreNot)
{
    CLearnedSpans learned({kAsItIs}, {.kept = 2, .mostKept = 65536, .least = 4096});
    // Taken afresh: the least at least.
    CLearnedSpans::Buffer small = learned.Take(100);
    ASSERT_TRUE(small);
    EXPECT_EQ(small.capacity, 4096u);
    CLearnedSpans::Buffer middle = learned.Take(20000), large = learned.Take(60000);
    ASSERT_TRUE(middle && large);
    const uint8_t* middleBytes = middle.get();
    const uint8_t* largeBytes = large.get();
    learned.GiveBack(small);
    learned.GiveBack(middle);
    EXPECT_FALSE(small);
    EXPECT_EQ(small.capacity, 0u);
    // The pool is full: the larger one takes the smallest one's place.
    learned.GiveBack(large);
    EXPECT_FALSE(large);
    // The smallest kept that holds the bytes.
    CLearnedSpans::Buffer again = learned.Take(1000);
    EXPECT_EQ(again.get(), middleBytes);
    CLearnedSpans::Buffer then = learned.Take(1000);
    EXPECT_EQ(then.get(), largeBytes);
    CLearnedSpans::Buffer fresh = learned.Take(1000);
    EXPECT_NE(fresh.get(), middleBytes);
    EXPECT_NE(fresh.get(), largeBytes);

    // A buffer larger than the pool keeps is freed.
    CLearnedSpans::Buffer huge = learned.Take(65537);
    ASSERT_TRUE(huge);
    learned.GiveBack(huge);
    EXPECT_FALSE(huge);
    CLearnedSpans::Buffer after = learned.Take(65537);
    EXPECT_TRUE(after);
    for (CLearnedSpans::Buffer* b : {&again, &then, &fresh, &after})
        learned.GiveBack(*b);

    // A pool that keeps none frees every buffer.
    CLearnedSpans none({kAsItIs}, {.kept = 0});
    CLearnedSpans::Buffer one = none.Take(10);
    EXPECT_EQ(one.capacity, 10u);
    none.GiveBack(one);
    EXPECT_FALSE(one);
}

TEST(LearnedSpans, FitKeepsTheBytesHeldWhereTheBufferMovesToALargerOne)
{
    CLearnedSpans learned({kAsItIs}, {.kept = 2});
    CLearnedSpans::Buffer buffer;
    ASSERT_TRUE(learned.Fit(buffer, 100, 0));
    EXPECT_GE(buffer.capacity, 100u);
    std::memset(buffer.get(), 0xA5, 100);
    // Room already: the same bytes.
    const uint8_t* at = buffer.get();
    ASSERT_TRUE(learned.Fit(buffer, 100, 100));
    EXPECT_EQ(buffer.get(), at);
    // Larger: the first keep bytes come along, the buffer left is kept.
    ASSERT_TRUE(learned.Fit(buffer, 5000, 60));
    EXPECT_GE(buffer.capacity, 5000u);
    EXPECT_NE(buffer.get(), at);
    for (size_t i = 0; i < 60; ++i)
        ASSERT_EQ(buffer.get()[i], 0xA5) << i;
    CLearnedSpans::Buffer left = learned.Take(100);
    EXPECT_EQ(left.get(), at);
    learned.GiveBack(left);
    learned.GiveBack(buffer);
}

// Searches on several threads at once: each end's need is one a thread
// learned (never a mix of two), and no buffer is handed to two threads.
TEST(LearnedSpans, ThreadsLearnAndTakeBuffersAtOnce)
{
    static CLearnedSpans learned({kSixteenthLeast, kAsItIs}, {.kept = 3, .least = 64});
    constexpr int kThreads = 4;
    constexpr int kRounds = 20000;
    std::atomic<bool> wrong{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrong] {
            const int64_t mine = (int64_t(t + 1) << 33) | int64_t(t + 1);
            for (int round = 0; round < kRounds; ++round) {
                learned.Learn(1, mine);
                const int64_t seen = learned.Needed(1);
                if ((seen >> 33) != (seen & 0xffff) || seen == 0)
                    wrong = true;
                CLearnedSpans::Buffer b = learned.Take(64);
                if (!b) {
                    wrong = true;
                    continue;
                }
                std::memset(b.get(), t, 64);
                std::this_thread::yield();
                for (size_t i = 0; i < 64; ++i)
                    if (b.get()[i] != uint8_t(t))
                        wrong = true;
                learned.GiveBack(b);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_FALSE(wrong);
    std::set<int64_t> told;
    for (int t = 0; t < kThreads; ++t)
        told.insert((int64_t(t + 1) << 33) | int64_t(t + 1));
    EXPECT_EQ(told.count(learned.Needed(1)), 1u);
}

}  // namespace
