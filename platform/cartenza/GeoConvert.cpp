// Datum conversions. The GCJ-02 offset is the widely published polynomial
// approximation on the Krasovsky ellipsoid; BD-09 adds Baidu's rotation.
#include "GeoConvert.h"

#include <cmath>

namespace cartenza {
namespace {

// Converts points between three datums by passing through GCJ-02. The forward steps compute a
// shift directly, and the backward steps start from a guess and correct it with the matching
// forward function until the error vanishes. Each step returns points outside a fixed rectangle
// unchanged. There is no shared state, so ConvertGeo just validates its input and chains at most
// two steps.
constexpr double kPi = 3.14159265358979323846;
constexpr double kKrasovskyA = 6378245.0;                 // semi-major axis
constexpr double kKrasovskyEE = 0.00669342162296594323;   // eccentricity squared
constexpr double kBaiduXPi = kPi * 3000.0 / 180.0;

// Northward shift in metres for a point x degrees east of 105 and y degrees north of 35. At x = y
// = 0 the other terms vanish and -100 remains. fabs is needed because x is negative west of 105.
double OffsetLat(double x, double y)
{
    double r = -100.0 + 2.0 * x + 3.0 * y + 0.2 * y * y + 0.1 * x * y + 0.2 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(y * kPi) + 40.0 * std::sin(y / 3.0 * kPi)) * 2.0 / 3.0;
    r += (160.0 * std::sin(y / 12.0 * kPi) + 320.0 * std::sin(y * kPi / 30.0)) * 2.0 / 3.0;
    return r;
}

// The eastward counterpart, also in metres, giving 300 at x = y = 0. Its sine terms depend on x
// alone.
double OffsetLon(double x, double y)
{
    double r = 300.0 + x + 2.0 * y + 0.1 * x * x + 0.1 * x * y + 0.1 * std::sqrt(std::fabs(x));
    r += (20.0 * std::sin(6.0 * x * kPi) + 20.0 * std::sin(2.0 * x * kPi)) * 2.0 / 3.0;
    r += (20.0 * std::sin(x * kPi) + 40.0 * std::sin(x / 3.0 * kPi)) * 2.0 / 3.0;
    r += (150.0 * std::sin(x / 12.0 * kPi) + 300.0 * std::sin(x / 30.0 * kPi)) * 2.0 / 3.0;
    return r;
}

// The GCJ-02 shift of a WGS-84 point, in degrees.
GeoPoint GcjDelta(GeoPoint p)
{
    const double x = p.lon - 105.0;
    const double y = p.lat - 35.0;
    double dLat = OffsetLat(x, y);
    double dLon = OffsetLon(x, y);
    const double radLat = p.lat / 180.0 * kPi;
    double magic = std::sin(radLat);
    magic = 1.0 - kKrasovskyEE * magic * magic;
    const double sqrtMagic = std::sqrt(magic);
    // Metres become degrees through the ellipsoid's radius at this latitude, along the meridian
    // here and along the parallel below. At 105, 35 the shifts of -100 and 300 metres give about
    // -0.00090 degrees latitude and 0.00329 longitude. The division by the cosine needs a latitude
    // away from the poles, which the caller's rectangle check ensures.
    dLat = (dLat * 180.0) / ((kKrasovskyA * (1.0 - kKrasovskyEE)) / (magic * sqrtMagic) * kPi);
    dLon = (dLon * 180.0) / (kKrasovskyA / sqrtMagic * std::cos(radLat) * kPi);
    return {dLon, dLat};
}

bool InRange(GeoPoint p)
{
    return std::isfinite(p.lon) && std::isfinite(p.lat) && p.lon >= -180.0 && p.lon <= 180.0 &&
           p.lat >= -90.0 && p.lat <= 90.0;
}

}  // namespace

bool IsInsideChina(double lon, double lat)
{
    return lon >= 72.004 && lon <= 137.8347 && lat >= 0.8293 && lat <= 55.8271;
}

GeoPoint Wgs84ToGcj02(GeoPoint p)
{
    if (!IsInsideChina(p.lon, p.lat))
        return p;
    const GeoPoint d = GcjDelta(p);
    return {p.lon + d.lon, p.lat + d.lat};
}

GeoPoint Gcj02ToWgs84(GeoPoint p)
{
    if (!IsInsideChina(p.lon, p.lat))
        return p;
    // Fixed-point iteration: the offset changes slowly, so a few steps reach
    // the WGS-84 point whose forward conversion gives p.
    GeoPoint w = p;
    for (int i = 0; i < 30; ++i) {
        // Measures how far the guess lands from p and moves it back by that much. For p = 105, 35
        // the first pass gives about 104.99671, 35.00090.
        const GeoPoint g = Wgs84ToGcj02(w);
        const double eLon = g.lon - p.lon;
        const double eLat = g.lat - p.lat;
        w.lon -= eLon;
        w.lat -= eLat;
        if (std::fabs(eLon) < 1e-12 && std::fabs(eLat) < 1e-12)
            break;
    }
    return w;
}

GeoPoint Gcj02ToBd09(GeoPoint p)
{
    if (!IsInsideChina(p.lon, p.lat))
        return p;
    const double x = p.lon;
    const double y = p.lat;
    // Treats the point as radius and angle about 0, 0, ripples both slightly, then adds a constant
    // shift on the way back to degrees.
    const double z = std::sqrt(x * x + y * y) + 0.00002 * std::sin(y * kBaiduXPi);
    const double theta = std::atan2(y, x) + 0.000003 * std::cos(x * kBaiduXPi);
    return {z * std::cos(theta) + 0.0065, z * std::sin(theta) + 0.006};
}

GeoPoint Bd09ToGcj02(GeoPoint p)
{
    if (!IsInsideChina(p.lon, p.lat))
        return p;
    // The published inverse is off by a few centimetres; refining it against
    // the forward formula makes the round trip exact.
    const double x = p.lon - 0.0065;
    const double y = p.lat - 0.006;
    const double z = std::sqrt(x * x + y * y) - 0.00002 * std::sin(y * kBaiduXPi);
    const double theta = std::atan2(y, x) - 0.000003 * std::cos(x * kBaiduXPi);
    GeoPoint g{z * std::cos(theta), z * std::sin(theta)};
    for (int i = 0; i < 10; ++i) {
        const GeoPoint b = Gcj02ToBd09(g);
        const double eLon = b.lon - p.lon;
        const double eLat = b.lat - p.lat;
        g.lon -= eLon;
        g.lat -= eLat;
        if (std::fabs(eLon) < 1e-12 && std::fabs(eLat) < 1e-12)
            break;
    }
    return g;
}

bool ConvertGeo(int from, GeoPoint in, int to, GeoPoint& out)
{
    const auto known = [](int s) { return s == GEO_WGS84 || s == GEO_GCJ02 || s == GEO_BD09; };
    if (!known(from) || !known(to) || !InRange(in))
        return false;
    // Through GCJ-02, which both others are defined against.
    GeoPoint gcj = in;
    if (from == GEO_WGS84)
        gcj = Wgs84ToGcj02(in);
    else if (from == GEO_BD09)
        gcj = Bd09ToGcj02(in);
    // Returns the input itself, so converting a system to itself adds no rounding from the detour
    // above.
    if (from == to) {
        out = in;
        return true;
    }
    if (to == GEO_GCJ02)
        out = gcj;
    else if (to == GEO_WGS84)
        out = Gcj02ToWgs84(gcj);
    else
        out = Gcj02ToBd09(gcj);
    return true;
}

}  // namespace cartenza
