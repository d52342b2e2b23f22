// Worker thread with a stop event; stop means signal and join.
#include "WorkThread.h"

#include <algorithm>
#include <system_error>

namespace {
// Thread ids are a process-wide counter, never 0.
std::atomic<uint32_t> g_nextThreadId{0};

uint32_t NewThreadId()
{
    uint32_t id;
    do {
        id = ++g_nextThreadId;
    } while (id == 0);
    return id;
}

// The longest single sleep of a wait for a far deadline: a time point far
// ahead is never handed to the system as a whole.
constexpr std::chrono::seconds kLongestSlice{1};
} // namespace

CEvent::CEvent(bool signalled) : signalled_(signalled) {}

void CEvent::Set()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        signalled_ = true;
    }
    cond_.notify_all();
}

void CEvent::Reset()
{
    std::lock_guard<std::mutex> guard(mutex_);
    signalled_ = false;
}

int CEvent::Wait(uint32_t ms)
{
    std::unique_lock<std::mutex> lock(mutex_);
    if (ms == WAIT_INFINITE) {
        cond_.wait(lock, [this] { return signalled_; });
        return 1;
    }
    return cond_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return signalled_; }) ? 1 : 0;
}

bool CEvent::IsSet() const
{
    std::lock_guard<std::mutex> guard(mutex_);
    return signalled_;
}

bool CWorkThread::Outcome::WaitEnded(uint32_t ms)
{
    std::unique_lock<std::mutex> guard(mutex);
    if (ms == WAIT_INFINITE) {
        ended.wait(guard, [this] { return done; });
        return true;
    }
    return ended.wait_for(guard, std::chrono::milliseconds(ms), [this] { return done; });
}

CWorkThread::CWorkThread() = default;

CWorkThread::~CWorkThread()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
            // The routine is deleting its own object: it cannot wait for
            // itself, and the thread ends as soon as the routine returns.
            thread_.detach();
            return;
        }
    }
    Stop(WAIT_INFINITE);
}

int CWorkThread::Start(Routine routine, void* user)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (thread_.joinable())
        return 0;
    routine_ = routine;
    user_ = user;
    auto outcome = std::make_shared<Outcome>();
    stopEvent_.Reset();
    // The id is set first: the routine may hand it out at once.
    threadId_ = NewThreadId();
    try {
        thread_ = std::thread(&CWorkThread::ThreadEntry, this, routine, user, outcome);
    } catch (const std::system_error&) {
        threadId_ = 0;
        return 0;
    }
    running_ = outcome;
    last_ = outcome;
    return 1;
}

int CWorkThread::Stop(uint32_t timeoutMs)
{
    std::shared_ptr<Outcome> outcome;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!thread_.joinable())
            return 0;
        stopEvent_.Set();
        // A routine cannot wait for itself; it only asks itself to end.
        if (thread_.get_id() == std::this_thread::get_id())
            return 0;
        outcome = running_;
    }
    // Waits without the lock, so that other callers, the routine among them,
    // go on meanwhile.
    if (!outcome->WaitEnded(timeoutMs))
        return -1;
    std::lock_guard<std::mutex> guard(lock_);
    // Another Stop may have joined it already (and a Start begun another).
    if (running_ == outcome) {
        thread_.join();         // the routine has returned: only the thread's exit is left
        running_.reset();
        threadId_ = 0;
        routine_ = nullptr;
        user_ = nullptr;
    }
    return 1;
}

void CWorkThread::RequestStop()
{
    std::lock_guard<std::mutex> guard(lock_);
    if (thread_.joinable())
        stopEvent_.Set();
}

int CWorkThread::WaitForStop(uint32_t ms)
{
    return stopEvent_.Wait(ms);
}

uint32_t CWorkThread::GetThreadId() const
{
    return threadId_;
}

int CWorkThread::GetExitCode() const
{
    std::lock_guard<std::mutex> guard(lock_);
    return last_ ? last_->exitCode.load() : -1;
}

int CWorkThread::Run()
{
    return 0;
}

void CWorkThread::ThreadEntry(CWorkThread* self, Routine routine, void* user, std::shared_ptr<Outcome> outcome)
{
    { std::lock_guard<std::mutex> started(self->lock_); }
    // Once the routine has returned, self may be gone: only the shared outcome is written.
    outcome->exitCode = routine ? routine(user) : self->Run();
    {
        std::lock_guard<std::mutex> guard(outcome->mutex);
        outcome->done = true;
    }
    outcome->ended.notify_all();
}

void CTimedLock::Lock()
{
    std::unique_lock<std::mutex> guard(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return;
    }
    freed_.wait(guard, [this] { return depth_ == 0; });
    owner_ = me;
    depth_ = 1;
}

bool CTimedLock::LockUntil(Clock::time_point deadline, const std::function<bool()>& giveUp)
{
    std::unique_lock<std::mutex> guard(mutex_);
    const std::thread::id me = std::this_thread::get_id();
    if (depth_ > 0 && owner_ == me) {
        ++depth_;
        return true;
    }
    while (depth_ != 0) {
        const Clock::time_point now = Clock::now();
        if (now >= deadline)
            return false;
        if (giveUp) {
            // The test may take locks of its own: never under ours.
            guard.unlock();
            const bool stop = giveUp();
            guard.lock();
            if (stop)
                return false;
            if (depth_ == 0)
                break;
        }
        const auto slice = giveUp ? std::chrono::duration_cast<Clock::duration>(kGiveUpPoll)
                                  : std::chrono::duration_cast<Clock::duration>(kLongestSlice);
        freed_.wait_until(guard, std::min(deadline, now + slice));
    }
    owner_ = me;
    depth_ = 1;
    return true;
}

void CTimedLock::Unlock()
{
    {
        std::lock_guard<std::mutex> guard(mutex_);
        if (--depth_ > 0)
            return;
        owner_ = std::thread::id();
    }
    freed_.notify_all();
}
