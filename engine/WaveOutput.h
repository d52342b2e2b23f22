// Moves a channel's sound from its audio queue into the output library's
// wave output, which asks for it on its own thread. The audio queue is the
// hand-over: the channel thread pushes single voice frames, the wave thread
// pops and decodes them here.
#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include "AudioDecoder.h"
#include "AvShow.h"
#include "FrameQueue.h"
#include "RecordTypes.h"

class CWaveOutput {
public:
    static constexpr int kFrameBufferBytes = 2048;

    CWaveOutput();
    CWaveOutput(const CWaveOutput&) = delete;
    CWaveOutput& operator=(const CWaveOutput&) = delete;
    virtual ~CWaveOutput();

    void SetQueue(CFrameQueue* queue) { queue_ = queue; }
    // The decoder chosen at open, or none yet (then the first frame chooses).
    void SetDecoder(CAudioDecoder* decoder, int audioCodec);
    int GetDecoderMode();

    int SetWaveFormat(const AudioFormat* format, int frameBytes);
    int Play();
    int Stop();
    int Pause(int pause);
    int SetVolume(int volume);
    bool IsPlaying() const { return playing_.load(); }

    // The wave output's pull: fills up to bytes with decoded sound and gives
    // how many bytes were written (0 when nothing was queued).
    int PullAudio(uint8_t* buffer, int bytes);

private:
    static int32_t PullThunk(uint8_t* buffer, int32_t bytes, void* user);

    AVSHOW_WAVE wave_ = nullptr;
    CFrameQueue* queue_ = nullptr;
    std::atomic<bool> playing_{false};      // set by the control thread, read by the channel thread

    std::mutex decoderLock_;            // decoder, codec and the pending samples
    std::unique_ptr<CAudioDecoder> decoder_;
    int audioCodec_ = 0;
    uint8_t frame_[kFrameBufferBytes];
    int16_t pending_[kFrameBufferBytes];   // decoded samples that did not fit the last pull
    int pendingStart_ = 0;
    int pendingCount_ = 0;
};
