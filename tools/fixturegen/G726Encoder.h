// G.726 voice for the fixtures, coded by libavcodec's encoders: "g726" writes
// the ITU (AAL2) packing, code words from the most significant bit on;
// "g726le" the RTP (RFC 3551) packing, from the least significant bit on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// Codes the samples (8 kHz mono) as one continuous stream of bitsPerCode-bit
// code words (2 to 5); empty when the encoder is missing or fails. Every 8
// samples give whole bytes, so the stream may be cut at any multiple of 8
// samples and the pieces decoded one after another.
std::vector<uint8_t> EncodeG726(const std::vector<int16_t>& samples, int bitsPerCode, bool rtpPacking);

// Appends one voice frame of the recorders: a 4-byte head (0x00, 0x01,
// payload length in 16-bit words, 0x00) and the payload (an even length of at
// most 510 bytes).
void AppendG726VoiceFrame(std::vector<uint8_t>& out, const uint8_t* payload, size_t length);
