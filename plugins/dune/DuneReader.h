// The reader of fendra_dune: one channel of a "DVSMEDIADATA" file, which
// holds four camera channels as a stream of "PH" records behind a 44-byte
// header. The byte layout lies in DuneReader.cpp, beside the code reading it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <memory>
#include "RecordingReader.h"

class CFileDune : public CRecordingReader {
public:
    CFileDune();
    ~CFileDune() override;

    int Open(const char* path, int channel, const PasswordEntry* passwords, int count,
             int requirePassword) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(FrameRecord* main, FrameRecord* aux) override;
    int SeekIFrame(int64_t timeUs, int unused) override;
    int BackwardIFrame(FrameRecord* main, FrameRecord* aux) override;
    int ForwardIFrame(FrameRecord* main, FrameRecord* aux) override;

    static constexpr int kHeaderSize = 44;
    static constexpr int kRecordHeaderSize = 16;
    static constexpr int kChainRecordSize = 28;
    static constexpr int32_t kFrameBufferSize = 512000;
    static constexpr uint32_t kMaxSeconds = 1024;

    // "PH" and a payload length 0 <= length < 512000.
    static bool IsFrameHeader(const uint8_t* record);
    // Kind byte 1 is a key frame; every other kind is delivered as a predicted
    // frame so that only the defined frame types leave the reader.
    static uint32_t FrameType(uint8_t kind);
    // Seconds since 1970 taken as UTC, without a time-zone shift.
    static SYSTEMTIME SecondsToSystemTime(int64_t seconds);

private:
    int ReadHeader();
    // The end time of an unfinished recording, from the chain of 'Z' records.
    uint32_t WalkChain(uint32_t start);
    bool ReadExact(void* buffer, size_t size);
    bool SeekTo(int64_t offset);

    FILE* stream_ = nullptr;
    int64_t fileSize_ = 0;
    std::unique_ptr<uint8_t[]> frame_;
    int32_t channel_ = 0;
    int64_t lastVideoTime_ = 0;
};
