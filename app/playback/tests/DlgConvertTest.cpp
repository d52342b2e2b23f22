// The conversion dialog: the channel, range, audio and re-encode rules on a
// group of its own, the free target names, and whole conversions of a
// generated card through the real engine, checked with ffprobe.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QTest>
#include <cstring>
#include <sys/stat.h>
#include "AVPlayer.h"
#include "DlgConvert.h"
#include "DlgMsgTip.h"
#include "FixtureTestSupport.h"
#include "Language.h"
#include "PlaybackTestSupport.h"

namespace {

// Records the message boxes instead of running them.
class TestDlgConvert : public CDlgConvert {
public:
    std::vector<int> messages;
    int answer = IDOK;

protected:
    int ShowMessage(int textId, int) override
    {
        messages.push_back(textId);
        return answer;
    }
};

FileGroupRecord MakeGroup(const std::vector<int>& channels, const std::string& folder = "/nowhere/")
{
    FileGroupRecord group{};
    group.count = int(channels.size());
    group.start = SYSTEMTIME{2023, 1, 0, 15, 8, 30, 0, 0};
    group.durationMs = 600500;
    for (size_t i = 0; i < channels.size(); ++i) {
        group.channels[i] = channels[i];
        std::snprintf(group.paths[i], MAX_PATH_LEN, "%s%02d-20230115-083000-084000.h264", folder.c_str(),
                      channels[i] + 1);
    }
    return group;
}

QStringList ComboTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << QString::number(combo->itemData(i).toInt());
    return texts;
}

void Tick(CDlgConvert& dlg, int row, bool on)
{
    dlg.GetChannelList()->topLevelItem(row)->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
}

void CollectGroup(const FileGroupRecord* record, void* user)
{
    static_cast<std::vector<FileGroupRecord>*>(user)->push_back(*record);
}

void CollectDay(const DayRecord* record, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(std::string(record->path, strnlen(record->path, MAX_PATH_LEN)));
}

// Seconds of the first stream that ffprobe reads from the file, or -1.
double ProbeDuration(const std::string& path, std::string* codec)
{
    const ProgramResult r = RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                        "stream=codec_name:format=duration", "-of", "default=nw=1", path});
    if (r.status != 0)
        return -1;
    double duration = -1;
    for (const std::string& line : SplitLines(r.out)) {
        if (line.rfind("duration=", 0) == 0)
            duration = std::atof(line.c_str() + 9);
        if (codec && line.rfind("codec_name=", 0) == 0)
            *codec = line.substr(11);
    }
    return duration;
}

}  // namespace

class DlgConvertTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void reencodeBoxFollowsTheTickedChannels();
    void audioChoiceKeepsChannelOrder();
    void startRefusesNoChannelAndBadRanges_data();
    void startRefusesNoChannelAndBadRanges();
    void targetNameTakesRangeStartAndFirstFreeNumber();
    void conversionRunsToItsEndAndPassesFfprobe_data();
    void conversionRunsToItsEndAndPassesFfprobe();
    void failedJobAndRefusedStartReturnToIdle();
    void emptyRangeNeverDivides();

private:
    bool CardGroup(int channels, PluginName& name, FileGroupRecord& group);
    void SetOutput(const std::string& folder);

    std::string scratch_;
    std::unique_ptr<TempFolder> cards_;
};

void DlgConvertTest::initTestCase()
{
    scratch_ = SetUpScratchSettings("convert-dialog");
    QVERIFY(!scratch_.empty());
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw"));
    cards_ = std::make_unique<TempFolder>();
    CAVPlayer::Initialize();
}

void DlgConvertTest::cleanupTestCase()
{
    CAVPlayer::UnInitialize();
    cards_.reset();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

void DlgConvertTest::SetOutput(const std::string& folder)
{
    CreateFolderTree(folder);
    CSetting::GetInstance()->SetOutputPath(folder);
}

bool DlgConvertTest::CardGroup(int channels, PluginName& name, FileGroupRecord& group)
{
    const std::string folder = cards_->Path() + "cobalt-" + std::to_string(channels) + "/";
    if (access((folder + "manifest.txt").c_str(), F_OK) != 0 &&
        RunProgram({TRAMVUE_BIN_DIR "/fixturegen", "cobalt", "--out", folder, "--days", "1", "--channels",
                    std::to_string(channels), "--seconds", "6"})
                .status != 0)
        return false;
    TerminalInfo terminal{};
    IoNames io{};
    if (AVPLAY_CheckFolder(folder.c_str(), nullptr, 0, 0, &name, &terminal, &io) != 0)
        return false;
    std::vector<std::string> days;
    std::vector<FileGroupRecord> groups;
    AVPLAY_SearchDay(folder.c_str(), name.name, &days, &CollectDay);
    for (const std::string& day : days)
        AVPLAY_SearchFile(day.c_str(), name.name, &groups, &CollectGroup);
    if (groups.empty())
        return false;
    // The group that started together (the other one is an unfinished alarm recording).
    group = groups.front();
    for (const FileGroupRecord& g : groups)
        if (g.start.wMinute == 15)
            group = g;
    return true;
}

void DlgConvertTest::reencodeBoxFollowsTheTickedChannels()
{
    TestDlgConvert dlg;
    dlg.SetRecord(MakeGroup({0}));
    QVERIFY(dlg.GetReencodeBox()->isEnabled());
    QVERIFY(!dlg.GetReencodeBox()->isChecked());
    QCOMPARE(dlg.GetChannelList()->topLevelItem(0)->text(0), QStringLiteral(" 1"));
    QCOMPARE(dlg.GetGroupTimeEdit()->text(), QStringLiteral("2023-01-15 08:30:00 - 08:40:00"));
    QCOMPARE(dlg.GetStartPicker()->dateTime(), QDateTime(QDate(2023, 1, 15), QTime(8, 30, 0)));
    QCOMPARE(dlg.GetEndPicker()->dateTime(), QDateTime(QDate(2023, 1, 15), QTime(8, 40, 0)));

    dlg.SetRecord(MakeGroup({0, 1, 2, 3}));
    QVERIFY(!dlg.GetReencodeBox()->isEnabled());
    QVERIFY(dlg.GetReencodeBox()->isChecked());
    Tick(dlg, 1, false);
    Tick(dlg, 2, false);
    Tick(dlg, 3, false);
    QVERIFY(dlg.GetReencodeBox()->isEnabled());
    QVERIFY(dlg.GetReencodeBox()->isChecked());

    Tick(dlg, 0, false);
    QCOMPARE(dlg.GetAudioCombo()->count(), 0);
    QVERIFY(!dlg.GetReencodeBox()->isEnabled());
    QVERIFY(dlg.GetReencodeBox()->isChecked());
    dlg.OnStart();
    QCOMPARE(dlg.messages, std::vector<int>{11088});
    QVERIFY(!dlg.IsConverting());
}

void DlgConvertTest::audioChoiceKeepsChannelOrder()
{
    TestDlgConvert dlg;
    dlg.SetRecord(MakeGroup({0, 1, 2}));
    QCOMPARE(ComboTexts(dlg.GetAudioCombo()), QStringList({"0", "1", "2"}));
    QCOMPARE(dlg.GetAudioCombo()->currentIndex(), 0);
    Tick(dlg, 1, false);
    QCOMPARE(ComboTexts(dlg.GetAudioCombo()), QStringList({"0", "2"}));
    Tick(dlg, 1, true);
    QCOMPARE(ComboTexts(dlg.GetAudioCombo()), QStringList({"0", "1", "2"}));
    // Removing the chosen entry falls back to the first one.
    dlg.GetAudioCombo()->setCurrentIndex(2);
    Tick(dlg, 2, false);
    QCOMPARE(dlg.GetAudioCombo()->currentIndex() >= 0, true);
}

void DlgConvertTest::startRefusesNoChannelAndBadRanges_data()
{
    QTest::addColumn<QTime>("start");
    QTest::addColumn<QTime>("end");
    QTest::addColumn<int>("message");
    QTest::newRow("reversed") << QTime(8, 35, 0) << QTime(8, 32, 0) << 11092;
    QTest::newRow("before the group") << QTime(8, 29, 59) << QTime(8, 32, 0) << 11092;
    QTest::newRow("after the group") << QTime(8, 31, 0) << QTime(8, 40, 1) << 11092;
    // Equal start and end pass the range check; the open of a missing file then fails.
    QTest::newRow("equal") << QTime(8, 31, 0) << QTime(8, 31, 0) << 11081;
    QTest::newRow("whole group") << QTime(8, 30, 0) << QTime(8, 40, 0) << 11081;
}

void DlgConvertTest::startRefusesNoChannelAndBadRanges()
{
    QFETCH(QTime, start);
    QFETCH(QTime, end);
    QFETCH(int, message);
    TestDlgConvert dlg;
    dlg.SetRecord(MakeGroup({0, 1}));
    dlg.GetStartPicker()->setTime(start);
    dlg.GetEndPicker()->setTime(end);
    dlg.OnStart();
    QCOMPARE(dlg.messages, std::vector<int>{message});
    QVERIFY(!dlg.IsConverting());
    QCOMPARE(dlg.GetStartButton()->text(), CLanguage::GetInstance()->GetString(11059));
}

void DlgConvertTest::targetNameTakesRangeStartAndFirstFreeNumber()
{
    const SYSTEMTIME groupStart{2023, 1, 0, 15, 8, 30, 0, 0};
    const QDateTime later(QDate(2023, 1, 15), QTime(8, 31, 30));
    struct Case {
        const char* path;
        int offset;
        const char* base;
    };
    const Case cases[] = {
        {"/card/a/01-20230115-083000-084000.h264", 0, "01-20230115-083000-084000"},
        {"/card/a/01-20230115-083000-084000.h264", 90, "01-20230115-083130-084000"},
        // The time in a folder name takes the replacement; the file keeps its own.
        {"/card/083000/01-083000.h264", 90, "01-083000"},
        {"/card/a.b/noextension", 0, "noextension"},
        {"/card/back\\slash.h264", 0, "back\\slash"},
    };
    for (const Case& c : cases)
        QVERIFY2(CDlgConvert::MakeBaseName(c.path, groupStart, later, c.offset) == c.base, c.path);

    const std::string out = scratch_ + "names/";
    CreateFolderTree(out);
    const QString folder = QString::fromStdString(out);
    QCOMPARE(CDlgConvert::ReserveTargetPath(folder, "clip"), folder + "clip.avi");
    QCOMPARE(CDlgConvert::ReserveTargetPath(folder, "clip"), folder + "clip_1.avi");
    QCOMPARE(CDlgConvert::ReserveTargetPath(folder, "clip"), folder + "clip_2.avi");
    QVERIFY(QFile::exists(folder + "clip_2.avi"));
    QVERIFY(CDlgConvert::ReserveTargetPath(folder + "missing/", "clip").isEmpty());

    // The reserved file is the user's video like any file they save: its mode
    // follows the umask.
    for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        const mode_t old = ::umask(mask);
        const QString path = CDlgConvert::ReserveTargetPath(folder, "mode");
        ::umask(old);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        QCOMPARE(int(st.st_mode & 0777), int(0666 & ~mask));
    }
}

void DlgConvertTest::conversionRunsToItsEndAndPassesFfprobe_data()
{
    QTest::addColumn<int>("channels");
    QTest::addColumn<bool>("reencode");
    QTest::newRow("one channel as recorded") << 1 << false;
    QTest::newRow("one channel re-encoded") << 1 << true;
    QTest::newRow("four channels as a mosaic") << 4 << true;
}

void DlgConvertTest::conversionRunsToItsEndAndPassesFfprobe()
{
    QFETCH(int, channels);
    QFETCH(bool, reencode);
    PluginName name{};
    FileGroupRecord group{};
    QVERIFY(CardGroup(channels, name, group));
    QCOMPARE(group.count, channels);
    const std::string out = scratch_ + "out-" + std::to_string(channels) + (reencode ? "-x/" : "-h/");
    SetOutput(out);

    TestDlgConvert dlg;
    dlg.SetPluginSource([name] { return name; });
    dlg.SetRecord(group);
    if (channels == 1)
        dlg.GetReencodeBox()->setChecked(reencode);
    // A range from the second second to the fifth.
    const QDateTime start = dlg.GetGroupStart().addSecs(1);
    dlg.GetStartPicker()->setDateTime(start);
    dlg.GetEndPicker()->setDateTime(start.addSecs(3));
    dlg.OnStart();
    QCOMPARE(dlg.messages, std::vector<int>{});
    QVERIFY(dlg.IsConverting());
    QCOMPARE(dlg.GetStartButton()->text(), CLanguage::GetInstance()->GetString(11060));
    QVERIFY(!dlg.GetStartPicker()->isEnabled());
    const QString target = dlg.GetTargetPath();
    QVERIFY(target.endsWith(".avi"));
    QCOMPARE(dlg.GetTargetEdit()->text(), target);
    QVERIFY(dlg.GetChannelList()->topLevelItem(0)->text(1).contains(" X "));

    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsConverting(), 60000);
    QCOMPARE(dlg.messages, std::vector<int>{11082});
    QCOMPARE(dlg.GetProgress()->value(), 100);
    QCOMPARE(dlg.GetStartButton()->text(), CLanguage::GetInstance()->GetString(11059));
    QVERIFY(dlg.GetStartPicker()->isEnabled());

    std::string codec;
    const double seconds = ProbeDuration(target.toStdString(), &codec);
    QVERIFY2(seconds > 0, qPrintable(target));
    // The engine ends half a second past the range and starts at the key frame before it.
    QVERIFY2(seconds >= 3.0 && seconds <= 4.2, qPrintable(QString::number(seconds)));
    QCOMPARE(QString::fromStdString(codec), reencode ? QStringLiteral("mpeg4") : QStringLiteral("h264"));

    // A second run of the same range takes the next free name.
    dlg.messages.clear();
    dlg.OnStart();
    QVERIFY(dlg.IsConverting());
    QCOMPARE(dlg.GetTargetPath(), target.left(target.size() - 4) + "_1.avi");
    dlg.OnStart();   // the button stops a running job
    QVERIFY(!dlg.IsConverting());
}

void DlgConvertTest::failedJobAndRefusedStartReturnToIdle()
{
    PluginName name{};
    FileGroupRecord group{};
    QVERIFY(CardGroup(1, name, group));
    TestDlgConvert dlg;
    dlg.SetPluginSource([name] { return name; });

    // No file can be made in a folder that does not exist: an error, not a run.
    CSetting::GetInstance()->SetOutputPath(scratch_ + "no/such/folder/");
    dlg.SetRecord(group);
    dlg.OnStart();
    QCOMPARE(dlg.messages, std::vector<int>{11081});
    QVERIFY(!dlg.IsConverting());
    QVERIFY(dlg.GetStartPicker()->isEnabled());

    // The engine's failure state ends the job with a message.
    SetOutput(scratch_ + "failed/");
    dlg.messages.clear();
    dlg.OnStart();
    QVERIFY(dlg.IsConverting());
    dlg.OnConvertProgress(CDlgConvert::CONVERT_FAILED, 1000);
    QCOMPARE(dlg.messages, std::vector<int>{11081});
    QVERIFY(!dlg.IsConverting());
    QCOMPARE(dlg.GetStartButton()->text(), CLanguage::GetInstance()->GetString(11059));
    QVERIFY(dlg.GetAudioCombo()->isEnabled());
    // A late message after the stop is dropped.
    dlg.OnConvertProgress(CDlgConvert::CONVERT_END, 2000);
    QCOMPARE(dlg.messages.size(), size_t(1));

    // Closing while converting asks; Cancel keeps the job, OK stops it.
    dlg.OnStart();
    QVERIFY(dlg.IsConverting());
    dlg.show();
    dlg.answer = IDCANCEL;
    dlg.reject();
    QVERIFY(dlg.IsConverting());
    QVERIFY(dlg.isVisible());
    dlg.answer = IDOK;
    dlg.reject();
    QVERIFY(!dlg.IsConverting());
    QVERIFY(!dlg.isVisible());
}

void DlgConvertTest::emptyRangeNeverDivides()
{
    PluginName name{};
    FileGroupRecord group{};
    QVERIFY(CardGroup(1, name, group));
    SetOutput(scratch_ + "empty/");
    TestDlgConvert dlg;
    dlg.SetPluginSource([name] { return name; });
    dlg.SetRecord(group);
    const QDateTime at = dlg.GetGroupStart().addSecs(2);
    dlg.GetStartPicker()->setDateTime(at);
    dlg.GetEndPicker()->setDateTime(at);
    dlg.OnStart();
    QVERIFY(dlg.IsConverting());
    dlg.OnConvertProgress(CDlgConvert::CONVERT_PROGRESS, 2000);
    QCOMPARE(dlg.GetProgress()->value(), 0);
    dlg.OnConvertProgress(CDlgConvert::CONVERT_PROGRESS, 5000);
    QCOMPARE(dlg.GetProgress()->value(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsConverting(), 60000);
    QCOMPARE(dlg.GetProgress()->value(), 100);
    QCOMPARE(dlg.messages, std::vector<int>{11082});
}

QTEST_MAIN(DlgConvertTest)
#include "DlgConvertTest.moc"
