// When the vehicle on the map moves to a GPS sample. The map is redrawn at
// most about once an interval, but its marker and popup must stay with the
// picture on screen at every rate and after every seek: the first sample
// after an open or a seek moves it at once, and later ones once the interval
// has passed in play time or on the wall clock, whichever comes first. A
// sample that comes sooner is held, and the last one held moves the vehicle
// when its interval is up, so that a pause leaves the marker where the
// picture stopped. Plain C++: the main window runs its timer.
#pragma once
#include <cstdint>
#include <optional>
#include "RecordTypes.h"

class CMapPace {
public:
    struct Sample {
        GpsRecord gps;
        int64_t frameTime;   // microseconds
    };

    // After an open, a seek or a close: the next sample moves the vehicle at
    // once, and nothing from before is held.
    void Restart();
    // True: move the vehicle to this sample now. False: it is held instead.
    bool Offer(const GpsRecord& gps, int64_t frameTime, uint32_t nowTick, int intervalMs);
    // Milliseconds from now until the held sample is due; -1 when none is held.
    int HeldDueInMs(uint32_t nowTick, int intervalMs) const;
    // The held sample, counted as moved to; empty when none is held.
    std::optional<Sample> TakeHeld(uint32_t nowTick);
    // The newest sample since the restart: the held one, else the one moved
    // to last (a pause shows it again at the picture where play stopped).
    std::optional<Sample> TakeNewest(uint32_t nowTick);

private:
    void Moved(const Sample& sample, uint32_t nowTick);

    uint32_t movedTick_ = 0;
    std::optional<Sample> moved_;
    std::optional<Sample> held_;
};
