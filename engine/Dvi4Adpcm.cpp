/*
 * Turns 4-bit codes into 16-bit samples, each code correcting the previous sample by a fraction of
 * the current step. DecodeDvi4Frame loads an ImaState from the frame's own ADPCM head and passes
 * it through ImaDecodeNibble for each code, so no state carries over between frames. The order of
 * the nibbles matters, because each one changes the value and step used by the next.
 */
#include "Dvi4Adpcm.h"

namespace {

const int kStepTable[89] = {
    7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45,
    50, 55, 60, 66, 73, 80, 88, 97, 107, 118, 130, 143, 157, 173, 190, 209, 230,
    253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
    1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327,
    3660, 4026, 4428, 4871, 5358, 5894, 6484, 7132, 7845, 8630, 9493, 10442,
    11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
    32767};

// The two halves are equal because bit 3 is only the sign; a large magnitude raises the step
// whichever way it goes.
const int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

int ClampIndex(int index)
{
    return index < 0 ? 0 : (index > 88 ? 88 : index);
}

}  // namespace

int ImaStepSize(int index)
{
    return kStepTable[ClampIndex(index)];
}

int16_t ImaDecodeNibble(ImaState& state, int nibble)
{
    const int step = kStepTable[ClampIndex(state.index)];
    // With index 0 the step is 7, and nibble 7 gives 0 + 7 + 3 + 1 = 11; the index then rises by
    // 8, to a step of 16.
    int diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    int predicted = state.predicted + ((nibble & 8) ? -diff : diff);
    if (predicted > 32767) predicted = 32767;
    if (predicted < -32768) predicted = -32768;
    state.predicted = predicted;
    state.index = ClampIndex(state.index + kIndexTable[nibble & 15]);
    return static_cast<int16_t>(predicted);
}

int DecodeDvi4Frame(const uint8_t* frame, int length, int16_t* out, int outCapacity)
{
    const int headBytes = kVoiceFrameHeadBytes + kDvi4HeadBytes;
    if (!frame || length < headBytes || !out || outCapacity <= 0)
        return 0;
    const uint8_t* head = frame + kVoiceFrameHeadBytes;
    const uint16_t raw = kDvi4PredictorBigEndian ? static_cast<uint16_t>(head[0] << 8 | head[1])
                                                 : static_cast<uint16_t>(head[1] << 8 | head[0]);
    ImaState state;
    // The cast restores the sign: head bytes FF 38 make 0xFF38, which is -200.
    state.predicted = static_cast<int16_t>(raw);
    state.index = ClampIndex(head[2]);

    int written = 0;
    for (int i = headBytes; i < length && written < outCapacity; ++i) {
        const int first = kDvi4HighNibbleFirst ? frame[i] >> 4 : frame[i] & 15;
        const int second = kDvi4HighNibbleFirst ? frame[i] & 15 : frame[i] >> 4;
        out[written++] = ImaDecodeNibble(state, first);
        // Checked again because an odd outCapacity runs out between the two nibbles of a byte.
        if (written < outCapacity)
            out[written++] = ImaDecodeNibble(state, second);
    }
    return written;
}
