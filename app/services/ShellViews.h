// What the main window asks of the playback and search views that live in
// its two panels; the panels' adapters (PanelViews.h) carry the calls on.
#pragma once
#include <QString>
#include <map>
#include <vector>
#include "FileRecord.h"
#include "RecordTypes.h"

class QWidget;

class IVideoArea {
public:
    virtual ~IVideoArea() = default;
    virtual QWidget* GetWidget() = 0;
    virtual void SetPlayList(const std::vector<FileRecord>& list) = 0;
    virtual std::vector<FileRecord>* GetPlayList() = 0;
    virtual void SetPluginName(const PluginName& name) = 0;
    virtual void SetFullScreen(bool on) = 0;
    // Playing: the index or the group holding the file; nothing when none matches.
    virtual void PlayIndex(int index) = 0;
    virtual void PlayFile(const std::string& path) = 0;
    virtual void StopPlay() = 0;
    virtual bool IsConverting() = 0;
    virtual int GetPlayTime() = 0;
    // Paused: a picture holds still on screen.
    virtual bool IsPaused() = 0;
    virtual FileInfo GetFileInfo() = 0;
    virtual void ResetPanes() = 0;
    virtual void ShowOneWindow() = 0;
    virtual void ShowFourWindows() = 0;
    virtual void ShowNineWindows() = 0;
    // On-screen texts and the values kept for the report page.
    virtual void ShowDriverOSD() = 0;
    virtual void ShowLicenseNumOSD() = 0;
    virtual void ShowIoAlarmOSD(const StatusRecord& status) = 0;
    virtual void ShowAccOSD(const StatusRecord& status) = 0;
    // Every GPS sample of the playing group, with its position as the map
    // shows it (empty texts without a fix): the report takes the one of its picture.
    virtual void AddGpsReading(int64_t frameTime, const GpsRecord& gps, const QString& longitude,
                               const QString& latitude) = 0;
    // The GPS sample of the picture on screen (its own, else the last one
    // before it) and that picture's frame time; where that sample has no
    // fix, the last one with a fix before it and its own frame time: the
    // map's popup says the time of what it shows. false when none is known
    // (time: the picture's, 0 when none is on screen).
    virtual bool GpsAtShownPicture(GpsRecord& gps, int64_t& time) = 0;
};

// The telemetry views of the video panel that side data feeds.
class ITelemetryViews {
public:
    virtual ~ITelemetryViews() = default;
    // A GPS record's speed: hundredths of its own unit (1 miles per hour, else km/h).
    virtual void AddSpeedSample(int64_t frameTime, int hundredths, int unit) = 0;
    virtual void AddIoSample(int64_t frameTime, uint8_t inputs, int value) = 0;
    virtual void AddSensorSample(int64_t frameTime, const SensorRecord& sensor) = 0;
    virtual void SetPlayFileInfo(const FileInfo& info) = 0;
    virtual void ClearPlayViews() = 0;
    // After a seek: what lies after the new position (seconds from the group's start) goes.
    virtual void TrimAfter(int secondsFromStart) = 0;
    // The folder's events and input names.
    virtual void SetEvents(const std::vector<EventRecord>& events) = 0;
    virtual void SetIoNames(const IoNames& names) = 0;
};

class IFileViews {
public:
    virtual ~IFileViews() = default;
    virtual QWidget* GetWidget() = 0;
    virtual void SetFileList(const std::vector<FileRecord>& files) = 0;
    // The play list for the preview page and the channel timeline; it
    // outlives them (the video area holds it).
    virtual void SetPlayList(std::vector<FileRecord>* list) = 0;
    virtual void SetDays(const std::vector<DayRecord>& days, const std::vector<FileRecord>& files) = 0;
    virtual void SetAlarmTypes(const std::map<int, QString>& names) = 0;
    virtual void InitChannelRows(int count) = 0;
    virtual void EnableSearch(bool enable) = 0;
    virtual bool IsSearchEnabled() const = 0;
    virtual QString GetSearchFolder() = 0;
    // The filter: a single -1 means "all"; the day bounds are false when no day is chosen.
    virtual std::vector<int> GetAlarmTypeFilter() = 0;
    virtual std::vector<int> GetHourFilter() = 0;
    virtual bool GetSelectedDay(SYSTEMTIME& start, SYSTEMTIME& end) = 0;
    virtual bool GetSelectedDate(int& year, int& month, int& day) = 0;
};
