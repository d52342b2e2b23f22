// What the engine wrote for a damaged copy, read back: a captured BMP
// picture, and a converted AVI file through ffprobe and its own index.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// "" when bytes are a whole BMP picture of width x height, else what is wrong.
std::string BmpProblem(const std::vector<uint8_t>& bytes, int width, int height);

struct AviSummary {
    bool read = false;          // ffprobe read a video stream from it
    int width = 0, height = 0;
    long long videoFrames = 0;  // the video stream's packets
    int indexEntries = 0;       // entries of its idx1 index
    std::string error;          // ffprobe's words when it could not
};
AviSummary ProbeAvi(const std::string& path);
