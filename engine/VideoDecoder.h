// A channel's H.264 decoder. The base knows the picture size, announces it
// when it becomes known or changes, draws each picture, and holds the last
// one (a reference to the decoder's own picture, not a copy) for repeating
// it and for BMP capture; CH264Decoder decodes with libavcodec, one packet
// per frame record.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>
#include "WorkThread.h"

class CDrawOutput;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

// Told when the picture size becomes known or changes (the owning channel).
class CVideoSizeSink {
public:
    virtual ~CVideoSizeSink() = default;
    virtual void OnVideoSize(int width, int height) = 0;
};

class CVideoDecoder {
public:
    CVideoDecoder();
    CVideoDecoder(const CVideoDecoder&) = delete;
    CVideoDecoder& operator=(const CVideoDecoder&) = delete;
    virtual ~CVideoDecoder();

    // 1 when ready to decode.
    virtual int Open(int reserved) = 0;
    // 1 when a picture came out of this record (and was drawn).
    virtual int Decode(int type, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh) = 0;
    virtual int Close() { return 1; }
    // Decode for the decoder's own state only: a picture that comes out is
    // neither drawn nor kept (it was shown already).
    int DecodeWithoutDrawing(int type, const uint8_t* data, int length);
    // Decode ahead of time: a picture that comes out is neither drawn nor
    // kept but handed over in `out` (1), to be shown later with ShowPicture.
    int DecodeAhead(int type, const uint8_t* data, int length, AVFrame* out);
    // Shows a picture decoded ahead, as if it had just come out of the
    // decoder (size notice, draw, kept as the last picture); leaves it empty.
    void ShowPicture(AVFrame* picture, uint32_t timeLow, uint32_t timeHigh)
    {
        PresentPicture(picture, timeLow, timeHigh);
    }

    void SetDrawOutput(CDrawOutput* output) { drawOutput_ = output; }
    void SetSizeSink(CVideoSizeSink* sink) { sizeSink_ = sink; }
    int GetWidth() const { return width_.load(); }
    int GetHeight() const { return height_.load(); }

    // Draws the last picture again, with time 0.
    void Redraw();
    // Sets the draw surfaces up again for the known size (after they were freed).
    void RestoreDraw();
    // Writes the last picture as a 24-bit BMP. 0 when a whole file was written,
    // 1 when there was no picture or the file could not be written.
    int CaptureBMP(const char* path);
    // Copy of the last picture's planes (tests, conversion). false before the first.
    bool CopyLastPicture(std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v,
                         int& width, int& height);

protected:
    // A decoded 4:2:0 picture: size notice when new, draw, then hold it as
    // the last picture (taken over from `picture`, which is left empty).
    void PresentPicture(AVFrame* picture, uint32_t timeLow, uint32_t timeHigh);

private:
    void SetSize(int width, int height);

    CDrawOutput* drawOutput_ = nullptr;
    CVideoSizeSink* sizeSink_ = nullptr;
    bool drawing_ = true;             // false while DecodeWithoutDrawing runs
    AVFrame* aheadOut_ = nullptr;     // where DecodeAhead takes the picture
    std::atomic<int> sizeKnown_{0};
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    CSectionLock lock_;               // guards last_
    // The last picture drawn, sharing the decoder's buffers (they are not
    // reused while held); empty before the first. Read with its own size.
    AVFrame* last_ = nullptr;
};

class CH264Decoder : public CVideoDecoder {
public:
    CH264Decoder() = default;
    ~CH264Decoder() override;
    int Open(int reserved) override;
    int Decode(int type, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh) override;
    int Close() override;

private:
    int ReceivePictures(uint32_t timeLow, uint32_t timeHigh);

    AVCodecContext* context_ = nullptr;
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
};

// Chroma plane size of a 4:2:0 picture.
inline int ChromaWidth(int width) { return (width + 1) / 2; }
inline int ChromaHeight(int height) { return (height + 1) / 2; }
