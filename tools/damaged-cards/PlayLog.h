// One recording played through the engine's interface in a forked child, as
// the program plays it: the child's player logs every picture drawn (its
// time and the play clock then), every side-data record delivered and the
// ends, and tells them as lines on standard output; the test reads them back.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include "AVPlay.h"
#include "MemoryWindow.h"

// The window play draws into where the pictures' times and the readings are
// judged, never their pixels: scaling each picture down to it costs a part of
// converting it at its own size, and the pixels copied are a sixteenth.
constexpr int kJudgedWindowWidth = 88;
constexpr int kJudgedWindowHeight = 72;

// How many times slower instrumented code runs: play's time limits grow by it.
#ifdef TRAMVUE_SANITIZED
constexpr double kSlower = 4;
#else
constexpr double kSlower = 1;
#endif

// What play showed, as the forked child told it.
struct Played {
    std::string fault;              // a crash, a sanitizer's report or a hang
    bool opened = false;
    int lengthMs = -1;
    int64_t first = 0;              // the player's first frame time
    struct Picture {
        int64_t time;
        int clockMs;                // the play clock when it was drawn
    };
    std::vector<Picture> pictures;
    std::multiset<std::pair<int64_t, int>> sides;   // time and length of each side-data frame
    int ends = 0;
    std::vector<std::pair<int, int64_t>> seeks;     // a seek's time (ms): the picture it showed
    // A seek's time (ms): each picture it drew, in order, and each reading it
    // delivered (TellWhatTheSeekShowed).
    std::vector<std::pair<int, int64_t>> seekPictures;
    std::vector<std::pair<int, int64_t>> seekReadings;
};

// In the child: the engine's player of one recording, logging what it draws
// and delivers from the moment it is opened.
class LoggingPlayer {
public:
    LoggingPlayer() : window_(kJudgedWindowWidth, kJudgedWindowHeight) {}
    ~LoggingPlayer();
    LoggingPlayer(const LoggingPlayer&) = delete;
    LoggingPlayer& operator=(const LoggingPlayer&) = delete;

    // Opens the file as the program does (channel 0) and tells its length
    // and first frame time; false when the engine refuses it.
    bool Open(const std::string& file);
    AVPLAY_HANDLE Handle() const { return handle_; }
    size_t PicturesDrawn();
    int Ends() const { return ends_.load(); }
    // The calling thread makes the seeks: every picture it draws is one of
    // theirs, at time 0 too (amber's first), never a repeat of the last.
    void SeekOnThisThread() { seekThread_ = std::this_thread::get_id(); }
    // Tells the picture drawn last as the one a seek to ms showed.
    void TellSeek(int ms);
    size_t ReadingsDelivered();
    // Tells the pictures drawn and the readings delivered on this thread
    // from those counts on as what a seek to ms showed.
    void TellWhatTheSeekShowed(int ms, size_t picturesBefore, size_t readingsBefore);
    // Forgets what was drawn and delivered so far.
    void Forget();
    // Tells every picture drawn, every side record and the ends.
    void Tell();

private:
    CMemoryWindow window_;
    AVPLAY_HANDLE handle_ = nullptr;
    std::mutex lock_;
    std::vector<Played::Picture> pictures_;
    std::vector<std::pair<int64_t, int>> sides_;
    // The threads each picture was drawn and each reading delivered on (a
    // seek draws and delivers on its caller's).
    std::vector<std::thread::id> pictureThreads_, sideThreads_;
    std::thread::id seekThread_;
    std::atomic<int> ends_{0};
};

// Initializes the engine once, before any child: the children inherit the
// plug-ins loaded.
void InitializeEngineOnce();

// Runs body (which plays with a LoggingPlayer) in a forked child with a time
// limit, the engine initialized before, and reads what it told.
Played PlayInChild(const std::function<int()>& body, double limitSeconds);
