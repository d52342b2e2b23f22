// What one play of a group showed, gathered from the engine's callbacks on
// its threads: pictures per channel with their lateness against the play
// clock, side-data frames, and the end of play.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include "AVPlay.h"

class CPlayReport {
public:
    explicit CPlayReport(int channels);

    void Attach(AVPLAY_HANDLE handle, int64_t startTime);
    int EndCount() const { return ends_.load(); }
    // Pictures (not repeats) drawn so far on a channel.
    int PictureCount(int channel);
    // First picture time drawn after Mark(), per channel (0 when none).
    // Order is checked afresh from the mark on (a seek may go back).
    void Mark();
    int64_t FirstTimeSinceMark(int channel);
    // One line per channel and one per side-data frame.
    void Print(FILE* out);

private:
    static void OnPicture(int32_t channel, AvShowDC* dc, int32_t width, int32_t height, uint32_t low, uint32_t high,
                          int32_t targetWidth, int32_t targetHeight, int32_t mirror, void* user);
    static void OnSideData(int channel, const uint8_t* data, int length, uint32_t low, uint32_t high, void* user);
    static void OnEnd(int state, void* user);

    struct ChannelStats {
        int pictures = 0;
        int repeats = 0;
        int outOfOrder = 0;
        int64_t lastTime = 0;
        size_t markIndex = 0;
        std::vector<int64_t> times;
        std::vector<double> latenessMs;
    };

    AVPLAY_HANDLE handle_ = nullptr;
    int64_t startTime_ = 0;
    std::mutex lock_;                   // guards the channel stats and the side-data lines
    std::vector<ChannelStats> channels_;
    std::vector<std::string> sideLines_;
    std::atomic<int> ends_{0};
};
