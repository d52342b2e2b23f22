// What reaches the main window from outside while it runs, on the offscreen
// platform: the coming and going of mounted volumes (through the filter
// panel's watch, with a stand-in mount table) and the vehicle's position in
// the side data of a playing group, kept by the video area for the report.
#include "TestFolders.h"
#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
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
#include "MapView.h"
#include "MessageEvent.h"
#include "MountWatcher.h"
#include "PathUtil.h"
#include "Setting.h"
#include "UIStyle.h"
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
        if (area_->GetLongitudeText() != expectedLongitude || area_->GetLatitudeText() != expectedLatitude)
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
    QElapsedTimer clock;
    clock.start();
    while (main.IsLoading() && clock.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCoreApplication::processEvents();
}

bool PlayUntil(CDlgVideo* area, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (area->IsOpen() && area->GetPlayTime() >= ms)
            return true;
    }
    return false;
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

private:
    std::string bin_;
    std::string scratch_;
    std::string card_;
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
    QVERIFY(area->GetLongitudeText().isEmpty() && area->GetLatitudeText().isEmpty());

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
    QVERIFY(area->GetLongitudeText().isEmpty() && area->GetLatitudeText().isEmpty());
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
    QCOMPARE(area->GetLongitudeText(), QStringLiteral("113.5000000"));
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
        QVERIFY2(area->GetLongitudeText().isEmpty() && area->GetLatitudeText().isEmpty(), p.what);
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

QTEST_MAIN(MainWindowFeedsTest)
#include "MainWindowFeedsTest.moc"
