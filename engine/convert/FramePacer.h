// How many times a re-encoded picture is written so that the pictures keep
// the reference channel's time. The sum runs in microseconds times frames per
// second, so a period such as 33 1/3 ms is kept exactly and the video never
// drifts from the sound.
#pragma once
#include <cstdint>

class CFramePacer {
public:
    // Longest gap between two pictures that copies of the earlier one fill.
    // A recorder's clock that jumps (set while recording, a damaged chunk
    // time) leaves a gap far beyond any real pause of the pictures: the
    // recording goes on from the new time without filling it.
    static constexpr int64_t kMaxFilledGapUs = 10 * 1000000LL;

    void SetFrameRate(int framesPerSecond) { fps_ = framesPerSecond > 0 ? framesPerSecond : 25; }
    // Pictures to write for a reference picture at time (microseconds):
    // the frame periods elapsed since the previous one with the remainder
    // carried, or one when at most one period has elapsed, when time went
    // back or when the gap is a break (the carry cleared).
    int Next(int64_t time);
    int64_t GetCarryMicroseconds() const { return carry_ / fps_; }

private:
    static constexpr int64_t kSecond = 1000000;
    int fps_ = 25;
    int64_t last_ = 0;
    int64_t carry_ = 0;     // microseconds times frames per second
};
