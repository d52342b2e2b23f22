// Worker thread with a stop event; stop means signal and join.
#include "WorkThread.h"

#include <chrono>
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

CWorkThread::CWorkThread() : outcome_(std::make_shared<Outcome>()) {}

CWorkThread::~CWorkThread()
{
    if (thread_.joinable() && thread_.get_id() == std::this_thread::get_id()) {
        // The routine is deleting its own object: it cannot wait for itself,
        // and the thread ends as soon as the routine returns.
        thread_.detach();
        return;
    }
    Stop(WAIT_INFINITE);
}

int CWorkThread::Start(Routine routine, void* user)
{
    if (thread_.joinable())
        return 0;
    routine_ = routine;
    user_ = user;
    outcome_->exitCode = -1;
    stopEvent_.Reset();
    // The id is set first: the routine may hand it out at once.
    threadId_ = NewThreadId();
    try {
        std::lock_guard<std::mutex> starting(startLock_);
        thread_ = std::thread(&CWorkThread::ThreadEntry, this, routine, user, outcome_);
    } catch (const std::system_error&) {
        threadId_ = 0;
        return 0;
    }
    return 1;
}

int CWorkThread::Stop(uint32_t /*timeoutMs*/)
{
    if (!thread_.joinable())
        return 0;
    stopEvent_.Set();
    // A routine cannot wait for itself; it only asks itself to end.
    if (thread_.get_id() == std::this_thread::get_id())
        return 0;
    thread_.join();
    threadId_ = 0;
    routine_ = nullptr;
    user_ = nullptr;
    return 1;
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
    return outcome_->exitCode;
}

int CWorkThread::Run()
{
    return 0;
}

void CWorkThread::ThreadEntry(CWorkThread* self, Routine routine, void* user, std::shared_ptr<Outcome> outcome)
{
    { std::lock_guard<std::mutex> started(self->startLock_); }
    // Once the routine has returned, self may be gone: only the shared outcome is written.
    outcome->exitCode = routine ? routine(user) : self->Run();
}
