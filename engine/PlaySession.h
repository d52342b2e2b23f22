// A player: the channel files of one recording group played as one picture
// set on one clock. The clock thread moves the clock in real time scaled by
// the play rate and reports the end of play; the channels read, decode and
// draw on their own threads and look at the clock to know what is due.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include "AVPlay.h"
#include "PlayChannel.h"
#include "WorkThread.h"

constexpr int kMaxPlayChannels = 10;
// The play rates a player takes (AVPLAY_SetPlayRate).
constexpr int kSlowestPlayRate = -4;
constexpr int kFastestPlayRate = 4;

// Clock time for elapsed real time at a play rate: 2 x rate for 1..4 and
// above, 1/-rate for -1..-4, real time at 0. remainderUs carries what slow
// rates' division leaves over to the next tick.
int64_t ScaleElapsed(int64_t elapsedUs, int rate, int64_t& remainderUs);

// Process-wide switch of AVPLAY_SetVideoParam: test watermarks or not.
int GetWatermarkCheck();
void SetWatermarkCheck(int value);

// Locks of a player, in the order a thread may take them (it never waits for
// one while it holds one below it):
//   1. side-data order lock: one delivery of side data at a time, in time
//      order; a seek or a first-frame show holds it while it runs and while it
//      delivers the side data it met;
//   2. control lock: Play, Stop and the close, which start and stop threads;
//   3. clock lock: clock, rate, pause and the end state;
//   4. a channel's lock (its reader, queues and decoding);
//   5. innermost: the callback lock (the program's callbacks and their user
//      values), queue, decoder and output locks.
// The side-data callback runs under the order lock alone and the end callback
// under none, so either may make any call of the player, stop, play or close
// it (the drawing callback, which only draws, runs where a picture is drawn,
// under a channel's lock). A thread that is asked to stop, or a
// player that is closing, ends every wait for a lock that a callback's thread
// may hold; a call of the program waits at most kLongestWaitMs in all.
class CPlaySession {
public:
    // The clock thread moves the clock once per tick.
    static constexpr uint32_t kClockTickMs = 10;
    // The longest time one call waits for the player's locks and threads (a
    // plug-in read stuck on a card that was pulled out holds a channel).
    static constexpr uint32_t kLongestWaitMs = 2000;

    CPlaySession();
    CPlaySession(const CPlaySession&) = delete;
    CPlaySession& operator=(const CPlaySession&) = delete;
    // Waits for calls under way on other threads to return, then stops every
    // thread without limit and closes the channels.
    virtual ~CPlaySession();

    int Open(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels,
             WindowHandle* const* windows, int count, const PasswordEntry* list, int listCount, int requirePassword);

    // 1 where a lock or a thread could not be had within the wait limit, or
    // the player is closing.
    int Play();
    int Stop();
    int Pause(int pause);
    // 1 for a rate outside kSlowestPlayRate..kFastestPlayRate.
    int SetPlayRate(int rate);
    int GetPlayTime(int* ms);
    // A time before the start seeks to the start.
    int SetPlayTime(int ms);
    int PlayFirstFrame();
    int GetFileInfo(FileInfo* info);

    int GetCount() const { return count_; }
    // Null for an index outside the channels.
    CPlayChannel* GetChannel(int index);

    void SetMsgInitDraw(WindowHandle* window, uint32_t message);
    void SetEndCallBack(void* user, EndCallBack callback);
    void SetBFrameCallBack(void* user, BFrameCallBack callback);
    int PlaySound(int index);
    int StopSound();

    // Read by the channel threads without a lock.
    int64_t GetClock() const { return clock_.load(); }
    int GetRate() const { return rate_.load(); }
    bool IsPaused() const { return paused_.load() != 0; }
    int64_t GetStartTime() const { return startTime_; }
    int GetTotalLengthMs() const { return totalLength_; }
    // The clock time at which the longest channel ends.
    int64_t GetEndTime() const { return endTime_; }

    // Called by a channel's worker, with no lock of the channel held.
    void DeliverSideData(int index, const uint8_t* data, int length, int64_t time, uint32_t generation);
    void PostInitDraw(int index);

    // The limit of one call's waits, started now.
    CWaitLimit WaitLimit() const;

    // The close (AVPLAY_CloseFile). No callback starts after it; one running
    // on another thread is waited for (a callback on the calling thread that
    // closes its own player is not). Then the threads are stopped within the
    // wait limit. true when the player may be destroyed at once; false when
    // a call is still under way on this thread (a callback inside a seek
    // closes the player) or a thread did not stop in time: the player is then
    // destroyed later, away from the caller, and its windows are let go now.
    bool BeginClose();
    // True on this player's own clock or channel threads (its callbacks run there).
    bool IsOwnThread() const;
    static void MarkOwnThread(const CPlaySession* session);

    // Every export that takes the player counts itself in while it runs, so
    // that a destruction waits for calls under way to return.
    class CCall {
    public:
        explicit CCall(CPlaySession* session) : session_(session) { ++session_->calls_; }
        ~CCall() { --session_->calls_; }
        CCall(const CCall&) = delete;
        CCall& operator=(const CCall&) = delete;

    private:
        CPlaySession* session_;
    };

private:
    static int ClockEntry(void* user);
    bool IsClockThread() const;
    void ClockProc();
    // Under the clock lock: 1 when play has ended; *report says the end
    // callback is due (it is called after the lock is released).
    int CheckEnd(bool* report);
    void AdvanceClock(uint32_t now, uint32_t& lastTick);
    // Under the clock lock, after the clock was set (play, seek): the clock
    // thread measures the time played from now.
    void MarkClockSet();
    // Stops every thread without limit and closes the channels.
    void CloseAll();
    // Under the control lock: asks every thread to stop, then joins them.
    int StopThreads(const CWaitLimit& limit);
    // Under the order lock: delivers what a seek or first-frame show met.
    void DeliverMet(const std::vector<SideDataMet>& met);
    // Under the order lock: whether a side-data frame of the channel at that
    // time goes to the program, which then notes it. Every frame a channel
    // reads goes, but one that another channel delivered at the same time
    // since the last seek or play: the channels of a group carry the
    // vehicle's one set of readings.
    bool TakeSideData(int index, int64_t time);
    // The side-data callback (under the order lock) and the end callback
    // (under none), unless the player is closing.
    void CallSideData(int index, const uint8_t* data, int length, int64_t time);
    void CallEnd();
    // Callbacks of this player running on the calling thread.
    int CallbacksOnThisThread() const;

    std::unique_ptr<CPlayChannel> channels_[kMaxPlayChannels];
    int count_ = 0;
    int64_t startTime_ = 0;
    int64_t endTime_ = 0;
    CTimedLock orderLock_;
    CTimedLock controlLock_;
    CTimedLock clockLock_;              // orders changes of clock, rate, pause and the end state
    std::atomic<int> paused_{0};
    std::atomic<int64_t> clock_{0};
    // Under the clock lock: the clock was set at clockSetTick_ (a play or a
    // seek), and the clock thread has not yet taken it as its last tick.
    bool clockSet_ = false;
    uint32_t clockSetTick_ = 0;
    // Raised by every seek, first-frame show and play: side data delivered
    // before the last one no longer counts as delivered.
    std::atomic<uint32_t> moves_{0};
    // The side-data frames delivered last, under the order lock: enough to
    // span how far the channels of a group run apart.
    struct SideDataTaken {
        int64_t time = 0;
        int index = -1;
        uint32_t move = 0;
    };
    std::array<SideDataTaken, 256> sideTaken_{};
    size_t sideTakenNext_ = 0;
    std::atomic<int> rate_{0};
    int64_t slowRemainderUs_ = 0;       // clock time owed to slow rates (clock thread only)
    int totalLength_ = 0;
    std::atomic<WindowHandle*> initDrawWindow_{nullptr};
    std::atomic<uint32_t> initDrawMessage_{0};
    std::atomic<int> endReported_{0};
    std::atomic<bool> endRegistered_{false};   // read by the end test without the callback lock
    CSectionLock callbackLock_;         // the end and side-data callbacks and their user values
    EndCallBack endCallBack_ = nullptr;
    void* endUser_ = nullptr;
    BFrameCallBack bFrameCallBack_ = nullptr;
    void* bFrameUser_ = nullptr;
    std::atomic<bool> closing_{false};
    std::atomic<int> callbacksRunning_{0};
    std::atomic<int> calls_{0};
    // Stop was called on the clock thread itself (from the end callback),
    // which cannot join itself: the thread leaves its loop instead.
    std::atomic<bool> clockHalted_{false};
    CWorkThread clockThread_;
};
