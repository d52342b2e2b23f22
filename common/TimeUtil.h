// Calendar arithmetic on SYSTEMTIME and the millisecond tick. Second counts are
// 64-bit: day folders run to 2050.
#pragma once
#include <cstdint>
#include "StrEx.h"
#include "SystemTime.h"

// Seconds from 1970-01-01 00:00:00 with the true month and leap-year lengths,
// no time zone. A month or day out of range never indexes a table: the month
// is clamped to 1..12 and the day counts as given.
int64_t SystemTimeToSeconds(const SYSTEMTIME& t);
// 1, -1 or 0 by the seconds keys (times within one second are equal).
int CompareSystemTime(const SYSTEMTIME& a, const SYSTEMTIME& b);
// Shifted by seconds, milliseconds carried along, day of week recomputed.
SYSTEMTIME OffsetSystemTime(const SYSTEMTIME& t, int64_t seconds);
// a - b in whole seconds, cut toward zero (milliseconds count).
int64_t DiffSystemTime(const SYSTEMTIME& a, const SYSTEMTIME& b);
// Local time of a Unix time (milliseconds 0).
SYSTEMTIME UnixTimeToSystemTime(int64_t unixTime);
// Unix time of a local time (standard time); -1 when it cannot be represented.
int64_t SystemTimeToUnixTime(const SYSTEMTIME& t);
// Day of week (0 = Sunday) of the record's date.
int DayOfWeek(int year, int month, int day);
// Whether year/month/day is a real calendar date.
bool IsValidDate(int year, int month, int day);

CStrEx FormatDateTime(const SYSTEMTIME& t);   // "2013-05-07 09:03:00"
CStrEx FormatDate(const SYSTEMTIME& t);       // "2013-05-07"
CStrEx FormatNow();

void GetLocalTime(SYSTEMTIME& out);
// Milliseconds since an arbitrary start, wrapping at 2^32.
uint32_t GetTickCount();
int IsTickElapsed(const uint32_t* startTick, uint32_t ms);
int IsTickElapsedAt(const uint32_t* startTick, uint32_t nowTick, uint32_t ms);
