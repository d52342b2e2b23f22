// The program's main window once the login has passed: the top bar, the file
// panel and the video panel (one shown at a time), the hidden bottom strip and
// the loading popup. It owns the folder search and its results, the preview
// pass and the routing of side data to the views. Private messages reach it
// as CMessageEvent; only its own interface thread touches its widgets.
#pragma once
#include <QDialog>
#include <QString>
#include <QTimer>
#include <memory>
#include <string>
#include "FolderSearch.h"
#include "GMap.h"
#include "MapPace.h"
#include "PreviewPass.h"
#include "ShellViews.h"
#include "VideoAreaHost.h"
#include "XImg.h"

class CDlgTop;
class CDlgBottom;
class CDlgLoading;
class CDlgPanelFile;
class CDlgPanelVideo;
class CDlgVideo;
class CFilePanelViews;
class CMessageEvent;
class CVideoPanelViews;

class CTramvueDlg : public QDialog, public IVideoAreaHost {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 102;
    static constexpr int kItemCount = 12;

    explicit CTramvueDlg(QWidget* parent = nullptr);
    ~CTramvueDlg() override;

    // The running main window, or null.
    static CTramvueDlg* GetMainWindow();

    void OnEscape();
    bool IsFullScreen() const { return fullScreen_; }
    void ShowPanel(int index);
    void PlayFile(int index);
    bool OpenPath(const std::string& folder, bool searchDays);
    void OpenFile(const std::string& path);
    void StopSearch();
    void StartAllPreview(bool all);
    void StopAllPreview();
    bool IsLoading() const;
    const CxImg& GetBackgroundImage() const { return background_; }
    PluginName GetPluginName() override { return search_.GetPluginName(); }
    IoNames GetIoNames() { return search_.GetIoNames(); }
    TerminalInfo GetTerminalInfo() { return search_.GetTerminalInfo(); }
    // The I/O names of the first of up to five recordings of the folder that
    // has them; false when none has.
    bool ReadFolderIoNames(const std::string& folder, IoNames& names);
    // The search results; the caller holds GetResultsLock while it reads them.
    std::vector<FileRecord>* GetFileRecords() { return &search_.FileRecords(); }
    CSectionLock* GetResultsLock() { return search_.GetLock(); }
    CFolderSearch& GetSearch() { return search_; }
    CPreviewPass& GetPreviewPass() { return preview_; }

    // Side data from the engine's channel threads: copies and posts only.
    static void BFrameCallBack(int channel, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh,
                               void* user);
    // What the video area asks of its host.
    void SetPlayFileInfo(const FileInfo& info) override;
    void ClearPlayViews() override;
    void CenterMapOnFirstGps(CAVPlayer& player) override;
    ::BFrameCallBack GetSideDataCallBack() override { return &CTramvueDlg::BFrameCallBack; }
    void* GetSideDataUser() override { return this; }
    void SelectPickerItem(int index) override;
    void ToggleFullScreen() override;
    void ResetMapTrack() override;
    void PlayPaused() override;
    void PausedPictureShown() override { ShowVehicleAtPicture(); }
    void TrimTelemetryAfter(int secondsFromStart) override;
    bool RunConfigDialog() override;

    // The map: started when the window initialises, released when it goes.
    static int MapMarkerCallBack(int map, const char* text, int kind, int reserved, void* user);
    void OnMapMarker(const char* text);
    void OnMapTimer();
    bool IsMapTimerActive() const { return mapTimer_.isActive(); }
    CGMap* GetMap() { return &map_; }

    CDlgTop* GetTopBar() const { return top_; }
    CDlgPanelFile* GetFilePanel() const { return filePanel_; }
    CDlgPanelVideo* GetVideoPanel() const { return videoPanel_; }
    CDlgVideo* GetVideoArea() const;
    IVideoArea* GetVideoDialog() const { return video_; }
    IFileViews* GetFileViews() const { return files_; }
    ITelemetryViews* GetTelemetryViews() const { return telemetry_; }
    CDlgLoading* GetLoadingPopup() const { return loading_; }
    QWidget* GetFilePanelWidget() const;
    QWidget* GetVideoPanelWidget() const;
    const std::string& GetFileToPlay() const { return fileToPlay_; }
    const StatusRecord& GetLastStatus() const { return lastStatus_; }
    int GetLastSpeed() const { return lastSpeed_; }

    void reject() override;         // Escape and the close button end here
    void accept() override {}       // Enter never closes the window

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void OnInitDialog();
    void CreateChildPanels();
    void RecalcLayout();
    bool OnCancel();
    bool AskToClose();
    void OnDestroy();
    void OnMessage(const CMessageEvent& message);
    void OnCommand(int command);
    void OnOpenFolder();
    // Saves the folder as the last one opened; a name the settings cannot
    // keep is said in a message box, once in a run for each name.
    void RememberLastFolder(const std::string& folder);
    void OnSearchDialog();
    void StartMap();
    // The vehicle at a sample; its popup says the time of frameTime (the
    // sample's, or the picture's on screen that the sample belongs to).
    void UpdateMap(const GpsRecord& gps, int64_t frameTime);
    // The vehicle's next move waits for a sample from the new position.
    void RestartMapPace();
    void OnMapPaceTimer();
    // Paused: the vehicle at the picture on screen, by its own sample, else
    // the last one before it (as the report takes it); false when no
    // picture is on screen.
    bool ShowVehicleAtPicture();
    void UpdateVehicleOnMap(const GpsRecord& gps, int64_t frameTime, const QString& longitude,
                            const QString& latitude);
    void OnSwitchPanel(WPARAM tab);
    // A dropped file or folder, by its bytes.
    void OnDrop(const std::string& path);
    void OnEventsReady(WPARAM id);
    void OnSearchDone(WPARAM id);
    void OnDaysReady(WPARAM id);
    void OnDaySelected(WPARAM which);
    void OnPreviewDone(WPARAM pass);
    void OnGpsData(const GpsRecord& gps, int64_t frameTime);
    void OnStatusData(const StatusRecord& status, int64_t frameTime);
    void OnSensorData(const SensorRecord& sensor, int64_t frameTime);
    void LoadCheckStates();
    void SaveCheckStates();
    void FillDefaultItemNames();

    CDlgTop* top_ = nullptr;
    CDlgBottom* bottom_ = nullptr;
    CDlgLoading* loading_ = nullptr;
    CDlgPanelFile* filePanel_ = nullptr;
    CDlgPanelVideo* videoPanel_ = nullptr;
    std::unique_ptr<CFilePanelViews> fileViews_;
    std::unique_ptr<CVideoPanelViews> videoViews_;
    IFileViews* files_ = nullptr;
    IVideoArea* video_ = nullptr;
    ITelemetryViews* telemetry_ = nullptr;
    CGMap map_;
    QTimer mapTimer_;       // TIMER_MAP_LOAD, until the map has loaded
    CxImg background_;
    QString itemNames_[kItemCount];
    int itemChecks_[kItemCount] = {};
    bool fullScreen_ = false;
    bool initialized_ = false;
    bool destroyed_ = false;
    bool asking_ = false;
    CMapPace mapPace_;
    QTimer mapPaceTimer_;   // moves the vehicle to a held sample once its interval is up
    int lastSpeed_ = 0;             // hundredths of the unit, as the record holds it (unsigned)
    int32_t lastSpeedUnit_ = 0;
    StatusRecord lastStatus_{};
    std::string fileToPlay_;
    CFolderSearch search_;
    CPreviewPass preview_;
};
