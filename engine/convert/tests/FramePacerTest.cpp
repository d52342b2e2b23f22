/*
 * Tests, from tables of picture times, how CFramePacer spreads pictures over slots of a fixed
 * frame rate, and which rate BorneOutFrameRate finds in the spacing of the times. Each pacing row
 * runs through two pacers: one where a held picture fills slots until the next comes, and one
 * where each picture is kept and empty slots go in front of it. Both need the rate set first and
 * then the times in file order; the first ends with Finish, the second with EmptyAfterLast.
 */
#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "FramePacer.h"

namespace {

// Not zero, so slots must be counted from the first picture's time. It also keeps the case going
// back a second above zero: 1000000 - 960000 = 40000.
constexpr int64_t kFirst = 1000000;

// Rows are filled by position. written and empty need one entry for each entry of timesUs, as the
// test indexes them without a size check.
struct PacerCase {
    const char* name;
    FrameRate rate;
    std::vector<int64_t> timesUs;   // after the first picture at kFirst
    std::vector<int> written;       // re-encoded: slots the held picture fills as each comes (after the first)
    std::vector<int> empty;         // copied: empty slots in front of each (after the first)
    // Stays the final member so that rows can leave it out and get 1.
    int last = 1;                   // slots the last picture spans
};

// A slot is den / num seconds, 40000 us at {25, 1}. With two pictures missing, 40000 and 160000
// land in slots 1 and 4, so the held picture fills 3, or 2 empty slots go in front of the next. In
// the 30 a second row, 66667 (1.67) and 100000 (2.5, halfway, so the earlier) both land in slot 2,
// hence the 0. The absurd time leaves room for kFirst, so the test's own sum can't overflow.
const PacerCase kPacerCases[] = {
    {"steady 25 a second", {25, 1}, {40000, 80000, 120000}, {1, 1, 1}, {0, 0, 0}},
    {"two pictures missing: the one before fills their slots", {25, 1}, {40000, 160000, 200000}, {1, 3, 1},
     {0, 2, 0}},
    {"30 a second into 25: the picture whose slot the next takes gives way; copied, each keeps one",
     {25, 1}, {33333, 66667, 100000, 133333, 166667, 200000}, {1, 1, 0, 1, 1, 1}, {0, 0, 0, 0, 0, 0}},
    {"jitter of up to a third of a slot keeps each picture in its slot", {25, 1}, {45000, 75000, 125000, 158000},
     {1, 1, 1, 1}, {0, 0, 0, 0}},
    {"100 ms then 30 ms at 25: halfway goes to the earlier slot", {25, 1}, {100000, 130000}, {2, 1}, {1, 0}},
    {"12.5 a second", {25, 2}, {80000, 160000, 320000}, {1, 1, 2}, {0, 0, 1}},
    {"a pause of ten seconds is filled", {25, 1}, {10000000}, {250}, {249}},
    {"a clock jump of an hour is a break: the next slot", {25, 1}, {40000, 3600040000LL, 3600080000LL}, {1, 1, 1},
     {0, 0, 0}},
    {"time going back a second is a break too", {25, 1}, {40000, -960000, -920000}, {1, 1, 1}, {0, 0, 0}},
    {"a picture a little back in its slot: the one held gives way; copied, the next slot", {25, 1},
     {40000, 30000, 80000}, {1, 0, 1}, {0, 0, 0}},
    {"a jump to an absurd time is a break", {25, 1}, {INT64_MAX - 2 * kFirst}, {1}, {0}},
    {"25 then 15 a second: the last picture spans its own interval", {25, 1}, {40000, 106667, 173333, 240000},
     {1, 2, 1, 2}, {0, 1, 0, 1}, 2},
    {"the last picture behind two missing spans one slot", {25, 1}, {40000, 80000, 200000}, {1, 1, 3}, {0, 0, 2}},
};

TEST(FramePacer, SlotsOfEachPictureReencodedAndCopied)
{
    for (const PacerCase& c : kPacerCases) {
        SCOPED_TRACE(c.name);
        // Next and EmptyBefore each advance the pacer they are called on, so each way gets its
        // own.
        CFramePacer encoded, copied;
        encoded.SetFrameRate(c.rate);
        copied.SetFrameRate(c.rate);
        // Next answers for the picture before, and nothing is held yet.
        EXPECT_EQ(encoded.Next(kFirst), 0);
        EXPECT_EQ(copied.EmptyBefore(kFirst), 0);
        int slots = 0, pictures = 1;
        for (size_t i = 0; i < c.timesUs.size(); ++i) {
            const int64_t time = kFirst + c.timesUs[i];
            const int written = encoded.Next(time);
            EXPECT_EQ(written, c.written[i]) << "picture " << i + 1;
            EXPECT_EQ(copied.EmptyBefore(time), c.empty[i]) << "picture " << i + 1;
            slots += written;
            ++pictures;
        }
        EXPECT_EQ(encoded.Finish(), c.last);
        // The first Finish gave out the held picture, so a second has nothing left to write.
        EXPECT_EQ(encoded.Finish(), 0);
        EXPECT_EQ(copied.EmptyAfterLast(), c.last - 1);
        // The last picture counts as one slot here even where Finish returns 2: the 25 then 15 row
        // writes 1 + 2 + 1 + 2 = 6 and expects 7.
        EXPECT_EQ(encoded.GetSlots(), slots + 1);
        // Copied, every picture once, with its empty slots in front.
        int empty = 0;
        for (const int e : c.empty)
            empty += e;
        // No picture gives way when copied: the 30 into 25 row expects 7 slots here but 6
        // re-encoded.
        EXPECT_EQ(copied.GetSlots(), pictures + empty);
    }
}

// Times stamped in whole milliseconds at 30 a second (33, 33, 34 ms): a
// minute of pictures fills a minute of slots, re-encoded and copied, with no
// picture given way and no slot left empty.
TEST(FramePacer, ThirtyAsecondInWholeMillisecondsKeepsEverySlot)
{
    CFramePacer encoded, copied;
    encoded.SetFrameRate({30, 1});
    copied.SetFrameRate({30, 1});
    int written = 0, empty = 0;
    for (int i = 0; i < 1800; ++i) {
        // Multiplying before dividing cuts each time afresh from the exact one, so the error stays
        // under a millisecond and doesn't add up: 0, 33000, 66000, 100000.
        const int64_t time = kFirst + int64_t(i) * 1000000 / 30 / 1000 * 1000;
        const int n = encoded.Next(time);
        EXPECT_EQ(n, i == 0 ? 0 : 1) << "picture " << i;
        written += n;
        empty += copied.EmptyBefore(time);
    }
    // The 1800 calls of Next give 1799 slots; the picture still held brings the last.
    written += encoded.Finish();
    EXPECT_EQ(written, 1800);
    EXPECT_EQ(empty, 0);
}

struct RateCase {
    const char* name;
    int named;
    std::vector<int64_t> stepsUs;   // between the pictures, in file order
    FrameRate rate;
};

// n steps of the pattern given, over and over.
std::vector<int64_t> Steps(const std::vector<int64_t>& pattern, size_t n)
{
    std::vector<int64_t> steps;
    for (size_t i = 0; i < n; ++i)
        steps.push_back(pattern[i % pattern.size()]);
    return steps;
}

// A plain average would fail some rows: with two missing behind each key picture, 8 steps take 400
// ms, which averages 20 a second, yet 25 is expected. Where the times bear out no rate, the named
// one is expected, or 25 with no name.
TEST(FramePacer, RateTheFirstPicturesBearOut)
{
    const RateCase cases[] = {
        {"25 named, every 40 ms", 25, Steps({40000}, 99), {25, 1}},
        {"25 named, every 33 1/3 ms in whole milliseconds", 25, Steps({33000, 33000, 34000}, 99), {30, 1}},
        {"12 named, every 80 ms", 12, Steps({80000}, 99), {25, 2}},
        {"25 named, 15 a second", 25, Steps({67000, 66000, 67000}, 99), {15, 1}},
        {"25 named, two missing behind each key picture", 25, Steps({120000, 40000, 40000, 40000, 40000, 40000,
                                                                    40000, 40000},
                                                                   99),
         {25, 1}},
        {"25 named, jitter of 8 ms", 25, Steps({48000, 32000, 44000, 36000, 40000}, 99), {25, 1}},
        {"25 named, 30 a second with jitter of 6 ms", 25, Steps({39333, 27333, 33333, 36333, 30333}, 99), {30, 1}},
        {"25 named, a minute's pause and a time damaged", 25,
         [] {
             std::vector<int64_t> s = Steps({40000}, 99);
             // Steps are summed into times, so this pause and the step back below shift every
             // later picture too, not just one.
             s[30] = 60000000;
             s[60] = -3000000;
             return s;
         }(),
         {25, 1}},
        {"1 named, every 1.5 s", 1, Steps({1500000}, 20), {2, 3}},
        {"one picture: the name's", 15, {}, {15, 1}},
        {"every picture on one time: the name's", 25, Steps({0}, 50), {25, 1}},
        {"a clock in whole seconds: the name's", 25, Steps({0, 0, 0, 0, 0, 0, 0, 0, 0, 1000000}, 99), {25, 1}},
        {"no name: 25", 0, {}, {25, 1}},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting with one time makes n steps into n + 1 pictures, and an empty list into a
        // single picture.
        std::vector<int64_t> times = {kFirst};
        for (const int64_t step : c.stepsUs)
            times.push_back(times.back() + step);
        EXPECT_EQ(BorneOutFrameRate(c.named, times.data(), times.size()), c.rate);
    }
}

}  // namespace
