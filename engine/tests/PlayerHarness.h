// Opens players over fake recordings into in-memory windows, with the
// callbacks recorded, for the whole-player tests.
#pragma once
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "AVFileManager.h"
#include "AVPlay.h"
#include "FakeGroup.h"
#include "MemoryWindow.h"
#include "SessionReaper.h"
#include "TestFolder.h"

constexpr const char* kFakePlugin = "fendra_b_second.so";

// A function that the fake plug-in exports for tests (FAKE_...), once the
// registry has loaded it; null otherwise.
template <typename Function>
Function FakePluginFunction(const char* name)
{
    void* library = dlopen((std::string(FAKE_PLUGIN_DIR) + "/" + kFakePlugin).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!library)
        return nullptr;
    auto function = reinterpret_cast<Function>(dlsym(library, name));
    dlclose(library);       // the registry still holds it
    return function;
}

// Sets the fake plug-in's hook called at the start of each of its opens, or
// of each of its folder checks; set and cleared while no other thread calls
// it. false when the plug-in is not loaded.
inline bool SetFakeOpenHook(void (*hook)(void*), void* user)
{
    const auto set = FakePluginFunction<void (*)(void (*)(void*), void*)>("FAKE_SetOpenHook");
    if (set)
        set(hook, user);
    return set != nullptr;
}
inline bool SetFakeCheckHook(void (*hook)(void*), void* user)
{
    const auto set = FakePluginFunction<void (*)(void (*)(void*), void*)>("FAKE_SetCheckHook");
    if (set)
        set(hook, user);
    return set != nullptr;
}

// Readers the fake plug-in has opened and closed in this process.
inline int FakeOpenCount()
{
    const auto count = FakePluginFunction<int (*)()>("FAKE_OpenCount");
    return count ? count() : -1;
}
inline int FakeCloseCount()
{
    const auto count = FakePluginFunction<int (*)()>("FAKE_CloseCount");
    return count ? count() : -1;
}

// Loads the fake plug-ins as AVPLAY_Initialize loads the engine's folder.
inline void LoadFakePlugins() { CAVFileManager::GetInstance()->ScanFolder(FAKE_PLUGIN_DIR); }
inline bool FakePluginLoaded() { return FakeOpenCount() >= 0; }

// One recording of the fake format, alone in a folder of its own, and the
// lists that open it as one channel.
struct CFakeFile {
    explicit CFakeFile(int frames = 50, int64_t firstTime = 1000000000)
    {
        WriteFakeRecording(folder.File("a.fake"), MakeFakeRecording(firstTime, frames, false));
        snprintf(paths[0], MAX_PATH_LEN, "%s", folder.File("a.fake").c_str());
    }
    CTestFolder folder;
    char paths[1][MAX_PATH_LEN] = {};
    const int channels[1] = {0};
};

// Polls until done() or the guard time has passed (a guard against hanging,
// not a timing check). Gives done().
inline bool WaitUntil(const std::function<bool()>& done, double guardSeconds = 30)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(guardSeconds);
    while (!done() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

struct SideDataSeen {
    int channel;
    int64_t time;
    double longitude;
};

struct PictureSeen {
    int channel;
    int64_t time;
    std::thread::id thread;             // who drew it: a seek draws on the caller's thread
};

class CPlayerHarness {
public:
    CPlayerHarness()
    {
        CAVFileManager::ReleaseInstance();
        CAVFileManager::GetInstance()->ScanFolder(FAKE_PLUGIN_DIR);
    }
    ~CPlayerHarness()
    {
        if (handle)
            AVPLAY_CloseFile(handle);
        // A player closed away from its caller still uses the plug-ins.
        DrainSessionReaper(60 * 1000);
        CAVFileManager::ReleaseInstance();
    }

    // Writes one recording per start time and opens them as one group;
    // edit may change each recording before it is written.
    int Open(const std::vector<int64_t>& firstTimes, int frames, bool withSound = false,
             const std::function<void(FakeRecording&)>& edit = nullptr)
    {
        std::vector<char> paths(firstTimes.size() * MAX_PATH_LEN, 0);
        std::vector<int> channels;
        std::vector<WindowHandle*> handles;
        for (size_t i = 0; i < firstTimes.size(); ++i) {
            const std::string path = folder.File("ch" + std::to_string(i) + ".fake");
            FakeRecording recording = MakeFakeRecording(firstTimes[i], frames, withSound);
            if (edit)
                edit(recording);
            WriteFakeRecording(path, recording);
            memcpy(&paths[i * MAX_PATH_LEN], path.c_str(), path.size());
            channels.push_back(int(i));
            windows.push_back(std::make_unique<CMemoryWindow>(320, 240));
            handles.push_back(windows.back()->Handle());
        }
        const int result = AVPLAY_OpenFile(kFakePlugin, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(paths.data()),
                                           channels.data(), handles.data(), int(firstTimes.size()), nullptr, 0, 0,
                                           &handle);
        if (result == 0) {
            AVPLAY_SetBFrameCallBack(handle, this, &CPlayerHarness::OnSideData);
            AVPLAY_SetDisplayCallBack(handle, this, &CPlayerHarness::OnPicture);
        }
        return result;
    }

    void RegisterEnd() { AVPLAY_SetEndCallBack(handle, this, &CPlayerHarness::OnEnd); }

    int PlayTime()
    {
        int ms = -1;
        AVPLAY_GetPlayTime(handle, &ms);
        return ms;
    }

    std::vector<SideDataSeen> SideData()
    {
        std::lock_guard<std::mutex> guard(lock);
        return sideData;
    }
    std::vector<PictureSeen> Pictures()
    {
        std::lock_guard<std::mutex> guard(lock);
        return pictures;
    }

    CTestFolder folder;
    std::vector<std::unique_ptr<CMemoryWindow>> windows;
    AVPLAY_HANDLE handle = nullptr;
    std::atomic<int> ends{0};
    std::function<void()> onEnd;
    std::function<void(int channel)> onSideData;

    // The callbacks that Open registers (and RegisterEnd), for calls that
    // register them again.
    static void OnEnd(int state, void* user)
    {
        auto* self = static_cast<CPlayerHarness*>(user);
        ++self->ends;
        if (self->onEnd)
            self->onEnd();
    }
    static void OnSideData(int channel, const uint8_t* data, int length, uint32_t low, uint32_t high, void* user)
    {
        auto* self = static_cast<CPlayerHarness*>(user);
        GpsRecord gps{};
        if (length >= int(4 + sizeof(GpsRecord)))
            memcpy(&gps, data + 4, sizeof(gps));
        {
            std::lock_guard<std::mutex> guard(self->lock);
            self->sideData.push_back({channel, int64_t(uint64_t(high) << 32 | low), gps.longitude});
        }
        if (self->onSideData)
            self->onSideData(channel);
    }
    static void OnPicture(int32_t channel, AvShowDC*, int32_t, int32_t, uint32_t low, uint32_t high, int32_t,
                          int32_t, int32_t, void* user)
    {
        auto* self = static_cast<CPlayerHarness*>(user);
        std::lock_guard<std::mutex> guard(self->lock);
        self->pictures.push_back({channel, int64_t(uint64_t(high) << 32 | low), std::this_thread::get_id()});
    }

private:
    std::mutex lock;
    std::vector<SideDataSeen> sideData;
    std::vector<PictureSeen> pictures;
};
