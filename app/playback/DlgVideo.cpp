#include "DlgVideo.h"
#include <strings.h>
#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <algorithm>
#include <cstring>
#include "DlgConvert.h"
#include "DlgMsgTip.h"
#include "DlgPassword.h"
#include "Language.h"
#include "MessageEvent.h"
#include "Setting.h"
#include "UITool.h"

namespace {

// The hourglass for the length of an open.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

CDlgVideo::CDlgVideo(QWidget* parent) : QWidget(parent)
{
    playTimer_.setInterval(kPlayTimerMs);
    connect(&playTimer_, &QTimer::timeout, this, &CDlgVideo::OnPlayTimer);
    CreateChildren();
}

CDlgVideo::~CDlgVideo()
{
    playTimer_.stop();
    player_.Stop();
    player_.CloseFile();
    delete convertDlg_;
    convertDlg_ = nullptr;
}

void CDlgVideo::CreateChildren()
{
    ctrlBar_.SetRateSource([this] { return GetRate(); });
    for (int i = 0; i < kPaneCount; ++i) {
        CWndVideo& pane = panes_[i];
        pane.SetOwner(this);
        pane.setParent(this);
        pane.setObjectName(QString::number(CWndVideo::kFirstPaneId + i));
        pane.SetIndex(i);
        pane.SetSelected(false);
        // The engine's messages for a pane's window (picture size) come here.
        pane.GetView()->SetMessageTarget(this);
        // Told once the picture is on screen: told as it was drawn, the area
        // could look before the pane held it and find the one before.
        connect(pane.GetView(), &CWndView::PictureShown, this, &CDlgVideo::OnPictureShown, Qt::QueuedConnection);
        pane.show();
        layout_.AddWindow(&pane, false);
    }
    panes_[selected_].SetSelected(true);
    ApplyWindowCountSetting();

    ctrlBar_.setParent(this);
    ctrlBar_.show();
    ctrlBar_.SetNotifyWnd(this);
    ctrlBar_.GetSeekBar()->SetNotifyWnd(this);
    ctrlBar_.GetVolumeBar()->SetNotifyWnd(this);

    convertDlg_ = new CDlgConvert(this);
    convertDlg_->SetPluginSource([this] { return host_ ? host_->GetPluginName() : PluginName{}; });
    convertDlg_->EnsureInitialized();
    convertDlg_->hide();
}

void CDlgVideo::SetBackgroundImage(const CxImg* image)
{
    for (CWndVideo& pane : panes_)
        pane.GetView()->SetBackgroundImage(image);
}

LayoutRect CDlgVideo::VideoLayoutRect() const
{
    LayoutRect r{2, 2, width() - 2, height() - 2};
    if (!fullScreen_)
        r.bottom -= kCtrlBarHeight;
    return r;
}

QRect CDlgVideo::GetVideoRect() const
{
    const LayoutRect r = VideoLayoutRect();
    return QRect(r.left, r.top, r.Width(), r.Height());
}

void CDlgVideo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CDlgVideo::RecalcLayout()
{
    // The panes act on mirror and zoom only once they know the window the area sits in.
    for (CWndVideo& pane : panes_)
        pane.SetMainWnd(window());
    layout_.Resize(VideoLayoutRect(), true);
    player_.AdjustedWnd();
    if (!fullScreen_)
        ctrlBar_.setGeometry(4, height() - kCtrlBarHeight, width() - 8, kCtrlBarHeight - 4);
}

void CDlgVideo::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), Qt::white);
    dc.setRenderHint(QPainter::Antialiasing, false);
    // Corners in the panel colour first, then the rounded outline over them.
    const QColor panel(230, 230, 230);
    const int w = width(), h = height();
    for (const QRect& corner : {QRect(0, 0, 3, 3), QRect(w - 3, 0, 3, 3), QRect(0, h - 3, 3, 3), QRect(w - 3, h - 3, 3, 3)})
        dc.fillRect(corner, panel);
    dc.setPen(QColor(127, 127, 127));
    dc.setBrush(Qt::NoBrush);
    dc.drawRoundedRect(QRect(0, 0, w - 1, h - 1), 4, 4);
}

void CDlgVideo::SetPlayList(const std::vector<FileRecord>& list)
{
    current_ = 0;
    playList_ = list;
}

CWndVideo* CDlgVideo::GetPane(int index)
{
    return index >= 0 && index < kPaneCount ? &panes_[index] : nullptr;
}

void CDlgVideo::SetPluginName(const PluginName& name)
{
    // The shell's search thread calls this; the player belongs to the interface thread.
    if (!IsInterfaceThread()) {
        QMetaObject::invokeMethod(this, [this, name] { player_.SetPluginName(name); }, Qt::QueuedConnection);
        return;
    }
    player_.SetPluginName(name);
}

// The channels that a group opens: the area has nine panes, so a larger group
// opens its first nine.
int CDlgVideo::OpenCount() const
{
    return std::clamp(openRecord_.count, 0, kPaneCount);
}

int CDlgVideo::OpenAndPlay(const FileGroupRecord& record)
{
    WaitCursor wait;
    StopPlay();
    // From here on an end message of the group that was open is stale.
    ++openSerial_;
    unshowableSaid_ = false;
    ClearReadings();
    openRecord_ = record;
    const int count = OpenCount();
    WindowHandle* windows[kPaneCount] = {};
    for (int i = 0; i < count; ++i)
        windows[i] = panes_[i].GetViewHwnd();
    SetWindowCount(std::max(count, 1));

    // The user asked for this group: a protected recording must match one of
    // the saved passwords, or its pictures stay scrambled; the player then
    // asks for the password until one matches or the user cancels.
    const int r = count > 0 ? player_.OpenFile(record.paths, record.channels, windows, count, 1) : 1;
    if (r == 2)
        return 0;
    if (r != 0) {
        ShowMessage(kOpenFailedText);
        return 0;
    }
    player_.SetMsgInitDraw(panes_[0].GetViewHwnd(), WM_INIT_DRAW);
    player_.GetFileInfo(fileInfo_);
    player_.GetTerminalInfo(terminalInfo_);
    ioNames_ = IoNames{};
    player_.GetIOName(ioNames_);
    if (host_)
        host_->CenterMapOnFirstGps(player_);
    ShowDriverOSD();
    ShowLicenseNumOSD();
    player_.SetDisplayCallBack(this, &CDlgVideo::DisplayCallback);
    if (host_ && host_->GetSideDataCallBack())
        player_.SetBFrameCallBack(host_->GetSideDataUser(), host_->GetSideDataCallBack());
    player_.SetEndCallBack(this, &CDlgVideo::EndCallback);

    ctrlBar_.GetSeekBar()->SetRange(0, player_.GetDuration());
    ctrlBar_.GetSeekBar()->SetPos(0);
    player_.Play();
    player_.SetRate(player_.GetRate());
    // The player keeps the user's volume across groups: the bar shows that one.
    ctrlBar_.GetVolumeBar()->SetPos(player_.GetVolume());
    player_.PlaySound(GetSoundChannel());
    SetSound(true);
    ctrlBar_.SetSoundState(soundOn_);
    playTimer_.start();
    for (int i = 0; i < count; ++i) {
        panes_[i].GetView()->EnableSelection(true);
        player_.SetMirrorMode(i, mirror_[i] ? 1 : 0);
    }
    ctrlBar_.SetPlayState(player_.IsPaused());
    ctrlBar_.SetTimeText(fileInfo_.start, fileInfo_.durationMs / 1000);
    shownSeconds_ = -1;
    ShowPictureTime();
    ctrlBar_.UpdateRateText();
    if (host_)
        host_->SetPlayFileInfo(fileInfo_);
    // A one-pane layout showing another pane shows pane 0, which holds the first channel.
    if (layout_.GetCode() == 10 && panes_[0].isHidden()) {
        selected_ = 0;
        layout_.MaximizeWindow(VideoLayoutRect(), 0);
    }
    return 1;
}

void CDlgVideo::StopPlay()
{
    // The shell's search thread stops play; the player and the timer belong to the interface thread.
    if (!IsInterfaceThread()) {
        QMetaObject::invokeMethod(this, [this] { StopPlay(); }, Qt::QueuedConnection);
        return;
    }
    if (!player_.IsOpen())
        return;
    playTimer_.stop();
    player_.Stop();
    player_.CloseFile();
    ResetPanes();
    ctrlBar_.SetPlayState(true);
    ctrlBar_.SetSoundState(soundOn_);
    std::fill(std::begin(zoom_), std::end(zoom_), false);
    for (QString& text : osdTexts_)
        text.clear();
    ClearReadings();
    if (host_)
        host_->ClearPlayViews();
}

int CDlgVideo::PlayIndex(int index)
{
    if (index < 0 || index >= int(playList_.size()))
        return 0;
    current_ = index;
    FileGroupRecord copy;
    std::memcpy(&copy, static_cast<const FileGroupRecord*>(&playList_[size_t(index)]), sizeof(copy));
    const int r = OpenAndPlay(copy);
    if (host_)
        host_->SelectPickerItem(current_);
    return r;
}

int CDlgVideo::PlayFile(const QString& path)
{
    return PlayFile(path.toStdString());
}

int CDlgVideo::PlayFile(const std::string& wanted)
{
    if (wanted.empty() || wanted.size() >= MAX_PATH_LEN)
        return 0;
    // Paths on this system are case-sensitive: an exact match wins, and only
    // without one does a case-insensitive match play.
    for (const bool exact : {true, false}) {
        for (size_t i = 0; i < playList_.size(); ++i) {
            const FileRecord& record = playList_[i];
            const int count = std::clamp(record.count, 0, MAX_GROUP_CHANNELS);
            for (int c = 0; c < count; ++c) {
                const std::string channelPath(record.paths[c], strnlen(record.paths[c], MAX_PATH_LEN));
                const bool same = exact ? channelPath == wanted : strcasecmp(channelPath.c_str(), wanted.c_str()) == 0;
                if (same) {
                    PlayIndex(int(i));
                    return 1;
                }
            }
        }
    }
    return 0;
}

int CDlgVideo::PlayAtTime(int64_t t)
{
    int chosen = -1;
    int near = -1;
    for (size_t i = 0; i < playList_.size() && chosen < 0; ++i) {
        const int64_t s = SystemTimeToTime(playList_[i].start);
        const int64_t e = s + (int64_t(playList_[i].durationMs) + 999) / 1000;
        if (s <= t && t <= e)
            chosen = int(i);
        else if (s - 300 <= t && t <= e + 300)
            near = int(i);
    }
    const int taken = chosen >= 0 ? chosen : near;
    if (taken < 0)
        return 0;
    const int64_t s = SystemTimeToTime(playList_[size_t(taken)].start);
    const int offset = s < t ? int(t - s) : 0;
    const int r = PlayIndex(taken);
    if (r != 0 && offset > 0) {
        ctrlBar_.GetSeekBar()->SetPos(offset * 1000);
        SeekTo(offset * 1000);
    }
    return r;
}

int CDlgVideo::PlayAtSystemTime(const SYSTEMTIME& time)
{
    return PlayAtTime(SystemTimeToTime(time));
}

void CDlgVideo::NextGroup()
{
    if (current_ + 1 < int(playList_.size()))
        PlayIndex(++current_);
}

void CDlgVideo::PreviousGroup()
{
    if (current_ - 1 >= 0)
        PlayIndex(--current_);
}

void CDlgVideo::SelectPane(int index)
{
    if (index == selected_ || index < 0 || index >= kPaneCount)
        return;
    panes_[selected_].SetSelected(false);
    panes_[index].SetSelected(true);
    selected_ = index;
    if (player_.IsOpen() && soundOn_)
        player_.PlaySound(index);
}

void CDlgVideo::ToggleMaximize(int index)
{
    layout_.ToggleMaximize(index);
    if (index >= 0 && index < kPaneCount) {
        panes_[selected_].SetSelected(false);
        panes_[index].SetSelected(true);
        selected_ = index;
    }
    player_.AdjustedWnd();
}

void CDlgVideo::SetLayout(int code)
{
    if (code == 10)
        layout_.MaximizeWindow(VideoLayoutRect(), selected_);
    else
        layout_.SetLayout(VideoLayoutRect(), code, true, true, false, 0, 0);
    player_.AdjustedWnd();
}

void CDlgVideo::SetWindowCount(int count)
{
    SetLayout(CVideoLayout::CodeFromCount(count));
}

void CDlgVideo::ApplyWindowCountSetting()
{
    const int n = CSetting::GetInstance()->GetWndNum();
    SetWindowCount(n * n);
}

void CDlgVideo::RecalcPanes()
{
    for (CWndVideo& pane : panes_)
        pane.RecalcPicture();
    player_.AdjustedWnd();
}

void CDlgVideo::ResetPanes()
{
    for (CWndVideo& pane : panes_) {
        pane.GetView()->ClearPicture();
        pane.GetView()->EnableSelection(false);
        pane.update();
    }
}

void CDlgVideo::SetFullScreen(bool on)
{
    fullScreen_ = on;
    ctrlBar_.setVisible(!on);
}

bool CDlgVideo::IsConverting() const
{
    return convertDlg_ && convertDlg_->IsConverting();
}

int CDlgVideo::GetSoundChannel() const
{
    const int s = selected_;
    const bool taken = playList_.empty() ? s < 10 : s < openRecord_.count;
    return taken && s >= 0 ? s : 0;
}

void CDlgVideo::AddGpsReading(int64_t frameTime, const GpsRecord& gps, const QString& longitude,
                              const QString& latitude)
{
    readings_.Add({frameTime, gps, longitude, latitude});
    // Samples come in time order: one of the picture's time or later says
    // that every sample of the picture is here.
    if (readingWait_ && frameTime >= readingWaitTime_)
        EndReadingWait();
}

void CDlgVideo::ClearReadings()
{
    readings_.Clear();
    ++readingsEpoch_;
    EndReadingWait();
}

int64_t CDlgVideo::GetShownPictureTime() const
{
    const int sounding = GetSoundChannel();
    if (sounding < kPaneCount)
        if (const int64_t time = panes_[sounding].GetView()->GetPictureTime(); time != 0)
            return time;
    int64_t newest = 0;
    for (int i = 0; i < OpenCount(); ++i)
        newest = std::max(newest, panes_[i].GetView()->GetPictureTime());
    return newest;
}

bool CDlgVideo::GpsAtShownPicture(GpsRecord& gps, int64_t& time) const
{
    time = GetShownPictureTime();
    if (time == 0)
        return false;
    // The picture's sample, as the report takes it, at the picture's time;
    // where it has no fix, the vehicle where it was last seen, at that
    // sample's own time: the map's popup says the time of the speed and
    // place it shows (it said the picture's beside the last fix's).
    const VehicleReading* reading = readings_.ReadingAt(time);
    const VehicleReading* fix = reading && !reading->longitude.isEmpty() ? reading : readings_.FixAt(time);
    if (!fix)
        return false;
    gps = fix->gps;
    if (fix != reading)
        time = fix->frameTime;
    return true;
}

void CDlgVideo::OnPictureShown()
{
    // The clock line says the second of the picture now, not at the next tick;
    // paused, the map's vehicle stands at that picture.
    ShowPictureTime();
    if (host_ && player_.IsOpen() && player_.IsPaused())
        host_->PausedPictureShown();
}

void CDlgVideo::ShowPictureTime()
{
    if (!player_.IsOpen())
        return;
    // Before the first picture (and for one a seek has not drawn yet), the play position.
    const int64_t picture = GetShownPictureTime();
    const int seconds = picture != 0 ? int(std::clamp<int64_t>((picture - fileInfo_.firstFrameTime) / 1000000, 0,
                                                                INT32_MAX))
                                     : std::clamp(player_.GetPlayTime(), 0, std::max(fileInfo_.durationMs, 0)) / 1000;
    if (seconds != shownSeconds_) {
        shownSeconds_ = seconds;
        ctrlBar_.SetPosition(seconds);
    }
}

void CDlgVideo::EndReadingWait()
{
    if (readingWait_)
        readingWait_->quit();
}

void CDlgVideo::OnPlayTimer()
{
    if (!player_.IsOpen())
        return;
    // Play ends with the clock a little past the group's length, which the
    // bar (its range) refuses: held to the length, the bar and the texts show
    // the end however late in their second play ended.
    const int t = std::clamp(player_.GetPlayTime(), 0, std::max(fileInfo_.durationMs, 0));
    ctrlBar_.GetSeekBar()->SetPos(t);
    ShowPictureTime();
    // Pictures the engine drops leave a blank pane while the clock runs: say why, once per group.
    if (!unshowableSaid_ && player_.HasUnshowablePictures()) {
        unshowableSaid_ = true;
        ShowMessage(kUnshowablePicturesText);
    }
}

void CDlgVideo::OnInitDraw(int channel)
{
    if (!player_.IsOpen() || channel < 0 || channel >= OpenCount())
        return;
    int w = 352;
    int h = 288;
    player_.GetVideoSize(channel, w, h);
    panes_[channel].SetVideoSize(w, h);
    player_.AdjustedWnd();
}

void CDlgVideo::OnPlayEnd(uint32_t serial)
{
    // An end that was still queued when the user opened another group
    // belongs to that earlier group: the new one plays on.
    if (serial != openSerial_ || !player_.IsOpen())
        return;
    // At the end of the list the last group stays open at its end.
    if (current_ + 1 < int(playList_.size()))
        PlayIndex(++current_);
}

bool CDlgVideo::event(QEvent* e)
{
    if (e->type() != CMessageEvent::EventType())
        return QWidget::event(e);
    auto* m = static_cast<CMessageEvent*>(e);
    switch (m->Message()) {
    case WM_CTRLBAR_COMMAND: OnCtrlBarCommand(int(m->WParam())); break;
    case WM_INIT_DRAW: OnInitDraw(int(m->WParam())); break;
    case WM_PLAY_END: OnPlayEnd(uint32_t(m->LParam())); break;
    case WM_PROGRESS_RELEASED: OnProgressReleased(int(m->WParam()), int(m->LParam())); break;
    case WM_PROGRESS_CHANGED: OnProgressChanged(int(m->WParam()), int(m->LParam())); break;
    case WM_PLAY_REQUEST:
        if (m->WParam() == PLAY_REQUEST_INDEX)
            PlayIndex(int(m->LParam()));
        else if (m->WParam() == PLAY_REQUEST_TIME)
            PlayAtTime(int64_t(m->LParam()));
        break;
    default: break;
    }
    return true;
}

void CDlgVideo::DisplayCallback(int32_t channel, AvShowDC* dc, int32_t pictureWidth, int32_t pictureHeight,
                                uint32_t timeLow, uint32_t timeHigh, int32_t, int32_t, int32_t mirror, void* user)
{
    auto* area = static_cast<CDlgVideo*>(user);
    if (!area || channel < 0 || channel >= kPaneCount)
        return;
    // A repeat of the last picture comes without its time.
    CWndView* view = area->panes_[channel].GetView();
    view->NotePictureTime(int64_t(uint64_t(timeHigh) << 32 | timeLow));
    view->DrawSelection(dc, pictureWidth, pictureHeight, mirror);
}

void CDlgVideo::EndCallback(int state, void* user)
{
    // The engine ends its clock thread before a close returns, so the group
    // that is open now is the one whose end this is.
    auto* area = static_cast<CDlgVideo*>(user);
    PostMessage(area, WM_PLAY_END, WPARAM(state), LPARAM(area->openSerial_.load()));
}

int CDlgVideo::ShowMessage(int textId)
{
    return ShowMessageBoxText(textId, MB_OK, this);
}
