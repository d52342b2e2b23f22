// Media for the engine's tests, made in the test run: tones, G.726 by
// libavcodec's encoders, IMA/DVI4 by a small encoder of our own, H.264 by
// libx264 through libavcodec.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>
#include "ToneCheck.h"

std::vector<int16_t> MakeTone(int samples, double frequency, double amplitude);
// Signal-to-noise ratio in dB of got against ref over n samples from `from`.
double SnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, size_t from, size_t n);
// Best SNR of got against ref shifted by up to maxLag samples either way.
double BestSnrDb(const std::vector<int16_t>& ref, const std::vector<int16_t>& got, size_t from, size_t n,
                 int maxLag);

// The voice engine's frame: 4-byte head (byte 2 = payload words) and payload.
std::vector<uint8_t> MakeVoiceFrame(const uint8_t* payload, int length);
// G.726 of pcm at bitsPerCode (2..5), in RTP (g726le) or ITU (g726) packing.
std::vector<uint8_t> EncodeG726(const std::vector<int16_t>& pcm, int bitsPerCode, bool rtpPacking);
// IMA/DVI4 frames of samplesPerFrame samples, in the engine's byte and nibble order.
std::vector<std::vector<uint8_t>> EncodeDvi4Frames(const std::vector<int16_t>& pcm, int samplesPerFrame);

// H.264 access units of a moving pattern (no B-frames, key frame every gop).
struct EncodedVideo {
    int width = 0;
    int height = 0;
    std::vector<std::vector<uint8_t>> frames;
    std::vector<bool> keyFrames;
};
EncodedVideo EncodeH264(int width, int height, int frames, int gop);

// SNR in dB of the longest stretch of sound (at least minSamples, at most
// maxSamples) against the best fitting sine of the given frequency: what was
// heard, whatever its start. -1000 when no stretch is long enough.
double ToneSnrDb(const std::vector<int16_t>& heard, double frequency, size_t minSamples, size_t maxSamples);
