#include "SessionReaper.h"
#include <mutex>
#include <vector>
#include "PlaySession.h"
#include "WorkThread.h"

namespace {

class CSessionReaper {
public:
    ~CSessionReaper() { Drain(); }

    void Add(CPlaySession* session)
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            waiting_.push_back(session);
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
        std::vector<CPlaySession*> sessions;
        {
            std::lock_guard<std::mutex> guard(lock_);
            sessions.swap(waiting_);
        }
        for (CPlaySession* session : sessions)
            delete session;     // joins the player's threads, the asking one included
    }

    std::mutex lock_;                   // guards waiting_
    std::vector<CPlaySession*> waiting_;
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
    Reaper().Add(session);
}

void DrainSessionReaper()
{
    Reaper().Drain();
}
