// Plays the PCM sound of one channel with two buffers that take turns: each
// time the device has played one, the engine's callback is asked to fill it
// with the next block, so sound is pulled at the device's pace and two blocks
// are always queued ahead of the device.
#pragma once
#include <SDL.h>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>
#include "AvShow.h"
#include "RecordTypes.h"

class CWaveOut {
public:
    static constexpr int kDefaultBlockBytes = 1280;

    CWaveOut();
    ~CWaveOut();
    CWaveOut(const CWaveOut&) = delete;
    CWaveOut& operator=(const CWaveOut&) = delete;

    // Used by the next Start.
    void SetFormat(const AudioFormat& format, int blockBytes);
    void SetCallBack(void* user, WriteWaveCallBack callback);
    void Start();
    void Stop();
    void Pause(int pause);
    // 0..100; kept while closed and applied from the next block on.
    void SetVolume(int volume);

    bool IsPlaying() const { return state_ == State::Playing; }
    int GetVolume() const { return volume_; }
    int GetBlockBytes() const { return blockBytes_; }

private:
    enum class State : uint8_t { Playing = 0, Closing = 1, Closed = 2 };

    static void SDLCALL DeviceCallback(void* self, Uint8* stream, int length);
    void Pull(uint8_t* stream, int length);
    void Refill(std::vector<uint8_t>& buffer);
    void CopyWithGain(uint8_t* out, const uint8_t* in, int bytes) const;
    bool MakeSpec(SDL_AudioSpec& audioSpec) const;

    // Control side: Start, Stop, SetFormat and SetCallBack run under this
    // lock, on the engine's control thread.
    std::mutex controlLock_;
    AudioFormat format_{};
    int blockBytes_ = kDefaultBlockBytes;
    SDL_AudioDeviceID device_ = 0;
    uint8_t silence_ = 0;               // the sample value of silence in the open format

    // Device side: touched only by the device's callback thread while
    // playing, and by the control side only while no device is open (or
    // with the device locked, for the callback).
    std::vector<uint8_t> buffers_[2];
    int playing_ = 0;                   // the buffer being played
    int played_ = 0;                    // bytes of it already handed to the device
    int shortReads_ = 0;                // consecutive refills that got less than a block
    WriteWaveCallBack callback_ = nullptr;
    void* user_ = nullptr;

    // Shared words.
    std::atomic<State> state_{State::Closed};
    std::atomic<bool> stopping_{false};
    std::atomic<bool> paused_{false};
    std::atomic<int> volume_{100};
};
