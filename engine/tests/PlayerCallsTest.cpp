// The calls that the engine's header allows, made from the side-data, end and
// conversion callbacks and from the program's thread at the same time. None
// may hang (a watchdog turns a hang into a failure), free a player under a
// call that is still running, or call back once the program has closed it.
#include <gtest/gtest.h>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <map>
#include <random>
#include <string>
#include "PlayerHarness.h"
#include "PlaySession.h"
#include "Watchdog.h"

namespace {

using namespace std::chrono_literals;

constexpr int64_t kBase = 1000000000;   // first frame time of the fake recordings, µs
// Far beyond what any call waits on a loaded machine under the sanitizers: a
// hang waits forever.
constexpr auto kCallGuard = std::chrono::milliseconds(120s);

void SetFakeReadHook(void (*hook)(const char* path, void* user), void* user)
{
    const auto set = FakePluginFunction<void (*)(void (*)(const char*, void*), void*)>("FAKE_SetReadHook");
    ASSERT_NE(set, nullptr);
    set(hook, user);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// A callback on channel 1 or 2 that works 30 ms and then calls into the player
// needs a channel's lock or the clock lock, while the other channels step and
// wait to deliver their own side data: none may hold its lock while it waits.
TEST(PlayerCalls, SideDataCallbackReachesTheChannelsAndTheClock)
{
    using Call = int (*)(AVPLAY_HANDLE);
    struct Case {
        const char* what;
        Call call;
    };
    const Case cases[] = {
        {"AVPLAY_GetTerminalInfo", [](AVPLAY_HANDLE h) { TerminalInfo t{}; return AVPLAY_GetTerminalInfo(h, &t); }},
        {"AVPLAY_GetIOName", [](AVPLAY_HANDLE h) { IoNames n{}; return AVPLAY_GetIOName(h, &n); }},
        {"AVPLAY_Pause", [](AVPLAY_HANDLE h) { return AVPLAY_Pause(h, 1) | AVPLAY_Pause(h, 0); }},
        {"AVPLAY_SetPlayTime", [](AVPLAY_HANDLE h) { return AVPLAY_SetPlayTime(h, 400); }},
        {"AVPLAY_SetPlayRate", [](AVPLAY_HANDLE h) { return AVPLAY_SetPlayRate(h, -1) | AVPLAY_SetPlayRate(h, 0); }},
        {"AVPLAY_ReadFirstGPSInfo", [](AVPLAY_HANDLE h) { GpsRecord g{}; return AVPLAY_ReadFirstGPSInfo(h, 0, 20, &g); }},
    };
    constexpr int kCalls = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWatchdog watchdog(std::string(c.what) + " from a side-data callback", kCallGuard);
        // Before the player: its workers may still call back while it closes.
        std::atomic<int> calls{0}, failed{0};
        CPlayerHarness h;
        // Channel 0's side data bears times long past: it waits to deliver
        // like the others, and is then dropped, so that channels 1 and 2,
        // a millisecond apart, deliver every frame between them, however
        // far ahead channel 0 runs on a slow machine.
        ASSERT_EQ(h.Open({kBase, kBase + 1000, kBase + 2000}, 250, false,
                         [](FakeRecording& recording) {
                             if (recording.frames.front().time != kBase)
                                 return;
                             for (FakeFrame& frame : recording.frames)
                                 if (frame.type == FRAME_SIDE_DATA)
                                     frame.time -= 10 * 1000000;
                         }),
                  0);
        h.onSideData = [&](int channel) {
            if (channel == 0 || calls >= kCalls)
                return;
            std::this_thread::sleep_for(30ms);
            failed += c.call(h.handle) != 0;
            ++calls;
        };
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        EXPECT_TRUE(WaitUntil([&] { return calls >= kCalls; }, 60));
        EXPECT_EQ(failed.load(), 0);
    }
}

// The program pauses and seeks (holding the clock lock and a channel's lock
// while it seeks) while a side-data callback plays the group again.
TEST(PlayerCalls, PlayFromASideDataCallbackWhileTheProgramPausesAndSeeks)
{
    CWatchdog watchdog("AVPLAY_Play from a side-data callback against pauses and seeks", kCallGuard);
    constexpr int kPlays = 20;
    std::atomic<int> plays{0}, failed{0};
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase, kBase + 1000, kBase + 2000}, 75), 0);
    h.onSideData = [&](int channel) {
        if (channel == 0 || plays >= kPlays)
            return;
        std::this_thread::sleep_for(5ms);
        failed += AVPLAY_Play(h.handle) != 0;
        ++plays;
    };
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    std::mt19937 random(7);
    const auto until = std::chrono::steady_clock::now() + 60s;
    while (plays < kPlays && std::chrono::steady_clock::now() < until) {
        EXPECT_EQ(AVPLAY_Pause(h.handle, 1), 0);
        EXPECT_EQ(AVPLAY_SetPlayTime(h.handle, int(random() % 2500)), 0);
        EXPECT_EQ(AVPLAY_Pause(h.handle, 0), 0);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(plays.load(), kPlays);
    EXPECT_EQ(failed.load(), 0);
}

// A seek and a first-frame show deliver side data on the calling thread; a
// callback there that stops the player must not wait for the clock thread,
// which waits for the seek, and one that closes it must not free it under
// the call, which goes on and returns.
TEST(PlayerCalls, StopOrCloseFromACallbackInsideASeekOrAFirstFrameShow)
{
    struct Case {
        bool seek;          // else a first-frame show of a player not yet played
        bool close;         // else a stop
    };
    for (const Case c : {Case{true, false}, Case{true, true}, Case{false, false}, Case{false, true}}) {
        const std::string what = std::string(c.close ? "AVPLAY_CloseFile" : "AVPLAY_Stop") + " from a callback in " +
                                 (c.seek ? "AVPLAY_SetPlayTime" : "AVPLAY_PlayFirstFrame");
        SCOPED_TRACE(what);
        CWatchdog watchdog(what, kCallGuard);
        const std::thread::id caller = std::this_thread::get_id();
        int closedBefore = 0;
        std::atomic<int> acted{0}, closedInside{-1};
        CPlayerHarness h;
        // A first-frame show delivers the side data it meets before a picture
        // comes out: the first key frame of these files draws nothing.
        ASSERT_EQ(h.Open({kBase, kBase}, 50, false,
                         [&](FakeRecording& recording) {
                             if (!c.seek)
                                 recording.frames[0].bytes.assign(16, 0);
                         }),
                  0);
        closedBefore = FakeCloseCount();
        h.onSideData = [&](int) {
            if (std::this_thread::get_id() != caller || acted.exchange(1) != 0)
                return;
            // Long enough for the clock thread's next tick to come.
            std::this_thread::sleep_for(30ms);
            if (c.close) {
                EXPECT_EQ(AVPLAY_CloseFile(h.handle), 0);
                closedInside = FakeCloseCount() - closedBefore;
            } else {
                EXPECT_EQ(AVPLAY_Stop(h.handle), 0);
            }
        };
        if (c.seek) {
            // Playing: the clock thread ticks, and waits for the seek.
            ASSERT_EQ(AVPLAY_Play(h.handle), 0);
            ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > 200; }));
        }
        // Forward from where play is, so that its side data is new.
        const int result = c.seek ? AVPLAY_SetPlayTime(h.handle, 1000) : AVPLAY_PlayFirstFrame(h.handle);
        ASSERT_EQ(acted.load(), 1) << "the call delivered side data on the calling thread";
        if (c.close) {
            EXPECT_EQ(closedInside.load(), 0) << "the player was destroyed under the running call";
            EXPECT_TRUE(WaitUntil([&] { return FakeCloseCount() >= closedBefore + 2; }))
                << "the player was destroyed once the call returned";
            h.handle = nullptr;
            continue;
        }
        EXPECT_EQ(result, 0);
        // Stopped in one piece: it plays again.
        ASSERT_EQ(AVPLAY_Play(h.handle), 0);
        EXPECT_TRUE(WaitUntil([&] { return h.PlayTime() > 300; })) << "clock at " << h.PlayTime() << " ms";
    }
}

// Stop and Play from the callbacks while the program's thread stops and plays
// the same player: every call returns, and the player is left in one piece.
TEST(PlayerCalls, StopAndPlayFromCallbacksWhileTheProgramStopsAndPlays)
{
    CWatchdog watchdog("AVPLAY_Stop and AVPLAY_Play from callbacks and from the program at once", kCallGuard);
    std::atomic<int> budget{400};
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase, kBase + 1000}, 25), 0);
    h.onSideData = [&](int) {
        if (budget-- > 0) {
            AVPLAY_Stop(h.handle);
            AVPLAY_Play(h.handle);
        }
    };
    h.onEnd = [&] {
        if (budget-- > 0)
            AVPLAY_Play(h.handle);
    };
    h.RegisterEnd();
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i) {
        AVPLAY_Stop(h.handle);
        AVPLAY_Play(h.handle);
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }
    budget = 0;
    // Its threads and clock run together again: played from here, it comes to its end.
    const int ends = h.ends;
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    EXPECT_TRUE(WaitUntil([&] { return h.ends > ends; })) << "clock at " << h.PlayTime() << " ms";
}

// A plug-in read that does not return (a card pulled out): no call of the
// program's thread waits for it longer than the player's wait limit, the close
// hands the player over, and it is destroyed once the read has returned,
// drawing nothing more into the program's windows meanwhile.
TEST(PlayerCalls, AReadStuckOnAPulledCardHoldsNoCallOfTheProgram)
{
    struct Stuck {
        std::mutex lock;
        std::condition_variable changed;
        bool entered = false;
        bool released = false;
        std::thread::id program;
    } stuck;
    stuck.program = std::this_thread::get_id();
    CPlayerHarness h;
    // However the test ends, the read returns before the harness goes.
    const auto release = [&] {
        {
            std::lock_guard<std::mutex> guard(stuck.lock);
            if (stuck.released)
                return;
            stuck.released = true;
        }
        SetFakeReadHook(nullptr, nullptr);
        stuck.changed.notify_all();
    };
    const std::unique_ptr<void, std::function<void(void*)>> releaseAtEnd(&stuck, [&](void*) { release(); });
    ASSERT_EQ(h.Open({kBase, kBase}, 100), 0);
    // Channel 1's worker gets stuck in its next read; every other read goes on.
    SetFakeReadHook(
        [](const char* path, void* user) {
            auto* s = static_cast<Stuck*>(user);
            if (std::this_thread::get_id() == s->program || !EndsWith(path, "ch1.fake"))
                return;
            std::unique_lock<std::mutex> guard(s->lock);
            s->entered = true;
            s->changed.notify_all();
            s->changed.wait(guard, [s] { return s->released; });
        },
        &stuck);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    {
        std::unique_lock<std::mutex> guard(stuck.lock);
        ASSERT_TRUE(stuck.changed.wait_for(guard, 30s, [&] { return stuck.entered; }));
    }
    struct Call {
        const char* what;
        std::function<int()> call;
        int result;             // 1: could not reach the stuck channel and says so
    };
    const Call calls[] = {
        {"AVPLAY_Pause", [&] { return AVPLAY_Pause(h.handle, 1); }, 1},
        {"AVPLAY_Pause(0)", [&] { return AVPLAY_Pause(h.handle, 0); }, 1},
        // A rate change leaves the channels' queues as they are: it needs no channel.
        {"AVPLAY_SetPlayRate", [&] { return AVPLAY_SetPlayRate(h.handle, -2); }, 0},
        {"AVPLAY_SetPlayTime", [&] { return AVPLAY_SetPlayTime(h.handle, 2000); }, 1},
        {"AVPLAY_PlayFirstFrame", [&] { return AVPLAY_PlayFirstFrame(h.handle); }, 1},
        {"AVPLAY_Stop", [&] { return AVPLAY_Stop(h.handle); }, 1},
        {"AVPLAY_Play", [&] { return AVPLAY_Play(h.handle); }, 1},
    };
    for (const Call& c : calls) {
        CWatchdog watchdog(std::string(c.what) + " with a read stuck", kCallGuard);
        EXPECT_EQ(c.call(), c.result) << c.what << " with a channel's read stuck";
    }
    const int closed = FakeCloseCount();
    {
        CWatchdog watchdog("AVPLAY_CloseFile with a read stuck", kCallGuard);
        EXPECT_EQ(AVPLAY_CloseFile(h.handle), 0);
    }
    h.handle = nullptr;
    int presented[2] = {h.windows[0]->GetPresentCount(), h.windows[1]->GetPresentCount()};
    {
        CWatchdog watchdog("AVPLAY_UnInitialize with a read stuck", kCallGuard);
        EXPECT_EQ(AVPLAY_UnInitialize(), 1) << "the plug-ins stay loaded while a read is stuck";
    }
    EXPECT_EQ(FakeCloseCount(), closed) << "nothing was destroyed under the stuck read";
    release();
    EXPECT_TRUE(WaitUntil([&] { return FakeCloseCount() >= closed + 2; })) << "destroyed once the read returned";
    EXPECT_EQ(h.windows[0]->GetPresentCount(), presented[0]);
    EXPECT_EQ(h.windows[1]->GetPresentCount(), presented[1]) << "drawn into a window after the close";
    EXPECT_EQ(AVPLAY_UnInitialize(), 0);
}

// The library's unload while a conversion or a player is still open: it is
// refused and the plug-ins stay loaded, so the conversion converts on and the
// player plays on through their plug-in; once each is closed it unloads them.
// One reader open is enough: each has one channel.
TEST(PlayerCalls, UnInitializeWhileAConversionIsOpenKeepsThePlugIns)
{
    CWatchdog watchdog("AVPLAY_UnInitialize with a conversion open", kCallGuard);
    CFakeFile file;
    LoadFakePlugins();
    AVPLAY_CONVERT_HANDLE convert = nullptr;
    ASSERT_EQ(AVPLAY_OpenConvert(kFakePlugin, file.paths, file.channels, 1, 0, 0, nullptr, 0, nullptr, nullptr,
                                 &convert),
              0);
    EXPECT_EQ(AVPLAY_UnInitialize(), 1) << "a conversion is open";
    ASSERT_TRUE(FakePluginLoaded()) << "the plug-in was unloaded under the conversion";
    std::atomic<int> ended{-1};
    AVPLAY_SetConvertCallBack(convert, &ended, [](int state, int, void* user) {
        if (state != CONVERT_STATE_PROGRESS)
            *static_cast<std::atomic<int>*>(user) = state;
    });
    ASSERT_EQ(AVPLAY_StartConvert(convert, 0, 2000, file.folder.File("out.avi").c_str(), 0), 0);
    EXPECT_TRUE(WaitUntil([&] { return ended >= 0; })) << "the conversion converts on";
    EXPECT_EQ(ended.load(), CONVERT_STATE_END);
    EXPECT_EQ(AVPLAY_CloseConvert(convert), 0);
    EXPECT_EQ(AVPLAY_UnInitialize(), 0);
    EXPECT_FALSE(FakePluginLoaded());
}

TEST(PlayerCalls, UnInitializeWhileAPlayerIsOpenKeepsThePlugIns)
{
    CWatchdog watchdog("AVPLAY_UnInitialize with a player open", kCallGuard);
    CPlayerHarness h;
    ASSERT_EQ(h.Open({kBase}, 100), 0);
    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_TRUE(WaitUntil([&] { return h.PlayTime() > 200; }));
    EXPECT_EQ(AVPLAY_UnInitialize(), 1) << "a player is open";
    ASSERT_TRUE(FakePluginLoaded()) << "the plug-in was unloaded under the player";
    const size_t drawn = h.Pictures().size();
    EXPECT_TRUE(WaitUntil([&] { return h.Pictures().size() > drawn + 10; })) << "the player plays on";
    EXPECT_EQ(AVPLAY_CloseFile(h.handle), 0);
    h.handle = nullptr;
    EXPECT_EQ(AVPLAY_UnInitialize(), 0);
    EXPECT_FALSE(FakePluginLoaded());
}

// ---------------------------------------------------------------------------
// Every call at once, in rounds.

// A handle that threads other than the player's own use: taken away for the
// close only once no other thread uses it. The taker may itself be inside a
// use (a callback that came inside one of its calls, a seek's side data):
// that call goes on once the close has returned.
template <typename Handle>
class CSharedHandle {
public:
    void Set(Handle handle) { handle_ = handle; }
    // Runs call(handle) unless the handle was taken.
    template <typename Call>
    void Use(Call call)
    {
        ++users_;
        ++OwnUses();
        if (Handle handle = handle_.load())
            call(handle);
        --OwnUses();
        --users_;
    }
    // The handle, once every other thread has let go; null when another took it.
    Handle Take()
    {
        const Handle handle = handle_.exchange(nullptr);
        const int own = OwnUses();
        while (users_.load() > own)
            std::this_thread::yield();
        return handle;
    }
    Handle Peek() const { return handle_.load(); }

private:
    // This thread's uses under way of this handle.
    int& OwnUses()
    {
        thread_local std::map<const CSharedHandle*, int> uses;
        return uses[this];
    }

    std::atomic<Handle> handle_{nullptr};
    std::atomic<int> users_{0};
};

enum class Closer { Program, SideDataCallback, EndCallback };

struct CRound {
    CRound(int number, Closer closer) : number(number), closer(closer) {}

    const int number;
    const Closer closer;
    CPlayerHarness harness;
    CMemoryWindow owner;
    CSharedHandle<AVPLAY_HANDLE> player;            // the program's and the conversion callback's
    CSharedHandle<AVPLAY_CONVERT_HANDLE> convert;   // the program's
    std::atomic<AVPLAY_CONVERT_HANDLE> convertOfCallback{nullptr};
    std::atomic<bool> programDone{false};
    std::atomic<bool> closedByProgram{false};
    std::atomic<int> callbacksAfterClose{0};
    std::atomic<int> convertCallbacks{0};
    // Set once the program has let go of the conversion for its callback to close.
    std::atomic<bool> convertClosesItself{false};
    std::atomic<bool> convertClosedByCallback{false};
    std::string out;
};

std::mt19937& ThreadRandom(int round)
{
    thread_local std::mt19937 random;
    thread_local int seeded = -1;
    if (seeded != round) {
        random.seed(uint32_t(round) * 7919u + uint32_t(std::hash<std::thread::id>()(std::this_thread::get_id())));
        seeded = round;
    }
    return random;
}

// One call of the player's, chosen at random. Only that it returns is judged:
// a call may be refused while another thread stops or closes the player.
void CallPlayerAtRandom(AVPLAY_HANDLE h, CRound& r, std::mt19937& random)
{
    CPlayerHarness& harness = r.harness;
    const int channel = int(random() % 4) - 1;      // -1 and 3 lie outside the channels
    switch (random() % 27) {
    case 0: AVPLAY_Play(h); break;
    case 1: AVPLAY_Stop(h); break;
    case 2: AVPLAY_Pause(h, int(random() % 2)); break;
    case 3: AVPLAY_SetPlayRate(h, int(random() % 9) - 4); break;
    case 4: { int ms = 0; AVPLAY_GetPlayTime(h, &ms); break; }
    case 5: AVPLAY_SetPlayTime(h, int(random() % 1400)); break;
    case 6: AVPLAY_PlayFirstFrame(h); break;
    case 7: { FileInfo info{}; AVPLAY_GetFileInfo(h, &info); break; }
    case 8: { TerminalInfo terminal{}; AVPLAY_GetTerminalInfo(h, &terminal); break; }
    case 9: { IoNames names{}; AVPLAY_GetIOName(h, &names); break; }
    case 10: { int w = 0, ht = 0; AVPLAY_GetVideoSize(h, channel, &w, &ht); break; }
    case 11: { GpsRecord gps{}; AVPLAY_ReadFirstGPSInfo(h, channel, 10, &gps); break; }
    case 12: AVPLAY_SetBFrameCallBack(h, &harness, &CPlayerHarness::OnSideData); break;
    case 13: AVPLAY_SetEndCallBack(h, &harness, &CPlayerHarness::OnEnd); break;
    case 14: AVPLAY_SetMsgInitDraw(h, r.owner.Handle(), 0x1410); break;
    case 15: AVPLAY_PlaySound(h, channel); break;
    case 16: AVPLAY_StopSound(h); break;
    case 17: AVPLAY_SetVolume(h, int(random() % 101)); break;
    case 18: {
        const std::string shot = harness.folder.File("shot" + std::to_string(random() % 4) + ".bmp");
        AVPLAY_CaptureBMP(h, channel, shot.c_str());
        break;
    }
    case 19: AVPLAY_AdjustedWnd(h); break;
    case 20: AVPLAY_ShowOSDText(h, channel, int(random() % 4), "plate", 5, 5, 0, 0xFFFFFF); break;
    case 21: { const AvShowRect rect{0, 0, 88, 72}; AVPLAY_SetPlayRect(h, channel, random() % 2 ? &rect : nullptr); break; }
    case 22: AVPLAY_SetMirrorMode(h, channel, int(random() % 2)); break;
    case 23: AVPLAY_SetDisplayCallBack(h, &harness, &CPlayerHarness::OnPicture); break;
    case 24: { PluginName name{}; AVPLAY_CheckFileName(harness.folder.File("ch0.fake").c_str(), &name); break; }
    case 25: AVPLAY_SetVideoParam(int(random() % 2)); break;
    default: AVPLAY_SearchFile(harness.folder.Path().c_str(), kFakePlugin, nullptr, [](const FileGroupRecord*, void*) {}); break;
    }
}

void OnConvert(int, int, void* user);

void CallConvertAtRandom(AVPLAY_CONVERT_HANDLE c, CRound& r, std::mt19937& random)
{
    switch (random() % 3) {
    case 0: AVPLAY_StartConvert(c, 0, int(random() % 1200), r.out.c_str(), 0); break;
    case 1: AVPLAY_StopConvert(c); break;
    default: AVPLAY_SetConvertCallBack(c, &r, &OnConvert); break;
    }
}

// The player's callbacks: a few random calls, and the close when it is theirs.
void OnPlayerCallback(CRound& r, Closer kind)
{
    if (r.closedByProgram)
        ++r.callbacksAfterClose;
    std::mt19937& random = ThreadRandom(r.number);
    if (r.closer == kind && r.programDone) {
        if (const AVPLAY_HANDLE h = r.player.Take()) {
            EXPECT_EQ(AVPLAY_CloseFile(h), 0);
        }
        return;
    }
    const AVPLAY_HANDLE h = r.harness.handle;
    if (h && random() % 3 == 0)
        CallPlayerAtRandom(h, r, random);
}

// The conversion's callback: its own calls, and calls of the player, which
// is not its own.
void OnConvert(int, int, void* user)
{
    CRound& r = *static_cast<CRound*>(user);
    ++r.convertCallbacks;
    std::mt19937& random = ThreadRandom(r.number);
    const AVPLAY_CONVERT_HANDLE c = r.convertOfCallback;
    if (r.convertClosesItself) {
        if (r.convertOfCallback.exchange(nullptr)) {
            EXPECT_EQ(AVPLAY_CloseConvert(c), 0);
            r.convertClosedByCallback = true;
        }
        return;
    }
    if (c && random() % 3 == 0)
        CallConvertAtRandom(c, r, random);
    if (random() % 2 == 0)
        r.player.Use([&](AVPLAY_HANDLE h) { CallPlayerAtRandom(h, r, random); });
}

void RunRound(int number)
{
    const Closer closer = Closer(number % 3);
    CRound r(number, closer);
    CPlayerHarness& h = r.harness;
    const int opened = FakeOpenCount();
    ASSERT_EQ(h.Open({kBase, kBase + 1000, kBase + 2000}, 30, true), 0);
    h.onSideData = [&r](int) { OnPlayerCallback(r, Closer::SideDataCallback); };
    h.onEnd = [&r] { OnPlayerCallback(r, Closer::EndCallback); };
    h.RegisterEnd();
    r.player.Set(h.handle);

    r.out = h.folder.File("out.avi");
    char paths[3][MAX_PATH_LEN] = {};
    const int channels[3] = {0, 1, 2};
    for (int i = 0; i < 3; ++i)
        snprintf(paths[i], MAX_PATH_LEN, "%s", h.folder.File("ch" + std::to_string(i) + ".fake").c_str());
    AVPLAY_CONVERT_HANDLE c = nullptr;
    ASSERT_EQ(AVPLAY_OpenConvert(kFakePlugin, paths, channels, 3, 0, 0, nullptr, 0, nullptr, nullptr, &c), 0);
    r.convert.Set(c);
    r.convertOfCallback = c;
    ASSERT_EQ(AVPLAY_SetConvertCallBack(c, &r, &OnConvert), 0);

    ASSERT_EQ(AVPLAY_Play(h.handle), 0);
    ASSERT_EQ(AVPLAY_StartConvert(c, 0, 1200, r.out.c_str(), 0), 0);
    std::mt19937& random = ThreadRandom(number);
    const auto until = std::chrono::steady_clock::now() + 700ms;
    while (std::chrono::steady_clock::now() < until) {
        if (random() % 4 == 0)
            r.convert.Use([&](AVPLAY_CONVERT_HANDLE handle) { CallConvertAtRandom(handle, r, random); });
        else
            r.player.Use([&](AVPLAY_HANDLE handle) { CallPlayerAtRandom(handle, r, random); });
        std::this_thread::sleep_for(std::chrono::microseconds(random() % 3000));
    }

    // The close: by the program, or by the callback whose round it is.
    r.programDone = true;
    if (closer != Closer::Program) {
        // Playing on at a rate that reaches the end, so that the callback comes.
        r.player.Use([](AVPLAY_HANDLE handle) {
            AVPLAY_Play(handle);
            AVPLAY_SetPlayRate(handle, 3);
        });
        WaitUntil([&] { return r.player.Peek() == nullptr; }, 10);
    }
    if (const AVPLAY_HANDLE handle = r.player.Take()) {
        EXPECT_EQ(AVPLAY_CloseFile(handle), 0);
        r.closedByProgram = true;
    }
    h.handle = nullptr;
    // The program lets go of the conversion; in odd rounds a conversion
    // under way calls back and closes itself, or else the program closes it.
    const AVPLAY_CONVERT_HANDLE convert = r.convert.Take();
    if (number % 2 == 1) {
        AVPLAY_StopConvert(convert);
        AVPLAY_StartConvert(convert, 0, 1200, r.out.c_str(), 0);
        r.convertClosesItself = true;
        WaitUntil([&] { return r.convertClosedByCallback.load(); }, 10);
    }
    if (r.convertOfCallback.exchange(nullptr)) {
        EXPECT_EQ(AVPLAY_CloseConvert(convert), 0);
    }
    // Every reader the round opened is closed: the player and the conversion
    // were destroyed, wherever their close was asked for.
    EXPECT_TRUE(WaitUntil([&] { return FakeCloseCount() - opened >= 6 && FakeOpenCount() == FakeCloseCount(); }, 60))
        << FakeOpenCount() << " readers opened, " << FakeCloseCount() << " closed";
    EXPECT_EQ(r.callbacksAfterClose.load(), 0) << "a callback came after the program's close returned";
}

// The small caller of the engine: in each round a player of three channels and
// a conversion of the same group, every call of the header made at random by
// the program's thread and from every callback at once, and the close by the
// program or from a callback.
TEST(PlayerCalls, EveryCallFromEveryCallbackAndTheProgramAtOnce)
{
    constexpr int kRounds = 12;
    for (int number = 0; number < kRounds; ++number) {
        SCOPED_TRACE("round " + std::to_string(number));
        CWatchdog watchdog("round " + std::to_string(number) + " of every call at once", kCallGuard);
        RunRound(number);
        if (HasFatalFailure())
            return;
    }
    AVPLAY_SetVideoParam(0);
}

}  // namespace
