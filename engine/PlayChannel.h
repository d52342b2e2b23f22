// One channel file of a player: its plug-in reader, the video and audio
// queues, the H.264 decoder, the draw and wave outputs and one worker thread
// that reads ahead, waits until the next picture is due by the player's clock,
// hands side data to the player and draws.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>
#include "AVFileManager.h"
#include "DrawOutput.h"
#include "FrameQueue.h"
#include "VideoDecoder.h"
#include "WaveOutput.h"
#include "WorkThread.h"

class CPlaySession;

class CPlayChannel : public CVideoSizeSink {
public:
    static constexpr int kFrameBufferBytes = 409600;
    static constexpr int kVideoQueueRecords = 300;
    static constexpr int kVideoQueueBytes = 1536000;
    static constexpr int kAudioQueueRecords = 1000;
    static constexpr int kAudioQueueBytes = 512000;

    CPlayChannel(CPlaySession* player, int index);
    ~CPlayChannel() override;

    int Open(const char* pluginName, const char* path, int channel, WindowHandle* window,
             const PasswordEntry* list, int listCount, int requirePassword);
    void Close();
    int Start();
    int StopWorker();
    void SeekTo(int64_t time);
    // keyFramesOnly: the first-frame export (rewind, show the first key
    // frame); otherwise a seek's pre-read.
    void PreRead(bool keyFramesOnly);
    int ReadFirstGps(int maxPairs, GpsRecord* out);

    int SoundOn();
    int SoundOff();
    void PauseSound(int pause);
    void ApplyRate(int rate);
    void FlushQueues();

    const FileInfo& GetFileInfo() const { return fileInfo_; }
    int64_t GetFirstFrameTime() const { return firstFrameTime_; }
    bool IsEndOfFile() const { return endOfFile_.load(); }
    // At the end of the file with every picture read also shown.
    bool IsFinished();
    int GetVideoWidth() const { return decoder_.GetWidth(); }
    int GetVideoHeight() const { return decoder_.GetHeight(); }
    int GetTerminalInfo(TerminalInfo* out);
    int GetIOName(IoNames* out);
    int GetAudioMode() { return wave_.GetDecoderMode(); }

    CDrawOutput& Draw() { return draw_; }
    // The sound waiting to be played (tests look at what is stale).
    CFrameQueue& AudioQueue() { return audioQueue_; }
    int CaptureBMP(const char* path) { return decoder_.CaptureBMP(path); }
    int SetVolume(int volume) { return wave_.SetVolume(volume); }

    void OnVideoSize(int width, int height) override;

private:
    static int WorkerEntry(void* user);
    void WorkerProc();
    // One step under the channel lock; true when the worker should wait a tick.
    bool Step();
    void ReadPairs(int n, bool keyFramesOnly);
    void ReadKeyFrame();
    void QueueFrame(const FrameRecord& record);
    bool IsDue();
    int ShowNext();
    void UpdateWatermark(const uint8_t* data, int length);
    void StartSound();

    CWorkThread worker_;
    std::atomic<int> pictureShown_{0};
    CFrameQueue videoQueue_;
    CFrameQueue audioQueue_;
    CDrawOutput draw_;
    CH264Decoder decoder_;
    CWaveOutput wave_;
    int audioCodec_ = 0;
    int codecParam_ = 0;
    std::vector<uint8_t> frameBuffer_;
    CSectionLock lock_;                 // the reader, the video queue's consumer side, decoding
    std::atomic<uint32_t> redrawTick_{0};
    std::unique_ptr<CAVFileReader> reader_;
    FileInfo fileInfo_{};
    std::atomic<bool> endOfFile_{false};
    int64_t firstFrameTime_ = 0;
    std::atomic<int> soundOn_{0};
    bool terminalFlagsKnown_ = false;
    int terminalFlags_ = 0;
    int watermarkShown_ = -1;           // -1 unknown, 0 cleared, 1 valid, 2 invalid
    CPlaySession* player_;
    int index_;
};
