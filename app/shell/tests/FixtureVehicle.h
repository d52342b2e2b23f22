// The fixture generator's vehicle data at a frame index, under names that
// do not meet the views' own types.
#pragma once
#include <cstdint>

struct FixtureGps {
    bool valid;
    uint16_t speed;         // whole km/h
    double longitude;
    double latitude;
};

FixtureGps FixtureGpsAt(int64_t index);
// The same with the place as a recorder writes it whose minute fraction's
// digits follow "0." (flint: 706 ten-thousandths read as 0.706 minutes).
FixtureGps FixtureGpsAtAsDigits(int64_t index);
// x, y, z and scale.
void FixtureSensorAt(int64_t index, int16_t out[4]);
uint8_t FixtureInputsAt(int64_t index);
bool FixtureIgnitionAt(int64_t index);
