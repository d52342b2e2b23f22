// Where a side-data sample lies on the day ruler: the second of the day of
// its frame time, given the opened recording's start and first frame time.
#pragma once
#include <cstdint>
#include "RecordTypes.h"

struct SampleClock {
    int32_t startSecond = 0;       // hour, minute and second of the recording's start
    int64_t firstFrameTime = 0;    // microseconds

    void SetFileInfo(const FileInfo& info);
    // False for a frame time that lies nowhere near the recording: before the
    // day of its start, or past the day after it (a damaged frame's clock).
    bool SecondOf(int64_t frameTime, int32_t& second) const;
};

// A recording runs at most into the day after its start.
constexpr int32_t kLatestSampleSecond = 2 * 86400;

int32_t StartSecondOf(const SYSTEMTIME& start);
