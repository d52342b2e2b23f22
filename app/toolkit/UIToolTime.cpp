// Time conversions and time texts of the shared interface functions.
#include <ctime>
#include "UITool.h"

// mktime reads the fields as local time and carries values that are out of range, so 32 January
// comes out as 1 February. The weekday and the milliseconds are ignored, and -1 comes back if no
// time can be formed.
int64_t SystemTimeToTime(const SYSTEMTIME& time)
{
    std::tm tm{};
    tm.tm_year = time.wYear - 1900;
    // tm counts months from 0 and years from 1900, while SYSTEMTIME holds both as written.
    tm.tm_mon = time.wMonth - 1;
    tm.tm_mday = time.wDay;
    tm.tm_hour = time.wHour;
    tm.tm_min = time.wMinute;
    tm.tm_sec = time.wSecond;
    tm.tm_isdst = 0;
    return static_cast<int64_t>(std::mktime(&tm));
}

SYSTEMTIME& TimeToSystemTime(SYSTEMTIME& out, int64_t seconds)
{
    const std::time_t value = static_cast<std::time_t>(seconds);
    std::tm tm{};
    // Cleared first, so a time that localtime_r cannot convert leaves all fields zero.
    out = SYSTEMTIME{};
    if (!localtime_r(&value, &tm))
        return out;
    out.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    out.wDay = static_cast<uint16_t>(tm.tm_mday);
    out.wHour = static_cast<uint16_t>(tm.tm_hour);
    out.wMinute = static_cast<uint16_t>(tm.tm_min);
    out.wSecond = static_cast<uint16_t>(tm.tm_sec);
    out.wMilliseconds = 0;
    return out;
}

SYSTEMTIME TimeToSystemTime(int64_t seconds)
{
    SYSTEMTIME out;
    return TimeToSystemTime(out, seconds);
}

// The sum is complete before out is written, so out and time may be the same object. Negative
// seconds go back in time.
SYSTEMTIME& AddSecondsToSystemTime(SYSTEMTIME& out, const SYSTEMTIME& time, int seconds)
{
    return TimeToSystemTime(out, SystemTimeToTime(time) + seconds);
}

SYSTEMTIME AddSecondsToSystemTime(const SYSTEMTIME& time, int seconds)
{
    SYSTEMTIME out;
    return AddSecondsToSystemTime(out, time, seconds);
}

// Midnight, local time, at the start of the day, as the time fields stay zero.
int64_t DateToTime(int year, int month, int day)
{
    SYSTEMTIME time{};
    time.wYear = static_cast<uint16_t>(year);
    time.wMonth = static_cast<uint16_t>(month);
    time.wDay = static_cast<uint16_t>(day);
    return SystemTimeToTime(time);
}

QString FormatSystemTime(const SYSTEMTIME& time)
{
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", time.wYear, time.wMonth, time.wDay,
                             time.wHour, time.wMinute, time.wSecond);
}

// Hours appear only when there are some: 125 gives 02:05 and 3661 gives 01:01:01.
QString FormatSeconds(unsigned seconds)
{
    const unsigned h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
    if (h != 0)
        return QString::asprintf("%02u:%02u:%02u", h, m, s);
    return QString::asprintf("%02u:%02u", m, s);
}

QString FormatDuration(unsigned seconds)
{
    if (seconds < 60)
        return QString::asprintf("%us", seconds);
    if (seconds >= 3600)
        return QString::asprintf("%02u:%02u:%02u", seconds / 3600, seconds % 3600 / 60, seconds % 60);
    // Only 60 to 3599 get here, so the minutes need no remainder: 60 gives 01:00.
    return QString::asprintf("%02u:%02u", seconds / 60, seconds % 60);
}

// 2000 is a leap year, 1900 is not.
bool IsLeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int GetDaysInMonth(int year, int month)
{
    switch (month) {
    case 2: return IsLeapYear(year) ? 29 : 28;
    case 4: case 6: case 9: case 11: return 30;
    case 1: case 3: case 5: case 7: case 8: case 10: case 12: return 31;
    // A month outside 1 to 12 counts as 30 days.
    default: return 30;
    }
}
