// The program's windows on the offscreen platform: the start through the
// login to the main window and its search, the main window's search, panel
// switch, side data and closing, the settings dialog, the association
// dialogs and the top bar's menu.
#include <QApplication>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QProcess>
#include <QTimer>
#include <QTest>
#include <atomic>
#include <random>
#include <cstring>
#include <functional>
#include <thread>
#include "AVPlay.h"
#include "AssocDialogs.h"
#include "DlgLogin.h"
#include "DlgMsgTip.h"
#include "DlgSearchFile.h"
#include "FixtureTestSupport.h"
#include "IniFile.h"
#include "Language.h"
#include "MainWindow.h"
#include "MessageEvent.h"
#include "PathUtil.h"
#include "DlgConvert.h"
#include "DlgCurve.h"
#include "DlgPanelFile.h"
#include "DlgPanelVideo.h"
#include "DlgPreview.h"
#include "ScreenShot.h"
#include "Setting.h"
#include "SettingsDialog.h"
#include "TopBar.h"
#include "TramvueApp.h"
#include "UIStyle.h"
#include "UserMgr.h"

namespace {

// Answers every message box of the program while it lives, noting its text.
class BoxAnswerer : public QObject {
public:
    explicit BoxAnswerer(bool ok = true) : ok_(ok)
    {
        connect(&timer_, &QTimer::timeout, this, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<CDlgMsgTip*>(widget);
                if (box && box->isVisible()) {
                    texts.push_back(box->GetText());
                    ok_ ? box->accept() : box->reject();
                }
            }
        });
        timer_.start(10);
    }
    QStringList texts;

private:
    QTimer timer_;
    bool ok_;
};

QString Text(int id)
{
    return CLanguage::GetInstance()->GetString(id);
}

QByteArray PluginOf(CDlgVideo* area)
{
    PluginName name{};
    area->GetPlayer().GetPluginName(name);
    return QByteArray(name.name);
}

// The program's second copy (settings_copy, beside this test) on the same
// settings file, in a process of its own, working its settings dialog.
class OtherCopy {
public:
    explicit OtherCopy(const QStringList& args)
    {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(QCoreApplication::applicationDirPath() + QStringLiteral("/settings_copy"), args);
        process_.waitForStarted(60000);
    }
    ~OtherCopy()
    {
        process_.closeWriteChannel();
        if (!process_.waitForFinished(60000))
            process_.kill();
    }
    // The copy's answer to one command; empty when none came in a minute.
    QString Do(const QString& command)
    {
        process_.write((command + QLatin1Char('\n')).toUtf8());
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(60000))
                return {};
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }

private:
    QProcess process_;
};

// The four settings that the two copies change, as the file holds them.
QString FourSettings(const std::string& ini)
{
    CIniFile file;
    file.Load(ini);
    return QStringLiteral("WATERMARK=%1 LICENSENUM=%2 FIXGPS=%3 ACC=%4")
        .arg(file.GetInt("VIDEO", "WATERMARK", -1))
        .arg(file.GetInt("VIDEO", "LICENSENUM", -1))
        .arg(file.GetInt("MAP", "FIXGPS", -1))
        .arg(file.GetInt("VIDEO", "ACC", -1));
}

// The same bytes for a seed every run.
QByteArray RandomBytes(int count, unsigned seed)
{
    std::mt19937 random(seed);
    QByteArray bytes(count, '\0');
    for (char& byte : bytes)
        byte = char(random() & 0xFF);
    return bytes;
}

// Goes through one run of the whole program as a user would, from the
// interface thread's event loop: answers every message box with OK (noting
// its text) and the first-start question with Cancel, logs in with the name
// and password, and closes the main window once ready says so (it may look
// at the window first).
class ProgramRun {
public:
    ProgramRun(QString user, QString password, std::function<bool(CTramvueDlg&)> ready)
        : user_(std::move(user)), password_(std::move(password)), ready_(std::move(ready))
    {
        QObject::connect(&driver_, &QTimer::timeout, [this] { Step(); });
        driver_.start(10);
    }
    void Stop() { driver_.stop(); }

    QStringList seen;       // "question", "login", "main", as each came
    QStringList boxes;      // the texts of the message boxes
    QString notice;         // the login's notice, as it last showed

private:
    void Note(const char* window)
    {
        if (seen.isEmpty() || seen.back() != window)
            seen << window;
    }
    void Step()
    {
        // A message box stands over the other windows: answer it first.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<CDlgMsgTip*>(widget);
            if (box && box->isVisible()) {
                boxes << box->GetText();
                box->accept();
                return;
            }
        }
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (!widget->isVisible())
                continue;
            if (auto* prompt = qobject_cast<CDlgRelation*>(widget)) {
                Note("question");
                prompt->GetCancelButton()->click();
                return;
            }
            if (auto* login = qobject_cast<CDlgLogin*>(widget)) {
                Note("login");
                notice = login->GetNoticeLabel()->isVisible() ? login->GetNoticeLabel()->text() : QString();
                login->GetUserCombo()->setEditText(user_);
                login->GetPasswordEdit()->setText(password_);
                // Pressed after this tick: a refused login opens a box the driver must answer.
                if (!pressPending_) {
                    pressPending_ = true;
                    QTimer::singleShot(0, login, [login, this] {
                        QTest::keyClick(login->GetPasswordEdit(), Qt::Key_Return);
                        pressPending_ = false;
                    });
                }
                return;
            }
            if (auto* main = qobject_cast<CTramvueDlg*>(widget)) {
                Note("main");
                if (!closing_ && ready_(*main)) {
                    closing_ = true;
                    QTimer::singleShot(0, main, &QWidget::close);
                }
                return;
            }
        }
    }

    QString user_, password_;
    std::function<bool(CTramvueDlg&)> ready_;
    QTimer driver_;
    bool closing_ = false;
    bool pressPending_ = false;
};

void WaitUntilLoaded(CTramvueDlg& main)
{
    while (main.IsLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

} // namespace

class ShellWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void mainWindowSearchesAFolderAndHandsOverTheResults();
    void recordingOpenedWhileThePreviewPassRunsPlays();
    void mainWindowKeysSidesDataAndClosing();
    void searchCommandOpensTheSearchDialogWithFolderIoNames();
    void mapStartsWithTheWindowAndANewKindRestarts();
    void settingsDialogReadsAndWritesItsSettings();
    void settingsDialogRefusesIoAndAccPositionsOffThePicture();
    void settingsDialogAsksForARestartOnANewMapKind();
    void settingsDialogKeepsAMapKindItDoesNotList();
    void settingsOfTwoCopiesKeepEachOthersChanges();
    void settingsDialogSaysWhenItCannotSave();
    void settingsDialogSaysTheSavedPasswordIsCleared();
    void associationPromptAndSettings();
    void topBarMenuShowsUsersOnlyToTheAdministrator();
    void programStartsWithTheLoginThenTheMainWindowAndItsSearch();
    void settingsDialogShowsWhatAnotherCopySaved();
    void settingsDialogShowsTheValuesInUse();
    void damagedSettingsFileSpeaksTheLocalesLanguage();
    void randomBytesSettingsFileIsNamedAndNeverWritten();
    void folderNamedWithAControlByteLeavesTheSettingsReadable();

private:
    std::string Ini() const { return scratch_.toStdString() + "config/tramvue/Player.ini"; }
    // Puts text in place of the settings file and loads it.
    void LoadSettingsFile(const QByteArray& text);
    // The shipped settings again, as at a first start.
    void ReseedSettings();

    std::string bin_;
    QString scratch_;
    std::string card_;
};

void ShellWindowTest::initTestCase()
{
    char pattern[] = "/tmp/tramvue-window-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = QString::fromLatin1(pattern) + QLatin1Char('/');
    // Every file the program writes goes here: settings, users, associations.
    qputenv("HOME", (scratch_ + "home").toUtf8());
    qputenv("XDG_CONFIG_HOME", (scratch_ + "config").toUtf8());
    qputenv("XDG_DATA_HOME", (scratch_ + "data").toUtf8());
    qputenv("XDG_STATE_HOME", (scratch_ + "state").toUtf8());
    qputenv("XDG_CACHE_HOME", (scratch_ + "cache").toUtf8());
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", (scratch_ + "sound.raw").toUtf8());
    bin_ = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin_);
    card_ = scratch_.toStdString() + "card/";
    const ProgramResult made =
        RunProgram({bin_ + "fixturegen", "cobalt", "--out", card_, "--days", "2", "--channels", "4"});
    QCOMPARE(made.status, 0);
    AVPLAY_Initialize();
}

void ShellWindowTest::init()
{
    CSetting::ReleaseInstance();
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin_ + "Tramvue", bin_, scratch_.toStdString() + "config/tramvue/");
    setting->Load({bin_ + "Tramvue"});
}

void ShellWindowTest::cleanupTestCase()
{
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_.toStdString());
}

void ShellWindowTest::mainWindowSearchesAFolderAndHandsOverTheResults()
{
    CTramvueDlg main;
    main.show();
    IFileViews* files = main.GetFileViews();
    CDlgVideo* video = main.GetVideoArea();
    CDlgPanelFile* filePanel = main.GetFilePanel();
    CWndCalendar* calendar = filePanel->GetCalendar();

    QVERIFY(main.OpenPath(card_, true));
    QVERIFY(main.IsLoading());
    QVERIFY(!files->IsSearchEnabled());
    WaitUntilLoaded(main);
    QVERIFY(files->IsSearchEnabled());

    const std::vector<FileRecord> found = main.GetSearch().CopyFileRecords();
    const std::vector<DayRecord> days = main.GetSearch().CopyDayRecords();
    QCOMPARE(days.size(), size_t(2));
    QVERIFY(!found.empty());
    QCOMPARE(calendar->GetDays().Days().size(), size_t(2));
    QCOMPARE(filePanel->GetChannelTimeline()->GetRowCount(), 4);
    QCOMPARE(video->GetPlayList()->size(), found.size());
    QCOMPARE(PluginOf(video), QByteArray("fendra_cobalt.so"));
    QVERIFY(QString(found.front().paths[0]).startsWith(QString(days[0].path)));

    // The calendar's day: that day folder alone, the days stay.
    calendar->SelectDay(1);
    QCOMPARE(calendar->GetSelectedDate().day, int(days[1].day));
    PostMessage(&main, WM_DAY_SELECTED, CALENDAR_DAY_PICKED);
    QCoreApplication::processEvents();
    WaitUntilLoaded(main);
    QVERIFY(!video->GetPlayList()->empty());
    QVERIFY(QString(video->GetPlayList()->front().paths[0]).startsWith(QString(days[1].path)));
    QCOMPARE(main.GetSearch().CopyDayRecords().size(), size_t(2));

    // A second folder while the first is searched: only the second one's results remain.
    QVERIFY(main.OpenPath(card_, true));
    QVERIFY(main.OpenPath(days[1].path, false));
    WaitUntilLoaded(main);
    const std::vector<FileRecord> second = *video->GetPlayList();
    QVERIFY(!second.empty());
    for (const FileRecord& record : second)
        QVERIFY(QString(record.paths[0]).startsWith(QString(days[1].path)));
    QCOMPARE(calendar->GetDays().Days().size(), size_t(2));

    // A recording file: its folder is searched and, after the preview pass, its group plays.
    const FileRecord& wanted = found.back();
    main.OpenFile(wanted.paths[1]);
    WaitUntilLoaded(main);
    QVERIFY(main.GetFileToPlay().empty());
    QVERIFY(video->IsOpen());
    QCOMPARE(QByteArray(video->GetPlayList()->at(size_t(video->GetCurrentIndex())).paths[0]),
             QByteArray(wanted.paths[0]));
    QCoreApplication::processEvents();
    QVERIFY(main.GetTopBar()->GetVideoTab()->GetCheck());
    QVERIFY(video->isVisible());
    video->StopPlay();

    // A file that no plug-in knows.
    BoxAnswerer boxes;
    main.OpenFile(scratch_.toStdString() + "notes.txt");
    QCOMPARE(boxes.texts, QStringList{Text(10501)});

    // A folder that does not exist starts nothing and leaves the filter enabled.
    QVERIFY(!main.OpenPath(scratch_.toStdString() + "missing/", true));
    QVERIFY(files->IsSearchEnabled());
    QVERIFY(!main.IsLoading());
}

void ShellWindowTest::recordingOpenedWhileThePreviewPassRunsPlays()
{
    CTramvueDlg main;
    main.show();
    CDlgVideo* video = main.GetVideoArea();
    // The pass holds back its page until the file is opened, however fast it
    // would load it (a pass that had already ended would test nothing).
    std::atomic<bool> fileOpened{false};
    CDlgPreview* page = main.GetFilePanel()->GetPreviewPage();
    main.GetPreviewPass().SetPagePass([&fileOpened, page](CWorkThread* stopSource) {
        while (!fileOpened && !stopSource->WaitForStop(10)) {
        }
        page->LoadPage(stopSource);
    });
    QVERIFY(main.OpenPath(card_, true));
    // The search ends and the preview pass over its first page starts.
    while (!main.GetPreviewPass().IsRunning() && main.IsLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    QVERIFY(main.GetPreviewPass().IsRunning());
    const std::vector<FileRecord> found = main.GetSearch().CopyFileRecords();
    QVERIFY(!found.empty());

    // The pass stopped by this file's search must not take the file away,
    // nor end the loading while the new search runs.
    const FileRecord& wanted = found.back();
    main.OpenFile(wanted.paths[1]);
    fileOpened = true;
    QCOMPARE(main.GetFileToPlay(), std::string(wanted.paths[1]));
    WaitUntilLoaded(main);
    QVERIFY(main.GetFileToPlay().empty());
    QVERIFY(video->IsOpen());
    QCOMPARE(QByteArray(video->GetPlayList()->at(size_t(video->GetCurrentIndex())).paths[0]),
             QByteArray(wanted.paths[0]));
    video->StopPlay();
}

void ShellWindowTest::mainWindowKeysSidesDataAndClosing()
{
    CTramvueDlg main;
    main.show();
    QWidget* video = main.GetVideoPanelWidget();
    CDlgCurve* curves = main.GetVideoPanel()->GetCurvePanel();
    QVERIFY(curves);

    // Panels switch with the tabs.
    PostMessage(&main, WM_SWITCH_PANEL, TAB_VIDEO);
    QCoreApplication::processEvents();
    QVERIFY(video->isVisible() && !main.GetFilePanelWidget()->isVisible());
    QVERIFY(main.GetTopBar()->GetVideoTab()->GetCheck());
    PostMessage(&main, WM_SWITCH_PANEL, TAB_FILE);
    QCoreApplication::processEvents();
    QVERIFY(!video->isVisible() && main.GetFilePanelWidget()->isVisible());

    // Side data from an engine thread reaches the views through posted copies.
    uint8_t frame[SIDE_DATA_MAX_LENGTH] = {};
    const uint16_t flags = SIDE_HAS_GPS | SIDE_HAS_SENSOR | SIDE_HAS_STATUS;
    std::memcpy(frame, &flags, 2);
    GpsRecord gps{};
    gps.valid = 1;
    gps.speed = 6543;
    gps.speedUnit = 1;
    std::memcpy(frame + 4, &gps, sizeof(gps));
    StatusRecord status{};
    status.bytes[7] = 0x5A;
    std::memcpy(frame + 4 + 44 + 24, &status, sizeof(status));
    std::thread engine([&] { CTramvueDlg::BFrameCallBack(0, frame, int(sizeof(frame)), 1000, 0, &main); });
    engine.join();
    QCoreApplication::processEvents();
    QCOMPARE(main.GetLastSpeed(), 6543);
    QCOMPARE(curves->GetSpeedView()->GetCurve().GetPoints().size(), size_t(1));
    QCOMPARE(curves->GetSensorView()->GetSeries(0).size(), size_t(1));
    QCOMPARE(main.GetLastStatus().bytes[7], uint8_t(0x5A));

    {
        BoxAnswerer boxes(false);
        // Escape in full screen leaves it without a question; Enter and F1 do nothing.
        main.ToggleFullScreen();
        QVERIFY(!main.GetTopBar()->isVisible());
        QTest::keyClick(&main, Qt::Key_Escape);
        QVERIFY(!main.IsFullScreen());
        QVERIFY(main.GetTopBar()->isVisible());
        QTest::keyClick(&main, Qt::Key_Return);
        QTest::keyClick(&main, Qt::Key_F1);
        QVERIFY(boxes.texts.isEmpty());
        QVERIFY(main.isVisible());

        // Escape in the normal state asks; a refusal keeps the window.
        QTest::keyClick(&main, Qt::Key_Escape);
        QCOMPARE(boxes.texts, QStringList{Text(11113)});
        QVERIFY(main.isVisible());
    }

    BoxAnswerer yes(true);
    main.close();
    QVERIFY(!main.isVisible());
    QCOMPARE(yes.texts, QStringList{Text(11113)});
}

void ShellWindowTest::searchCommandOpensTheSearchDialogWithFolderIoNames()
{
    CTramvueDlg main;
    main.show();
    QVERIFY(main.OpenPath(card_, true));
    WaitUntilLoaded(main);
    const std::vector<DayRecord> days = main.GetSearch().CopyDayRecords();
    QVERIFY(!days.empty());

    // The names come from a recording of the folder; a folder without any has none.
    IoNames names{};
    QVERIFY(main.ReadFolderIoNames(days[0].path, names));
    QVERIFY(names.count > 0);
    QCOMPARE(QByteArray(names.names[0]), QByteArray("IO_1"));
    IoNames none{};
    QVERIFY(!main.ReadFolderIoNames(scratch_.toStdString() + "home/", none));
    QCOMPARE(none.count, 0);

    int shownNames = -1;
    QTimer watcher;
    connect(&watcher, &QTimer::timeout, this, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<CDlgSearchFile*>(widget); dialog && dialog->isVisible()) {
                shownNames = dialog->GetIoNameCount();
                dialog->reject();
            }
    });
    watcher.start(10);
    PostMessage(&main, WM_COMMAND, CMD_SEARCH_DIALOG);
    QTRY_COMPARE(shownNames, CTramvueDlg::kItemCount);
}

void ShellWindowTest::mapStartsWithTheWindowAndANewKindRestarts()
{
    CSetting* setting = CSetting::GetInstance();
    setting->SetMapSettings(0, 0, 0);
    CTramvueDlg main;
    main.show();
    QVERIFY(main.GetMap()->IsMapCreated());
    QCOMPARE(main.GetMap()->GetMapHandle() != 0, true);
    // The load poll ends once the map reports its page loaded.
    QTRY_VERIFY(!main.IsMapTimerActive());

    BoxAnswerer boxes;
    main.OnMapMarker("0");
    QCoreApplication::processEvents();
    QVERIFY(boxes.texts.isEmpty());
    QVERIFY(main.isVisible());
    main.OnMapMarker("3");
    QCOMPARE(setting->GetMapType(), 3);
    QVERIFY(setting->IsRestartRequested());
    QTRY_VERIFY(!main.isVisible());
    QCOMPARE(boxes.texts, QStringList{Text(10606)});
    setting->SetMapSettings(0, 0, 0);
}

void ShellWindowTest::settingsDialogReadsAndWritesItsSettings()
{
    CSetting* setting = CSetting::GetInstance();
    CConfigDlg dialog;
    dialog.show();
    QCOMPARE(dialog.GetCombo(CConfigDlg::kPaneCountId)->currentIndex(), setting->GetWndNum() - 1);
    QCOMPARE(dialog.GetEdit(CConfigDlg::kIoXId)->text(), QString::number(setting->GetOsdLeft()));
    QCOMPARE(dialog.GetEdit(CConfigDlg::kPlateYId)->text(), QString::number(setting->GetLicenseNumOsdTop()));
    QCOMPARE(dialog.GetCheck(CConfigDlg::kIoAlarmId)->isChecked(), bool(setting->IsIoAlarm()));
    QCOMPARE(dialog.GetCombo(CConfigDlg::kMapKindId)->currentData().toInt(), setting->GetMapType());
    QCOMPARE(dialog.GetButton(CConfigDlg::kClearPasswordId)->isEnabled(), bool(setting->HasSavedPassword()));

    dialog.GetEdit(CConfigDlg::kIoXId)->setText("720");
    dialog.GetEdit(CConfigDlg::kIoYId)->setText("576");
    dialog.GetEdit(CConfigDlg::kAccXId)->setText("0");
    dialog.GetEdit(CConfigDlg::kAccYId)->setText("44");
    dialog.GetEdit(CConfigDlg::kDriverXId)->setText("700");
    dialog.GetEdit(CConfigDlg::kDriverYId)->setText("55");
    dialog.GetEdit(CConfigDlg::kPlateXId)->setText("66");
    dialog.GetEdit(CConfigDlg::kPlateYId)->setText("33");
    for (int anchor : {CConfigDlg::kIoAnchorId, CConfigDlg::kAccAnchorId, CConfigDlg::kDriverAnchorId,
                       CConfigDlg::kPlateAnchorId})
        dialog.GetCombo(anchor)->setCurrentIndex(1);
    dialog.GetCombo(CConfigDlg::kPaneCountId)->setCurrentIndex(2);
    dialog.GetCheck(CConfigDlg::kWaterMarkId)->setChecked(!setting->IsWaterMark());
    dialog.GetCheck(CConfigDlg::kRgb16Id)->setChecked(!setting->IsRgb16());
    dialog.GetCheck(CConfigDlg::kFixGpsId)->setChecked(true);
    dialog.GetCheck(CConfigDlg::kTrackGpsId)->setChecked(true);
    dialog.GetCheck(CConfigDlg::kIoAlarmId)->setChecked(!setting->IsIoAlarm());
    dialog.GetCheck(CConfigDlg::kAccId)->setChecked(true);
    dialog.GetCheck(CConfigDlg::kDriverId)->setChecked(true);
    dialog.GetCheck(CConfigDlg::kPlateId)->setChecked(true);
    const int waterMark = !setting->IsWaterMark();
    const int rgb16 = !setting->IsRgb16();
    const int ioAlarm = !setting->IsIoAlarm();
    dialog.GetButton(1)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(!setting->IsRestartRequested());

    // What a fresh store reads back from Player.ini.
    CSetting fresh;
    fresh.SetFolders(bin_ + "Tramvue", bin_, scratch_.toStdString() + "config/tramvue/");
    fresh.Load({bin_ + "Tramvue"});
    QVERIFY(!fresh.IsFileDamaged());
    QCOMPARE(fresh.GetOsdLeft(), 720);
    QCOMPARE(fresh.GetOsdTop(), 576);
    QCOMPARE(fresh.GetOsdPos(), 1);
    QCOMPARE(fresh.GetAccOsdLeft(), 0);
    QCOMPARE(fresh.GetAccOsdTop(), 44);
    QCOMPARE(fresh.GetAccOsdPos(), 1);
    QCOMPARE(fresh.GetDriverOsdLeft(), 700);
    QCOMPARE(fresh.GetDriverOsdTop(), 55);
    QCOMPARE(fresh.GetDriverOsdPos(), 1);
    QCOMPARE(fresh.GetLicenseNumOsdLeft(), 66);
    QCOMPARE(fresh.GetLicenseNumOsdTop(), 33);
    QCOMPARE(fresh.GetLicenseNumOsdPos(), 1);
    QCOMPARE(fresh.IsIoAlarm(), ioAlarm);
    QCOMPARE(fresh.IsAcc(), 1);
    QCOMPARE(fresh.IsDriver(), 1);
    QCOMPARE(fresh.IsLicenseNum(), 1);
    QCOMPARE(fresh.GetWndNum(), 3);
    QCOMPARE(fresh.IsWaterMark(), waterMark);
    QCOMPARE(fresh.IsRgb16(), rgb16);
    QCOMPARE(fresh.IsFixGps(), 1);
    QCOMPARE(fresh.IsTrackGps(), 1);
    QCOMPARE(fresh.GetMapType(), 0);
}

// The I/O alarm and ACC lines stay on the picture: OK refuses a place off
// it, says the bounds and writes nothing. The driver and plate lines take any
// place: stored, and read back so by a fresh store.
void ShellWindowTest::settingsDialogRefusesIoAndAccPositionsOffThePicture()
{
    const std::string ini = CSetting::GetInstance()->GetIniPath();
    struct Case {
        int field;
        const char* value;
        int textId;
        int high;
    } cases[] = {
        {CConfigDlg::kIoXId, "721", 10628, 720},
        {CConfigDlg::kIoYId, "577", 10629, 576},
        {CConfigDlg::kAccXId, "-1", 10628, 720},
        {CConfigDlg::kAccYId, "9999", 10629, 576},
    };
    for (const Case& c : cases) {
        const QByteArray before = [&] { QFile f(QString::fromStdString(ini)); f.open(QIODevice::ReadOnly); return f.readAll(); }();
        CConfigDlg dialog;
        dialog.show();
        dialog.GetEdit(c.field)->setText(c.value);
        dialog.GetCombo(CConfigDlg::kPaneCountId)->setCurrentIndex(0);
        BoxAnswerer boxes;
        dialog.GetButton(1)->click();
        QVERIFY2(dialog.isVisible(), c.value);
        QString expected = Text(c.textId);
        expected.replace(expected.indexOf("%d"), 2, "0");
        expected.replace(expected.indexOf("%d"), 2, QString::number(c.high));
        QCOMPARE(boxes.texts, QStringList{expected});
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.GetEdit(c.field)));
        QFile after(QString::fromStdString(ini));
        after.open(QIODevice::ReadOnly);
        QCOMPARE(after.readAll(), before);
        dialog.reject();
    }
    {
        CConfigDlg dialog;
        dialog.show();
        dialog.GetEdit(CConfigDlg::kDriverXId)->setText("2000");
        dialog.GetEdit(CConfigDlg::kDriverYId)->setText("-5");
        dialog.GetEdit(CConfigDlg::kPlateXId)->setText("721");
        dialog.GetEdit(CConfigDlg::kPlateYId)->setText("5000");
        BoxAnswerer boxes;
        dialog.GetButton(1)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(boxes.texts.isEmpty());
        CSetting fresh;
        fresh.SetFolders(bin_ + "Tramvue", bin_, scratch_.toStdString() + "config/tramvue/");
        fresh.Load({bin_ + "Tramvue"});
        QCOMPARE(fresh.GetDriverOsdLeft(), 2000);
        QCOMPARE(fresh.GetDriverOsdTop(), -5);
        QCOMPARE(fresh.GetLicenseNumOsdLeft(), 721);
        QCOMPARE(fresh.GetLicenseNumOsdTop(), 5000);
    }

    // A field left empty or holding no number says why OK does nothing.
    for (const char* value : {"", " ", "12a"}) {
        CConfigDlg dialog;
        dialog.show();
        dialog.GetEdit(CConfigDlg::kDriverYId)->setText(value);
        BoxAnswerer boxes;
        dialog.GetButton(1)->click();
        QVERIFY2(dialog.isVisible(), value);
        QCOMPARE(boxes.texts, QStringList{Text(10630)});
        QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(dialog.GetEdit(CConfigDlg::kDriverYId)));
        dialog.reject();
    }
}

void ShellWindowTest::settingsDialogKeepsAMapKindItDoesNotList()
{
    // A kind no entry carries: OK keeps it and asks for no restart.
    CSetting* setting = CSetting::GetInstance();
    setting->SetMapSettings(2, 0, 0);
    {
        CConfigDlg dialog;
        dialog.show();
        QCOMPARE(dialog.GetCombo(CConfigDlg::kMapKindId)->currentIndex(), -1);
        BoxAnswerer boxes;
        dialog.GetButton(1)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QVERIFY(boxes.texts.isEmpty());
    }
    QVERIFY(!setting->IsRestartRequested());
    QCOMPARE(setting->GetMapType(), 2);

    // Read back from the file, such a kind opens the built-in map page.
    CSetting fresh;
    fresh.SetFolders(bin_ + "Tramvue", bin_, scratch_.toStdString() + "config/tramvue/");
    fresh.Load({bin_ + "Tramvue"});
    QCOMPARE(fresh.GetMapType(), 0);
    int type = -1;
    std::string page, longitude, latitude;
    fresh.GetMapConfig(&type, page, longitude, latitude);
    QCOMPARE(type, 0);
    QVERIFY2(QString::fromStdString(page).endsWith("gmap.html"), page.c_str());
    setting->SetMapSettings(0, 0, 0);
}

// Two copies of the program on one settings file, each with its dialog open
// before the other's OK: each writes only what its user changed, so neither
// undoes the other, whichever goes first.
void ShellWindowTest::settingsOfTwoCopiesKeepEachOthersChanges()
{
    CSetting* setting = CSetting::GetInstance();
    const std::string ini = setting->GetIniPath();
    const QStringList copy{QString::fromStdString(bin_ + "Tramvue"), QString::fromStdString(bin_),
                           scratch_ + "config/tramvue/"};
    const auto start = [&] {
        setting->SetWaterMark(0);
        setting->SetLicenseNum(1);
        setting->SetMapSettings(setting->GetMapType(), setting->IsTrackGps(), 0);
        setting->SetAcc(0);
    };
    const QString both = QStringLiteral("WATERMARK=1 LICENSENUM=0 FIXGPS=1 ACC=1");

    // The other copy ticks the watermark check and unticks the plate line
    // while this copy's dialog is open; this copy then changes GPS and ACC.
    start();
    {
        CConfigDlg mine;
        mine.show();
        OtherCopy other(copy);
        QCOMPARE(other.Do("open"), QStringLiteral("open"));
        QCOMPARE(other.Do(QStringLiteral("check %1 1").arg(CConfigDlg::kWaterMarkId)), QStringLiteral("ok"));
        QCOMPARE(other.Do(QStringLiteral("check %1 0").arg(CConfigDlg::kPlateId)), QStringLiteral("ok"));
        QCOMPARE(other.Do("accept"), QStringLiteral("accepted"));
        mine.GetCheck(CConfigDlg::kFixGpsId)->setChecked(true);
        mine.GetCheck(CConfigDlg::kAccId)->setChecked(true);
        mine.GetButton(1)->click();
        QCOMPARE(mine.result(), int(QDialog::Accepted));
    }
    QCOMPARE(FourSettings(ini), both);

    // The roles swapped: the other copy's dialog is the one open before.
    start();
    {
        OtherCopy other(copy);
        QCOMPARE(other.Do("open"), QStringLiteral("open"));
        CConfigDlg mine;
        mine.show();
        mine.GetCheck(CConfigDlg::kWaterMarkId)->setChecked(true);
        mine.GetCheck(CConfigDlg::kPlateId)->setChecked(false);
        mine.GetButton(1)->click();
        QCOMPARE(mine.result(), int(QDialog::Accepted));
        QCOMPARE(other.Do(QStringLiteral("check %1 1").arg(CConfigDlg::kFixGpsId)), QStringLiteral("ok"));
        QCOMPARE(other.Do(QStringLiteral("check %1 1").arg(CConfigDlg::kAccId)), QStringLiteral("ok"));
        QCOMPARE(other.Do("accept"), QStringLiteral("accepted"));
    }
    QCOMPARE(FourSettings(ini), both);

    setting->SetWaterMark(0);
    setting->SetLicenseNum(0);
    setting->SetMapSettings(setting->GetMapType(), setting->IsTrackGps(), 0);
    setting->SetAcc(0);
}

// A settings file that cannot be written (here: past a sane size) is not
// called saved: OK says so and where it is, and the dialog stays open.
void ShellWindowTest::settingsDialogSaysWhenItCannotSave()
{
    const std::string ini = CSetting::GetInstance()->GetIniPath();
    QFile file(QString::fromStdString(ini));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray sound = file.readAll();
    file.close();
    const QByteArray damaged = QByteArray("[VIDEO]\nWNDNUM=3\n") + QByteArray(int(kMaxIniFileBytes), ';');
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(damaged);
    file.close();
    init();
    CSetting* setting = CSetting::GetInstance();
    QVERIFY(setting->IsFileDamaged());
    const int waterMark = setting->IsWaterMark();
    {
        CConfigDlg dialog;
        dialog.show();
        dialog.GetCheck(CConfigDlg::kWaterMarkId)->setChecked(!waterMark);
        BoxAnswerer boxes;
        dialog.GetButton(1)->click();
        QVERIFY(dialog.isVisible());
        QCOMPARE(boxes.texts, QStringList{TextNamingFile(10691, ini)});
        QCOMPARE(setting->IsWaterMark(), waterMark);     // the field follows the file
        dialog.reject();
    }
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll() == damaged);
    file.close();
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(sound);
    file.close();
}

void ShellWindowTest::settingsDialogAsksForARestartOnANewMapKind()
{
    CSetting* setting = CSetting::GetInstance();
    setting->SetMapSettings(0, 0, 0);
    CConfigDlg dialog;
    dialog.show();
    QComboBox* kind = dialog.GetCombo(CConfigDlg::kMapKindId);
    kind->setCurrentIndex(kind->findText("Baidu"));
    BoxAnswerer boxes;
    dialog.GetButton(1)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(setting->GetMapType(), 3);
    QVERIFY(setting->IsRestartRequested());
    QCOMPARE(boxes.texts, QStringList{Text(10606)});
}

void ShellWindowTest::settingsDialogSaysTheSavedPasswordIsCleared()
{
    CSetting* setting = CSetting::GetInstance();
    QVERIFY(setting->AddPassword(std::string("kept-pass")));
    CConfigDlg dialog;
    dialog.show();
    QVERIFY(dialog.GetButton(CConfigDlg::kClearPasswordId)->isEnabled());
    {
        BoxAnswerer boxes;
        dialog.GetButton(CConfigDlg::kClearPasswordId)->click();
        QCOMPARE(boxes.texts, QStringList{Text(10657)});
    }
    QVERIFY(!dialog.GetButton(CConfigDlg::kClearPasswordId)->isEnabled());
    QVERIFY(!setting->HasSavedPassword());
    QCOMPARE(QFileInfo(QString::fromStdString(setting->GetPasswordFilePath())).size(), 16);
    dialog.reject();
}

void ShellWindowTest::associationPromptAndSettings()
{
    CSetting* setting = CSetting::GetInstance();
    for (const QString& extension : StartupExtensions())
        SetAssociation(extension, false);
    QVERIFY(!IsAssociated(".264"));

    CDlgRelation prompt;
    prompt.show();
    QVERIFY(prompt.GetAskAgainCheck()->isChecked());
    prompt.GetAskAgainCheck()->setChecked(false);
    prompt.GetOkButton()->click();
    for (const QString& extension : StartupExtensions())
        QVERIFY2(IsAssociated(extension), qPrintable(extension));
    QCOMPARE(setting->IsAutoCheck(), 0);

    std::vector<FileRecord> results(3);
    std::memset(results.data(), 0, results.size() * sizeof(FileRecord));
    std::strcpy(results[0].paths[0], "/card/a/CH1.H264");
    std::strcpy(results[1].paths[0], "/card/a/clip.mp4");
    std::strcpy(results[2].paths[0], "/card/v1.2/noext");
    CDlgFileRelation settings(&results);
    settings.show();
    std::vector<QString> expected = {".mdv", ".avi", ".264", ".grec", ".h264", ".mp4", ".2/noext"};
    QCOMPARE(settings.GetExtensions(), expected);
    QTreeWidget* list = settings.GetList();
    QCOMPARE(list->topLevelItem(1)->checkState(0), Qt::Checked);
    QCOMPARE(list->topLevelItem(5)->checkState(0), Qt::Unchecked);
    list->topLevelItem(1)->setCheckState(0, Qt::Unchecked);     // .avi
    list->topLevelItem(5)->setCheckState(0, Qt::Checked);       // .mp4
    settings.GetOkButton()->click();
    QVERIFY(!IsAssociated(".avi"));
    QVERIFY(IsAssociated(".mp4"));
    QVERIFY(IsAssociated(".mdv"));
}

void ShellWindowTest::topBarMenuShowsUsersOnlyToTheAdministrator()
{
    CUserMgr& users = GetUserMgr();
    QVERIFY(users.Login(CUserMgr::kAdminName, CSetting::GetInstance()->GetAdminPassword()));
    users.SetCurrentUser(CUserMgr::kAdminName);
    QVERIFY(users.AddUser("viewer", "viewer-pass"));
    CDlgTop top;
    std::vector<int> commands;
    for (const auto& entry : top.BuildSystemMenu())
        commands.push_back(entry.second);
    QCOMPARE(commands, (std::vector<int>{CDlgTop::kCmdSettings, CDlgTop::kCmdUsers, 0, CDlgTop::kCmdAbout}));
    users.SetCurrentUser("viewer");
    commands.clear();
    for (const auto& entry : top.BuildSystemMenu())
        commands.push_back(entry.second);
    QCOMPARE(commands, (std::vector<int>{CDlgTop::kCmdSettings, 0, CDlgTop::kCmdAbout}));
    QCOMPARE(top.BuildSystemMenu().front().first, Text(10602));
}

void ShellWindowTest::programStartsWithTheLoginThenTheMainWindowAndItsSearch()
{
    // A test user of the temporary home.
    CUserMgr& users = GetUserMgr();
    QVERIFY(users.Login(CUserMgr::kAdminName, CSetting::GetInstance()->GetAdminPassword()));
    users.SetCurrentUser(CUserMgr::kAdminName);
    QVERIFY(users.AddUser("tester", "tester-pass"));
    users.SetCurrentUser("");
    CSetting::ReleaseInstance();
    CSetting::GetInstance()->SetFolders(bin_ + "Tramvue", bin_, scratch_.toStdString() + "config/tramvue/");

    const QString exitQuestion = Text(11113);
    int fileRows = -1;
    int groups = -2;
    bool topBarShown = false;
    QString shot;
    ProgramRun run("tester", "tester-pass", [&](CTramvueDlg& main) {
        if (main.IsLoading() || main.GetVideoArea()->GetPlayList()->empty())
            return false;
        fileRows = int(main.GetVideoArea()->GetPlayList()->size());
        shot = SaveScreenShot(&main, "main-window-after-search");
        groups = int(main.GetSearch().CopyFileRecords().size());
        topBarShown = main.GetTopBar()->isVisible() && main.GetTopBar()->GetFileTab()->GetCheck();
        return true;
    });
    CTramvueApp program;
    QVERIFY(!program.InitInstance({bin_ + "Tramvue", card_}));
    run.Stop();
    QCOMPARE(run.seen, (QStringList{"login", "main"}));
    QVERIFY(topBarShown);
    QVERIFY(groups > 0);
    QCOMPARE(fileRows, groups);
    QVERIFY2(!shot.isEmpty(), "no screenshot");
    QCOMPARE(run.boxes, QStringList{exitQuestion});
    QCOMPARE(GetUserMgr().GetCurrentUser(), std::string("tester"));
    QVERIFY(!CSetting::GetInstance()->IsRestartRequested());
}

void ShellWindowTest::LoadSettingsFile(const QByteArray& text)
{
    QFile file(QString::fromStdString(Ini()));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(text), text.size());
    file.close();
    init();
}

void ShellWindowTest::ReseedSettings()
{
    QFile::remove(QString::fromStdString(Ini()));
    init();
}

// Another copy of the program ticked "Show GPS track" and saved: this
// copy's settings dialog, opened later, shows the box ticked, and this copy
// draws the track from then on.
void ShellWindowTest::settingsDialogShowsWhatAnotherCopySaved()
{
    CSetting* setting = CSetting::GetInstance();
    setting->SetMapSettings(setting->GetMapType(), 0, 0);
    {
        OtherCopy other({QString::fromStdString(bin_ + "Tramvue"), QString::fromStdString(bin_),
                         scratch_ + "config/tramvue/"});
        QCOMPARE(other.Do("open"), QStringLiteral("open"));
        QCOMPARE(other.Do(QStringLiteral("check %1 1").arg(CConfigDlg::kTrackGpsId)), QStringLiteral("ok"));
        QCOMPARE(other.Do("accept"), QStringLiteral("accepted"));
    }
    QCOMPARE(IniGetInt(Ini(), "MAP", "TRACKGPS", 0), 1);
    QCOMPARE(setting->IsTrackGps(), 0);         // this copy as it started
    CConfigDlg dialog;
    dialog.show();
    QVERIFY(dialog.GetCheck(CConfigDlg::kTrackGpsId)->isChecked());
    QCOMPARE(setting->IsTrackGps(), 1);
    dialog.GetButton(1)->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(IniGetInt(Ini(), "MAP", "TRACKGPS", 0), 1);
    setting->SetMapSettings(setting->GetMapType(), 0, 0);
}

// Values outside their range serve as their defaults, and the settings
// dialog shows those: the values in use.
void ShellWindowTest::settingsDialogShowsTheValuesInUse()
{
    const QByteArray text = "[VIDEO]\nWNDNUM=2147483647\nOSDLEFT=-2147483648\nOSDTOP=99999999999\n"
                            "ACCOSDLEFT=-5\nDRIVEROSDTOP=1e308\nLICENSENUMOSDPOS=77\n";
    LoadSettingsFile(text);
    {
        CConfigDlg dialog;
        dialog.show();
        QCOMPARE(dialog.GetCombo(CConfigDlg::kPaneCountId)->currentIndex(), 1);
        const struct {
            int id;
            const char* shown;
        } edits[] = {{CConfigDlg::kIoXId, "10"}, {CConfigDlg::kIoYId, "10"}, {CConfigDlg::kAccXId, "10"},
                     {CConfigDlg::kDriverYId, "30"}};
        for (const auto& edit : edits)
            QCOMPARE(dialog.GetEdit(edit.id)->text(), QString::fromLatin1(edit.shown));
        for (int anchor : {CConfigDlg::kIoAnchorId, CConfigDlg::kAccAnchorId, CConfigDlg::kDriverAnchorId,
                           CConfigDlg::kPlateAnchorId})
            QCOMPARE(dialog.GetCombo(anchor)->currentIndex(), 0);
        dialog.GetButton(1)->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
    }
    QFile file(QString::fromStdString(Ini()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), text);         // nothing changed, nothing written
    file.close();
    ReseedSettings();
}

// An English user with a damaged settings file, or one whose LANG names a
// language the list does not offer, gets an English program, and the
// settings dialog offers both languages with English chosen.
void ShellWindowTest::damagedSettingsFileSpeaksTheLocalesLanguage()
{
    const QByteArray lang = qgetenv("LANG");
    qputenv("LC_ALL", "");
    qputenv("LC_MESSAGES", "");
    qputenv("LANG", "en_US.UTF-8");
    const struct {
        QByteArray text;
        bool damaged;
    } files[] = {
        {RandomBytes(5000, 53), true},
        {"[LANGUAGE]\nLANG=1\n" + QByteArray(int(kMaxIniFileBytes), ';'), true},
        {"[LANGUAGE]\nLANG=9\n", false},
        {"[LANGUAGE]\nLANG=3\nCOUNT=2\n", false},
    };
    for (const auto& file : files) {
        LoadSettingsFile(file.text);
        CSetting* setting = CSetting::GetInstance();
        QCOMPARE(setting->IsFileDamaged(), file.damaged);
        QVERIFY(setting->IsEnglish());
        QCOMPARE(Text(10001), QStringLiteral("OK"));
        {
            CTramvueDlg main;
            main.show();
            QCOMPARE(main.GetTopBar()->GetFileTab()->GetText(), QStringLiteral("File"));
        }
        CConfigDlg dialog;
        dialog.show();
        QComboBox* languages = dialog.GetCombo(CConfigDlg::kLanguageId);
        QCOMPARE(languages->count(), 2);
        QCOMPARE(languages->itemText(0), QStringLiteral("Chinese"));
        QCOMPARE(languages->itemText(1), QStringLiteral("English"));
        QCOMPARE(languages->currentIndex(), 1);
        if (file.text == "[LANGUAGE]\nLANG=9\n") {
            QVERIFY(QTest::qWaitForWindowExposed(&dialog));
            QCoreApplication::processEvents();
            QVERIFY(!SaveScreenShot(&dialog, "settings-dialog-language-beyond-count").isEmpty());
        }
        dialog.reject();
    }
    qputenv("LANG", lang);
    ReseedSettings();
    QVERIFY(!CSetting::GetInstance()->IsEnglish());
}

// A settings file of 5,000 random bytes through a whole run: the first-start
// question answered with Cancel, a login, the main window and the exit. The
// login names the file with its path, and the file keeps every byte.
void ShellWindowTest::randomBytesSettingsFileIsNamedAndNeverWritten()
{
    CUserMgr& users = GetUserMgr();
    users.LoadUsers();
    if (!users.IsKnownUser("reader")) {
        QVERIFY(users.Login(CUserMgr::kAdminName, CSetting::GetInstance()->GetAdminPassword()));
        users.SetCurrentUser(CUserMgr::kAdminName);
        QVERIFY(users.AddUser("reader", "reader-pass"));
    }
    users.SetCurrentUser("");
    const QByteArray bytes = RandomBytes(5000, 54);
    LoadSettingsFile(bytes);
    SetAssociation(".264", false);      // the first-start question shows
    CSetting::ReleaseInstance();
    CSetting::GetInstance()->SetFolders(bin_ + "Tramvue", bin_, scratch_.toStdString() + "config/tramvue/");

    // The program releases the language store as it ends.
    const QString damageNotice = TextNamingFile(10690, Ini());
    const QString exitQuestion = Text(11113);
    ProgramRun run("reader", "reader-pass", [](CTramvueDlg&) { return true; });
    CTramvueApp program;
    program.InitInstance({bin_ + "Tramvue"});
    run.Stop();
    QCOMPARE(run.seen, (QStringList{"question", "login", "main"}));
    QFile file(QString::fromStdString(Ini()));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    file.close();
    QCOMPARE(after.size(), bytes.size());
    QVERIFY(after == bytes);
    QCOMPARE(run.notice, damageNotice);
    QCOMPARE(run.boxes, QStringList{exitQuestion});
    ReseedSettings();
}

// Picks a folder, by its bytes, in the folder dialog that opens next.
static void PickFolderInTheNextDialog(const std::string& folder)
{
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, folder] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        timer->stop();
        timer->deleteLater();
        dialog->findChild<QLineEdit*>()->setText(QFile::decodeName(QByteArray::fromStdString(folder)));
        QMetaObject::invokeMethod(dialog, "accept");
    });
    timer->start(10);
}

// A folder whose name holds a control byte (Linux allows 0x01, 0x08, 0x1b,
// 0x7f), taken on every road that saves a folder: the folder picker, a
// recording of it opened, a drop, the command line and the conversion's
// output folder. This run opens it; the settings file keeps the folder it
// held before, and a restarted store reads the file whole and saves again.
// The window says that the name is not saved, once in a run for each name.
void ShellWindowTest::folderNamedWithAControlByteLeavesTheSettingsReadable()
{
    AVPLAY_Initialize();    // a whole program run before released the engine
    const std::string before = scratch_.toStdString() + "card/";
    CSetting* setting = CSetting::GetInstance();
    setting->SetLastFolder(before);
    setting->SetOutputPath(before);
    setting->SetWndNum(3);
    const auto restarted = [&](int panes) {
        CSetting store;
        store.SetFolders(bin_ + "Tramvue", bin_, scratch_.toStdString() + "config/tramvue/");
        store.Load({bin_ + "Tramvue"});
        QVERIFY(!store.IsFileDamaged());
        QCOMPARE(store.GetWndNum(), panes);
        QCOMPARE(store.GetLastFolder(), before);
        QCOMPARE(store.GetOutputPath(), before);
        store.SetWndNum(panes == 3 ? 1 : 3);
    };
    std::string named = scratch_.toStdString() + "named";
    QCOMPARE(RunProgram({bin_ + "fixturegen", "cobalt", "--out", named, "--days", "1", "--channels", "1"}).status, 0);
    int panes = 3;
    for (const char byte : {'\x01', '\x08', '\x1b', '\x7f'}) {
        const std::string folder = scratch_.toStdString() + "card" + byte + "x/";
        QVERIFY(rename(named.c_str(), folder.c_str()) == 0);
        named = folder;
        const QByteArray road = "byte " + QByteArray::number(int(byte)) + ", ";
        // What the window says of a name: the control byte shows as the replacement mark.
        const auto notice = [byte](std::string name) {
            name.replace(name.find(byte), 1, "\xEF\xBF\xBD");
            return Text(10692).arg('\n' + QString::fromStdString(name));
        };
        BoxAnswerer boxes;

        std::string recording;
        {
            CTramvueDlg main;
            main.show();
            WaitUntilLoaded(main);
            PickFolderInTheNextDialog(folder);
            PostMessage(&main, WM_COMMAND, CMD_OPEN_FOLDER, 0);
            QTRY_COMPARE(setting->GetLastFolder(), folder);
            WaitUntilLoaded(main);
            const std::vector<FileRecord> found = main.GetSearch().CopyFileRecords();
            QVERIFY2(!found.empty() && std::string(found.front().paths[0]).rfind(folder, 0) == 0, road + "search");
            recording = found.front().paths[0];
            QCOMPARE(boxes.texts, QStringList{notice(folder)});
            restarted(panes);
            panes = panes == 3 ? 1 : 3;

            setting->SetLastFolder(before);
            main.OpenFile(recording);
            WaitUntilLoaded(main);
            QVERIFY2(setting->GetLastFolder().rfind(folder, 0) == 0, road + "open file");
            restarted(panes);
            panes = panes == 3 ? 1 : 3;

            setting->SetLastFolder(before);
            QMimeData data;
            data.setData("text/uri-list",
                         "file://" + QByteArray::fromStdString(folder).toPercentEncoding("/") + "\r\n");
            QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            static_cast<QObject&>(main).event(&drop);
            WaitUntilLoaded(main);
            QCOMPARE(setting->GetLastFolder(), folder);
            restarted(panes);
            panes = panes == 3 ? 1 : 3;

            CDlgConvert convert;
            convert.show();
            PickFolderInTheNextDialog(folder);
            convert.OnChangeFolder();
            QCOMPARE(setting->GetOutputPath(), folder);
            restarted(panes);
            panes = panes == 3 ? 1 : 3;
            // The recording's own folder is said once too; the picked folder, saved
            // again by the drop and as the output folder, is not said again.
            const std::string recordingFolder = recording.substr(0, recording.rfind('/') + 1);
            QCOMPARE(boxes.texts, (QStringList{notice(folder), notice(recordingFolder)}));
            boxes.texts.clear();
        }

        CSetting::ReleaseInstance();
        setting = CSetting::GetInstance();
        setting->SetFolders(bin_ + "Tramvue", bin_, scratch_.toStdString() + "config/tramvue/");
        setting->Load({bin_ + "Tramvue", recording});
        QVERIFY2(!setting->IsFileDamaged(), road + "command line");
        {
            CTramvueDlg started;
            started.show();     // the window opens what the command line named
            WaitUntilLoaded(started);
            QVERIFY2(setting->GetLastFolder().rfind(folder, 0) == 0, road + "command line");
        }
        // Runs of their own: each says its folder's name once.
        QCOMPARE(boxes.texts, QStringList{notice(recording.substr(0, recording.rfind('/') + 1))});
        setting->SetLastFolder(before);
        CSetting::ReleaseInstance();
        setting = CSetting::GetInstance();
        setting->SetFolders(bin_ + "Tramvue", bin_, scratch_.toStdString() + "config/tramvue/");
        setting->Load({bin_ + "Tramvue", folder});
        {
            CTramvueDlg started;
            started.show();     // a folder named there is the last one opened
            WaitUntilLoaded(started);
            QVERIFY2(setting->GetLastFolder() == folder, road + "command line, folder");
        }
        QVERIFY2(!setting->IsFileDamaged(), road + "command line, folder");
        QCOMPARE(boxes.texts, (QStringList{notice(recording.substr(0, recording.rfind('/') + 1)), notice(folder)}));
        restarted(panes);
        panes = panes == 3 ? 1 : 3;
    }
    DeleteFolderTree(named);
    init();
}

QTEST_MAIN(ShellWindowTest)
#include "ShellWindowTest.moc"
