// One channel of a conversion: its recording reader and, when re-encoding,
// its decoder; or, when copying, the H.264 records read since they were last
// taken. Audio records go to the audio callback of the chosen channel. The
// reader reads a few records ahead, so that each picture is timed against the
// pictures on both sides of it and a channel steps up to a time without
// passing it.
#pragma once
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>
#include "AVFileManager.h"
#include "FramePacer.h"
#include "PicturePlacement.h"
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

    // Positions at the key frame at or before the start; the time its first
    // picture takes is known from here (GetStartPictureTime).
    void SetStart(int startMs);
    // Reads up to the first picture from the start.
    void ReadFirstPicture() { StepUntilPicture(); }
    // The time from which a picture ends the range (0: none, to the recording's end).
    void SetEndTime(int64_t time) { endTime_ = time; }
    // Positions at the key frame at or before the time and reads up to the
    // last picture at or before it (none when the recording starts later).
    void SyncTo(int64_t referenceTime);
    // The time up to which the range needs this recording (INT64_MAX: to its
    // end); its own end when it ends sooner by its length.
    void SetWantedEnd(int64_t time);
    // 1 when a picture came out (decoding) or a picture record was taken (copying).
    int Step();
    // Steps up to the last picture at or before time; gives the ended flag.
    int Advance(int64_t time);
    // At the end: the next picture the decoder held back for reordering (a
    // stream with B-frames) comes out as the last picture. 1 when one did.
    int DrainNext();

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
    // The time of the last picture read, placed between its neighbours when
    // its own lies outside them (a damaged time).
    int64_t GetCurrentTime() const { return currentTime_; }
    // The time of the first picture read since the last positioning.
    int64_t GetStartPictureTime() const { return startPictureTime_; }
    int64_t GetFirstTime() const { return firstTime_; }
    // The rate its pictures bear out (the name's when they keep it).
    FrameRate GetFrameRate() const { return frameRate_; }
    int GetDurationMs() const { return durationMs_; }
    int GetWidth() const { return width_; }
    int GetHeight() const { return height_; }
    int GetRefusedFrames() const { return refusedFrames_; }

private:
    // Two records read together, kept with copies of their bytes.
    struct AheadPair {
        FrameRecord records[2];
        std::vector<uint8_t> bytes[2];
    };

    int HandleRecord(const FrameRecord& record);
    // Steps up to the last picture at or before time, at most maxPictures of them.
    void AdvanceUpTo(int64_t time, int maxPictures);
    void StepUntilPicture();
    // A fresh position: what was read ahead and the pictures' order belong to the old one.
    void Seek(int64_t time);
    void SeekToStart();
    // Readers land a seek at the key frame at or before the time, or at the
    // next one: the seek goes back until it lands at or before the time, and
    // the reading starts at the last key frame there is up to the time.
    void SeekKeyAtOrBefore(int64_t time);
    // From where a seek landed, the records before the last key frame at or
    // before the time are passed over (a seek may land a few key frames early).
    void PassOverToLastKeyAtOrBefore(int64_t time);
    // Reads one more pair ahead; false when the recording delivers no more.
    bool ReadAhead();
    // The next pair (its bytes kept until the one after is taken); false
    // when the recording delivers no more.
    bool ReadPair(FrameRecord& main, FrameRecord& aux);
    // The own times of the next pictures (up to count) that the recording
    // holds, reading ahead for them; how many were found.
    int PeekPictureTimes(int64_t* times, int count);
    // After positioning at the key frame at or before the time: where that
    // key frame does not lie in line with the pictures behind it (a gap the
    // recorder left, a pause, a damaged time), the pictures in front of it
    // are read too, to weigh its time as play does, and it is positioned again.
    void TakePicturesInFront(int64_t time);
    // Where the next picture will be placed; false when there is none.
    bool NextPictureTime(int64_t& time);
    // The rate the first pictures of the recording bear out against the one
    // its file names; leaves the reader to be positioned anew.
    void MeasureFrameRate(int namedRate);
    // Forgets the positioning's state (a new start or a new range).
    void ResetPosition();

    std::unique_ptr<CAVFileReader> reader_;
    std::unique_ptr<CH264Decoder> decoder_;
    int ended_ = 0;
    bool readFailed_ = false;           // ended because a read delivered nothing
    int64_t currentTime_ = 0;
    int64_t lastOwnTime_ = 0;           // the own time of the last picture read, before it was placed
    // The pictures read since the last positioning (and those in front of
    // its first one, where they were read), by their placed times.
    CPicturePlacement placement_;
    bool placedSincePositioning_ = false;
    int64_t startPictureTime_ = 0;
    int64_t endTime_ = 0;
    int64_t wantedEnd_ = 0;             // the last time the range needs from this recording
    int64_t firstTime_ = 0;
    int durationMs_ = 0;
    FrameRate frameRate_;
    int decode_ = 0;
    int width_ = 0;
    int height_ = 0;
    std::deque<AheadPair> ahead_;       // pairs read ahead of the one handled, in order
    bool aheadFailed_ = false;          // the read after them delivered nothing
    std::vector<uint8_t> handled_[2];   // the bytes of the pair being handled
    std::vector<uint8_t> pending_;
    bool pendingStartsWithKey_ = false;
    bool awaitingKey_ = false;          // copies wait for a key frame after a start
    bool pictureSeen_ = false;          // a picture record was handled since the last positioning
    int keyFrame_ = 0;
    int refusedFrames_ = 0;
    int64_t pictureRecords_ = 0;        // picture records read since the open
    ConvertAudioCallBack audioCallBack_ = nullptr;
    void* audioUser_ = nullptr;
};
