#include "FixtureVehicle.h"
#include "VehicleData.h"

FixtureGps FixtureGpsAt(int64_t index)
{
    const GpsSample g = GpsAt(index);
    return {g.valid, g.speed, g.Longitude(), g.Latitude()};
}

void FixtureSensorAt(int64_t index, int16_t out[4])
{
    const SensorSample s = SensorAt(index);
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
