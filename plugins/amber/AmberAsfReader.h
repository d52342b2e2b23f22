// The ASF reader of fendra_amber: frames of the recorders' ".264" recordings
// through vorsel. The recorder's user-data block gives start time, terminal
// texts, input names and, for protected recordings, the password check block;
// key frames of a protected recording are unscrambled with the password that
// matched.
#pragma once
#include <memory>
#include "RecordingReader.h"
#include "Vorsel.h"

class CFormatManager;

// The recorder's user-data block (offsets from its start).
namespace AmberUserData {
constexpr size_t kYear = 1;             // signed, year - 2000
constexpr size_t kMonth = 2;
constexpr size_t kDay = 3;
constexpr size_t kHour = 4;
constexpr size_t kMinute = 5;
constexpr size_t kSecond = 6;
constexpr size_t kTerminal = 8;         // TerminalInfo layout, 100 bytes
constexpr size_t kFlags = 108;
constexpr uint8_t kFlagNames = 0x01;
constexpr uint8_t kFlagProtected = 0x02;
constexpr size_t kWithTerminal = 108;   // length that holds the terminal texts and start
constexpr size_t kWithFlags = 116;      // length from which names and protection are looked at
constexpr size_t kNames = 116;          // 8 names of 20 bytes, then 20 bytes not read
constexpr int kNameCount = 8;
constexpr size_t kNamesBlock = 180;
constexpr size_t kCheckBlock = 68;      // int32 length n, 32 expected bytes, 32 scrambled bytes
constexpr size_t kCheckExpected = 4;
constexpr size_t kCheckScrambled = 36;
constexpr int kMaxCheckLength = 32;
}  // namespace AmberUserData

class CFileAsf : public CRecordingReader {
public:
    explicit CFileAsf(CFormatManager* manager);
    ~CFileAsf() override;

    int Open(const char* path, int channel, const PasswordEntry* passwords, int count,
             int requirePassword) override;
    // The header's records and the length weighed by the video objects at
    // the file's head and tail (ASF_CreateLengthReader).
    int OpenForSearch(const char* path, int channel) override;
    int Close() override;
    int SeekBegin() override;
    int ReadFrame(FrameRecord* main, FrameRecord* aux) override;
    int SeekIFrame(int64_t timeUs, int unused) override;
    int BackwardIFrame(FrameRecord* main, FrameRecord* aux) override;
    int ForwardIFrame(FrameRecord* main, FrameRecord* aux) override;

    // vorsel's milliseconds (a 10-second preroll included) as frame time in microseconds.
    static int64_t FrameTime(uint64_t ms);
    // Seconds of vorsel's clock length as the recording's duration in milliseconds.
    static int32_t DurationMs(int hours, int minutes, int seconds);

    bool PasswordMatched() const { return matched_ != 0; }
    static constexpr size_t kFrameBufferSize = 512000;

private:
    // What Open and OpenForSearch take from the header: the length, the user
    // data and the frame rate; false (the reader closed) when the user data
    // is damaged.
    bool TakeHeaderRecords(const char* path, const PasswordEntry* passwords, int count);
    bool ProbeFirstFrame();
    // false: the user data is damaged.
    bool ReadUserData(const char* path, const PasswordEntry* passwords, int count);
    void MatchPassword(const PasswordEntry* passwords, int count);
    // 0 and main filled, 1 at the end; frames larger than the buffer are passed over.
    int Deliver(int (*next)(ASF_READER, ASF_FRAME*), FrameRecord* main);
    void Convert(const ASF_FRAME& frame, FrameRecord* main);

    CFormatManager* manager_;
    ASF_READER reader_ = nullptr;
    ASF_FILE_INFO info_{};
    int32_t checkLength_ = 0;
    uint8_t checkExpected_[AmberUserData::kMaxCheckLength] = {};
    uint8_t checkScrambled_[AmberUserData::kMaxCheckLength] = {};
    int32_t matched_ = 0;
    PasswordEntry kept_{};
    std::unique_ptr<uint8_t[]> frame_;
};
