/*
 * Maps frame times to seconds of the day, from the origin that SetFileInfo stores.
 */
#include "SampleTime.h"
#include <cmath>

int32_t StartSecondOf(const SYSTEMTIME& start)
{
    return start.wHour * 3600 + start.wMinute * 60 + start.wSecond;
}

void SampleClock::SetFileInfo(const FileInfo& info)
{
    startSecond = StartSecondOf(info.start);
    firstFrameTime = info.firstFrameTime;
}

bool SampleClock::SecondOf(int64_t frameTime, int32_t& second) const
{
    // In floating point: the difference of two 64-bit times may not fit.
    const double value = startSecond + (double(frameTime) - double(firstFrameTime)) / 1000000.0;
    // The cast truncates, so -0.5 becomes second 0. Start 08:00:00 (28800) plus 2.5 s gives 28802.
    if (!(value > -1.0 && value < kLatestSampleSecond))
        return false;
    second = static_cast<int32_t>(value);
    return true;
}
