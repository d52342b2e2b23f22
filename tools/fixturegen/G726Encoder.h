// G.726 voice for the fixtures at 40 kbit/s (5-bit code words), coded here
// from the ITU-T recommendation's computational details, so that the fixture
// writer needs no codec library and the player's decoder (libavcodec's) checks
// what it writes. The predictor adapts as libavcodec's does (see Update).
// Two packings: the ITU (AAL2) packing lays the code words from the most
// significant bit on, the RTP (RFC 3551) packing from the least significant
// bit on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// One coder's state: the adaptive quantizer, predictor and speed control.
class G726Encoder40 {
public:
    // The 5-bit code word of one sample (16-bit linear, 8 kHz).
    int Encode(int16_t sample);

private:
    int StepSize() const;
    int PoleSum() const;
    int ZeroSum() const;
    void Update(int y, int code, int dq, int sr, int dqsez);

    int yl_ = 34816;        // slow scale factor
    int yu_ = 544;          // fast scale factor
    int dms_ = 0, dml_ = 0; // short and long averages of the code's magnitude
    int ap_ = 0;            // speed control
    int td_ = 0;            // tone detected
    int a_[2] = {0, 0};     // pole coefficients
    int b_[6] = {0, 0, 0, 0, 0, 0};  // zero coefficients
    int pk_[2] = {0, 0};    // signs of past partial reconstructions
    int dq_[6] = {32, 32, 32, 32, 32, 32};  // past differences, in the coder's float form
    int sr_[2] = {32, 32};  // past reconstructed samples, in the same form
};

// Codes the samples (8 kHz mono) as one continuous 40 kbit/s stream. Every 8
// samples give 5 whole bytes: the stream may be cut at any multiple of 8
// samples and the pieces decoded one after another. A last part of fewer than
// 8 samples is padded with silence.
std::vector<uint8_t> EncodeG726At40k(const std::vector<int16_t>& samples, bool rtpPacking);

// Appends one voice frame of the recorders: a 4-byte head (0x00, 0x01,
// payload length in 16-bit words, 0x00) and the payload (an even length of at
// most 510 bytes).
void AppendG726VoiceFrame(std::vector<uint8_t>& out, const uint8_t* payload, size_t length);
