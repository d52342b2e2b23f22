// The AVI reader of fendra_amber: frames of the recorders' ".avi" recordings
// through quandor. Side-data blocks become SideDataRecords stamped with the
// time of the last video frame; the start time comes from the file name.
#pragma once
#include <memory>
#include "Quandor.h"
#include "RecordingReader.h"

class CFormatManager;

class CFileAvi : public CRecordingReader {
public:
    explicit CFileAvi(CFormatManager* manager);
    ~CFileAvi() override;

    int Open(const char* path, int channel, const PasswordEntry* passwords, int count,
             int requirePassword) override;
    // The length from the header list and idx1 (_AR_OpenFileForLength).
    int OpenForSearch(const char* path, int channel) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(FrameRecord* main, FrameRecord* aux) override;
    int SeekIFrame(int64_t timeUs, int unused) override;
    int BackwardIFrame(FrameRecord* main, FrameRecord* aux) override;
    int ForwardIFrame(FrameRecord* main, FrameRecord* aux) override;

    static constexpr size_t kFrameBufferSize = AR_FRAME_BUFFER_BYTES;
    static constexpr size_t kSideDataBufferSize = 204800;
    static constexpr int kDefaultInputNames = 6;

private:
    // What Open and OpenForSearch take from an opened file: its length, the
    // start and frame rate its name gives, the default input names.
    void TakeRecords(const char* path);
    void Convert(int length, int kind, int key, int64_t time, FrameRecord* main);

    CFormatManager* manager_;
    AR_HANDLE file_ = nullptr;
    std::unique_ptr<uint8_t[]> frame_;
    std::unique_ptr<uint8_t[]> sideData_;
    int64_t lastVideoTime_ = 0;
};
