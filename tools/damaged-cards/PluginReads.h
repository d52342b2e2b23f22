// What a damaged recording's tests read through a plug-in, in a forked
// child with a time limit, as the engine binds it: every record from the
// start, the length, where seeks land and the key frames fast play steps
// through; and how many of the pictures behind a lost block came at their
// own times.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "LostBlocks.h"
#include "PluginBinding.h"
#include "RecordMap.h"

// Far above what a sound read takes on a loaded machine; instrumented code
// is several times slower.
#ifdef TRAMVUE_SANITIZED
constexpr double kPluginReadLimit = 80;
#else
constexpr double kPluginReadLimit = 20;
#endif

std::vector<uint8_t> ReadBytes(const std::string& path);

// What the plug-in made of a recording, read in a forked child.
struct PluginRead {
    std::string fault;                  // a crash or a hang
    bool opened = false;
    int64_t durationMs = -1;
    std::vector<std::string> frames;    // every record from the start, as manifest lines
    std::vector<std::vector<uint8_t>> sides;    // the bytes of its side records among them
    std::map<int64_t, int64_t> landed;  // a seek's time: the first picture after it (-1: none)
    std::vector<int64_t> keySteps;      // fast play's key frames from a seek to stepsFrom
};

// Reads the recording from its start; then seeks (from the start) to each
// of seeks, and when stepsFrom is not negative, steps through the key frames
// from a seek there.
PluginRead ReadThroughPlugin(const Plugin& p, const std::string& path, int channel,
                             const std::vector<int64_t>& seeks = {}, int64_t stepsFrom = -1);

// What a reader kept of the pictures behind the first lost block: the
// recording's pictures there outside every block, those of them from the
// first key frame behind each block, those delivered (their bytes, matched in
// order), those at their own times, and the largest error of the times.
struct PicturesBehind {
    size_t outside = 0, fromKey = 0, kept = 0, atTheirTimes = 0;
    int64_t largestErrorUs = 0;
};

PicturesBehind JudgePicturesBehind(const std::vector<RecordSpan>& records, const std::vector<std::string>& original,
                                   const std::vector<std::string>& delivered, const std::vector<LostBytes>& blocks);
