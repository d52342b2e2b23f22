/*
 * Builds the GPS and sensor items that fixtures carry as side data, and finds and spoils GPS items
 * in finished bytes. A sample is first converted to the units of one layout and then written as a
 * 20-byte item. The search runs the same conversion and writing again and looks for the resulting
 * bytes, so it follows changes to either. The damage step uses fixed offsets, which must stay in
 * line with PutGpsItem.
 */
#include "SideItems.h"
#include <cstring>
#include "FixtureBytes.h"

GpsItem WholeUnitGpsItem(const GpsSample& g)
{
    GpsItem item;
    item.valid = g.valid;
    item.speedUnit = g.speedUnit;
    item.speed = g.speed;
    item.latDegrees = g.latDegrees;
    item.latMinutes = g.latMinutes;
    item.lonDegrees = g.lonDegrees;
    item.lonMinutes = g.lonMinutes;
    item.latFraction = uint32_t(g.latFraction);
    item.lonFraction = uint32_t(g.lonFraction);
    item.direction = g.direction;
    item.latHemisphere = g.north ? 'N' : 'S';
    item.lonHemisphere = g.east ? 'E' : 'W';
    return item;
}

GpsItem FineUnitGpsItem(const GpsSample& g)
{
    // Only the fields whose units differ are replaced. A speed of 43 becomes 4300, and a fraction
    // of 25 becomes 1500000; the 16-bit speed has room for whole values up to 655.
    GpsItem item = WholeUnitGpsItem(g);
    item.speed = uint16_t(g.speed * 100);
    item.direction = uint16_t(g.direction * 100);
    item.latFraction = uint32_t(g.latFraction) * 60000u;
    item.lonFraction = uint32_t(g.lonFraction) * 60000u;
    return item;
}

GpsItem HundredthsGpsItem(const GpsSample& g)
{
    // Unlike FineUnitGpsItem, this leaves the fractions unscaled.
    GpsItem item = WholeUnitGpsItem(g);
    item.speed = uint16_t(g.speed * 100);
    item.direction = uint16_t(g.direction * 100);
    return item;
}

void PutGpsItem(std::vector<uint8_t>& b, size_t at, const GpsItem& item)
{
    // The buffer must already reach to at + 20; nothing here makes it longer.
    b[at] = item.valid ? 'A' : 'V';
    b[at + 1] = item.speedUnit;
    Put16(b, at + 2, item.speed);
    b[at + 4] = item.latDegrees;
    b[at + 5] = item.latMinutes;
    b[at + 6] = item.lonDegrees;
    b[at + 7] = item.lonMinutes;
    Put32(b, at + 8, item.latFraction);
    Put32(b, at + 12, item.lonFraction);
    Put16(b, at + 16, item.direction);
    // A hemisphere of 0 leaves the byte that is already in the buffer.
    if (item.latHemisphere)
        b[at + 18] = uint8_t(item.latHemisphere);
    if (item.lonHemisphere)
        b[at + 19] = uint8_t(item.lonHemisphere);
}

void PutSensorItem(std::vector<uint8_t>& b, size_t at, const SensorReading& s)
{
    Put16(b, at, uint16_t(s.x));
    Put16(b, at + 2, uint16_t(s.y));
    Put16(b, at + 4, uint16_t(s.z));
    Put16(b, at + 6, uint16_t(s.scale));
}

size_t FindGpsItem(const std::vector<uint8_t>& bytes, int64_t index)
{
    // Bytes 4 to 17 (degrees, minutes, fractions, direction): the status,
    // unit, speed and hemisphere bytes vary with the family's layout.
    constexpr size_t kFrom = 4, kTo = 18;
    // Layouts are tried one after the other over all the bytes, so a whole-unit match wins even if
    // a match in another layout lies earlier.
    for (const GpsItem& item :
         {WholeUnitGpsItem(GpsAt(index)), FineUnitGpsItem(GpsAt(index)), HundredthsGpsItem(GpsAt(index))}) {
        std::vector<uint8_t> written(20, 0);
        PutGpsItem(written, 0, item);
        // Adding 20 to at, rather than subtracting it from the size, keeps the loop from running
        // at all on inputs shorter than one item.
        for (size_t at = 0; at + 20 <= bytes.size(); ++at)
            if (std::memcmp(&bytes[at + kFrom], &written[kFrom], kTo - kFrom) == 0 &&
                (bytes[at] == 'A' || bytes[at] == 'V'))
                return at;
    }
    return SIZE_MAX;
}

size_t FindGpsItemWithFix(const std::vector<uint8_t>& bytes, int64_t fromIndex)
{
    constexpr int64_t kLookOn = 125;    // five seconds of pictures
    // Samples without a fix are skipped, and so are those whose item is not in the bytes. From
    // index 100 the last one tried is 224.
    for (int64_t i = fromIndex; i < fromIndex + kLookOn; ++i)
        if (GpsAt(i).valid)
            if (const size_t at = FindGpsItem(bytes, i); at != SIZE_MAX)
                return at;
    return SIZE_MAX;
}

void DamageGpsItem(std::vector<uint8_t>& b, size_t at, GpsDamage damage)
{
    switch (damage) {
    case GpsDamage::Position:
        // Degrees and minutes of both coordinates become 255, beyond the 180 and 59 they can
        // reach.
        for (size_t i = 4; i < 8; ++i)
            b[at + i] = 0xFF;
        break;
    case GpsDamage::Direction:
        // 65535 lies past a full circle in whole degrees and, as 655.35, in hundredths too.
        Put16(b, at + 16, 0xFFFF);
        break;
    case GpsDamage::Speed:
        Put16(b, at + 2, 0xFFFF);
        break;
    case GpsDamage::Fraction:
        Put32(b, at + 8, 0x80000000u);
        Put32(b, at + 12, 0x80000000u);
        break;
    case GpsDamage::None:
        break;
    }
}

bool ParseGpsDamage(const char* text, GpsDamage& out)
{
    static const struct {
        const char* name;
        GpsDamage damage;
    } kNames[] = {{"position", GpsDamage::Position}, {"direction", GpsDamage::Direction},
                  {"speed", GpsDamage::Speed}, {"fraction", GpsDamage::Fraction}};
    // There is no name for None: "none" returns false like other unknown text, and out keeps its
    // value.
    for (const auto& n : kNames)
        if (std::strcmp(text, n.name) == 0) {
            out = n.damage;
            return true;
        }
    return false;
}
