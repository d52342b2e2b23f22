#include "SideItems.h"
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
    GpsItem item = WholeUnitGpsItem(g);
    item.speed = uint16_t(g.speed * 100);
    item.direction = uint16_t(g.direction * 100);
    item.latFraction = uint32_t(g.latFraction) * 60000u;
    item.lonFraction = uint32_t(g.lonFraction) * 60000u;
    return item;
}

void PutGpsItem(std::vector<uint8_t>& b, size_t at, const GpsItem& item)
{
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
    if (item.latHemisphere)
        b[at + 18] = uint8_t(item.latHemisphere);
    if (item.lonHemisphere)
        b[at + 19] = uint8_t(item.lonHemisphere);
}

void PutSensorItem(std::vector<uint8_t>& b, size_t at, const SensorSample& s)
{
    Put16(b, at, uint16_t(s.x));
    Put16(b, at + 2, uint16_t(s.y));
    Put16(b, at + 4, uint16_t(s.z));
    Put16(b, at + 6, uint16_t(s.scale));
}
