// The program's one road to the map component: each CGMap holds one map, at
// most one vehicle marker and at most one track line. The statics wrap the
// process-wide start-up and exit calls and the two coordinate corrections.
// The component is reached through a table of its functions, so a test can
// put a recording table in its place.
#pragma once
#include <QImage>
#include <QPointer>
#include <QString>
#include "Cartenza.h"
#include "RecordTypes.h"
#include "SystemTime.h"

class QWidget;

// Every function of the map component that the program calls.
struct MapFunctions {
    int (*Initialize)();
    int (*UnInitialize)();
    int (*LoadSkin)(const char* skinName);
    int (*InitLangague)(const char* languageFile);
    int (*FixGps)(double lon, double lat, double* outLon, double* outLat);
    int (*ConvertGps)(int from, double lon, double lat, int to, double* outLon, double* outLat);
    int (*InitMap)(int kind, QWidget* parent, int zoom, const char* lon, const char* lat, int flags,
                   const char* style, int* outHandle);
    int (*FreeMap)(int map);
    int (*IsLoadComplete)(int map);
    int (*ShowToolbar)(int map, int items, int show);
    int (*SetMapMarkerCB)(int map, void* user, MapMarkerCallback callback);
    int (*SetCenter)(int map, const char* lon, const char* lat, int zoom, int flags);
    int (*MoveWnd)(int map);
    int (*InsertVehicle)(int map, int vehicleId);
    int (*SetVehicleName)(int map, int vehicleId, const char* name);
    int (*UpdateVehicle)(int map, int vehicleId, const char* lon, const char* lat, int direction, int flags,
                         const char* label, const char* label2, const char* infoHtml);
    int (*SelectVehicle)(int map, int vehicleId);
    int (*CenterVehicle)(int map, int vehicleId);
    int (*DeleteVehicle)(int map, int vehicleId);
    int (*TKInsertTrack)(int map, int* outTrack);
    int (*TKDeleteTrack)(int track);
    int (*TKPushPoint)(int track, const char* lon, const char* lat);
    int (*TKDrawPoint)(int track);
    int (*RenderImage)(int map, unsigned char* bgra, int width, int height, int stride);
};

class CGMap {
public:
    CGMap();
    // Releases nothing: an owner that wants the map gone calls FreeMap first.
    virtual ~CGMap();

    // The component's own table, and the one in use (null restores the
    // component's). Tests only; set it before any map is made.
    static const MapFunctions& GetCartenzaFunctions();
    static void SetMapFunctions(const MapFunctions* functions);

    // Process start and end.
    static void Initialize();
    static void UnInitialize();
    // A null name or file is not passed on.
    static void LoadSkin(const QString& skinName);
    static void InitLanguage(const QString& languageFile);
    // The component's corrections; 0 for success, outputs untouched otherwise.
    static int FixGps(double longitude, double latitude, double* outLongitude, double* outLatitude);
    static int ConvertGps(int from, double longitude, double latitude, int to, double* outLongitude,
                          double* outLatitude);
    // The map kind the component's kind box names in its callback text: true
    // only for a plain decimal 0, 1 or 3.
    static bool ParseMapKind(const char* text, int& kind);

    // A map filling parent at zoom 16, centred on the texts. False leaves no map.
    bool InitMap(int mapType, QWidget* parent, const QString& longitude, const QString& latitude);
    // Kept for the callers; the built-in map needs no page.
    void SetMapPage(const QString& pagePath);
    void FreeMap();
    bool IsMapCreated() const;
    // Asks the component even without a map (handle 0).
    bool IsLoadComplete() const;
    bool ShowToolbar();
    // The callback gets this object as its user data; it is called only for
    // the map kinds 0, 1 and 3. owner is not used.
    void SetMarkerCallback(QWidget* owner, MapMarkerCallback callback);
    void SetCenter(const QString& longitude, const QString& latitude);
    // Re-fits the map after its parent moved or changed size.
    void MoveWindow();
    void CenterVehicle(int vehicleId);

    // The live marker: inserted, named and selected on the first call, a
    // track point pushed while a track exists, the GPS information text.
    void UpdateVehicle(int vehicleId, const QString& name, const QString& longitude, const QString& latitude,
                       const QString& label, int direction, const GpsRecord* gps, const StatusRecord* status,
                       const SYSTEMTIME* time, const QString& driver);
    // The report's marker: texts may be null; no track point.
    void ShowVehicle(int vehicleId, const QString& name, const QString& longitude, const QString& latitude,
                     const QString* textA, const QString* textB, int direction, int unused = 0);
    void DeleteVehicle(int vehicleId = 0);

    void InsertTrack(int vehicleId = 0);
    void DeleteTrack(int vehicleId = 0);
    // After a seek: the next sample starts a new line.
    void ResetTrack();

    // The report marker's information text; every value escaped.
    static QString BuildInfoHtml(const QString* text1, const QString* text2, const QString* text3);

    // The map as it shows now, at its parent's size (or the given size);
    // a null image without a map or when the component fails.
    QImage RenderImage() const;
    QImage RenderImage(int width, int height) const;

    int GetMapHandle() const { return mapHandle; }
    int GetTrackHandle() const { return trackHandle; }
    int GetVehicleId() const { return vehicleId; }

private:
    static int MarkerCallbackFilter(int map, const char* text, int kind, int reserved, void* user);

    int mapHandle = 0;
    int trackHandle = -1;
    int vehicleId = -1;
    QPointer<QWidget> parentWidget;
    MapMarkerCallback markerCallback = nullptr;
};
