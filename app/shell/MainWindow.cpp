/*
 * Builds the main window out of its child panels and steers them: background threads post
 * messages, and OnMessage passes them to handlers on the interface thread. Opening a folder starts
 * a search; its result becomes the play list, a preview pass runs over that list, and the end of
 * the pass lifts the loading popup and plays a waiting file. During play, side data goes to the
 * telemetry views and the OSD, while GPS samples are thinned before they move the vehicle on the
 * map. Searches and passes carry ids, so results of a replaced one are dropped. Closing asks
 * first, and the teardown runs once, from reject or the destructor.
 */
#include "MainWindow.h"
#include <utility>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QGuiApplication>
#include <QTimer>
#include <QUrl>
#include <cstring>
#include "AVPlay.h"
#include "BrowseFolder.h"
#include "DlgBottom.h"
#include "DlgLoading.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgSearchFile.h"
#include "DlgMsgTip.h"
#include "GPSTool.h"
#include "GpsReadings.h"
#include "Language.h"
#include "LocalPath.h"
#include "MessageEvent.h"
#include "PathUtil.h"
#include "PanelViews.h"
#include "Setting.h"
#include "SettingsDialog.h"
#include "TimeUtil.h"
#include "TopBar.h"
#include "UITool.h"
#include "WndChannelRecord.h"

namespace {

// Set by the constructor and cleared by the destructor, so a callback that has no window pointer
// of its own can find the window, or learn that it is gone.
CTramvueDlg* g_mainWindow = nullptr;

// "/media/card" becomes "/media/card/". An empty name stays empty, as adding a slash would turn it
// into the root folder.
std::string EnsureTrailingSlash(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    return folder;
}

// Gives the message's payload as a Record, or null when there is none or its size is not exactly
// that of the type. The pointer leads into the message, so a handler that needs the data later
// must copy it, as OnStatusData does.
template <typename Record>
const Record* RecordOf(const CMessageEvent& message)
{
    return message.Record() && message.RecordSize() == sizeof(Record)
               ? static_cast<const Record*>(message.Record()) : nullptr;
}

} // namespace

CTramvueDlg::CTramvueDlg(QWidget* parent) : QDialog(parent), search_(this), preview_(this)
{
    g_mainWindow = this;
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
    // Slots 0 to 7 become "I/O_1" to "I/O_8"; the four language texts below fill slots 8 to 11,
    // which makes up kItemCount. A slot still empty after start is named by FillDefaultItemNames.
    for (int i = 0; i < 8; ++i)
        itemNames_[i] = QStringLiteral("I/O_%1").arg(i + 1);
    const int texts[] = {10024, 10025, 10026, 10038};
    for (int i = 0; i < 4; ++i)
        itemNames_[8 + i] = CLanguage::GetInstance()->GetString(texts[i]);
    LoadCheckStates();
    background_.Load(QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) + "video_bk.jpg");
    search_.SetEventNamer(&CGPSTool::GetEventTypeNameA);
    // Only the interval is set here. StartMap starts the timer once the map has initialised, and
    // OnMapTimer stops it when the page has loaded.
    mapTimer_.setInterval(200);
    connect(&mapTimer_, &QTimer::timeout, this, &CTramvueDlg::OnMapTimer);
    // Each start covers the one sample being held back; OnGpsData starts it again when another has
    // to wait.
    mapPaceTimer_.setSingleShot(true);
    connect(&mapPaceTimer_, &QTimer::timeout, this, &CTramvueDlg::OnMapPaceTimer);
    CreateChildPanels();
    // Without a window manager a maximised state is never applied: take the
    // screen's free area too.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    setWindowState(Qt::WindowMaximized);
}

CTramvueDlg::~CTramvueDlg()
{
    OnDestroy();
    // Clears the pointer only if it is still this window's, so a window built later keeps its own.
    if (g_mainWindow == this)
        g_mainWindow = nullptr;
}

CTramvueDlg* CTramvueDlg::GetMainWindow()
{
    return g_mainWindow;
}

void CTramvueDlg::CreateChildPanels()
{
    // The panels are Qt children of the window and are deleted by the base class, after the
    // members. The view adapters, held by unique_ptr, therefore go before the panels they refer
    // to.
    filePanel_ = new CDlgPanelFile(this);
    filePanel_->hide();
    fileViews_ = std::make_unique<CFilePanelViews>(*filePanel_);
    files_ = fileViews_.get();
    videoPanel_ = new CDlgPanelVideo(this);
    videoViews_ = std::make_unique<CVideoPanelViews>(*videoPanel_);
    // One adapter serves as both video_ and telemetry_: two interfaces onto the same video panel.
    video_ = videoViews_.get();
    telemetry_ = videoViews_.get();
    CDlgVideo* area = videoPanel_->GetVideoArea();
    area->SetHost(this);
    area->SetBackgroundImage(&background_);
    // Created after files_ and video_ are set: RecalcLayout takes a non-null top_ as the sign that
    // the views exist.
    top_ = new CDlgTop(this);
    bottom_ = new CDlgBottom(this);
    bottom_->hide();
    loading_ = new CDlgLoading(this);

    filePanel_->SetMainWindow(this);
    // The preview thread's pass is the preview page's pass over its first page.
    CDlgPreview* page = filePanel_->GetPreviewPage();
    preview_.SetPagePass([page](CWorkThread* stopSource) { page->LoadPage(stopSource); });
    filePanel_->SetTabs(top_->GetFileTab(), top_->GetVideoTab());
    CDlgFileList* list = filePanel_->GetFileList();
    list->SetShowPanel([this](int index) { ShowPanel(index); });
    // Busy means that the loading popup is visible, so a path that forgets to hide the popup would
    // leave the calendar busy as well.
    filePanel_->GetCalendar()->SetBusyCheck([this] { return IsLoading(); });
    filePanel_->GetChannelTimeline()->SetVideoArea(area);
    videoPanel_->SetMainWindow(this);
    videoPanel_->SetEscapeHandler([this] { OnEscape(); });
    videoPanel_->SetMap(&map_);
    videoPanel_->SetTabs(top_, top_->GetFileTab(), top_->GetVideoTab());
}

CDlgVideo* CTramvueDlg::GetVideoArea() const
{
    return videoPanel_ ? videoPanel_->GetVideoArea() : nullptr;
}

QWidget* CTramvueDlg::GetFilePanelWidget() const
{
    return files_ ? files_->GetWidget() : nullptr;
}

QWidget* CTramvueDlg::GetVideoPanelWidget() const
{
    return video_ ? video_->GetWidget() : nullptr;
}

void CTramvueDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event each time the window is shown again, while the start-up work must run
    // once.
    if (!initialized_) {
        initialized_ = true;
        OnInitDialog();
    }
}

// A file and a folder may both be given. The folder's OpenPath then ends the search begun for the
// file, but fileToPlay_ stays set, so the file plays after the folder's preview pass.
void CTramvueDlg::OnInitDialog()
{
    CSetting* setting = CSetting::GetInstance();
    StartMap();
    if (!setting->GetOpenFile().empty())
        OpenFile(setting->GetOpenFile());
    // A folder named on the command line is the last one opened, as one
    // picked or dropped is: the next folder picker starts there.
    if (!setting->GetOpenFolder().empty()) {
        RememberLastFolder(setting->GetOpenFolder());
        OpenPath(setting->GetOpenFolder(), true);
    }
    // Posted rather than called, so the switch to the file panel is handled after this method has
    // returned to the event loop.
    PostMessage(this, WM_SWITCH_PANEL, TAB_FILE);
    setAcceptDrops(true);
    FillDefaultItemNames();
}

void CTramvueDlg::FillDefaultItemNames()
{
    for (int i = 0; i < kItemCount; ++i)
        if (itemNames_[i].isEmpty())
            itemNames_[i] = QStringLiteral("IO_%1").arg(i);
}

void CTramvueDlg::LoadCheckStates()
{
    // The settings count the items from 1: slot 0 is read under key 1 and slot 11 under key 12.
    // SaveCheckStates must use the same shift.
    for (int i = 0; i < kItemCount; ++i)
        itemChecks_[i] = CSetting::GetInstance()->GetCheckState(i + 1);
}

void CTramvueDlg::SaveCheckStates()
{
    for (int i = 0; i < kItemCount; ++i)
        CSetting::GetInstance()->SetCheckState(i + 1, itemChecks_[i]);
}

// Layout

void CTramvueDlg::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    RecalcLayout();
}

void CTramvueDlg::RecalcLayout()
{
    // A resize can arrive before the child panels exist.
    if (!top_)
        return;
    // Leaves a one pixel border on each side, where the grey of paintEvent shows. In a window of
    // 800 by 600, inner runs from (1, 1) to (798, 598).
    const QRect inner = rect().adjusted(1, 1, -1, -1);
    if (inner.isEmpty())
        return;
    // Full screen is a layout within the same window: the top bar goes and the video panel takes
    // its room. The window's own geometry is not changed.
    if (fullScreen_) {
        top_->hide();
        video_->SetFullScreen(true);
        GetVideoPanelWidget()->setGeometry(inner);
        return;
    }
    top_->show();
    top_->setGeometry(inner.left(), inner.top(), inner.width(), CDlgTop::kHeight);
    video_->SetFullScreen(false);
    // A QRect built from two points includes both corners, so height() - 2 ends the panels on row
    // 598 of 600 and keeps the last row for the border.
    const QRect panels(QPoint(inner.left(), CDlgTop::kHeight), QPoint(inner.right(), height() - 2));
    GetFilePanelWidget()->setGeometry(panels);
    GetVideoPanelWidget()->setGeometry(panels);
    SetRoundRectRegion(this, 0, 0, width() + 1, height() + 1, 6, 6);
}

void CTramvueDlg::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.fillRect(rect(), QColor(127, 127, 127));
}

void CTramvueDlg::ToggleFullScreen()
{
    fullScreen_ = !fullScreen_;
    RecalcLayout();
}

void CTramvueDlg::OnEscape()
{
    // The first Escape leaves full screen and a second one asks to close, so leaving full screen
    // cannot close the window by accident.
    if (fullScreen_) {
        fullScreen_ = false;
        RecalcLayout();
    } else {
        reject();
    }
}

void CTramvueDlg::ShowPanel(int index)
{
    // Another index leaves both panels as they are; hiding both would leave the window blank below
    // the bar.
    if (index != 0 && index != 1)
        return;
    GetFilePanelWidget()->setVisible(index == 0);
    GetVideoPanelWidget()->setVisible(index == 1);
}

void CTramvueDlg::PlayFile(int index)
{
    video_->PlayIndex(index);
}

bool CTramvueDlg::IsLoading() const
{
    return loading_ && loading_->isVisible();
}

// Closing

void CTramvueDlg::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Escape:
        OnEscape();
        return;
    // Taken here because QDialog would press its default button on Enter.
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_F1:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void CTramvueDlg::closeEvent(QCloseEvent* event)
{
    // The event is refused whatever the answer: reject hides the window itself once the user has
    // agreed, and a refused question must leave it open.
    event->ignore();
    reject();
}

void CTramvueDlg::reject()
{
    // After the teardown a further close request does nothing, so no second question appears.
    if (destroyed_ || !OnCancel())
        return;
    // The workers and play stop before the dialog is hidden and its event loop, if it runs one,
    // ends.
    OnDestroy();
    QDialog::reject();
}

bool CTramvueDlg::OnCancel()
{
    // Escape reaches the window from inside its own question: ask once.
    if (asking_)
        return false;
    asking_ = true;
    const bool close = AskToClose();
    asking_ = false;
    return close;
}

bool CTramvueDlg::AskToClose()
{
    // A running conversion is asked about even when a restart was requested. The general question
    // below is skipped for a restart or a minimised window. With a conversion running and neither
    // of those true, the user answers both, and cancelling either keeps the window open.
    if (video_->IsConverting() && ShowMessageBoxText(11083, MB_OKCANCEL, this) != IDOK)
        return false;
    if (!CSetting::GetInstance()->IsRestartRequested() && !isMinimized() &&
        ShowMessageBoxText(11113, MB_OKCANCEL, this) != IDOK)
        return false;
    return true;
}

void CTramvueDlg::OnDestroy()
{
    if (destroyed_)
        return;
    // Set before the work starts, so a call that comes back here during the teardown returns at
    // once.
    destroyed_ = true;
    StopSearch();
    video_->StopPlay();
    // Both timers stop before FreeMap, because their handlers call into map_.
    mapTimer_.stop();
    mapPaceTimer_.stop();
    map_.FreeMap();
    SaveCheckStates();
    if (loading_)
        loading_->Hide();
}

// Messages

bool CTramvueDlg::event(QEvent* event)
{
    // The cast is valid because this event type belongs to CMessageEvent; events of other types go
    // on to QDialog.
    if (event->type() == CMessageEvent::EventType()) {
        OnMessage(*static_cast<CMessageEvent*>(event));
        return true;
    }
    return QDialog::event(event);
}

void CTramvueDlg::OnMessage(const CMessageEvent& message)
{
    // What the two parameters mean depends on the message: an index, a command, or the id of a
    // search or pass.
    const WPARAM w = message.WParam();
    const LPARAM l = message.LParam();
    switch (message.Message()) {
    case WM_COMMAND: OnCommand(int(w)); break;
    case WM_SWITCH_PANEL: OnSwitchPanel(w); break;
    case WM_FILELIST_NOTIFY:
        if (w == FILELIST_ITEM_DBLCLK)
            PlayFile(int(l));
        break;
    case WM_PANEL_COMMAND:
        if (w == PANEL_OPEN_FOLDER) {
            const std::string folder = LocalPathOf(files_->GetSearchFolder());
            RememberLastFolder(folder);
            OpenPath(folder, true);
        } else if (w == SEARCH_BY_CONDITIONS) {
            // Filters the results already in memory by day, alarm type and hour; the folder is not
            // searched again.
            StartAllPreview(false);
        }
        break;
    case WM_PREVIEW_OPEN:
        if (w == PREVIEW_OPEN_INDEX)
            PlayFile(int(l));
        break;
    case WM_PICKER_SELECT: PlayFile(int(w)); break;
    case WM_REFRESH_OSD:
        video_->ShowDriverOSD();
        video_->ShowLicenseNumOSD();
        break;
    case WM_GPS_DATA:
        // A record of the wrong size gives null here and is dropped without notice, as in the two
        // cases below.
        if (const GpsRecord* gps = RecordOf<GpsRecord>(message))
            OnGpsData(*gps, message.FrameTime());
        break;
    case WM_STATUS_DATA:
        if (const StatusRecord* status = RecordOf<StatusRecord>(message))
            OnStatusData(*status, message.FrameTime());
        break;
    case WM_SENSOR_DATA:
        if (const SensorRecord* sensor = RecordOf<SensorRecord>(message))
            OnSensorData(*sensor, message.FrameTime());
        break;
    case WM_DAY_SELECTED: OnDaySelected(w); break;
    case WM_SEARCH_DONE: OnSearchDone(w); break;
    case WM_STOP_ALL: StopAllPreview(); break;
    case WM_EVENTS_READY: OnEventsReady(w); break;
    case WM_PREVIEW_DONE: OnPreviewDone(w); break;
    case WM_DAYS_READY: OnDaysReady(w); break;
    default: break;
    }
}

void CTramvueDlg::OnCommand(int command)
{
    if (command == CMD_OPEN_FOLDER)
        OnOpenFolder();
    else if (command == CMD_SEARCH_DIALOG)
        OnSearchDialog();
}

void CTramvueDlg::OnSearchDialog()
{
    CDlgSearchFile dialog(this);
    dialog.SetOwner([this](const std::string& folder, IoNames& names) { return ReadFolderIoNames(folder, names); });
    // Read once, so both ends of the range fall on the same date even if midnight passes in
    // between. The range offered runs from 00:00:01 to 23:59:59 of today.
    const QDateTime now = QDateTime::currentDateTime();
    dialog.SetTimeRange(now, QDateTime(now.date(), QTime(0, 0, 1)), QDateTime(now.date(), QTime(23, 59, 59)));
    dialog.SetIoNames(itemNames_, itemChecks_, kItemCount);
    dialog.exec();
}

void CTramvueDlg::OnOpenFolder()
{
    CBrowseFolder browse;
    browse.Browse(ShownPath(CSetting::GetInstance()->GetLastFolder()), this);
    // The folder's own bytes: a name that is not UTF-8 must reach the search whole.
    const std::string chosen = browse.GetFolderPath();
    // An empty path means that nothing was chosen; the current search and play go on untouched.
    if (chosen.empty())
        return;
    RememberLastFolder(chosen);
    OpenPath(chosen, true);
}

void CTramvueDlg::RememberLastFolder(const std::string& folder)
{
    CSetting* setting = CSetting::GetInstance();
    // A folder that could not be saved is still opened by the callers. The notice may be empty,
    // and then no box appears.
    if (setting->SetLastFolder(folder))
        return;
    if (const QString notice = setting->FolderNotSavedNotice(folder); !notice.isEmpty())
        ShowMessageBox(notice, MB_OK, this);
}

void CTramvueDlg::OnSwitchPanel(WPARAM tab)
{
    if (tab != TAB_FILE && tab != TAB_VIDEO)
        return;
    const int index = tab == TAB_FILE ? 0 : 1;
    // The panel and the selected tab are changed together, so the bar shows the tab of the visible
    // panel.
    ShowPanel(index);
    top_->SelectTab(index);
    top_->GetVideoTab()->repaint();
}

void CTramvueDlg::dragEnterEvent(QDragEnterEvent* event)
{
    // Any URL is accepted while dragging; dropEvent then takes the first one and ignores it unless
    // it is a local file.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CTramvueDlg::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty() || !urls.front().isLocalFile())
        return;
    activateWindow();
    OnDrop(LocalPathOfUrl(urls.front()));
}

void CTramvueDlg::OnDrop(const std::string& dropped)
{
    if (IsFolder(dropped)) {
        // The settings get the name with its slash, the form OpenFile saves too, while OpenPath
        // gets the path as dropped.
        RememberLastFolder(EnsureTrailingSlash(dropped));
        OpenPath(dropped, true);
    } else {
        OpenFile(dropped);
    }
}

// Searching

bool CTramvueDlg::OpenPath(const std::string& folder, bool searchDays)
{
    // Comes before the path is checked, so a bad folder also ends the running search, pass and
    // play.
    StopSearch();
    // The folder's bytes, as given: a path that is not UTF-8 names no file as a QString.
    if (folder.empty() || !FileExists(folder)) {
        // What was stopped above says nothing more: nothing is loading now.
        files_->EnableSearch(true);
        loading_->Hide();
        return false;
    }
    // Search stays disabled and the popup stays up past this method: OnPreviewDone undoes both, or
    // StartAllPreview when no pass starts.
    files_->EnableSearch(false);
    loading_->Show();
    video_->StopPlay();
    return search_.Start(folder, searchDays);
}

void CTramvueDlg::OpenFile(const std::string& path)
{
    if (path.empty())
        return;
    PluginName name{};
    // The length is tested first, so the engine is not handed a path longer than kMaxEnginePath.
    if (path.size() > CFolderSearch::kMaxEnginePath || AVPLAY_CheckFileName(path.c_str(), &name) != RESULT_OK) {
        ShowMessageBoxText(10501, MB_OK, this);
        return;
    }
    // A bare file name lies in the current folder.
    const size_t slash = path.rfind('/');
    // "/card/day/a.avi" gives "/card/day/": the slash is kept, which also makes "/a.avi" give "/"
    // and not an empty name.
    const std::string folder = slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
    RememberLastFolder(folder);
    OpenPath(folder, true);
    // Only noted here: OnPreviewDone takes it and starts play once the folder's pass is over.
    fileToPlay_ = path;
}

void CTramvueDlg::StopSearch()
{
    search_.Stop();
    StopAllPreview();
}

void CTramvueDlg::OnEventsReady(WPARAM id)
{
    // A message of an earlier search may still be queued when the next one starts; its id no
    // longer matches.
    if (!search_.IsCurrent(id))
        return;
    files_->SetAlarmTypes(search_.CopyEventNames());
}

void CTramvueDlg::OnSearchDone(WPARAM id)
{
    if (!search_.IsCurrent(id))
        return;
    // What the worker found reaches the views here, on the interface thread.
    video_->SetPluginName(search_.GetPluginName());
    // Both views get the plugin name before StartAllPreview below hands them a new list.
    filePanel_->GetPreviewPage()->SetPluginName(search_.GetPluginName());
    files_->SetFileList(search_.CopyFileRecords());
    StartAllPreview(true);
}

void CTramvueDlg::OnDaysReady(WPARAM id)
{
    if (!search_.IsCurrent(id))
        return;
    std::vector<DayRecord> days;
    std::vector<FileRecord> records;
    std::vector<EventRecord> events;
    {
        // One lock covers the three copies, so days, files and events come from the same state of
        // the search. It is released before the views are filled, so the worker does not wait for
        // them.
        CScopedLock lock(search_.GetLock());
        days = search_.DayRecords();
        records = search_.FileRecords();
        events = search_.EventRecords();
    }
    files_->SetDays(days, records);
    telemetry_->SetEvents(events);
    telemetry_->SetIoNames(search_.GetIoNames());
    // A row for every channel of the card, whichever of its groups holds it.
    if (!records.empty())
        files_->InitChannelRows(CWndChannelRecord::ChannelRowsFor(records));
}

void CTramvueDlg::OnDaySelected(WPARAM which)
{
    if (which != CALENDAR_DAY_PICKED)
        return;
    int year = 0, month = 0, day = 0;
    if (!files_->GetSelectedDate(year, month, day))
        return;
    std::string folder;
    // Walks a copy, so the lock is not held through the loop. A date without a record leaves the
    // folder empty and nothing is opened.
    for (const DayRecord& record : search_.CopyDayRecords()) {
        if (record.year == year && record.month == month && record.day == day) {
            // The path is a fixed array that may be full without a terminating zero, so its length
            // is bounded by the array's size.
            folder.assign(record.path, strnlen(record.path, sizeof(record.path)));
            break;
        }
    }
    // False leaves out the search for days: the picked day comes from the list already shown.
    if (!folder.empty())
        OpenPath(folder, false);
}

// Play list and preview pass

void CTramvueDlg::StartAllPreview(bool all)
{
    // Shown before the old pass is stopped and the list filtered; each way out below either starts
    // a pass or hides it again.
    loading_->Show();
    StopAllPreview();
    std::vector<FileRecord> list;
    if (all) {
        list = search_.CopyFileRecords();
    } else {
        SYSTEMTIME dayStart{}, dayEnd{};
        const bool byDay = files_->GetSelectedDay(dayStart, dayEnd);
        // The filter reads the file and event records in place, so the lock is held until it has
        // finished. Without a selected day both time bounds are null.
        CScopedLock lock(search_.GetLock());
        FilterFileRecords(search_.FileRecords(), list, byDay ? &dayStart : nullptr, byDay ? &dayEnd : nullptr,
                          search_.EventRecords(), files_->GetAlarmTypeFilter(), files_->GetHourFilter());
    }
    video_->SetPlayList(list);
    // From here on the video area's own list is used: the file views keep a pointer to it, and the
    // local list ends with this method.
    std::vector<FileRecord>* playList = video_->GetPlayList();
    files_->SetPlayList(playList);
    if (!playList->empty())
        videoPanel_->ClearPicker();
    if (!playList->empty() && preview_.Start(*playList, search_.GetPluginName()))
        return;
    // Reached when the list is empty or the pass did not start. No OnPreviewDone will follow, so
    // loading has to end here.
    files_->EnableSearch(true);
    loading_->Hide();
}

// Stops play as well as the picture loading, so a new filter or search also ends the recording on
// screen.
void CTramvueDlg::StopAllPreview()
{
    preview_.Stop();
    video_->StopPlay();
    filePanel_->GetPreviewPage()->StopLoading();
    filePanel_->GetChannelTimeline()->Stop();
    videoPanel_->StopPickerFill();
}

void CTramvueDlg::OnPreviewDone(WPARAM pass)
{
    if (!preview_.IsCurrent(pass))
        return;
    std::vector<FileRecord>& playList = *video_->GetPlayList();
    for (const auto& [index, picture] : preview_.TakePictures()) {
        // The pass names recordings by their position in the list; a position outside the present
        // list is skipped.
        if (index < 0 || size_t(index) >= playList.size())
            continue;
        char* target = playList[size_t(index)].previewPath;
        // The zero fill and the byte held back keep the path terminated: at most MAX_PATH_LEN - 1
        // bytes are copied, and a longer path is cut.
        std::memset(target, 0, MAX_PATH_LEN);
        std::memcpy(target, picture.data(), std::min(picture.size(), size_t(MAX_PATH_LEN - 1)));
    }
    // A stopped pass still hands over the pictures it finished, but the timeline and the picker
    // are not filled from it.
    if (!preview_.WasStopped()) {
        CWndChannelRecord* timeline = filePanel_->GetChannelTimeline();
        timeline->LoadSegments();
        PostMessage(filePanel_, WM_PANEL_REPAINT);
        videoPanel_->FillPicker();
    }
    // Loading ends before the waiting file opens: opening it may ask for
    // its password.
    files_->EnableSearch(true);
    loading_->Hide();
    if (!fileToPlay_.empty()) {
        // Emptied before play starts: PlayFile may wait for a password, and a pass that ends
        // meanwhile must not open the same file again.
        const std::string file = std::exchange(fileToPlay_, std::string());
        video_->PlayFile(file);
        top_->OnVideoTab();
    }
}

// Side data

void CTramvueDlg::BFrameCallBack(int channel, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh,
                                 void* user)
{
    // The channel is not looked at: a group's channels carry the one
    // vehicle's readings, the engine hands on each time's reading once, from
    // whichever channel meets it first, and the views follow the time of the
    // picture on screen. Keeping one channel's would lose the times another
    // channel handed on.
    const int64_t frameTime = int64_t((uint64_t(timeHigh) << 32) | timeLow);
    // Runs on an engine thread, so it posts the record and touches no widget; user is the window
    // itself, from GetSideDataUser. The two halves form one 64-bit time in microseconds: high 1
    // and low 5 give 4294967301.
    PostSideData(static_cast<CTramvueDlg*>(user), data, length, frameTime);
}

void CTramvueDlg::OnGpsData(const GpsRecord& gps, int64_t frameTime)
{
    // A speed that cannot be is no sample: the curve and the map's label
    // keep the last real one (the report passes over it).
    if (GpsSpeedPossible(gps.speed, gps.speedUnit)) {
        telemetry_->AddSpeedSample(frameTime, gps.speed, gps.speedUnit);
        lastSpeed_ = gps.speed;
        lastSpeedUnit_ = gps.speedUnit;
    }
    // Every sample, not only the map's: a report shows the one of its picture.
    QString longitude, latitude;
    const bool fix = CGPSTool::FormatCoordinates(gps, longitude, latitude);
    // Without a fix the reading is still stored, with both texts empty, so none of them can pass
    // for a position.
    if (!fix)
        longitude = latitude = QString();
    video_->AddGpsReading(frameTime, gps, longitude, latitude);
    // While paused, what arrives belongs to the pictures up to the one on
    // screen (after a seek, from the key frame on): the vehicle stands at that one's.
    const bool paused = video_->IsPaused();
    if (paused && ShowVehicleAtPicture())
        return;
    // Only a fix moves the vehicle; the others leave it where it was.
    if (!fix)
        return;
    // While paused the interval is 0, so the sample is not made to wait for the car timeout.
    const int interval = paused ? 0 : CSetting::GetInstance()->GetCarTimeout();
    const uint32_t now = GetTickCount();
    if (mapPace_.Offer(gps, frameTime, now, interval)) {
        // This sample moves the vehicle now, so the wait for an earlier held one is over.
        mapPaceTimer_.stop();
        UpdateMap(gps, frameTime);
    } else if (!mapPaceTimer_.isActive()) {
        // Started only when it is not running. Restarting it on each sample would let a steady
        // stream push the move back again and again.
        mapPaceTimer_.start(mapPace_.HeldDueInMs(now, interval));
    }
}

void CTramvueDlg::OnMapPaceTimer()
{
    // With no sample held, the timer's end changes nothing.
    if (const std::optional<CMapPace::Sample> held = mapPace_.TakeHeld(GetTickCount()))
        UpdateMap(held->gps, held->frameTime);
}

void CTramvueDlg::PlayPaused()
{
    if (ShowVehicleAtPicture())
        return;
    // No picture on screen: the newest sample stands for it.
    mapPaceTimer_.stop();
    // Takes the newest sample even if its interval is not up, since no later one may come while
    // play is paused.
    if (const std::optional<CMapPace::Sample> newest = mapPace_.TakeNewest(GetTickCount()))
        UpdateMap(newest->gps, newest->frameTime);
}

bool CTramvueDlg::ShowVehicleAtPicture()
{
    GpsRecord gps{};
    int64_t picture = 0;
    const bool known = video_->GpsAtShownPicture(gps, picture);
    // The time stays 0 when no picture is on screen, which tells the callers to fall back on the
    // samples themselves.
    if (picture == 0)
        return false;
    // Nothing held back from play moves the vehicle away from the picture;
    // play goes on from the next sample.
    RestartMapPace();
    // A picture without a sample leaves the vehicle where it is. The result is still true, so that
    // PlayPaused does not move it to a newer sample that the picture has not reached.
    if (known)
        UpdateMap(gps, picture);
    return true;
}

void CTramvueDlg::RestartMapPace()
{
    // The held sample and its timer are dropped together, so neither outlives a seek or a change
    // of file.
    mapPace_.Restart();
    mapPaceTimer_.stop();
}

void CTramvueDlg::ResetMapTrack()
{
    // Nothing on the map is of the new position yet: the vehicle and its
    // popup come back with the first sample from there, never stay where the
    // picture no longer is.
    map_.ResetTrack();
    map_.DeleteVehicle(0);
    RestartMapPace();
}

void CTramvueDlg::OnStatusData(const StatusRecord& status, int64_t frameTime)
{
    // Copied because the message's record does not last: UpdateVehicleOnMap passes this status to
    // the popup when a later GPS sample arrives.
    lastStatus_ = status;
    video_->ShowIoAlarmOSD(status);
    video_->ShowAccOSD(status);
    telemetry_->AddIoSample(frameTime, status.bytes[7], 0);
}

void CTramvueDlg::OnSensorData(const SensorRecord& sensor, int64_t frameTime)
{
    telemetry_->AddSensorSample(frameTime, sensor);
}

void CTramvueDlg::SetPlayFileInfo(const FileInfo& info)
{
    // Play may start while the file panel is in front, for example by a double click in the list;
    // the video tab then comes forward.
    if (!GetVideoPanelWidget()->isVisible())
        top_->OnVideoTab();
    // A sample held from the previous file must not move the vehicle in this one.
    RestartMapPace();
    telemetry_->SetPlayFileInfo(info);
}

void CTramvueDlg::ClearPlayViews()
{
    // Done before the vehicle is deleted; a sample still held could otherwise bring it back when
    // the timer ends.
    RestartMapPace();
    map_.DeleteVehicle(0);
    map_.DeleteTrack(0);
    telemetry_->ClearPlayViews();
    video_->ResetPanes();
}
