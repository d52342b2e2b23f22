// IMA/DVI4 ADPCM in the recorders' voice frames: a 4-byte frame head
// (0x00, 0x01, payload length in 16-bit words, 0x00), then one DVI4 block as
// RFC 3551 lays it out: predicted value (16 bits, big-endian), step index,
// a zero byte, and 160 samples of 4 bits, first sample in the high nibble.
// 88 bytes per 20 ms at 8 kHz.
#pragma once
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
