// The whole program on generated cards: started with a recording file on its
// command line it logs in like a user and plays that file's group in its
// window; a playing group moves the vehicle along the recorded track and
// draws the speed curve; the calendar, the filter and the channel timeline
// drive the play list. Runs offscreen and on a virtual X server (scripts/xvfb.sh) with -platform xcb.
#include "TestFolders.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QTest>
#include <cstring>
#include <set>
#include "AVPlay.h"
#include "DlgCurve.h"
#include "DlgLogin.h"
#include "DlgMsgTip.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "FixtureTestSupport.h"
#include "GMap.h"
#include "GPSTool.h"
#include "IniFile.h"
#include "Language.h"
#include "MainWindow.h"
#include "MessageEvent.h"
#include "PathUtil.h"
#include "ScreenShot.h"
#include "Setting.h"
#include "TimeUtil.h"
#include "TramvueApp.h"
#include "UIStyle.h"
#include "FixtureVehicle.h"

namespace {

constexpr int64_t kFrameUs = 40000;     // the fixture clip's 25 pictures a second

// What the program asked the map component to show: every vehicle position
// and every track point, in order. The component's own functions do the rest.
struct MapCalls {
    // Static, because the map's function table holds plain function pointers that carry no object.
    // The values therefore last from one test to the next until a test clears them.
    static inline std::vector<std::pair<std::string, std::string>> vehicle;
    static inline int trackPoints = 0;
    // Notes the position, then calls the component's own table. Going through the installed table
    // instead would lead straight back here.
    static int UpdateVehicle(int map, int id, const char* lon, const char* lat, int direction, int flags,
                             const char* label, const char* label2, const char* info)
    {
        vehicle.emplace_back(lon, lat);
        return CGMap::GetCartenzaFunctions().UpdateVehicle(map, id, lon, lat, direction, flags, label, label2, info);
    }
    static int PushPoint(int track, const char* lon, const char* lat)
    {
        ++trackPoints;
        return CGMap::GetCartenzaFunctions().TKPushPoint(track, lon, lat);
    }
};

// Side data as the main window receives it, checked against the fixture's
// values at the frame the time names.
class SideDataWatch : public QObject {
public:
    // Zero means not known yet: the filter then counts and checks nothing. A test sets it once the
    // group is open.
    int64_t firstFrameTime = 0;
    int gps = 0, sensors = 0, statuses = 0, wrong = 0;
    // Returns false on every path, so the window still receives each message and the program
    // behaves as if nobody watched.
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != CMessageEvent::EventType() || firstFrameTime == 0)
            return false;
        const auto* message = static_cast<CMessageEvent*>(event);
        // The distance from the first frame in pictures: 120000 microseconds later is picture 3.
        // The fixture functions take this index.
        const int64_t index = (message->FrameTime() - firstFrameTime) / kFrameUs;
        switch (message->Message()) {
        case WM_GPS_DATA: {
            GpsRecord record;
            // Copied into a typed record, so the alignment of the event's bytes does not matter.
            std::memcpy(&record, message->Record(), sizeof(record));
            const FixtureGps g = FixtureGpsAt(index);
            ++gps;
            // The record carries the speed in hundredths, so a fixture speed of 50 arrives as
            // 5000. A record without a valid fix is counted but its values are not compared.
            if (g.valid && (record.speed != g.speed * 100 || record.longitude != g.longitude ||
                            record.latitude != g.latitude))
                ++wrong;
            break;
        }
        case WM_SENSOR_DATA: {
            SensorRecord record;
            std::memcpy(&record, message->Record(), sizeof(record));
            int16_t s[4];
            FixtureSensorAt(index, s);
            ++sensors;
            if (record.x != s[0] || record.y != s[1] || record.z != s[2] || record.scale != s[3])
                ++wrong;
            break;
        }
        case WM_STATUS_DATA: {
            StatusRecord record;
            std::memcpy(&record, message->Record(), sizeof(record));
            ++statuses;
            // Byte 7 carries the inputs and byte 0 the ignition as 1 or 0; the other bytes are not
            // compared.
            if (record.bytes[7] != FixtureInputsAt(index) || record.bytes[0] != (FixtureIgnitionAt(index) ? 1 : 0))
                ++wrong;
            break;
        }
        default:
            break;
        }
        return false;
    }
};

// Counts the day picks on their way to the window without holding them back, so a test can tell a
// click that asked for a search from one that was ignored.
class DaySelectedCounter : public QObject {
public:
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == CMessageEvent::EventType() &&
            static_cast<CMessageEvent*>(event)->Message() == WM_DAY_SELECTED)
            ++count;
        return false;
    }
};

// Gives up after 20 seconds without failing; a load that never ended shows in the caller's next
// checks. The last round of events delivers what the end of the load posted.
void WaitUntilLoaded(CTramvueDlg& main)
{
    (void)QTest::qWaitFor([&] { return !main.IsLoading(); }, 20000);
    QCoreApplication::processEvents();
}

// Processes events until the area has played at least ms of its group.
bool PlayUntil(CDlgVideo* area, int ms)
{
    // Waits between rounds of events rather than spinning: a spinning wait
    // takes a processor from the player it waits for.
    return QTest::qWaitFor([&] { return area->IsOpen() && area->GetPlayTime() >= ms; }, 15000);
}

// In the coordinates of the main window, because the pictures compared are grabs of that whole
// window.
QRect PaneRect(QWidget* main, CDlgVideo* area, int pane)
{
    CWndVideo* video = area->GetPane(pane);
    return QRect(video->mapTo(main, QPoint(0, 0)), video->size());
}

// Pixels that differ by more than a little in any colour.
int ChangedPixels(const QImage& a, const QImage& b, const QRect& r)
{
    // Looks at every second pixel in both directions, about a quarter of the area, which is why
    // callers measure against half the width times half the height. The three colour differences
    // are added and must exceed 24: 8 + 8 + 8 does not count. The rectangle must lie inside both
    // pictures.
    int changed = 0;
    for (int y = r.top(); y <= r.bottom(); y += 2)
        for (int x = r.left(); x <= r.right(); x += 2) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q)) > 24)
                ++changed;
        }
    return changed;
}

// A pane has moved when more than a fiftieth of its sampled pixels changed. At 200 by 100 that is
// 5000 samples and a limit of 100, so 101 changes pass. An empty rectangle counts as still, since
// zero is not above zero.
bool AllPanesMoved(const QImage& a, const QImage& b, const QRect (&panes)[4])
{
    for (const QRect& pane : panes)
        if (ChangedPixels(a, b, pane) <= (pane.width() / 2) * (pane.height() / 2) / 50)
            return false;
    return true;
}

// Samples every fourth pixel each way. A flat or plainly drawn pane yields few colours and a video
// picture many, so the count tells whether a picture is on show.
int DistinctColours(const QImage& image, const QRect& r)
{
    std::set<QRgb> colours;
    for (int y = r.top(); y <= r.bottom(); y += 4)
        for (int x = r.left(); x <= r.right(); x += 4)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

}  // namespace

// Qt Test runs the test slots in the order of declaration, with initTestCase once at the start,
// init before each test and cleanupTestCase at the end. Moving a declaration therefore changes the
// order of the run.
class ProgramPlayTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void playingMovesTheVehicleAlongTheTrackAndDrawsTheSpeed();
    void calendarFilterAndTimelineDriveThePlayList();
    // Last: the program releases the engine and the map component when it ends.
    void programPlaysTheFileNamedOnItsCommandLine();

private:
    // The folder strings end in a slash, and file names are appended to them directly.
    std::string bin_;
    std::string scratch_;
    std::string card_;
    // A member and not a local, because the map is given its address and uses it until
    // cleanupTestCase takes it back.
    MapFunctions recording_{};
};

void ProgramPlayTest::initTestCase()
{
    // An array and not a literal, because mkdtemp writes the name it chose into it.
    char pattern[] = "/tmp/tramvue-play-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = std::string(pattern) + "/";
    PointProgramAt(scratch_);
    bin_ = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin_);
    card_ = scratch_ + "card/";
    // Six seconds at 25 pictures a second make 150 pictures a recording. The track that the
    // playing test rebuilds depends on this length, and the calendar test on the two days.
    const ProgramResult made = RunProgram(
        {bin_ + "fixturegen", "cobalt", "--out", card_, "--days", "2", "--channels", "4", "--seconds", "6"});
    QCOMPARE(made.status, 0);
    // Starts from a full copy, so all entries but the two replaced ones still go straight to the
    // component.
    recording_ = CGMap::GetCartenzaFunctions();
    recording_.UpdateVehicle = &MapCalls::UpdateVehicle;
    recording_.TKPushPoint = &MapCalls::PushPoint;
    // Installed before Initialize, so the map works with the recording table from its start.
    CGMap::SetMapFunctions(&recording_);
    AVPLAY_Initialize();
    CGMap::Initialize();
}

// Gives each test freshly loaded settings, so that nothing set in one test reaches the next. The
// folders come first, since the path of the settings file is needed below.
void ProgramPlayTest::init()
{
    CSetting::ReleaseInstance();
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin_ + "Tramvue", bin_, scratch_ + "config/tramvue/");
    setting->Load({bin_ + "Tramvue"});
    // Every GPS sample moves the vehicle, and the track is drawn.
    IniWriteInt(setting->GetIniPath(), "MAP", "CARTIMEOUT", 0);
    setting->SetMapSettings(0, 1, 0);
    // The timeout was written straight to the file, past the settings object, so a second load is
    // needed to pick it up.
    setting->Load({bin_ + "Tramvue"});
}

void ProgramPlayTest::cleanupTestCase()
{
    // The map is closed while the recording table is still installed; only then is the table
    // withdrawn. The scratch folder goes last, after the objects that work in it.
    CGMap::UnInitialize();
    CGMap::SetMapFunctions(nullptr);
    AVPLAY_UnInitialize();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

// InitInstance runs the whole session and returns only when the window has closed. All the acting
// is therefore done by a timer that ticks inside the program's own event loops; the checks follow
// afterwards on what the ticks left behind.
void ProgramPlayTest::programPlaysTheFileNamedOnItsCommandLine()
{
    int64_t total = 0;
    std::vector<FolderFileEntry> entries;
    ListFolderFiles(card_ + "2023-01-15/", entries, total);
    std::string file;
    // Both parts must occur in the name; if several files match, the last one listed is used. A
    // listed path may be absolute or relative to the day folder, and the program is given a full
    // one.
    for (const FolderFileEntry& entry : entries)
        if (entry.path.find("-101500-") != std::string::npos && entry.path.find("-10100P") != std::string::npos)
            file = entry.path.front() == '/' ? entry.path : card_ + "2023-01-15/" + entry.path;
    QVERIFY2(!file.empty(), "no recording of the first group");
    // Drops the settings that init loaded. The program starts on a new object that knows its
    // folders but has loaded nothing yet.
    CSetting::ReleaseInstance();
    CSetting::GetInstance()->SetFolders(bin_ + "Tramvue", bin_, scratch_ + "config/tramvue/");

    QStringList seen;
    QImage first, second;
    QRect panes[4];
    // The timer ticks every 10 ms, so the login dialog may be seen several times before Return
    // takes effect. This keeps it to a single key press.
    bool pressPending = false;
    int stage = 0;
    QElapsedTimer sinceFirst;
    QTimer driver;
    // Each tick handles one window at most. Message boxes come first, because a modal box keeps
    // input from the windows behind it; after closing one the tick returns instead of going on
    // through a list of windows that may have changed.
    connect(&driver, &QTimer::timeout, this, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CDlgMsgTip*>(widget);
            if (box && box->isVisible()) {
                box->accept();
                return;
            }
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* login = qobject_cast<CDlgLogin*>(widget)) {
                if (seen.isEmpty())
                    seen << "login";
                login->GetUserCombo()->setEditText("admin");
                login->GetPasswordEdit()->setText(QString::fromStdString(CSetting::GetInstance()->GetAdminPassword()));
                if (!pressPending) {
                    pressPending = true;
                    // Pressed from an event of its own, so the tick has returned before the login
                    // goes on. The dialog is the context object: if it is gone by then, the press
                    // is dropped.
                    QTimer::singleShot(0, login, [login] { QTest::keyClick(login->GetPasswordEdit(), Qt::Key_Return); });
                }
                return;
            }
            auto* main = qobject_cast<CTramvueDlg*>(widget);
            if (!main)
                continue;
            // Added only after the login was noted. A main window that showed without a login
            // leaves the list short, and the comparison at the end fails.
            if (seen.size() == 1)
                seen << "main";
            CDlgVideo* area = main->GetVideoArea();
            // Stage 0 waits for playing pictures, 1 for time to pass, 3 is a pause between tries
            // that no branch acts on, and 2 is the end.
            if (stage == 0 && area->IsOpen() && area->GetPlayTime() >= 800) {
                // Measured once and used for both grabs, so the layout must not change between
                // them.
                for (int i = 0; i < 4; ++i)
                    panes[i] = PaneRect(main, area, i);
                first = GrabWindowImage(main);
                sinceFirst.start();
                stage = 1;
            } else if (stage == 1 && sinceFirst.elapsed() >= 1000) {
                // A second later; a slow (sanitizer) build gets a few more
                // tries at half-second steps before the panes count as still.
                second = GrabWindowImage(main);
                // Gives up trying after 4 seconds but still ends the session; the checks after the
                // loop then say which pane stood still.
                if (AllPanesMoved(first, second, panes) || sinceFirst.elapsed() >= 4000) {
                    stage = 2;
                    // Closing the window is what lets InitInstance return, so this has to happen
                    // also when the panes did not move.
                    QTimer::singleShot(0, main, &QWidget::close);
                } else {
                    stage = 3;
                    QTimer::singleShot(500, main, [&stage] { stage = 1; });
                }
            }
            return;
        }
    });
    // Started before InitInstance, which blocks; nothing could answer the login otherwise.
    driver.start(10);
    CTramvueApp program;
    // False is the expected result of a session that ran and was closed.
    QVERIFY(!program.InitInstance({bin_ + "Tramvue", file}));
    driver.stop();
    QCOMPARE(seen, (QStringList{"login", "main"}));
    QCOMPARE(stage, 2);
    const QString a = SaveImage(first, "playing-first");
    const QString b = SaveImage(second, "playing-second");
    QVERIFY(!a.isEmpty() && !b.isEmpty());
    for (int i = 0; i < 4; ++i) {
        QVERIFY2(!panes[i].isEmpty(), qPrintable(QString("pane %1 has no size").arg(i)));
        // The same limit as in AllPanesMoved, taken pane by pane so that a failure names the pane.
        const int area = (panes[i].width() / 2) * (panes[i].height() / 2);
        QVERIFY2(DistinctColours(first, panes[i]) > 20, qPrintable(QString("pane %1 shows no picture").arg(i)));
        QVERIFY2(ChangedPixels(first, second, panes[i]) > area / 50,
                 qPrintable(QString("pane %1 did not move").arg(i)));
    }
}

void ProgramPlayTest::playingMovesTheVehicleAlongTheTrackAndDrawsTheSpeed()
{
    // Clears what other tests may have left in the static record.
    MapCalls::vehicle.clear();
    MapCalls::trackPoints = 0;
    CTramvueDlg main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(main.GetMap()->IsMapCreated());
    QVERIFY(main.OpenPath(card_, true));
    WaitUntilLoaded(main);
    CDlgVideo* area = main.GetVideoArea();
    QVERIFY(!area->GetPlayList()->empty());
    CDlgCurve* curves = main.GetVideoPanel()->GetCurvePanel();
    SideDataWatch watch;
    // Installed before playing starts, so no GPS record can reach the curve unseen; the count is
    // compared with the curve's points further down.
    main.installEventFilter(&watch);

    QVERIFY(area->PlayIndex(0));
    FileInfo info{};
    area->GetFileInfo(info);
    // Known only once the group is open. From here on the watch checks what it sees.
    watch.firstFrameTime = info.firstFrameTime;
    const QImage mapBefore = main.GetMap()->RenderImage();
    // GPS fixes lie ten pictures, or 0.4 seconds, apart, so three seconds bring about seven. The
    // lower bounds below leave room for a late start.
    QVERIFY(PlayUntil(area, 3000));
    QCoreApplication::processEvents();
    // From here to the comparison with the curve no events should be processed: the group plays
    // on, and the curve would gain points that the watch did not count.
    main.removeEventFilter(&watch);

    // Side data reached the window with the recorded values.
    QVERIFY(watch.gps >= 5 && watch.sensors >= 50 && watch.statuses >= 50);
    QCOMPARE(watch.wrong, 0);

    // Every vehicle position is one of the recorded fixes, and it moved.
    std::set<std::pair<std::string, std::string>> track;
    // Rebuilds the track from the fixture, one fix for every tenth of the 150 pictures. The
    // program's own formatter makes the strings, so they can be compared exactly with what the map
    // was given.
    for (int64_t i = 0; i < 6 * 25; i += 10) {
        const FixtureGps g = FixtureGpsAt(i);
        GpsRecord record{};
        record.valid = g.valid;
        record.longitude = g.longitude;
        record.latitude = g.latitude;
        QString lon, lat;
        if (CGPSTool::FormatCoordinates(record, lon, lat))
            track.emplace(lon.toStdString(), lat.toStdString());
    }
    QVERIFY(MapCalls::vehicle.size() >= 3);
    std::set<std::pair<std::string, std::string>> visited;
    for (const auto& position : MapCalls::vehicle) {
        QVERIFY2(track.count(position), (position.first + " " + position.second).c_str());
        // A set, so a vehicle that is updated often but stands still does not reach the three
        // places asked for.
        visited.insert(position);
    }
    QVERIFY(visited.size() >= 3);
    QVERIFY(MapCalls::trackPoints >= 3);
    const QImage mapAfter = main.GetMap()->RenderImage();
    // The comparison reads both pictures through one rectangle, so the sizes must agree first.
    QCOMPARE(mapAfter.size(), mapBefore.size());
    QVERIFY(ChangedPixels(mapBefore, mapAfter, mapAfter.rect()) > 20);

    // The speed curve has its points and draws them.
    curves->ShowCurve(CDlgCurve::kSpeedView);
    QCOMPARE(curves->GetSpeedView()->GetCurve().GetPoints().size(), size_t(watch.gps));
    // The fixture's speeds are whole numbers times 100, so a remainder would mean a value from
    // elsewhere.
    QCOMPARE(main.GetLastSpeed() % 100, 0);
    const QImage speed = curves->GetSpeedView()->grab().toImage();
    // The emptied view serves as background: what differs from it is the drawn curve. It also
    // removes the points, which is why samples are added again before the seek.
    curves->GetSpeedView()->Clear();
    const QImage empty = curves->GetSpeedView()->grab().toImage();
    QVERIFY(ChangedPixels(speed, empty, speed.rect()) > 10);
    SaveImage(speed, "speed-curve");
    QVERIFY(!SaveScreenShot(&main, "main-window-playing").isEmpty());

    // A seek back to the start drops the speed points after it and starts a new track.
    for (int64_t i = 0; i < 3 * 25; i += 10)
        curves->GetSpeedView()->AddSample(info.firstFrameTime + i * kFrameUs, 50);
    // The eight samples just added reach 2.8 seconds into the group, so there are points for the
    // seek to drop.
    const int pushedBefore = MapCalls::trackPoints;
    area->GetCtrlBar()->GetSeekBar()->SetPos(0);
    // Calls the handler for a released seek bar directly, after setting the position that a drag
    // would have left.
    area->OnProgressReleased(CDlgCtrlBar::kSeekBarId, 0);
    // The curve's x is the second of the day: a start at 10:15:00 gives 36900. Points within that
    // second may stay, later ones must be gone.
    const int startSecond = info.start.wHour * 3600 + info.start.wMinute * 60 + info.start.wSecond;
    const std::vector<CurvePoint> kept = curves->GetSpeedView()->GetCurve().GetPoints();
    // An empty list would pass the loop below without checking anything.
    QVERIFY(!kept.empty());
    for (const CurvePoint& point : kept)
        QVERIFY(point.x <= startSecond);
    QVERIFY(PlayUntil(area, 1000));
    QVERIFY(MapCalls::trackPoints > pushedBefore);
    area->StopPlay();
    QVERIFY(MapCalls::vehicle.size() >= 3);
}

void ProgramPlayTest::calendarFilterAndTimelineDriveThePlayList()
{
    CTramvueDlg main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(main.OpenPath(card_, true));
    WaitUntilLoaded(main);
    CDlgPanelFile* files = main.GetFilePanel();
    CWndCalendar* calendar = files->GetCalendar();
    CDlgVideo* area = main.GetVideoArea();
    // The size check guards the fixed indexes 0 and 1 used for days and cells below.
    const std::vector<DayRecord> days = main.GetSearch().CopyDayRecords();
    QCOMPARE(days.size(), size_t(2));
    main.ShowPanel(0);
    QCoreApplication::processEvents();

    // A click on the second day searches that day folder once; a second
    // click on the same day, and any click while loading, search nothing.
    DaySelectedCounter picks;
    main.installEventFilter(&picks);
    // The cell comes from the calendar's own layout, so the click follows it if the layout
    // changes.
    const ViewRect cell = calendar->GetDays().DayRects().at(1);
    const QPoint centre((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    QTest::mouseClick(calendar, Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
    QCOMPARE(picks.count, 1);
    QVERIFY(main.IsLoading());
    // rfind from position 0 finds the path only at the very start, so this asks whether the search
    // folder begins with the day's path.
    QCOMPARE(main.GetSearch().GetFolder().rfind(days[1].path, 0), size_t(0));
    QVERIFY(!main.GetSearch().IsSearchDays());
    // Clicked while the first search is still running, so it must be ignored.
    const ViewRect other = calendar->GetDays().DayRects().at(0);
    QTest::mouseClick(calendar, Qt::LeftButton, {}, QPoint((other.left + other.right) / 2, (other.top + other.bottom) / 2));
    WaitUntilLoaded(main);
    QTest::mouseClick(calendar, Qt::LeftButton, {}, centre);
    QCoreApplication::processEvents();
    // Still one: this covers both the click during loading and the repeated click on the chosen
    // day.
    QCOMPARE(picks.count, 1);
    main.removeEventFilter(&picks);
    // A copy, since the searches that follow replace the play list while the test still needs this
    // one to compare with.
    std::vector<FileRecord> dayList = *area->GetPlayList();
    QVERIFY(dayList.size() >= 2);
    for (const FileRecord& record : dayList)
        QVERIFY(QString(record.paths[0]).startsWith(QString(days[1].path)));

    // The filter: the groups' hour passes, another hour leaves nothing; the
    // timeline and the picker follow the new play list.
    CDlgFileType* filter = files->GetFilterPanel();
    // One button covers two hours and slots count from 1: hour 10 gives 10 / 2 + 1 = slot 6, the
    // sixth button.
    const int slot = dayList.front().start.wHour / 2 + 1;
    filter->OnHourButton(CDlgFileType::kFirstHourId + slot - 1);
    filter->OnQuery();
    QCoreApplication::processEvents();
    WaitUntilLoaded(main);
    QCOMPARE(area->GetPlayList()->size(), dayList.size());
    QCOMPARE(main.GetVideoPanel()->GetPicker()->GetPicker()->GetCount(), int(dayList.size()));
    CDlgPreview* page = files->GetPreviewPage();
    QCOMPARE(page->GetCounterText(CDlgPreview::IDC_GROUP_COUNT), QString::number(dayList.size()));
    // The preview pass captured the page's pictures into the play list.
    for (const FileRecord& record : *area->GetPlayList())
        QVERIFY(QFile::exists(QString::fromUtf8(record.previewPath)));
    // Kept so that the empty list below can be seen to have changed the cell's picture.
    const QString shownPicture = page->GetCell(0)->GetImage();
    QVERIFY(QFile::exists(shownPicture));
    QVERIFY(!files->GetChannelTimeline()->GetSummaryRow().IsEmpty());
    // Pressing the same button again switches that hour off. The next line chooses the slot after
    // it: slot 6 leads to button 7, and slot 12 wraps round to the first, so the groups' own hour
    // is never the one chosen.
    filter->OnHourButton(CDlgFileType::kFirstHourId + slot - 1);
    filter->OnHourButton(CDlgFileType::kFirstHourId + (slot % 12));
    filter->OnQuery();
    QCoreApplication::processEvents();
    WaitUntilLoaded(main);
    QVERIFY(area->GetPlayList()->empty());
    QVERIFY(filter->IsSearchEnabled());
    QVERIFY(page->GetCell(0)->GetImage() != shownPicture);
    // Taking all hours again must bring back the full day, which shows that filtering lost no
    // group for good.
    filter->OnHourButton(CDlgFileType::kAllHoursId);
    filter->OnQuery();
    QCoreApplication::processEvents();
    WaitUntilLoaded(main);
    QCOMPARE(area->GetPlayList()->size(), dayList.size());
    QVERIFY(!SaveScreenShot(files, "file-panel").isEmpty());

    // A double-click on the timeline at a group's second second plays that group there.
    const FileRecord& target = dayList.back();
    // One second into the last group, as a second of the day, which is the timeline's unit.
    const int second = target.start.wHour * 3600 + target.start.wMinute * 60 + target.start.wSecond + 1;
    files->GetChannelTimeline()->OnDoubleClickTime(second, QPoint());
    // With 0 ms this only waits for the group to be open, leaving the position for the check
    // below.
    QVERIFY(PlayUntil(area, 0));
    QCOMPARE(area->GetCurrentIndex(), int(dayList.size()) - 1);
    // A little under the second asked for, so that a seek landing slightly early still passes,
    // while a start from the beginning without a seek is caught.
    QVERIFY(area->GetPlayTime() >= 900);
    QTRY_VERIFY(main.GetVideoPanelWidget()->isVisible());

    // A picker activation and the preview page's open request play their group.
    PostMessage(&main, WM_PICKER_SELECT, 0);
    // The message before was posted and acts later, so the result is waited for. The next one is
    // sent and handled before the call returns, so its result can be compared at once.
    QTRY_COMPARE(area->GetCurrentIndex(), 0);
    SendMessage(&main, WM_PREVIEW_OPEN, PREVIEW_OPEN_INDEX, 1);
    QCOMPARE(area->GetCurrentIndex(), 1);
    QVERIFY(area->IsOpen());
    // Stops playing before the window goes out of scope.
    area->StopPlay();
}

// Supplies main with a QApplication and runs the slots above. The moc include that follows is
// needed because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(ProgramPlayTest)
#include "ProgramPlayTest.moc"
