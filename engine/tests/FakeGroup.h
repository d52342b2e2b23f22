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
