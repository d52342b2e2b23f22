// Web-Mercator projection of the map, the tile addressing, and the texts that
// cross the component's boundary: numbers in the C locale whatever the
// process locale says, tile-server addresses and HTML escaping.
#pragma once
#include <string>

namespace cartenza {

constexpr int kTileSize = 256;
constexpr int kMinZoom = 1;
constexpr int kMaxZoom = 19;
constexpr double kMaxMercatorLat = 85.0511287798;

// Position in the world's pixel plane at a zoom level: x grows east, y south;
// the world is kTileSize << zoom pixels wide.
struct WorldPoint {
    double x = 0.0;
    double y = 0.0;
};

WorldPoint LonLatToWorld(double lon, double lat, int zoom);
void WorldToLonLat(WorldPoint p, int zoom, double& lon, double& lat);
double WorldSize(int zoom);

// Decimal degrees with seven decimals ("113.9342806"), never with a comma.
std::string FormatCoordinate(double value);
// A whole decimal number with an optional sign and fraction; nothing else in
// the text but surrounding blanks. Independent of the process locale.
bool ParseCoordinate(const char* text, double& value);

// Fills {z}, {x} and {y} of a tile-server template. Empty when the template
// is not an http or https address or lacks one of the three fields.
std::string BuildTileUrl(const std::string& pattern, int zoom, int x, int y);

// &, <, >, " and ' as entities, for values placed into the marker's HTML.
std::string EscapeHtml(const std::string& text);

}  // namespace cartenza
