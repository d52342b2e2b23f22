// IMA/DVI4 ADPCM frames of the recorders' voice engine: a 4-byte frame head,
// a 4-byte ADPCM head (predicted value, step index, reserved) and the nibbles.
// 88-byte frames give 160 samples, 168-byte frames 320.
#pragma once
#include <cstdint>

// Neither order can be confirmed without real recordings; both follow the
// RFC 3551 DVI4 payload: predicted value in network byte order, first sample
// in the high nibble. Change them here and nowhere else.
constexpr bool kDvi4PredictorBigEndian = true;
constexpr bool kDvi4HighNibbleFirst = true;

constexpr int kVoiceFrameHeadBytes = 4;
constexpr int kDvi4HeadBytes = 4;

// Decodes one whole frame (frame head included) into out. Gives the number of
// samples written: 0 when the frame is too short to hold both heads; samples
// beyond outCapacity are not decoded.
int DecodeDvi4Frame(const uint8_t* frame, int length, int16_t* out, int outCapacity);

// One IMA step, shared with the encoder of the tests.
struct ImaState {
    int predicted = 0;
    int index = 0;
};
int16_t ImaDecodeNibble(ImaState& state, int nibble);
int ImaStepSize(int index);
