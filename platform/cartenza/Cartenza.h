// cartenza: the map component. A map widget of ours hosted in a QWidget the
// program gives it, behind plain C functions. Every function returns 0 for
// success and 1 for failure unless it says otherwise; texts are UTF-8;
// numbers in texts use '.' whatever the process locale. Call everything on
// the interface thread, except the conversions, which are pure functions.
#pragma once

#ifdef __cplusplus
class QWidget;
#define CARTENZA_API extern "C" __attribute__((visibility("default")))
#else
typedef struct QWidget QWidget;
#define CARTENZA_API __attribute__((visibility("default")))
#endif

// Map kinds as the settings store them.
#define MAP_KIND_GOOGLE 0
#define MAP_KIND_MAPINFO 1
#define MAP_KIND_BAIDU 3

// Coordinate systems of MAP_ConvertGps.
#define MAP_GPS_WGS84 0
#define MAP_GPS_GCJ02 1
#define MAP_GPS_BD09 2

// Called when the user picks a kind of map in the toolbar: (map handle, the
// kind as decimal text, the kind, 0, user data). Only kinds 0, 1 and 3 come.
typedef int (*MapMarkerCallback)(int map, const char* text, int kind, int reserved, void* user);

CARTENZA_API int MAP_Initialize(void);
// Frees every map still open and the tile store.
CARTENZA_API int MAP_UnInitialize(void);
// The skin is the program's Qt style; the name is kept and nothing more.
CARTENZA_API int MAP_LoadSkin(const char* skinName);
// Language file name ("chinese", "english", ...): the toolbar's tips.
CARTENZA_API int MAP_InitLangague(const char* languageFile);

// WGS-84 to GCJ-02 (the offset of maps made for China); no shift outside China.
CARTENZA_API int MAP_FixGps(double lon, double lat, double* outLon, double* outLat);
// Between MAP_GPS_WGS84, MAP_GPS_GCJ02 and MAP_GPS_BD09; outputs untouched on failure.
CARTENZA_API int MAP_ConvertGps(int from, double lon, double lat, int to, double* outLon, double* outLat);

// A new map filling parent, centred on the texts at zoom 1..19 (out of range:
// 16; unreadable centre: the program's default centre). Kinds other than 0, 1
// and 3 are refused. flags and style are not used. *outHandle gets a handle
// never given out before in this process.
CARTENZA_API int MAP_InitMap(int kind, QWidget* parent, int zoom, const char* lon, const char* lat, int flags,
                             const char* style, int* outHandle);
CARTENZA_API int MAP_FreeMap(int map);
// 0 once the map can take markers; 1 for a handle that is no open map.
CARTENZA_API int MAP_IsLoadComplete(int map);
// items: bit 0 zoom buttons, bit 1 map-kind box, 8 both; show 1 shows, 0 hides.
CARTENZA_API int MAP_ShowToolbar(int map, int items, int show);
CARTENZA_API int MAP_SetMapMarkerCB(int map, void* user, MapMarkerCallback callback);
// Centres the map; zoom counts only on the map's first centring, so the
// user's zoom survives later ones. flags is not used.
CARTENZA_API int MAP_SetCenter(int map, const char* lon, const char* lat, int zoom, int flags);
// Re-fits the map to its parent (it also follows the parent's resizes itself).
CARTENZA_API int MAP_MoveWnd(int map);

CARTENZA_API int MAP_InsertVehicle(int map, int vehicleId);
CARTENZA_API int MAP_SetVehicleName(int map, int vehicleId, const char* name);
// direction: compass sector 0..7, 0 north, clockwise. label and label2 are
// plain text beside the marker; infoHtml is the popup's rich text, in which
// the caller has escaped every value (MAP_EscapeHtml); it loads nothing.
CARTENZA_API int MAP_UpdateVehicle(int map, int vehicleId, const char* lon, const char* lat, int direction,
                                   int flags, const char* label, const char* label2, const char* infoHtml);
// Opens the vehicle's popup (and closes any other).
CARTENZA_API int MAP_SelectVehicle(int map, int vehicleId);
CARTENZA_API int MAP_CenterVehicle(int map, int vehicleId);
CARTENZA_API int MAP_DeleteVehicle(int map, int vehicleId);

// Track handles are unique in the process like map handles.
CARTENZA_API int MAP_TKInsertTrack(int map, int* outTrack);
CARTENZA_API int MAP_TKDeleteTrack(int track);
// Adds a point; it shows after the next MAP_TKDrawPoint.
CARTENZA_API int MAP_TKPushPoint(int track, const char* lon, const char* lat);
CARTENZA_API int MAP_TKDrawPoint(int track);

// The map as it shows now (without the toolbar) drawn into 32-bit BGRA rows
// of width x height; at the widget's size it equals what the screen shows.
CARTENZA_API int MAP_RenderImage(int map, unsigned char* bgra, int width, int height, int stride);

// Text helpers for the program: "%.07f" of a coordinate in the C locale, and
// a text with &, <, >, " and ' as entities. Both return the length of the
// whole result without its terminator and write it, terminated, only when
// size is larger than that.
CARTENZA_API int MAP_FormatCoordinate(double value, char* buffer, int size);
CARTENZA_API int MAP_EscapeHtml(const char* text, char* buffer, int size);
