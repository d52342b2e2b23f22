// The video area against the real engine on generated cards: groups of 1, 3,
// 5 and 12 channels lay out as one, four or nine panes (a larger group opens
// its first nine), a group plays into the panes while the seek bar and the
// clock follow the one-second timer, and the end of a group opens the next
// one while the last stays open.
#include <QApplication>
#include <QThread>
#include <QTest>
#include <cstring>
#include <thread>
#include "DlgVideo.h"
#include "FixtureTestSupport.h"
#include "Language.h"
#include "PlaybackTestSupport.h"
#include "UITool.h"
#include "VideoAreaAdapter.h"
#include "VideoAreaTestSupport.h"

namespace {

// The area tied to its host, set to a card's plug-in, at a size.
void AttachArea(TestDlgVideo& area, RecordingHost& host, const PluginName& name, QSize size)
{
    host.plugin = name;
    area.SetHost(&host);
    area.SetPluginName(name);
    area.resize(size);
}

}  // namespace

class DlgVideoTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void groupsLayOutByTheirChannelCount_data();
    void groupsLayOutByTheirChannelCount();
    void groupPlaysAndMovesOnAtItsEnd();
    void seekBarShowsTheEndWhenPlayEndsBetweenItsUpdates();
    void endOfAnEarlierGroupIsDropped();
    void playFileFindsExactBeforeCaseInsensitive();
    void failedOpenIsReportedAndNothingStaysOpen();
    void playAtTimeChoosesTheGroupOrANearOne_data();
    void playAtTimeChoosesTheGroupOrANearOne();
    void workerThreadStopIsCarriedOutOnTheInterfaceThread();

private:
    bool CardGroups(int channels, int seconds, PluginName& name, std::vector<FileGroupRecord>& groups)
    {
        return ::CardGroups(cards_->Path(), channels, seconds, name, groups);
    }

    std::string scratch_;
    std::unique_ptr<TempFolder> cards_;
};

void DlgVideoTest::initTestCase()
{
    scratch_ = SetUpScratchSettings("video-area");
    QVERIFY(!scratch_.empty());
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw"));
    cards_ = std::make_unique<TempFolder>();
    CAVPlayer::Initialize();
}

void DlgVideoTest::cleanupTestCase()
{
    CAVPlayer::UnInitialize();
    cards_.reset();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

void DlgVideoTest::groupsLayOutByTheirChannelCount_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<int>("extra");       // channel paths past the ninth, on no disk
    QTest::addColumn<int>("visible");
    QTest::newRow("1 channel") << 1 << 0 << 1;
    QTest::newRow("3 channels") << 3 << 0 << 4;
    QTest::newRow("5 channels") << 5 << 0 << 9;
    QTest::newRow("12 channels open nine") << 9 << 3 << 9;
}

void DlgVideoTest::groupsLayOutByTheirChannelCount()
{
    QFETCH(int, channels);
    QFETCH(int, extra);
    QFETCH(int, visible);
    PluginName name{};
    std::vector<FileGroupRecord> groups;
    QVERIFY(CardGroups(channels, 4, name, groups));
    FileGroupRecord group = groups.front();
    QCOMPARE(group.count, channels);
    // Channels ten to twelve name files that do not exist: the group opens
    // only because the area takes its first nine.
    for (int i = 0; i < extra; ++i, ++group.count) {
        std::snprintf(group.paths[group.count], MAX_PATH_LEN, "/nonexistent/ch%02d.h264", group.count + 1);
        group.channels[group.count] = group.count;
    }

    RecordingHost host;
    TestDlgVideo area;
    AttachArea(area, host, name, QSize(960, 700));
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    // Pane 4 selected and shown alone before: a one-channel group still opens into pane 0.
    area.SelectPane(4);
    area.ShowOneWindow();
    QVERIFY(!area.GetPane(4)->isHidden());
    QVERIFY(area.GetPane(0)->isHidden());

    area.SetPlayList({ToFileRecord(group)});
    QCOMPARE(area.PlayIndex(0), 1);
    QCOMPARE(area.messages, std::vector<int>{});
    QVERIFY(area.IsOpen());
    QCOMPARE(VisiblePanes(area), visible);
    QVERIFY(!area.GetPane(0)->isHidden());
    if (channels == 1)
        QCOMPARE(area.GetSelectedPane(), 0);
    const int opened = std::min(channels + extra, 9);
    for (int i = 0; i < opened; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(area.GetPane(i)->GetView()->HasPicture(), 20000);
    for (int i = opened; i < CDlgVideo::kPaneCount; ++i)
        QVERIFY(!area.GetPane(i)->GetView()->HasPicture());
    QCOMPARE(host.fileInfos, 1);
    QCOMPARE(host.pickerItems, std::vector<int>{0});

    area.StopPlay();
    QVERIFY(!area.IsOpen());
    QVERIFY(!area.IsPlayTimerActive());
    QCOMPARE(host.clears, 1);
    for (int i = 0; i < CDlgVideo::kPaneCount; ++i)
        QVERIFY(!area.GetPane(i)->GetView()->HasPicture());
}

void DlgVideoTest::groupPlaysAndMovesOnAtItsEnd()
{
    PluginName name{};
    std::vector<FileGroupRecord> groups;
    QVERIFY(CardGroups(1, 3, name, groups));
    QCOMPARE(groups.size(), size_t(2));

    RecordingHost host;
    TestDlgVideo area;
    AttachArea(area, host, name, QSize(800, 600));
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));
    area.SetPlayList({ToFileRecord(groups[0]), ToFileRecord(groups[1])});
    QCOMPARE(area.PlayIndex(0), 1);
    QVERIFY(area.IsPlayTimerActive());
    const QString startClock = area.GetCtrlBar()->GetClockText();
    QTRY_VERIFY_WITH_TIMEOUT(area.GetPane(0)->GetView()->HasPicture(), 20000);

    // The one-second timer carries the play position to the seek bar, and
    // the clock line follows the picture on screen: on a busy machine the
    // picture may still be the first one's second when the bar has moved on.
    QTRY_VERIFY_WITH_TIMEOUT(area.GetCtrlBar()->GetSeekBar()->GetPos() >= 1000, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(area.GetCtrlBar()->GetClockText() != startClock || area.GetCurrentIndex() != 0, 20000);
    QCOMPARE(area.GetCurrentIndex(), 0);        // within the first group, not by the next one's start
    QVERIFY(area.GetCtrlBar()->GetClockText() != startClock);
    QVERIFY(area.GetCtrlBar()->GetPositionText().startsWith("00:0"));

    // The end of the first group opens the second.
    QTRY_COMPARE_WITH_TIMEOUT(area.GetCurrentIndex(), 1, 30000);
    QTRY_VERIFY_WITH_TIMEOUT(area.IsOpen(), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(host.fileInfos, 2, 20000);
    QCOMPARE(host.pickerItems, (std::vector<int>{0, 1}));

    // The last group stays open at its end: nothing further opens.
    QTRY_VERIFY_WITH_TIMEOUT(area.GetCtrlBar()->GetSeekBar()->GetPos() >= groups[1].durationMs - 1000, 30000);
    QTest::qWait(1500);
    QCOMPARE(area.GetCurrentIndex(), 1);
    QVERIFY(area.IsOpen());
    QCOMPARE(host.fileInfos, 2);
    area.NextGroup();
    QCOMPARE(host.fileInfos, 2);
    area.StopPlay();
}

// Play ends with the clock past the group's length, between two of the
// one-second updates; the bar refuses a position past its range, so the
// update after the end must still bring it to the end. A seek past the end
// (paused, so that nothing moves between the calls) ends play the same way.
void DlgVideoTest::seekBarShowsTheEndWhenPlayEndsBetweenItsUpdates()
{
    PluginName name{};
    std::vector<FileGroupRecord> groups;
    QVERIFY(CardGroups(1, 3, name, groups));
    RecordingHost host;
    TestDlgVideo area;
    AttachArea(area, host, name, QSize(800, 600));
    area.SetPlayList({ToFileRecord(groups[0])});
    QCOMPARE(area.PlayIndex(0), 1);
    CStaticProgress* bar = area.GetCtrlBar()->GetSeekBar();
    int lo = 0, length = 0;
    bar->GetRange(lo, length);
    QVERIFY(length > 1000);
    QVERIFY(area.GetPlayer().Pause(true));
    QVERIFY(area.GetPlayer().Seek(length - 500));
    area.OnPlayTimer();
    QCOMPARE(bar->GetPos(), length - 500);

    QVERIFY(area.GetPlayer().Seek(length + 500));
    area.OnPlayTimer();
    QCOMPARE(bar->GetPos(), length);
    const QStringList position = area.GetCtrlBar()->GetPositionText().split(QLatin1Char('/'));
    QCOMPARE(position.size(), 2);
    QCOMPARE(position[0], position[1]);
    area.StopPlay();
}

void DlgVideoTest::endOfAnEarlierGroupIsDropped()
{
    PluginName name{};
    std::vector<FileGroupRecord> groups;
    QVERIFY(CardGroups(1, 3, name, groups));
    QCOMPARE(groups.size(), size_t(2));

    RecordingHost host;
    TestDlgVideo area;
    AttachArea(area, host, name, QSize(800, 600));
    area.show();
    area.SetPlayList({ToFileRecord(groups[0]), ToFileRecord(groups[1])});

    // The second group's end is still queued when the user opens the first:
    // the first plays on.
    QCOMPARE(area.PlayIndex(1), 1);
    CDlgVideo::EndCallback(0, &area);
    QCOMPARE(area.PlayIndex(0), 1);
    QCoreApplication::processEvents();
    QCOMPARE(area.GetCurrentIndex(), 0);
    QCOMPARE(host.fileInfos, 2);

    // The end of the group that is open moves on.
    CDlgVideo::EndCallback(0, &area);
    QTRY_COMPARE(area.GetCurrentIndex(), 1);
    QCOMPARE(host.fileInfos, 3);
    area.StopPlay();
}

void DlgVideoTest::playFileFindsExactBeforeCaseInsensitive()
{
    PluginName name{};
    std::vector<FileGroupRecord> groups;
    QVERIFY(CardGroups(1, 3, name, groups));
    RecordingHost host;
    TestDlgVideo area;
    AttachArea(area, host, name, QSize(640, 480));

    // Two entries whose paths differ only in case: the exact one is played.
    FileRecord upper = ToFileRecord(groups[0]);
    std::string path(groups[0].paths[0]);
    const std::string upperPath = path.substr(0, path.rfind('/') + 1) + QString::fromStdString(path.substr(path.rfind('/') + 1)).toUpper().toStdString();
    std::snprintf(upper.paths[0], MAX_PATH_LEN, "%s", upperPath.c_str());
    area.SetPlayList({upper, ToFileRecord(groups[0])});

    QCOMPARE(area.PlayFile(QString::fromStdString(path)), 1);
    QCOMPARE(area.GetCurrentIndex(), 1);
    QVERIFY(area.IsOpen());
    area.StopPlay();

    // Nothing matches: failure, and nothing plays.
    host.pickerItems.clear();
    QCOMPARE(area.PlayFile(QStringLiteral("/no/such/file.h264")), 0);
    QCOMPARE(area.PlayFile(QString()), 0);
    QVERIFY(!area.IsOpen());
    QVERIFY(host.pickerItems.empty());

    // Only a case-insensitive match: it is taken.
    area.SetPlayList({ToFileRecord(groups[0])});
    QString lower = QString::fromStdString(path);
    lower = lower.left(lower.lastIndexOf('/') + 1) + lower.mid(lower.lastIndexOf('/') + 1).toUpper();
    QCOMPARE(area.PlayFile(lower), 1);
    QCOMPARE(host.pickerItems, std::vector<int>{0});
    area.StopPlay();
}

void DlgVideoTest::failedOpenIsReportedAndNothingStaysOpen()
{
    TestDlgVideo area;
    RecordingHost host;
    area.SetHost(&host);
    FileGroupRecord missing{};
    missing.count = 2;
    std::snprintf(missing.paths[0], MAX_PATH_LEN, "/nonexistent/a.h264");
    std::snprintf(missing.paths[1], MAX_PATH_LEN, "/nonexistent/b.h264");
    // The main window reaches the area through the shell's view interface.
    CVideoAreaAdapter adapter(area);
    adapter.SetPlayList({ToFileRecord(missing), ToFileRecord(missing)});
    QCOMPARE(adapter.GetPlayList()->size(), size_t(2));
    QCOMPARE(area.PlayIndex(0), 0);
    QCOMPARE(area.messages, std::vector<int>{CDlgVideo::kOpenFailedText});
    QVERIFY(!area.IsOpen());
    QVERIFY(!area.IsPlayTimerActive());
    QCOMPARE(area.GetCurrentIndex(), 0);
    // Next goes on after the failed group; outside the list nothing happens.
    area.NextGroup();
    QCOMPARE(area.GetCurrentIndex(), 1);
    QCOMPARE(area.PlayIndex(2), 0);
    QCOMPARE(area.PlayIndex(-1), 0);
    QCOMPARE(area.messages.size(), size_t(2));
}

void DlgVideoTest::playAtTimeChoosesTheGroupOrANearOne_data()
{
    QTest::addColumn<int>("secondsFromFirstStart");
    QTest::addColumn<int>("expected");    // play-list index, -1 for none
    QTest::newRow("first group's start") << 0 << 0;
    QTest::newRow("1500 ms rounds up to two seconds") << 2 << 0;
    QTest::newRow("200 s before the first") << -200 << 0;
    QTest::newRow("400 s before the first") << -400 << -1;
    QTest::newRow("inside the second") << 3630 << 1;
    QTest::newRow("near the second only") << 3600 - 250 << 1;
    QTest::newRow("far after the last") << 3600 + 60 + 301 << -1;
}

void DlgVideoTest::playAtTimeChoosesTheGroupOrANearOne()
{
    QFETCH(int, secondsFromFirstStart);
    QFETCH(int, expected);
    FileGroupRecord first{};
    first.count = 1;
    first.start = SYSTEMTIME{2023, 1, 0, 15, 8, 0, 0, 0};
    first.durationMs = 1500;
    std::snprintf(first.paths[0], MAX_PATH_LEN, "/nonexistent/a.h264");
    FileGroupRecord second = first;
    second.start.wHour = 9;
    second.durationMs = 60000;
    TestDlgVideo area;
    area.SetPlayList({ToFileRecord(first), ToFileRecord(second)});
    area.NextGroup();   // current 1, so a choice of 0 shows
    area.messages.clear();
    const int64_t t = SystemTimeToTime(first.start) + secondsFromFirstStart;
    area.PlayAtTime(t);
    // The files are missing: every chosen group reports its failed open.
    QCOMPARE(int(area.messages.size()), expected < 0 ? 0 : 1);
    if (expected >= 0)
        QCOMPARE(area.GetCurrentIndex(), expected);
}

void DlgVideoTest::workerThreadStopIsCarriedOutOnTheInterfaceThread()
{
    PluginName name{};
    std::vector<FileGroupRecord> groups;
    QVERIFY(CardGroups(1, 3, name, groups));
    RecordingHost host;
    TestDlgVideo area;
    area.SetHost(&host);
    area.SetPluginName(name);
    area.SetPlayList({ToFileRecord(groups[0])});
    QCOMPARE(area.PlayIndex(0), 1);
    // The shell's search thread stops play and sets the plug-in name.
    std::thread worker([&] {
        area.StopPlay();
        area.SetPluginName(PluginName{});
    });
    worker.join();
    QTRY_VERIFY_WITH_TIMEOUT(!area.IsOpen(), 30000);
    QVERIFY(!area.IsPlayTimerActive());
    QCOMPARE(host.clears, 1);
}

QTEST_MAIN(DlgVideoTest)
#include "DlgVideoTest.moc"
