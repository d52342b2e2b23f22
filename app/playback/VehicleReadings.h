// The GPS samples of the playing group, kept so that a report shows the
// vehicle of the picture it prints: its speed, position and heading at that
// picture's time, not whatever sample came last, nor one of another group.
#pragma once
#include <QString>
#include <cstdint>
#include <deque>
#include "RecordTypes.h"

struct VehicleReading {
    int64_t frameTime = 0;     // microseconds, the engine's frame time
    GpsRecord gps{};
    QString longitude;         // as the map shows it; empty without a fix
    QString latitude;
};

// What a picture's samples say of the vehicle.
struct VehicleAtPicture {
    bool known = false;        // a sample lies at or before the picture
    QString longitude;         // empty: no position
    QString latitude;
    int direction = 0;         // compass sector 0..7
    bool speedKnown = false;
    int speed = 0;             // hundredths of the unit
    int speedUnit = 0;         // 1 miles per hour, else km/h
};

// The samples since the group was opened or last sought, oldest first; a
// few hundred at most (the newest ones).
class CVehicleReadings {
public:
    static constexpr size_t kKept = 512;

    void Clear() { readings_.clear(); }
    void Add(const VehicleReading& reading);
    bool Empty() const { return readings_.empty(); }
    // The newest sample's frame time; 0 when there is none.
    int64_t NewestTime() const { return readings_.empty() ? 0 : readings_.back().frameTime; }
    // The vehicle at the picture of frameTime: position and heading from its
    // own sample (of that time), else the last one before it; the speed from
    // the last such sample whose speed can be.
    VehicleAtPicture At(int64_t frameTime) const;
    // That sample itself; null when none lies at or before frameTime.
    const VehicleReading* ReadingAt(int64_t frameTime) const;
    // The last sample with a fix at or before frameTime (where the vehicle
    // was last seen); null when none.
    const VehicleReading* FixAt(int64_t frameTime) const;
    const std::deque<VehicleReading>& All() const { return readings_; }

private:
    // Samples come in time order; after a seek the list starts again.
    std::deque<VehicleReading>::const_reverse_iterator LastAtOrBefore(int64_t frameTime) const;

    std::deque<VehicleReading> readings_;
};
