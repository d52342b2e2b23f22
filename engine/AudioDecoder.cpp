/*
 * Measures voice frames by the length in their head, splits blocks into them and picks a decoder.
 * Both factories create the decoder with new, reset it and hand it to the caller, who must delete
 * it; they do not pass on what Reset returned. A CAudioDecoder104 whose Reset failed therefore
 * still comes back non-null, and its Decode gives 0.
 */
#include "AudioDecoder.h"
#include "Dvi4Adpcm.h"

int VoiceFrameLength(const uint8_t* frame, int available)
{
    if (!frame || available < kVoiceFrameHeadBytes)
        return 0;
    // A byte 2 of 42 gives 42 * 2 + 4 = 88. The result may exceed available, so callers compare
    // the two.
    return frame[2] * 2 + kVoiceFrameHeadBytes;
}

int VoiceFrameAt(const uint8_t* block, int length, int offset)
{
    if (!block || offset < 0 || offset >= length)
        return 0;
    const int frameLength = VoiceFrameLength(block + offset, length - offset);
    return frameLength <= length - offset ? frameLength : 0;
}

std::vector<std::pair<int, int>> SplitVoiceBlock(const uint8_t* block, int length)
{
    std::vector<std::pair<int, int>> frames;
    int offset = 0;
    // The loop ends because a frame found is at least 4 bytes long, even with an empty payload, so
    // offset moves on.
    while (int frameLength = VoiceFrameAt(block, length, offset)) {
        frames.emplace_back(offset, frameLength);
        offset += frameLength;
    }
    return frames;
}

int CAudioDecoder88::Decode(const uint8_t* frame, int length, int16_t* out, int outCapacity, int* samples)
{
    const int n = DecodeDvi4Frame(frame, length, out, outCapacity);
    if (samples)
        *samples = n;
    return n > 0 ? 1 : 0;
}

CAudioDecoder* CreateAudioDecoderForCodec(int audioCodec, int codecParam)
{
    CAudioDecoder* decoder = nullptr;
    if (audioCodec == 2 && codecParam != 0)
        decoder = new CAudioDecoder104(codecParam, 0);
    else if (audioCodec == 1)
        decoder = new CAudioDecoder88();
    if (decoder)
        decoder->Reset();
    return decoder;
}

CAudioDecoder* CreateAudioDecoderFromFrame(int audioCodec, int frameLength)
{
    CAudioDecoder* decoder = nullptr;
    switch (audioCodec) {
    case 0:
        if (frameLength == 88 || frameLength == 168)
            decoder = new CAudioDecoder88();
        else
            decoder = new CAudioDecoder104(1, 0);
        break;
    case 1:
        decoder = new CAudioDecoder88();
        break;
    case 2:
        // 104 bytes hold 100 of payload, which is 160 codes of 5 bits, hence selector 1.
        decoder = new CAudioDecoder104(frameLength == 104 ? 1 : 2, 0);
        break;
    case 3:
        decoder = new CAudioDecoder104(1, 1);
        break;
    default:
        break;
    }
    if (decoder)
        decoder->Reset();
    return decoder;
}
