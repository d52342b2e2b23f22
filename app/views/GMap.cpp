// The map wrapper: what each call passes to the map component.
#include "GMap.h"
#include <QWidget>
#include "GPSTool.h"
#include "Language.h"

namespace {

// The entries are matched to the members of MapFunctions by position alone. Several share a
// signature, such as FreeMap and MoveWnd, so swapping two of those would still compile and call
// the wrong function.
const MapFunctions kCartenza = {
    MAP_Initialize,     MAP_UnInitialize,  MAP_LoadSkin,      MAP_InitLangague, MAP_FixGps,
    MAP_ConvertGps,     MAP_InitMap,       MAP_FreeMap,       MAP_IsLoadComplete, MAP_ShowToolbar,
    MAP_SetMapMarkerCB, MAP_SetCenter,     MAP_MoveWnd,       MAP_InsertVehicle, MAP_SetVehicleName,
    MAP_UpdateVehicle,  MAP_SelectVehicle, MAP_CenterVehicle, MAP_DeleteVehicle, MAP_TKInsertTrack,
    MAP_TKDeleteTrack,  MAP_TKPushPoint,   MAP_TKDrawPoint,   MAP_RenderImage,
};

// Shared by all CGMap objects. Handles belong to the component that issued them, so the table must
// not change while a map is held.
const MapFunctions* g_map = &kCartenza;

const int kZoom = 16;
const int kToolbarAll = 8;
// A missing track or vehicle is -1, unlike a missing map, which is 0; vehicle id 0 is therefore
// usable. Both must match the initial values in the class.
const int kNoTrack = -1;
const int kNoVehicle = -1;
// A line of the report's information text and the whole text are bounded.
const int kLineLimit = 260;
const int kInfoLimit = 1024;

// Cuts label and value before escaping, so the cut can't split an entity such as &lt;. The escaped
// text may be longer: 260 less-than signs become 1040 characters. Passing both strings to one arg
// call keeps a percent sign and digit in the label from being taken for a placeholder.
QString InfoLine(int labelId, const QString& value)
{
    const QString label = CLanguage::GetInstance()->GetString(labelId);
    return QStringLiteral("<span class='b'>%1:</span>%2<br/>")
        .arg(label.left(kLineLimit).toHtmlEscaped(), value.left(kLineLimit).toHtmlEscaped());
}

}  // namespace

CGMap::CGMap() = default;

CGMap::~CGMap() = default;

const MapFunctions& CGMap::GetCartenzaFunctions() { return kCartenza; }

void CGMap::SetMapFunctions(const MapFunctions* functions) { g_map = functions ? functions : &kCartenza; }

void CGMap::Initialize() { g_map->Initialize(); }

void CGMap::UnInitialize() { g_map->UnInitialize(); }

void CGMap::LoadSkin(const QString& skinName)
{
    // Only a null string is held back; an empty one that is not null still reaches the component.
    // The UTF-8 bytes live just for the duration of the call.
    if (!skinName.isNull())
        g_map->LoadSkin(skinName.toUtf8().constData());
}

void CGMap::InitLanguage(const QString& languageFile)
{
    if (!languageFile.isNull())
        g_map->InitLangague(languageFile.toUtf8().constData());
}

int CGMap::FixGps(double longitude, double latitude, double* outLongitude, double* outLatitude)
{
    return g_map->FixGps(longitude, latitude, outLongitude, outLatitude);
}

int CGMap::ConvertGps(int from, double longitude, double latitude, int to, double* outLongitude,
                      double* outLatitude)
{
    return g_map->ConvertGps(from, longitude, latitude, to, outLongitude, outLatitude);
}

bool CGMap::ParseMapKind(const char* text, int& kind)
{
    // The order of the tests matters: the second character is read only once the first is known
    // not to be the terminator. On false, kind keeps its old value.
    if (text == nullptr || text[0] == '\0' || text[1] != '\0')
        return false;
    switch (text[0]) {
    case '0':
        kind = MAP_KIND_GOOGLE;
        return true;
    case '1':
        kind = MAP_KIND_MAPINFO;
        return true;
    case '3':
        kind = MAP_KIND_BAIDU;
        return true;
    default:
        return false;
    }
}

bool CGMap::InitMap(int mapType, QWidget* parent, const QString& longitude, const QString& latitude)
{
    int handle = 0;
    const int result = g_map->InitMap(mapType, parent, kZoom, longitude.toUtf8().constData(),
                                      latitude.toUtf8().constData(), 0, "default", &handle);
    // Both signs of success are required, since a handle of 0 means no map everywhere in this
    // class. Success overwrites the stored handle, so a map already held has to be freed first.
    if (result != 0 || handle == 0)
        return false;
    mapHandle = handle;
    parentWidget = parent;
    return true;
}

void CGMap::SetMapPage(const QString& pagePath) { Q_UNUSED(pagePath); }

void CGMap::FreeMap()
{
    // Makes a second call harmless. DeleteTrack and DeleteVehicle do nothing once the handle is 0,
    // so call them before this if their ids are to be cleared.
    if (mapHandle == 0)
        return;
    g_map->FreeMap(mapHandle);
    mapHandle = 0;
    parentWidget = nullptr;
}

bool CGMap::IsMapCreated() const { return mapHandle != 0; }

bool CGMap::IsLoadComplete() const { return g_map->IsLoadComplete(mapHandle) == 0; }

bool CGMap::ShowToolbar()
{
    g_map->ShowToolbar(mapHandle, kToolbarAll, 1);
    return true;
}

void CGMap::SetMarkerCallback(QWidget* owner, MapMarkerCallback callback)
{
    Q_UNUSED(owner);
    // Stored before registering, so the filter finds it even if the component calls at once. The
    // component is given this object's address, so the object must stay alive as long as it may be
    // called back.
    markerCallback = callback;
    g_map->SetMapMarkerCB(mapHandle, this, callback ? MarkerCallbackFilter : nullptr);
}

int CGMap::MarkerCallbackFilter(int map, const char* text, int kind, int reserved, void* user)
{
    auto* self = static_cast<CGMap*>(user);
    int parsed = 0;
    if (self == nullptr || self->markerCallback == nullptr || !ParseMapKind(text, parsed))
        return 0;
    // The parsed kind serves only as a gate; the callback gets the original text and, as user, the
    // CGMap itself. Dropped calls answer 0.
    return self->markerCallback(map, text, kind, reserved, user);
}

void CGMap::SetCenter(const QString& longitude, const QString& latitude)
{
    if (mapHandle == 0)
        return;
    g_map->SetCenter(mapHandle, longitude.toUtf8().constData(), latitude.toUtf8().constData(), kZoom, 0);
}

void CGMap::MoveWindow()
{
    if (mapHandle != 0)
        g_map->MoveWnd(mapHandle);
}

void CGMap::CenterVehicle(int id)
{
    if (mapHandle != 0)
        g_map->CenterVehicle(mapHandle, id);
}

void CGMap::UpdateVehicle(int id, const QString& name, const QString& longitude, const QString& latitude,
                          const QString& label, int direction, const GpsRecord* gps, const StatusRecord* status,
                          const SYSTEMTIME* time, const QString& driver)
{
    if (mapHandle == 0)
        return;
    // The stored id tells whether the marker exists. Only the first id is inserted, so switching
    // to another one needs DeleteVehicle before the next update.
    const bool first = (vehicleId == kNoVehicle);
    if (first) {
        vehicleId = id;
        g_map->InsertVehicle(mapHandle, id);
        g_map->SetVehicleName(mapHandle, id, name.toUtf8().constData());
    }
    const QByteArray lon = longitude.toUtf8();
    const QByteArray lat = latitude.toUtf8();
    if (trackHandle != kNoTrack) {
        g_map->TKPushPoint(trackHandle, lon.constData(), lat.constData());
        g_map->TKDrawPoint(trackHandle);
    }
    const QString info = CGPSTool::BuildGpsTooltipHtml(gps, status, time, &driver);
    g_map->UpdateVehicle(mapHandle, id, lon.constData(), lat.constData(), direction, 0, label.toUtf8().constData(),
                         "", info.toUtf8().constData());
    // Selection comes last, when the new marker already has its name, position and information
    // text. Later updates leave the selection alone.
    if (first)
        g_map->SelectVehicle(mapHandle, vehicleId);
}

void CGMap::ShowVehicle(int id, const QString& name, const QString& longitude, const QString& latitude,
                        const QString* textA, const QString* textB, int direction, int unused)
{
    Q_UNUSED(unused);
    if (mapHandle == 0)
        return;
    const bool first = (vehicleId == kNoVehicle);
    if (first) {
        vehicleId = id;
        g_map->InsertVehicle(mapHandle, id);
        g_map->SetVehicleName(mapHandle, id, name.toUtf8().constData());
    }
    // The texts change places here: textB fills the first line and textA the third, while the
    // middle line is left out.
    const QString info = BuildInfoHtml(textB, nullptr, textA);
    // A null text becomes an empty byte array, whose constData is an empty string, so the
    // component never receives a null pointer for either label.
    const QByteArray a = textA ? textA->toUtf8() : QByteArray();
    const QByteArray b = textB ? textB->toUtf8() : QByteArray();
    g_map->UpdateVehicle(mapHandle, id, longitude.toUtf8().constData(), latitude.toUtf8().constData(), direction, 0,
                         a.constData(), b.constData(), info.toUtf8().constData());
    if (first)
        g_map->SelectVehicle(mapHandle, vehicleId);
}

void CGMap::DeleteVehicle(int id)
{
    if (mapHandle == 0 || vehicleId == kNoVehicle)
        return;
    g_map->DeleteVehicle(mapHandle, id);
    // With the id cleared, the next UpdateVehicle or ShowVehicle inserts, names and selects a
    // marker again.
    vehicleId = kNoVehicle;
}

void CGMap::InsertTrack(int id)
{
    Q_UNUSED(id);
    if (mapHandle == 0 || trackHandle != kNoTrack)
        return;
    int handle = kNoTrack;
    // Both the return value and the handle must be good; otherwise trackHandle stays -1,
    // UpdateVehicle pushes no points and a later call may try again.
    if (g_map->TKInsertTrack(mapHandle, &handle) == 0 && handle > 0)
        trackHandle = handle;
}

void CGMap::DeleteTrack(int id)
{
    Q_UNUSED(id);
    if (mapHandle == 0 || trackHandle == kNoTrack)
        return;
    g_map->TKDeleteTrack(trackHandle);
    trackHandle = kNoTrack;
}

void CGMap::ResetTrack() { DeleteTrack(); }

QString CGMap::BuildInfoHtml(const QString* text1, const QString* text2, const QString* text3)
{
    // A line that would not fit whole is left out rather than cut mid-markup.
    QString html;
    // Each line is tested by itself, so a short line can still follow a dropped one: after 900
    // characters a line of 200 is left out, but one of 100 then fits. The limit counts UTF-16
    // units, not UTF-8 bytes.
    const auto append = [&html](int labelId, const QString* text) {
        if (text == nullptr)
            return;
        const QString line = InfoLine(labelId, *text);
        if (html.size() + line.size() <= kInfoLimit)
            html += line;
    };
    append(10153, text1);
    append(11180, text2);
    append(11181, text3);
    return html;
}

QImage CGMap::RenderImage() const
{
    // The QPointer turns null when the widget is destroyed, so its size is never read from a dead
    // parent.
    if (parentWidget.isNull())
        return QImage();
    return RenderImage(parentWidget->width(), parentWidget->height());
}

QImage CGMap::RenderImage(int width, int height) const
{
    if (mapHandle == 0 || width <= 0 || height <= 0)
        return QImage();
    QImage image(width, height, QImage::Format_ARGB32);
    if (g_map->RenderImage(mapHandle, image.bits(), width, height, static_cast<int>(image.bytesPerLine())) != 0)
        return QImage();
    // RGB32 ignores alpha, so the picture is opaque whatever the component wrote into that
    // channel.
    return image.convertToFormat(QImage::Format_RGB32);
}
