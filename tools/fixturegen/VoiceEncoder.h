// IMA/DVI4 ADPCM in the recorders' voice frames: a 4-byte frame head
// (0x00, 0x01, payload length in 16-bit words, 0x00), then one DVI4 block as
// RFC 3551 lays it out: predicted value (16 bits, big-endian), step index,
// a zero byte, and 160 samples of 4 bits, first sample in the high nibble.
// 88 bytes per 20 ms at 8 kHz.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr int kVoiceSamplesPerFrame = 160;
constexpr int kVoiceFrameBytes = 4 + 4 + kVoiceSamplesPerFrame / 2;

class VoiceEncoder {
public:
    // Appends one 88-byte voice frame coding the 160 samples.
    void EncodeFrame(const int16_t* samples, std::vector<uint8_t>& out);

private:
    uint8_t EncodeSample(int sample);
    int predictor_ = 0;
    int index_ = 0;
};

// A continuous sine tone, 160 samples at a time.
class ToneSource {
public:
    ToneSource(double frequency, int amplitude) : frequency_(frequency), amplitude_(amplitude) {}
    void Next(int16_t* samples);

private:
    double frequency_;
    int amplitude_;
    int64_t position_ = 0;
};

// Every fixture channel speaks a tone of its own: 440 Hz and 110 Hz more per channel.
inline double ChannelToneHz(int channel) { return 440.0 + 110.0 * channel; }
// The channel's tone, `frames` voice frames of samples long.
std::vector<int16_t> ChannelToneSamples(int channel, size_t frames);

// A channel's voice as the recorders store it: its tone in DVI4 voice frames.
class ChannelVoice {
public:
    explicit ChannelVoice(int channel) : tone_(ChannelToneHz(channel), 8000) {}
    // The next `frames` voice frames, one after another.
    std::vector<uint8_t> NextBlock(int frames);

private:
    VoiceEncoder encoder_;
    ToneSource tone_;
};
