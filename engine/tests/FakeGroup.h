// Recordings of the test format for whole-player tests: H.264 pictures at 25
// frames per second with a key frame every 10, a side-data frame after each
// picture whose GPS longitude encodes the picture's time, and two DVI4 voice
// frames (40 ms of a tone) after each picture.
#pragma once
#include <string>
#include "FakeRecording.h"

constexpr int kFakeFps = 25;
constexpr int kFakeGop = 10;
constexpr double kFakeToneHz = 500;

// Longitude that the side data of the picture at time t carries.
inline double FakeLongitude(int64_t t) { return 100.0 + double(t) / 1e9; }

FakeRecording MakeFakeRecording(int64_t firstTime, int frames, bool withSound);

// The own times a recorder gives the pictures of a recording of this format
// (the first at `first`, `interval` apart): two pictures left out behind each
// key picture (the stream itself runs on), the clock's jitter, and a pause
// behind the key picture `pauseAfterKey` (counted from 0; -1: none).
struct RecorderTimes {
    const char* what;
    int64_t interval;
    bool dropsBehindKeys;
    int64_t jitterUs;
    int pauseAfterKey;
    int64_t pauseUs;

    int64_t TimeOf(int64_t first, int picture) const;
    // Gives every frame the time of the picture it follows (the picture's
    // own), and the recording the length its times give.
    void Apply(FakeRecording& recording, int64_t first) const;
};
