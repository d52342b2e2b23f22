// The panels that hold the places of the video panel and the file panel until
// those views are built: plain widgets that keep what the main window hands
// them and list it as text. They play, preview and filter nothing.
#pragma once
#include <QLabel>
#include <QListWidget>
#include <QWidget>
#include "ShellViews.h"

class CPlainVideoPanel : public QWidget, public IVideoArea, public ITelemetryViews {
    Q_OBJECT
public:
    explicit CPlainVideoPanel(QWidget* parent = nullptr);

    QWidget* GetWidget() override { return this; }
    void SetPlayList(const std::vector<FileRecord>& list) override;
    std::vector<FileRecord>* GetPlayList() override { return &playList_; }
    void SetPluginName(const PluginName& name) override { pluginName_ = name; }
    void SetFullScreen(bool on) override { fullScreen_ = on; }
    void PlayIndex(int index) override;
    void PlayFile(const std::string& path) override;
    void StopPlay() override {}
    bool IsConverting() override { return false; }
    int GetPlayTime() override { return 0; }
    FileInfo GetFileInfo() override { return {}; }
    void ResetPanes() override {}
    void ShowOneWindow() override { paneCount_ = 1; }
    void ShowFourWindows() override { paneCount_ = 4; }
    void ShowNineWindows() override { paneCount_ = 9; }
    void ShowDriverOSD() override {}
    void ShowLicenseNumOSD() override {}
    void ShowIoAlarmOSD(const StatusRecord&) override {}
    void ShowAccOSD(const StatusRecord&) override {}
    void SetSpeed(int speed) override { speed_ = speed; }
    void SetSpeedUnit(int unit) override { speedUnit_ = unit; }
    void SetDirection(int sector) override { direction_ = sector; }

    void AddSpeedSample(int64_t, int) override { ++speedSamples_; }
    void AddIoSample(int64_t, uint8_t, int) override { ++ioSamples_; }
    void AddSensorSample(int64_t, const SensorRecord&) override { ++sensorSamples_; }
    void SetPlayFileInfo(const FileInfo&) override {}
    void ClearPlayViews() override {}

    // What the panel was handed, for the main window's callers and tests.
    const PluginName& GetPluginName() const { return pluginName_; }
    int GetRequestedIndex() const { return requestedIndex_; }
    int GetPaneCount() const { return paneCount_; }
    int GetSpeed() const { return speed_; }
    int GetSpeedUnit() const { return speedUnit_; }
    int GetSpeedSamples() const { return speedSamples_; }
    int GetIoSamples() const { return ioSamples_; }
    int GetSensorSamples() const { return sensorSamples_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<FileRecord> playList_;
    PluginName pluginName_{};
    QLabel* summary_;
    bool fullScreen_ = false;
    int requestedIndex_ = -1;
    int paneCount_ = 4;
    int speed_ = 0;
    int speedUnit_ = 0;
    int direction_ = 0;
    int speedSamples_ = 0;
    int ioSamples_ = 0;
    int sensorSamples_ = 0;
};

class CPlainFilePanel : public QWidget, public IFileViews {
    Q_OBJECT
public:
    explicit CPlainFilePanel(QWidget* parent = nullptr);

    QWidget* GetWidget() override { return this; }
    void SetFileList(const std::vector<FileRecord>& files) override;
    void SetPreviewList(const std::vector<FileRecord>& list) override;
    void SetEvents(const std::vector<EventRecord>& events) override;
    void SetDays(const std::vector<DayRecord>& days, const std::vector<FileRecord>& files) override;
    void SetAlarmTypes(const std::map<int, QString>& names) override { alarmTypes_ = names; }
    void SetIoNames(const IoNames& names) override { ioNames_ = names; }
    void InitChannelRows(int count) override { channelRows_ = count; }
    void OnDeviceChange() override { ++deviceChanges_; }
    void EnableSearch(bool enable) override { searchEnabled_ = enable; }
    bool IsSearchEnabled() const override { return searchEnabled_; }
    QString GetSearchFolder() override { return searchFolder_; }
    std::vector<int> GetAlarmTypeFilter() override { return {-1}; }
    std::vector<int> GetHourFilter() override { return {-1}; }
    bool GetSelectedDay(SYSTEMTIME&, SYSTEMTIME&) override { return false; }
    bool GetSelectedDate(int& year, int& month, int& day) override;

    void SetSearchFolder(const QString& folder) { searchFolder_ = folder; }
    // The day a calendar would hand the main window.
    void SelectDate(int year, int month, int day);

    QListWidget* GetFileList() const { return files_; }
    QListWidget* GetEventList() const { return events_; }
    QListWidget* GetDayList() const { return days_; }
    const std::map<int, QString>& GetAlarmTypes() const { return alarmTypes_; }
    int GetChannelRows() const { return channelRows_; }
    int GetPreviewCount() const { return previewCount_; }
    int GetDeviceChanges() const { return deviceChanges_; }

private:
    QListWidget* days_;
    QListWidget* files_;
    QListWidget* events_;
    std::map<int, QString> alarmTypes_;
    IoNames ioNames_{};
    QString searchFolder_;
    bool searchEnabled_ = true;
    int channelRows_ = 0;
    int previewCount_ = 0;
    int deviceChanges_ = 0;
    int selectedYear_ = 0, selectedMonth_ = 0, selectedDay_ = 0;
};
