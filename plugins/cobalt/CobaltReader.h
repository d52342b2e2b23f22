// The reader of fendra_cobalt: turns the chunks of one channel file into frame
// records and builds a side-data record from the vehicle data of every video
// chunk.
#pragma once
#include <memory>
#include "CobaltFile.h"
#include "RecordingReader.h"

class CFormatManager;

class CFileCobalt : public CRecordingReader {
public:
    explicit CFileCobalt(CFormatManager* manager);
    ~CFileCobalt() override;

    int Open(const char* path, int channel, const PasswordEntry* passwords, int count,
             int requirePassword) override;
    // The header and the pictures' times of the start and the last picture;
    // the last key frame, which only play needs, is not looked for.
    int OpenForSearch(const char* path, int channel) override;
    int SpecialRecording() const override { return special_; }
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(FrameRecord* main, FrameRecord* aux) override;
    int SeekIFrame(int64_t timeUs, int unused) override;
    int BackwardIFrame(FrameRecord* main, FrameRecord* aux) override;
    int ForwardIFrame(FrameRecord* main, FrameRecord* aux) override;

    // Reads up to the first video frame and keeps its time as the first frame
    // time; 0 when the file ends first.
    int ReadFirstVideoTime();

    // Builds the side-data record of a video chunk from its side block.
    // Returns the record's length (100 for a key frame, 56 for a predicted one).
    static uint32_t BuildSideData(bool keyFrame, const uint8_t* sideBlock, uint8_t* out);

private:
    int OpenFile(const char* path, int channel, bool forSearch);
    void FillTerminalInfo(const CBF_TEXTS& texts);
    void ComputeDuration(const CBF_HEADINFO& info);
    // The time the picture read last is delivered with: its own where it fits
    // the recording, else the picture's before it, or the start's in front of
    // it (PlacedPictureTime).
    int64_t PlacedTime(int64_t own) const;

    static constexpr size_t kSideDataBufferSize = 10240;

    CFormatManager* manager_;
    CBF_FILE* file_ = nullptr;
    std::unique_ptr<uint8_t[]> sideData_;
    int32_t channel_ = 0;
    int64_t lastVideoTime_ = 0;
    // The last picture delivered since the last rewind or seek (none: the lowest time): a
    // picture whose own time does not fit the recording takes its time.
    int64_t placedBefore_ = INT64_MIN;
    bool timesKnown_ = false;       // the header read found the pictures' times
    int special_ = -1;              // the header's recording kind: an alarm recording (1) or not
};
