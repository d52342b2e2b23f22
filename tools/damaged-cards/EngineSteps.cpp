/*
 * Runs one job of the playback engine per call and prints what came back as lines of text. A
 * search chains three exports: the folder check names the plug-in, the day search fills a list
 * through OnDay, and the file search of each day prints its groups through OnGroup. Capture and
 * play share Player, which must stay alive until the file is closed because it owns the window
 * handed to the engine. Conversion instead blocks on ConvertEnd until the engine's callback
 * reports a final state. The play counters are file-wide and are not reset, so a process should
 * make one play only.
 */
#include "EngineSteps.h"
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>
#include "AVPlay.h"
#include "MemoryWindow.h"

namespace {

void OnDay(const DayRecord* r, void* user)
{
    static_cast<std::vector<std::string>*>(user)->push_back(r->path);
}

void OnGroup(const FileGroupRecord* r, void*)
{
    std::printf("group duration_ms %d count %d path %s\n", r->durationMs, r->count, r->paths[0]);
}

void OnEvent(const EventRecord*, void*) {}

// One channel's path in the engine's fixed-size path list.
bool PathList(const std::string& file, char (&paths)[1][MAX_PATH_LEN])
{
    // A path of exactly MAX_PATH_LEN bytes is refused too, because the zero behind the last
    // character has to fit; memcpy copies none, so the cleared buffer supplies it.
    if (file.size() >= MAX_PATH_LEN)
        return false;
    std::memset(paths, 0, sizeof(paths));
    std::memcpy(paths[0], file.data(), file.size());
    return true;
}

struct Player {
    CMemoryWindow window{352, 288};
    AVPLAY_HANDLE handle = nullptr;

    bool Open(const std::string& file)
    {
        PluginName name{};
        char paths[1][MAX_PATH_LEN];
        if (AVPLAY_CheckFileName(file.c_str(), &name) != 0 || !PathList(file, paths))
            return false;
        const int channel = 0;
        WindowHandle* windows[] = {window.Handle()};
        // A success code that comes with a null handle counts as a failed open, so the callers do
        // not go on with one.
        return AVPLAY_OpenFile(name.name, paths, &channel, windows, 1, nullptr, 0, 0, &handle) == 0 && handle;
    }
};

std::atomic<int> ends{0};
std::atomic<unsigned> sideSum{0};

void OnEnd(int, void*)
{
    ++ends;
}

// Reads every byte of the side data the engine hands on, as the program's copy does.
void OnSideData(int, const uint8_t* data, int length, uint32_t, uint32_t, void*)
{
    unsigned sum = 0;
    // A zero or negative length reads nothing. The sum goes into a global atomic so that the reads
    // have a result and cannot be dropped as dead code.
    for (int i = 0; i < length; ++i)
        sum += data[i];
    sideSum += sum;
}

struct ConvertEnd {
    std::mutex lock;
    std::condition_variable ended;
    // -1 means no final state has come; a callback with state 0 only moves position on.
    int state = -1;
    int position = 0;

    static void CallBack(int state, int position, void* user)
    {
        auto* job = static_cast<ConvertEnd*>(user);
        std::lock_guard<std::mutex> guard(job->lock);
        job->position = position;
        if (state != 0) {
            job->state = state;
            job->ended.notify_all();
        }
    }
};

}  // namespace

int EngineSearch(const std::string& card)
{
    PluginName name{};
    TerminalInfo terminal{};
    IoNames io{};
    if (AVPLAY_CheckFolder(card.c_str(), nullptr, 0, 0, &name, &terminal, &io) != 0)
        return 0;
    std::vector<std::string> days;
    AVPLAY_SearchDay(card.c_str(), name.name, &days, &OnDay);
    // A folder without day folders is itself searched, as the program does.
    if (days.empty())
        days.push_back(card);
    for (const std::string& day : days)
        AVPLAY_SearchFile(day.c_str(), name.name, nullptr, &OnGroup);
    AVPLAY_SearchEvent(card.c_str(), name.name, nullptr, &OnEvent);
    return 0;
}

int EngineCapture(const std::string& file, const std::string& bmp)
{
    Player p;
    if (!p.Open(file))
        return 0;
    AVPLAY_PlayFirstFrame(p.handle);
    int width = 0, height = 0;
    AVPLAY_GetVideoSize(p.handle, 0, &width, &height);
    const int result = AVPLAY_CaptureBMP(p.handle, 0, bmp.c_str());
    std::printf("capture %d size %d %d\n", result, width, height);
    AVPLAY_CloseFile(p.handle);
    AVPLAY_UnInitialize();
    return 0;
}

int EnginePlay(const std::string& file, int rate, double seconds, int seekMs)
{
    Player p;
    if (!p.Open(file))
        return 0;
    FileInfo info{};
    AVPLAY_GetFileInfo(p.handle, &info);
    std::printf("length_ms %d\n", info.durationMs);
    AVPLAY_SetEndCallBack(p.handle, nullptr, &OnEnd);
    AVPLAY_SetBFrameCallBack(p.handle, nullptr, &OnSideData);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    AVPLAY_Play(p.handle);
    AVPLAY_SetPlayRate(p.handle, rate);
    // Sentinels that the first sample replaces; the sample behind the loop guarantees there is
    // one, even when seconds is 0.
    int low = INT_MAX, high = INT_MIN;
    auto sample = [&] {
        int ms = 0;
        AVPLAY_GetPlayTime(p.handle, &ms);
        low = std::min(low, ms);
        high = std::max(high, ms);
    };
    // Nothing is sampled in front of the jump, so low and high cover only the positions from the
    // seek on.
    if (seekMs >= 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        AVPLAY_SetPlayTime(p.handle, seekMs);
        sample();
    }
    while (ends == 0 && std::chrono::steady_clock::now() < until) {
        sample();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sample();
    AVPLAY_Stop(p.handle);
    std::printf("position_ms low %d high %d\n", low, high);
    std::printf("ends %d\n", ends.load());
    AVPLAY_CloseFile(p.handle);
    AVPLAY_UnInitialize();
    return 0;
}

int EngineConvert(const std::string& file, bool reencode, const std::string& out)
{
    PluginName name{};
    char paths[1][MAX_PATH_LEN];
    if (AVPLAY_CheckFileName(file.c_str(), &name) != 0 || !PathList(file, paths))
        return 0;
    const int channel = 0;
    int width = 0, height = 0;
    AVPLAY_CONVERT_HANDLE handle = nullptr;
    if (AVPLAY_OpenConvert(name.name, paths, &channel, 1, reencode ? 1 : 0, 0, nullptr, 0, &width, &height,
                           &handle) != 0)
        return 0;
    ConvertEnd job;
    AVPLAY_SetConvertCallBack(handle, &job, &ConvertEnd::CallBack);
    if (AVPLAY_StartConvert(handle, 0, INT_MAX / 2, out.c_str(), 0) == 0) {
        std::unique_lock<std::mutex> guard(job.lock);
        // The predicate also covers a callback that ran before this wait began: state is then
        // already set and the wait returns at once.
        job.ended.wait(guard, [&] { return job.state >= 0; });
    }
    // Closing comes while job is still in scope, since the engine was given its address for the
    // callback.
    AVPLAY_CloseConvert(handle);
    std::printf("state %d position_ms %d size %d %d\n", job.state, job.position, width, height);
    AVPLAY_UnInitialize();
    return 0;
}
