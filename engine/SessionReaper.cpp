#include "SessionReaper.h"
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>
#include "PlaySession.h"

namespace {

// How long the library's unload waits for destructions under way.
constexpr uint32_t kUnloadWaitMs = 5000;

class CSessionReaper {
public:
    void Add(std::function<void()> destroy)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            waiting_.push_back(std::move(destroy));
            ++pending_;
        }
        work_.Set();
        std::lock_guard<std::mutex> guard(threadLock_);
        thread_.Start(&CSessionReaper::Entry, this);    // no effect while one runs
    }

    bool Drain(uint32_t timeoutMs)
    {
        {
            std::unique_lock<std::mutex> guard(lock_);
            const auto none = [this] { return pending_ == 0; };
            if (timeoutMs == WAIT_INFINITE)
                idle_.wait(guard, none);
            else if (!idle_.wait_for(guard, std::chrono::milliseconds(timeoutMs), none))
                return false;
        }
        std::lock_guard<std::mutex> guard(threadLock_);
        thread_.Stop();     // idle: it only waits for work
        return true;
    }

private:
    static int Entry(void* user)
    {
        auto* self = static_cast<CSessionReaper*>(user);
        while (!self->thread_.WaitForStop(0)) {
            self->work_.Wait(100);
            self->work_.Reset();
            self->DestroyWaiting();
        }
        return 0;
    }

    void DestroyWaiting()
    {
        std::vector<std::function<void()>> waiting;
        {
            std::lock_guard<std::mutex> guard(lock_);
            waiting.swap(waiting_);
        }
        for (auto& destroy : waiting) {
            destroy();          // joins the object's threads, the asking one included
            std::lock_guard<std::mutex> guard(lock_);
            if (--pending_ == 0)
                idle_.notify_all();
        }
    }

    std::mutex lock_;                   // guards waiting_ and pending_
    std::condition_variable idle_;
    std::vector<std::function<void()>> waiting_;
    int pending_ = 0;                   // handed over and not yet destroyed
    std::mutex threadLock_;             // serialises starting and stopping the thread
    CEvent work_;
    CWorkThread thread_;
};

// Never destroyed: at the process's exit a thread stuck in a plug-in may still
// be destroying a player, and a destroyed reaper would pull its thread object
// from under it. Destructions under way are waited for, within a limit, where
// the reaper's own destruction used to wait for them.
CSessionReaper& Reaper()
{
    static CSessionReaper* const reaper = new CSessionReaper;
    static const struct CDrainAtUnload {
        ~CDrainAtUnload() { reaper->Drain(kUnloadWaitMs); }
    } drainAtUnload;
    return *reaper;
}

}  // namespace

void ReapSessionLater(CPlaySession* session)
{
    Reaper().Add([session] { delete session; });
}

void ReapLater(std::function<void()> destroy)
{
    Reaper().Add(std::move(destroy));
}

bool DrainSessionReaper(uint32_t timeoutMs)
{
    return Reaper().Drain(timeoutMs);
}
