// A conversion job: the object behind a conversion handle. It opens the
// channels, writes the AVI file on a thread of its own and reports progress,
// the end once the file is complete, or why it is not (AVPlayConvert.h).
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>
#include "AVPlayConvert.h"
#include "AudioDecoder.h"
#include "AviWriter.h"
#include "ConvertSource.h"
#include "WorkThread.h"

class CConvertTask {
public:
    CConvertTask() = default;
    CConvertTask(const CConvertTask&) = delete;
    CConvertTask& operator=(const CConvertTask&) = delete;
    virtual ~CConvertTask();

    int Open(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels, int count,
             int reencode, int audioIndex, const PasswordEntry* list, int listCount, int* widths, int* heights);
    void SetCallBack(void* user, ConvertCallBack callback);
    // 1 when already started, without a source, for a range that holds no
    // picture of the recording, or when the file cannot be created: at path
    // (a link there is refused), or in the regular file open for writing at
    // fd (when path is null); a file another job writes is refused too.
    int Start(int startMs, int endMs, const char* path, int fd, int limit);
    // From the job's own callback the thread cannot wait for itself: it is
    // asked to end and completes the file itself once the callback returns.
    int Stop();
    // True on the job's own thread (its callback runs there).
    bool IsOwnThread() const;

    // Tests: makes the writer refuse chunks past this many bytes (a full disk).
    void SetFileSizeLimit(uint64_t bytes) { sizeLimit_ = bytes; }
    CConvertSource* GetSource() { return source_.get(); }
    // The written picture's size, and whether the mosaic was made smaller to fit the codec.
    void GetPictureSize(int* width, int* height, int* scaled) const;

private:
    static int ThreadRoutine(void* user);
    static void AudioThunk(const uint8_t* data, int length, int64_t time, void* user);
    int Process();
    // Completes and closes the file (the thread is not running, or is the
    // caller): 0, or the state that says why it is not complete.
    int FinishFile();
    void WriteAudio(const uint8_t* data, int length, int64_t time);
    // Writes this much silence into the sound; false when it could not be written.
    bool WriteSilence(int64_t microseconds);
    bool WriteSamples(const int16_t* samples, int count);
    // The sound keeps its clock as the pictures do: a block whose time lies
    // well past the sound written, as the pictures read do (the recorder
    // paused), has the silence in between written in front of it. False when
    // that could not be written.
    bool KeepSoundClock(int64_t time);
    // Calls the callback as it is registered now, outside the lock.
    void Report(int state, int position);

    // Guards what the job's thread reads while the caller may write it: the
    // callback and its user value, the limit, the file's hand-over and the
    // stop from the job's own callback.
    std::mutex stateLock_;
    ConvertCallBack callBack_ = nullptr;
    void* callBackUser_ = nullptr;
    CWorkThread thread_;
    std::atomic<bool> finishOnExit_{false};     // Stop came from the thread itself
    std::atomic<bool> started_{false};          // from a Start until the next Stop
    std::unique_ptr<CConvertSource> source_;
    AviOutput* avi_ = nullptr;
    std::unique_ptr<CAudioDecoder> audioDecoder_;
    bool audioDecoderTried_ = false;
    bool soundStarted_ = false;         // the run has written sound (or the silence before it)
    int64_t soundSamples_ = 0;          // written in this run
    int64_t soundOrigin_ = 0;           // the recording's time of the sample at soundOriginSamples_
    int64_t soundOriginSamples_ = 0;
    std::vector<int16_t> pcm_;
    char compressor_[12] = {};
    int limit_ = 0;
    int audioIndex_ = 0;
    uint64_t sizeLimit_ = AVI_MAX_FILE_BYTES;
};
