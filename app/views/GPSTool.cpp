// The formatters the program calls: coordinates, speed, heading, status and
// event texts, the marker's information text and acceleration scaling.
#include "GPSTool.h"
#include <cmath>
#include "GMap.h"
#include "GpsReadings.h"
#include "Language.h"
#include "Setting.h"
#include "TextEncoding.h"
#include "UITool.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// "%.07f" in the C locale.
QString FormatCoordinate(double value) { return QString::number(value, 'f', 7); }

// The map component's correction for the kind of map in use. False leaves
// the coordinates as recorded (MapInfo and kinds the settings do not know).
bool CorrectForMap(int mapType, bool fixGps, double longitude, double latitude, double& x, double& y)
{
    // The component leaves its outputs untouched when it fails, so these assignments keep x and y
    // defined in that case too.
    x = 0.0;
    y = 0.0;
    switch (mapType) {
    case MAP_KIND_GOOGLE:
        // Only this kind depends on the setting; Baidu coordinates are converted regardless of
        // fixGps.
        if (!fixGps)
            return false;
        CGMap::FixGps(longitude, latitude, &x, &y);
        return true;
    case MAP_KIND_BAIDU:
        CGMap::ConvertGps(MAP_GPS_WGS84, longitude, latitude, MAP_GPS_BD09, &x, &y);
        return true;
    default:
        return false;
    }
}

// Label and value are both escaped here, so callers pass plain text; escaping it beforehand would
// show the entities on screen. An empty value leaves the label standing alone.
QString HtmlLine(int labelId, const QString& value)
{
    return QStringLiteral("<span class ='b'>") + Text(labelId).toHtmlEscaped() + QStringLiteral(":</span>") +
           value.toHtmlEscaped() + QStringLiteral("<br/>");
}

}  // namespace

void AppendListItem(QString& list, const QString& item)
{
    // The comma goes in only between entries, so several helpers can append to one list in turn
    // without knowing whether they are first.
    if (!list.isEmpty())
        list += QLatin1Char(',');
    list += item;
}

bool CGPSTool::FormatCoordinates(const GpsRecord& record, QString& longitude, QString& latitude)
{
    // Takes the map kind and the correction switch from the settings; the overload below gets them
    // as arguments and does not consult the settings itself.
    const CSetting* setting = CSetting::GetInstance();
    return FormatCoordinates(record, longitude, latitude, setting->GetMapType(), setting->IsFixGps() != 0);
}

bool CGPSTool::FormatCoordinates(const GpsRecord& record, QString& longitude, QString& latitude, int mapType,
                                 bool fixGps)
{
    // A reader may have marked valid what cannot be: such a place is never shown.
    if (!GpsFixUsable(record))
        return false;
    double x = 0.0, y = 0.0;
    // The strings are assigned only past the usability test, so on false the caller's texts stay
    // as they were. Seven decimals are used with or without a correction.
    if (CorrectForMap(mapType, fixGps, record.longitude, record.latitude, x, y)) {
        longitude = FormatCoordinate(x);
        latitude = FormatCoordinate(y);
    } else {
        longitude = FormatCoordinate(record.longitude);
        latitude = FormatCoordinate(record.latitude);
    }
    return true;
}

QString CGPSTool::FormatSpeed(int tenths, bool mph)
{
    // Splits the number with integer arithmetic, so 605 gives 60.5. The mph switch only picks the
    // unit text; the value is not converted.
    return QString::asprintf("%d.%d", tenths / 10, tenths % 10) + QLatin1Char(' ') + SpeedUnitText(mph ? 1 : 0);
}

QString CGPSTool::SpeedUnitText(int unit) { return unit == 1 ? QStringLiteral("mp/h") : QStringLiteral("km/h"); }

uint32_t CGPSTool::ConvertSpeed(uint32_t hundredths, int fromUnit, int toUnit)
{
    // A unit other than 1 counts as kilometres per hour. Both paths return whole units with the
    // fraction dropped: 6099 hundredths in the same unit give 60, not 61.
    const bool fromMph = fromUnit == 1, toMph = toUnit == 1;
    if (fromMph == toMph)
        return hundredths / 100;
    const double whole = hundredths / 100.0;
    return static_cast<uint32_t>(fromMph ? whole * kKilometresPerMile : whole / kKilometresPerMile);
}

int CGPSTool::GetCompassSector(int degrees)
{
    // In 64 bits so that no heading overflows on the way.
    return static_cast<int>(((static_cast<int64_t>(degrees) + 22) / 45) & 7);
}

// Needs the eight sector names to have consecutive text ids, 20077 to 20084, in sector order.
QString CGPSTool::GetCompassSectorName(int degrees) { return Text(20077 + GetCompassSector(degrees)); }

QString CGPSTool::GetDirectionText(bool valid, int degrees)
{
    return valid ? GetCompassSectorName(degrees) : Text(20085);
}

QString CGPSTool::FormatSpeedAndDirection(unsigned tenths, int unit, bool directionValid, int degrees)
{
    QString speed;
    // The integer division drops the tenth, so 605 shows as 60.00 here but as 60.50 in the other
    // branch.
    if (unit == 1)   // the record's unit is already miles per hour: whole mp/h
        speed = QString::number(static_cast<float>(tenths / 10), 'f', 2);
    else
        speed = QString::number(tenths / 10.0, 'f', 2);
    speed += QLatin1Char(' ') + SpeedUnitText(unit);
    // Without a valid direction the brackets are left out altogether, so the text for an unknown
    // direction never appears in this string.
    if (!directionValid)
        return speed;
    return speed + QLatin1Char('(') + GetDirectionText(true, degrees) + QLatin1Char(')');
}

QString CGPSTool::GetEventTypeName(int code, const QString* ioName)
{
    // These codes are numbered inputs: 1003 without a name, null or empty, becomes I/O_3, followed
    // by the general event text.
    if (code >= 1001 && code <= 1008) {
        const QString name = ioName && !ioName->isEmpty() ? *ioName : QString::asprintf("I/O_%d", code - 1000);
        return name + Text(10160);
    }
    switch (code) {
    case 1017: return Text(10024);
    case 1018: return Text(10025);
    case 1019: return Text(10026);
    case 1020: return Text(10038);
    default: return Text(10160);
    }
}

QString CGPSTool::GetEventTypeNameA(int code, const char* ioName)
{
    if (!ioName || !ioName[0])
        return GetEventTypeName(code, nullptr);
    // A pointer carries no array size, so the size of one IoNames entry is passed as the length;
    // ioName should point to a buffer of that kind.
    const QString name = AnsiToWide(ioName, sizeof(IoNames::names[0]));
    return GetEventTypeName(code, &name);
}

void CGPSTool::AppendAccText(unsigned state, int value, QString& status, QString& other)
{
    // Exactly one entry is added in every case. The middle text needs both the bit and a value
    // above 180, so 180 itself still gets the last one.
    if (state == 0)
        AppendListItem(status, Text(62007));
    else if ((state & 0x2000) && value > 180)
        AppendListItem(status, Text(19992));
    else
        AppendListItem(status, Text(62006));
}

void CGPSTool::AppendStatusBitsText(const StatusRecord* record, QString& status, QString& other)
{
    if (!record)
        return;
    // Any nonzero value counts in byte 1, while byte 2 is tested bit by bit. The tests are
    // independent, so one record can add up to three entries.
    if (record->bytes[1])
        AppendListItem(status, Text(63000));
    if (record->bytes[2] & 1)
        AppendListItem(status, Text(63001));
    if (record->bytes[2] & 2)
        AppendListItem(status, Text(63002));
}

void CGPSTool::AppendDurationText(unsigned flags, int seconds, QString& first, QString& second)
{
    // Bit 0x2000 wins when both are set, and with neither nothing is added.
    if (flags & 0x2000) {
        const int hours = seconds / 3600, minutes = seconds % 3600 / 60, rest = seconds % 60;
        QString duration;
        // The largest unit that is not zero picks the pattern: 3725 seconds give 1, 2 and 5 with
        // text 63021. Each translation needs as many placeholders as the values passed to it.
        if (hours > 0)
            duration = Text(63021).arg(hours).arg(minutes).arg(rest);
        else if (minutes > 0)
            duration = Text(63022).arg(minutes).arg(rest);
        else
            duration = Text(63023).arg(rest);
        AppendListItem(first, Text(63024) + duration);
    } else if (flags & 0x4000) {
        AppendListItem(second, Text(63025));
    }
}

void CGPSTool::BuildStatusTexts(const GpsRecord* gps, const StatusRecord* status, QString& statusText,
                                QString& alarmText)
{
    // A missing status record counts as state 0, so the status text gets its first entry even
    // then.
    AppendAccText(status ? status->bytes[0] : 0, 0, statusText, alarmText);
    AppendStatusBitsText(status, statusText, alarmText);
    AppendDurationText(0, 0, statusText, alarmText);
}

QString CGPSTool::BuildGpsTooltipHtml(const GpsRecord* gps, const StatusRecord* status, const SYSTEMTIME* time,
                                      const QString* driver)
{
    // Every value is escaped: the driver text comes from the recording.
    QString html = HtmlLine(10153, time ? FormatSystemTime(*time) : QString());
    // An all-zero record stands in for a null gps, so the code below can read its fields without
    // testing the pointer each time.
    const GpsRecord none{};
    const GpsRecord& record = gps ? *gps : none;
    const bool directionValid = status && status->bytes[5] != 0;
    // A speed that cannot be leaves the line its label alone.
    html += HtmlLine(11112, GpsSpeedPossible(record.speed, record.speedUnit)
                                ? FormatSpeedAndDirection(record.speed / 10u, record.speedUnit, directionValid,
                                                          record.direction / 100)
                                : QString());
    html += HtmlLine(11111, driver ? *driver : QString());
    QString longitude, latitude;
    // The result can be ignored because both strings start empty and stay so on failure; the line
    // then shows just the comma.
    FormatCoordinates(record, longitude, latitude);
    html += HtmlLine(10037, longitude + QStringLiteral(", ") + latitude);
    QString statusText, alarmText;
    BuildStatusTexts(gps, status, statusText, alarmText);
    html += HtmlLine(10160, alarmText);
    html += HtmlLine(10157, statusText);
    return html;
}

// Maps a signed reading to 0 to 255 with rest at 127 and the sign turned round: a value equal to
// the scale gives 101.6, its negative 152.4. A scale of 0 has to be caught before the division,
// because 0 / 0 would give a NaN that passes both limit tests.
double CGPSTool::ScaleAcceleration(int16_t value, int16_t scale)
{
    const int v = value == INT16_MIN ? INT16_MIN : -value;   // -(-32768) stays -32768 as a 16-bit number
    // Without a scale the quotient is unbounded: the reading's sign alone
    // decides, and a reading of 0 counts as the lower end.
    if (scale == 0)
        return value < 0 ? 255.0 : 0.0;
    const double x = v * 1.0 / scale * 25.4 + 127;
    if (x > 255)
        return 255;
    if (x < 0)
        return 0;
    return x;
}
