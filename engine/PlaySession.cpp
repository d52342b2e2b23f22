#include "PlaySession.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include "TimeUtil.h"

namespace {

std::atomic<int> watermarkCheck{0};
thread_local const CPlaySession* ownThreadSession = nullptr;
thread_local const CPlaySession* clockThreadSession = nullptr;

constexpr uint32_t kPausedWaitMs = 50;
// How often a channel waiting to deliver side data looks whether it was stopped.
constexpr int kSideDataWaitMs = 10;

}  // namespace

int GetWatermarkCheck() { return watermarkCheck.load(); }
void SetWatermarkCheck(int value) { watermarkCheck = value; }

CPlaySession::CPlaySession() = default;

CPlaySession::~CPlaySession()
{
    CloseAll();
}

void CPlaySession::MarkOwnThread(const CPlaySession* session)
{
    ownThreadSession = session;
}

bool CPlaySession::IsOwnThread() const
{
    return ownThreadSession == this;
}

bool CPlaySession::IsClockThread() const
{
    return clockThreadSession == this;
}

int CPlaySession::Open(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels,
                       WindowHandle* const* windows, int count, const PasswordEntry* list, int listCount,
                       int requirePassword)
{
    CloseAll();
    if (count < 1 || count > kMaxPlayChannels || !paths || !channels)
        return 1;
    totalLength_ = 0;
    for (int i = 0; i < count; ++i) {
        auto channel = std::make_unique<CPlayChannel>(this, i);
        // A path that fills its whole slot has no end: refuse it.
        const char* path = paths[i];
        if (memchr(path, 0, MAX_PATH_LEN) == nullptr) {
            CloseAll();
            return 1;
        }
        const int result = channel->Open(pluginName, path, channels[i], windows ? windows[i] : nullptr, list,
                                         listCount, requirePassword);
        if (result != 0) {
            channel.reset();
            CloseAll();
            return result;
        }
        const int64_t first = channel->GetFirstFrameTime();
        if (i == 0 || first < startTime_)
            startTime_ = first;
        channels_[i] = std::move(channel);
        count_ = i + 1;
    }
    int64_t longest = 0;
    for (int i = 0; i < count_; ++i) {
        const int64_t length = (channels_[i]->GetFirstFrameTime() - startTime_) / 1000 +
                               channels_[i]->GetFileInfo().durationMs;
        if (length > longest)
            longest = length;
    }
    totalLength_ = static_cast<int>(std::min<int64_t>(longest, INT32_MAX));
    endTime_ = startTime_ + static_cast<int64_t>(totalLength_) * 1000;
    return 0;
}

void CPlaySession::CloseAll()
{
    Stop();
    for (auto& channel : channels_)
        channel.reset();
    count_ = 0;
}

CPlayChannel* CPlaySession::GetChannel(int index)
{
    if (index < 0 || index >= count_)
        return nullptr;
    return channels_[index].get();
}

int CPlaySession::Play()
{
    {
        CScopedLock guard(&clockLock_);
        clock_ = startTime_;
        lastSideDataTime_ = startTime_;
        paused_ = 0;
        endReported_ = 0;
        rate_ = 0;
        slowRemainderUs_ = 0;
    }
    for (int i = 0; i < count_; ++i)
        channels_[i]->Start();
    if (IsClockThread()) {
        // Played again from the end callback: the clock thread goes on.
        clockHalted_ = false;
        return 0;
    }
    if (clockHalted_) {
        // Stopped from the end callback: the thread ends, or has ended, on
        // its own, but is still held.
        clockThread_.Stop();
        clockHalted_ = false;
    }
    if (!clockThread_.GetThreadId())
        clockThread_.Start(&CPlaySession::ClockEntry, this);
    return 0;
}

int CPlaySession::Stop()
{
    for (int i = 0; i < count_; ++i)
        channels_[i]->StopWorker();
    if (IsClockThread()) {
        // The clock thread cannot wait for itself: it leaves its loop after
        // the callback unless the callback plays again.
        clockHalted_ = true;
        return 0;
    }
    clockThread_.Stop();
    clockHalted_ = false;
    return 0;
}

int CPlaySession::Pause(int pause)
{
    CScopedLock guard(&clockLock_);
    paused_ = pause;
    for (int i = 0; i < count_; ++i) {
        channels_[i]->PauseSound(pause);
        channels_[i]->Wake();
    }
    return 0;
}

int CPlaySession::SetPlayRate(int rate)
{
    if (rate == rate_)
        return 0;
    CScopedLock guard(&clockLock_);
    const bool wasSlow = rate_ < 0;
    if (wasSlow != (rate < 0)) {
        for (int i = 0; i < count_; ++i)
            channels_[i]->FlushQueues();
    }
    rate_ = rate;
    slowRemainderUs_ = 0;
    for (int i = 0; i < count_; ++i)
        channels_[i]->ApplyRate(rate);
    return 0;
}

int CPlaySession::GetPlayTime(int* ms)
{
    if (!ms)
        return 1;
    const int64_t elapsed = (clock_.load() - startTime_) / 1000;
    *ms = static_cast<int>(std::max<int64_t>(INT32_MIN, std::min<int64_t>(elapsed, INT32_MAX)));
    return 0;
}

int CPlaySession::SetPlayTime(int ms)
{
    CScopedLock guard(&clockLock_);
    const int64_t t = startTime_ + static_cast<int64_t>(ms) * 1000;
    for (int i = 0; i < count_; ++i)
        channels_[i]->SeekTo(t);
    clock_ = t;
    lastSideDataTime_ = t;
    for (int i = 0; i < count_; ++i)
        channels_[i]->Wake();
    return 0;
}

int CPlaySession::PlayFirstFrame()
{
    for (int i = 0; i < count_; ++i)
        channels_[i]->PreRead(true);
    return 0;
}

int CPlaySession::GetFileInfo(FileInfo* info)
{
    if (!info || count_ < 1)
        return 1;
    const FileInfo& first = channels_[0]->GetFileInfo();
    info->start = first.start;
    info->durationMs = totalLength_;
    info->firstFrameTime = first.firstFrameTime;
    return 0;
}

void CPlaySession::SetMsgInitDraw(WindowHandle* window, uint32_t message)
{
    initDrawMessage_ = message;
    initDrawWindow_ = window;
}

void CPlaySession::SetEndCallBack(void* user, EndCallBack callback)
{
    CScopedLock guard(&callbackLock_);
    endUser_ = user;
    endCallBack_ = callback;
    endRegistered_ = callback != nullptr;
}

void CPlaySession::SetBFrameCallBack(void* user, BFrameCallBack callback)
{
    // Waits for a delivery under way: no call with the old values follows.
    std::lock_guard<std::recursive_timed_mutex> order(sideDataLock_);
    CScopedLock guard(&callbackLock_);
    bFrameUser_ = user;
    bFrameCallBack_ = callback;
}

int CPlaySession::PlaySound(int index)
{
    // An index with no channel (a pane without one) leaves every channel silent.
    for (int i = 0; i < count_; ++i) {
        if (i == index)
            channels_[i]->SoundOn();
        else
            channels_[i]->SoundOff();
    }
    return 0;
}

int CPlaySession::StopSound()
{
    for (int i = 0; i < count_; ++i)
        channels_[i]->SoundOff();
    return 0;
}

void CPlaySession::DeliverSideData(int index, const uint8_t* data, int length, int64_t time)
{
    if (closing_)
        return;
    // Tested under the lock: two channels that both passed a test made
    // before it would deliver in whatever order they got the lock. A channel
    // asked to stop waits no longer: the callback on another channel may be
    // stopping the player and waiting for this one.
    std::unique_lock<std::recursive_timed_mutex> order(sideDataLock_, std::defer_lock);
    while (!order.try_lock_for(std::chrono::milliseconds(kSideDataWaitMs))) {
        if (closing_ || channels_[index]->IsStopping())
            return;
    }
    if (time <= lastSideDataTime_.load())
        return;
    // Set before the call: a Play or a seek from the callback sets it again.
    lastSideDataTime_ = time;
    BFrameCallBack callback;
    void* user;
    {
        CScopedLock guard(&callbackLock_);
        callback = bFrameCallBack_;
        user = bFrameUser_;
    }
    if (callback) {
        const uint64_t t = static_cast<uint64_t>(time);
        callback(index, data, length, static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32), user);
    }
}

void CPlaySession::PostInitDraw(int index)
{
    WindowHandle* window = initDrawWindow_.load();
    if (window)
        WindowPostMessage(window, initDrawMessage_.load(), static_cast<uintptr_t>(index), 0);
}

int CPlaySession::ClockEntry(void* user)
{
    auto* self = static_cast<CPlaySession*>(user);
    MarkOwnThread(self);
    clockThreadSession = self;
    self->ClockProc();
    return 0;
}

void CPlaySession::ClockProc()
{
    uint32_t lastTick = GetTickCount();
    bool wasPaused = paused_ != 0;
    while (!clockHalted_ && !clockThread_.WaitForStop(kClockTickMs)) {
        bool report = false;
        bool paused;
        {
            CScopedLock guard(&clockLock_);
            paused = paused_ != 0;
            if (!paused) {
                if (wasPaused)
                    lastTick = GetTickCount();
                wasPaused = false;
                if (CheckEnd(&report) == 0)
                    AdvanceClock(GetTickCount(), lastTick);
            }
        }
        if (paused) {
            // Waits without the clock lock, so Pause and seeks are never held up.
            wasPaused = true;
            if (clockThread_.WaitForStop(kPausedWaitMs))
                break;
            continue;
        }
        if (report) {
            // Called outside the clock lock: the callback may call back into
            // this player (even close it) without waiting on it.
            EndCallBack callback;
            void* user;
            {
                CScopedLock guard(&callbackLock_);
                callback = endCallBack_;
                user = endUser_;
            }
            if (callback && !closing_)
                callback(0, user);
        }
    }
}

int CPlaySession::CheckEnd(bool* report)
{
    *report = false;
    bool ended = clock_.load() > endTime_;
    // A channel that lags behind the clock still shows its last pictures
    // before the end is reported.
    for (int i = 0; ended && i < count_; ++i) {
        if (!channels_[i]->IsFinished())
            ended = false;
    }
    if (!ended) {
        endReported_ = 0;
        return 0;
    }
    if (endRegistered_ && !endReported_) {
        endReported_ = 1;
        *report = true;
        return 1;
    }
    return endReported_;
}

void CPlaySession::AdvanceClock(uint32_t now, uint32_t& lastTick)
{
    const int64_t elapsedUs = static_cast<int64_t>(static_cast<uint32_t>(now - lastTick)) * 1000;
    clock_ += ScaleElapsed(elapsedUs, rate_.load(), slowRemainderUs_);
    lastTick = now;
}

int64_t ScaleElapsed(int64_t elapsedUs, int rate, int64_t& remainderUs)
{
    if (rate > 0)
        return elapsedUs * rate * 2;
    if (rate == 0)
        return elapsedUs;
    // Keeps what the division leaves, so -4 really runs at a quarter.
    const int64_t owed = elapsedUs + remainderUs;
    remainderUs = owed % -rate;
    return owed / -rate;
}
