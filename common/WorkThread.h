// Worker thread with a stop event, a re-entrant lock and a scoped guard.
// Stop never kills a thread: it signals the stop event and joins.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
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
    // Stops a thread that still runs a routine. A class that overrides Run must
    // call Stop in its own destructor: Run must never outlive its object.
    // Destroyed on its own thread (a routine that deletes its owner), it lets
    // the thread finish on its own: what is left of the thread's way out no
    // longer touches the object.
    virtual ~CWorkThread();

    // 1 when a thread was started; 0 while one is held (running or ended but
    // not yet stopped). A null routine runs Run().
    int Start(Routine routine = nullptr, void* user = nullptr);
    // Signals the stop event and joins. 1 when a thread was stopped, 0 when
    // there was none. The time-out is accepted for the callers' sake; the wait
    // always lasts until the routine returns. Called by the worker itself it
    // only signals and gives 0: the thread stays held until its owner stops it.
    int Stop(uint32_t timeoutMs = WAIT_INFINITE);
    // 1 when the stop event is signalled within ms.
    int WaitForStop(uint32_t ms);
    // Non-zero id of the held thread, unique in the process; 0 when none.
    uint32_t GetThreadId() const;
    // Exit code of the routine of the last Start once it has returned, else -1.
    int GetExitCode() const;

    virtual int Run();

private:
    // What the thread writes once its routine has returned. Shared with the
    // thread, so it outlives an object deleted by its own routine.
    struct Outcome {
        std::atomic<int> exitCode{-1};
    };
    static void ThreadEntry(CWorkThread* self, Routine routine, void* user, std::shared_ptr<Outcome> outcome);

    std::thread thread_;
    // Held by Start until the handle is stored: the routine starts only then,
    // so a routine that deletes its object at once finds the handle in place.
    std::mutex startLock_;
    std::atomic<uint32_t> threadId_{0};
    const std::shared_ptr<Outcome> outcome_;
    CEvent stopEvent_;
    Routine routine_ = nullptr;
    void* user_ = nullptr;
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
