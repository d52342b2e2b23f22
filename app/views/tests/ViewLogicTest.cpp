// The arithmetic behind the views: the curve window's layout, sample seconds,
// the speed axis, the cursor text, the acceleration strip's geometry and
// when the vehicle on the map moves.
#include <gtest/gtest.h>
#include <climits>
#include <optional>
#include <vector>
#include "CurveLayout.h"
#include "MapPace.h"
#include "SampleTime.h"
#include "WndSensor.h"
#include "WndSpeedCurve.h"

namespace {

TEST(CurveLayout, PartsOfTheWindow)
{
    CurveLayoutInput in;
    in.client = MakeViewRect(0, 0, 600, 200);
    in.textHeight = 16;
    CurveLayout l = ComputeCurveLayout(in);
    EXPECT_EQ(l.viewRect, MakeViewRect(0, 0, 560, 188));
    EXPECT_EQ(l.innerRect, MakeViewRect(50, 4, 560, 178));
    EXPECT_EQ(l.cursorTextRect, MakeViewRect(50, 4, 560, 20));
    EXPECT_EQ(l.scaleRect, MakeViewRect(50, 20, 560, 40));
    EXPECT_EQ(l.cornerRect, MakeViewRect(560, 0, 600, 40));
    EXPECT_EQ(l.plotRect, MakeViewRect(50, 44, 560, 178));
    EXPECT_EQ(l.tipRect, MakeViewRect(275, 54, 335, 168));
    EXPECT_EQ(l.sliderStripRect, MakeViewRect(0, 188, 600, 200));
    EXPECT_EQ(l.timeSliderRect, MakeViewRect(1, 188, 599, 198));
    EXPECT_TRUE(l.rowSliderRect.IsEmpty());

    in.textHeight = 3;   // never below 14
    in.rowSliderShown = true;
    in.arrowMode = true;
    l = ComputeCurveLayout(in);
    EXPECT_EQ(l.scaleRect.top, 18);
    EXPECT_EQ(l.plotRect.right, 548);
    EXPECT_EQ(l.rowSliderRect, MakeViewRect(552, 38, 560, 178));   // 8 wide, 4 right of the plot
    EXPECT_EQ(l.timeSliderRect, MakeViewRect(18, 188, 582, 198));
    EXPECT_EQ(l.leftArrowRect, MakeViewRect(0, 188, 18, 200));
    EXPECT_EQ(l.rightArrowRect, MakeViewRect(582, 188, 600, 200));
}

TEST(SampleTime, SecondsOfTheDayAndAbsurdFrameTimes)
{
    FileInfo info{};
    info.start = SYSTEMTIME{2012, 3, 0, 4, 10, 0, 0, 0};
    info.firstFrameTime = 5000000;
    SampleClock clock;
    clock.SetFileInfo(info);
    EXPECT_EQ(clock.startSecond, 36000);
    struct Case {
        int64_t frameTime;
        bool kept;
        int32_t second;
    } cases[] = {
        {65500000, true, 36060},
        {5000000, true, 36000},
        {5000000 + 60000000000LL, true, 96000},   // past midnight: stored beyond the ruler
        {5000000 - 36000000000LL, true, 0},
        {5000000 - 36001000000LL, false, 0},      // before the day began
        {5000000 + 136800000000LL, false, 0},     // two days on
        {INT64_MAX, false, 0},
        {INT64_MIN, false, 0},
    };
    for (const Case& c : cases) {
        int32_t second = 0;
        EXPECT_EQ(clock.SecondOf(c.frameTime, second), c.kept) << c.frameTime;
        if (c.kept)
            EXPECT_EQ(second, c.second) << c.frameTime;
    }
}

TEST(SpeedAxis, RangeFollowsTheLatestFastSample)
{
    const uint32_t table[][2] = {{0, 150},   {150, 150}, {151, 200}, {200, 200},
                                 {201, 250}, {250, 250}, {251, 300}, {UINT32_MAX, UINT32_MAX}};
    for (const auto& row : table)
        EXPECT_EQ(SpeedRangeFor(row[0]), row[1]) << row[0];
}

TEST(CursorText, DateOfTheRecordingAndTheSecond)
{
    const SYSTEMTIME start{2012, 3, 0, 4, 10, 20, 30, 0};
    EXPECT_EQ(DayCursorText(start, 3661.7), "2012-03-04 01:01:01");
    EXPECT_EQ(DayCursorText(start, 86400), "2012-03-05 00:00:00");
}

TEST(SensorStrip, ValuesToRowsAndTheNewestAtTheRight)
{
    EXPECT_EQ(CWndSensor::ValueToY(0, 400, 127.5), 200);   // middle line
    EXPECT_EQ(CWndSensor::ValueToY(0, 400, 178.5), 0);     // +2G at the top
    EXPECT_EQ(CWndSensor::ValueToY(0, 400, 76.5), 400);    // -2G at the bottom
    EXPECT_GT(CWndSensor::ValueToY(0, 400, 0), 400);       // beyond: not clipped
    std::deque<SensorSample> series;
    for (int i = 0; i < 100; ++i)
        series.push_back({i, i});
    const std::vector<QPoint> line = CWndSensor::SeriesLine(series, MakeViewRect(10, 0, 310, 400));
    ASSERT_EQ(line.size(), 61u);   // a plot 300 pixels wide shows 61 samples
    EXPECT_EQ(line.front(), QPoint(310, CWndSensor::ValueToY(0, 400, 99)));
    EXPECT_EQ(line.back().x(), 10);
}

TEST(MapPace, TheVehicleMovesWithThePictureAtEveryRate)
{
    constexpr int kInterval = 2000;     // ms, the map's update interval
    constexpr int64_t kSecond = 1000000;
    // One step: a sample at play time (seconds) and wall clock (ms), or a
    // restart (a seek or an open); what the map does with it.
    struct Step {
        const char* what;
        double play;
        uint32_t wall;
        bool moves;
        int heldDueIn;      // -1: nothing held afterwards
    };
    const struct {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"normal rate: once an interval, the rest held",
         {{"first sample", 10.0, 1000, true, -1}, {"0.5 s later", 10.5, 1500, false, 1500},
          {"1.9 s later", 11.9, 2900, false, 100}, {"the interval passed", 12.0, 3000, true, -1}}},
        {"8x: play time counts, not only the wall clock",
         {{"first sample", 10.0, 1000, true, -1}, {"1 s of play", 11.0, 1125, false, 1875},
          {"2 s of play in a quarter second", 12.0, 1250, true, -1}}},
        {"1/16x: the wall clock counts",
         {{"first sample", 10.0, 1000, true, -1}, {"0.06 s of play", 10.06, 2000, false, 1000},
          {"2 s on the wall", 10.125, 3000, true, -1}}},
        {"a sample from before the last one shown (a seek back)",
         {{"first sample", 30.0, 1000, true, -1}, {"earlier in play", 29.5, 1100, true, -1}}},
        {"restart (a seek): the next sample moves at once",
         {{"first sample", 30.0, 1000, true, -1}, {"held", 30.5, 1100, false, 1900}, {"restart", -1, 1200, false, -1},
          {"from the new position", 30.6, 1300, true, -1}}},
    };
    for (const auto& c : cases) {
        CMapPace pace;
        for (const Step& step : c.steps) {
            if (step.play < 0) {
                pace.Restart();
                EXPECT_FALSE(pace.TakeNewest(step.wall)) << c.name << ": " << step.what;
            } else {
                GpsRecord gps{};
                gps.speed = uint16_t(step.play * 100);
                EXPECT_EQ(pace.Offer(gps, int64_t(step.play * kSecond), step.wall, kInterval), step.moves)
                    << c.name << ": " << step.what;
            }
            EXPECT_EQ(pace.HeldDueInMs(step.wall, kInterval), step.heldDueIn) << c.name << ": " << step.what;
        }
    }

    // The held sample is the last one offered; taking it counts as a move.
    CMapPace pace;
    GpsRecord gps{};
    EXPECT_TRUE(pace.Offer(gps, 10 * kSecond, 0, kInterval));
    gps.speed = 1;
    EXPECT_FALSE(pace.Offer(gps, 10 * kSecond + 40000, 40, kInterval));
    gps.speed = 2;
    EXPECT_FALSE(pace.Offer(gps, 10 * kSecond + 80000, 80, kInterval));
    std::optional<CMapPace::Sample> held = pace.TakeHeld(100);
    ASSERT_TRUE(held);
    EXPECT_EQ(held->gps.speed, 2);
    EXPECT_EQ(held->frameTime, 10 * kSecond + 80000);
    EXPECT_FALSE(pace.TakeHeld(120));
    EXPECT_EQ(pace.HeldDueInMs(120, kInterval), -1);
    // A pause shows the newest again: the held one, else the last one moved to.
    std::optional<CMapPace::Sample> newest = pace.TakeNewest(200);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->gps.speed, 2);
    gps.speed = 3;
    EXPECT_FALSE(pace.Offer(gps, 10 * kSecond + 120000, 240, kInterval));
    newest = pace.TakeNewest(260);
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->gps.speed, 3);
}

}  // namespace
