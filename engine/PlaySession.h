// A player: the channel files of one recording group played as one picture
// set on one clock. The clock thread moves the clock in real time scaled by
// the play rate and reports the end of play; the channels read, decode and
// draw on their own threads and look at the clock to know what is due.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include "AVPlay.h"
#include "PlayChannel.h"
#include "WorkThread.h"

constexpr int kMaxPlayChannels = 10;

// Clock time for elapsed real time at a play rate: 2 x rate for 1..4 and
// above, 1/-rate for -1..-4, real time at 0. remainderUs carries what slow
// rates' division leaves over to the next tick.
int64_t ScaleElapsed(int64_t elapsedUs, int rate, int64_t& remainderUs);

// Process-wide switch of AVPLAY_SetVideoParam: test watermarks or not.
int GetWatermarkCheck();
void SetWatermarkCheck(int value);

class CPlaySession {
public:
    // The clock thread moves the clock once per tick.
    static constexpr uint32_t kClockTickMs = 10;

    CPlaySession();
    CPlaySession(const CPlaySession&) = delete;
    CPlaySession& operator=(const CPlaySession&) = delete;
    virtual ~CPlaySession();

    int Open(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels,
             WindowHandle* const* windows, int count, const PasswordEntry* list, int listCount, int requirePassword);
    void CloseAll();

    int Play();
    int Stop();
    int Pause(int pause);
    int SetPlayRate(int rate);
    int GetPlayTime(int* ms);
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

    // Called by channels.
    void DeliverSideData(int index, const uint8_t* data, int length, int64_t time);
    void PostInitDraw(int index);

    // After this no callback is called; the player waits to be destroyed.
    void MarkClosing() { closing_ = true; }

    // True on this player's own clock or channel threads (its callbacks run there).
    bool IsOwnThread() const;
    static void MarkOwnThread(const CPlaySession* session);

private:
    static int ClockEntry(void* user);
    bool IsClockThread() const;
    void ClockProc();
    // Under the clock lock: 1 when play has ended; *report says the end
    // callback is due (it is called after the lock is released).
    int CheckEnd(bool* report);
    void AdvanceClock(uint32_t now, uint32_t& lastTick);

    std::unique_ptr<CPlayChannel> channels_[kMaxPlayChannels];
    int count_ = 0;
    int64_t startTime_ = 0;
    int64_t endTime_ = 0;
    CSectionLock clockLock_;            // orders changes of clock, rate, pause and the end state
    std::atomic<int> paused_{0};
    std::atomic<int64_t> clock_{0};
    std::atomic<int64_t> lastSideDataTime_{0};
    std::atomic<int> rate_{0};
    int64_t slowRemainderUs_ = 0;       // clock time owed to slow rates (clock thread only)
    int totalLength_ = 0;
    std::atomic<WindowHandle*> initDrawWindow_{nullptr};
    std::atomic<uint32_t> initDrawMessage_{0};
    std::atomic<int> endReported_{0};
    std::atomic<bool> endRegistered_{false};   // read by the end test without the callback lock
    CSectionLock callbackLock_;         // the end and side-data callbacks and their user values
    // Held while a channel tests and delivers side data, so that channels
    // deliver one at a time in time order. Not the callback lock: the
    // callback may stop the player and wait for the other threads.
    std::recursive_timed_mutex sideDataLock_;
    EndCallBack endCallBack_ = nullptr;
    void* endUser_ = nullptr;
    BFrameCallBack bFrameCallBack_ = nullptr;
    void* bFrameUser_ = nullptr;
    std::atomic<bool> closing_{false};
    // Stop was called on the clock thread itself (from the end callback),
    // which cannot join itself: the thread leaves its loop instead.
    std::atomic<bool> clockHalted_{false};
    CWorkThread clockThread_;
};
