// The MAP_ functions: a registry of maps and tracks by handle over MapView.
// Handles count up from 1 for the whole process and are never reused, so a
// stale handle can never reach another map.
#include "Cartenza.h"

#include <QPointer>
#include <cstring>
#include <map>
#include <string>

#include "GeoConvert.h"
#include "IniFile.h"
#include "MapMath.h"
#include "MapToolbar.h"
#include "MapView.h"
#include "PathUtil.h"
#include "TileStore.h"

using namespace cartenza;

namespace {

// Turns the plain C calls into work on MapView widgets, with one process-wide registry as the
// shared state. A call that takes a map or track handle resolves it first and returns 1 if the
// widget or track behind it is gone. Coordinates arrive as text and pass one shared parser before
// a view sees them. Tracks live inside their view, while the registry just records which map holds
// them, so track calls resolve in two steps. Skin and language are also kept there, and the
// language reaches a map when it is created.
constexpr int kDefaultZoom = 16;
// The program's default map centre.
constexpr double kDefaultLon = 113.93428055555556;
constexpr double kDefaultLat = 22.553338888888891;

struct Registry {
    int nextHandle = 1;
    // QPointer because the parent widget may delete a view at its own time; the entry then reads
    // as null instead of dangling.
    std::map<int, QPointer<MapView>> maps;
    std::map<int, int> trackOwners;   // track handle -> map handle
    std::string skin;
    bool english = false;
};

// Built on the first call. Nothing here locks it, so the functions that use it must stay on one
// thread.
Registry& TheRegistry()
{
    static Registry registry;
    return registry;
}

// Maps and tracks draw from the same counter, so a track handle never equals a map handle: the
// first map gets 1, and a track added next gets 2.
int NewHandle()
{
    return TheRegistry().nextHandle++;
}

// The map of a handle, forgetting maps whose parent has taken them away.
MapView* FindMap(int map)
{
    Registry& r = TheRegistry();
    auto it = r.maps.find(map);
    if (it == r.maps.end())
        return nullptr;
    if (!it->second) {
        r.maps.erase(it);
        return nullptr;
    }
    return it->second.data();
}

// Resolves track to map handle, then map handle to view, and asks the view whether it still has
// the track. A failure at either later step drops the owner entry, which is how tracks of a map
// deleted by its parent get cleaned up.
MapView* FindTrackOwner(int track)
{
    Registry& r = TheRegistry();
    auto it = r.trackOwners.find(track);
    if (it == r.trackOwners.end())
        return nullptr;
    MapView* view = FindMap(it->second);
    if (!view || !view->FindTrack(track)) {
        r.trackOwners.erase(it);
        return nullptr;
    }
    return view;
}

void ForgetTracksOf(int map)
{
    auto& owners = TheRegistry().trackOwners;
    // erase returns the following element, so the loop never advances an iterator that has just
    // been invalidated.
    for (auto it = owners.begin(); it != owners.end();)
        it = it->second == map ? owners.erase(it) : std::next(it);
}

// Writes lon and lat after both texts have parsed and lie in range, so on failure the caller's
// values stay as they were. The limits themselves, such as 180 and -90, are accepted.
bool ParseLonLat(const char* lonText, const char* latText, double& lon, double& lat)
{
    double x = 0.0, y = 0.0;
    if (!ParseCoordinate(lonText, x) || !ParseCoordinate(latText, y))
        return false;
    if (x < -180.0 || x > 180.0 || y < -90.0 || y > 90.0)
        return false;
    lon = x;
    lat = y;
    return true;
}

QString Text(const char* text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// Returns the full length whether or not it copied, so a caller can ask with a null buffer first
// and allocate one byte more. For a five-character text, size 6 is filled including the
// terminator, while size 5 leaves the buffer untouched.
int CopyOut(const std::string& text, char* buffer, int size)
{
    if (buffer && size > 0 && size_t(size) > text.size())
        std::memcpy(buffer, text.c_str(), text.size() + 1);
    return int(text.size());
}

}  // namespace

int MAP_Initialize(void)
{
    TileStore::Instance();
    return 0;
}

int MAP_UnInitialize(void)
{
    // The registered views are deleted before the tile store is released. The handle counter is
    // not reset, so handles from before stay invalid after another MAP_Initialize.
    Registry& r = TheRegistry();
    for (auto& [handle, view] : r.maps)
        delete view.data();
    r.maps.clear();
    r.trackOwners.clear();
    TileStore::Release();
    return 0;
}

int MAP_LoadSkin(const char* skinName)
{
    TheRegistry().skin = skinName ? skinName : "";
    return 0;
}

int MAP_InitLangague(const char* languageFile)
{
    if (!languageFile)
        return 1;
    // Looks for the word anywhere in the name, in any case, so "English.ini" turns English on and
    // other names turn it off. Maps already open keep the language they were built with.
    TheRegistry().english = QString::fromUtf8(languageFile).contains(QStringLiteral("english"), Qt::CaseInsensitive);
    return 0;
}

int MAP_FixGps(double lon, double lat, double* outLon, double* outLat)
{
    return MAP_ConvertGps(MAP_GPS_WGS84, lon, lat, MAP_GPS_GCJ02, outLon, outLat);
}

// The MAP_GPS_ numbers equal the GeoSystem values, so from and to pass through unchanged. The
// result lands in a local first, which keeps the outputs untouched on failure.
int MAP_ConvertGps(int from, double lon, double lat, int to, double* outLon, double* outLat)
{
    GeoPoint out;
    if (!outLon || !outLat || !ConvertGeo(from, {lon, lat}, to, out))
        return 1;
    *outLon = out.lon;
    *outLat = out.lat;
    return 0;
}

int MAP_InitMap(int kind, QWidget* parent, int zoom, const char* lon, const char* lat, int flags,
                const char* style, int* outHandle)
{
    if (!parent || !outHandle || !IsKnownMapKind(kind))
        return 1;
    double x = kDefaultLon, y = kDefaultLat;
    // The result is ignored on purpose: if either text is unusable, both defaults remain, never a
    // mix of one given and one default value.
    ParseLonLat(lon, lat, x, y);
    if (zoom < kMinZoom || zoom > kMaxZoom)
        zoom = kDefaultZoom;
    // The tile server may be named in the settings; without one nothing is downloaded.
    TileStore::Instance().SetServer(IniGetString(GetAppDataFolder() + "Player.ini", "MAP", "TILESERVER", "", 1024));
    const int handle = NewHandle();
    auto* view = new MapView(parent, handle, kind, zoom, x, y, TheRegistry().english);
    TheRegistry().maps[handle] = view;
    *outHandle = handle;
    return 0;
}

int MAP_FreeMap(int map)
{
    Registry& r = TheRegistry();
    auto it = r.maps.find(map);
    if (it == r.maps.end())
        return 1;
    // Later, in case the program frees the map from inside one of its callbacks.
    if (MapView* view = it->second.data()) {
        // The widget lives until the event loop runs the deferred delete, so it is silenced and
        // hidden now. Erasing the registry entry below makes the handle invalid at once, and a
        // second free returns 1.
        view->SetMarkerCallback(nullptr, nullptr);
        view->hide();
        view->deleteLater();
    }
    r.maps.erase(it);
    ForgetTracksOf(map);
    return 0;
}

int MAP_IsLoadComplete(int map)
{
    // The widget draws from the cache synchronously: it is ready once made.
    return FindMap(map) ? 0 : 1;
}

int MAP_ShowToolbar(int map, int items, int show)
{
    MapView* view = FindMap(map);
    if (!view)
        return 1;
    view->ShowToolbar(items, show != 0);
    return 0;
}

int MAP_SetMapMarkerCB(int map, void* user, MapMarkerCallback callback)
{
    MapView* view = FindMap(map);
    if (!view)
        return 1;
    view->SetMarkerCallback(user, callback);
    return 0;
}

int MAP_SetCenter(int map, const char* lon, const char* lat, int zoom, int flags)
{
    MapView* view = FindMap(map);
    double x = 0.0, y = 0.0;
    // Unlike MAP_InitMap, an unreadable centre is a failure here and the map stays where it is.
    if (!view || !ParseLonLat(lon, lat, x, y))
        return 1;
    view->SetCenter(x, y, zoom);
    return 0;
}

int MAP_MoveWnd(int map)
{
    MapView* view = FindMap(map);
    if (!view)
        return 1;
    view->FitParent();
    return 0;
}

int MAP_InsertVehicle(int map, int vehicleId)
{
    MapView* view = FindMap(map);
    return view && view->InsertVehicle(vehicleId) ? 0 : 1;
}

int MAP_SetVehicleName(int map, int vehicleId, const char* name)
{
    MapView* view = FindMap(map);
    Vehicle* vehicle = view ? view->FindVehicle(vehicleId) : nullptr;
    if (!vehicle)
        return 1;
    // A null name becomes an empty string and so clears the earlier one.
    vehicle->name = Text(name);
    view->update();
    return 0;
}

int MAP_UpdateVehicle(int map, int vehicleId, const char* lon, const char* lat, int direction, int flags,
                      const char* label, const char* label2, const char* infoHtml)
{
    MapView* view = FindMap(map);
    Vehicle* vehicle = view ? view->FindVehicle(vehicleId) : nullptr;
    double x = 0.0, y = 0.0;
    // Checked before the first assignment, so a bad coordinate leaves the vehicle's old position
    // and texts in place.
    if (!vehicle || !ParseLonLat(lon, lat, x, y))
        return 1;
    vehicle->lon = x;
    vehicle->lat = y;
    vehicle->placed = true;
    vehicle->direction = direction;
    // The three texts are replaced on each successful update; passing null empties a text rather
    // than keeping it.
    vehicle->label = Text(label);
    vehicle->label2 = Text(label2);
    vehicle->infoHtml = Text(infoHtml);
    view->update();
    return 0;
}

int MAP_SelectVehicle(int map, int vehicleId)
{
    MapView* view = FindMap(map);
    return view && view->SelectVehicle(vehicleId) ? 0 : 1;
}

int MAP_CenterVehicle(int map, int vehicleId)
{
    MapView* view = FindMap(map);
    return view && view->CenterVehicle(vehicleId) ? 0 : 1;
}

int MAP_DeleteVehicle(int map, int vehicleId)
{
    MapView* view = FindMap(map);
    return view && view->DeleteVehicle(vehicleId) ? 0 : 1;
}

int MAP_TKInsertTrack(int map, int* outTrack)
{
    MapView* view = FindMap(map);
    if (!view || !outTrack)
        return 1;
    const int track = NewHandle();
    view->InsertTrack(track);
    // Without this entry FindTrackOwner could not reach the track, as the track functions receive
    // no map handle.
    TheRegistry().trackOwners[track] = map;
    *outTrack = track;
    return 0;
}

int MAP_TKDeleteTrack(int track)
{
    MapView* view = FindTrackOwner(track);
    if (!view)
        return 1;
    view->DeleteTrack(track);
    TheRegistry().trackOwners.erase(track);
    return 0;
}

int MAP_TKPushPoint(int track, const char* lon, const char* lat)
{
    MapView* view = FindTrackOwner(track);
    double x = 0.0, y = 0.0;
    if (!view || !ParseLonLat(lon, lat, x, y))
        return 1;
    // FindTrack needs no null check because FindTrackOwner has just confirmed that the view holds
    // this track. No repaint is requested here, so many points can be pushed before one draw.
    view->FindTrack(track)->points.emplace_back(x, y);
    return 0;
}

int MAP_TKDrawPoint(int track)
{
    MapView* view = FindTrackOwner(track);
    if (!view)
        return 1;
    view->DrawTrackPoints(track);
    return 0;
}

int MAP_RenderImage(int map, unsigned char* bgra, int width, int height, int stride)
{
    MapView* view = FindMap(map);
    // stride counts bytes and may exceed the pixel data: a width of 100 needs at least 400. Rows
    // are copied one by one below, so padding bytes at the end of a row are left alone.
    if (!view || !bgra || width <= 0 || height <= 0 || stride < width * 4)
        return 1;
    const QImage image = view->RenderImage(QSize(width, height));
    if (image.isNull())
        return 1;
    // Format_RGB32 is 0xffRRGGBB per pixel: B, G, R, A in memory on x86-64.
    for (int row = 0; row < height; ++row)
        std::memcpy(bgra + size_t(row) * size_t(stride), image.constScanLine(row), size_t(width) * 4);
    return 0;
}

int MAP_FormatCoordinate(double value, char* buffer, int size)
{
    return CopyOut(FormatCoordinate(value), buffer, size);
}

int MAP_EscapeHtml(const char* text, char* buffer, int size)
{
    return CopyOut(EscapeHtml(text ? text : ""), buffer, size);
}
