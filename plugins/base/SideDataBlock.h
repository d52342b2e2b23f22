// The recorders' side-data block (GPS, acceleration sensor, status bits) and
// its decoding into the SideDataRecord that the engine hands to the program.
// Two layouts exist: the first (ASF and AVI recordings) places the items one
// after another; the MDV layout names the GPS item's offset in the block.
#pragma once
#include <cstddef>
#include <cstdint>
#include "RecordTypes.h"

// Layout of the recorder's block (little-endian).
//   0  uint16  flags (SIDE_BLOCK_HAS_*)
//   2  uint16  MDV layout only: offset of the GPS item in the block
//  12  ...     the present items, in the order sensor, 4-byte item, status, GPS
enum : uint16_t {
    SIDE_BLOCK_HAS_SENSOR = 0x1,
    SIDE_BLOCK_HAS_EXTRA = 0x2,     // 4-byte item, not decoded
    SIDE_BLOCK_HAS_STATUS = 0x4,
    SIDE_BLOCK_HAS_GPS = 0x8,
};

constexpr size_t kSideBlockFlagsOffset = 0;
constexpr size_t kSideBlockMdvGpsOffset = 2;
constexpr size_t kSideBlockItemsOffset = 12;

constexpr size_t kSensorItemSize = 8;   // int16 x, y, z, scale
constexpr size_t kExtraItemSize = 4;
constexpr size_t kStatusItemSize = 12;  // 8 status bytes, int16 value 1, int16 value 2
constexpr size_t kGpsItemSize = 20;

// Fields of the GPS item.
constexpr size_t kGpsValid = 0;         // 'A' when the position is valid
constexpr size_t kGpsSpeedUnit = 1;     // int8
constexpr size_t kGpsSpeed = 2;         // uint16, hundredths
constexpr size_t kGpsLatDegrees = 4;    // uint8
constexpr size_t kGpsLatMinutes = 5;    // uint8
constexpr size_t kGpsLonDegrees = 6;    // uint8
constexpr size_t kGpsLonMinutes = 7;    // uint8
constexpr size_t kGpsLatFraction = 8;   // uint32, minute fraction
constexpr size_t kGpsLonFraction = 12;  // uint32, minute fraction
constexpr size_t kGpsDirection = 16;    // uint16, hundredths of a degree
constexpr size_t kGpsNorthSouth = 18;   // 'N' north, 'S' south
constexpr size_t kGpsEastWest = 19;     // 'E' east, 'W' west
// The minute fraction's units in one minute: fraction / 3600 is in 10^-7
// degree, and a minute is 10^7 / 60 of those.
constexpr int64_t kGpsFractionPerMinute = 600000000;

// The recorder's degrees, whole minutes and minute fraction as decimal degrees
// (without the hemisphere's sign).
double DegreesMinutesToDegrees(uint8_t degrees, uint8_t minutes, uint32_t fraction);

// Both decoders write a SideDataRecord (at most SIDE_DATA_MAX_LENGTH bytes) into
// out and its length into *outLength. A block too short for its flags, or for
// any item its flags name, gives the empty record (flags 0, length 4); the
// result is then false.
bool DecodeSideData(const uint8_t* block, int blockLength, uint8_t* out, uint32_t* outLength);
// The MDV layout: the GPS item only, found at the offset the block names.
bool DecodeMdvSideData(const uint8_t* block, int blockLength, uint8_t* out, uint32_t* outLength);
