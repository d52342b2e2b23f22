// The player and conversion wrappers against the real engine and plug-ins,
// on cards written by fixturegen: a group opened through the player plays
// into the panes while the seek bar and the clock text follow it; protected
// recordings open with the saved passwords, and the password prompt runs on
// the interface thread only.
#include <QApplication>
#include <QThread>
#include <QTimer>
#include <QTest>
#include <atomic>
#include <sys/stat.h>
#include <fstream>
#include <functional>
#include <thread>
#include "AVConvertor.h"
#include "AVPlayer.h"
#include "DlgCtrlBar.h"
#include "DlgPassword.h"
#include "FixtureTestSupport.h"
#include "Language.h"
#include "PlaybackTestSupport.h"
#include "PromptAnswerer.h"
#include "VideoLayout.h"
#include "WndVideo.h"

namespace {

// TRAMVUE_BIN_DIR must be a string literal, since it is joined to the program name at compile
// time.
std::string Fixturegen() { return TRAMVUE_BIN_DIR "/fixturegen"; }

// Turns the convertor's callback into a message for the object passed as user, so results are read
// from the receiver's queue. The state travels in wParam, where the conversion test waits for 1,
// and the position in lParam.
void PostConvertProgress(int state, int positionMs, void* user)
{
    PostMessage(static_cast<QObject*>(user), WM_CONVERT_PROGRESS, WPARAM(state), LPARAM(positionMs));
}

}  // namespace

// The tests share one scratch folder and one set of generated cards. Each test that depends on the
// saved passwords clears them first, so its result does not hang on which test ran before.
class PlaybackEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void groupOpenedThroughThePlayerPlays_data();
    void groupOpenedThroughThePlayerPlays();
    void rateAndStateFollowTheRequests();
    void closedPlayerCallsNothing();
    void volumeTheBarShowsIsTheVolumeThatPlays();
    void protectedRecordingOpensWithSavedPasswordsAndNoMatchRequired();
    void promptAsksUntilTheRightPassword();
    void cancelledPromptLeavesThePlayerClosed();
    void workerNeverShowsThePrompt();
    void convertorAsksForThePasswordAndConvertsARange();

private:
    bool MakeCard(const std::string& family, int channels, std::string& folder, int seconds = 4);
    bool FindGroups(const std::string& folder, PluginName& name, std::vector<FileGroupRecord>& groups);
    bool ProtectedFile(PluginName& name, char (&path)[MAX_PATH_LEN]);

    std::string scratch_;
    std::unique_ptr<TempFolder> cards_;
};

void PlaybackEngineTest::initTestCase()
{
    scratch_ = SetUpScratchSettings("playback-engine");
    QVERIFY(!scratch_.empty());
    // SDL's disk driver writes the sound to a file instead of a device, so the tests need no sound
    // hardware and can measure what was played. The variables are set before anything opens the
    // sound output.
    qputenv("SDL_AUDIODRIVER", "disk");
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw"));
    cards_ = std::make_unique<TempFolder>();
    QVERIFY(!cards_->Path().empty());
    CAVPlayer::Initialize();
}

void PlaybackEngineTest::cleanupTestCase()
{
    // The engine is shut down before the cards it read from are deleted.
    CAVPlayer::UnInitialize();
    cards_.reset();
    CSetting::ReleaseInstance();
    CLanguage::ReleaseInstance();
    DeleteFolderTree(scratch_);
}

// Makes a card once and reuses it. The folder name holds every parameter, for example cobalt-1-4
// for one channel of four seconds, so cards with different settings never share a folder. The
// folder is filled in even when generation fails; only the return value tells whether it can be
// used.
bool PlaybackEngineTest::MakeCard(const std::string& family, int channels, std::string& folder, int seconds)
{
    folder = cards_->Path() + family + "-" + std::to_string(channels) + "-" + std::to_string(seconds) + "/";
    // An existing manifest is taken as the sign that this card was already generated.
    if (access((folder + "manifest.txt").c_str(), F_OK) == 0)
        return true;
    return RunProgram({Fixturegen(), family, "--out", folder, "--days", "1", "--channels", std::to_string(channels),
                       "--seconds", std::to_string(seconds)})
               .status == 0;
}

// An empty result counts as failure, so callers may use the first group without checking again.
bool PlaybackEngineTest::FindGroups(const std::string& folder, PluginName& name, std::vector<FileGroupRecord>& groups)
{
    return SearchCardGroups(folder, name, groups) && !groups.empty();
}

// Finds the one recording in the card's protected folder and lets the engine name the plug-in for
// it. More or fewer files than one is a failure, because the test would not know which file the
// password belongs to.
bool PlaybackEngineTest::ProtectedFile(PluginName& name, char (&path)[MAX_PATH_LEN])
{
    std::string card;
    if (!MakeCard("amber-asf", 1, card))
        return false;
    const QStringList files = QDir(QString::fromStdString(card + "protected/")).entryList(QDir::Files);
    if (files.size() != 1)
        return false;
    const std::string file = card + "protected/" + files[0].toStdString();
    // path is a reference to an array, so sizeof gives MAX_PATH_LEN and not the size of a pointer.
    std::memset(path, 0, sizeof(path));
    std::snprintf(path, sizeof(path), "%s", file.c_str());
    return AVPLAY_CheckFileName(path, &name) == 0;
}

// Five and nine channels exceed what one group on the card holds, so those rows also exercise the
// merging of groups.
void PlaybackEngineTest::groupOpenedThroughThePlayerPlays_data()
{
    QTest::addColumn<int>("channels");
    QTest::newRow("1 channel") << 1;
    QTest::newRow("3 channels") << 3;
    QTest::newRow("5 channels") << 5;
    QTest::newRow("9 channels") << 9;
}

void PlaybackEngineTest::groupOpenedThroughThePlayerPlays()
{
    QFETCH(int, channels);
    std::string card;
    QVERIFY(MakeCard("cobalt", channels, card));
    PluginName name{};
    std::vector<FileGroupRecord> groups;
    QVERIFY(FindGroups(card, name, groups));
    // The recorder family files at most four channels per group; the player
    // takes any list, so the channels that started together form one group.
    FileGroupRecord group = groups.front();
    // Groups belong together when their start times are equal byte for byte. Nine channels filed
    // as 4, 4 and 1 are thus joined into one list of nine, and the limit in the inner loop keeps
    // the copy inside the fixed arrays.
    for (size_t g = 1; g < groups.size(); ++g) {
        if (std::memcmp(&groups[g].start, &group.start, sizeof(SYSTEMTIME)) != 0)
            continue;
        for (int i = 0; i < groups[g].count && group.count < MAX_GROUP_CHANNELS; ++i, ++group.count) {
            std::memcpy(group.paths[group.count], groups[g].paths[i], MAX_PATH_LEN);
            group.channels[group.count] = groups[g].channels[i];
        }
    }
    QCOMPARE(group.count, channels);

    QWidget area;
    area.resize(900, 600);
    // The panes are declared after their parent and so destroyed before it. In the other order the
    // parent's destructor would try to delete child widgets that live on the stack.
    CWndVideo panes[9];
    CVideoLayout layout;
    MessageSink sink;
    for (int i = 0; i < 9; ++i) {
        panes[i].setParent(&area);
        panes[i].SetIndex(i);
        panes[i].GetView()->SetMessageTarget(&sink);
        layout.AddWindow(&panes[i], false);
    }
    layout.SetLayout({0, 0, 900, 600}, CVideoLayout::CodeFromCount(channels), true, true, false, 0, 0);
    area.show();
    QVERIFY(QTest::qWaitForWindowExposed(&area));

    // Only the first windows get a handle; the rest stay null and their panes must remain empty.
    WindowHandle* windows[9] = {};
    for (int i = 0; i < channels; ++i)
        windows[i] = panes[i].GetViewHwnd();
    CAVPlayer player;
    player.SetPluginName(name);
    QCOMPARE(player.OpenFile(group.paths, group.channels, windows, channels, 0), 0);
    QVERIFY(player.IsOpen());
    QCOMPARE(player.GetVolume(), kStartVolume);
    QVERIFY(player.SetMsgInitDraw(windows[0], WM_INIT_DRAW));

    CDlgCtrlBar bar;
    FileInfo info{};
    QVERIFY(player.GetFileInfo(info));
    QVERIFY(info.durationMs > 1000);
    QCOMPARE(player.GetDuration(), info.durationMs);
    bar.SetTimeText(info.start, info.durationMs / 1000);
    // The seek bar counts in milliseconds, while the clock text above takes the duration in
    // seconds.
    bar.GetSeekBar()->SetRange(0, info.durationMs);
    const QString startClock = bar.GetClockText();

    QVERIFY(player.Play());
    QVERIFY(player.IsPlaying());
    for (int i = 0; i < channels; ++i)
        QTRY_VERIFY_WITH_TIMEOUT(panes[i].GetView()->HasPicture(), 20000);
    // Panes beyond the opened channels must not receive a picture from another channel.
    for (int i = channels; i < 9; ++i)
        QVERIFY(!panes[i].GetView()->HasPicture());
    // The engine drew at the view's size, and a real picture, not one colour.
    const QImage picture = panes[0].GetView()->GetPicture();
    QCOMPARE(picture.size(), panes[0].GetView()->size());
    // Two pairs of points are compared and one difference is enough. A picture of a single colour
    // would fail both.
    QVERIFY(picture.pixel(picture.width() / 4, picture.height() / 4) !=
                picture.pixel(picture.width() * 3 / 4, picture.height() * 3 / 4) ||
            picture.pixel(2, 2) != picture.pixel(picture.width() / 2, picture.height() / 2));
    // Each opened channel accounts for at least one message, so the expected minimum grows with
    // the row's channel count.
    QTRY_VERIFY_WITH_TIMEOUT(sink.Count(WM_INIT_DRAW) >= channels, 20000);

    // What the video area's one-second timer does with the play position.
    QTRY_VERIFY_WITH_TIMEOUT(player.GetPlayTime() >= 1000, 20000);
    // The position is read once, so the seek bar and the text are given the same moment even
    // though playback runs on.
    const int ms = player.GetPlayTime();
    QVERIFY(bar.GetSeekBar()->SetPos(ms));
    bar.SetPosition(ms / 1000);
    QVERIFY(bar.GetSeekBar()->GetPos() >= 1000);
    QVERIFY(bar.GetClockText() != startClock);
    // Only the beginning is compared, because the exact position depends on how fast the machine
    // runs.
    QVERIFY(bar.GetPositionText().startsWith("00:0"));

    QVERIFY(player.Stop());
    QVERIFY(!player.IsPlaying());
    player.CloseFile();
    QVERIFY(!player.IsOpen());
    for (CWndVideo& pane : panes)
        pane.GetView()->ClearPicture();
}

void PlaybackEngineTest::rateAndStateFollowTheRequests()
{
    std::string card;
    QVERIFY(MakeCard("cobalt", 1, card));
    PluginName name{};
    std::vector<FileGroupRecord> groups;
    QVERIFY(FindGroups(card, name, groups));
    CWndVideo pane;
    pane.resize(354, 290);
    pane.show();
    WindowHandle* windows[1] = {pane.GetViewHwnd()};
    CAVPlayer player;
    player.SetPluginName(name);
    QCOMPARE(player.OpenFile(groups[0].paths, groups[0].channels, windows, 1, 0), 0);
    QVERIFY(player.Play());
    // The steps are more than enough to reach each limit. Further requests must leave the rate at
    // the maximum, then at the minimum.
    for (int i = 0; i < 5; ++i)
        player.Faster();
    QCOMPARE(player.GetRate(), kMaxPlayRate);
    for (int i = 0; i < 10; ++i)
        player.Slower();
    QCOMPARE(player.GetRate(), kMinPlayRate);
    QVERIFY(player.Pause(true));
    QVERIFY(player.IsPaused());
    QVERIFY(player.PlaySound(0));
    QVERIFY(!player.IsSoundStopped());
    QVERIFY(player.StopSound());
    QVERIFY(player.IsSoundStopped());
    QVERIFY(player.SetVolume(80));
    // The rate outlives the group; a closed player reports 0.
    player.CloseFile();
    QCOMPARE(player.GetRate(), 0);
    QCOMPARE(player.GetVolume(), 0);
    // Opening again restores the rate and volume set before the close, but not the pause: the new
    // group starts unpaused.
    QCOMPARE(player.OpenFile(groups[0].paths, groups[0].channels, windows, 1, 0), 0);
    QCOMPARE(player.GetRate(), kMinPlayRate);
    QCOMPARE(player.GetVolume(), 80);
    QVERIFY(!player.IsPaused());
    QVERIFY(!player.CaptureBMP(0, QString()));
    // A null text is turned down with false, although a group is open.
    QVERIFY(!player.ShowOSDText(0, 0, static_cast<const char*>(nullptr), 0, 0, 0, 0));
}

// The largest sample magnitude of the 16-bit sound written between two offsets.
int PeakOf(const std::string& path, size_t from, size_t to)
{
    std::ifstream in(path, std::ios::binary);
    // The offset is rounded down to an even number, 16001 to 16000 for example, so reading starts
    // on a sample. Starting one byte later would pair the high byte of one sample with the low
    // byte of the next.
    in.seekg(std::streamoff(from & ~size_t(1)));
    std::vector<char> bytes(to - from);
    in.read(bytes.data(), std::streamsize(bytes.size()));
    int peak = 0;
    // gcount limits the loop to the bytes really read if the file is shorter than asked for.
    // Samples are put together low byte first and widened to int before abs, so -32768 gives 32768
    // without overflow.
    for (size_t i = 0; i + 1 < size_t(in.gcount()); i += 2)
        peak = std::max(peak, std::abs(int(int16_t(uint16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8)))));
    return peak;
}

// A missing file counts as size 0, so the waits below can begin before the sound output has
// created it.
size_t FileSize(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? size_t(info.st_size) : 0;
}

// Plays one recording at the start volume and then at 100, and compares the peaks in the sound
// file. The card lasts 12 seconds because the measurement needs about six: three at the first
// volume, one to let queued sound pass, and two at full volume.
void PlaybackEngineTest::volumeTheBarShowsIsTheVolumeThatPlays()
{
    std::string card;
    QVERIFY(MakeCard("cobalt", 1, card, 12));
    PluginName name{};
    std::vector<FileGroupRecord> groups;
    QVERIFY(FindGroups(card, name, groups));
    // The sound device writes here from the moment it opens, 8 kHz mono 16-bit.
    const std::string sound = scratch_ + "volume.raw";
    // A file of its own keeps sound from other tests out of the offsets. The variable must change
    // before the player opens the sound output.
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(sound));
    CWndVideo pane;
    pane.resize(354, 290);
    pane.show();
    WindowHandle* windows[1] = {pane.GetViewHwnd()};
    CAVPlayer player;
    player.SetPluginName(name);
    CDlgCtrlBar bar;
    QCOMPARE(player.OpenFile(groups[0].paths, groups[0].channels, windows, 1, 0), 0);
    QVERIFY(player.Play());
    QVERIFY(player.PlaySound(0));
    // One second is 8000 samples of two bytes, 16000 bytes.
    const size_t second = 16000;
    QTRY_VERIFY_WITH_TIMEOUT(FileSize(sound) >= 3 * second, 30000);
    // The first second is left out, and the peak is taken over the two that follow.
    const int startPeak = PeakOf(sound, second, 3 * second);
    QVERIFY(player.SetVolume(100));
    const size_t mark = FileSize(sound) + second;   // past what was queued at the old volume
    QTRY_VERIFY_WITH_TIMEOUT(FileSize(sound) >= mark + 2 * second, 30000);
    const int fullPeak = PeakOf(sound, mark, mark + 2 * second);
    player.CloseFile();
    // Later tests write to the common sound file again.
    qputenv("SDL_DISKAUDIOFILE", QByteArray::fromStdString(scratch_ + "sound.raw"));
    // The group played from its start at the bar's volume: half of full scale.
    QCOMPARE(bar.GetVolumeBar()->GetPos(), kStartVolume);
    // Without this lower bound, two silent stretches would have equal peaks of 0 and pass the
    // comparison below.
    QVERIFY2(fullPeak > 1000, qPrintable(QString("peak %1").arg(fullPeak)));
    // The first peak is scaled up to full volume before comparing. At half volume a peak of 5000
    // becomes 10000, which may differ from the second peak by no more than a tenth of it.
    QVERIFY2(std::abs(startPeak * 100 / kStartVolume - fullPeak) <= fullPeak / 10,
             qPrintable(QString("peaks %1 and %2").arg(startPeak).arg(fullPeak)));
}

void PlaybackEngineTest::closedPlayerCallsNothing()
{
    CAVPlayer player;
    QVERIFY(!player.Play());
    QVERIFY(!player.Pause(true));
    QVERIFY(!player.Faster());
    QVERIFY(!player.SetRate(2));
    QVERIFY(!player.Seek(100));
    QCOMPARE(player.GetPlayTime(), 0);
    QCOMPARE(player.GetDuration(), 0);
    QVERIFY(!player.PlaySound(0));
    // A closed player answers false here too, so false does not mean that sound is playing.
    QVERIFY(!player.IsSoundStopped());
    FileInfo info{};
    QVERIFY(!player.GetFileInfo(info));
    // The two numbers are arbitrary start values; a failed query must leave the caller's variables
    // as they were.
    int w = 7, h = 9;
    QVERIFY(!player.GetVideoSize(0, w, h));
    QCOMPARE(QPoint(w, h), QPoint(7, 9));
    // An open that fails leaves it closed.
    const char paths[1][MAX_PATH_LEN] = {"/nonexistent/recording.264"};
    const int channelNumbers[1] = {0};
    WindowHandle* windows[1] = {nullptr};
    // 1 reports a file that could not be opened, as distinct from 2, which the password tests
    // expect when no password was given.
    QCOMPARE(player.OpenFile(paths, channelNumbers, windows, 1, 0), 1);
    QVERIFY(!player.IsOpen());
}

void PlaybackEngineTest::protectedRecordingOpensWithSavedPasswordsAndNoMatchRequired()
{
    PluginName name{};
    char path[1][MAX_PATH_LEN];
    QVERIFY(ProtectedFile(name, path[0]));
    CSetting* setting = CSetting::GetInstance();
    setting->ClearPasswords();
    QVERIFY(setting->AddPassword(std::string(kAmberPassword)));
    // This answerer has no answers and is there to count. A prompt would show in its counter even
    // if the recording opened in the end.
    PromptAnswerer answerer({});
    CWndVideo pane;
    pane.resize(354, 290);
    pane.show();
    WindowHandle* windows[1] = {pane.GetViewHwnd()};
    const int channels[1] = {0};
    CAVPlayer player;
    player.SetPluginName(name);
    QCOMPARE(player.OpenFile(path, channels, windows, 1, 0), 0);
    QVERIFY(player.Play());
    QTRY_VERIFY_WITH_TIMEOUT(pane.GetView()->HasPicture(), 20000);
    QCOMPARE(answerer.prompts, 0);
    player.CloseFile();
    setting->ClearPasswords();
}

void PlaybackEngineTest::promptAsksUntilTheRightPassword()
{
    PluginName name{};
    char path[1][MAX_PATH_LEN];
    QVERIFY(ProtectedFile(name, path[0]));
    CSetting* setting = CSetting::GetInstance();
    setting->ClearPasswords();
    // The answers are used in order, one for each prompt. Three prompts therefore mean that both
    // wrong passwords were tried and refused.
    PromptAnswerer answerer({"wrong-1", "wrong-2", kAmberPassword});
    // Without a window the recording can be opened but shows nothing, which is enough to test the
    // password.
    WindowHandle* windows[1] = {nullptr};
    const int channels[1] = {0};
    CAVPlayer player;
    player.SetPluginName(name);
    // The last argument is 1 here and 0 in the test with a saved password, where no prompt is
    // expected.
    QCOMPARE(player.OpenFile(path, channels, windows, 1, 1), 0);
    QVERIFY(player.IsOpen());
    QCOMPARE(answerer.prompts, 3);
    QVERIFY(answerer.allOnInterfaceThread);
    // Every password entered is kept, the two wrong ones included.
    QCOMPARE(setting->GetPasswordCount(), 3);
    player.CloseFile();
    setting->ClearPasswords();
}

void PlaybackEngineTest::cancelledPromptLeavesThePlayerClosed()
{
    PluginName name{};
    char path[1][MAX_PATH_LEN];
    QVERIFY(ProtectedFile(name, path[0]));
    CSetting* setting = CSetting::GetInstance();
    setting->ClearPasswords();
    // With no answers left, the prompt is cancelled. The open must then stop with 2 after a single
    // prompt and save no password.
    PromptAnswerer answerer({});
    WindowHandle* windows[1] = {nullptr};
    const int channels[1] = {0};
    CAVPlayer player;
    player.SetPluginName(name);
    QCOMPARE(player.OpenFile(path, channels, windows, 1, 1), 2);
    QVERIFY(!player.IsOpen());
    QCOMPARE(answerer.prompts, 1);
    QCOMPARE(setting->GetPasswordCount(), 0);

    // The entry the prompt hands on: at most 32 characters, the last 4 bytes zero.
    CDlgPassword prompt;
    PasswordEntry entry;
    QVERIFY(!CDlgPassword::MakeEntry(QString(), entry));
    QVERIFY(CDlgPassword::MakeEntry(QString(32, QLatin1Char('x')), entry));
    // 32 characters fill positions 0 to 31, and the closing zero stands at 32.
    QCOMPARE(entry.text[31], 'x');
    QCOMPARE(entry.text[32], '\0');
    // Each of these characters takes three bytes in UTF-8, so the limit is on bytes: 12 characters
    // are already too many.
    QVERIFY(!CDlgPassword::MakeEntry(QString(12, QChar(0x5BC6)), entry));   // 36 bytes and a zero do not fit
    // The edit field limits characters, not bytes, so it cannot replace the check in MakeEntry.
    QCOMPARE(prompt.GetPasswordEdit()->maxLength(), 32);
}

void PlaybackEngineTest::workerNeverShowsThePrompt()
{
    PluginName name{};
    char path[1][MAX_PATH_LEN];
    QVERIFY(ProtectedFile(name, path[0]));
    CSetting::GetInstance()->ClearPasswords();
    PromptAnswerer answerer({kAmberPassword});
    // -1 means the worker is still busy, as OpenFile's results seen here are 0, 1 and 2. The open
    // flag starts as true, so the check below passes only if the worker has really stored false.
    std::atomic<int> result{-1};
    std::atomic<bool> open{true};
    std::thread worker([&] {
        WindowHandle* windows[1] = {nullptr};
        const int channels[1] = {0};
        CAVPlayer player;
        player.SetPluginName(name);
        result = player.OpenFile(path, channels, windows, 1, 1);
        open = player.IsOpen();
    });
    // The interface thread keeps handling events while it waits. A prompt requested from the
    // worker could then appear and be counted, and a worker waiting for this thread would not
    // block the test.
    while (result.load() < 0)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The result is stored before the open flag, so the flag is complete only after the join.
    worker.join();
    // The outcome is the same as for a cancelled prompt, although a correct answer was ready.
    QCOMPARE(result.load(), 2);
    QVERIFY(!open.load());
    QCOMPARE(answerer.prompts, 0);
}

void PlaybackEngineTest::convertorAsksForThePasswordAndConvertsARange()
{
    PluginName name{};
    char path[1][MAX_PATH_LEN];
    QVERIFY(ProtectedFile(name, path[0]));
    CSetting::GetInstance()->ClearPasswords();
    const int channels[1] = {0};
    int widths[1] = {}, heights[1] = {};

    CAVConvertor convertor;
    // Before anything is open, stopping and setting the callback return 1 and starting is refused.
    QCOMPARE(convertor.StopConvert(), 1);
    QCOMPARE(convertor.SetConvertCallBack(nullptr, nullptr), 1);
    QVERIFY(!convertor.StartConvert(0, 1000, "/tmp/never.avi", 0));
    {
        // The block ends the cancelling answerer before the next one is created, so the two never
        // answer the same prompt. The cancelled attempt must leave the convertor closed and able
        // to open again.
        PromptAnswerer cancel({});
        QCOMPARE(convertor.OpenConvert(&name, path, channels, 1, 0, 0, widths, heights), 2);
        QVERIFY(!convertor.IsOpen());
    }
    PromptAnswerer answerer({"wrong-1", "wrong-2", kAmberPassword});
    QCOMPARE(convertor.OpenConvert(&name, path, channels, 1, 0, 0, widths, heights), 0);
    QVERIFY(convertor.IsOpen());
    QCOMPARE(answerer.prompts, 3);
    QVERIFY(answerer.allOnInterfaceThread);
    QCOMPARE(widths[0], 352);
    QCOMPARE(heights[0], 288);

    MessageSink sink;
    convertor.SetConvertCallBack(&sink, &PostConvertProgress);
    const QString out = QString::fromStdString(scratch_) + "converted.avi";
    QVERIFY(convertor.StartConvert(0, 2000, out, 300000));
    QVERIFY(!convertor.StartConvert(0, 2000, out, 300000));   // already running
    // Progress arrives as posted messages, so the wait also runs the event loop. The conversion
    // counts as finished when the newest message carries state 1.
    QTRY_VERIFY_WITH_TIMEOUT(sink.received.size() > 0 && sink.received.back().wParam == 1, 30000);
    for (const MessageSink::Received& r : sink.received)
        QCOMPARE(r.message, unsigned(WM_CONVERT_PROGRESS));
    QCOMPARE(convertor.StopConvert(), 1);
    convertor.CloseConvert();
    QVERIFY(!convertor.IsOpen());
    // The file is read only after the convertor has been closed. An AVI file is a RIFF container,
    // so its first four bytes must be that word.
    std::ifstream file(out.toStdString(), std::ios::binary);
    char riff[4] = {};
    file.read(riff, 4);
    QCOMPARE(QByteArray(riff, 4), QByteArray("RIFF"));
    CSetting::GetInstance()->ClearPasswords();
}

QTEST_MAIN(PlaybackEngineTest)
#include "PlaybackEngineTest.moc"
