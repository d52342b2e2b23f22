// The video area: nine video panes in a 1-, 4- or 9-pane layout above the
// play control bar, the one long-lived player and the play list. It opens a
// file group into the panes, keeps the seek bar and the clock text in step
// once a second, goes on to the next group when one ends and jumps to a group
// and time on request. It owns the hidden conversion dialog. The user's
// commands live in DlgVideoCommands.cpp, pictures and the report in
// DlgVideoCapture.cpp, the lines of text over the panes in DlgVideoOverlay.cpp.
#pragma once
#include <atomic>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>
#include "AVPlayer.h"
#include "DlgCtrlBar.h"
#include "FileRecord.h"
#include "VehicleReadings.h"
#include "VideoAreaHost.h"
#include "VideoLayout.h"
#include "VideoPaneOwner.h"
#include "WndVideo.h"

class CDlgConvert;
class QEventLoop;
class CxImg;

class CDlgVideo : public QWidget, public IVideoPaneOwner {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 154;
    static constexpr int kPaneCount = 9;
    static constexpr int kPlayTimerId = 20;
    static constexpr int kPlayTimerMs = 1000;
    static constexpr int kCtrlBarHeight = 74;
    enum PlayRequest : int { PLAY_REQUEST_INDEX = 1033, PLAY_REQUEST_TIME = 1034 };
    static constexpr int kOpenFailedText = 10501;
    static constexpr int kCaptureFailedText = 10670;
    static constexpr int kCaptureFileTypeText = 11189;   // the save dialog's file type
    static constexpr int kUnshowablePicturesText = 10675;

    explicit CDlgVideo(QWidget* parent = nullptr);
    ~CDlgVideo() override;

    void SetHost(IVideoAreaHost* host) { host_ = host; }
    // The picture that empty panes paint (the main window's "video_bk.jpg").
    void SetBackgroundImage(const CxImg* image);

    void SetPlayList(const std::vector<FileRecord>& list);
    std::vector<FileRecord>* GetPlayList() { return &playList_; }
    int PlayIndex(int index);
    int PlayFile(const QString& path);
    // By the path's bytes, which a name that is not UTF-8 keeps only here.
    int PlayFile(const std::string& path);
    int PlayAtTime(int64_t t);
    int PlayAtSystemTime(const SYSTEMTIME& time);
    void NextGroup();
    void PreviousGroup();
    void StopPlay();
    void SetPluginName(const PluginName& name);
    bool IsOpen() const { return player_.IsOpen(); }
    int GetPlayTime() const { return player_.GetPlayTime(); }
    int GetRate() const { return player_.GetRate(); }
    void GetFileInfo(FileInfo& info) const { info = fileInfo_; }
    void GetTerminalInfo(TerminalInfo& info) const { info = terminalInfo_; }
    int GetCurrentIndex() const { return current_; }
    CWndVideo* GetPane(int index);
    int GetSelectedPane() const { return selected_; }
    void SetLayout(int code);
    void SetWindowCount(int count);
    void ApplyWindowCountSetting();
    void ResetPanes();
    void SetFullScreen(bool on);
    bool IsConverting() const;
    void ShowConvertDialog();
    void SetSound(bool on);
    int GetSoundChannel() const;
    // Every GPS sample of the open group, its position as the map shows it
    // (empty texts without a fix). The report takes the one of its picture.
    void AddGpsReading(int64_t frameTime, const GpsRecord& gps, const QString& longitude, const QString& latitude);
    const CVehicleReadings& GetGpsReadings() const { return readings_; }
    // The vehicle at a picture (its frame time): the sample of that time, else
    // the last one before it. What was handed on for the picture is taken in
    // first, and while none of its time or later has come, the rest is
    // waited for: at most kReadingWaitMs, and paused at most until that long
    // after the picture came. known is false when no sample lies at or before it.
    VehicleAtPicture VehicleAt(int64_t pictureTime);
    // The frame time of the picture on screen: the sounding channel's pane's,
    // else the newest of the open panes'; 0 before the first.
    int64_t GetShownPictureTime() const;
    // The GPS sample of the picture on screen (as VehicleAt takes it,
    // without waiting) and that picture's time; where that sample has no
    // fix, the last one with a fix before it and its own time. false when
    // none is known (time: the picture's, 0 when none is on screen).
    bool GpsAtShownPicture(GpsRecord& gps, int64_t& time) const;
    static constexpr int kReadingWaitMs = 1000;
    static constexpr int kUnknownText = 63026;

    // The user's commands: control-bar buttons, the seek and volume bars.
    void OnCtrlBarCommand(int id);
    void OnProgressReleased(int controlId, int position);
    void OnProgressChanged(int controlId, int position);
    void TogglePause();
    void Faster();
    void Slower();
    void ToggleSound();
    void OnVolume();
    bool IsSoundOn() const { return soundOn_; }
    bool IsZoomed(int index) const { return index >= 0 && index < kPaneCount && zoom_[index]; }

    // Pictures: the capture button (a JPEG under a name the user picks) and
    // the report's temporary BMP files. False when nothing was written.
    bool CaptureJpg();
    bool CaptureToTemp(int channel, QString& path);
    // Every channel's picture, in channel order; with soundingTime, the
    // sounding channel's as CapturePictureOnScreen takes it, and its time.
    void CaptureAllToTemp(std::vector<QString>& paths, int64_t* soundingTime = nullptr);
    // The report's pictures: the sounding channel alone while one pane fills
    // the area (every channel when that capture fails), else every channel.
    // The frame time of the sounding channel's picture taken (0: unknown).
    int64_t CaptureReportPictures(std::vector<QString>& paths);
    void OnReport();
    // "2014-03-05 09-41-07_1": the capture's default name for a channel place.
    static QString CaptureFileName(const SYSTEMTIME& time, int channel);
    // Writes a BMP picture to path as JPEG, or as BMP when path ends in ".bmp".
    // False, path left as it was, when the name holds a link or anything but
    // a regular file, or the disk does not take the whole picture.
    static bool SavePicture(const QString& bmpPath, const QString& path);

    // The four lines of text over every pane (engine text slots 0..3).
    enum OsdSlot : int { OSD_IO_ALARM = 0, OSD_ACC = 1, OSD_DRIVER = 2, OSD_LICENSE = 3, OSD_SLOT_COUNT = 4 };
    void ShowDriverOSD();
    void ShowLicenseNumOSD();
    void ShowAccOSD(const StatusRecord& status);
    void ShowIoAlarmOSD(const StatusRecord& status);
    // The text last given to a slot (empty while it is cleared).
    QString GetOSDText(int slot) const;
    static QString BuildDriverText(const TerminalInfo& terminal);
    static QString BuildAccText(const StatusRecord& status);
    static QString BuildIoAlarmText(const StatusRecord& status, const IoNames& names);

    // Pane requests.
    void SelectPane(int index) override;
    void ToggleMaximize(int index) override;
    void ShowOneWindow() override { SetLayout(10); }
    void ShowFourWindows() override { SetLayout(20); }
    void ShowNineWindows() override { SetLayout(30); }
    void ShowConfigDialog() override;
    void RecalcPanes() override;
    void ToggleMirror(int index) override;
    void ToggleMirrorAll() override;
    void ToggleFullScreen() override;
    void ToggleZoom(int index, const AvShowRect& rect) override;
    bool IsPlayerOpen() const override { return player_.IsOpen(); }
    bool IsMirrored(int index) const override;
    bool AreAllMirrored() const override;
    bool IsFullScreen() const override { return fullScreen_; }

    // Timer 20: the seek bar follows the play position, the clock line the picture on screen.
    void OnPlayTimer();
    // The clock line and the position text: the time of the picture on
    // screen (the play position before the first picture).
    void ShowPictureTime();
    // Another picture came on screen (posted by the drawing threads).
    void OnPictureShown();
    bool IsPlayTimerActive() const { return playTimer_.isActive(); }

    CDlgCtrlBar* GetCtrlBar() { return &ctrlBar_; }
    CDlgConvert* GetConvertDialog() const { return convertDlg_; }
    CVideoLayout& GetLayout() { return layout_; }
    CAVPlayer& GetPlayer() { return player_; }
    const FileGroupRecord& GetOpenRecord() const { return openRecord_; }
    QRect GetVideoRect() const;

    // Engine callbacks: the end callback posts only; the drawing callback
    // draws the zoom rectangle on the frame at once.
    static void DisplayCallback(int32_t channel, AvShowDC* dc, int32_t pictureWidth, int32_t pictureHeight,
                                uint32_t timeLow, uint32_t timeHigh, int32_t targetWidth, int32_t targetHeight,
                                int32_t mirror, void* user);
    static void EndCallback(int state, void* user);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Every message box goes through here (tests answer it without a modal loop).
    virtual int ShowMessage(int textId);
    // The capture's save dialog: the chosen path, empty when cancelled.
    virtual QString ChooseCaptureFile(const QString& defaultName);

private:
    void CreateChildren();
    void RecalcLayout();
    int OpenAndPlay(const FileGroupRecord& record);
    void OnInitDraw(int channel);
    // serial: the open group's number when the engine reported the end.
    void OnPlayEnd(uint32_t serial);
    int OpenCount() const;
    LayoutRect VideoLayoutRect() const;
    void UpdatePlayButton();
    void UpdateSoundButton();
    void SeekFromBar();
    // Every seek of the user's: the engine, the map's track, the views after
    // the new position and the samples kept for the report.
    void SeekTo(int ms);
    // Another group or position: the samples kept go, and a wait for them ends.
    void ClearReadings();
    // The wait for a picture's samples ends: they came, or the group moved.
    void EndReadingWait();
    // Captures the picture a channel's pane shows, and its frame time: taken
    // again when a newer picture came meanwhile.
    bool CapturePictureOnScreen(int channel, QString& path, int64_t& time);
    void SetOSDLine(int slot, const QString& text, int x, int y, int anchor, uint32_t colour);

    CWndVideo panes_[kPaneCount];
    CDlgCtrlBar ctrlBar_;
    CDlgConvert* convertDlg_ = nullptr;
    CVideoLayout layout_;
    bool mirror_[kPaneCount] = {};
    bool zoom_[kPaneCount] = {};
    int selected_ = 0;
    bool fullScreen_ = false;
    bool soundOn_ = true;
    CAVPlayer player_;
    TerminalInfo terminalInfo_{};
    FileInfo fileInfo_{};
    IoNames ioNames_{};
    QString osdTexts_[OSD_SLOT_COUNT];
    std::vector<FileRecord> playList_;
    int current_ = 0;
    // Counts the groups opened; WM_PLAY_END carries the one that ended.
    std::atomic<uint32_t> openSerial_{0};
    bool unshowableSaid_ = false;       // said once per group
    FileGroupRecord openRecord_{};
    CVehicleReadings readings_;
    uint32_t readingsEpoch_ = 0;     // counts the clearings: another group or position
    int shownSeconds_ = -1;         // what the clock line says, in seconds from the start
    // While a report waits for its picture's samples: the frame time they
    // must reach, and the loop to end.
    int64_t readingWaitTime_ = 0;
    QEventLoop* readingWait_ = nullptr;
    bool reporting_ = false;
    QTimer playTimer_;
    IVideoAreaHost* host_ = nullptr;
};
