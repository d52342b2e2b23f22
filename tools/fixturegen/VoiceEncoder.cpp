/*
 * Turns generated sine samples into ADPCM voice frames, each sample coded as its difference from a
 * running prediction. A block alternates tone generation and encoding one frame at a time.
 * Predictor, step index and tone position outlive each call, so blocks must be made in playing
 * order to join without a break.
 */
#include "VoiceEncoder.h"
#include <algorithm>
#include <cmath>

namespace {

const int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,   253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,   876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749,  3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493,  10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Magnitudes 0 to 3 shrink the step, larger ones grow it; the sign bit changes nothing, hence two
// equal halves.
const int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

}  // namespace

uint8_t VoiceEncoder::EncodeSample(int sample)
{
    int step = kStepTable[index_];
    int diff = sample - predictor_;
    uint8_t code = 0;
    if (diff < 0) {
        code = 8;
        diff = -diff;
    }
    // The prediction moves by what the code can express, not to the sample itself, so a decoder
    // stays in step. From predictor 0 and index 0 (step 7), sample 10 gives code 6, delta 0 + 7 +
    // 3 = 10 and index 6.
    int delta = step >> 3;
    if (diff >= step) { code |= 4; diff -= step; delta += step; }
    step >>= 1;
    if (diff >= step) { code |= 2; diff -= step; delta += step; }
    step >>= 1;
    if (diff >= step) { code |= 1; delta += step; }
    predictor_ += (code & 8) ? -delta : delta;
    predictor_ = std::clamp(predictor_, -32768, 32767);
    index_ = std::clamp(index_ + kIndexTable[code], 0, 88);
    return code;
}

void VoiceEncoder::EncodeFrame(const int16_t* samples, std::vector<uint8_t>& out)
{
    const uint8_t payloadWords = (kVoiceFrameBytes - 4) / 2;
    out.insert(out.end(), {0x00, 0x01, payloadWords, 0x00});
    // Taken before any sample is coded, since decoding the frame starts from this state.
    const uint16_t predicted = static_cast<uint16_t>(static_cast<int16_t>(predictor_));
    out.insert(out.end(), {uint8_t(predicted >> 8), uint8_t(predicted & 0xFF), uint8_t(index_), 0x00});
    for (int i = 0; i < kVoiceSamplesPerFrame; i += 2) {
        // Separate statements fix the order: the second sample's code depends on the state the
        // first leaves.
        uint8_t high = EncodeSample(samples[i]);
        uint8_t low = EncodeSample(samples[i + 1]);
        out.push_back(uint8_t(high << 4 | low));
    }
}

void ToneSource::Next(int16_t* samples)
{
    const double twoPi = 6.283185307179586;
    // The position is never reset, so the phase runs on across frames.
    for (int i = 0; i < kVoiceSamplesPerFrame; ++i, ++position_)
        samples[i] = static_cast<int16_t>(std::lround(amplitude_ * std::sin(twoPi * frequency_ * position_ / 8000.0)));
}

std::vector<int16_t> ChannelToneSamples(int channel, size_t frames)
{
    ToneSource tone(ChannelToneHz(channel), 8000);
    std::vector<int16_t> samples(frames * kVoiceSamplesPerFrame);
    for (size_t at = 0; at < samples.size(); at += kVoiceSamplesPerFrame)
        tone.Next(&samples[at]);
    return samples;
}

std::vector<uint8_t> ChannelVoice::NextBlock(int frames)
{
    std::vector<uint8_t> block;
    int16_t samples[kVoiceSamplesPerFrame];
    for (int i = 0; i < frames; ++i) {
        tone_.Next(samples);
        encoder_.EncodeFrame(samples, block);
    }
    return block;
}
