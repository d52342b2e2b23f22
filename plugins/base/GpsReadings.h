// What a GPS reading can be. A damaged item, or a recorder's value that the
// record's field cannot hold, gives readings that no receiver and no vehicle
// give: every reader marks them not valid, and the program draws, charts and
// saves none of them (nor what a reader marked valid wrongly).
#pragma once
#include <cmath>
#include <cstdint>
#include "RecordTypes.h"

// The speed field's top, above every speed a vehicle drives: a speed that is
// not valid.
constexpr uint16_t GPS_SPEED_NOT_VALID = 0xFFFF;
// The fastest speeds believed, in hundredths of the record's unit.
constexpr uint32_t GPS_MAX_SPEED_KMH = 40000;
constexpr uint32_t GPS_MAX_SPEED_MPH = 25000;
// A full circle in hundredths of a degree: every direction lies below it.
constexpr uint32_t GPS_DIRECTION_LIMIT = 36000;

inline bool GpsPositionPossible(double longitude, double latitude)
{
    // So written that a NaN is refused as well.
    return std::fabs(latitude) <= 90.0 && std::fabs(longitude) <= 180.0;
}

inline bool GpsDirectionPossible(uint32_t hundredths) { return hundredths < GPS_DIRECTION_LIMIT; }

// unit as the record gives it: 1 miles per hour, anything else km/h.
inline bool GpsSpeedPossible(uint32_t hundredths, int32_t unit)
{
    return hundredths <= (unit == 1 ? GPS_MAX_SPEED_MPH : GPS_MAX_SPEED_KMH);
}

// What a receiver writes of one coordinate in degrees, whole minutes and a
// minute fraction: fewer than 60 whole minutes, and a fraction of a minute
// (perMinute of the recorder's fraction units make one) that is neither
// negative nor a minute or more. Any other item places the vehicle where it
// is not (200 minutes are more than three degrees).
constexpr uint32_t GPS_MINUTES_PER_DEGREE = 60;
inline bool GpsMinutesPossible(uint32_t wholeMinutes, int64_t fraction, int64_t perMinute)
{
    return wholeMinutes < GPS_MINUTES_PER_DEGREE && fraction >= 0 && fraction < perMinute;
}

// A hemisphere byte a receiver writes: one of its two letters ('N' or 'S',
// 'E' or 'W'). Any other byte is no side of the globe.
inline bool GpsHemispherePossible(uint8_t byte, char positive, char negative)
{
    return byte == uint8_t(positive) || byte == uint8_t(negative);
}

// Whether the place of a 20-byte GPS item, as the recorders of every family
// but flint lay it out (SideDataBlock.h), is written as a receiver writes one:
// its whole minutes, its minute fractions (fractionPerMinute of them make a
// minute; signed 32-bit numbers in some layouts) and its hemisphere letters.
bool GpsItemPlacePossible(const uint8_t* item, int64_t fractionPerMinute, bool signedFractions);

// A fix the program may draw: marked valid, at a position and in a direction
// that can be.
inline bool GpsFixUsable(const GpsRecord& gps)
{
    return gps.valid != 0 && GpsPositionPossible(gps.longitude, gps.latitude) &&
           GpsDirectionPossible(gps.direction);
}

// A recorder's whole units in the record's hundredths; a value the 16 bits
// cannot hold becomes their top (not valid as a speed, nor as a direction).
inline uint16_t GpsHundredths(uint32_t wholeUnits)
{
    return wholeUnits <= 0xFFFFu / 100 ? uint16_t(wholeUnits * 100) : uint16_t(0xFFFF);
}

// What every reader does to the GPS record it built: a position or direction
// that cannot be, or a place the recorder's item gave in a way no receiver
// writes it (itemPossible false: GpsMinutesPossible, GpsHemispherePossible),
// takes the fix away (as a recorder without one leaves it: valid,
// coordinates and direction 0), and a speed that cannot be is marked
// GPS_SPEED_NOT_VALID; the readings that can be stay as they are.
inline void MarkImpossibleGpsReadings(GpsRecord& gps, bool itemPossible = true)
{
    if (gps.valid != 0 && (!itemPossible || !GpsFixUsable(gps))) {
        gps.valid = 0;
        gps.longitude = 0.0;
        gps.latitude = 0.0;
        gps.direction = 0;
    }
    if (!GpsSpeedPossible(gps.speed, gps.speedUnit))
        gps.speed = GPS_SPEED_NOT_VALID;
}
