// Calendar arithmetic on SYSTEMTIME, the date texts and the millisecond tick.
#include "TimeUtil.h"

#include <algorithm>
#include <chrono>
#include <ctime>

namespace {

// Days from 1970-01-01 to year-month-01 of the proleptic Gregorian calendar.
int64_t DaysFromCivil(int64_t year, int month)
{
    // Years are counted from March, which puts the leap day last; January and February belong to
    // the year before.
    year -= month <= 2 ? 1 : 0;
    // Rounds down for negative years too: January of year 0 becomes year -1, era -1, year 399 of
    // that era.
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // Days before the month, with March as 0: April gives (153 + 2) / 5 = 31.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 146097 is the days in 400 years, and 719468 the days from 0000-03-01 to 1970-01-01. For
    // January 1970 the era is 4 and dayOfEra 135080, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}

// The inverse of DaysFromCivil, through the same March-based years. Day 59 gives dayOfEra 135139,
// yearOfEra 370 and dayOfYear 0, which is 1970-03-01.
void CivilFromDays(int64_t days, int& year, int& month, int& day)
{
    days += 719468;
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out first, so that dividing by 365 gives the right year at the year's
    // edges as well.
    const int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t mp = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yearOfEra + era * 400 + (month <= 2 ? 1 : 0));
}

// Rounds toward minus infinity, where plain division cuts toward zero: FloorDiv(-1, 1000) is -1,
// not 0. Times before 1970 need this.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0 && (a < 0) != (b < 0)) ? 1 : 0); }

int64_t DaysOf(const SYSTEMTIME& t)
{
    const int month = std::clamp<int>(t.wMonth, 1, 12);
    // The day is not checked, so April 31 counts as May 1 and day 0 as the last day of the month
    // before.
    return DaysFromCivil(t.wYear, month) + t.wDay - 1;
}

int64_t MillisecondsOf(const SYSTEMTIME& t)
{
    return SystemTimeToSeconds(t) * 1000 + t.wMilliseconds;
}

SYSTEMTIME FromMilliseconds(int64_t ms)
{
    // Flooring keeps the remainders at zero or above: -1 ms gives second -1, day -1 and
    // secondOfDay 86399, so 1969-12-31 23:59:59.999.
    const int64_t seconds = FloorDiv(ms, 1000);
    const int64_t days = FloorDiv(seconds, 86400);
    const int64_t secondOfDay = seconds - days * 86400;
    int year, month, day;
    CivilFromDays(days, year, month, day);
    SYSTEMTIME t{};
    t.wYear = static_cast<uint16_t>(year);
    t.wMonth = static_cast<uint16_t>(month);
    t.wDay = static_cast<uint16_t>(day);
    t.wDayOfWeek = static_cast<uint16_t>(DayOfWeek(year, month, day));
    t.wHour = static_cast<uint16_t>(secondOfDay / 3600);
    t.wMinute = static_cast<uint16_t>(secondOfDay / 60 % 60);
    t.wSecond = static_cast<uint16_t>(secondOfDay % 60);
    t.wMilliseconds = static_cast<uint16_t>(ms - seconds * 1000);
    return t;
}

SYSTEMTIME FromTm(const struct tm& tm, int milliseconds)
{
    SYSTEMTIME t{};
    // struct tm counts years from 1900 and months from 0.
    t.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    t.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    t.wDay = static_cast<uint16_t>(tm.tm_mday);
    t.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    t.wHour = static_cast<uint16_t>(tm.tm_hour);
    t.wMinute = static_cast<uint16_t>(tm.tm_min);
    t.wSecond = static_cast<uint16_t>(tm.tm_sec);
    t.wMilliseconds = static_cast<uint16_t>(milliseconds);
    return t;
}

} // namespace

int64_t SystemTimeToSeconds(const SYSTEMTIME& t)
{
    return DaysOf(t) * 86400 + t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
}

int CompareSystemTime(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    const int64_t ka = SystemTimeToSeconds(a);
    const int64_t kb = SystemTimeToSeconds(b);
    return ka > kb ? 1 : (ka < kb ? -1 : 0);
}

SYSTEMTIME OffsetSystemTime(const SYSTEMTIME& t, int64_t seconds)
{
    // Going through a millisecond count also brings out-of-range fields of t back into range.
    return FromMilliseconds(MillisecondsOf(t) + seconds * 1000);
}

int64_t DiffSystemTime(const SYSTEMTIME& a, const SYSTEMTIME& b)
{
    // 10.000 s against 8.500 s gives 1, and the other way round -1.
    return (MillisecondsOf(a) - MillisecondsOf(b)) / 1000;
}

SYSTEMTIME UnixTimeToSystemTime(int64_t unixTime)
{
    const time_t value = static_cast<time_t>(unixTime);
    struct tm tm {};
    // A time that cannot be converted gives a record with every field zero, which IsValidDate
    // refuses.
    if (!localtime_r(&value, &tm))
        return SYSTEMTIME{};
    return FromTm(tm, 0);
}

int64_t SystemTimeToUnixTime(const SYSTEMTIME& t)
{
    struct tm tm {};
    tm.tm_year = t.wYear - 1900;
    tm.tm_mon = t.wMonth - 1;
    tm.tm_mday = t.wDay;
    tm.tm_hour = t.wHour;
    tm.tm_min = t.wMinute;
    tm.tm_sec = t.wSecond;
    tm.tm_wday = t.wDayOfWeek;
    // Tells mktime to read the fields as standard time, whatever the date. It ignores tm_wday and
    // carries fields that are out of range.
    tm.tm_isdst = 0;
    const time_t value = mktime(&tm);
    // Times before 1970 give -1 as well.
    return value < 0 ? -1 : static_cast<int64_t>(value);
}

int DayOfWeek(int year, int month, int day)
{
    const int64_t days = DaysFromCivil(year, std::clamp(month, 1, 12)) + day - 1;
    // 1970-01-01 was a Thursday, hence the 4. Day 3 gives 3 - 7 + 4 = 0, a Sunday; flooring keeps
    // earlier dates within 0 to 6.
    return static_cast<int>(days - FloorDiv(days + 4, 7) * 7 + 4);
}

bool IsValidDate(int year, int month, int day)
{
    // The month must be checked before it indexes kDays.
    if (month < 1 || month > 12 || day < 1)
        return false;
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year, 1900 is not.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    const int length = month == 2 && leap ? 29 : kDays[month - 1];
    return day <= length;
}

CStrEx FormatDateTime(const SYSTEMTIME& t)
{
    CStrEx text;
    // The year is padded with spaces, not zeros, when it has fewer than four digits.
    text.Format("%4d-%02d-%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute, t.wSecond);
    return text;
}

CStrEx FormatDate(const SYSTEMTIME& t)
{
    CStrEx text;
    text.Format("%4d-%02d-%02d", t.wYear, t.wMonth, t.wDay);
    return text;
}

CStrEx FormatNow()
{
    SYSTEMTIME now;
    GetLocalTime(now);
    return FormatDateTime(now);
}

void GetLocalTime(SYSTEMTIME& out)
{
    struct timespec ts {};
    clock_gettime(CLOCK_REALTIME, &ts);
    struct tm tm {};
    localtime_r(&ts.tv_sec, &tm);
    out = FromTm(tm, static_cast<int>(ts.tv_nsec / 1000000));
}

uint32_t GetTickCount()
{
    // The steady clock does not jump when the system time is set, so intervals stay true.
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

int IsTickElapsed(const uint32_t* startTick, uint32_t ms)
{
    return IsTickElapsedAt(startTick, GetTickCount(), ms);
}

int IsTickElapsedAt(const uint32_t* startTick, uint32_t nowTick, uint32_t ms)
{
    if (!startTick)
        return 1;
    // Unsigned subtraction stays right across the tick's wrap: from 0xFFFFFFF0 to 0x10 is 32 ms.
    // Spans of 2^32 ms, about 49.7 days, or more cannot be told from shorter ones. A null start
    // counts as elapsed.
    return static_cast<uint32_t>(nowTick - *startTick) >= ms ? 1 : 0;
}
