// A channel's H.264 decoder. The base knows the picture size, announces it
// when it becomes known or changes, draws each picture, and holds the last
// one (a reference to the decoder's own picture, not a copy) for repeating
// it and for BMP capture; CH264Decoder decodes with libavcodec, one packet
// per frame record. Pictures the decoder holds back for reordering (a stream
// with B-frames) come out at a drain; a stream whose pictures it cannot show
// is said once as a problem the program can read.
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

// What keeps a channel's pictures from being shown.
enum VideoProblem : int {
    VIDEO_PROBLEM_NONE = 0,
    // Pictures in a format the player cannot show (4:2:2, 4:4:4, more than
    // 8 bits), or a stream that is not H.264 at all (HEVC, MPEG-4 part 2).
    VIDEO_PROBLEM_FORMAT = 1,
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

    // Shows the pictures held back for reordering (drawn and kept as the last
    // one, timed after the last picture shown), then starts afresh: the next
    // record should be a key frame. 1 when a picture came out.
    virtual int Drain() { return 0; }
    // Forgets the pictures held back, as before a seek.
    virtual void Reset() {}
    // Key frames only (fast play, the first picture): every record is
    // drained at once, so its picture is not held for frames that never come.
    void SetDrainEachRecord(bool drain) { drainEachRecord_ = drain; }
    // Records were fed since the last drain or reset: pictures may be held.
    bool HoldsPictures() const { return holdsPictures_.load(); }
    // A VideoProblem, kept from the first time it is seen until Close.
    int GetProblem() const { return problem_.load(); }

    void SetDrawOutput(CDrawOutput* output) { drawOutput_ = output; }
    void SetSizeSink(CVideoSizeSink* sink) { sizeSink_ = sink; }
    int GetWidth() const { return width_.load(); }
    int GetHeight() const { return height_.load(); }

    // Draws the last picture again, with time 0.
    void Redraw();
    // Sets the draw surfaces up again for the known size (after they were freed).
    void RestoreDraw();
    // Writes the last picture as a 24-bit BMP. 0 when a whole file was written,
    // 1 when there was no picture, the file could not be written (nothing is
    // left of it) or the name holds a link or anything but a regular file.
    int CaptureBMP(const char* path);
    // Copy of the last picture's planes (tests, conversion). false before the first.
    bool CopyLastPicture(std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v,
                         int& width, int& height);

protected:
    // A decoded 4:2:0 picture: size notice when new, draw, then hold it as
    // the last picture (taken over from `picture`, which is left empty).
    void PresentPicture(AVFrame* picture, uint32_t timeLow, uint32_t timeHigh);
    void NoteProblem(int problem)
    {
        int none = VIDEO_PROBLEM_NONE;
        problem_.compare_exchange_strong(none, problem);
    }
    void ClearProblem() { problem_ = VIDEO_PROBLEM_NONE; }

    bool drainEachRecord_ = false;
    std::atomic<bool> holdsPictures_{false};
    int64_t lastShownTime_ = 0;         // times of the last two pictures drawn
    int64_t previousShownTime_ = 0;

private:
    void SetSize(int width, int height);

    CDrawOutput* drawOutput_ = nullptr;
    CVideoSizeSink* sizeSink_ = nullptr;
    bool drawing_ = true;             // false while DecodeWithoutDrawing runs
    AVFrame* aheadOut_ = nullptr;     // where DecodeAhead takes the picture
    std::atomic<int> sizeKnown_{0};
    std::atomic<int> width_{0};
    std::atomic<int> height_{0};
    std::atomic<int> problem_{VIDEO_PROBLEM_NONE};
    CSectionLock lock_;               // guards last_ and the drawing of a picture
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
    int Drain() override;
    // At the end of a stream: shows the next picture held back for
    // reordering, one a call, timed as Drain times them. 0 when none is
    // left; the decoder then starts afresh.
    int DrainNext();
    void Reset() override;

    // Records fed without a picture and without a stream the decoder
    // understands (no sequence parameters) before the stream is called one
    // it cannot show: four seconds at the recorders' 25 a second, longer
    // than their distance between key frames.
    static constexpr int kFruitlessRecords = 100;

private:
    int ReceivePictures(uint32_t timeLow, uint32_t timeHigh);
    // Shows the picture just received when it is one the output can show.
    int ShowReceived(uint32_t timeLow, uint32_t timeHigh);
    // Drains the held pictures with times from `time` on, `step` apart.
    int DrainAt(int64_t time, int64_t step);

    AVCodecContext* context_ = nullptr;
    int fruitlessRecords_ = 0;          // fed since the last picture, while no stream is known
    AVFrame* picture_ = nullptr;
    AVPacket* packet_ = nullptr;
};

// Chroma plane size of a 4:2:0 picture.
inline int ChromaWidth(int width) { return (width + 1) / 2; }
inline int ChromaHeight(int height) { return (height + 1) / 2; }
