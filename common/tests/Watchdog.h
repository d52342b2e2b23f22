// Turns a hang into a failure: unless it is disarmed in time, the watchdog
// says what was running and ends the test program with a failure, so that
// CTest reports the test failed instead of waiting for its own time-out.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

class CWatchdog {
public:
    CWatchdog(std::string what, std::chrono::milliseconds limit) : what_(std::move(what))
    {
        thread_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> guard(lock_);
            if (!disarmed_.wait_for(guard, limit, [this] { return done_; })) {
                std::fprintf(stderr, "\nHANG: %s did not return within %lld ms\n", what_.c_str(),
                             static_cast<long long>(limit.count()));
                std::fflush(stderr);
                std::_Exit(124);
            }
        });
    }
    ~CWatchdog()
    {
        {
            std::lock_guard<std::mutex> guard(lock_);
            done_ = true;
        }
        disarmed_.notify_all();
        thread_.join();
    }
    // What is running now, for the message.
    void Say(std::string what)
    {
        std::lock_guard<std::mutex> guard(lock_);
        what_ = std::move(what);
    }
    CWatchdog(const CWatchdog&) = delete;
    CWatchdog& operator=(const CWatchdog&) = delete;

private:
    std::mutex lock_;
    std::condition_variable disarmed_;
    bool done_ = false;
    std::string what_;
    std::thread thread_;
};
