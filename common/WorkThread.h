// Worker thread with a stop event, re-entrant locks and a scoped guard.
// Stop never kills a thread: it signals the stop event and joins.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

constexpr uint32_t WAIT_INFINITE = 0xFFFFFFFFu;

// Manual-reset event.
class CEvent {
public:
    explicit CEvent(bool signalled = false);
    void Set();
    void Reset();
    // 1 when the event is signalled within ms (WAIT_INFINITE waits without limit).
    int Wait(uint32_t ms);
    bool IsSet() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cond_;
    bool signalled_;
};

class CWorkThread {
public:
    typedef int (*Routine)(void* user);

    CWorkThread();
    // Stops a thread that still runs a routine, waiting without limit. A class
    // that overrides Run must call Stop in its own destructor: Run must never
    // outlive its object. Destroyed on its own thread (a routine that deletes
    // its owner), it lets the thread finish on its own: what is left of the
    // thread's way out no longer touches the object.
    virtual ~CWorkThread();

    // 1 when a thread was started; 0 while one is held (running, ended but
    // not yet stopped, or stopping). A null routine runs Run().
    int Start(Routine routine = nullptr, void* user = nullptr);
    // Signals the stop event and waits up to timeoutMs for the routine to
    // return, then joins the thread. 1 when a thread was stopped; 0 when there
    // was none, or when called by the worker itself, which cannot wait for
    // itself (it only signals; the thread stays held until its owner stops
    // it); -1 when the routine had not returned in time: the thread is never
    // killed, it stays held with its event signalled, and a later Stop joins
    // it. Start and Stop may be called from several threads at once: one of
    // them joins, the others wait for the same end.
    int Stop(uint32_t timeoutMs = WAIT_INFINITE);
    // Signals the stop event of a held thread without waiting for it.
    void RequestStop();
    // 1 when the stop event is signalled within ms.
    int WaitForStop(uint32_t ms);
    // Non-zero id of the held thread, unique in the process; 0 when none.
    uint32_t GetThreadId() const;
    // Exit code of the routine of the last Start once it has returned, else -1.
    int GetExitCode() const;

    virtual int Run();

private:
    // One started thread's way out, shared with the thread, so that it
    // outlives an object deleted by its own routine.
    struct Outcome {
        std::atomic<int> exitCode{-1};
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        // true once the routine has returned, waiting up to ms.
        bool WaitEnded(uint32_t ms);
    };
    static void ThreadEntry(CWorkThread* self, Routine routine, void* user, std::shared_ptr<Outcome> outcome);

    // Guards thread_ and the fields below it. Held by Start until the handle
    // is stored: the routine starts only then, so a routine that deletes its
    // object at once finds the handle in place.
    mutable std::mutex lock_;
    std::thread thread_;
    std::shared_ptr<Outcome> running_;  // the held thread's, null when none
    std::shared_ptr<Outcome> last_;     // the last started thread's
    Routine routine_ = nullptr;
    void* user_ = nullptr;
    std::atomic<uint32_t> threadId_{0};
    CEvent stopEvent_;
};

// Re-entrant for the thread that holds it.
class CSectionLock {
public:
    virtual ~CSectionLock() = default;
    void Lock() { mutex_.lock(); }
    void Unlock() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
};

class CScopedLock {
public:
    CScopedLock() = default;
    explicit CScopedLock(CSectionLock* lock) : lock_(lock) { if (lock_) lock_->Lock(); }
    CScopedLock(const CScopedLock&) = delete;
    CScopedLock& operator=(const CScopedLock&) = delete;
    virtual ~CScopedLock() { Unlock(); }
    // Releases early; the destructor then does nothing.
    void Unlock() { if (lock_) { lock_->Unlock(); lock_ = nullptr; } }

private:
    CSectionLock* lock_ = nullptr;
};

// A re-entrant lock whose waits can end: at a deadline, for a caller that
// must not wait without end, or as soon as a test says so, for a thread that
// is asked to stop while it waits. Built on a plain mutex and a condition
// variable, which ThreadSanitizer follows (it does not see the lock taken by
// a timed mutex's timed wait).
class CTimedLock {
public:
    using Clock = std::chrono::steady_clock;
    // How often a wait looks at its give-up test.
    static constexpr std::chrono::milliseconds kGiveUpPoll{5};

    void Lock();
    // true once the lock is held; false when the deadline passed or giveUp()
    // returned true first. A free lock is always taken, whatever the deadline.
    bool LockUntil(Clock::time_point deadline, const std::function<bool()>& giveUp = nullptr);
    void Unlock();

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::thread::id owner_;
    int depth_ = 0;
};

// Holds a CTimedLock for a block when it could be taken in time.
class CTimedScopedLock {
public:
    CTimedScopedLock(CTimedLock& lock, CTimedLock::Clock::time_point deadline,
                     const std::function<bool()>& giveUp = nullptr)
        : lock_(lock.LockUntil(deadline, giveUp) ? &lock : nullptr)
    {
    }
    CTimedScopedLock(const CTimedScopedLock&) = delete;
    CTimedScopedLock& operator=(const CTimedScopedLock&) = delete;
    ~CTimedScopedLock() { Unlock(); }
    bool Held() const { return lock_ != nullptr; }
    void Unlock() { if (lock_) { lock_->Unlock(); lock_ = nullptr; } }

private:
    CTimedLock* lock_;
};
