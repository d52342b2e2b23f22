#include "ConvertTask.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include "AVFileManager.h"
#include "ProcessUtil.h"

namespace {

constexpr int kProgressEvery = 20;
constexpr int kRestEvery = 200;
constexpr int kRestMs = 5;
constexpr int kPcmSamples = 4096;
constexpr int64_t kSampleRate = 8000;      // of the written sound
// Sound this far before the first picture is all left out (the sum of
// samples stays far from overflowing).
constexpr int64_t kLongestSkipUs = 3600LL * 1000000;
// The sound lags its own times, and the pictures read, by a block or two at
// most (a recorder stamps a block at its start or its end, and files it near
// its pictures); a lag beyond this by both is a pause of the recorder's,
// filled with silence as the pictures' slots are.
constexpr int64_t kLongestSoundLagUs = 200000;

thread_local const CConvertTask* ownThreadTask = nullptr;

// The state that says why the file stopped growing.
int StateForFailure(int failure)
{
    switch (failure) {
    case AVI_FAIL_FULL: return CONVERT_STATE_DISK_FULL;
    case AVI_FAIL_TOO_LARGE: return CONVERT_STATE_TOO_LARGE;
    default: return CONVERT_STATE_WRITE_FAILED;
    }
}

// The thread's trace lines are for debug builds.
void DebugTrace(const char* text)
{
#ifdef NDEBUG
    (void)text;
#else
    TraceOutput("%s", text);
#endif
}

}  // namespace

CConvertTask::~CConvertTask()
{
    Stop();
    source_.reset();
}

int CConvertTask::Open(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels, int count,
                       int reencode, int audioIndex, const PasswordEntry* list, int listCount, int* widths,
                       int* heights)
{
    auto source = std::make_unique<CConvertSource>();
    const int result = source->Open(pluginName, paths, channels, count, reencode, audioIndex, list, listCount,
                                    widths, heights, &CConvertTask::AudioThunk, this);
    if (result != 0)
        return result;
    source_ = std::move(source);
    audioIndex_ = audioIndex;
    memset(compressor_, 0, sizeof(compressor_));
    strcpy(compressor_, reencode ? "xvid" : "h264");
    return 0;
}

void CConvertTask::GetPictureSize(int* width, int* height, int* scaled) const
{
    if (width)
        *width = source_ ? source_->GetWidth() : 0;
    if (height)
        *height = source_ ? source_->GetHeight() : 0;
    if (scaled)
        *scaled = source_ && source_->IsScaled() ? 1 : 0;
}

void CConvertTask::SetCallBack(void* user, ConvertCallBack callback)
{
    std::lock_guard<std::mutex> guard(stateLock_);
    callBackUser_ = user;
    callBack_ = callback;
}

void CConvertTask::Report(int state, int position)
{
    ConvertCallBack callback;
    void* user;
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        callback = callBack_;
        user = callBackUser_;
    }
    const CPluginCallbackScope plugins;
    if (callback)
        callback(state, position, user);
}

bool CConvertTask::IsOwnThread() const
{
    return ownThreadTask == this;
}

int CConvertTask::Start(int startMs, int endMs, const char* path, int fd, int limit)
{
    // The thread still runs: it cannot start itself again.
    if (IsOwnThread())
        return 1;
    {
        std::unique_lock<std::mutex> guard(stateLock_);
        while (finishOnExit_) {
            // Stopped from its own callback: the thread has closed, or is
            // closing, the file; it ends once it has.
            guard.unlock();
            thread_.Stop();
            guard.lock();
            finishOnExit_ = false;
        }
        // Refused before anything is written: a running job reads them. A job
        // started and not yet stopped may still be completing its file.
        if (started_ || avi_ || !source_ || (!path && fd < 0))
            return 1;
        // A range with no picture of the recording in it would end "complete"
        // with an empty file: refused before the file is touched.
        if (!source_->HoldsRange(startMs, endMs))
            return 1;
        limit_ = limit;
    }
    avi_ = path ? AVI_create_output(path) : AVI_create_output_fd(fd);
    if (!avi_)
        return 1;
    AVI_set_size_limit(avi_, sizeLimit_);
    AVI_define_video(avi_, source_->GetWidth(), source_->GetHeight(), source_->GetFrameRate().PerSecond(), compressor_);
    AVI_define_audio(avi_, 1, int(kSampleRate), 16, 1, 128);
    audioDecoder_.reset();
    audioDecoderTried_ = false;
    soundStarted_ = false;
    soundSamples_ = 0;
    source_->SetAviFile(avi_);
    source_->Start(startMs, endMs);
    started_ = true;
    thread_.Start(&CConvertTask::ThreadRoutine, this);
    return 0;
}

int CConvertTask::Stop()
{
    started_ = false;
    if (IsOwnThread()) {
        {
            std::lock_guard<std::mutex> guard(stateLock_);
            finishOnExit_ = true;
        }
        thread_.Stop();         // only signals the stop event
        return 0;
    }
    // Also joins a thread that was stopped from its callback and has
    // completed the file itself.
    thread_.Stop();
    finishOnExit_ = false;
    FinishFile();
    return 0;
}

int CConvertTask::FinishFile()
{
    if (!avi_)
        return 0;
    audioDecoder_.reset();
    if (source_)
        source_->SetAviFile(nullptr);
    int failure = AVI_FAIL_NONE;
    const int finished = AVI_finish(avi_, &failure);
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        avi_ = nullptr;
    }
    return finished == 0 ? 0 : StateForFailure(failure);
}

int CConvertTask::ThreadRoutine(void* user)
{
    auto* self = static_cast<CConvertTask*>(user);
    ownThreadTask = self;
    const int result = self->Process();
    if (self->finishOnExit_)
        self->FinishFile();
    ownThreadTask = nullptr;
    return result;
}

int CConvertTask::Process()
{
    DebugTrace("ConvertProcess Begin ");
    {
        std::lock_guard<std::mutex> guard(stateLock_);
        source_->SetLimit(limit_);
    }
    int position = 0;
    int state = CONVERT_STATE_END;
    for (int n = 0; !thread_.WaitForStop(0); ++n) {
        const int stepped = source_->Step(&position);
        if (stepped < 0) {
            // A file that cannot grow (full disk, size limit) ends the job as
            // a failure: what was written stays indexed and readable.
            state = StateForFailure(avi_ ? avi_->failure : AVI_FAIL_WRITE);
            break;
        }
        if (stepped == 0)
            break;
        if (n % kProgressEvery == 0)
            Report(CONVERT_STATE_PROGRESS, position);
        if (n % kRestEvery == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(kRestMs));
    }
    if (thread_.WaitForStop(0)) {
        DebugTrace("ConvertProcess End ");
        return 0;       // stopped: the stop completes the file, and no end is said
    }
    if (state == CONVERT_STATE_END && source_->EndedEarly())
        state = CONVERT_STATE_ENDED_EARLY;
    // The end is said only of a file that is complete, index included.
    const int unfinished = FinishFile();
    if (unfinished != 0 && (state == CONVERT_STATE_END || state == CONVERT_STATE_ENDED_EARLY))
        state = unfinished;
    Report(state, position);
    DebugTrace("ConvertProcess End ");
    return 0;
}

void CConvertTask::AudioThunk(const uint8_t* data, int length, int64_t time, void* user)
{
    static_cast<CConvertTask*>(user)->WriteAudio(data, length, time);
}

bool CConvertTask::WriteSilence(int64_t microseconds)
{
    std::fill(pcm_.begin(), pcm_.end(), int16_t(0));
    for (int64_t samples = microseconds * kSampleRate / 1000000; samples > 0;) {
        const int now = int(std::min<int64_t>(samples, int64_t(pcm_.size())));
        if (!WriteSamples(pcm_.data(), now))
            return false;
        samples -= now;
    }
    return true;
}

bool CConvertTask::WriteSamples(const int16_t* samples, int count)
{
    if (AVI_put_audio(avi_, reinterpret_cast<const uint8_t*>(samples), count * 2) != 0)
        return false;
    soundSamples_ += count;
    return true;
}

bool CConvertTask::KeepSoundClock(int64_t time)
{
    // Time 0 is sound the reader could not place in time.
    if (time == 0)
        return true;
    const int64_t written = soundOrigin_ + (soundSamples_ - soundOriginSamples_) * 1000000 / kSampleRate;
    const bool behind = time > written;
    const uint64_t lag = behind ? uint64_t(time) - uint64_t(written) : uint64_t(written) - uint64_t(time);
    // A clock that jumps (as for the pictures, a break) goes on from the new time.
    if (lag > uint64_t(CFramePacer::kMaxFilledGapUs)) {
        soundOrigin_ = time;
        soundOriginSamples_ = soundSamples_;
        return true;
    }
    // A block's own time alone may be damaged (a recorder stamps it with its
    // picture's), and the pictures' place alone says nothing of sound filed
    // in long blocks: the pause is where both lag.
    const int64_t behindPictures = source_->GetVideoPositionUs() - soundSamples_ * 1000000 / kSampleRate;
    const int64_t pause = std::min(behind ? int64_t(lag) : 0, behindPictures);
    return pause <= kLongestSoundLagUs || WriteSilence(pause);
}

void CConvertTask::WriteAudio(const uint8_t* data, int length, int64_t time)
{
    if (!avi_ || !source_ || !data || length <= 0)
        return;
    // The block holds voice frames back to back, each with its own length,
    // as playback cuts them.
    const auto frames = SplitVoiceBlock(data, length);
    if (frames.empty())
        return;
    if (!audioDecoder_ && !audioDecoderTried_) {
        audioDecoderTried_ = true;
        // The chosen channel's own format says the codec; the first frame
        // decides where the format does not.
        int audioCodec = 0, codecParam = 0, frameBytes = 0;
        AudioFormat format{};
        CConvertReader* reader = source_->GetReader(audioIndex_);
        if (reader && reader->GetReader())
            reader->GetReader()->GetWaveFormat(&format, &frameBytes, &audioCodec, &codecParam);
        audioDecoder_.reset(CreateAudioDecoderForCodec(audioCodec, codecParam));
        if (!audioDecoder_)
            audioDecoder_.reset(CreateAudioDecoderFromFrame(audioCodec, frames.front().second));
        pcm_.assign(kPcmSamples, 0);
    }
    if (!audioDecoder_)
        return;
    // The sound goes with the pictures: a channel that started after the one
    // whose pictures open the file (a later channel of a group) begins with
    // silence, and the sound of one lined up with it from an earlier key
    // frame begins at the first picture written.
    int64_t skip = 0;       // samples of this block left out
    if (soundStarted_ && !KeepSoundClock(time)) {
        source_->MarkWriteFailed();
        return;
    }
    if (!soundStarted_) {
        // The file's sound starts with its first picture.
        soundOrigin_ = source_->GetStartTime();
        soundOriginSamples_ = soundSamples_;
        const int64_t offset = source_->SoundOffset(time);
        if (offset > 0 && !WriteSilence(offset)) {
            source_->MarkWriteFailed();
            return;
        }
        soundStarted_ = offset >= 0;
        skip = offset < 0 ? (offset < -kLongestSkipUs ? INT64_MAX : -offset * kSampleRate / 1000000) : 0;
    }
    for (const auto& [offset, frameLength] : frames) {
        int samples = 0;
        if (!audioDecoder_->Decode(data + offset, frameLength, pcm_.data(), int(pcm_.size()), &samples) ||
            samples <= 0)
            continue;
        if (samples > int(pcm_.size()))
            samples = int(pcm_.size());
        if (skip >= samples) {
            skip -= samples;
            continue;
        }
        const int from = int(skip);
        skip = 0;
        soundStarted_ = true;
        if (!WriteSamples(pcm_.data() + from, samples - from)) {
            source_->MarkWriteFailed();
            return;
        }
    }
}
