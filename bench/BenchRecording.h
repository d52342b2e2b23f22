// Recordings for the benchmark: an H.264 clip of the wanted size made with
// ffmpeg at bench time, written as fendra_cobalt recordings (video chunks
// only) that the engine plays through the real plug-in.
#pragma once
#include <string>
#include <vector>
#include "FixtureClip.h"

struct BenchSize {
    const char* name;
    int width;
    int height;
};

// Runs ffmpeg (argv, no shell) to make seconds of a moving test picture at
// 25 frames per second, a key frame every 25, and splits it into frames.
bool MakeBenchClip(const std::string& folder, const BenchSize& size, int seconds, FixtureClip& clip);
// Writes channel's recording of the clip into folder; gives its path.
std::string WriteBenchRecording(const std::string& folder, const FixtureClip& clip, int channel, int seconds);
