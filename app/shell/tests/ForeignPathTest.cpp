// A card whose path is not UTF-8 (a folder named "\xe9t\xe9" in Latin-1, as
// an old camera or a Windows copy writes it), through the program's own path
// handling on the offscreen platform: named on the command line, dropped on
// the main window, chosen in the folder picker, and a recording of it opened
// by its path. Qt reads such a name with U+FFFD in place of its bytes; the
// program keeps the bytes, finds the card's groups and plays them.
#include "TestFolders.h"
#include <QApplication>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include "AVPlay.h"
#include "BrowseFolder.h"
#include "DlgPanelVideo.h"
#include "FixtureTestSupport.h"
#include "Language.h"
#include "MainWindow.h"
#include "PathUtil.h"
#include "Setting.h"
#include "UIStyle.h"

namespace {

const char kLatin1Name[] = "\xe9t\xe9";

void WaitUntilLoaded(CTramvueDlg& main)
{
    while (main.IsLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents();
}

// Every group found lies on the card, by the card's own bytes.
bool AllOnTheCard(const std::vector<FileRecord>& found, const std::string& card)
{
    for (const FileRecord& record : found)
        if (std::string(record.paths[0]).rfind(card, 0) != 0)
            return false;
    return !found.empty();
}

}  // namespace

class ForeignPathTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();
    void aCardNamedOnTheCommandLineIsSearched();
    void aDroppedCardIsSearched();
    void thePickerGivesTheFoldersBytes();
    void aRecordingOpenedByItsPathPlays();

private:
    std::string bin_;
    std::string scratch_;
    std::string parent_;    // the Latin-1 folder
    std::string card_;
};

void ForeignPathTest::initTestCase()
{
    char pattern[] = "/tmp/tramvue-foreign-XXXXXX";
    QVERIFY(mkdtemp(pattern));
    scratch_ = std::string(pattern) + "/";
    PointProgramAt(scratch_);
    bin_ = TRAMVUE_BIN_DIR "/";
    InitUIStyle(bin_);
    parent_ = scratch_ + kLatin1Name + "/";
    card_ = parent_ + "card/";
    QCOMPARE(RunProgram({bin_ + "fixturegen", "cobalt", "--out", card_, "--channels", "2"}).status, 0);
    QVERIFY(IsFolder(card_));
    QVERIFY(!QFileInfo::exists(QFile::decodeName(QByteArray::fromStdString(card_))));     // what Qt makes of it
    AVPLAY_Initialize();
}

void ForeignPathTest::init()
{
    CSetting::ReleaseInstance();
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin_ + "Tramvue", bin_, scratch_ + "config/tramvue/");
    setting->Load({bin_ + "Tramvue"});
}

void ForeignPathTest::cleanupTestCase()
{
    AVPLAY_UnInitialize();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

void ForeignPathTest::aCardNamedOnTheCommandLineIsSearched()
{
    CSetting::ReleaseInstance();
    CSetting* setting = CSetting::GetInstance();
    setting->SetFolders(bin_ + "Tramvue", bin_, scratch_ + "config/tramvue/");
    setting->Load({bin_ + "Tramvue", card_});
    QCOMPARE(setting->GetOpenFolder(), card_);
    CTramvueDlg main;
    main.show();        // the window opens what the command line named
    QVERIFY(main.IsLoading());
    WaitUntilLoaded(main);
    QVERIFY(AllOnTheCard(main.GetSearch().CopyFileRecords(), card_));
}

void ForeignPathTest::aDroppedCardIsSearched()
{
    CTramvueDlg main;
    main.show();
    WaitUntilLoaded(main);
    // A file manager sends the bytes percent-encoded.
    QMimeData data;
    data.setData("text/uri-list", "file://" + QByteArray::fromStdString(card_).toPercentEncoding("/") + "\r\n");
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Straight to the window: QApplication delivers a drop only within a drag
    // that the platform started, which the offscreen platform cannot.
    static_cast<QObject&>(main).event(&drop);
    QVERIFY(main.IsLoading());
    WaitUntilLoaded(main);
    QVERIFY(AllOnTheCard(main.GetSearch().CopyFileRecords(), card_));
    QCOMPARE(CSetting::GetInstance()->GetLastFolder(), card_);
}

void ForeignPathTest::thePickerGivesTheFoldersBytes()
{
    // The user opens the folder above and picks the Latin-1 one from the
    // list, which shows its name as Qt reads it.
    QString shownName;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        shownName = QFile::decodeName(kLatin1Name);
        dialog->findChild<QLineEdit*>()->setText(shownName);
        QMetaObject::invokeMethod(dialog, "accept");
    });
    CBrowseFolder picker;
    const QString shown = picker.Browse(QFile::decodeName(QByteArray::fromStdString(scratch_)), nullptr);
    QVERIFY(!shownName.isEmpty());
    QCOMPARE(picker.GetFolderPath(), parent_);
    QCOMPARE(shown, QFile::decodeName(QByteArray::fromStdString(parent_)));
}

void ForeignPathTest::aRecordingOpenedByItsPathPlays()
{
    CTramvueDlg main;
    main.show();
    WaitUntilLoaded(main);
    QVERIFY(main.OpenPath(card_, true));
    WaitUntilLoaded(main);
    const std::vector<FileRecord> found = main.GetSearch().CopyFileRecords();
    QVERIFY(AllOnTheCard(found, card_));
    const FileRecord& wanted = found.back();
    main.OpenFile(wanted.paths[1]);
    WaitUntilLoaded(main);
    CDlgVideo* video = main.GetVideoArea();
    QVERIFY(video->IsOpen());
    QCOMPARE(QByteArray(video->GetPlayList()->at(size_t(video->GetCurrentIndex())).paths[0]),
             QByteArray(wanted.paths[0]));
    video->StopPlay();
}

QTEST_MAIN(ForeignPathTest)
#include "ForeignPathTest.moc"
