/*
 * Turns a recorder's raw side-data block into a packed record: a SideDataHeader, then the GPS,
 * sensor and status blocks that are present. Both decoders read the flags first, locate their
 * items, check that these fit and append the decoded blocks through a SideDataWriter, whose Finish
 * supplies the length. Refused input still yields a record, a bare header without flags, together
 * with false. With all three blocks the record takes 4 + 44 + 24 + 28 = 100 bytes, which the
 * caller's buffer must hold.
 */
#include "SideDataBlock.h"
#include <cstring>
#include "GpsReadings.h"

namespace {

uint16_t ReadU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
int16_t ReadI16(const uint8_t* p) { return static_cast<int16_t>(ReadU16(p)); }
uint32_t ReadU32(const uint8_t* p)
{
    // Each byte is widened before its shift; a byte of 128 or more shifted by 24 would not fit a
    // signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// Builds the record in place; every block goes through memcpy because the
// record's blocks sit at offsets that do not suit their doubles.
class SideDataWriter {
public:
    explicit SideDataWriter(uint8_t* out) : out_(out) {}

    // The record stores flags but no offsets, so calls must come in the order GPS, sensor, status
    // for a reader to find the blocks.
    template <typename Block>
    void Append(uint16_t flag, const Block& block)
    {
        std::memcpy(out_ + length_, &block, sizeof(Block));
        length_ += sizeof(Block);
        flags_ |= flag;
    }

    uint32_t Finish()
    {
        // Written last, once the flags are known, into the 4 bytes that length_ skipped from the
        // start. The total goes back as the return value, not in the header.
        SideDataHeader header{};
        header.flags = flags_;
        header.length = 0;
        std::memcpy(out_, &header, sizeof(header));
        return length_;
    }

private:
    uint8_t* out_;
    uint32_t length_ = sizeof(SideDataHeader);
    uint16_t flags_ = 0;
};

GpsRecord DecodeGpsItem(const uint8_t* item)
{
    GpsRecord gps{};
    if (item[kGpsValid] == 'A') {
        gps.valid = 1;
        double latitude = DegreesMinutesToDegrees(item[kGpsLatDegrees], item[kGpsLatMinutes],
                                                  ReadU32(item + kGpsLatFraction));
        double longitude = DegreesMinutesToDegrees(item[kGpsLonDegrees], item[kGpsLonMinutes],
                                                   ReadU32(item + kGpsLonFraction));
        // The record is east and north positive, so any letter but E, and below any but N, negates
        // the value.
        if (item[kGpsEastWest] != 'E')
            longitude = -longitude;
        if (item[kGpsNorthSouth] != 'N')
            latitude = -latitude;
        gps.longitude = longitude;
        gps.latitude = latitude;
        gps.direction = ReadU16(item + kGpsDirection);
    }
    // Speed and unit are kept even when the position is not valid.
    gps.speedUnit = static_cast<int8_t>(item[kGpsSpeedUnit]);
    gps.speed = ReadU16(item + kGpsSpeed);
    // The plausibility of the place is judged on the raw item, because minutes, fraction and
    // hemisphere letter can no longer be told apart in the decoded degrees.
    MarkImpossibleGpsReadings(gps, GpsItemPlacePossible(item, kGpsFractionPerMinute, false));
    return gps;
}

// The axes stay undivided; scale travels with them as their divisor.
SensorRecord DecodeSensorItem(const uint8_t* item)
{
    SensorRecord sensor{};
    sensor.x = ReadI16(item);
    sensor.y = ReadI16(item + 2);
    sensor.z = ReadI16(item + 4);
    sensor.scale = ReadI16(item + 6);
    return sensor;
}

StatusRecord DecodeStatusItem(const uint8_t* item)
{
    StatusRecord status{};
    std::memcpy(status.bytes, item, sizeof(status.bytes));
    status.value1 = ReadI16(item + 8);
    status.value2 = ReadI16(item + 10);
    return status;
}

// The sign is tested first, since a negative length cast to size_t would pass as a huge block.
bool ItemFits(size_t position, size_t size, int blockLength)
{
    return blockLength >= 0 && position + size <= static_cast<size_t>(blockLength);
}

bool WriteEmpty(uint8_t* out, uint32_t* outLength)
{
    *outLength = SideDataWriter(out).Finish();
    return false;
}

} // namespace

bool GpsItemPlacePossible(const uint8_t* item, int64_t fractionPerMinute, bool signedFractions)
{
    // Widened to 64 bits so that both readings of the word fit: 0xFFFFFFFF is -1 when signed,
    // 4294967295 when not.
    auto fraction = [&](size_t at) {
        const uint32_t word = ReadU32(item + at);
        return signedFractions ? int64_t(int32_t(word)) : int64_t(word);
    };
    return GpsMinutesPossible(item[kGpsLatMinutes], fraction(kGpsLatFraction), fractionPerMinute) &&
           GpsMinutesPossible(item[kGpsLonMinutes], fraction(kGpsLonFraction), fractionPerMinute) &&
           GpsHemispherePossible(item[kGpsNorthSouth], 'N', 'S') && GpsHemispherePossible(item[kGpsEastWest], 'E', 'W');
}

double DegreesMinutesToDegrees(uint8_t degrees, uint8_t minutes, uint32_t fraction)
{
    // The recorders compute this in double precision and cut the sum of the
    // two products to a whole number of 10^-7 degrees.
    const double sum = fraction * 0.0002777777777777778 + minutes * 166666.66666666666;
    // 30 minutes and a fraction of 5400 sum to 5000001.5, cut to 5000001, which adds 0.5000001
    // degrees.
    const uint32_t tenMillionths = static_cast<uint32_t>(static_cast<int64_t>(sum));
    return degrees + tenMillionths * 1e-7;
}

bool DecodeSideData(const uint8_t* block, int blockLength, uint8_t* out, uint32_t* outLength)
{
    if (!block || !ItemFits(kSideBlockFlagsOffset, 2, blockLength))
        return WriteEmpty(out, outLength);
    const uint16_t flags = ReadU16(block + kSideBlockFlagsOffset);

    // Items lie in the order sensor, extra, status, GPS, and an absent one takes no room. With
    // only sensor and GPS flagged, the GPS item follows the sensor item directly.
    size_t sensorAt = kSideBlockItemsOffset;
    size_t statusAt = kSideBlockItemsOffset;
    if (flags & SIDE_BLOCK_HAS_SENSOR)
        statusAt += kSensorItemSize;
    // The extra item is not decoded, but its size must be counted or the status and GPS items
    // would be read from the wrong place.
    if (flags & SIDE_BLOCK_HAS_EXTRA)
        statusAt += kExtraItemSize;
    size_t gpsAt = statusAt;
    if (flags & SIDE_BLOCK_HAS_STATUS)
        gpsAt += kStatusItemSize;

    // Every named item must lie inside the block before any is decoded.
    if (((flags & SIDE_BLOCK_HAS_SENSOR) && !ItemFits(sensorAt, kSensorItemSize, blockLength)) ||
        ((flags & SIDE_BLOCK_HAS_STATUS) && !ItemFits(statusAt, kStatusItemSize, blockLength)) ||
        ((flags & SIDE_BLOCK_HAS_GPS) && !ItemFits(gpsAt, kGpsItemSize, blockLength)))
        return WriteEmpty(out, outLength);

    // The output order differs from the block's: GPS goes first here though it comes last there.
    SideDataWriter writer(out);
    if (flags & SIDE_BLOCK_HAS_GPS)
        writer.Append(SIDE_HAS_GPS, DecodeGpsItem(block + gpsAt));
    if (flags & SIDE_BLOCK_HAS_SENSOR)
        writer.Append(SIDE_HAS_SENSOR, DecodeSensorItem(block + sensorAt));
    if (flags & SIDE_BLOCK_HAS_STATUS)
        writer.Append(SIDE_HAS_STATUS, DecodeStatusItem(block + statusAt));
    *outLength = writer.Finish();
    return true;
}

// Only the GPS item is taken, from an offset stored in the block and counted from its start; other
// flags are ignored. Without the GPS flag the result is true with a bare 4-byte header.
bool DecodeMdvSideData(const uint8_t* block, int blockLength, uint8_t* out, uint32_t* outLength)
{
    if (!block || !ItemFits(kSideBlockFlagsOffset, 4, blockLength))
        return WriteEmpty(out, outLength);
    const uint16_t flags = ReadU16(block + kSideBlockFlagsOffset);

    SideDataWriter writer(out);
    if (flags & SIDE_BLOCK_HAS_GPS) {
        // The offset comes from the file: it must leave a whole item inside the block.
        const size_t gpsAt = ReadU16(block + kSideBlockMdvGpsOffset);
        // Nothing has been appended yet, so the empty record simply starts over at the same
        // buffer.
        if (!ItemFits(gpsAt, kGpsItemSize, blockLength))
            return WriteEmpty(out, outLength);
        writer.Append(SIDE_HAS_GPS, DecodeGpsItem(block + gpsAt));
    }
    *outLength = writer.Finish();
    return true;
}
