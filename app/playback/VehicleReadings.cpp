/*
 * Every lookup starts from one backward search through the stored samples, which stops at the
 * newest one not later than the asked time. Reaching the reverse end means nothing lies early
 * enough, and callers then get a null pointer or a result with known false.
 */
#include "VehicleReadings.h"
#include "GPSTool.h"
#include "GpsReadings.h"

void CVehicleReadings::Add(const VehicleReading& reading)
{
    readings_.push_back(reading);
    if (readings_.size() > kKept)
        readings_.pop_front();
}

std::deque<VehicleReading>::const_reverse_iterator CVehicleReadings::LastAtOrBefore(int64_t frameTime) const
{
    auto it = readings_.rbegin();
    while (it != readings_.rend() && it->frameTime > frameTime)
        ++it;
    return it;
}

const VehicleReading* CVehicleReadings::ReadingAt(int64_t frameTime) const
{
    // The pointer aims into the deque, so it holds only until Clear or until Add drops that
    // sample.
    const auto it = LastAtOrBefore(frameTime);
    return it == readings_.rend() ? nullptr : &*it;
}

const VehicleReading* CVehicleReadings::FixAt(int64_t frameTime) const
{
    for (auto it = LastAtOrBefore(frameTime); it != readings_.rend(); ++it)
        if (!it->longitude.isEmpty())
            return &*it;
    return nullptr;
}

VehicleAtPicture CVehicleReadings::At(int64_t frameTime) const
{
    VehicleAtPicture at;
    auto it = LastAtOrBefore(frameTime);
    if (it == readings_.rend())
        return at;
    at.known = true;
    at.longitude = it->longitude;
    at.latitude = it->latitude;
    if (!at.longitude.isEmpty())
        at.direction = CGPSTool::GetCompassSector(it->gps.direction / 100);
    // The speed may come from an older sample than the position, as this walk goes on until a
    // speed passes the test.
    for (; it != readings_.rend(); ++it) {
        if (GpsSpeedPossible(it->gps.speed, it->gps.speedUnit)) {
            at.speedKnown = true;
            at.speed = it->gps.speed;
            at.speedUnit = it->gps.speedUnit;
            break;
        }
    }
    return at;
}
