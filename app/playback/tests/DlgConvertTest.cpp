// The conversion dialog: the channel, range, audio and re-encode rules on a
// group of its own, the free target names, whole conversions of a generated
// card through the real engine, checked with ffprobe, and the jobs that do
// not write what was asked (ffmpeg's own streams, a cut recording): their
// cause said, their file removed or named as partial.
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
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "AVPlayer.h"
#include "DlgConvert.h"
#include "DlgMsgTip.h"
#include "FfmpegClip.h"
#include "FileSizeLimit.h"
#include "FixtureTestSupport.h"
#include "Language.h"
#include "PlaybackTestSupport.h"
#include "Watchdog.h"

namespace {

// Records the message boxes instead of running them.
class TestDlgConvert : public CDlgConvert {
public:
    std::vector<int> messages;
    QStringList texts;      // the text shown, when it was made up from its id's
    int answer = IDOK;

protected:
    int ShowMessage(int textId, int, const QString& text) override
    {
        messages.push_back(textId);
        texts << text;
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

const std::vector<std::string> kH264 = {"-pix_fmt", "yuv420p", "-c:v", "libx264", "-g", "10", "-bf", "0",
                                        "-f", "h264"};

// The card's group that started together (the other one is an unfinished
// alarm recording), found through the engine as the program finds it.
bool SearchCardGroup(const std::string& folder, PluginName& name, FileGroupRecord& group)
{
    std::vector<FileGroupRecord> groups;
    if (!SearchCardGroups(folder, name, groups) || groups.empty())
        return false;
    group = groups.front();
    for (const FileGroupRecord& g : groups)
        if (g.start.wMinute == 15)
            group = g;
    return true;
}

// What RunConversionChild runs.
constexpr char kChildOption[] = "--conversion-child";

// A conversion in a process of its own, run by the tests as this program
// with kChildOption, a card, an output folder and what happens to it: the
// dialog converts the card's group and the message boxes it shows are
// printed ("message <id>"). "limit N": its files may not grow past N bytes
// (SIGXFSZ keeps its default action: a write past the limit that is not
// guarded ends the process). "kill": the process is killed once the job has
// written a quarter of a megabyte.
int RunConversionChild(const std::vector<std::string>& args)
{
    if (args.size() < 3)
        return 2;
    const std::string card = args[0], out = args[1], mode = args[2];
    // Beside the output folder, in the test's scratch folder: a killed child cleans up nothing.
    const std::string scratch = out.substr(0, out.size() - 1) + "-child/";
    CAVPlayer::Initialize();
    PluginName name{};
    FileGroupRecord group{};
    if (CreateFolderTree(scratch) != 1 || SetUpSettingsIn(scratch).empty() || !SearchCardGroup(card, name, group))
        return 3;
    CreateFolderTree(out);
    CSetting::GetInstance()->SetOutputPath(out);
    TestDlgConvert dlg;
    dlg.SetPluginSource([name] { return name; });
    dlg.SetRecord(group);
    std::thread killer;
    if (mode == "limit" && args.size() > 3)
        SetFileSizeSoftLimit(rlim_t(std::strtoull(args[3].c_str(), nullptr, 10)));
    dlg.OnStart();
    const std::string unfinished = CDlgConvert::UnfinishedPath(dlg.GetTargetPath()).toStdString();
    std::printf("target %s\n", dlg.GetTargetPath().toLocal8Bit().constData());
    std::fflush(stdout);
    if (mode == "kill")
        killer = std::thread([unfinished] {
            // As a machine that loses its power: no code of the program runs after.
            while (GetFileSize64(unfinished) < (256 << 10))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            raise(SIGKILL);
        });
    (void)QTest::qWaitFor([&] { return !dlg.IsConverting(); }, 120000);
    for (int id : dlg.messages)
        std::printf("message %d\n", id);
    std::fflush(stdout);
    if (killer.joinable())
        killer.detach();        // the job ended before it had written enough: said by the missing kill
    CAVPlayer::UnInitialize();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    return 0;
}

// Another copy of the program whose job writes a file: a process that holds
// it open and locked as the engine does, until it is killed (as a machine
// that loses its power) or the object goes.
class OtherCopyWriting {
public:
    static constexpr int kWritten = 100;

    explicit OtherCopyWriting(const std::string& path)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // Only calls that are safe in the child of a process with threads.
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            const char bytes[kWritten] = {};
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0 || ::write(fd, bytes, sizeof(bytes)) != kWritten ||
                ::write(ready[1], "r", 1) != 1)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char c = 0;
        while (pid_ > 0 && ::read(ready[0], &c, 1) < 0 && errno == EINTR) {
        }
        ::close(ready[0]);
    }
    ~OtherCopyWriting() { Kill(); }
    OtherCopyWriting(const OtherCopyWriting&) = delete;
    OtherCopyWriting& operator=(const OtherCopyWriting&) = delete;

    void Kill()
    {
        if (pid_ <= 0)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
};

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
    void targetNameTakesTheRangesTimesAndFirstFreeNumber();
    void conversionRunsToItsEndAndPassesFfprobe_data();
    void conversionRunsToItsEndAndPassesFfprobe();
    void failedJobAndRefusedStartReturnToIdle();
    void unfinishedJobSaysWhyAndRemovesOrMarksItsFile_data();
    void unfinishedJobSaysWhyAndRemovesOrMarksItsFile();
    void recordingThatCannotBeDecodedIsRefusedWithItsCause();
    void recordingCutShortIsKeptAsPartial();
    void mosaicMadeSmallerToFitTheCodecIsSaid();
    void emptyRangeNeverDivides();
    void killedJobLeavesOnlyItsUnfinishedFile();
    void unfinishedFileOfARunningJobIsKept();
    void leftoverThatIsNotTheUsersOwnFileIsLeftAlone_data();
    void leftoverThatIsNotTheUsersOwnFileIsLeftAlone();
    void fileSizeLimitEndsTheJobAsAFullDisk_data();
    void fileSizeLimitEndsTheJobAsAFullDisk();
    void fileThatIsGoneAtTheEndIsAWriteFailure_data();
    void fileThatIsGoneAtTheEndIsAWriteFailure();

private:
    // A generated cobalt card (made once per size).
    std::string CardFolder(int channels, int seconds);
    bool CardGroup(int channels, PluginName& name, FileGroupRecord& group);
    // A group of cobalt recordings of the stream ffmpeg makes (one per channel).
    bool ForeignGroup(const std::string& name, const std::string& source, int seconds,
                      const std::vector<std::string>& encode, int channels, FileGroupRecord& group,
                      int pictures = 0);
    // The files of the output folder.
    static QStringList OutputFiles(const std::string& folder);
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

std::string DlgConvertTest::CardFolder(int channels, int seconds)
{
    const std::string folder =
        cards_->Path() + "cobalt-" + std::to_string(channels) + "-" + std::to_string(seconds) + "/";
    if (access((folder + "manifest.txt").c_str(), F_OK) != 0 &&
        RunProgram({TRAMVUE_BIN_DIR "/fixturegen", "cobalt", "--out", folder, "--days", "1", "--channels",
                    std::to_string(channels), "--seconds", std::to_string(seconds)})
                .status != 0)
        return {};
    return folder;
}

bool DlgConvertTest::CardGroup(int channels, PluginName& name, FileGroupRecord& group)
{
    const std::string folder = CardFolder(channels, 6);
    return !folder.empty() && SearchCardGroup(folder, name, group);
}

bool DlgConvertTest::ForeignGroup(const std::string& name, const std::string& source, int seconds,
                                  const std::vector<std::string>& encode, int channels, FileGroupRecord& group,
                                  int pictures)
{
    const std::string folder = cards_->Path() + name + "/";
    group = FileGroupRecord{};
    group.count = channels;
    group.start = SYSTEMTIME{2023, 1, 0, 15, 10, 15, 0, 0};
    group.durationMs = seconds * 1000;
    // One stream encoded once, written as each channel's recording.
    const std::vector<std::string> paths =
        FfmpegCobaltRecordings(folder, source, pictures > 0 ? pictures : seconds * 25, encode, seconds, channels);
    if (int(paths.size()) != channels)
        return false;
    for (int c = 0; c < channels; ++c) {
        group.channels[c] = c;
        std::snprintf(group.paths[c], MAX_PATH_LEN, "%s", paths[size_t(c)].c_str());
    }
    return true;
}

QStringList DlgConvertTest::OutputFiles(const std::string& folder)
{
    return QDir(QString::fromStdString(folder)).entryList(QDir::Files, QDir::Name);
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

void DlgConvertTest::targetNameTakesTheRangesTimesAndFirstFreeNumber()
{
    const QDateTime groupStart(QDate(2023, 1, 15), QTime(8, 30, 0));
    const QDateTime groupEnd(QDate(2023, 1, 15), QTime(8, 40, 0));
    const QDateTime later(QDate(2023, 1, 15), QTime(8, 31, 30));
    const QDateTime sooner(QDate(2023, 1, 15), QTime(8, 32, 0));
    struct Case {
        const char* path;
        QDateTime start;
        QDateTime end;
        const char* base;
    };
    const Case cases[] = {
        {"/card/a/01-20230115-083000-084000.h264", groupStart, groupEnd, "01-20230115-083000-084000"},
        {"/card/a/01-20230115-083000-084000.h264", later, groupEnd, "01-20230115-083130-084000"},
        // The range's own end, not the group's.
        {"/card/a/01-20230115-083000-084000.h264", later, sooner, "01-20230115-083130-083200"},
        {"/card/a/01-20230115-083000-084000.h264", groupStart, sooner, "01-20230115-083000-083200"},
        // The time in a folder name takes the replacement; the file keeps its own.
        {"/card/083000/01-083000.h264", later, groupEnd, "01-083000"},
        {"/card/a.b/noextension", groupStart, sooner, "noextension"},
        {"/card/back\\slash.h264", groupStart, groupEnd, "back\\slash"},
    };
    for (const Case& c : cases)
        QVERIFY2(CDlgConvert::MakeBaseName(c.path, groupStart, groupEnd, c.start, c.end) == c.base, c.path);

    const std::string out = scratch_ + "names/";
    CreateFolderTree(out);
    const QString folder = QString::fromStdString(out);
    // A number is held by the reserved file for as long as it is held open.
    std::vector<int> held(3, -1);
    QCOMPARE(CDlgConvert::ReserveTargetPath(folder, "clip", &held[0]), folder + "clip.avi");
    QCOMPARE(CDlgConvert::ReserveTargetPath(folder, "clip", &held[1]), folder + "clip_1.avi");
    QCOMPARE(CDlgConvert::ReserveTargetPath(folder, "clip", &held[2]), folder + "clip_2.avi");
    // The number is held by the unfinished name; the target name stays free until the file is whole.
    QCOMPARE(CDlgConvert::UnfinishedPath(folder + "clip_2.avi"), folder + "clip_2.avi.part");
    QVERIFY(QFile::exists(folder + "clip_2.avi.part"));
    QVERIFY(!QFile::exists(folder + "clip_2.avi"));
    // A finished file holds its number too.
    QVERIFY(QFile(folder + "clip_3.avi").open(QIODevice::WriteOnly));
    QCOMPARE(CDlgConvert::ReserveTargetPath(folder, "clip"), folder + "clip_4.avi");
    QVERIFY(CDlgConvert::ReserveTargetPath(folder + "missing/", "clip").isEmpty());
    // A whole file takes the first free name, never one that is there.
    QCOMPARE(CDlgConvert::MoveToFreeName(folder + "clip_4.avi.part", folder + "clip_3"), folder + "clip_3_1.avi");
    QVERIFY(!QFile::exists(folder + "clip_4.avi.part"));
    QVERIFY(CDlgConvert::MoveToFreeName(folder + "clip_4.avi.part", folder + "clip_4").isEmpty());
    for (const int fd : held)
        ::close(fd);

    // The reserved file is the user's video like any file they save: its mode
    // follows the umask.
    for (const mode_t mask : {mode_t(022), mode_t(002), mode_t(077)}) {
        const mode_t old = ::umask(mask);
        int fd = -1;
        const QString path = CDlgConvert::UnfinishedPath(CDlgConvert::ReserveTargetPath(folder, "mode", &fd));
        ::umask(old);
        struct stat st {};
        QVERIFY(::stat(QFile::encodeName(path).constData(), &st) == 0);
        ::close(fd);
        QCOMPARE(int(st.st_mode & 0777), int(0666 & ~mask));
        QFile::remove(path);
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
    // Until the job is whole, the file has a name that says it is not.
    QVERIFY(!QFile::exists(target));
    QVERIFY(QFile::exists(CDlgConvert::UnfinishedPath(target)));
    QCOMPARE(dlg.GetTargetEdit()->text(), target);
    QVERIFY(dlg.GetChannelList()->topLevelItem(0)->text(1).contains(" X "));

    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsConverting(), 60000);
    QCOMPARE(dlg.messages, std::vector<int>{11082});
    QCOMPARE(dlg.GetProgress()->value(), 100);
    QCOMPARE(dlg.GetStartButton()->text(), CLanguage::GetInstance()->GetString(11059));
    QVERIFY(dlg.GetStartPicker()->isEnabled());
    QCOMPARE(OutputFiles(out), QStringList{QFileInfo(target).fileName()});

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
    const QString second = target.left(target.size() - 4) + "_1.avi";
    QCOMPARE(dlg.GetTargetPath(), second);
    dlg.OnStart();   // the button stops a running job
    QVERIFY(!dlg.IsConverting());
    // What it wrote stays, whole, under its name.
    QCOMPARE(dlg.messages, std::vector<int>{});
    QCOMPARE(OutputFiles(out), (QStringList{QFileInfo(target).fileName(), QFileInfo(second).fileName()}));
    QVERIFY(ProbeDuration(second.toStdString(), nullptr) >= 0);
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

    // An end the engine reports as no whole file ends the job with its cause.
    SetOutput(scratch_ + "failed/");
    dlg.messages.clear();
    dlg.OnStart();
    QVERIFY(dlg.IsConverting());
    dlg.OnConvertProgress(CONVERT_STATE_DISK_FULL, 1000);
    QCOMPARE(dlg.messages, std::vector<int>{CDlgConvert::kDiskFullText});
    QVERIFY(!dlg.IsConverting());
    QCOMPARE(dlg.GetStartButton()->text(), CLanguage::GetInstance()->GetString(11059));
    QVERIFY(dlg.GetAudioCombo()->isEnabled());
    // A late message after the stop is dropped.
    dlg.OnConvertProgress(CONVERT_STATE_END, 2000);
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

// The engine's ends other than a whole file, reported to a running job: the
// disk full and a write error remove the file (it is incomplete, and the
// disk needs the room), the early end and the size bound keep it under a
// name that says it is partial. The full disk is reported here as the
// engine reports it; the engine's tests make a real one (a file size limit).
void DlgConvertTest::unfinishedJobSaysWhyAndRemovesOrMarksItsFile_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("message");
    QTest::addColumn<bool>("kept");
    QTest::newRow("disk full") << int(CONVERT_STATE_DISK_FULL) << int(CDlgConvert::kDiskFullText) << false;
    QTest::newRow("write failed") << int(CONVERT_STATE_WRITE_FAILED) << int(CDlgConvert::kWriteFailedText) << false;
    QTest::newRow("ended early") << int(CONVERT_STATE_ENDED_EARLY) << int(CDlgConvert::kEndedEarlyText) << true;
    QTest::newRow("too large") << int(CONVERT_STATE_TOO_LARGE) << int(CDlgConvert::kTooLargeText) << true;
}

void DlgConvertTest::unfinishedJobSaysWhyAndRemovesOrMarksItsFile()
{
    QFETCH(int, state);
    QFETCH(int, message);
    QFETCH(bool, kept);
    PluginName name{};
    FileGroupRecord group{};
    QVERIFY(CardGroup(1, name, group));
    const std::string out = scratch_ + "unfinished-" + std::to_string(state) + "/";
    SetOutput(out);
    TestDlgConvert dlg;
    dlg.SetPluginSource([name] { return name; });
    dlg.SetRecord(group);
    dlg.OnStart();
    QVERIFY(dlg.IsConverting());
    const QString target = dlg.GetTargetPath();
    const QString base = QFileInfo(target).completeBaseName();
    dlg.OnConvertProgress(state, 1000);
    QVERIFY(!dlg.IsConverting());
    QCOMPARE(dlg.messages, std::vector<int>{message});
    QVERIFY(!QFile::exists(target));
    if (kept) {
        QCOMPARE(OutputFiles(out), QStringList{base + "_partial.avi"});
        QCOMPARE(dlg.GetTargetPath(), QString::fromStdString(out) + base + "_partial.avi");
        QVERIFY2(dlg.texts.back().contains(base + "_partial.avi"), qPrintable(dlg.texts.back()));
    } else {
        QCOMPARE(OutputFiles(out), QStringList{});
    }
}

// ffmpeg's streams that the decoder cannot show: the dialog names the cause
// at the start, shows no size, and leaves no file behind.
void DlgConvertTest::recordingThatCannotBeDecodedIsRefusedWithItsCause()
{
    FileGroupRecord group{};
    QVERIFY(ForeignGroup("hevc", "testsrc=size=352x288:rate=25", 2,
                         {"-pix_fmt", "yuv420p", "-c:v", "libx265", "-x265-params", "log-level=error", "-f", "hevc"}, 1,
                         group));
    const std::string out = scratch_ + "undecodable/";
    SetOutput(out);
    PluginName name{};
    QCOMPARE(AVPLAY_CheckFileName(group.paths[0], &name), 0);
    for (const bool reencode : {false, true}) {
        TestDlgConvert dlg;
        dlg.SetPluginSource([name] { return name; });
        dlg.SetRecord(group);
        dlg.GetReencodeBox()->setChecked(reencode);
        dlg.OnStart();
        QCOMPARE(dlg.messages, std::vector<int>{CDlgConvert::kCannotDecodeText});
        QVERIFY(!dlg.IsConverting());
        QCOMPARE(dlg.GetChannelList()->topLevelItem(0)->text(1), QStringLiteral("0 X 0"));
        QCOMPARE(OutputFiles(out), QStringList{});
    }
}

// A recording cut short (a card pulled out): the job ends early, and the
// file it wrote is whole and kept as partial.
void DlgConvertTest::recordingCutShortIsKeptAsPartial()
{
    // A card pulled out while the job runs: the recording is cut once the job
    // has opened it, long before the job can have read so far (noise makes a
    // recording of many megabytes; a second of it, repeated, makes it as large).
    FileGroupRecord group{};
    QVERIFY(ForeignGroup("cut", "nullsrc=s=352x288:r=25,geq=lum='random(1)*255':cb=128:cr=128", 10, kH264, 1,
                         group, 25));
    const std::string path = group.paths[0];
    const uint64_t size = std::filesystem::file_size(path);
    QVERIFY(size > (8u << 20));
    const std::string out = scratch_ + "cut/";
    SetOutput(out);
    PluginName name{};
    QCOMPARE(AVPLAY_CheckFileName(group.paths[0], &name), 0);
    TestDlgConvert dlg;
    dlg.SetPluginSource([name] { return name; });
    dlg.SetRecord(group);
    dlg.OnStart();
    QCOMPARE(truncate(path.c_str(), off_t(size * 3 / 10)), 0);
    QVERIFY(dlg.IsConverting());
    const QString base = QFileInfo(dlg.GetTargetPath()).completeBaseName();
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsConverting(), 60000);
    QCOMPARE(dlg.messages, std::vector<int>{CDlgConvert::kEndedEarlyText});
    QCOMPARE(OutputFiles(out), QStringList{base + "_partial.avi"});
    const double seconds = ProbeDuration(out + base.toStdString() + "_partial.avi", nullptr);
    QVERIFY2(seconds > 1.0 && seconds < 4.5, qPrintable(QString::number(seconds)));
}

// Two channels of 4096 pixels make a mosaic wider than the codec codes: the
// conversion ends well and says that the picture was made smaller, and how.
// Only the width makes it too wide: a low picture is enough.
void DlgConvertTest::mosaicMadeSmallerToFitTheCodecIsSaid()
{
    FileGroupRecord group{};
    std::vector<std::string> fast = kH264;
    fast.insert(fast.begin(), {"-preset", "ultrafast"});
    QVERIFY(ForeignGroup("uhd", "testsrc=size=4096x128:rate=25", 1, fast, 2, group, 10));
    SetOutput(scratch_ + "uhd/");
    PluginName name{};
    QCOMPARE(AVPLAY_CheckFileName(group.paths[0], &name), 0);
    TestDlgConvert dlg;
    dlg.SetPluginSource([name] { return name; });
    dlg.SetRecord(group);
    dlg.GetEndPicker()->setDateTime(dlg.GetGroupStart());
    dlg.OnStart();
    QVERIFY(dlg.IsConverting());
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsConverting(), 120000);
    QCOMPARE(dlg.messages, std::vector<int>{CDlgConvert::kFinishedText});
    std::string codec;
    QVERIFY(ProbeDuration(dlg.GetTargetPath().toStdString(), &codec) > 0);
    const ProgramResult size = RunProgram({"/usr/bin/ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                                           "stream=width,height", "-of", "csv=s=x:p=0",
                                           dlg.GetTargetPath().toStdString()});
    const QString written = QString::fromStdString(size.out).trimmed().replace('x', QStringLiteral(" X "));
    QVERIFY2(dlg.texts.back().contains(written), qPrintable(dlg.texts.back() + " / " + written));
    QVERIFY(dlg.texts.back().startsWith(CLanguage::GetInstance()->GetString(CDlgConvert::kFinishedText)));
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
    dlg.OnConvertProgress(CONVERT_STATE_PROGRESS, 2000);
    QCOMPARE(dlg.GetProgress()->value(), 0);
    dlg.OnConvertProgress(CONVERT_STATE_PROGRESS, 5000);
    QCOMPARE(dlg.GetProgress()->value(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsConverting(), 60000);
    QCOMPARE(dlg.GetProgress()->value(), 100);
    QCOMPARE(dlg.messages, std::vector<int>{11082});
}

// A job killed while it writes (a machine that loses its power) leaves its
// file under the unfinished name alone: nothing under the target name looks
// like a finished video. No job holds it any more: the next job into that
// name takes it over (it took the next number, and the leftover stayed for good).
void DlgConvertTest::killedJobLeavesOnlyItsUnfinishedFile()
{
    const std::string card = CardFolder(4, 60);
    QVERIFY(!card.empty());
    const std::string out = scratch_ + "killed/";
    const ProgramResult child = RunThisProgram({kChildOption, card, out, "kill"});
    QVERIFY2(child.status == -1, child.out.c_str());
    const std::vector<std::string> lines = SplitLines(child.out);
    QVERIFY(!lines.empty() && lines[0].rfind("target ", 0) == 0);
    const QString target = QString::fromStdString(lines[0].substr(7));
    const QString unfinished = QFileInfo(target).fileName() + ".part";
    QCOMPARE(OutputFiles(out), QStringList{unfinished});
    QVERIFY(QFileInfo(QString::fromStdString(out) + unfinished).size() >= (256 << 10));
    int fd = -1;
    QCOMPARE(CDlgConvert::ReserveTargetPath(QString::fromStdString(out), QFileInfo(target).completeBaseName(), &fd),
             target);
    ::close(fd);
    QCOMPARE(OutputFiles(out), QStringList{unfinished});
    QCOMPARE(QFileInfo(QString::fromStdString(out) + unfinished).size(), 0);
}

// The unfinished file of a job that runs is its own, in this copy of the
// program (until the dialog has given the finished file its name) and in
// another: the next job takes the next number. Once the job no longer runs
// (killed, or the dialog gone), the next job takes its leftover over.
void DlgConvertTest::unfinishedFileOfARunningJobIsKept()
{
    const std::string out = scratch_ + "running/";
    CreateFolderTree(out);
    const QString folder = QString::fromStdString(out);
    {
        // Another copy of the program writing clip.avi.
        OtherCopyWriting other(out + "clip.avi.part");
        int fd = -1;
        QCOMPARE(CDlgConvert::ReserveTargetPath(folder, "clip", &fd), folder + "clip_1.avi");
        ::close(fd);
        QCOMPARE(QFileInfo(folder + "clip.avi.part").size(), qint64(OtherCopyWriting::kWritten));
        other.Kill();
        QCOMPARE(CDlgConvert::ReserveTargetPath(folder, "clip", &fd), folder + "clip.avi");
        ::close(fd);
        QCOMPARE(QFileInfo(folder + "clip.avi.part").size(), 0);
    }

    // This copy: a job whose engine has closed the file (stopped, or at its
    // end) and whose dialog has not yet named it.
    PluginName name{};
    FileGroupRecord group{};
    QVERIFY(CardGroup(1, name, group));
    const std::string own = scratch_ + "running-own/";
    SetOutput(own);
    QString target;
    {
        TestDlgConvert dlg;
        dlg.SetPluginSource([name] { return name; });
        dlg.SetRecord(group);
        dlg.OnStart();
        QVERIFY(dlg.IsConverting());
        target = dlg.GetTargetPath();
        dlg.StopConvert();
        int fd = -1;
        QCOMPARE(CDlgConvert::ReserveTargetPath(QString::fromStdString(own), QFileInfo(target).completeBaseName(), &fd),
                 target.left(target.size() - 4) + "_1.avi");
        ::close(fd);
    }
    int fd = -1;
    QCOMPARE(CDlgConvert::ReserveTargetPath(QString::fromStdString(own), QFileInfo(target).completeBaseName(), &fd),
             target);
    ::close(fd);
}

// In a shared folder (mode 1777) the unfinished name may hold what another
// user left there: only a regular file of the user's own with no other name
// is taken over. Anything else keeps its number and stays as it was, and the
// reservation never waits on it (a FIFO held the program until something
// read it; another user's file was emptied and written).
void DlgConvertTest::leftoverThatIsNotTheUsersOwnFileIsLeftAlone_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("a FIFO") << "fifo";
    QTest::newRow("another user's file") << "other";
    QTest::newRow("a file with a second name") << "linked";
}

void DlgConvertTest::leftoverThatIsNotTheUsersOwnFileIsLeftAlone()
{
    QFETCH(QString, kind);
    CWatchdog watchdog("reserving beside another user's " + kind.toStdString(), std::chrono::seconds(30));
    const std::string out = scratch_ + "shared-" + kind.toStdString() + "/";
    CreateFolderTree(out);
    QCOMPARE(::chmod(out.c_str(), 01777), 0);
    const std::string part = out + "clip.avi.part";
    if (kind == "fifo") {
        QCOMPARE(::mkfifo(part.c_str(), 0666), 0);
    } else {
        QVERIFY(WriteFileBytes(part, std::vector<uint8_t>(100, 'v')));
        QCOMPARE(::chmod(part.c_str(), 0666), 0);
    }
    if (kind == "other") {
        // CI runs as root, which can give a file to another user.
        if (::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        if (::chown(part.c_str(), 65534, 65534) != 0)
            QSKIP("this system gives no file to uid 65534 (nobody)");
    }
    if (kind == "linked")
        QCOMPARE(::link(part.c_str(), (out + "kept.avi").c_str()), 0);
    struct stat before {};
    QCOMPARE(::lstat(part.c_str(), &before), 0);

    const QString folder = QString::fromStdString(out);
    int fd = -1;
    QCOMPARE(CDlgConvert::ReserveTargetPath(folder, "clip", &fd), folder + "clip_1.avi");
    ::close(fd);
    struct stat after {};
    QCOMPARE(::lstat(part.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    QCOMPARE(after.st_uid, before.st_uid);
    QCOMPARE(after.st_mode, before.st_mode);
    QCOMPARE(after.st_size, before.st_size);
}

// A file-size limit (ulimit -f; a file system's largest file fails alike)
// ends the job as a full disk does: the same message, no file left, and the
// program goes on. A limit that leaves no room for the header (ulimit -f 1)
// refuses the start: said as a failed start, and nothing is left either (the
// engine left a 1,024-byte file under the name it was given). Run in a
// process of its own, where SIGXFSZ would end it.
void DlgConvertTest::fileSizeLimitEndsTheJobAsAFullDisk_data()
{
    QTest::addColumn<QString>("limit");
    QTest::addColumn<int>("message");
    QTest::newRow("room for a part of the video") << QStringLiteral("65536") << int(CDlgConvert::kDiskFullText);
    QTest::newRow("no room for the header") << QStringLiteral("1024") << int(CDlgConvert::kOpenFailedText);
}

void DlgConvertTest::fileSizeLimitEndsTheJobAsAFullDisk()
{
    QFETCH(QString, limit);
    QFETCH(int, message);
    const std::string card = CardFolder(1, 6);
    QVERIFY(!card.empty());
    const std::string out = scratch_ + "limited-" + limit.toStdString() + "/";
    const ProgramResult child = RunThisProgram({kChildOption, card, out, "limit", limit.toStdString()});
    QVERIFY2(child.status == 0, child.out.c_str());
    const std::vector<std::string> lines = SplitLines(child.out);
    QCOMPARE(lines.size(), size_t(2));
    QCOMPARE(QString::fromStdString(lines[1]), QStringLiteral("message %1").arg(message));
    QCOMPARE(OutputFiles(out), QStringList{});
}

// The end is complete only when the file is still there to take its name:
// a job whose output folder was removed while it ran, or whose file went
// after the engine had finished it, ends as a write failure.
void DlgConvertTest::fileThatIsGoneAtTheEndIsAWriteFailure_data()
{
    QTest::addColumn<int>("engineEnd");     // the end the engine says, or -1: its own
    QTest::newRow("folder removed while the job runs") << -1;
    QTest::newRow("file gone after the engine's end") << int(CONVERT_STATE_END);
    QTest::newRow("file gone after the engine's early end") << int(CONVERT_STATE_ENDED_EARLY);
}

void DlgConvertTest::fileThatIsGoneAtTheEndIsAWriteFailure()
{
    QFETCH(int, engineEnd);
    PluginName name{};
    FileGroupRecord group{};
    QVERIFY(CardGroup(1, name, group));
    const std::string out = scratch_ + "removed/";
    SetOutput(out);
    TestDlgConvert dlg;
    dlg.SetPluginSource([name] { return name; });
    dlg.SetRecord(group);
    dlg.OnStart();
    QVERIFY(dlg.IsConverting());
    QCOMPARE(DeleteFolderTree(out), 1);
    if (engineEnd >= 0)
        dlg.OnConvertProgress(engineEnd, 6000);
    QTRY_VERIFY_WITH_TIMEOUT(!dlg.IsConverting(), 60000);
    QCOMPARE(dlg.messages, std::vector<int>{CDlgConvert::kWriteFailedText});
    QVERIFY(dlg.GetTargetEdit()->text().isEmpty());
    QVERIFY(!QFileInfo::exists(QString::fromStdString(out)));
}

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], kChildOption) == 0)
        return RunConversionChild(std::vector<std::string>(argv + 2, argv + argc));
    DlgConvertTest test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "DlgConvertTest.moc"
