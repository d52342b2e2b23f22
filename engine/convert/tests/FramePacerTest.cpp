#include <gtest/gtest.h>
#include <cstdint>
#include <vector>
#include "FramePacer.h"

namespace {

struct PacerCase {
    const char* name;
    int fps;
    std::vector<int64_t> gapsUs;     // after a first picture at 1 s
    std::vector<int> pictures;       // pictures written for each gap
    int64_t carryUs;                 // carry after the last gap
};

TEST(FramePacer, RepetitionsAndCarry)
{
    const std::vector<PacerCase> cases = {
        {"100 ms gap at 25 fps: twice, 20 ms carried; then 30 ms + 20", 25, {100000, 30000}, {2, 1}, 10000},
        {"one period or less gives one and clears the carry", 25, {100000, 20000}, {2, 1}, 0},
        {"exactly one period", 25, {40000}, {1}, 0},
        {"time going back gives one", 25, {-40000}, {1}, 0},
        {"30 fps at 34 ms", 30, {34000}, {1}, 666},
        {"a pause of ten seconds is filled", 25, {10000000}, {250}, 0},
        {"a clock jump of an hour is a break: one picture, the carry cleared", 25, {100000, 3600000000LL, 40000},
         {2, 1, 1}, 0},
        {"a jump to an absurd time is a break", 25, {INT64_MAX - 1000000}, {1}, 0},
    };
    for (const PacerCase& c : cases) {
        SCOPED_TRACE(c.name);
        CFramePacer pacer;
        pacer.SetFrameRate(c.fps);
        int64_t time = 1000000;
        EXPECT_EQ(pacer.Next(time), 1);
        for (size_t i = 0; i < c.gapsUs.size(); ++i) {
            time += c.gapsUs[i];
            EXPECT_EQ(pacer.Next(time), c.pictures[i]) << "gap " << i;
        }
        EXPECT_EQ(pacer.GetCarryMicroseconds(), c.carryUs);
    }
}

// Times stamped in whole milliseconds at 30 fps (33, 33, 34 ms): a minute of
// pictures must give a minute of frames, not one frame in a hundred more.
TEST(FramePacer, ThirtyFramesPerSecondInWholeMillisecondsDoesNotDrift)
{
    CFramePacer pacer;
    pacer.SetFrameRate(30);
    int64_t written = 0;
    for (int i = 0; i < 1800; ++i)
        written += pacer.Next(1000000 + int64_t(i) * 1000000 / 30 / 1000 * 1000);
    EXPECT_EQ(written, 1800);
}

}  // namespace
