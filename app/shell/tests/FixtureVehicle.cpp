/*
 * Copies the vehicle data of one frame index into plain types, so that a caller needs
 * FixtureVehicle.h alone. Both GPS functions start from the same sample and differ only in how
 * they build the place.
 */
#include "FixtureVehicle.h"
#include "VehicleData.h"

FixtureGps FixtureGpsAt(int64_t index)
{
    const GpsSample g = GpsAt(index);
    return {g.valid, g.speed, g.Longitude(), g.Latitude()};
}

namespace {

// The scale grows tenfold per digit: 30 degrees, 15 minutes and 500 give 15.5 / 60 + 30 = 30.2583.
double AsDigits(uint8_t degrees, uint8_t minutes, int32_t fraction)
{
    double scale = 1;
    for (int32_t rest = fraction; rest > 0; rest /= 10)
        scale *= 10;
    return degrees + (minutes + (fraction > 0 ? fraction / scale : 0)) / 60.0;
}

}  // namespace

FixtureGps FixtureGpsAtAsDigits(int64_t index)
{
    const GpsSample g = GpsAt(index);
    return {g.valid, g.speed, AsDigits(g.lonDegrees, g.lonMinutes, g.lonFraction),
            AsDigits(g.latDegrees, g.latMinutes, g.latFraction)};
}

void FixtureSensorAt(int64_t index, int16_t out[4])
{
    const SensorReading s = SensorAt(index);
    out[0] = s.x;
    out[1] = s.y;
    out[2] = s.z;
    out[3] = s.scale;
}

uint8_t FixtureInputsAt(int64_t index)
{
    return InputLinesAt(index);
}

bool FixtureIgnitionAt(int64_t index)
{
    return IgnitionOnAt(index);
}
