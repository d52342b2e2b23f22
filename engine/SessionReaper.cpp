#include "SessionReaper.h"
#include <mutex>
#include <vector>
#include "PlaySession.h"
#include "WorkThread.h"

namespace {

class CSessionReaper {
public:
    ~CSessionReaper() { Drain(); }

    void Add(std::function<void()> destroy)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            waiting_.push_back(std::move(destroy));
        }
        work_.Set();
        std::lock_guard<std::mutex> guard(threadLock_);
        thread_.Start(&CSessionReaper::Entry, this);    // no effect while one runs
    }

    void Drain()
    {
        {
            std::lock_guard<std::mutex> guard(threadLock_);
            thread_.Stop();
        }
        DestroyWaiting();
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
        for (auto& destroy : waiting)
            destroy();          // joins the object's threads, the asking one included
    }

    std::mutex lock_;                   // guards waiting_
    std::vector<std::function<void()>> waiting_;
    std::mutex threadLock_;             // serialises starting and stopping the thread
    CEvent work_;
    CWorkThread thread_;
};

CSessionReaper& Reaper()
{
    static CSessionReaper reaper;
    return reaper;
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

void DrainSessionReaper()
{
    Reaper().Drain();
}
