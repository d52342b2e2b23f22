// Voice decoders of the recorders' audio frames. Each frame is a 4-byte head
// (byte 2: payload length in 16-bit words) and its payload. Two kinds: IMA/DVI4
// ADPCM (voice mode 3) and G.726 at 40 or 16 kbit/s in RTP or ITU (AAL2)
// packing (modes 7, 4, 39, 36), the latter through libavcodec.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Voice engine modes.
enum : int {
    VOICE_MODE_DVI4 = 3,
    VOICE_MODE_G726_16K_RTP = 4,
    VOICE_MODE_G726_40K_RTP = 7,
    VOICE_MODE_G726_16K_ITU = 36,
    VOICE_MODE_G726_40K_ITU = 39,
};

// Length of the frame that starts at frame (head + payload), or 0 when fewer
// than the 4 head bytes are there.
int VoiceFrameLength(const uint8_t* frame, int available);

// Length of the whole voice frame at offset of a block, or 0 when fewer than
// its 4 head bytes or fewer than its length are left.
int VoiceFrameAt(const uint8_t* block, int length, int offset);
// Where the voice frames of a recorder's audio block lie: (offset, length)
// of each whole frame from the start. A frame cut short, or fewer than 4 head
// bytes left, ends the list.
std::vector<std::pair<int, int>> SplitVoiceBlock(const uint8_t* block, int length);

class CAudioDecoder {
public:
    virtual ~CAudioDecoder() = default;
    // 1 when the decoder is ready for a new stream.
    virtual int Reset() = 0;
    // Decodes one whole frame into out (room for outCapacity samples); 1 with
    // *samples set when it decoded, 0 (and *samples 0) when it could not.
    virtual int Decode(const uint8_t* frame, int length, int16_t* out, int outCapacity, int* samples) = 0;
    virtual int GetInputSize() const = 0;
    // Bytes of decoded sound one frame may give at most.
    virtual int GetOutputSize() const = 0;
    virtual int GetMode() const = 0;
};

// Mode 3: IMA/DVI4 ADPCM.
class CAudioDecoder88 : public CAudioDecoder {
public:
    int Reset() override { return 1; }
    int Decode(const uint8_t* frame, int length, int16_t* out, int outCapacity, int* samples) override;
    int GetInputSize() const override { return 88; }
    int GetOutputSize() const override { return 1600; }
    int GetMode() const override { return VOICE_MODE_DVI4; }
};

// G.726. Selector 1 is 40 kbit/s, 2 is 16 kbit/s; the media flag picks the ITU
// packing instead of the RTP one. Any other selector decodes nothing.
class CAudioDecoder104 : public CAudioDecoder {
public:
    CAudioDecoder104(int selector, int mediaFlag);
    ~CAudioDecoder104() override;
    int Reset() override;
    int Decode(const uint8_t* frame, int length, int16_t* out, int outCapacity, int* samples) override;
    int GetInputSize() const override { return 104; }
    int GetOutputSize() const override { return 1600; }
    int GetMode() const override { return mode_; }

private:
    void CloseCodec();

    int selector_;
    int mediaFlag_;
    int mode_ = 0;
    AVCodecContext* context_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
};

// Decoder chosen at open from the plug-in's audio codec and parameter, reset;
// null when the codec does not say yet.
CAudioDecoder* CreateAudioDecoderForCodec(int audioCodec, int codecParam);
// Decoder chosen from the first audio frame met (its length s), reset; null
// for a codec without a decoder.
CAudioDecoder* CreateAudioDecoderFromFrame(int audioCodec, int frameLength);
