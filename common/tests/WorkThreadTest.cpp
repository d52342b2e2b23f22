// Worker start, stop and restart; the stop event; the scoped lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "Watchdog.h"
#include "WorkThread.h"

namespace {

// Runs until the stop event is signalled, polling as the workers do.
struct LoopState {
    CWorkThread* thread = nullptr;
    CEvent started;
    std::atomic<int> steps{0};
    std::atomic<bool> stopSeenAtStart{false};
};

int LoopUntilStopped(void* user)
{
    auto* state = static_cast<LoopState*>(user);
    state->stopSeenAtStart = state->thread->WaitForStop(0) == 1;
    state->started.Set();
    while (!state->thread->WaitForStop(10))
        ++state->steps;
    return 42;
}

int ReturnAtOnce(void* user)
{
    static_cast<CEvent*>(user)->Set();
    return 7;
}

TEST(WorkThread, StartStopAndRestart)
{
    CWorkThread thread;
    LoopState state;
    state.thread = &thread;
    EXPECT_EQ(thread.Stop(), 0);                       // never started
    EXPECT_EQ(thread.GetThreadId(), 0u);

    ASSERT_EQ(thread.Start(&LoopUntilStopped, &state), 1);
    ASSERT_EQ(state.started.Wait(WAIT_INFINITE), 1);
    const uint32_t firstId = thread.GetThreadId();
    EXPECT_NE(firstId, 0u);
    EXPECT_EQ(thread.WaitForStop(0), 0);               // running undisturbed
    LoopState other;
    EXPECT_EQ(thread.Start(&LoopUntilStopped, &other), 0);    // the first routine is kept

    EXPECT_EQ(thread.Stop(), 1);
    EXPECT_EQ(thread.GetExitCode(), 42);
    EXPECT_EQ(thread.GetThreadId(), 0u);
    EXPECT_EQ(thread.WaitForStop(0), 1);               // stays signalled until the next start
    EXPECT_EQ(thread.Stop(), 0);

    state.started.Reset();
    ASSERT_EQ(thread.Start(&LoopUntilStopped, &state), 1);
    ASSERT_EQ(state.started.Wait(WAIT_INFINITE), 1);
    EXPECT_FALSE(state.stopSeenAtStart);               // reset before the routine begins
    EXPECT_NE(thread.GetThreadId(), firstId);
    EXPECT_EQ(thread.Stop(), 1);
}

TEST(WorkThread, EndedRoutineBlocksStartUntilStopped)
{
    CWorkThread thread;
    CEvent ran;
    ASSERT_EQ(thread.Start(&ReturnAtOnce, &ran), 1);
    ran.Wait(WAIT_INFINITE);
    EXPECT_EQ(thread.Start(&ReturnAtOnce, &ran), 0);
    EXPECT_EQ(thread.Stop(), 1);
    EXPECT_EQ(thread.GetExitCode(), 7);
    EXPECT_EQ(thread.Start(&ReturnAtOnce, &ran), 1);
    EXPECT_EQ(thread.Stop(), 1);
}

TEST(WorkThread, NullRoutineRunsRun)
{
    CWorkThread base;
    ASSERT_EQ(base.Start(), 1);
    EXPECT_EQ(base.Stop(), 1);
    EXPECT_EQ(base.GetExitCode(), 0);

    struct Worker : CWorkThread {
        std::atomic<int> loops{0};
        ~Worker() override { Stop(); }    // Run must not outlive the object
        int Run() override
        {
            while (!WaitForStop(1))
                ++loops;
            return 3;
        }
    };
    {
        Worker worker;
        ASSERT_EQ(worker.Start(), 1);
    }    // destroyed while running: stops cleanly (the sanitizer build checks)
    Worker worker;
    ASSERT_EQ(worker.Start(), 1);
    EXPECT_EQ(worker.Stop(), 1);
    EXPECT_EQ(worker.GetExitCode(), 3);
}

TEST(WorkThread, OwnerDestructorStopsARoutine)
{
    LoopState state;
    {
        CWorkThread thread;
        state.thread = &thread;
        ASSERT_EQ(thread.Start(&LoopUntilStopped, &state), 1);
        state.started.Wait(WAIT_INFINITE);
        const int first = state.steps;
        while (state.steps < first + 3)
            std::this_thread::yield();
    }
    // The routine steps every 10 ms while it runs: after the owner is gone
    // the count stands still.
    const int atDestruction = state.steps;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(state.steps, atDestruction) << "the routine ran on after its owner was destroyed";
}

// Start and Stop from several threads at once, the worker stopping itself
// among them: at most one routine runs at a time, and every Stop returns.
TEST(WorkThread, StartAndStopFromSeveralThreadsAtOnce)
{
    CWatchdog watchdog("Start and Stop from four threads", std::chrono::seconds(120));
    struct Shared {
        CWorkThread thread;
        std::atomic<int> running{0};
        std::atomic<int> most{0};
        std::atomic<int> runs{0};
    } shared;
    const CWorkThread::Routine routine = [](void* user) {
        auto* s = static_cast<Shared*>(user);
        const int now = ++s->running;
        int most = s->most;
        while (now > most && !s->most.compare_exchange_weak(most, now)) {
        }
        const int run = ++s->runs;
        if (run % 3 == 0) {
            EXPECT_EQ(s->thread.Stop(), 0) << "a worker only asks itself to stop";
        }
        while (!s->thread.WaitForStop(1)) {
        }
        --s->running;
        return run;
    };
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t) {
        callers.emplace_back([&shared, routine, t] {
            for (int i = 0; i < 300; ++i) {
                if ((i + t) % 2 == 0)
                    shared.thread.Start(routine, &shared);
                else
                    EXPECT_GE(shared.thread.Stop(), 0);
            }
        });
    }
    for (std::thread& caller : callers)
        caller.join();
    EXPECT_EQ(shared.thread.Stop(WAIT_INFINITE) >= 0, true);
    EXPECT_EQ(shared.thread.GetThreadId(), 0u);
    EXPECT_EQ(shared.running, 0);
    EXPECT_EQ(shared.most, 1) << "two routines ran at once";
    EXPECT_GT(shared.runs, 0);
}

// A routine that does not return (a read stuck on a card that was pulled
// out): a stop with a time-out comes back in time and leaves it held; it is
// joined once it returns.
TEST(WorkThread, StopWithATimeOutLeavesARoutineThatDoesNotReturnHeld)
{
    CWatchdog watchdog("a stop with a time-out", std::chrono::seconds(30));
    CEvent release;
    CWorkThread thread;
    ASSERT_EQ(thread.Start(
                  [](void* user) {
                      static_cast<CEvent*>(user)->Wait(WAIT_INFINITE);
                      return 5;
                  },
                  &release),
              1);
    EXPECT_EQ(thread.Stop(50), -1);
    EXPECT_NE(thread.GetThreadId(), 0u) << "the thread is still held";
    EXPECT_EQ(thread.WaitForStop(0), 1) << "and asked to stop";
    EXPECT_EQ(thread.Start(&ReturnAtOnce, nullptr), 0);
    EXPECT_EQ(thread.Stop(0), -1);
    release.Set();
    EXPECT_EQ(thread.Stop(WAIT_INFINITE), 1);
    EXPECT_EQ(thread.GetExitCode(), 5);
    EXPECT_EQ(thread.GetThreadId(), 0u);
}

// Far beyond what a thread takes to start and end on a loaded machine under
// the sanitizers: a test that waits longer fails instead of hanging.
constexpr uint32_t kThreadGuardMs = 30000;

// A worker that ends its own object: it stops itself (which cannot wait for
// itself) and deletes the object on its own thread, in a routine and in an
// overriding Run. The process must go on, and nothing may touch the object
// once it is gone (the sanitizer build checks).
struct SelfEnding {
    CWorkThread* thread = nullptr;
    CEvent* done = nullptr;
};

// Signals its event when the thread that first touched it has ended, after
// everything the thread did on its way out.
struct ThreadEndNotice {
    CEvent* ended = nullptr;
    ~ThreadEndNotice()
    {
        if (ended)
            ended->Set();
    }
};
thread_local ThreadEndNotice t_endNotice;

int StopAndDeleteSelf(void* user)
{
    auto* self = static_cast<SelfEnding*>(user);
    CEvent* done = self->done;
    t_endNotice.ended = done;
    const int stopped = self->thread->Stop();
    delete self->thread;
    delete self;
    return stopped;
}

struct SelfDeletingWorker : CWorkThread {
    explicit SelfDeletingWorker(CEvent* done) : done_(done) {}
    ~SelfDeletingWorker() override { Stop(); }
    int Run() override
    {
        t_endNotice.ended = done_;
        delete this;
        return 9;
    }
    CEvent* done_;
};

// Exits 0 when both threads have ended; 4 or 5 when one has not in time.
void DeleteWorkersOnTheirOwnThreads()
{
    CEvent first, second;
    auto* self = new SelfEnding;
    self->thread = new CWorkThread;
    self->done = &first;
    if (self->thread->Start(&StopAndDeleteSelf, self) != 1)
        std::exit(2);
    if (first.Wait(kThreadGuardMs) != 1)    // the first thread has ended
        std::exit(4);
    auto* worker = new SelfDeletingWorker(&second);
    if (worker->Start() != 1)
        std::exit(3);
    if (second.Wait(kThreadGuardMs) != 1)
        std::exit(5);
    std::exit(0);
}

TEST(WorkThreadDeathTest, WorkerThatDeletesItsObjectOnItsOwnThreadKeepsTheProcess)
{
    // The child runs this too: a child that never exits (stuck in a join of
    // its own thread, or at its exit) fails here, as does a parent left waiting.
    CWatchdog watchdog("a worker deleting its object on its own thread", std::chrono::milliseconds(2 * kThreadGuardMs));
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DeleteWorkersOnTheirOwnThreads(), ::testing::ExitedWithCode(0), "");
}

TEST(WorkThread, StopFromTheWorkerOnlyAsksAndTheOwnersStopStillJoins)
{
    CWatchdog watchdog("a stop from the worker and the owner's stop", std::chrono::milliseconds(2 * kThreadGuardMs));
    struct State {
        CWorkThread* thread = nullptr;
        CEvent asked;
        CEvent release;
        std::atomic<int> selfStop{-1};
        std::atomic<bool> finished{false};
    } state;
    CWorkThread thread;
    state.thread = &thread;
    // However the test ends, the routine is let go before the owner's stop joins it.
    const std::unique_ptr<CEvent, void (*)(CEvent*)> releaseAtEnd(&state.release, [](CEvent* e) { e->Set(); });
    ASSERT_EQ(thread.Start(
                  [](void* user) {
                      auto* s = static_cast<State*>(user);
                      s->selfStop = s->thread->Stop();
                      s->asked.Set();
                      s->release.Wait(kThreadGuardMs);
                      s->finished = true;
                      return 4;
                  },
                  &state),
              1);
    ASSERT_EQ(state.asked.Wait(kThreadGuardMs), 1) << "the worker's own stop did not return";
    EXPECT_EQ(state.selfStop, 0) << "a worker cannot wait for itself";
    EXPECT_EQ(thread.WaitForStop(0), 1) << "but its stop event is signalled";
    EXPECT_NE(thread.GetThreadId(), 0u) << "the thread is still held";
    EXPECT_EQ(thread.Start(&ReturnAtOnce, nullptr), 0);
    state.release.Set();
    EXPECT_EQ(thread.Stop(kThreadGuardMs), 1);
    EXPECT_TRUE(state.finished) << "Stop returned before the routine did";
    EXPECT_EQ(thread.GetExitCode(), 4);
    EXPECT_EQ(thread.GetThreadId(), 0u);
}

TEST(SectionLock, ScopedLockReleasesOnce)
{
    CSectionLock lock;
    {
        CScopedLock none(nullptr);
        none.Unlock();
    }
    {
        CScopedLock outer(&lock);
        CScopedLock inner(&lock);    // re-entrant for the holder
        inner.Unlock();
        inner.Unlock();              // a second release does nothing
    }
    // Free again: another thread can take it.
    std::atomic<bool> taken{false};
    std::thread other([&] {
        CScopedLock guard(&lock);
        taken = true;
    });
    other.join();
    EXPECT_TRUE(taken);
}

TEST(TimedLock, WaitsEndAtTheDeadlineOrWhenToldAndTheLockIsReEntrant)
{
    using Clock = CTimedLock::Clock;
    CWatchdog watchdog("the timed lock", std::chrono::seconds(30));
    CTimedLock lock;
    // Free: taken whatever the deadline, and again by its holder.
    ASSERT_TRUE(lock.LockUntil(Clock::now() - std::chrono::seconds(1)));
    ASSERT_TRUE(lock.LockUntil(Clock::now()));
    lock.Unlock();

    struct Case {
        const char* what;
        std::chrono::milliseconds deadline;
        bool giveUp;
    };
    const Case cases[] = {
        {"deadline", std::chrono::milliseconds(50), false},
        {"give-up test", std::chrono::hours(1), true},
    };
    for (const Case& c : cases) {
        std::atomic<bool> taken{true};
        std::thread other([&] {
            taken = lock.LockUntil(Clock::now() + c.deadline, c.giveUp ? [] { return true; } : std::function<bool()>());
        });
        other.join();
        EXPECT_FALSE(taken) << c.what << ": the lock is held by another thread";
    }
    lock.Unlock();

    // A waiter takes it once the holder lets go.
    ASSERT_TRUE(lock.LockUntil(Clock::now()));
    std::atomic<bool> taken{false};
    std::thread waiter([&] {
        taken = lock.LockUntil(Clock::now() + std::chrono::seconds(20), [] { return false; });
        if (taken)
            lock.Unlock();
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    lock.Unlock();
    waiter.join();
    EXPECT_TRUE(taken);
}

TEST(Event, ManualResetStaysSignalled)
{
    CEvent event;
    EXPECT_EQ(event.Wait(0), 0);
    event.Set();
    EXPECT_EQ(event.Wait(0), 1);
    EXPECT_EQ(event.Wait(WAIT_INFINITE), 1);
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    CEvent initially(true);
    EXPECT_TRUE(initially.IsSet());
}

} // namespace
