// The video area: nine video panes in a 1-, 4- or 9-pane layout above the
// play control bar, the one long-lived player and the play list. It opens a
// file group into the panes, keeps the seek bar and the clock text in step
// once a second, goes on to the next group when one ends and jumps to a group
// and time on request. It owns the hidden conversion dialog.
#pragma once
#include <QTimer>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>
#include "AVPlayer.h"
#include "DlgCtrlBar.h"
#include "FileRecord.h"
#include "VideoLayout.h"
#include "VideoPaneOwner.h"
#include "WndVideo.h"

class CDlgConvert;
class CxImg;

// What the video area asks of the main window: the folder's plug-in name,
// the side-data callback, and the views that follow the open group.
class IVideoAreaHost {
public:
    virtual ~IVideoAreaHost() = default;
    virtual PluginName GetPluginName() = 0;
    virtual void CenterMapOnFirstGps(CAVPlayer& player) = 0;
    // The main window's side-data callback and its user data.
    virtual BFrameCallBack GetSideDataCallBack() = 0;
    virtual void* GetSideDataUser() = 0;
    virtual void SetPlayFileInfo(const FileInfo& info) = 0;
    virtual void ClearPlayViews() = 0;
    virtual void SelectPickerItem(int index) = 0;
    virtual void ToggleFullScreen() = 0;
};

// The user's commands on the area (buttons, bars, pane requests, text lines),
// carried out by the commands part of the video area.
class IVideoAreaCommands {
public:
    virtual ~IVideoAreaCommands() = default;
    virtual void OnCtrlBarCommand(int id) = 0;
    virtual void OnProgressReleased(int controlId, int position) = 0;
    virtual void ShowDriverOSD() = 0;
    virtual void ShowLicenseNumOSD() = 0;
    virtual void ShowAccOSD(const StatusRecord& status) = 0;
    virtual void ShowIoAlarmOSD(const StatusRecord& status) = 0;
    virtual void ShowConfigDialog() = 0;
    virtual void ToggleZoom(int index, const AvShowRect& rect) = 0;
};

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

    explicit CDlgVideo(QWidget* parent = nullptr);
    ~CDlgVideo() override;

    void SetHost(IVideoAreaHost* host) { host_ = host; }
    void SetCommands(IVideoAreaCommands* commands) { commands_ = commands; }
    // The picture that empty panes paint (the main window's "video_bk.jpg").
    void SetBackgroundImage(const CxImg* image);

    void SetPlayList(const std::vector<FileRecord>& list);
    std::vector<FileRecord>* GetPlayList() { return &playList_; }
    int PlayIndex(int index);
    int PlayFile(const QString& path);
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
    void SetSpeed(int speed) { speed_ = speed; }
    void SetSpeedUnit(int unit) { speedUnit_ = unit; }
    void SetDirection(int direction) { direction_ = direction; }
    void SetCoordinateTexts(const QString& longitude, const QString& latitude);
    IVideoAreaCommands* GetCommands() const { return commands_; }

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

    // Timer 20: the seek bar and the clock text follow the play position.
    void OnPlayTimer();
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

private:
    void CreateChildren();
    void RecalcLayout();
    int OpenAndPlay(const FileGroupRecord& record);
    void OnCtrlBarCommand(int id);
    void OnInitDraw(int channel);
    void OnPlayEnd();
    int OpenCount() const;
    LayoutRect VideoLayoutRect() const;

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
    std::vector<FileRecord> playList_;
    int current_ = 0;
    FileGroupRecord openRecord_{};
    QString longitudeText_;
    QString latitudeText_;
    int speed_ = 0;
    int speedUnit_ = 0;
    int direction_ = 0;
    QTimer playTimer_;
    IVideoAreaHost* host_ = nullptr;
    IVideoAreaCommands* commands_ = nullptr;
};
