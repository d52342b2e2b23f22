#include <gtest/gtest.h>
#include <algorithm>
#include <climits>
#include <cmath>
#include <set>
#include "PlayerHarness.h"
#include "PlaySession.h"

namespace {

constexpr int64_t kBase = 1000000000;   // first frame time of the fake recordings, µs
// How long a test that plays to the end watches for a second report of it.
constexpr auto kAfterTheEnd = std::chrono::seconds(3);

// Checks that the pictures from `first` on came in rising time order;
// returns how many there were, repeats of the last picture not counted.
int ExpectRisingTimesFrom(const std::vector<PictureSeen>& pictures, size_t first)
{
    int64_t last = 0;
    int shown = 0;
    for (size_t i = first; i < pictures.size(); ++i) {
        if (pictures[i].time == 0)
            continue;                   // a repeat of the last picture
        EXPECT_GT(pictures[i].time, last) << "picture " << i - first << " after the seek";
        last = pictures[i].time;
        ++shown;
    }
    return shown;
}

// The first picture from `from` on that was drawn on this thread (a seek's
// own), or pictures.size() when there is none.
size_t FirstDrawnHere(const std::vector<PictureSeen>& pictures, size_t from)
{
    while (from < pictures.size() && pictures[from].thread != std::this_thread::get_id())
        ++from;
    return from;
}

}  // namespace

TEST(PlayClock, RatesScaleElapsedTimeWithoutLosingRemainders)
{
    struct Case { int rate; int64_t elapsedPerTick; int ticks; int64_t expected; };
    const Case cases[] = {
        {0, 10000, 100, 1000000},
        {1, 10000, 100, 2000000},
        {4, 10000, 100, 8000000},
        {-1, 10000, 100, 1000000},
        {-3, 10000, 300, 1000000},
        {-4, 10000, 100, 250000},
        {-4, 3000, 1000, 750000},       // 3 ms ticks: 750 µs each, none lost
        {-3, 1000, 3000, 1000000},
    };
    for (const Case& c : cases) {
        int64_t remainder = 0, clock = 0;
        for (int i = 0; i < c.ticks; ++i)
            clock += ScaleElapsed(c.elapsedPerTick, c.rate, remainder);
        EXPECT_EQ(clock, c.expected) << "rate " << c.rate;
    }
}

TEST(Player, PlaysAGroupToItsEndOnceInTimeOrder)
{
    CPlayerHarness h;
    // The second channel starts half a second later and so sets the length.
    ASSERT_EQ(h.Open({kBase, kBase + 500000}, 30), 0);
    FileInfo info{};
    ASSERT_EQ(AVPLAY_GetFileInfo(h.handle, &info), 0);
    EXPECT_EQ(info.durationMs, 500 + 1200);
    EXPECT_EQ(int64_t(info.firstFrameTime), kBase);
    h.RegisterEnd();
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 1), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
    // Once over the whole time the player stays open after the end.
    std::this_thread::sleep_for(kAfterTheEnd);
    EXPECT_EQ(h.ends.load(), 1) << "the end is reported once";
    EXPECT_GE(h.PlayTime(), 1700);

    for (auto& window : h.windows)
        EXPECT_GT(window->GetPresentCount(), 0);
    int64_t last[2] = {0, 0};
    int counted[2] = {0, 0};
    for (const PictureSeen& p : h.Pictures()) {
        ASSERT_TRUE(p.channel == 0 || p.channel == 1);
        if (p.time == 0)
            continue;                   // a repeat of the last picture
        EXPECT_GT(p.time, last[p.channel]) << "channel " << p.channel;
        last[p.channel] = p.time;
        ++counted[p.channel];
    }
    EXPECT_EQ(counted[0], 30);
    EXPECT_EQ(counted[1], 30);
    // Every channel's side data reaches the program in its time order, the
    // first and the last included, with the GPS of its own frame.
    std::set<int64_t> expected;
    for (int64_t first : {kBase, kBase + 500000})
        for (int i = 0; i < 30; ++i)
            expected.insert(first + int64_t(i) * 1000000 / kFakeFps);
    std::multiset<int64_t> delivered;
    int64_t lastOf[2] = {0, 0};
    for (const SideDataSeen& s : h.SideData()) {
        EXPECT_NEAR(s.longitude, FakeLongitude(s.time), 1e-9);
        EXPECT_GT(s.time, lastOf[s.channel]) << "channel " << s.channel;
        lastOf[s.channel] = s.time;
        delivered.insert(s.time);
    }
    EXPECT_EQ(delivered, std::multiset<int64_t>(expected.begin(), expected.end()));
    EXPECT_EQ(h.ends.load(), 1) << "the end is reported once";
    EXPECT_EQ(AVPLAY_Stop(h.handle), 0);
}

TEST(Player, PauseHoldsTheClockAndSeekLandsOnAKeyFrameNeverBeforeTheStart)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 100), 0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > 100; }));
    ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
    const int held = h.PlayTime();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(h.PlayTime(), held);
    ASSERT_EQ(AVPLAY_Pause(h.handle, 0), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > held; }));
    EXPECT_LT(h.PlayTime(), held + 5000) << "resuming does not jump";

    ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
    const size_t before = h.Pictures().size();
    ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 2500), 0);
    EXPECT_EQ(h.PlayTime(), 2500);
    // The seek draws at once, on this thread, from the key frame at or
    // before the target: within one key-frame interval. (A worker may still
    // finish the picture it was drawing when the pause came.)
    const auto pictures = h.Pictures();
    const size_t first = FirstDrawnHere(pictures, before);
    ASSERT_LT(first, pictures.size()) << "the seek drew nothing on the calling thread";
    const int64_t target = kBase + 2500000;
    const int64_t interval = int64_t(kFakeGop) * 1000000 / kFakeFps;
    const int64_t landed = pictures[first].time;
    EXPECT_LE(landed, target);
    EXPECT_GT(landed, target - interval);

    // A seek before the start lands at the start: the clock never reads a
    // time before the recording, and the first key frame is drawn.
    for (const int ms : {-6000, -1, INT_MIN}) {
        SCOPED_TRACE(ms);
        ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 2000), 0);
        const size_t earlier = h.Pictures().size();
        EXPECT_EQ(AVPLAY_SetPlayTime(h.handle, ms), 0);
        EXPECT_EQ(h.PlayTime(), 0);
        const auto drawn = h.Pictures();
        const size_t shown = FirstDrawnHere(drawn, earlier);
        ASSERT_LT(shown, drawn.size()) << "the seek drew nothing on the calling thread";
        EXPECT_EQ(drawn[shown].time, kBase);
    }
}

// The rates the header names are taken; any other is refused and the player
// keeps the rate it had (5 and above would run the clock ten times over,
// INT_MIN would stop it).
TEST(Player, RateOutsideTheTableIsRefusedAndTheRateStays)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 25), 0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    const CPlaySession* session = reinterpret_cast<const CPlaySession*>(h.handle);
    for (const int rate : {-4, 4, 0, -1, 2}) {
        EXPECT_EQ(AVPLAY_SetPlayRate(h.handle, rate), 0) << rate;
        EXPECT_EQ(session->GetRate(), rate);
    }
    for (const int rate : {5, -5, 100, INT_MAX, INT_MIN}) {
        EXPECT_EQ(AVPLAY_SetPlayRate(h.handle, rate), 1) << rate;
        EXPECT_EQ(session->GetRate(), 2) << "after " << rate;
    }
    EXPECT_EQ(AVPLAY_Stop(h.handle), 0);
}

TEST(Player, PlayingOnAfterASeekNeverShowsAnOlderPicture)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 100), 0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > 100; }));
    ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
    const size_t before = h.Pictures().size();
    // A target between key frames: the seek draws the key frame and the
    // pictures after it at once; the worker then reads on from the key frame.
    ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 2700), 0);
    // Pictures (not repeats) drawn since the seek began.
    const auto drawnSince = [&] {
        const auto pictures = h.Pictures();
        return std::count_if(pictures.begin() + long(before), pictures.end(),
                             [](const PictureSeen& p) { return p.time != 0; });
    };
    const long drawnBySeek = drawnSince();
    ASSERT_GE(drawnBySeek, 2);
    // Played on for six pictures more, however slowly the machine decodes.
    ASSERT_EQ(AVPLAY_Pause(h.handle, 0), 0);
    EXPECT_TRUE(WaitUntil([&] { return drawnSince() > drawnBySeek + 5; })) << "playing went on past the seek's pictures";
    ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
    ExpectRisingTimesFrom(h.Pictures(), before);
}

TEST(Player, ASeekBackDropsThePicturesDecodedAhead)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 100), 0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    // At a quarter of the speed the channel stays ahead of the clock even on
    // a loaded machine; a channel behind it decodes no burst ahead.
    ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, -4), 0);
    CPlayChannel* channel = reinterpret_cast<CPlaySession*>(h.handle)->GetChannel(0);
    ASSERT_NE(channel, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > 200; }));
    // Paused while later pictures wait decoded ahead (a burst may just have
    // been shown when the pause came: then play on and try again).
    bool pausedWithPicturesAhead = false;
    for (int attempt = 0; attempt < 20 && !pausedWithPicturesAhead; ++attempt) {
        ASSERT_TRUE(WaitUntil([&] { return channel->AheadPictures() > 1; }));
        ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        pausedWithPicturesAhead = channel->AheadPictures() > 0;
        if (!pausedWithPicturesAhead) {
            ASSERT_EQ(AVPLAY_Pause(h.handle, 0), 0);
        }
    }
    ASSERT_TRUE(pausedWithPicturesAhead);
    const size_t before = h.Pictures().size();
    // (While paused the worker may already decode ahead from the new
    // position: a picture from before the seek would show in the order.)
    ASSERT_EQ(AVPLAY_SetPlayTime(h.handle, 300), 0);
    ASSERT_EQ(AVPLAY_Pause(h.handle, 0), 0);
    const int resumedAt = h.PlayTime();
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > resumedAt + 600; }));
    ASSERT_EQ(AVPLAY_Pause(h.handle, 1), 0);
    const int shown = ExpectRisingTimesFrom(h.Pictures(), before);
    EXPECT_GT(shown, 10);
}

TEST(Player, EndIsReportedOnlyAfterTheLastPictureIsDrawn)
{
    CPlayerHarness h;
    constexpr int kFrames = 20;
    ASSERT_EQ(h.Open({kBase}, kFrames), 0);
    // Drawing the last picture takes long: the end must wait for it.
    struct Drawing {
        int64_t lastTime;
        std::atomic<int> drawn{0};
    } drawing{kBase + int64_t(kFrames - 1) * 1000000 / kFakeFps};
    ASSERT_EQ(AVPLAY_SetDisplayCallBack(h.handle, &drawing,
                                        [](int32_t, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high, int32_t,
                                           int32_t, int32_t, void* user) {
                                            auto* d = static_cast<Drawing*>(user);
                                            const int64_t time = int64_t(uint64_t(high) << 32 | low);
                                            if (time == d->lastTime)
                                                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                                            if (time != 0)
                                                ++d->drawn;
                                        }),
              0);
    std::atomic<int> drawnAtEnd{-1};
    h.onEnd = [&] { drawnAtEnd = drawing.drawn.load(); };
    h.RegisterEnd();
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 3), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
    EXPECT_EQ(drawnAtEnd.load(), kFrames);
    std::this_thread::sleep_for(kAfterTheEnd);
    EXPECT_EQ(h.ends.load(), 1) << "the end is reported once";
}

// One picture's time lies a day ahead (a damaged frame time): it is shown
// in its turn without the clock running a day to it, the pictures after it
// keep their times, and play ends once all are shown.
TEST(Player, PictureTimeADayAheadDoesNotHoldTheEnd)
{
    constexpr int kFrames = 20;
    constexpr int64_t kDayUs = 86400LL * 1000000;
    for (int damaged : {5, kFrames - 1}) {
        for (int rate : {0, 3}) {
            SCOPED_TRACE("picture " + std::to_string(damaged) + " at rate " + std::to_string(rate));
            CPlayerHarness h;
            ASSERT_EQ(h.Open({kBase}, kFrames, false,
                             [&](FakeRecording& r) {
                                 int picture = 0;
                                 for (FakeFrame& f : r.frames)
                                     if (f.type != FRAME_SIDE_DATA && picture++ == damaged)
                                         f.time += kDayUs;
                             }),
                      0);
            h.RegisterEnd();
            ASSERT_EQ(AVPLAY_Play(h.handle), 0);
            ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, rate), 0);
            EXPECT_TRUE(WaitUntil([&] { return h.ends > 0; })) << "clock at " << h.PlayTime() << " ms";
            int shown = 0;
            for (const PictureSeen& p : h.Pictures())
                shown += p.time != 0;
            EXPECT_EQ(shown, kFrames);
        }
    }
}

TEST(Player, StopThenPlayDrawsAgain)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 20), 0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.windows[0]->GetPresentCount() >= 3; }));
    ASSERT_EQ(AVPLAY_Stop(h.handle), 0);
    const int stopped = h.windows[0]->GetPresentCount();
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    EXPECT_TRUE(WaitUntil([&] { return h.windows[0]->GetPresentCount() >= stopped + 3; }));
    int w = 0, hgt = 0;
    EXPECT_EQ(AVPLAY_GetVideoSize(h.handle, 0, &w, &hgt), 0);
    EXPECT_EQ(w, 176);
    EXPECT_EQ(hgt, 144);
}

// Key frames of a noisy 1080p picture at a high bit rate pass a megabyte:
// they play as they convert, each picture shown. Filler data pads them.
TEST(Player, KeyFramesOfSeveralMegabytesArePlayed)
{
    CPlayerHarness h;
    constexpr int kFrames = 30;
    const int padTo[] = {1200000, 3900000, 600000};     // the three key frames
    ASSERT_EQ(h.Open({kBase}, kFrames, false,
                     [&](FakeRecording& r) {
                         int key = 0;
                         for (FakeFrame& f : r.frames) {
                             if (f.type != FRAME_VIDEO_KEY)
                                 continue;
                             const size_t length = size_t(padTo[key++ % 3]);
                             const uint8_t filler[] = {0, 0, 0, 1, 0x0C};
                             f.bytes.insert(f.bytes.end(), filler, filler + sizeof(filler));
                             f.bytes.resize(length - 1, 0xFF);
                             f.bytes.push_back(0x80);
                         }
                     }),
              0);
    h.RegisterEnd();
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
    EXPECT_EQ(ExpectRisingTimesFrom(h.Pictures(), 0), kFrames);
}

TEST(Player, StopAndPlayFromTheEndCallbackPlaysTheGroupAgain)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 10), 0);
    std::atomic<bool> replayed{false}, stopped{false};
    h.onEnd = [&] {
        const int end = h.ends.load();      // counted before the call, on the clock thread only
        if (end == 1) {
            EXPECT_EQ(AVPLAY_Stop(h.handle), 0);
            EXPECT_EQ(AVPLAY_Play(h.handle), 0);
            replayed = true;
        } else if (end == 3) {
            EXPECT_EQ(AVPLAY_Stop(h.handle), 0);
            stopped = true;
        }
    };
    h.RegisterEnd();
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return replayed.load(); }));
    // The clock runs again from the start and comes to the end a second time.
    EXPECT_TRUE(WaitUntil([&] { return h.ends >= 2; })) << "clock frozen at " << h.PlayTime() << " ms";
    // Stopped from the callback and played again from here: the clock runs again too.
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return stopped.load(); }));
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    EXPECT_TRUE(WaitUntil([&] { return h.ends >= 4; })) << "clock frozen at " << h.PlayTime() << " ms";
}

// Stop and Play called from the side-data callback, on a channel's own
// thread: every channel plays the group again to its last picture and the
// end is reported.
TEST(Player, StopAndPlayFromTheSideDataCallbackPlaysTheGroupAgain)
{
    constexpr int kFrames = 20;
    const int64_t last = kBase + int64_t(kFrames - 1) * 1000000 / kFakeFps;
    for (int channels : {1, 2}) {
        SCOPED_TRACE(std::to_string(channels) + " channel(s)");
        CPlayerHarness h;
        ASSERT_EQ(h.Open(std::vector<int64_t>(size_t(channels), kBase), kFrames), 0);
        std::atomic<int> calls{0};
        std::atomic<bool> replayed{false};
        h.onSideData = [&](int) {
            if (++calls == 3) {
                EXPECT_EQ(AVPLAY_Stop(h.handle), 0);
                EXPECT_EQ(AVPLAY_Play(h.handle), 0);
                replayed = true;
            }
        };
        h.RegisterEnd();
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        ASSERT_TRUE(WaitUntil([&] { return replayed.load(); }));
        EXPECT_TRUE(WaitUntil([&] { return h.ends > 0; })) << "clock at " << h.PlayTime() << " ms";
        for (int channel = 0; channel < channels; ++channel) {
            const auto pictures = h.Pictures();
            EXPECT_TRUE(std::any_of(pictures.begin(), pictures.end(),
                                    [&](const PictureSeen& p) { return p.channel == channel && p.time == last; }))
                << "channel " << channel << " did not reach its last picture";
        }
    }
}

TEST(Player, ClosingFromItsOwnCallbacksNeverDeadlocks)
{
    const int closedBefore = [] {
        CPlayerHarness probe;
        return FakeCloseCount();
    }();
    {
        CPlayerHarness h;
        ASSERT_EQ(h.Open({kBase}, 10), 0);
        h.RegisterEnd();
        h.onEnd = [&] {
            EXPECT_EQ(AVPLAY_CloseFile(h.handle), 0);
        };
        ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 4), 0);
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        AVPLAY_SetPlayRate(h.handle, 4);
        ASSERT_TRUE(WaitUntil([&] { return h.ends > 0; }));
        EXPECT_TRUE(WaitUntil([&] { return FakeCloseCount() > closedBefore; })) << "the player was destroyed";
        h.handle = nullptr;
    }
    {
        CPlayerHarness h;
        ASSERT_EQ(h.Open({kBase}, 10), 0);
        std::atomic<int> closes{0};
        h.onSideData = [&](int) {
            if (closes++ == 0) {
                EXPECT_EQ(AVPLAY_CloseFile(h.handle), 0);
            }
        };
        const int before = FakeCloseCount();
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        EXPECT_TRUE(WaitUntil([&] { return FakeCloseCount() > before; }));
        EXPECT_EQ(closes.load(), 1) << "no callback after the close";
        h.handle = nullptr;
    }
}

TEST(Player, RefusesWhatIsOutsideItsTables)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase, kBase}, 5), 0);
    int w = 0, ht = 0;
    GpsRecord gps{};
    AvShowRect rect{0, 0, 10, 10};
    struct Case { const char* what; int result; };
    const Case cases[] = {
        {"video size of channel 2", AVPLAY_GetVideoSize(h.handle, 2, &w, &ht)},
        {"first GPS of channel 5", AVPLAY_ReadFirstGPSInfo(h.handle, 5, 10, &gps)},
        {"capture of channel 3", AVPLAY_CaptureBMP(h.handle, 3, "/tmp/never.bmp")},
        {"crop of channel 2", AVPLAY_SetPlayRect(h.handle, 2, &rect)},
        {"mirror of channel -2", AVPLAY_SetMirrorMode(h.handle, -2, 1)},
        {"text on channel 7", AVPLAY_ShowOSDText(h.handle, 7, 0, "x", 0, 0, 0, 0)},
        {"capture before any picture", AVPLAY_CaptureBMP(h.handle, 0, h.folder.File("x.bmp").c_str())},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.result, 1) << c.what;
    EXPECT_EQ(AVPLAY_ShowOSDText(h.handle, -1, 0, "all", 0, 0, 0, 0), 0);
    EXPECT_EQ(AVPLAY_ReadFirstGPSInfo(h.handle, 1, 10, &gps), 0);
    EXPECT_NEAR(gps.longitude, FakeLongitude(kBase), 1e-9);

    // Null handles.
    int ms = 0;
    EXPECT_EQ(AVPLAY_Play(nullptr), 1);
    EXPECT_EQ(AVPLAY_GetPlayTime(nullptr, &ms), 1);
    EXPECT_EQ(AVPLAY_CloseFile(nullptr), 1);
    EXPECT_EQ(AVPLAY_SetPlayRate(nullptr, 1), 1);
    EXPECT_EQ(AVPLAY_PlayOneByOne(0), 1);
    EXPECT_EQ(AVPLAY_PlayOneByOne(5), 0);

    // Counts beyond the channel table, and a failed open leaves the handle alone.
    char paths[11][MAX_PATH_LEN] = {};
    int channels[11] = {};
    WindowHandle* windows[11] = {};
    AVPLAY_HANDLE untouched = reinterpret_cast<AVPLAY_HANDLE>(0x1234);
    EXPECT_EQ(AVPLAY_OpenFile(kFakePlugin, paths, channels, windows, 11, nullptr, 0, 0, &untouched), 1);
    EXPECT_EQ(AVPLAY_OpenFile(kFakePlugin, paths, channels, windows, 0, nullptr, 0, 0, &untouched), 1);
    EXPECT_EQ(AVPLAY_OpenFile(kFakePlugin, paths, channels, windows, 1, nullptr, 0, 0, &untouched), 1);
    EXPECT_EQ(untouched, reinterpret_cast<AVPLAY_HANDLE>(0x1234));
}

TEST(Player, SoundOnAChannelThatIsNotThereSilencesEveryChannel)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase, kBase}, 5, true), 0);
    auto* session = reinterpret_cast<CPlaySession*>(h.handle);
    for (int index : {2, -1, 10}) {
        SCOPED_TRACE(index);
        ASSERT_EQ(AVPLAY_PlaySound(h.handle, 1), 0);
        ASSERT_TRUE(session->GetChannel(1)->IsSoundOn());
        EXPECT_EQ(AVPLAY_PlaySound(h.handle, index), 0);
        EXPECT_FALSE(session->GetChannel(0)->IsSoundOn());
        EXPECT_FALSE(session->GetChannel(1)->IsSoundOn());
    }
}

// A window that goes while another thread opens a player with it by number:
// it is either refused or stays registered until the player holds it.
TEST(Player, WindowFoundByNumberStaysRegisteredThroughTheOpen)
{
    CPlayerHarness h;
    WriteFakeRecording(h.folder.File("a.fake"), MakeFakeRecording(kBase, 5, false));
    CMemoryWindow window(100, 100);
    ASSERT_EQ(AVPLAY_RegisterWindow(window.Handle()), 0);
    struct Race {
        WindowHandle* window = nullptr;
        std::thread closer;
        std::atomic<bool> unregistered{false};
        bool unregisteredDuringOpen = false;
    } race;
    race.window = window.Handle();
    ASSERT_TRUE(SetFakeOpenHook(
        [](void* user) {
            auto* r = static_cast<Race*>(user);
            if (r->closer.joinable())
                return;
            // The pane goes on the interface thread while the open runs here.
            r->closer = std::thread([r] {
                AVPLAY_UnregisterWindow(r->window);
                r->unregistered = true;
            });
            r->unregisteredDuringOpen = WaitUntil([r] { return r->unregistered.load(); }, 1);
        },
        &race));
    const std::string number = std::to_string(reinterpret_cast<uintptr_t>(window.Handle()));
    AVPLAY_HANDLE handle = nullptr;
    EXPECT_EQ(AVPLAY_OpenFileEx(kFakePlugin, h.folder.File("a.fake").c_str(), "1", number.c_str(), 1, &handle), 0);
    SetFakeOpenHook(nullptr, nullptr);
    ASSERT_TRUE(race.closer.joinable());
    race.closer.join();
    EXPECT_FALSE(race.unregisteredDuringOpen) << "the window was unregistered while the open used it";
    AVPLAY_CloseFile(handle);
}

TEST(Player, OpenFileExTakesOnlyRegisteredWindows)
{
    CPlayerHarness h;
    WriteFakeRecording(h.folder.File("a.fake"), MakeFakeRecording(kBase, 5, false));
    WriteFakeRecording(h.folder.File("b.fake"), MakeFakeRecording(kBase, 5, false));
    CMemoryWindow first(100, 100), second(100, 100);
    const std::string paths = h.folder.File("a.fake") + ";" + h.folder.File("b.fake");
    const std::string windows = std::to_string(reinterpret_cast<uintptr_t>(first.Handle())) + ";" +
                                std::to_string(reinterpret_cast<uintptr_t>(second.Handle()));
    AVPLAY_HANDLE handle = nullptr;
    EXPECT_EQ(AVPLAY_OpenFileEx(kFakePlugin, paths.c_str(), "1;2", windows.c_str(), 2, &handle), 1)
        << "handles the program never registered";
    EXPECT_EQ(handle, nullptr);
    ASSERT_EQ(AVPLAY_RegisterWindow(first.Handle()), 0);
    ASSERT_EQ(AVPLAY_RegisterWindow(second.Handle()), 0);
    struct Case { std::string windows; int result; };
    const Case cases[] = {
        {"1234;5678", 1},
        {windows + "x", 1},
        {"-1;0", 1},
        {"99999999999999999999999;0", 1},
        {windows, 0},
    };
    for (const Case& c : cases) {
        handle = nullptr;
        EXPECT_EQ(AVPLAY_OpenFileEx(kFakePlugin, paths.c_str(), "1;2", c.windows.c_str(), 2, &handle), c.result)
            << c.windows;
        if (handle) {
            AVPLAY_PlayFirstFrame(handle);
            EXPECT_GT(first.GetPresentCount(), 0);
            EXPECT_GT(second.GetPresentCount(), 0);
            AVPLAY_CloseFile(handle);
        }
    }
    EXPECT_EQ(AVPLAY_OpenFileEx(nullptr, paths.c_str(), "1;2", windows.c_str(), 2, &handle), 1);
    std::string seventeen;
    for (int i = 0; i < 16; ++i)
        seventeen += ";";
    EXPECT_EQ(AVPLAY_OpenFileEx(kFakePlugin, seventeen.c_str(), "1", "0", 1, &handle), 1);
    AVPLAY_UnregisterWindow(first.Handle());
    AVPLAY_UnregisterWindow(second.Handle());
}

TEST(Player, CaptureWritesTheShownPicture)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 5), 0);
    ASSERT_EQ(AVPLAY_PlayFirstFrame(h.handle), 0);
    const std::string path = h.folder.File("shot.bmp");
    ASSERT_EQ(AVPLAY_CaptureBMP(h.handle, 0, path.c_str()), 0);
    // 176 x 3 = 528 bytes a row, already a multiple of 4.
    EXPECT_EQ(GetFileSize64(path), 54 + 176 * 144 * 3);
    EXPECT_EQ(AVPLAY_CaptureBMP(h.handle, 0, "/nonexistent-folder/shot.bmp"), 1);
}

TEST(Player, DamagedSideDataAndForeignTypesAreNeverRead)
{
    CPlayerHarness h;
    FakeRecording recording = MakeFakeRecording(kBase, 10, false);
    // Side-data frames too short for the GPS block they announce, and frames
    // of types no reader may deliver, ahead of the real ones.
    std::vector<FakeFrame> damaged;
    damaged.push_back(FakeFrame{FRAME_SIDE_DATA, kBase - 2, {SIDE_HAS_GPS, 0, 0, 0, 1, 0, 0, 0}});
    damaged.push_back(FakeFrame{7, kBase - 1, std::vector<uint8_t>(64, 0xAB)});
    damaged.push_back(FakeFrame{FRAME_SIDE_DATA, kBase - 1, std::vector<uint8_t>(4 + 20, SIDE_HAS_GPS)});
    recording.frames.insert(recording.frames.begin(), damaged.begin(), damaged.end());
    const std::string path = h.folder.File("damaged.fake");
    ASSERT_TRUE(WriteFakeRecording(path, recording));
    char paths[1][MAX_PATH_LEN] = {};
    memcpy(paths[0], path.c_str(), path.size());
    const int channels[1] = {0};
    CMemoryWindow window(176, 144);
    WindowHandle* windows[1] = {window.Handle()};
    ASSERT_EQ(AVPLAY_OpenFile(kFakePlugin, paths, channels, windows, 1, nullptr, 0, 0, &h.handle), 0);
    GpsRecord gps{};
    ASSERT_EQ(AVPLAY_ReadFirstGPSInfo(h.handle, 0, 20, &gps), 0);
    EXPECT_NEAR(gps.longitude, FakeLongitude(kBase), 1e-9) << "the first whole GPS block";

    // The size notice goes to the registered window with the channel index.
    CMemoryWindow owner;
    ASSERT_EQ(AVPLAY_SetMsgInitDraw(h.handle, owner.Handle(), 0x1410), 0);
    std::atomic<int> pictures{0};
    AVPLAY_SetDisplayCallBack(h.handle, &pictures, [](int32_t, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t,
                                                      int32_t, int32_t, int32_t, void* user) {
        if (low)
            ++*static_cast<std::atomic<int>*>(user);
    });
    std::atomic<int> ends{0};
    AVPLAY_SetEndCallBack(h.handle, &ends, [](int, void* user) { ++*static_cast<std::atomic<int>*>(user); });
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return ends > 0; }));
    EXPECT_EQ(pictures.load(), 10);
    const auto messages = owner.GetMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].message, 0x1410u);
    EXPECT_EQ(messages[0].wParam, 0u);
}

TEST(Player, SoundRestartsFromTheClockAfterFastPlay)
{
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 150, true), 0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_EQ(AVPLAY_PlaySound(h.handle, 0), 0);
    ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 2), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > 2000; }));
    CPlayChannel* channel = reinterpret_cast<CPlaySession*>(h.handle)->GetChannel(0);
    const int64_t clockBefore = kBase + int64_t(h.PlayTime()) * 1000;
    ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 0), 0);
    // Nothing from before the clock is left to be played (a reader that lags
    // behind the clock may still add sound of the last 100 ms).
    const int audio[] = {FRAME_AUDIO};
    int64_t oldest = 0;
    if (channel->AudioQueue().PeekTime(audio, 1, oldest)) {
        EXPECT_GE(oldest, clockBefore - 100000);
    }
}

TEST(Player, WatermarkLineFollowsTheSwitchAndTheRecording)
{
    for (uint8_t flags : {uint8_t(0), uint8_t(1)}) {
        CPlayerHarness h;
        FakeRecording recording = MakeFakeRecording(kBase, 3, false);
        recording.terminalFlags = flags;
        const std::string path = h.folder.File("marked.fake");
        ASSERT_TRUE(WriteFakeRecording(path, recording));
        char paths[1][MAX_PATH_LEN] = {};
        memcpy(paths[0], path.c_str(), path.size());
        const int channels[1] = {0};
        CMemoryWindow window(176, 144);
        WindowHandle* windows[1] = {window.Handle()};
        ASSERT_EQ(AVPLAY_OpenFile(kFakePlugin, paths, channels, windows, 1, nullptr, 0, 0, &h.handle), 0);
        auto shown = [&](int check) {
            AVPLAY_SetVideoParam(check);
            AVPLAY_PlayFirstFrame(h.handle);
            return window.GetLastPicture().pixels;
        };
        const auto plain = shown(0);
        const auto checked = shown(1);
        const auto cleared = shown(0);
        ASSERT_FALSE(plain.empty());
        if (flags) {
            EXPECT_TRUE(checked != plain) << "the watermark line is shown";
            // Only the line's corner of the picture changes.
            for (size_t i = 0; i < plain.size(); i += 4) {
                const size_t y = i / 4 / 176;
                if (y > 60 && checked[i] != plain[i]) {
                    ADD_FAILURE() << "changed far below the line, row " << y;
                    break;
                }
            }
        } else {
            EXPECT_TRUE(checked == plain) << "a recording without a watermark shows no line";
        }
        EXPECT_TRUE(cleared == plain) << "switching the test off clears the line";
    }
    AVPLAY_SetVideoParam(0);
}
