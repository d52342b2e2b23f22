// What reaches the main window from outside while it runs, on the offscreen
// platform: the coming and going of mounted volumes (through the filter
// panel's watch, with a stand-in mount table), and the side data of a playing
// group as the windows show it: the report's vehicle, the map popup through
// seeks and rates, the speed curve of a recording in two units, and the
// timeline rows of a nine-channel card.
#include "TestFolders.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <cstring>
#include "AVPlay.h"
#include "DlgFileType.h"
#include "FakeMountSource.h"
#include "DlgPanelFile.h"
#include "DlgCurve.h"
#include "DlgPanelVideo.h"
#include "DlgVideo.h"
#include "WndFrame.h"
#include "FixtureTestSupport.h"
#include "FixtureVehicle.h"
#include "GPSTool.h"
#include "IniFile.h"
#include "Language.h"
#include "MainWindow.h"
#include "MapPopup.h"
#include "MapView.h"
#include "MessageEvent.h"
#include "MountWatcher.h"
#include "PathUtil.h"
#include "ReportPageReader.h"
#include "ScreenShot.h"
#include "Setting.h"
#include "StaticProgress.h"
#include "TimeUtil.h"
#include "UITool.h"
#include "WndChannelRecord.h"
#include "WndSpeedCurve.h"
#include "UIStyle.h"
#include "VideoAreaTestSupport.h"
#include "TramvueButton.h"

namespace {

constexpr int64_t kFrameUs = 40000;     // the fixture clip's 25 pictures a second
// The vehicle's texts of the card: plate, driver and company apart.
constexpr const char* kPlate = "PLATE-B12345";
constexpr const char* kDriver = "DRIVER-LI";
constexpr const char* kCompany = "FLEET-CO";

// Each GPS sample that reaches the window checks what the one before it left
// in the video area: the fixture's position at that frame, or nothing
// without a fix.
class CoordinateWatch : public QObject {
public:
    explicit CoordinateWatch(CDlgVideo* area) : area_(area) {}
    int64_t firstFrameTime = 0;
    int samples = 0, fixes = 0, wrong = 0;
    QString expectedLongitude, expectedLatitude;

    void CheckArea()
    {
        const auto& readings = area_->GetGpsReadings().All();
        if (readings.empty() || readings.back().longitude != expectedLongitude ||
            readings.back().latitude != expectedLatitude)
            ++wrong;
    }
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != CMessageEvent::EventType())
            return false;
        const auto* message = static_cast<CMessageEvent*>(event);
        if (message->Message() != WM_GPS_DATA || message->RecordSize() != sizeof(GpsRecord))
            return false;
        if (samples > 0)
            CheckArea();
        ++samples;
        const FixtureGps g = FixtureGpsAt((message->FrameTime() - firstFrameTime) / kFrameUs);
        GpsRecord record{};
        std::memcpy(&record, message->Record(), sizeof(record));
        if (g.valid && (record.longitude != g.longitude || record.latitude != g.latitude))
            ++wrong;
        expectedLongitude.clear();
        expectedLatitude.clear();
        if (CGPSTool::FormatCoordinates(record, expectedLongitude, expectedLatitude))
            ++fixes;
        else
            expectedLongitude = expectedLatitude = QString();
        return false;
    }

private:
    CDlgVideo* area_;
};

void WaitUntilLoaded(CTramvueDlg& main)
{
    (void)QTest::qWaitFor([&] { return !main.IsLoading(); }, 30000);
    QCoreApplication::processEvents();
}


// The GPS records that reach the main window, in order, with their frame times.
class GpsLog : public QObject {
public:
    std::vector<std::pair<int64_t, GpsRecord>> records;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != CMessageEvent::EventType())
            return false;
        const auto* message = static_cast<CMessageEvent*>(event);
        if (message->Message() == WM_GPS_DATA && message->RecordSize() == sizeof(GpsRecord)) {
            GpsRecord record{};
            std::memcpy(&record, message->Record(), sizeof(record));
            records.emplace_back(message->FrameTime(), record);
        }
        return false;
    }
};



// The time of the picture on show (not of the clock: a seek lands up to a
// key-frame distance from the time asked), as the popup writes it.
QString PictureTime(CDlgVideo* area)
{
    FileInfo info{};
    area->GetFileInfo(info);
    return FormatSystemTime(
        OffsetSystemTime(info.start, int((area->GetShownPictureTime() - info.firstFrameTime) / 1000000)));
}

// The picture on show's sample (its own, else the last one before it), and
// the last fix at or before it: where the vehicle was last seen.
struct PictureSample {
    bool known = false, fix = false;
    double longitude = 0, latitude = 0;     // of the last fix
};
PictureSample SampleOfPicture(CDlgVideo* area)
{
    PictureSample sample;
    const int64_t picture = area->GetShownPictureTime();
    const VehicleReading* own = area->GetGpsReadings().ReadingAt(picture);
    const VehicleReading* fix = area->GetGpsReadings().FixAt(picture);
    sample.known = fix != nullptr;
    sample.fix = own && !own->longitude.isEmpty();
    if (fix) {
        sample.longitude = fix->gps.longitude;
        sample.latitude = fix->gps.latitude;
    }
    return sample;
}

bool SamePlace(double lon1, double lat1, double lon2, double lat2)
{
    return std::abs(lon1 - lon2) < 1e-6 && std::abs(lat1 - lat2) < 1e-6;
}

QString PlaceText(double longitude, double latitude)
{
    return QStringLiteral("%1,%2").arg(longitude, 0, 'f', 6).arg(latitude, 0, 'f', 6);
}

// A click on the seek bar at a share of its width, as a user makes it.
void ClickSeekBar(CDlgVideo* area, double share)
{
    CStaticProgress* bar = area->GetCtrlBar()->GetSeekBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(int(bar->width() * share), bar->height() / 2));
    QCoreApplication::processEvents();
}

// The report of the playing group, asked for with the control bar's button,
// and the group's play time when the page came up.
ReportSeen OpenReport(CDlgVideo* area, int& playTime)
{
    playTime = -1;
    return ReadReportPage([area] { PostMessage(area, WM_CTRLBAR_COMMAND, WPARAM(CDlgCtrlBar::ID_REPORT), 0); },
                          [&] { playTime = area->GetPlayTime(); });
}

// The main window shown, with the card searched and its groups listed.
bool ShowWithCard(CTramvueDlg& main, const std::string& card)
{
    main.show();
    if (!QTest::qWaitForWindowExposed(&main) || !main.OpenPath(card + "/", true))
        return false;
    WaitUntilLoaded(main);
    return !main.GetVideoArea()->GetPlayList()->empty();
}

}  // namespace

class MainWindowFeedsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void aMountedCardAppearsAmongTheDrivesOnceAndIsSearched();
    void sideDataKeepsTheVehiclePositionForTheReport();
    void aDamagedFastSpeedStaysPositive();
    void readingsThatCannotBeAreNeitherDrawnNorChartedNorSaved();
    void aReportOpenedAsPlayStartsShowsTheSampleOfItsPicture();
    void aSampleHeldBackReachesTheMapWhenItsTimeIsUpOrPlayPauses();
    void theMapPopupFollowsThePictureThroughPausedSeeksAndFastPlay();
    void whilePausedTheVehicleStandsAtThePicturesOwnSample();
    void aSpeedCurveOfMixedUnitsHoldsOneUnit();
    void aNineChannelCardHasATimelineRowForEveryChannel();

private:
    std::string bin_;
    std::string scratch_;
    std::string card_;
    std::string ember_;
    std::string amberAsf_;
};

void MainWindowFeedsTest::initTestCase()
{
    char pattern[] = "/tmp/tramvue-feeds-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = std::string(pattern) + "/";
    const QString scratch = QString::fromStdString(scratch_);
    PointProgramAt(scratch_);
    bin_ = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin_);
    // A mount point carries no trailing slash.
    card_ = scratch_ + "media/card";
    const ProgramResult made =
        RunProgram({bin_ + "fixturegen", "cobalt", "--out", card_, "--days", "2", "--channels", "2", "--seconds", "6",
                    "--plate", kPlate, "--driver", kDriver, "--company", kCompany});
    QCOMPARE(made.status, 0);
    QVERIFY(QDir().mkpath(scratch + "media/empty"));
    // Nine channels, filed as the recorders file them: four to a group.
    ember_ = scratch_ + "media/ember";
    amberAsf_ = scratch_ + "media/amber-asf";
    for (const auto& [family, folder] : {std::pair{"ember", ember_}, std::pair{"amber-asf", amberAsf_}})
        QCOMPARE(RunProgram({bin_ + "fixturegen", family, "--out", folder, "--days", "1", "--channels", "9",
                             "--seconds", "20", "--plate", kPlate, "--driver", kDriver, "--company", kCompany})
                     .status,
                 0);
    AVPLAY_Initialize();
}

void MainWindowFeedsTest::init()
{
    CSetting::ReleaseInstance();
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin_ + "Tramvue", bin_, scratch_ + "config/tramvue/");
    setting->Load({bin_ + "Tramvue"});
}

void MainWindowFeedsTest::cleanupTestCase()
{
    AVPLAY_UnInitialize();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

void MainWindowFeedsTest::aMountedCardAppearsAmongTheDrivesOnceAndIsSearched()
{
    CTramvueDlg main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QCoreApplication::processEvents();
    CDlgFileType* filter = main.GetFilePanel()->GetFilterPanel();
    QVERIFY(filter->isVisible());
    auto* source = new FakeMountSource;
    const QString empty = QString::fromStdString(scratch_ + "media/empty");
    const QString card = QString::fromStdString(card_);
    source->drives = {empty};
    filter->SetMountSource(source);
    QCOMPARE(filter->GetMountSource(), source);

    // A card goes in: the table changes three times in quick succession.
    source->drives = {empty, card};
    QElapsedTimer sinceLast;
    for (int i = 0; i < 3; ++i) {
        if (i > 0)
            QTest::qWait(200);
        sinceLast.start();
        source->Change();
    }
    QVERIFY(filter->IsRefreshTimerActive());
    QCOMPARE(source->reads, 0);
    QTRY_COMPARE_WITH_TIMEOUT(source->reads, 1, 20000);
    // Not before three seconds after the last event have passed (the tick
    // count is in whole milliseconds).
    QVERIFY2(sinceLast.elapsed() >= 2990, qPrintable(QString::number(sinceLast.elapsed())));
    QVERIFY(!filter->IsRefreshTimerActive());
    QCOMPARE(filter->GetDriveNames(), source->drives);
    QCOMPARE(int(filter->GetDriveButtons().size()), 3);   // and the browse button
    QCOMPARE(filter->GetSelectedDriveIndex(), 0);
    QTest::qWait(1500);
    QCOMPARE(source->reads, 1);     // once for the whole burst

    // Picking the card searches it through the main window.
    CxTramvueButton* cardButton = filter->GetDriveButtons()[1];
    QVERIFY(cardButton->isVisible() && cardButton->isEnabled());
    QTest::mouseClick(cardButton, Qt::LeftButton);
    QCOMPARE(filter->GetSearchFolder(), card);
    QTRY_VERIFY_WITH_TIMEOUT(main.IsLoading() || !main.GetSearch().CopyDayRecords().empty(), 30000);
    WaitUntilLoaded(main);
    QCOMPARE(QString::fromStdString(CSetting::GetInstance()->GetLastFolder()), card);
    const std::vector<DayRecord> days = main.GetSearch().CopyDayRecords();
    QCOMPARE(days.size(), size_t(2));
    for (const DayRecord& day : days)
        QVERIFY2(QString(day.path).startsWith(card + "/"), day.path);
    CDlgVideo* area = main.GetVideoArea();
    QVERIFY(!area->GetPlayList()->empty());
    QVERIFY(QString(area->GetPlayList()->front().paths[0]).startsWith(card + "/"));
    QVERIFY(filter->IsSearchEnabled());
}

void MainWindowFeedsTest::sideDataKeepsTheVehiclePositionForTheReport()
{
    // The map follows every sample (not one every two seconds), so that one with a fix reaches it.
    IniWriteInt(CSetting::GetInstance()->GetIniPath(), "MAP", "CARTIMEOUT", 0);
    init();
    CTramvueDlg main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    QVERIFY(main.OpenPath(card_ + "/", true));
    WaitUntilLoaded(main);
    CDlgVideo* area = main.GetVideoArea();
    QVERIFY(!area->GetPlayList()->empty());
    QVERIFY(area->GetGpsReadings().Empty());

    CoordinateWatch watch(area);
    main.installEventFilter(&watch);
    QVERIFY(area->PlayIndex(0));
    FileInfo info{};
    area->GetFileInfo(info);
    watch.firstFrameTime = info.firstFrameTime;
    QVERIFY(PlayUntil(area, 3000));
    area->TogglePause();
    QTest::qWait(300);
    QCoreApplication::processEvents();
    main.removeEventFilter(&watch);
    watch.CheckArea();

    QVERIFY2(watch.samples >= 5, qPrintable(QString::number(watch.samples)));
    QVERIFY2(watch.fixes >= 3, qPrintable(QString::number(watch.fixes)));
    QCOMPARE(watch.wrong, 0);

    // The map names the vehicle by its plate, and its popup names the driver
    // under the driver's label.
    auto* map = main.GetVideoPanel()->GetMapFrame()->GetChildHwnd()->findChild<cartenza::MapView*>();
    QVERIFY(map);
    const cartenza::Vehicle* vehicle = map->FindVehicle(0);
    QVERIFY(vehicle);
    QCOMPARE(vehicle->name, QString(kPlate));
    const QString driverLine = CLanguage::GetInstance()->GetString(11111) + QStringLiteral(":</span>") + kDriver;
    QVERIFY2(vehicle->infoHtml.contains(driverLine), qPrintable(vehicle->infoHtml));

    // A stopped group leaves no position behind for the next one.
    area->StopPlay();
    QVERIFY(area->GetGpsReadings().Empty());
}

// The record's speed is unsigned: 327.68 km/h and more (up to the fastest
// believed) still reads as the number it is on the report page and the map label.
void MainWindowFeedsTest::aDamagedFastSpeedStaysPositive()
{
    CTramvueDlg main;
    for (const uint16_t speed : {uint16_t(32767), uint16_t(40000)}) {
        GpsRecord gps{};
        gps.speed = speed;
        QVERIFY(PostRecordMessage(&main, WM_GPS_DATA, &gps, sizeof gps, 1000));
        QCoreApplication::processEvents();
        QCOMPARE(main.GetLastSpeed(), int(speed));
        QVERIFY(!CGPSTool::FormatSpeed(main.GetLastSpeed() / 10, false).contains('-'));
    }
}

// GPS samples as a reader that believed a damaged item would pass them on,
// marked valid: a place or direction that cannot be moves nothing on the map,
// leaves no coordinates for the report and is not saved as the map's centre;
// a speed that cannot be adds no point to the curve and is not shown.
void MainWindowFeedsTest::readingsThatCannotBeAreNeitherDrawnNorChartedNorSaved()
{
    IniWriteInt(CSetting::GetInstance()->GetIniPath(), "MAP", "CARTIMEOUT", 0);
    init();
    CTramvueDlg main;
    CDlgVideo* area = main.GetVideoArea();
    CDrawCurve& curve = main.GetVideoPanel()->GetCurvePanel()->GetSpeedView()->GetCurve();
    int64_t frameTime = 1000000;
    const auto post = [&](double lon, double lat, uint16_t direction, uint16_t speed) {
        GpsRecord gps{};
        gps.valid = 1;
        gps.longitude = lon;
        gps.latitude = lat;
        gps.direction = direction;
        gps.speed = speed;
        frameTime += 1000000;
        const bool posted = PostRecordMessage(&main, WM_GPS_DATA, &gps, sizeof gps, frameTime);
        QCoreApplication::processEvents();
        return posted;
    };
    const auto savedCentre = [] {
        int type = 0;
        std::string page, longitude, latitude;
        CSetting::GetInstance()->GetMapConfig(&type, page, longitude, latitude);
        return QString::fromStdString(longitude + " " + latitude);
    };

    QVERIFY(post(113.5, 22.5, 9000, 3600));
    QCOMPARE(savedCentre(), QStringLiteral("113.5000000 22.5000000"));
    const auto lastPlace = [area] {
        const auto& readings = area->GetGpsReadings().All();
        return readings.empty() ? QStringLiteral("none") : readings.back().longitude + readings.back().latitude;
    };
    QCOMPARE(lastPlace(), QStringLiteral("113.500000022.5000000"));
    QCOMPARE(curve.GetPoints().size(), size_t(1));
    QCOMPARE(main.GetLastSpeed(), 3600);

    struct Place { const char* what; double lon, lat; uint16_t direction; };
    const Place places[] = {
        {"259.25 degrees", 259.25, 259.25, 9000},
        {"latitude -90.5", 113.5, -90.5, 9000},
        {"direction 654.36", 114.5, 23.5, 65436},
    };
    for (const Place& p : places) {
        QVERIFY(post(p.lon, p.lat, p.direction, 4000));
        QVERIFY2(savedCentre() == QStringLiteral("113.5000000 22.5000000"), p.what);
        QVERIFY2(lastPlace().isEmpty(), p.what);
    }
    QCOMPARE(main.GetLastSpeed(), 4000);    // the speed of those samples could be
    const size_t points = curve.GetPoints().size();

    for (const uint16_t speed : {uint16_t(40001), uint16_t(0xFFFF)}) {
        QVERIFY(post(114.5, 23.5, 9000, speed));
        QCOMPARE(curve.GetPoints().size(), points);
        QCOMPARE(main.GetLastSpeed(), 4000);
    }
    QCOMPARE(savedCentre(), QStringLiteral("114.5000000 23.5000000"));     // their place could be
}

// The report asked for as play starts, before any side data reached the
// window: the page shows the speed and place of a sample at or before its
// picture, or says that none is known; never a speed of 0 the vehicle did
// not drive. Asked for a second later, it shows the sample of its picture.
void MainWindowFeedsTest::aReportOpenedAsPlayStartsShowsTheSampleOfItsPicture()
{
    CTramvueDlg main;
    QVERIFY(ShowWithCard(main, card_));
    CDlgVideo* area = main.GetVideoArea();
    const QString speedLabel = CLanguage::GetInstance()->GetString(11112) + ' ';
    const QString unknown = speedLabel + CLanguage::GetInstance()->GetString(CDlgVideo::kUnknownText);
    for (const int after : {0, 2500}) {
        QVERIFY(area->PlayIndex(0));
        if (after > 0)
            QVERIFY(PlayUntil(area, after));
        // The sounding channel's picture on screen as the report is asked
        // for (on a busy machine it may lag the clock): the report shows it
        // or a later one.
        FileInfo info{};
        area->GetFileInfo(info);
        const int sounding = area->GetSoundChannel();
        CWndVideo* pane = sounding >= 0 && sounding < CDlgVideo::kPaneCount ? area->GetPane(sounding) : nullptr;
        const int64_t shown = pane ? pane->GetView()->GetPictureTime() : 0;
        const int before = shown != 0 ? int(std::max<int64_t>((shown - info.firstFrameTime) / 1000, 0)) : 0;
        int playTime = -1;
        const ReportSeen page = OpenReport(area, playTime);
        QVERIFY(page.shown && playTime >= 0);
        const QString what = QStringLiteral("after %1 ms: %2").arg(after).arg(page.speed);
        if (after == 0 && page.speed == unknown) {
            QVERIFY2(!page.vehicle, qPrintable(what));
            continue;
        }
        // Cobalt's GPS comes with every tenth picture: the one shown is a key
        // frame's between the picture on screen before the page opened and
        // the play time after (a picture may be drawn a little ahead of the
        // clock, its side data with it).
        bool found = false;
        for (int64_t k = before / 40 / 10 * 10; k * 40 <= playTime + 200 && !found; k += 10) {
            const FixtureGps g = FixtureGpsAt(k);
            found = g.valid && page.speed == speedLabel + CGPSTool::FormatSpeed(g.speed * 10, false) && page.vehicle &&
                    std::abs(page.longitude - g.longitude) < 1e-6 && std::abs(page.latitude - g.latitude) < 1e-6;
        }
        QVERIFY2(found, qPrintable(what));
    }
    area->StopPlay();
}

// Samples that come sooner than the map's interval after the last one shown
// wait; the last of them is shown once the interval is up, or at once when
// play pauses, so that the vehicle stops where the picture stopped.
void MainWindowFeedsTest::aSampleHeldBackReachesTheMapWhenItsTimeIsUpOrPlayPauses()
{
    // An interval far longer than the steps between its samples take.
    IniWriteInt(CSetting::GetInstance()->GetIniPath(), "MAP", "CARTIMEOUT", 8000);
    init();
    CTramvueDlg main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    int64_t frameTime = 1000000;
    const auto post = [&](double longitude) {
        GpsRecord gps{};
        gps.valid = 1;
        gps.longitude = longitude;
        gps.latitude = 22.5;
        gps.speed = 3000;
        frameTime += 40000;      // a picture later
        QVERIFY(PostRecordMessage(&main, WM_GPS_DATA, &gps, sizeof gps, frameTime));
        QCoreApplication::processEvents();
    };
    const auto shown = [&main] {
        const cartenza::Vehicle* vehicle = MapVehicle(main);
        return vehicle ? QString::number(vehicle->lon, 'f', 1) : QString();
    };
    post(113.1);
    QCOMPARE(shown(), QStringLiteral("113.1"));     // the first moves the vehicle at once
    post(113.2);
    post(113.3);
    QCOMPARE(shown(), QStringLiteral("113.1"));     // within the interval: held
    main.PlayPaused();
    QCOMPARE(shown(), QStringLiteral("113.3"));     // the last held, at the pause
    post(113.4);
    QCOMPARE(shown(), QStringLiteral("113.3"));
    QTRY_COMPARE_WITH_TIMEOUT(shown(), QStringLiteral("113.4"), 60000);     // its interval up
}

// The popup of the vehicle on the map stays with the picture: after each
// click on the seek bar of a paused group it carries the picture's time, and
// a fast play paused leaves it at the paused picture; a report of that
// picture puts the vehicle where the map shows it. Each is judged once the
// group stands still: while the pictures up to the clock still come on
// screen, the map and a report opened meanwhile follow different pictures.
void MainWindowFeedsTest::theMapPopupFollowsThePictureThroughPausedSeeksAndFastPlay()
{
    IniWriteInt(CSetting::GetInstance()->GetIniPath(), "MAP", "CARTIMEOUT", 2000);     // the shipped interval
    init();
    CTramvueDlg main;
    QVERIFY(ShowWithCard(main, ember_));
    CDlgVideo* area = main.GetVideoArea();
    QVERIFY(area->PlayIndex(0));
    QVERIFY(PlayUntil(area, 1000));
    area->TogglePause();
    QVERIFY(area->GetPlayer().IsPaused());

    // Once the group stands still, the vehicle comes to the place of the
    // picture's sample, its popup says the picture's time, and a report of
    // the picture puts the vehicle there too.
    const auto judge = [&](const QString& what) {
        // Until every pane holds the last picture the paused clock lets come,
        // the picture, and the map and a report with it, may still move on;
        // the samples met before it were handed on before it was drawn.
        QVERIFY2(WaitForHeldPictures(*area, area->GetPlayTime()), qPrintable(what));
        QCoreApplication::processEvents();
        const QString picture = PictureTime(area);
        const PictureSample sample = SampleOfPicture(area);
        // Where the picture's own sample has no fix, the popup says the time
        // of the last fix, where it shows the vehicle; with no fix since the
        // seek, the map shows none.
        const auto placed = [&] {
            const cartenza::Vehicle* vehicle = MapVehicle(main);
            if (!sample.known)
                return vehicle == nullptr;
            return vehicle && SamePlace(vehicle->lon, vehicle->lat, sample.longitude, sample.latitude) &&
                   (!sample.fix || PopupTime(vehicle) == picture);
        };
        const auto places = [&](const ReportSeen* page) {
            QString text = what + QStringLiteral(": picture %1, sample at ").arg(picture) +
                           PlaceText(sample.longitude, sample.latitude);
            if (page)
                text += QStringLiteral(", report at ") + PlaceText(page->longitude, page->latitude);
            if (const cartenza::Vehicle* vehicle = MapVehicle(main))
                text += QStringLiteral(", map at %1, popup %2").arg(PlaceText(vehicle->lon, vehicle->lat),
                                                                    PopupTime(vehicle));
            return text;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(placed(), qPrintable(places(nullptr)), 10000);
        int playTime = -1;
        const ReportSeen page = OpenReport(area, playTime);
        // Without a fix of its own, the report shows no vehicle.
        QVERIFY2(page.shown && page.vehicle == sample.fix, qPrintable(places(&page)));
        if (sample.fix)
            QVERIFY2(SamePlace(page.longitude, page.latitude, sample.longitude, sample.latitude),
                     qPrintable(places(&page)));
        // Nothing moved while the report was up.
        QVERIFY2(placed(), qPrintable(places(&page)));
    };

    // Forward, forward, back, back, as a user tries it; each lands where the
    // fixture's vehicle has a fix (it loses it at 1.2 s, then every 2.8 s).
    for (const double share : {0.25, 0.7, 0.55, 0.15}) {
        ClickSeekBar(area, share);
        const QString what = QStringLiteral("seek to %1").arg(share);
        judge(what);
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(SampleOfPicture(area).fix, qPrintable(what + QStringLiteral(" lands where the vehicle has no fix")));
    }

    // Fast: a picture decoded before the pause may still come on screen
    // after it, and the popup follows it there.
    area->TogglePause();
    for (int i = 0; i < 3; ++i)
        area->Faster();
    QVERIFY(PlayUntil(area, 11000));
    area->TogglePause();
    judge(QStringLiteral("fast play paused"));
    area->StopPlay();
}

// Paused, the vehicle and its popup stand at the sample of the picture on
// screen (its own, else the last one before it): a sample of a later time
// moves nothing, one of the picture's own time moves the vehicle there, and
// so does one before it taken in as another picture comes on screen.
void MainWindowFeedsTest::whilePausedTheVehicleStandsAtThePicturesOwnSample()
{
    IniWriteInt(CSetting::GetInstance()->GetIniPath(), "MAP", "CARTIMEOUT", 0);
    init();
    CTramvueDlg main;
    QVERIFY(ShowWithCard(main, card_));
    CDlgVideo* area = main.GetVideoArea();
    QVERIFY(area->PlayIndex(0));
    QVERIFY(PlayUntil(area, 1500));
    area->TogglePause();
    QVERIFY(area->GetPlayer().IsPaused());
    QTRY_VERIFY_WITH_TIMEOUT(MapVehicle(main), 10000);
    const int64_t picture = area->GetShownPictureTime();
    QVERIFY(picture != 0);
    const auto sample = [](double longitude) {
        GpsRecord gps{};
        gps.valid = 1;
        gps.longitude = longitude;
        gps.latitude = 22.5;
        gps.speed = 3000;
        return gps;
    };
    const auto shownAt = [&main] { return MapVehicle(main) ? QString::number(MapVehicle(main)->lon, 'f', 1) : QString(); };
    const QString before = shownAt();
    GpsRecord later = sample(101.1);
    QVERIFY(PostRecordMessage(&main, WM_GPS_DATA, &later, sizeof later, picture + 500000));
    QCoreApplication::processEvents();
    QCOMPARE(shownAt(), before);
    GpsRecord own = sample(102.2);
    QVERIFY(PostRecordMessage(&main, WM_GPS_DATA, &own, sizeof own, picture));
    QCoreApplication::processEvents();
    QCOMPARE(shownAt(), QStringLiteral("102.2"));
    // Taken in without a move (as a sample that came before its picture is),
    // then the picture shown: the vehicle goes there.
    area->AddGpsReading(picture, sample(103.3), QStringLiteral("103.3000000"), QStringLiteral("22.5000000"));
    QCOMPARE(shownAt(), QStringLiteral("102.2"));
    main.PausedPictureShown();
    QCOMPARE(shownAt(), QStringLiteral("103.3"));
    area->StopPlay();
}

// Ember's recorder writes every third GPS item in miles per hour: the curve
// takes the unit of the first sample and every other in it, and spells the
// unit as the popup and the report do.
void MainWindowFeedsTest::aSpeedCurveOfMixedUnitsHoldsOneUnit()
{
    init();
    CTramvueDlg main;
    QVERIFY(ShowWithCard(main, ember_));
    CDlgVideo* area = main.GetVideoArea();
    GpsLog log;
    main.installEventFilter(&log);
    QVERIFY(area->PlayIndex(0));
    QVERIFY(PlayUntil(area, 3000));
    area->TogglePause();
    QTest::qWait(200);
    QCoreApplication::processEvents();
    main.removeEventFilter(&log);

    CWndSpeedCurve* view = main.GetVideoPanel()->GetCurvePanel()->GetSpeedView();
    const std::vector<CurvePoint> points = view->GetCurve().GetPoints();
    QVERIFY2(log.records.size() >= 10, qPrintable(QString::number(log.records.size())));
    QCOMPARE(points.size(), log.records.size());
    const int unit = log.records.front().second.speedUnit == 1 ? 1 : 0;
    QCOMPARE(view->GetCurve().GetUnit(), unit == 1 ? QStringLiteral("mp/h") : QStringLiteral("km/h"));
    int mph = 0, kmh = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        const GpsRecord& gps = log.records[i].second;
        const double whole = gps.speed / 100.0;
        const bool inMph = gps.speedUnit == 1;
        (inMph ? mph : kmh)++;
        const double expected = inMph == (unit == 1) ? whole : inMph ? whole * 1.6093 : whole / 1.6093;
        QVERIFY2(points[i].y == int(expected),
                 qPrintable(QStringLiteral("sample %1: %2 in unit %3 drawn at %4").arg(i).arg(whole).arg(gps.speedUnit)
                                .arg(points[i].y)));
    }
    QVERIFY2(mph > 0 && kmh > 0, "the recording has both units");
    // The popup's unit is spelled as the curve's.
    const cartenza::Vehicle* vehicle = MapVehicle(main);
    QVERIFY(vehicle);
    QVERIFY2(vehicle->infoHtml.contains(QStringLiteral(" mp/h")) || vehicle->infoHtml.contains(QStringLiteral(" km/h")),
             qPrintable(vehicle->infoHtml));
    QVERIFY(!vehicle->infoHtml.contains(QStringLiteral("mph")));
    area->StopPlay();
}

// A card of nine channels, filed four to a group: the file panel's timeline
// has a row for each channel, every one within reach of its row slider and
// showing the recordings of its own channel.
void MainWindowFeedsTest::aNineChannelCardHasATimelineRowForEveryChannel()
{
    for (const std::string& card : {ember_, amberAsf_}) {
        init();
        CTramvueDlg main;
        QVERIFY(ShowWithCard(main, card));
        CWndChannelRecord* timeline = main.GetFilePanel()->GetChannelTimeline();
        const QString what = QString::fromStdString(card);
        QVERIFY2(timeline->GetRowCount() == 9, qPrintable(what));
        QVERIFY2(timeline->IsRowSliderShown() && timeline->GetRowSlider()->isVisible(), qPrintable(what));
        for (int row = 0; row < 9; ++row)
            QVERIFY2(!timeline->GetChannelRow(row).IsEmpty(), qPrintable(what + QStringLiteral(" row %1").arg(row)));
        QVERIFY2(timeline->GetChannelRow(9).IsEmpty(), qPrintable(what));
        // A press at the bottom of the row slider brings the last row into view.
        CWndPickerSlider* slider = timeline->GetRowSlider();
        QTest::mousePress(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, slider->height() - 1));
        QTest::mouseRelease(slider, Qt::LeftButton, Qt::NoModifier, QPoint(slider->width() / 2, slider->height() - 1));
        QCoreApplication::processEvents();
        QVERIFY2(timeline->GetFirstRow() + timeline->GetVisibleRows() == 9, qPrintable(what));
        SaveImage(GrabWindowImage(timeline), QStringLiteral("timeline-%1").arg(QFileInfo(what).fileName()));
    }
}

QTEST_MAIN(MainWindowFeedsTest)
#include "MainWindowFeedsTest.moc"
