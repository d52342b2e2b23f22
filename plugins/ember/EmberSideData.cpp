// The side-data chunks of fendra_ember: a payload with flags, an item offset
// and one GPS item, turned into the system's side-data record.
#include <cstring>
#include "EmberReader.h"
#include "GpsReadings.h"

using namespace ember;

namespace {

// GPS item, offsets within the item.
constexpr size_t kGpsStatus = 0;
constexpr size_t kGpsSpeedUnit = 1;
constexpr size_t kGpsSpeed = 2;
constexpr size_t kGpsLatDegrees = 4;
constexpr size_t kGpsLatMinutes = 5;
constexpr size_t kGpsLonDegrees = 6;
constexpr size_t kGpsLonMinutes = 7;
constexpr size_t kGpsLatFraction = 8;
constexpr size_t kGpsLonFraction = 12;
constexpr size_t kGpsDirection = 16;
constexpr size_t kGpsNorthSouth = 18;
constexpr size_t kGpsEastWest = 19;

// Where the second layout puts the item: behind the blocks that flag bits 0
// to 2 announce.
constexpr size_t kSecondLayoutBase = 12;
constexpr size_t kSecondLayoutBit0 = 8;
constexpr size_t kSecondLayoutBit1 = 4;
constexpr size_t kSecondLayoutBit2 = 12;

size_t GpsItemPosition(uint16_t flags, uint16_t itemOffset)
{
    if (itemOffset == kSideFirstLayout)
        return kSideFirstLayout;
    size_t at = kSecondLayoutBase;
    if (flags & 0x1)
        at += kSecondLayoutBit0;
    if (flags & 0x2)
        at += kSecondLayoutBit1;
    if (flags & 0x4)
        at += kSecondLayoutBit2;
    return at;
}

// A minute in the fraction's units (1/3600 of 10^-7 degree).
constexpr int64_t kFractionPerMinute = 600000000;

// Degrees, whole minutes and the fraction in 1/3600 of 10^-7 degree.
double Coordinate(uint8_t degrees, uint8_t minutes, uint32_t fraction)
{
    const uint32_t tenMillionths = uint32_t(fraction / 3600.0 + minutes * 166666.66666666666);
    return degrees + tenMillionths / 10000000.0;
}

uint32_t EmptyRecord(uint8_t* out)
{
    const SideDataHeader head{};
    std::memcpy(out, &head, sizeof(head));
    return sizeof(head);
}

}  // namespace

uint32_t CFileEmber::BuildGpsRecord(const uint8_t* payload, size_t length, uint8_t* out)
{
    if (!payload || length < kSideItemOffset + 2)
        return EmptyRecord(out);
    const uint16_t flags = Le16(payload + kSideFlags);
    if (!(flags & kSideHasGps))
        return EmptyRecord(out);
    const size_t at = GpsItemPosition(flags, Le16(payload + kSideItemOffset));
    // A block too short for its item carries nothing we can trust.
    if (at + kGpsItemSize > length)
        return EmptyRecord(out);
    const uint8_t* item = payload + at;

    GpsRecord gps{};
    if (item[kGpsStatus] == 'A') {
        gps.valid = 1;
        double longitude = Coordinate(item[kGpsLonDegrees], item[kGpsLonMinutes], Le32(item + kGpsLonFraction));
        double latitude = Coordinate(item[kGpsLatDegrees], item[kGpsLatMinutes], Le32(item + kGpsLatFraction));
        if (item[kGpsEastWest] != 'E')
            longitude = -longitude;
        if (item[kGpsNorthSouth] != 'N')
            latitude = -latitude;
        gps.longitude = longitude;
        gps.latitude = latitude;
        gps.direction = Le16(item + kGpsDirection);
    }
    gps.speedUnit = static_cast<int8_t>(item[kGpsSpeedUnit]);
    gps.speed = Le16(item + kGpsSpeed);
    MarkImpossibleGpsReadings(gps, GpsItemPlacePossible(item, kFractionPerMinute, false));

    SideDataHeader head{};
    head.flags = SIDE_HAS_GPS;
    std::memcpy(out, &head, sizeof(head));
    std::memcpy(out + sizeof(head), &gps, sizeof(gps));
    return uint32_t(sizeof(head) + sizeof(gps));
}
