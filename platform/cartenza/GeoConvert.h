// Datum conversions between WGS-84 (what GPS receivers give), GCJ-02 (the
// offset datum Chinese map services use) and BD-09 (Baidu's further offset),
// from the published formulas. Points outside China are never shifted.
#pragma once

namespace cartenza {

enum GeoSystem {
    GEO_WGS84 = 0,
    GEO_GCJ02 = 1,
    GEO_BD09 = 2,
};

struct GeoPoint {
    double lon = 0.0;
    double lat = 0.0;
};

// The rough rectangle inside which the offset datums apply.
bool IsInsideChina(double lon, double lat);

GeoPoint Wgs84ToGcj02(GeoPoint p);
// Inverts the GCJ-02 offset by iteration (well below a centimetre).
GeoPoint Gcj02ToWgs84(GeoPoint p);
GeoPoint Gcj02ToBd09(GeoPoint p);
GeoPoint Bd09ToGcj02(GeoPoint p);

// Any of the three systems to any other; false for an unknown system or a
// coordinate that is not a finite number within range.
bool ConvertGeo(int from, GeoPoint in, int to, GeoPoint& out);

}  // namespace cartenza
