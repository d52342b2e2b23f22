// Formatting of what a recorder stores beside its video: coordinates for the
// map in use, speed and heading texts, status and event texts, acceleration
// values, and the recording-name helpers. Every operation is static. Numbers
// are written and read in the C locale whatever the process locale is.
#pragma once
#include <QString>
#include <vector>
#include "RecordTypes.h"
#include "SystemTime.h"

class CAVPlayer;

class CGPSTool {
public:
    virtual ~CGPSTool() = default;

    static constexpr double kKilometresPerMile = 1.6093;

    // FALSE, outputs untouched, for a record without a fix or with a position
    // or direction that cannot be (GpsFixUsable). The map kind and FIXGPS come
    // from the settings store; the second form takes them.
    static bool FormatCoordinates(const GpsRecord& record, QString& longitude, QString& latitude);
    static bool FormatCoordinates(const GpsRecord& record, QString& longitude, QString& latitude, int mapType,
                                  bool fixGps);
    // Speed in tenths of the unit: "65.4 km/h", "0.5 mp/h".
    static QString FormatSpeed(int tenths, bool mph);
    // The one spelling of a speed unit everywhere: "mp/h" for unit 1, else "km/h".
    static QString SpeedUnitText(int unit);
    // Hundredths of one unit (1 mp/h, else km/h) as whole units of another,
    // truncated toward zero.
    static uint32_t ConvertSpeed(uint32_t hundredths, int fromUnit, int toUnit);
    // Whole degrees: 0..7, sector 0 centred on north, clockwise.
    static int GetCompassSector(int degrees);
    static QString GetCompassSectorName(int degrees);
    static QString GetDirectionText(bool valid, int degrees);
    static QString FormatSpeedAndDirection(unsigned tenths, int unit, bool directionValid, int degrees);
    static QString GetEventTypeName(int code, const QString* ioName);
    // The 8-bit name is the recorder's text (a 20-byte field at most is read).
    static QString GetEventTypeNameA(int code, const char* ioName);
    static void AppendAccText(unsigned state, int value, QString& status, QString& other);
    static void AppendStatusBitsText(const StatusRecord* record, QString& status, QString& other);
    static void AppendDurationText(unsigned flags, int seconds, QString& first, QString& second);
    static void BuildStatusTexts(const GpsRecord* gps, const StatusRecord* status, QString& statusText,
                                 QString& alarmText);
    static QString BuildGpsTooltipHtml(const GpsRecord* gps, const StatusRecord* status, const SYSTEMTIME* time,
                                       const QString* driver);
    // 0..255 with 127 for a reading of 0; a scale of 0 gives 0 for a reading
    // of 0 or above and 255 for a negative one.
    static double ScaleAcceleration(int16_t value, int16_t scale);
    static bool FindSubfolders(const QString& folder, const QString& pattern, std::vector<QString>* names = nullptr);

    // Helpers that the program keeps beside the ones above.
    static QString GetEmptyText() { return QString(); }
    static const char* GetRecordingFileName(const char* path);
    static bool GetChannelFromFileName(const char* path, int& channel);
    static bool IsSpecialFileName(const char* path);
    static bool GetTimeFromFileName(const char* path, SYSTEMTIME& time);
    static void GetFolderPart(const char* path, char* buffer, size_t size);
    // The player's I/O names into the record's names: the player's answer
    // (1) when it has them; else "IO_0" to "IO_15" in the sixteen slots and
    // 16 (the count is left as it was).
    static int ReadIoNames(CAVPlayer& player, FileGroupRecord& record);
    static void AppendOnOffText(bool on, QString& first, QString& second);
    static void AppendFlag80Text(unsigned flags, QString& first, QString& second);
    static void AppendStateCodeText(unsigned word, QString& text);
    static QString FormatDistance(unsigned metres, int unit);
    static QString FormatDistanceValue(float kilometres, int unit);
    static QString FormatSpeedValue(float kmh, int unit);
    static QString FormatSpeedTenths(unsigned tenths, int unit);
    static QString FormatSpeedParts(int whole, int fraction, int unit);
};

// Appends item to list, with "," before it when the list is not empty.
void AppendListItem(QString& list, const QString& item);
