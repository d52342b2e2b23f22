// The main window's two pages as the shell's view interfaces: the video
// page answers for the video area and the telemetry views of its curve
// panel, the file page for its calendar, filter, lists and timeline.
#pragma once
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "ShellViews.h"

class CVideoPanelViews : public IVideoArea, public ITelemetryViews {
public:
    explicit CVideoPanelViews(CDlgPanelVideo& panel) : panel_(panel), area_(*panel.GetVideoArea()) {}

    QWidget* GetWidget() override { return &panel_; }
    void SetPlayList(const std::vector<FileRecord>& list) override;
    std::vector<FileRecord>* GetPlayList() override { return area_.GetPlayList(); }
    void SetPluginName(const PluginName& name) override { area_.SetPluginName(name); }
    void SetFullScreen(bool on) override { panel_.SetFullScreen(on); }
    void PlayIndex(int index) override { area_.PlayIndex(index); }
    void PlayFile(const std::string& path) override { area_.PlayFile(path); }
    void StopPlay() override { area_.StopPlay(); }
    bool IsConverting() override { return area_.IsConverting(); }
    int GetPlayTime() override { return area_.GetPlayTime(); }
    bool IsPaused() override { return area_.GetPlayer().IsPaused(); }
    FileInfo GetFileInfo() override;
    void ResetPanes() override { area_.ResetPanes(); }
    void ShowOneWindow() override { area_.ShowOneWindow(); }
    void ShowFourWindows() override { area_.ShowFourWindows(); }
    void ShowNineWindows() override { area_.ShowNineWindows(); }
    void ShowDriverOSD() override { area_.ShowDriverOSD(); }
    void ShowLicenseNumOSD() override { area_.ShowLicenseNumOSD(); }
    void ShowIoAlarmOSD(const StatusRecord& status) override { area_.ShowIoAlarmOSD(status); }
    void ShowAccOSD(const StatusRecord& status) override { area_.ShowAccOSD(status); }
    void AddGpsReading(int64_t frameTime, const GpsRecord& gps, const QString& longitude,
                       const QString& latitude) override
    {
        area_.AddGpsReading(frameTime, gps, longitude, latitude);
    }
    bool GpsAtShownPicture(GpsRecord& gps, int64_t& pictureTime) override
    {
        return area_.GpsAtShownPicture(gps, pictureTime);
    }

    void AddSpeedSample(int64_t frameTime, int hundredths, int unit) override;
    void AddIoSample(int64_t frameTime, uint8_t inputs, int value) override;
    void AddSensorSample(int64_t frameTime, const SensorRecord& sensor) override;
    void SetPlayFileInfo(const FileInfo& info) override;
    void ClearPlayViews() override;
    void TrimAfter(int secondsFromStart) override;
    void SetEvents(const std::vector<EventRecord>& events) override;
    void SetIoNames(const IoNames& names) override;

private:
    CDlgPanelVideo& panel_;
    CDlgVideo& area_;
};

class CFilePanelViews : public IFileViews {
public:
    explicit CFilePanelViews(CDlgPanelFile& panel) : panel_(panel) {}

    QWidget* GetWidget() override { return &panel_; }
    void SetFileList(const std::vector<FileRecord>& files) override { panel_.GetFileList()->SetFileList(files); }
    void SetPlayList(std::vector<FileRecord>* list) override;
    void SetDays(const std::vector<DayRecord>& days, const std::vector<FileRecord>& files) override;
    void SetAlarmTypes(const std::map<int, QString>& names) override;
    void InitChannelRows(int count) override { panel_.GetChannelTimeline()->InitChannelRows(count); }
    void EnableSearch(bool enable) override { panel_.EnableSearch(enable); }
    bool IsSearchEnabled() const override { return panel_.GetFilterPanelConst()->IsSearchEnabled(); }
    QString GetSearchFolder() override { return panel_.GetSearchFolder(); }
    std::vector<int> GetAlarmTypeFilter() override { return panel_.GetFilterPanel()->GetAlarmTypeFilter(); }
    std::vector<int> GetHourFilter() override { return panel_.GetFilterPanel()->GetHourFilter(); }
    bool GetSelectedDay(SYSTEMTIME& start, SYSTEMTIME& end) override;
    bool GetSelectedDate(int& year, int& month, int& day) override;

private:
    CDlgPanelFile& panel_;
};
