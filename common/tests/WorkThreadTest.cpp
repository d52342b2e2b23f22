// Worker start, stop and restart; the stop event; the scoped lock.
#include <gtest/gtest.h>

#include <atomic>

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
    }
    SUCCEED();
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
