#include "PlaySession.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include <thread>
#include <utility>
#include "AVFileManager.h"
#include "PictureTimes.h"
#include "TimeUtil.h"

namespace {

using Clock = CTimedLock::Clock;

std::atomic<int> watermarkCheck{0};
thread_local const CPlaySession* ownThreadSession = nullptr;
thread_local CWorkThread* clockThreadOfThisThread = nullptr;

// The program callbacks running on this thread, innermost first.
struct CallbackFrame {
    const CPlaySession* session;
    const CallbackFrame* outer;
};
thread_local const CallbackFrame* callbackFrames = nullptr;
// The player whose side-data callback runs on this thread, or null.
thread_local const CPlaySession* sideDataCallbackOf = nullptr;

constexpr uint32_t kPausedWaitMs = 50;
// How often a close or a destruction looks whether others have returned.
constexpr auto kReturnPoll = std::chrono::milliseconds(1);

// The calling thread is an engine thread (a channel's worker or a clock
// thread) that has been asked to stop by another thread.
bool CallingThreadAskedToStop()
{
    if (const CPlayChannel* worker = CPlayChannel::CurrentWorker())
        return worker->IsStopping();
    return clockThreadOfThisThread && clockThreadOfThisThread->WaitForStop(0);
}

// A program callback of a player running on this thread: counted, so that a
// close on another thread waits for it, and refused once the player closes.
class CCallbackScope {
public:
    CCallbackScope(const CPlaySession* session, std::atomic<int>& running, const std::atomic<bool>& closing)
        : running_(running), frame_{session, callbackFrames}
    {
        // Counted before the close is looked at, and the close raised before
        // the count is looked at: one of the two sees the other.
        ++running_;
        callbackFrames = &frame_;
        allowed_ = !closing.load();
    }
    ~CCallbackScope()
    {
        callbackFrames = frame_.outer;
        --running_;
    }
    CCallbackScope(const CCallbackScope&) = delete;
    CCallbackScope& operator=(const CCallbackScope&) = delete;
    bool Allowed() const { return allowed_; }

private:
    std::atomic<int>& running_;
    CallbackFrame frame_;
    bool allowed_ = false;
    CPluginCallbackScope plugins_;
};

}  // namespace

int GetWatermarkCheck() { return watermarkCheck.load(); }
void SetWatermarkCheck(int value) { watermarkCheck = value; }

CPlaySession::CPlaySession() = default;

CPlaySession::~CPlaySession()
{
    closing_ = true;
    // A call that closed the player from a callback inside it returns first.
    while (calls_.load() > 0)
        std::this_thread::sleep_for(kReturnPoll);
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
    return clockThreadOfThisThread == &clockThread_;
}

CWaitLimit CPlaySession::WaitLimit() const
{
    CWaitLimit limit;
    limit.deadline = Clock::now() + std::chrono::milliseconds(kLongestWaitMs);
    limit.giveUp = [this] { return closing_.load() || CallingThreadAskedToStop(); };
    return limit;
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
    // The times come from the files and may lie anywhere: nothing here wraps.
    int64_t longest = 0;
    for (int i = 0; i < count_; ++i) {
        const uint64_t offsetMs = TimeDistance(channels_[i]->GetFirstFrameTime(), startTime_) / 1000;
        const int64_t length = static_cast<int64_t>(std::min<uint64_t>(offsetMs, INT32_MAX)) +
                               channels_[i]->GetFileInfo().durationMs;
        if (length > longest)
            longest = length;
    }
    totalLength_ = static_cast<int>(std::min<int64_t>(longest, INT32_MAX));
    endTime_ = AddTimes(startTime_, static_cast<int64_t>(totalLength_) * 1000);
    return 0;
}

void CPlaySession::CloseAll()
{
    const CWaitLimit unbounded = CWaitLimit::Unbounded();
    {
        CTimedScopedLock control(controlLock_, unbounded.deadline);
        StopThreads(unbounded);
    }
    for (auto& channel : channels_)
        channel.reset();
    count_ = 0;
}

bool CPlaySession::BeginClose()
{
    closing_ = true;
    // Callbacks on other threads return before the caller may free what they
    // use. Not on the player's own threads: the others may be stopping the
    // player and waiting for this one.
    if (!IsOwnThread()) {
        const int mine = CallbacksOnThisThread();
        while (callbacksRunning_.load() > mine)
            std::this_thread::sleep_for(kReturnPoll);
    }
    bool stopped = false;
    if (!IsOwnThread() && calls_.load() == 0) {
        const CWaitLimit limit{Clock::now() + std::chrono::milliseconds(kLongestWaitMs), nullptr};
        CTimedScopedLock control(controlLock_, limit.deadline);
        stopped = control.Held() && StopThreads(limit) == 0;
    }
    if (stopped && calls_.load() == 0)
        return true;
    // Threads that outlive this call draw into no window of the program's.
    initDrawWindow_ = nullptr;
    for (int i = 0; i < count_; ++i)
        channels_[i]->DetachWindow();
    return false;
}

int CPlaySession::CallbacksOnThisThread() const
{
    int n = 0;
    for (const CallbackFrame* frame = callbackFrames; frame; frame = frame->outer)
        n += frame->session == this;
    return n;
}

CPlayChannel* CPlaySession::GetChannel(int index)
{
    if (index < 0 || index >= count_)
        return nullptr;
    return channels_[index].get();
}

int CPlaySession::Play()
{
    const CWaitLimit limit = WaitLimit();
    CTimedScopedLock control(controlLock_, limit.deadline, limit.giveUp);
    if (!control.Held() || closing_)
        return 1;
    {
        CTimedScopedLock guard(clockLock_, limit.deadline, limit.giveUp);
        if (!guard.Held())
            return 1;
        clock_ = startTime_;
        MarkClockSet();
        paused_ = 0;
        endReported_ = 0;
        rate_ = 0;
        slowRemainderUs_ = 0;
        ++moves_;
    }
    int result = 0;
    for (int i = 0; i < count_; ++i) {
        if (channels_[i]->Start(limit) != 0)
            result = 1;
    }
    if (IsClockThread()) {
        // Played again from the end callback: the clock thread goes on.
        clockHalted_ = false;
        return result;
    }
    if (clockHalted_ || clockThread_.WaitForStop(0)) {
        // Stopped from the end callback, or by a stop that did not see it end
        // in time: the thread ends, or has ended, on its own, but is still held.
        if (clockThread_.Stop(limit.RemainingMs()) < 0)
            return 1;
        clockHalted_ = false;
    }
    if (!clockThread_.GetThreadId() && !clockThread_.Start(&CPlaySession::ClockEntry, this))
        return 1;
    return result;
}

int CPlaySession::Stop()
{
    const CWaitLimit limit = WaitLimit();
    CTimedScopedLock control(controlLock_, limit.deadline, limit.giveUp);
    if (!control.Held())
        return 1;
    return StopThreads(limit);
}

int CPlaySession::StopThreads(const CWaitLimit& limit)
{
    // Every thread is asked before any is waited for: one that waits for a
    // lock that another holds then gives its wait up.
    const bool onClock = IsClockThread();
    for (int i = 0; i < count_; ++i)
        channels_[i]->RequestStop();
    if (!onClock)
        clockThread_.RequestStop();
    // The clock thread reads no file: it is joined first, while the channels'
    // workers, one of which may be stuck in a read, have the rest of the time.
    int result = 0;
    if (onClock) {
        // The clock thread cannot wait for itself: it leaves its loop after
        // the callback unless the callback plays again.
        clockHalted_ = true;
    } else if (clockThread_.Stop(limit.RemainingMs()) < 0) {
        result = 1;
    } else {
        clockHalted_ = false;
    }
    for (int i = 0; i < count_; ++i) {
        if (channels_[i]->StopWorker(limit) < 0)
            result = 1;
    }
    return result;
}

int CPlaySession::Pause(int pause)
{
    const CWaitLimit limit = WaitLimit();
    CTimedScopedLock guard(clockLock_, limit.deadline, limit.giveUp);
    if (!guard.Held())
        return 1;
    paused_ = pause;
    int result = 0;
    for (int i = 0; i < count_; ++i) {
        if (!channels_[i]->PauseSound(pause, limit))
            result = 1;
        channels_[i]->Wake();
    }
    return result;
}

int CPlaySession::SetPlayRate(int rate)
{
    if (rate < kSlowestPlayRate || rate > kFastestPlayRate)
        return 1;
    if (rate == rate_)
        return 0;
    const CWaitLimit limit = WaitLimit();
    CTimedScopedLock guard(clockLock_, limit.deadline, limit.giveUp);
    if (!guard.Held())
        return 1;
    // The queues keep what was read, at a change into or out of slow play
    // too: the reader stands ahead of the clock, and what lies between would
    // never be shown or delivered.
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
    const int64_t clock = clock_.load();
    const uint64_t elapsedMs = std::min<uint64_t>(TimeDistance(clock, startTime_) / 1000, INT32_MAX);
    *ms = clock >= startTime_ ? static_cast<int>(elapsedMs) : -static_cast<int>(elapsedMs);
    return 0;
}

int CPlaySession::SetPlayTime(int ms)
{
    const CWaitLimit limit = WaitLimit();
    // The whole seek, the delivery of what it met included, is one turn of
    // the side data: no channel delivers what it read before the seek.
    CTimedScopedLock order(orderLock_, limit.deadline, limit.giveUp);
    if (!order.Held())
        return 1;
    ++moves_;
    // Nothing lies before the first picture: the clock never runs from there.
    const int64_t t = AddTimes(startTime_, static_cast<int64_t>(std::max(ms, 0)) * 1000);
    // A seek from inside a side-data callback leaves the side data its first
    // pictures meet to the channels' workers: delivered here, each would call
    // the callback again inside the seek, and a callback that seeks would
    // recurse without end.
    const bool deliverMet = sideDataCallbackOf != this;
    std::vector<SideDataMet> met;
    int result = 0;
    {
        CTimedScopedLock guard(clockLock_, limit.deadline, limit.giveUp);
        if (!guard.Held())
            return 1;
        // Back at once: a channel sought first would otherwise draw on from
        // the time up to the old clock while the others are sought, and stand
        // past the time (forwards, the clock stays until they all stand there).
        if (t < clock_.load())
            clock_ = t;
        for (int i = 0; i < count_; ++i) {
            if (!channels_[i]->SeekTo(t, limit, met, deliverMet))
                result = 1;
        }
        clock_ = t;
        // The clock runs from t now, at the rate set, however long the seek or
        // a wait at the end before it took.
        MarkClockSet();
    }
    DeliverMet(met);
    for (int i = 0; i < count_; ++i)
        channels_[i]->Wake();
    return result;
}

int CPlaySession::PlayFirstFrame()
{
    const CWaitLimit limit = WaitLimit();
    CTimedScopedLock order(orderLock_, limit.deadline, limit.giveUp);
    if (!order.Held())
        return 1;
    ++moves_;
    std::vector<SideDataMet> met;
    int result = 0;
    for (int i = 0; i < count_; ++i) {
        if (!channels_[i]->PreRead(true, limit, met))
            result = 1;
    }
    // Inside a side-data callback, as for a seek: the first pictures are shown
    // without calling it again.
    if (sideDataCallbackOf != this)
        DeliverMet(met);
    return result;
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
    // Waits for a delivery under way: no call with the old values follows
    // (unless that delivery outlasts the wait limit).
    const CWaitLimit limit = WaitLimit();
    CTimedScopedLock order(orderLock_, limit.deadline, limit.giveUp);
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

void CPlaySession::DeliverSideData(int index, const uint8_t* data, int length, int64_t time, uint32_t generation)
{
    if (closing_)
        return;
    // Waits with no lock of the player held, and no longer than until its
    // channel is asked to stop: the callback on another thread may be
    // stopping the player and waiting for this one.
    const CPlayChannel* channel = channels_[index].get();
    CTimedScopedLock order(orderLock_, Clock::time_point::max(),
                           [this, channel] { return closing_.load() || channel->IsStopping(); });
    if (!order.Held())
        return;
    // Tested in the turn: two channels that both passed a test made before it
    // would deliver in whatever order they got the lock. What was read before
    // a seek or a start is no longer current.
    if (!channel->IsCurrent(generation) || !TakeSideData(index, time))
        return;
    CallSideData(index, data, length, time);
}

void CPlaySession::DeliverMet(const std::vector<SideDataMet>& met)
{
    for (const SideDataMet& record : met) {
        if (closing_)
            return;
        // A seek or play from an earlier callback has moved the channel on.
        if (!channels_[record.index]->IsCurrent(record.generation) || !TakeSideData(record.index, record.time))
            continue;
        CallSideData(record.index, record.bytes.data(), static_cast<int>(record.bytes.size()), record.time);
    }
}

bool CPlaySession::TakeSideData(int index, int64_t time)
{
    const uint32_t move = moves_.load();
    for (const SideDataTaken& taken : sideTaken_) {
        if (taken.index >= 0 && taken.index != index && taken.move == move && taken.time == time)
            return false;
    }
    sideTaken_[sideTakenNext_] = {time, index, move};
    sideTakenNext_ = (sideTakenNext_ + 1) % sideTaken_.size();
    return true;
}

void CPlaySession::CallSideData(int index, const uint8_t* data, int length, int64_t time)
{
    BFrameCallBack callback;
    void* user;
    {
        CScopedLock guard(&callbackLock_);
        callback = bFrameCallBack_;
        user = bFrameUser_;
    }
    if (!callback)
        return;
    CCallbackScope scope(this, callbacksRunning_, closing_);
    if (!scope.Allowed())
        return;
    const CPlaySession* outer = std::exchange(sideDataCallbackOf, this);
    const uint64_t t = static_cast<uint64_t>(time);
    callback(index, data, length, static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32), user);
    sideDataCallbackOf = outer;
}

void CPlaySession::CallEnd()
{
    EndCallBack callback;
    void* user;
    {
        CScopedLock guard(&callbackLock_);
        callback = endCallBack_;
        user = endUser_;
    }
    if (!callback)
        return;
    CCallbackScope scope(this, callbacksRunning_, closing_);
    if (scope.Allowed())
        callback(0, user);
}

void CPlaySession::PostInitDraw(int index)
{
    // The window is the program's: a close waits for a post under way.
    CCallbackScope scope(this, callbacksRunning_, closing_);
    WindowHandle* window = initDrawWindow_.load();
    if (window && scope.Allowed())
        WindowPostMessage(window, initDrawMessage_.load(), static_cast<uintptr_t>(index), 0);
}

int CPlaySession::ClockEntry(void* user)
{
    auto* self = static_cast<CPlaySession*>(user);
    MarkOwnThread(self);
    clockThreadOfThisThread = &self->clockThread_;
    self->ClockProc();
    return 0;
}

void CPlaySession::ClockProc()
{
    uint32_t lastTick = GetTickCount();
    bool wasPaused = paused_ != 0;
    const auto stopping = [this] { return clockThread_.WaitForStop(0) != 0; };
    while (!clockHalted_ && !clockThread_.WaitForStop(kClockTickMs)) {
        bool report = false;
        bool paused;
        {
            CTimedScopedLock guard(clockLock_, Clock::time_point::max(), stopping);
            if (!guard.Held())
                break;
            paused = paused_ != 0;
            if (clockSet_) {
                // Set by a play or a seek: it runs from the moment it was set.
                lastTick = clockSetTick_;
                clockSet_ = false;
            }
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
        // Called outside the clock lock: the callback may call back into
        // this player (even close it) without waiting on it.
        if (report)
            CallEnd();
    }
}

int CPlaySession::CheckEnd(bool* report)
{
    *report = false;
    if (clock_.load() <= endTime_) {
        // Back before the end (a seek, or play from the start): the next
        // arrival at the end is reported again.
        endReported_ = 0;
        return 0;
    }
    // One report per arrival; the clock stays where it is until it is moved.
    if (endReported_)
        return 1;
    // A channel that lags behind the clock still shows its last pictures
    // before the end is reported.
    for (int i = 0; i < count_; ++i) {
        if (!channels_[i]->IsFinished())
            return 0;
    }
    // Without a callback the clock runs on past the end.
    if (!endRegistered_)
        return 0;
    endReported_ = 1;
    *report = true;
    return 1;
}

void CPlaySession::MarkClockSet()
{
    clockSetTick_ = GetTickCount();
    clockSet_ = true;
}

void CPlaySession::AdvanceClock(uint32_t now, uint32_t& lastTick)
{
    const int64_t elapsedUs = static_cast<int64_t>(static_cast<uint32_t>(now - lastTick)) * 1000;
    clock_ = AddTimes(clock_.load(), ScaleElapsed(elapsedUs, rate_.load(), slowRemainderUs_));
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
