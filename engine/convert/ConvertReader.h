// One channel of a conversion: its recording reader and, when re-encoding,
// its decoder; or, when copying, the H.264 records read since they were last
// taken. Audio records go to the audio callback of the chosen channel.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>
#include "AVFileManager.h"
#include "RecordTypes.h"
#include "VideoDecoder.h"

// One audio block of the chosen channel: data, length, record time, user.
typedef void (*ConvertAudioCallBack)(const uint8_t* data, int length, int64_t time, void* user);

class CConvertReader {
public:
    // Largest picture record that is copied; a larger one is refused and counted.
    static constexpr int kMaxRawFrameBytes = 4 * 1024 * 1024;
    // Raw bytes held between two takes at most (a key frame and its followers).
    static constexpr int kMaxPendingBytes = 16 * 1024 * 1024;

    CConvertReader() = default;
    CConvertReader(const CConvertReader&) = delete;
    CConvertReader& operator=(const CConvertReader&) = delete;
    virtual ~CConvertReader();

    // 0, or the failing result (1, 2 for a protected recording without its
    // password, CONVERT_RESULT_CANNOT_DECODE when it holds pictures but none
    // of them decodes; 1 when it holds none).
    int Open(const char* pluginName, const char* path, int channel, int decode, const PasswordEntry* list,
             int listCount);
    void Close();

    void SetStart(int startMs);
    // The time from which a picture ends the range (0: none, to the recording's end).
    void SetEndTime(int64_t time) { endTime_ = time; }
    void SyncTo(int64_t referenceTime);
    // The time up to which the range needs this recording (INT64_MAX: to its
    // end); its own end when it ends sooner by its length.
    void SetWantedEnd(int64_t time);
    // 1 when a picture came out (decoding) or a picture record was taken (copying).
    int Step();
    // One step unless the reader is more than 200 ms ahead of time; gives the ended flag.
    int Advance(int64_t time);

    // The last decoded picture; false before the first.
    bool CopyPicture(std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v, int& width,
                     int& height);
    // Picture records read since the last take, in order, and whether they
    // begin with a key frame; the held bytes are then released.
    void TakeRaw(std::vector<uint8_t>& out, bool& startsWithKey);
    size_t GetRawBytes() const { return pending_.size(); }
    // Lets the held records go unwritten (they would not fit the step), counted as refused.
    void DropRaw();

    void SetAudioCallBack(ConvertAudioCallBack callback, void* user);

    CAVFileReader* GetReader() const { return reader_.get(); }
    int IsEnded() const { return ended_; }
    // Ended at the range's end (rather than by running out).
    bool PassedEnd() const { return endTime_ != 0 && currentTime_ >= endTime_; }
    // The recording stopped delivering (a read failed) well before the end
    // that was asked of it, or the end of its own length: a card pulled out,
    // a file cut short.
    bool EndedEarly() const;
    int64_t GetCurrentTime() const { return currentTime_; }
    int64_t GetFirstTime() const { return firstTime_; }
    int GetFrameRate() const { return frameRate_; }
    int GetDurationMs() const { return durationMs_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetRefusedFrames() const { return refusedFrames_; }

private:
    int HandleRecord(const FrameRecord& record, bool& picture);
    void StepUntilPicture();

    std::unique_ptr<CAVFileReader> reader_;
    std::unique_ptr<CH264Decoder> decoder_;
    int ended_ = 0;
    bool readFailed_ = false;           // ended because a read delivered nothing
    int64_t currentTime_ = 0;
    int64_t endTime_ = 0;
    int64_t wantedEnd_ = 0;             // the last time the range needs from this recording
    int64_t firstTime_ = 0;
    int durationMs_ = 0;
    int frameRate_ = 25;
    int decode_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::vector<uint8_t> pending_;
    bool pendingStartsWithKey_ = false;
    bool awaitingKey_ = false;          // copies wait for a key frame after a start
    int keyFrame_ = 0;
    int refusedFrames_ = 0;
    int64_t pictureRecords_ = 0;        // picture records read since the open
    ConvertAudioCallBack audioCallBack_ = nullptr;
    void* audioUser_ = nullptr;
};
