/*
 * Decides for each GPS sample whether the vehicle moves now or the sample waits. Offer sends a due
 * sample to Moved and otherwise overwrites the waiting one; TakeHeld later passes that one through
 * Moved too. A sample is held only after another has been moved to, so movedTick_ is meaningful
 * whenever held_ is set.
 */
#include "MapPace.h"
#include <algorithm>
#include <utility>

void CMapPace::Restart()
{
    moved_.reset();
    held_.reset();
}

bool CMapPace::Offer(const GpsRecord& gps, int64_t frameTime, uint32_t nowTick, int intervalMs)
{
    const int64_t interval = std::max(intervalMs, 0);
    // Back in play time: a sample from another position than the last one shown.
    const bool due = !moved_ || frameTime < moved_->frameTime || frameTime - moved_->frameTime >= interval * 1000 ||
                     int64_t(uint32_t(nowTick - movedTick_)) >= interval;
    if (!due) {
        held_ = Sample{gps, frameTime};
        return false;
    }
    Moved(Sample{gps, frameTime}, nowTick);
    return true;
}

int CMapPace::HeldDueInMs(uint32_t nowTick, int intervalMs) const
{
    if (!held_)
        return -1;
    // The unsigned difference survives a wrap of the tick counter: from 0xFFFFFFF0 to 0x10 is 32
    // ms.
    const int64_t passed = uint32_t(nowTick - movedTick_);
    return int(std::clamp<int64_t>(std::max(intervalMs, 0) - passed, 0, INT32_MAX));
}

std::optional<CMapPace::Sample> CMapPace::TakeHeld(uint32_t nowTick)
{
    std::optional<Sample> sample = std::exchange(held_, std::nullopt);
    if (sample)
        Moved(*sample, nowTick);
    return sample;
}

std::optional<CMapPace::Sample> CMapPace::TakeNewest(uint32_t nowTick)
{
    if (held_)
        return TakeHeld(nowTick);
    // Showing the last sample again restarts the wall-clock interval.
    if (moved_)
        movedTick_ = nowTick;
    return moved_;
}

void CMapPace::Moved(const Sample& sample, uint32_t nowTick)
{
    held_.reset();
    movedTick_ = nowTick;
    moved_ = sample;
}
