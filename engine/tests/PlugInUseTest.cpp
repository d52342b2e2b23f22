// The plug-ins' unload (AVPLAY_UnInitialize) beside the calls that read
// through them: refused while a check, a search or an open runs on another
// thread, at once from inside a callback, and safe while loads, unloads and
// every such call run on several threads together.
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <string>
#include <thread>
#include <vector>
#include "PlayerHarness.h"
#include "Watchdog.h"

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

constexpr int64_t kBase = 1000000000;   // first frame time of the fake recordings, µs
constexpr auto kCallGuard = std::chrono::milliseconds(120s);
// Far above what a refusal takes (it looks at a counter), far below the five
// seconds that the unload waits for closed players to be destroyed.
constexpr auto kAtOnce = 2s;

// Where a call waits inside the plug-in until the test lets it go on.
struct CGate {
    std::mutex lock;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;

    static void Enter(void* user)
    {
        auto* gate = static_cast<CGate*>(user);
        std::unique_lock<std::mutex> guard(gate->lock);
        gate->entered = true;
        gate->changed.notify_all();
        gate->changed.wait(guard, [gate] { return gate->open; });
    }
    bool WaitEntered()
    {
        std::unique_lock<std::mutex> guard(lock);
        return changed.wait_for(guard, 60s, [this] { return entered; });
    }
    void Open()
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
        changed.notify_all();
    }
};

// A call on another thread is held inside the plug-in (a folder check, a
// search in its callback, an open of a player or a conversion) while the
// program asks for the unload: it is refused, the call returns through the
// plug-in's code and answers, and once it has the unload goes through.
TEST(PlugInUse, UnInitializeWhileACheckASearchOrAnOpenRunsOnAnotherThreadKeepsThePlugIns)
{
    struct Case {
        const char* what;
        bool (*hook)(void (*)(void*), void*);   // the plug-in's hook that holds the call; null: the callback does
        std::function<int(CFakeFile&, CGate&)> call;
    };
    const Case cases[] = {
        {"a folder check", SetFakeCheckHook,
         [](CFakeFile& file, CGate&) {
             PluginName name{};
             return AVPLAY_CheckFolder(file.folder.Path().c_str(), nullptr, 0, 0, &name, nullptr, nullptr);
         }},
        {"a file search", nullptr,
         [](CFakeFile& file, CGate& gate) {
             return AVPLAY_SearchFile(file.folder.Path().c_str(), kFakePlugin, &gate,
                                      [](const FileGroupRecord*, void* user) { CGate::Enter(user); });
         }},
        {"a player's open", SetFakeOpenHook,
         [](CFakeFile& file, CGate&) {
             AVPLAY_HANDLE handle = nullptr;
             const int result =
                 AVPLAY_OpenFile(kFakePlugin, file.paths, file.channels, nullptr, 1, nullptr, 0, 0, &handle);
             AVPLAY_CloseFile(handle);
             return result;
         }},
        {"a conversion's open", SetFakeOpenHook,
         [](CFakeFile& file, CGate&) {
             AVPLAY_CONVERT_HANDLE handle = nullptr;
             const int result = AVPLAY_OpenConvert(kFakePlugin, file.paths, file.channels, 1, 0, 0, nullptr, 0,
                                                   nullptr, nullptr, &handle);
             AVPLAY_CloseConvert(handle);
             return result;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWatchdog watchdog(std::string("AVPLAY_UnInitialize beside ") + c.what, kCallGuard);
        CFakeFile file;
        CGate gate;
        LoadFakePlugins();
        if (c.hook) {
            ASSERT_TRUE(c.hook(&CGate::Enter, &gate));
        }
        int result = -1;
        std::thread caller([&] { result = c.call(file, gate); });
        ASSERT_TRUE(gate.WaitEntered());
        EXPECT_EQ(AVPLAY_UnInitialize(), 1) << c.what << " is under way";
        EXPECT_TRUE(FakePluginLoaded()) << "the plug-in was unloaded under " << c.what;
        gate.Open();
        caller.join();
        EXPECT_EQ(result, 0) << c.what << " went on through the plug-in";
        if (c.hook)
            c.hook(nullptr, nullptr);
        EXPECT_EQ(AVPLAY_UnInitialize(), 0);
        EXPECT_FALSE(FakePluginLoaded());
    }
}

// The unload asked for from inside a callback: what called back holds the
// plug-ins until it returns, even once its handle was closed there, and a
// closed player or conversion is destroyed only after this very callback has
// returned, so the answer is a refusal at once, not a wait for that. Once the
// callback has returned the unload goes through.
TEST(PlugInUse, UnInitializeFromInsideACallbackIsRefusedAtOnce)
{
    struct Asked {
        std::atomic<int> answer{-1};
        std::atomic<int64_t> tookMs{-1};
        std::atomic<int> asked{0};

        void Ask()
        {
            const auto start = SteadyClock::now();
            answer = AVPLAY_UnInitialize();
            tookMs = std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
            ++asked;
        }
    };
    struct Case {
        const char* what;
        std::function<void(Asked&)> run;    // returns once the callback has asked and returned
    };
    const Case cases[] = {
        {"a search's callback",
         [](Asked& asked) {
             CFakeFile file;
             FakeRecording other = MakeFakeRecording(kBase, 10, false);
             WriteFakeRecording(file.folder.File("b.fake"), other);
             LoadFakePlugins();
             EXPECT_EQ(AVPLAY_SearchFile(file.folder.Path().c_str(), kFakePlugin, &asked,
                                         [](const FileGroupRecord*, void* user) {
                                             auto* a = static_cast<Asked*>(user);
                                             if (a->asked == 0)
                                                 a->Ask();
                                             else
                                                 ++a->asked;
                                         }),
                       0);
             EXPECT_EQ(asked.asked.load(), 2) << "the search went on to its second group through the plug-in";
         }},
        {"a player's side-data callback, after closing the player there",
         [](Asked& asked) {
             CPlayerHarness h;
             ASSERT_EQ(h.Open({kBase}, 50), 0);
             const AVPLAY_HANDLE handle = h.handle;
             h.onSideData = [&asked, handle](int) {
                 if (asked.asked.exchange(1) != 0)
                     return;
                 AVPLAY_CloseFile(handle);
                 asked.Ask();
             };
             ASSERT_EQ(AVPLAY_Play(h.handle), 0);
             EXPECT_TRUE(WaitUntil([&] { return asked.tookMs >= 0; }, 60));
             h.handle = nullptr;
         }},
        {"a player's end callback, after closing the player there",
         [](Asked& asked) {
             CPlayerHarness h;
             ASSERT_EQ(h.Open({kBase}, 10), 0);
             const AVPLAY_HANDLE handle = h.handle;
             h.onEnd = [&asked, handle] {
                 if (asked.asked.exchange(1) != 0)
                     return;
                 AVPLAY_CloseFile(handle);
                 asked.Ask();
             };
             h.RegisterEnd();
             ASSERT_EQ(AVPLAY_Play(h.handle), 0);
             ASSERT_EQ(AVPLAY_SetPlayRate(h.handle, 4), 0);
             EXPECT_TRUE(WaitUntil([&] { return asked.tookMs >= 0; }, 60));
             h.handle = nullptr;
         }},
        {"a conversion's callback, after closing the conversion there",
         [](Asked& asked) {
             CFakeFile file(100);
             LoadFakePlugins();
             AVPLAY_CONVERT_HANDLE convert = nullptr;
             ASSERT_EQ(AVPLAY_OpenConvert(kFakePlugin, file.paths, file.channels, 1, 0, 0, nullptr, 0, nullptr,
                                          nullptr, &convert),
                       0);
             struct Job {
                 Asked* asked;
                 AVPLAY_CONVERT_HANDLE convert;
             } job{&asked, convert};
             ASSERT_EQ(AVPLAY_SetConvertCallBack(convert, &job,
                                                 [](int, int, void* user) {
                                                     auto* j = static_cast<Job*>(user);
                                                     if (j->asked->asked.exchange(1) != 0)
                                                         return;
                                                     AVPLAY_CloseConvert(j->convert);
                                                     j->asked->Ask();
                                                 }),
                       0);
             ASSERT_EQ(AVPLAY_StartConvert(convert, 0, 4000, file.folder.File("out.avi").c_str(), 0), 0);
             EXPECT_TRUE(WaitUntil([&] { return asked.tookMs >= 0; }, 60));
             // Its file is complete before its folder goes.
             EXPECT_TRUE(WaitUntil([] { return AVPLAY_UnInitialize() == 0; }, 60));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CWatchdog watchdog(std::string("AVPLAY_UnInitialize from ") + c.what, kCallGuard);
        Asked asked;
        c.run(asked);
        EXPECT_EQ(asked.answer.load(), 1) << "the unload from " << c.what;
        EXPECT_LT(asked.tookMs.load(), std::chrono::milliseconds(kAtOnce).count())
            << "the unload from " << c.what << " waited for its own thread";
        // Destroyed once the callback returned: nothing holds the plug-ins any more.
        EXPECT_TRUE(WaitUntil([] { return AVPLAY_UnInitialize() == 0; }, 60));
        EXPECT_FALSE(FakePluginLoaded());
    }
}

// Loads and unloads in a loop on two threads, while other threads check
// folders and file names, search, and open and close players through the same
// plug-ins: every call answers, none runs through a plug-in that was unloaded
// under it, and (under ThreadSanitizer) none races the loads.
TEST(PlugInUse, LoadsAndUnloadsBesideChecksSearchesAndOpensOnOtherThreads)
{
    CWatchdog watchdog("loads and unloads beside every call that reads through a plug-in", kCallGuard);
    constexpr int kCycles = 200;
    CFakeFile file(10);
    std::atomic<bool> done{false};
    std::atomic<int> unloads{0}, checks{0}, searches{0}, players{0};
    std::vector<std::thread> threads;
    // Runs call until the loader has done its cycles, with gaps between the
    // calls in which an unload can go through.
    const auto repeat = [&](std::function<void()> call) {
        threads.emplace_back([&done, call] {
            while (!done) {
                call();
                std::this_thread::sleep_for(1ms);
            }
        });
    };
    repeat([] {
        AVPLAY_Initialize();        // the engine's own folder: a second loader of the registry
        LoadFakePlugins();
    });
    repeat([&] {
        PluginName name{};
        const bool found = AVPLAY_CheckFolder(file.folder.Path().c_str(), nullptr, 0, 0, &name, nullptr, nullptr) == 0;
        checks += found && AVPLAY_CheckFileName(file.paths[0], &name) == 0;
    });
    repeat([&] {
        int found = 0;
        AVPLAY_SearchDay(file.folder.Path().c_str(), kFakePlugin, &found,
                         [](const DayRecord*, void* user) { ++*static_cast<int*>(user); });
        AVPLAY_SearchFile(file.folder.Path().c_str(), kFakePlugin, &found,
                          [](const FileGroupRecord*, void* user) { ++*static_cast<int*>(user); });
        AVPLAY_SearchEvent(file.folder.Path().c_str(), kFakePlugin, &found,
                           [](const EventRecord*, void* user) { ++*static_cast<int*>(user); });
        searches += found == 3;
    });
    repeat([&] {
        AVPLAY_HANDLE handle = nullptr;
        if (AVPLAY_OpenFile(kFakePlugin, file.paths, file.channels, nullptr, 1, nullptr, 0, 0, &handle) != 0)
            return;
        FileInfo info{};
        players += AVPLAY_GetFileInfo(handle, &info) == 0 && info.durationMs > 0;
        AVPLAY_CloseFile(handle);
    });
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        LoadFakePlugins();
        std::this_thread::sleep_for(2ms);
        unloads += AVPLAY_UnInitialize() == 0;
    }
    done = true;
    for (std::thread& thread : threads)
        thread.join();
    // Each went through now and then: the unloads came between calls, not only before or after them.
    EXPECT_TRUE(unloads > 0 && checks > 0 && searches > 0 && players > 0)
        << unloads << " unloads, " << checks << " checks, " << searches << " searches, " << players << " players";
    EXPECT_EQ(AVPLAY_UnInitialize(), 0);
}

}  // namespace
