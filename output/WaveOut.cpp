#include "WaveOut.h"
#include <algorithm>
#include <cstring>
#include "AudioDevice.h"
#include "LogFile.h"

namespace {

// A block of a mebibyte is seconds of sound, far beyond any frame of a recording.
constexpr int kMaxBlockBytes = 1 << 20;
// The longest period asked of SDL; longer blocks are pulled in parts.
constexpr int kMaxDeviceFrames = 4096;

} // namespace

CWaveOut::CWaveOut() = default;

CWaveOut::~CWaveOut()
{
    Stop();
}

void CWaveOut::SetFormat(const AudioFormat& format, int blockBytes)
{
    std::lock_guard<std::mutex> guard(controlLock_);
    format_ = format;
    blockBytes_ = blockBytes;
}

void CWaveOut::SetCallBack(void* user, WriteWaveCallBack callback)
{
    std::lock_guard<std::mutex> guard(controlLock_);
    if (device_)
        SDL_LockAudioDevice(device_);
    user_ = user;
    callback_ = callback;
    if (device_)
        SDL_UnlockAudioDevice(device_);
}

void CWaveOut::Pause(int pause)
{
    paused_ = pause != 0;
}

void CWaveOut::SetVolume(int volume)
{
    volume_ = std::clamp(volume, 0, 100);
}

bool CWaveOut::MakeSpec(SDL_AudioSpec& audioSpec) const
{
    const int bits = format_.bitsPerSample;
    if (format_.formatTag != 1 || format_.channels < 1 || format_.channels > 2 || (bits != 8 && bits != 16) ||
        format_.samplesPerSec < 1000 || format_.samplesPerSec > 192000)
        return false;
    const int frameBytes = format_.channels * bits / 8;
    if (blockBytes_ < frameBytes || blockBytes_ > kMaxBlockBytes)
        return false;
    SDL_zero(audioSpec);
    audioSpec.freq = int(format_.samplesPerSec);
    audioSpec.format = bits == 8 ? AUDIO_U8 : AUDIO_S16LSB;
    audioSpec.channels = uint8_t(format_.channels);
    audioSpec.samples = uint16_t(std::min(blockBytes_ / frameBytes, kMaxDeviceFrames));
    audioSpec.callback = &CWaveOut::DeviceCallback;
    audioSpec.userdata = const_cast<CWaveOut*>(this);
    return true;
}

void CWaveOut::Start()
{
    std::lock_guard<std::mutex> guard(controlLock_);
    if (state_ == State::Playing)
        return;
    SDL_AudioSpec audioSpec;
    if (!MakeSpec(audioSpec)) {
        CLogFile::GetInstance()->WriteFormat(2, "CWaveOut: no playable format (tag %d, %d channels, %d Hz, %d bits, "
                                             "block %d)", format_.formatTag, format_.channels,
                                             int(format_.samplesPerSec), format_.bitsPerSample, blockBytes_);
        return;
    }
    // Both buffers start as silence and are played first. A block holds
    // whole sample frames only.
    const int frameBytes = format_.channels * format_.bitsPerSample / 8;
    const int block = blockBytes_ - blockBytes_ % frameBytes;
    silence_ = audioSpec.format == AUDIO_U8 ? 0x80 : 0;
    for (auto& buffer : buffers_)
        buffer.assign(size_t(block), silence_);
    playing_ = 0;
    played_ = 0;
    stopping_ = false;
    paused_ = false;

    device_ = AudioDevice::Open(audioSpec);
    if (!device_) {
        for (auto& buffer : buffers_)
            buffer = std::vector<uint8_t>();
        return;
    }
    state_ = State::Playing;
    SDL_PauseAudioDevice(device_, 0);
}

void CWaveOut::Stop()
{
    std::lock_guard<std::mutex> guard(controlLock_);
    if (state_ != State::Playing)
        return;
    // Refills that start from now on only write silence; closing waits for
    // the one that may be running.
    stopping_ = true;
    state_ = State::Closing;
    AudioDevice::Close(device_);
    device_ = 0;
    for (auto& buffer : buffers_)
        buffer = std::vector<uint8_t>();
    state_ = State::Closed;
}

void SDLCALL CWaveOut::DeviceCallback(void* self, Uint8* stream, int length)
{
    static_cast<CWaveOut*>(self)->Pull(stream, length);
}

void CWaveOut::Pull(uint8_t* stream, int length)
{
    const int block = int(buffers_[0].size());
    while (length > 0) {
        std::vector<uint8_t>& buffer = buffers_[playing_];
        const int count = std::min(length, block - played_);
        CopyWithGain(stream, buffer.data() + played_, count);
        stream += count;
        length -= count;
        played_ += count;
        if (played_ == block) {
            // This buffer has been played: it takes the next block and goes
            // behind the other one.
            Refill(buffer);
            playing_ ^= 1;
            played_ = 0;
        }
    }
}

void CWaveOut::Refill(std::vector<uint8_t>& buffer)
{
    const int block = int(buffer.size());
    if (stopping_ || paused_ || !callback_) {
        std::fill(buffer.begin(), buffer.end(), silence_);
        return;
    }
    const int written = std::clamp(int(callback_(buffer.data(), block, user_)), 0, block);
    if (written < block) {
        // A few short blocks in a row replay the end of the earlier block;
        // after that the gap is silence.
        if (shortReads_++ > 3)
            std::fill(buffer.begin() + written, buffer.end(), silence_);
    } else {
        shortReads_ = 0;
    }
}

void CWaveOut::CopyWithGain(uint8_t* out, const uint8_t* in, int bytes) const
{
    const int volume = volume_;
    if (volume >= 100) {
        std::memcpy(out, in, size_t(bytes));
        return;
    }
    if (silence_ == 0x80) {
        for (int i = 0; i < bytes; ++i)
            out[i] = uint8_t((int(in[i]) - 0x80) * volume / 100 + 0x80);
        return;
    }
    // Little-endian 16-bit samples; a block never splits a sample.
    for (int i = 0; i + 1 < bytes; i += 2) {
        const int sample = int16_t(uint16_t(in[i] | in[i + 1] << 8)) * volume / 100;
        out[i] = uint8_t(sample);
        out[i + 1] = uint8_t(uint16_t(sample) >> 8);
    }
}
