// Synthetic vehicle data for the fixtures: a GPS track in the recorders'
// degrees, minutes and 1/10000-minute fractions, acceleration, input lines
// and ignition, each a pure function of the frame's index so that every
// family's generator can reproduce them.
#pragma once
#include <cstdint>

struct GpsSample {
    bool valid;
    uint8_t latDegrees, latMinutes, lonDegrees, lonMinutes;
    int32_t latFraction, lonFraction;  // 1/10000 minute
    bool north, east;
    uint16_t speed;                    // whole km/h
    uint8_t speedUnit;                 // 0: km/h
    uint16_t direction;                // whole degrees
    // Decimal degrees as the readers compute them.
    double Latitude() const;
    double Longitude() const;
};

struct SensorReading {
    int16_t x, y, z, scale;
};

GpsSample GpsAt(int64_t frameIndex);
SensorReading SensorAt(int64_t frameIndex);
uint8_t InputLinesAt(int64_t frameIndex);
bool IgnitionOnAt(int64_t frameIndex);
