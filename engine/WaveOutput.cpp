/*
 * Supplies sound when the wave output asks for it. The constructor registers PullThunk, which
 * leads each request to PullAudio; that pops frames from the queue, decodes them and keeps what
 * does not fit for the next request. The decoder and the kept samples are shared with SetDecoder
 * and Play, so they are touched under decoderLock_.
 */
#include "WaveOutput.h"
#include <algorithm>
#include <cstring>

CWaveOutput::CWaveOutput()
{
    AVSHOW_WVOpenWave(&wave_);
    AVSHOW_WVSetWriteWaveCB(wave_, this, &CWaveOutput::PullThunk);
}

CWaveOutput::~CWaveOutput()
{
    AVSHOW_WVCloseWave(wave_);
}

void CWaveOutput::SetDecoder(CAudioDecoder* decoder, int audioCodec)
{
    std::lock_guard<std::mutex> guard(decoderLock_);
    decoder_.reset(decoder);
    audioCodec_ = audioCodec;
    pendingStart_ = pendingCount_ = 0;
}

int CWaveOutput::GetDecoderMode()
{
    std::lock_guard<std::mutex> guard(decoderLock_);
    return decoder_ ? decoder_->GetMode() : 0;
}

int CWaveOutput::SetWaveFormat(const AudioFormat* format, int frameBytes)
{
    return AVSHOW_WVSetWaveFormat(wave_, format, frameBytes);
}

int CWaveOutput::Play()
{
    {
        // Samples left from earlier play would otherwise sound first. The lock is let go before
        // the wave output starts, because its pulls need it.
        std::lock_guard<std::mutex> guard(decoderLock_);
        pendingStart_ = pendingCount_ = 0;
    }
    playing_ = true;
    return AVSHOW_WVPlayWave(wave_);
}

int CWaveOutput::Stop()
{
    playing_ = false;
    return AVSHOW_WVStopWave(wave_);
}

int CWaveOutput::Pause(int pause) { return AVSHOW_WVPauseWave(wave_, pause); }
int CWaveOutput::SetVolume(int volume) { return AVSHOW_WVSetVolume(wave_, volume); }

int32_t CWaveOutput::PullThunk(uint8_t* buffer, int32_t bytes, void* user)
{
    return static_cast<CWaveOutput*>(user)->PullAudio(buffer, bytes);
}

int CWaveOutput::PullAudio(uint8_t* buffer, int bytes)
{
    if (!buffer || bytes <= 0)
        return 0;
    std::lock_guard<std::mutex> guard(decoderLock_);
    // Whole 16-bit samples only: a request for 5 bytes gets at most 4.
    const int wanted = bytes / 2;
    int written = 0;
    int16_t* out = reinterpret_cast<int16_t*>(buffer);
    // A frame decoded last time that did not fit goes first, so no sound is lost.
    if (pendingCount_ > 0) {
        const int n = std::min(pendingCount_, wanted);
        memcpy(out, pending_ + pendingStart_, n * sizeof(int16_t));
        pendingStart_ += n;
        pendingCount_ -= n;
        written = n;
    }
    while (written < wanted && queue_) {
        FrameDesc desc;
        if (!queue_->Pop(desc, frame_, sizeof(frame_)))
            break;
        if (!decoder_) {
            // The first frame met chooses the decoder and is dropped.
            decoder_.reset(CreateAudioDecoderFromFrame(audioCodec_, desc.length));
            break;
        }
        int samples = 0;
        // pending_ is free to overwrite here, since the loop goes on only once its samples are
        // used up. If 400 samples are wanted and frames decode to 320, the second frame gives 80
        // and leaves 240 starting at index 80.
        decoder_->Decode(frame_, desc.length, pending_, kFrameBufferBytes, &samples);
        if (samples <= 0)
            break;
        const int n = std::min(samples, wanted - written);
        memcpy(out + written, pending_, n * sizeof(int16_t));
        written += n;
        pendingStart_ = n;
        pendingCount_ = samples - n;
    }
    return written * 2;
}
