// Calendar arithmetic, date texts and tick tests, from their examples.
#include <gtest/gtest.h>

#include "TimeUtil.h"

namespace {

// Nothing is checked here, so tests can build impossible dates such as month 13. The day of the
// week stays 0, which the offset test relies on.
SYSTEMTIME Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(y);
    t.wMonth = static_cast<uint16_t>(mo);
    t.wDay = static_cast<uint16_t>(d);
    t.wHour = static_cast<uint16_t>(h);
    t.wMinute = static_cast<uint16_t>(mi);
    t.wSecond = static_cast<uint16_t>(s);
    t.wMilliseconds = static_cast<uint16_t>(ms);
    return t;
}

TEST(TimeUtil, SecondsKeyTable)
{
    struct Case {
        SYSTEMTIME t;
        int64_t seconds;
    };
    // The keys count seconds from 1970-01-01 with the fields taken as they stand, without a time
    // zone. 2147483648 is 2^31, one more than a signed 32-bit value can hold.
    const Case cases[] = {
        {Make(1970, 1, 1), 0},
        {Make(1970, 1, 2), 86400},
        {Make(2000, 3, 1), 951868800},
        {Make(2038, 1, 19, 3, 14, 8), 2147483648LL},      // past the 32-bit end
        {Make(2050, 12, 31, 23, 59, 59), 2556143999LL},   // the last day folder
        {Make(2013, 5, 7, 9, 3, 0, 999), 1367917380},     // milliseconds do not count
    };
    for (const Case& c : cases)
        EXPECT_EQ(SystemTimeToSeconds(c.t), c.seconds) << FormatDateTime(c.t).GetString();
}

TEST(TimeUtil, MonthOutOfRangeNeverIndexesATable)
{
    // Clamped to December / January; a day past the month's end counts on.
    EXPECT_EQ(SystemTimeToSeconds(Make(2013, 13, 1)), SystemTimeToSeconds(Make(2013, 12, 1)));
    EXPECT_EQ(SystemTimeToSeconds(Make(2013, 0, 1)), SystemTimeToSeconds(Make(2013, 1, 1)));
    // February 2013 has 28 days, so day 31 lies 3 days beyond it and lands on March 3.
    EXPECT_EQ(SystemTimeToSeconds(Make(2013, 2, 31)), SystemTimeToSeconds(Make(2013, 3, 3)));
    // The validity check refuses what the conversion quietly clamps, so it is the way to notice a
    // bad date.
    EXPECT_FALSE(IsValidDate(2013, 13, 1));
    EXPECT_FALSE(IsValidDate(2013, 2, 29));
    EXPECT_TRUE(IsValidDate(2012, 2, 29));
    // A century year is a leap year only when 400 divides it: 2000 is one, 1900 is not.
    EXPECT_FALSE(IsValidDate(1900, 2, 29));
    EXPECT_TRUE(IsValidDate(2000, 2, 29));
}

TEST(TimeUtil, CompareTable)
{
    struct Case {
        SYSTEMTIME a, b;
        int result;
    };
    // In the first row the earlier time has the larger month, day and clock fields, so the year
    // must decide first. The fourth row differs only in milliseconds and counts as equal.
    const Case cases[] = {
        {Make(2012, 12, 31, 23, 59, 59), Make(2013, 1, 1), -1},
        {Make(2013, 2, 28), Make(2013, 3, 1), -1},
        {Make(2013, 3, 1), Make(2013, 2, 28), 1},
        {Make(2013, 3, 1, 1, 1, 1, 5), Make(2013, 3, 1, 1, 1, 1, 900), 0},
        {Make(2050, 1, 1), Make(2037, 1, 1), 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CompareSystemTime(c.a, c.b), c.result)
            << FormatDateTime(c.a).GetString() << " vs " << FormatDateTime(c.b).GetString();
    }
}

TEST(TimeUtil, OffsetCarriesAcrossDaysAndKeepsMilliseconds)
{
    const SYSTEMTIME start = Make(2013, 3, 1, 0, 0, 10, 250);
    // Going back 20 seconds from 00:00:10 crosses midnight and the month's start, into a February
    // without a 29th.
    const SYSTEMTIME back = OffsetSystemTime(start, -20);
    EXPECT_STREQ(FormatDateTime(back).GetString(), "2013-02-28 23:59:50");
    EXPECT_EQ(back.wDayOfWeek, 4);    // a Thursday
    EXPECT_EQ(back.wMilliseconds, 250);
    const SYSTEMTIME same = OffsetSystemTime(start, 0);
    EXPECT_STREQ(FormatDateTime(same).GetString(), "2013-03-01 00:00:10");
    // The start carries weekday 0, so a 5 (Friday) shows that even an offset of 0 works out the
    // weekday anew.
    EXPECT_EQ(same.wDayOfWeek, 5);
    EXPECT_STREQ(FormatDateTime(OffsetSystemTime(Make(2012, 2, 28, 23), 3600)).GetString(), "2012-02-29 00:00:00");
    EXPECT_STREQ(FormatDateTime(OffsetSystemTime(Make(2049, 12, 31, 23, 59, 59), 1)).GetString(),
                 "2050-01-01 00:00:00");
}

TEST(TimeUtil, DifferenceCutsTowardZero)
{
    const SYSTEMTIME a = Make(2013, 5, 7, 9, 3, 1, 900);
    const SYSTEMTIME b = Make(2013, 5, 7, 9, 3, 0, 0);
    EXPECT_EQ(DiffSystemTime(a, b), 1);
    // Reversed, the difference is -1.9 seconds; rounding down would give -2.
    EXPECT_EQ(DiffSystemTime(b, a), -1);
    EXPECT_EQ(DiffSystemTime(Make(2050, 1, 1), Make(1970, 1, 1)), 2524608000LL);
    EXPECT_EQ(DiffSystemTime(a, a), 0);
}

TEST(TimeUtil, UnixTimeRoundTripInLocalTime)
{
    // The conversion follows the local time zone, so the zone is fixed to make the expected text
    // hold on every machine, and tzset makes the C library take it up.
    setenv("TZ", "UTC", 1);
    tzset();
    const SYSTEMTIME t = UnixTimeToSystemTime(1367917380);
    EXPECT_STREQ(FormatDateTime(t).GetString(), "2013-05-07 09:03:00");
    EXPECT_EQ(t.wDayOfWeek, 2);
    EXPECT_EQ(SystemTimeToUnixTime(t), 1367917380);
    // This time is 60 seconds before 1970, so -1 marks a time that cannot be given, not a count of
    // seconds.
    EXPECT_EQ(SystemTimeToUnixTime(Make(1969, 12, 31, 23, 59, 0)), -1);
}

TEST(TimeUtil, DateTexts)
{
    const SYSTEMTIME t = Make(2013, 5, 7, 9, 3, 0);
    EXPECT_STREQ(FormatDateTime(t).GetString(), "2013-05-07 09:03:00");
    EXPECT_STREQ(FormatDate(t).GetString(), "2013-05-07");
    // A short year is padded with a blank, not a zero, which keeps the text at 10 characters.
    EXPECT_STREQ(FormatDate(Make(999, 1, 2)).GetString(), " 999-01-02");
    // The current time is unknown to the test, so only the length is checked: 10 for the date, a
    // blank and 8 for the time.
    EXPECT_EQ(FormatNow().GetLength(), 19);
}

TEST(TimeUtil, DayOfWeekTable)
{
    // Days count from Sunday as 0, so 4 is a Thursday.
    EXPECT_EQ(DayOfWeek(1970, 1, 1), 4);
    EXPECT_EQ(DayOfWeek(2013, 5, 7), 2);
    EXPECT_EQ(DayOfWeek(2000, 2, 29), 2);
    EXPECT_EQ(DayOfWeek(2050, 12, 31), 6);
}

TEST(TimeUtil, TickElapsedAcrossTheWrap)
{
    // From here it is 256 ticks to the wrap and 16 more to 0x10, 272 in all. An interval of
    // exactly 272 has elapsed, one of 273 has not.
    const uint32_t start = 0xFFFFFF00u;
    EXPECT_EQ(IsTickElapsedAt(&start, 0x10, 272), 1);
    EXPECT_EQ(IsTickElapsedAt(&start, 0x10, 273), 0);
    const uint32_t zero = 0;
    EXPECT_EQ(IsTickElapsedAt(&zero, 0, 0), 1);
    const uint32_t now = GetTickCount();
    EXPECT_EQ(IsTickElapsed(&now, 0), 1);
    // This interval is nearly 25 days in milliseconds, so it cannot run out between the two calls.
    EXPECT_EQ(IsTickElapsed(&now, 0x7FFFFFFF), 0);
}

} // namespace
