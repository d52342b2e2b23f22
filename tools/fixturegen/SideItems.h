// The side-data items that the recorder families lay out alike: the 20-byte
// GPS item and the 8-byte sensor item. Where an item sits in a block, and
// what a reader makes of it, stays in each family's source.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>
#include "FixtureFamily.h"
#include "VehicleData.h"

struct GpsItem {
    bool valid = false;
    uint8_t speedUnit = 0;
    uint16_t speed = 0;
    uint8_t latDegrees = 0, latMinutes = 0, lonDegrees = 0, lonMinutes = 0;
    uint32_t latFraction = 0, lonFraction = 0;
    uint16_t direction = 0;
    char latHemisphere = 0;     // 'N' or 'S'; 0 leaves the byte as it is
    char lonHemisphere = 0;     // 'E' or 'W'
};

// The sample in whole units: km/h, degrees and 1/10000 minute.
GpsItem WholeUnitGpsItem(const GpsSample& g);
// The sample in fine units: 1/100 km/h, 1/100 degree and 1/600,000,000 minute.
GpsItem FineUnitGpsItem(const GpsSample& g);
// Its speed and direction in hundredths, its place in whole units (1/10000 minute).
GpsItem HundredthsGpsItem(const GpsSample& g);

// 'A' or 'V', unit, speed, degrees and minutes of latitude then longitude,
// the two fractions, direction and the hemisphere letters, little-endian.
void PutGpsItem(std::vector<uint8_t>& b, size_t at, const GpsItem& item);
// x, y, z and scale, 16 bits each.
void PutSensorItem(std::vector<uint8_t>& b, size_t at, const SensorReading& s);

// Where PutGpsItem wrote the item of GpsAt(index) (in any of the units above),
// found by its place and direction bytes; SIZE_MAX when nowhere.
size_t FindGpsItem(const std::vector<uint8_t>& bytes, int64_t index);
// The item at `at` of the first sample at or after fromIndex that has a fix
// (looking a few seconds on); SIZE_MAX when none is found.
size_t FindGpsItemWithFix(const std::vector<uint8_t>& bytes, int64_t fromIndex);
// Writes the damage's readings over the item at `at`; the rest stays.
void DamageGpsItem(std::vector<uint8_t>& b, size_t at, GpsDamage damage);
// The damage's name on fixturegen's command line; false for no name of one.
bool ParseGpsDamage(const char* text, GpsDamage& out);
