// The reader of fendra_basalt: one channel of an ".mdv" recording through the
// MDV library. Frames of the other channels are passed over; side data of
// every channel is delivered, decoded into a side-data record.
#pragma once
#include <memory>
#include "RecordingReader.h"

class CFormatManager;

class CFileMdv : public CRecordingReader {
public:
    explicit CFileMdv(CFormatManager* manager);
    ~CFileMdv() override;

    int Open(const char* path, int channel, const PasswordEntry* passwords, int count,
             int requirePassword) override;
    // The header's records and the channel's length from the frames at the
    // file's head and tail (MDV_MODE_LENGTH).
    int OpenForSearch(const char* path, int channel) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(FrameRecord* main, FrameRecord* aux) override;
    int SeekIFrame(int64_t timeUs, int unused) override;
    int BackwardIFrame(FrameRecord* main, FrameRecord* aux) override;
    int ForwardIFrame(FrameRecord* main, FrameRecord* aux) override;

    static constexpr unsigned kFrameBufferSize = 512000;
    static constexpr unsigned kSideDataBufferSize = 10240;

private:
    struct MdvFrame {
        unsigned length = 0;
        int channel = 0;
        int kind = 0;
        uint64_t time = 0;
    };
    // The next whole frame into the frame buffer; frames too large for it are
    // passed over. false at the end or on an error.
    bool NextFrame(MdvFrame& frame);
    // The length as durationMs, the header's records and what the name says.
    void TakeRecords(const char* path, uint64_t lengthUs);
    void ReadHeaderRecords();

    CFormatManager* manager_;
    unsigned long handle_ = 0;
    std::unique_ptr<uint8_t[]> frame_;
    std::unique_ptr<uint8_t[]> sideData_;
    int32_t channel_ = 0;
};
