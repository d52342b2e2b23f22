// Datum conversions: round trips, the size of the offset inside China, and no
// offset outside it.
#include <gtest/gtest.h>

#include <cmath>

#include "Cartenza.h"
#include "GeoConvert.h"

namespace {

struct Place {
    const char* name;
    double lon, lat;
};

const Place kChinesePlaces[] = {
    {"Shenzhen", 113.93428055555556, 22.553338888888891},
    {"Beijing", 116.397428, 39.90923},
    {"Urumqi", 87.617733, 43.792818},
    {"Harbin", 126.642464, 45.756967},
    {"Haikou", 110.33119, 20.031971},
};

const Place kForeignPlaces[] = {
    {"Berlin", 13.404954, 52.520008},
    {"New York", -74.0060, 40.7128},
    {"Sydney", 151.2093, -33.8688},
    {"Moscow", 37.6173, 55.7558},
    {"Sao Paulo", -46.6333, -23.5505},
};

TEST(GeoConvertTest, RoundTripsReturnToTheStartInChina)
{
    const int systems[] = {MAP_GPS_WGS84, MAP_GPS_GCJ02, MAP_GPS_BD09};
    for (const Place& place : kChinesePlaces) {
        for (int from : systems) {
            for (int to : systems) {
                double x = 0, y = 0, backX = 0, backY = 0;
                ASSERT_EQ(MAP_ConvertGps(from, place.lon, place.lat, to, &x, &y), 0);
                ASSERT_EQ(MAP_ConvertGps(to, x, y, from, &backX, &backY), 0);
                // 1e-7 degrees is about a centimetre, the texts' last decimal.
                EXPECT_NEAR(backX, place.lon, 1e-7) << place.name << " " << from << "->" << to;
                EXPECT_NEAR(backY, place.lat, 1e-7) << place.name << " " << from << "->" << to;
            }
        }
    }
}

TEST(GeoConvertTest, ChineseOffsetsHaveTheKnownSize)
{
    for (const Place& place : kChinesePlaces) {
        double gx = 0, gy = 0, bx = 0, by = 0;
        ASSERT_EQ(MAP_FixGps(place.lon, place.lat, &gx, &gy), 0);
        // GCJ-02 moves points by a few hundred metres, never by nothing.
        const double shift = std::hypot(gx - place.lon, gy - place.lat);
        EXPECT_GT(shift, 0.001) << place.name;
        EXPECT_LT(shift, 0.01) << place.name;
        // BD-09 lies about 0.0065 east and 0.006 north of GCJ-02.
        ASSERT_EQ(MAP_ConvertGps(MAP_GPS_GCJ02, gx, gy, MAP_GPS_BD09, &bx, &by), 0);
        EXPECT_NEAR(bx - gx, 0.0065, 0.002) << place.name;
        EXPECT_NEAR(by - gy, 0.006, 0.002) << place.name;
        // FixGps is the WGS-84 to GCJ-02 step of ConvertGps.
        double cx = 0, cy = 0;
        ASSERT_EQ(MAP_ConvertGps(MAP_GPS_WGS84, place.lon, place.lat, MAP_GPS_GCJ02, &cx, &cy), 0);
        EXPECT_EQ(cx, gx);
        EXPECT_EQ(cy, gy);
    }
}

TEST(GeoConvertTest, MatchesPublishedReferenceValues)
{
    // Values published with a widely used implementation of the same formulas.
    // The published BD-09 inverse is approximate; ours is refined to invert
    // the forward formula exactly, so it may differ by a few centimetres.
    struct Case {
        int from, to;
        double lon, lat, expectLon, expectLat, tolerance;
    };
    const Case cases[] = {
        {MAP_GPS_WGS84, MAP_GPS_GCJ02, 116.404, 39.915, 116.41024449916938, 39.91640428150164, 1e-9},
        {MAP_GPS_GCJ02, MAP_GPS_BD09, 116.404, 39.915, 116.41036949371029, 39.92133699351021, 1e-9},
        {MAP_GPS_BD09, MAP_GPS_GCJ02, 116.404, 39.915, 116.39762729119315, 39.90865673957631, 1e-6},
    };
    for (const Case& c : cases) {
        double x = 0, y = 0;
        ASSERT_EQ(MAP_ConvertGps(c.from, c.lon, c.lat, c.to, &x, &y), 0);
        EXPECT_NEAR(x, c.expectLon, c.tolerance) << c.from << "->" << c.to;
        EXPECT_NEAR(y, c.expectLat, c.tolerance) << c.from << "->" << c.to;
    }
}

TEST(GeoConvertTest, PlacesOutsideChinaAreNeverShifted)
{
    const int systems[] = {MAP_GPS_WGS84, MAP_GPS_GCJ02, MAP_GPS_BD09};
    for (const Place& place : kForeignPlaces) {
        for (int from : systems) {
            for (int to : systems) {
                double x = 0, y = 0;
                ASSERT_EQ(MAP_ConvertGps(from, place.lon, place.lat, to, &x, &y), 0);
                EXPECT_EQ(x, place.lon) << place.name << " " << from << "->" << to;
                EXPECT_EQ(y, place.lat) << place.name << " " << from << "->" << to;
            }
        }
    }
}

TEST(GeoConvertTest, BadRequestsFailAndLeaveTheOutputs)
{
    struct Case {
        const char* what;
        int from, to;
        double lon, lat;
    };
    const Case cases[] = {
        {"unknown source system", 3, 0, 114.0, 22.5},
        {"unknown target system", 0, -1, 114.0, 22.5},
        {"longitude out of range", 0, 1, 181.0, 22.5},
        {"latitude out of range", 0, 2, 114.0, -90.5},
        {"not a number", 0, 1, std::nan(""), 22.5},
        {"infinite", 1, 0, 114.0, INFINITY},
    };
    for (const Case& c : cases) {
        double x = 7.0, y = 8.0;
        EXPECT_EQ(MAP_ConvertGps(c.from, c.lon, c.lat, c.to, &x, &y), 1) << c.what;
        EXPECT_EQ(x, 7.0) << c.what;
        EXPECT_EQ(y, 8.0) << c.what;
    }
    double x = 0;
    EXPECT_EQ(MAP_FixGps(114.0, 22.5, &x, nullptr), 1);
}

}  // namespace
