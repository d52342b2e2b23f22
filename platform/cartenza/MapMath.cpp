// Projection, tile addressing and locale-independent number texts.
#include "MapMath.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

namespace cartenza {
namespace {
constexpr double kPi = 3.14159265358979323846;
}

// ldexp gives 256 * 2^zoom: 512 pixels at zoom 1, 1024 at zoom 2.
double WorldSize(int zoom)
{
    return std::ldexp(double(kTileSize), zoom);
}

WorldPoint LonLatToWorld(double lon, double lat, int zoom)
{
    const double size = WorldSize(zoom);
    // At a pole sinLat would be 1 or -1 and the logarithm below infinite; the clamp keeps y within
    // the world. Latitude 0 gives log(1) = 0 and so y = size / 2.
    lat = std::clamp(lat, -kMaxMercatorLat, kMaxMercatorLat);
    const double sinLat = std::sin(lat * kPi / 180.0);
    WorldPoint p;
    p.x = (lon + 180.0) / 360.0 * size;
    p.y = (0.5 - std::log((1.0 + sinLat) / (1.0 - sinLat)) / (4.0 * kPi)) * size;
    return p;
}

void WorldToLonLat(WorldPoint p, int zoom, double& lon, double& lat)
{
    const double size = WorldSize(zoom);
    lon = p.x / size * 360.0 - 180.0;
    // Undoes the formula of LonLatToWorld: y = 0 gives n = pi and about 85.05 degrees, y = size /
    // 2 gives 0.
    const double n = kPi - 2.0 * kPi * p.y / size;
    lat = 180.0 / kPi * std::atan(std::sinh(n));
}

std::string FormatCoordinate(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, 7);
    if (result.ec != std::errc())
        return "0.0000000";
    return std::string(buffer, result.ptr);
}

bool ParseCoordinate(const char* text, double& value)
{
    if (!text)
        return false;
    const char* begin = text;
    const char* end = text + std::strlen(text);
    while (begin < end && (*begin == ' ' || *begin == '\t'))
        ++begin;
    while (end > begin && (end[-1] == ' ' || end[-1] == '\t'))
        --end;
    // from_chars takes a minus sign but no plus, so the plus is skipped here.
    if (begin < end && *begin == '+')
        ++begin;
    if (begin == end)
        return false;
    double parsed = 0.0;
    const auto result = std::from_chars(begin, end, parsed, std::chars_format::fixed);
    // The whole text must be used up: "12,5" stops at the comma and "1e5" at the e, so both are
    // refused. from_chars also reads inf and nan, hence isfinite. On failure value keeps what it
    // had.
    if (result.ec != std::errc() || result.ptr != end || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

std::string BuildTileUrl(const std::string& pattern, int zoom, int x, int y)
{
    if (pattern.rfind("https://", 0) != 0 && pattern.rfind("http://", 0) != 0)
        return {};
    std::string url = pattern;
    const auto fill = [&url](const char* field, int value) {
        const size_t at = url.find(field);
        if (at == std::string::npos)
            return false;
        // 3 is the length of a field such as {z}; only its first occurrence is replaced.
        url.replace(at, 3, std::to_string(value));
        return true;
    };
    if (!fill("{z}", zoom) || !fill("{x}", x) || !fill("{y}", y))
        return {};
    return url;
}

std::string EscapeHtml(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // Only characters of the input are looked at, so the ampersands added here are not escaped
    // again; a second call on the result would do that.
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

}  // namespace cartenza
