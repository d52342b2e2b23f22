// Worker start, stop and restart; the stop event; the scoped lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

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

void DeleteWorkersOnTheirOwnThreads()
{
    CEvent first, second;
    auto* self = new SelfEnding;
    self->thread = new CWorkThread;
    self->done = &first;
    if (self->thread->Start(&StopAndDeleteSelf, self) != 1)
        std::exit(2);
    first.Wait(WAIT_INFINITE);    // the first thread has ended
    auto* worker = new SelfDeletingWorker(&second);
    if (worker->Start() != 1)
        std::exit(3);
    second.Wait(WAIT_INFINITE);
    std::exit(0);
}

TEST(WorkThreadDeathTest, WorkerThatDeletesItsObjectOnItsOwnThreadKeepsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DeleteWorkersOnTheirOwnThreads(), ::testing::ExitedWithCode(0), "");
}

TEST(WorkThread, StopFromTheWorkerOnlyAsksAndTheOwnersStopStillJoins)
{
    struct State {
        CWorkThread* thread = nullptr;
        CEvent asked;
        CEvent release;
        std::atomic<int> selfStop{-1};
        std::atomic<bool> finished{false};
    } state;
    CWorkThread thread;
    state.thread = &thread;
    ASSERT_EQ(thread.Start(
                  [](void* user) {
                      auto* s = static_cast<State*>(user);
                      s->selfStop = s->thread->Stop();
                      s->asked.Set();
                      s->release.Wait(WAIT_INFINITE);
                      s->finished = true;
                      return 4;
                  },
                  &state),
              1);
    ASSERT_EQ(state.asked.Wait(WAIT_INFINITE), 1);
    EXPECT_EQ(state.selfStop, 0) << "a worker cannot wait for itself";
    EXPECT_EQ(thread.WaitForStop(0), 1) << "but its stop event is signalled";
    EXPECT_NE(thread.GetThreadId(), 0u) << "the thread is still held";
    EXPECT_EQ(thread.Start(&ReturnAtOnce, nullptr), 0);
    state.release.Set();
    EXPECT_EQ(thread.Stop(), 1);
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
