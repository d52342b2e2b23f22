// The channels of one conversion and what one step writes: the mosaic of
// their last pictures encoded with Xvid and repeated to keep time, or their
// H.264 records copied as read, each once.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "AviWriter.h"
#include "ConvertReader.h"
#include "FramePacer.h"
#include "XvidEncoder.h"

constexpr int CONVERT_MAX_CHANNELS = 10;

struct SwsContext;

class CConvertSource {
public:
    CConvertSource() = default;
    CConvertSource(const CConvertSource&) = delete;
    CConvertSource& operator=(const CConvertSource&) = delete;
    virtual ~CConvertSource();

    // 0, or the first failing channel's result; 1 for picture sizes that differ when re-encoding.
    // A mosaic wider or higher than the codec can code is made smaller to fit.
    int Open(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels, int count,
             int reencode, int audioIndex, const PasswordEntry* list, int listCount, int* widths, int* heights,
             ConvertAudioCallBack audioCallBack, void* audioUser);
    void Close();

    // The range (ms from the reference's first frame) holds pictures of the
    // recording: 0 <= start <= end, and the start before the recording's end
    // where its length is known. An end at or past the recording's length
    // converts to its end.
    bool HoldsRange(int startMs, int endMs) const;
    void Start(int startMs, int endMs);
    // 1 when a step was written, 0 when every channel ran out or the range
    // ended, -1 when a write failed.
    int Step(int* positionMs);
    int ReadAll();
    // The recording's length in ms from the reference's first frame: up to
    // the last end of its channels (0 when a channel's length is unknown).
    int GetLengthMs() const { return lengthMs_; }
    // Where the sound of the channel whose first record is at time goes so that
    // it plays with its pictures (microseconds): the silence it needs before
    // it when it begins after the first picture written (a channel that
    // started later), or, negative, how much of it lies before that picture
    // and is left out (its pictures there are not shown), the channel that
    // paces the start as every other.
    int64_t SoundOffset(int64_t time) const;

    // The time of the first picture written: the file's start.
    int64_t GetStartTime() const { return startTime_; }
    // Where the last picture read lies in the file, by its slot (microseconds).
    int64_t GetVideoPositionUs() const { return pacer_.GetPositionUs(); }
    void SetAviFile(AviOutput* avi) { avi_ = avi; }
    void MarkWriteFailed() { writeFailed_ = true; }
    void SetLimit(int limit) { limit_ = limit; }

    // Some channel's recording stopped well before the range's end.
    bool EndedEarly() const;
    // The mosaic was made smaller than its pictures to fit the codec.
    bool IsScaled() const { return scaled_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetColumns() const { return columns_; }
    int GetRows() const { return rows_; }
    // The file's rate: that of the fastest channel's pictures.
    FrameRate GetFrameRate() const { return frameRate_; }
    int GetReferenceIndex() const { return referenceIndex_; }
    int GetCount() const { return count_; }
    CConvertReader* GetReader(int index) const;
    // Picture records that were too large to copy, over all channels.
    int GetRefusedFrames() const;

    // Lays the channels' last pictures into the grid (exposed for tests).
    void ComposeMosaic();
    const std::vector<uint8_t>& GetPicture() const { return picture_; }

private:
    int WriteMosaic();
    // Encodes the mosaic and writes it this many times.
    int WriteEncoded(int times);
    // At the end: the mosaic held for its slots, then the pictures the
    // decoders held back for reordering (a stream with B-frames), one a
    // slot, each channel's next in its cell.
    int WriteLast();
    // Lays the picture just copied out of a reader (width x height) into a
    // cell of a mosaic that was made smaller.
    void ScaleIntoCell(int width, int height, uint8_t* const cell[3], int chromaStride);
    int WriteRaw();
    // At the end of a copy: the empty slots the last picture spans behind it.
    int WriteEmptyAfterLast();
    // Moves the reported position on to the reference's current time.
    void FollowPosition();
    // The channel that paces from time on: the first reference while its
    // recording runs, else the fastest channel (the first of equals) whose
    // recording has not run out by then; -1 when none.
    int PaceAt(int64_t time) const;
    // The reference ran out before the range's end: the pace passes to a
    // channel still running. False when none is.
    bool HandOver();

    std::unique_ptr<CConvertReader> readers_[CONVERT_MAX_CHANNELS];
    int referenceIndex_ = -1;           // the channel that paces now
    int firstReference_ = -1;           // the one that paces from the start, whose first frame is the origin
    int startPace_ = -1;                // the one that paced the range's start
    int64_t startTime_ = 0;             // the time of the first picture written
    int lengthMs_ = 0;
    int count_ = 0;
    int64_t referenceFirstTime_ = 0;
    FrameRate frameRate_;
    int width_ = 0;
    int height_ = 0;
    int cellWidth_ = 0;
    int cellHeight_ = 0;
    int rows_ = 1;
    int columns_ = 1;
    std::vector<uint8_t> picture_;      // I420: Y, then U, then V
    std::vector<uint8_t> output_;
    CXvidEncoder encoder_;
    int reencode_ = 0;
    CFramePacer pacer_;
    // The reported position: it follows the reference's frame times by their
    // gaps, so a clock jump or a damaged frame time (a break, as for the
    // pacer) does not become the position, and it stays within the length.
    int64_t positionUs_ = 0;
    int64_t positionTime_ = 0;          // the reference time it was last moved to
    int limit_ = 0;
    AviOutput* avi_ = nullptr;          // borrowed from the task
    bool primed_ = false;               // the pictures positioning found are not written yet
    bool writeFailed_ = false;
    std::vector<uint8_t> planeY_, planeU_, planeV_;
    bool scaled_ = false;
    SwsContext* scaler_ = nullptr;
};
