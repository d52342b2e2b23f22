#include "VehicleData.h"

namespace {

double ToDegrees(uint8_t degrees, uint8_t minutes, int32_t fraction)
{
    return degrees + minutes / 60.0 + fraction / 600000.0;
}

}  // namespace

double GpsSample::Latitude() const
{
    double v = ToDegrees(latDegrees, latMinutes, latFraction);
    return north ? v : -v;
}

double GpsSample::Longitude() const
{
    double v = ToDegrees(lonDegrees, lonMinutes, lonFraction);
    return east ? v : -v;
}

GpsSample GpsAt(int64_t i)
{
    GpsSample g{};
    // One fix in seven (counted in steps of ten frames) is lost, as under a bridge.
    g.valid = (i / 10) % 7 != 3;
    g.latDegrees = 22;
    g.latMinutes = 30;
    // Below 10000: a fraction of a minute, as receivers write it.
    g.latFraction = static_cast<int32_t>(1234 + (i * 37) % 8766);
    g.lonDegrees = 139;                 // above 127: must read as unsigned
    g.lonMinutes = static_cast<uint8_t>(55 + (i / 250) % 4);
    g.lonFraction = static_cast<int32_t>((i * 53) % 10000);
    g.north = true;
    g.east = true;
    g.speed = static_cast<uint16_t>(30 + i % 40);
    g.speedUnit = 0;
    g.direction = static_cast<uint16_t>((90 + i) % 360);
    return g;
}

SensorReading SensorAt(int64_t i)
{
    return {static_cast<int16_t>(i % 200 - 100), static_cast<int16_t>(50 - i % 100),
            static_cast<int16_t>(1000 + i % 7), 100};
}

uint8_t InputLinesAt(int64_t i)
{
    return static_cast<uint8_t>(1u << ((i / 25) % 8));
}

bool IgnitionOnAt(int64_t i)
{
    return (i / 50) % 4 != 3;
}
