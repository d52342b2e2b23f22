// The committed H.264 clip that every fixture recording is built from, split
// into access units at its access-unit delimiters.
#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct ClipFrame {
    std::vector<uint8_t> bytes;     // one access unit, Annex B, delimiter included
    bool key = false;               // holds an IDR slice
};

class FixtureClip {
public:
    // The clip compiled into the generator (data/clip.h264), or the one
    // UseFile put in its place.
    static const FixtureClip& Builtin();
    // Takes another H.264 stream (Annex B, an access-unit delimiter before
    // every frame, a key frame first) in place of the built-in clip for every
    // recording written after it; false, the clip unchanged, when it is none.
    static bool UseFile(const std::string& path);
    bool Parse(const uint8_t* data, size_t size);
    // A clip of frames cut elsewhere (another codec's or tool's stream).
    static FixtureClip FromFrames(std::vector<ClipFrame> frames)
    {
        FixtureClip clip;
        clip.frames_ = std::move(frames);
        return clip;
    }

    const std::vector<ClipFrame>& Frames() const { return frames_; }
    // Frames between key frames, taken from the clip itself.
    int KeyInterval() const;
    static constexpr int kWidth = 352;
    static constexpr int kHeight = 288;
    static constexpr int kFrameRate = 25;
    static constexpr int64_t kFrameStepUs = 1000000 / kFrameRate;
    // Picture i of a recording: the clip over and over.
    const ClipFrame& FrameAt(int64_t i) const { return frames_[size_t(i % int64_t(frames_.size()))]; }
    static int64_t PicturesIn(int seconds) { return int64_t(seconds) * kFrameRate; }

private:
    std::vector<ClipFrame> frames_;
};
