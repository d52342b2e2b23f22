#include "PlayChannel.h"
#include <algorithm>
#include <cstring>
#include <thread>
extern "C" {
#include <libavutil/frame.h>
}
#include "PictureTimes.h"
#include "PlaySession.h"
#include "TimeUtil.h"

namespace {

constexpr uint32_t kRedrawIntervalMs = 500;
// Sleep while nothing is queued (reading ahead, the end of a file).
constexpr uint32_t kPacingMs = 10;
// Longest sleep while a picture waits to be due: the worker is woken when
// the clock jumps, the rate changes or play resumes, so this only bounds
// how long an unforeseen clock change could go unseen.
constexpr uint32_t kLongestSleepMs = 100;
constexpr int kReadAheadRecords = 10;
constexpr int64_t kEarlyShowUs = 50 * 1000;
// Sound read this far behind the clock (a reader that lags, the frames
// between a key frame and a seek target) would only ever play late.
constexpr int64_t kStaleSoundUs = 100 * 1000;
// The channel whose worker runs on this thread (its side-data callback runs there).
thread_local const CPlayChannel* workerChannel = nullptr;

// Whether a picture timed beyond the end of the recording is waited for. One
// that does not follow on from the picture before it (a damaged time on the
// last picture, a clock set days ahead) would have the clock run on past the
// end for as long, and play would not end: it is shown at once. Pictures that
// follow on (a recording that grew while it played) keep their times.
bool WaitedForBeyondEnd(bool hasBefore, int64_t before, int64_t time)
{
    return hasBefore && TimesAdjoin(before, time);
}

// Raised for as long as it lives.
struct RaisedFlag {
    explicit RaisedFlag(std::atomic<bool>& f) : flag(f) { flag = true; }
    ~RaisedFlag() { flag = false; }
    std::atomic<bool>& flag;
};

}  // namespace

uint32_t CWaitLimit::RemainingMs() const
{
    if (deadline == CTimedLock::Clock::time_point::max())
        return WAIT_INFINITE;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - CTimedLock::Clock::now());
    return static_cast<uint32_t>(std::clamp<int64_t>(left.count(), 0, WAIT_INFINITE - 1));
}

FrameDesc CPlayChannel::DescOf(const FrameRecord& record)
{
    FrameDesc desc;
    desc.type = static_cast<int>(record.type);
    desc.length = static_cast<int>(record.length);
    desc.SetTime(record.time);
    return desc;
}

const CPlayChannel* CPlayChannel::CurrentWorker()
{
    return workerChannel;
}

void CPlayChannel::FrameFree::operator()(AVFrame* frame) const
{
    av_frame_free(&frame);
}

CPlayChannel::CPlayChannel(CPlaySession* player, int index)
    : frameBuffer_(kFrameBufferBytes), player_(player), index_(index)
{
    redrawTick_ = GetTickCount();
}

CPlayChannel::~CPlayChannel()
{
    Close();
}

int CPlayChannel::Open(const char* pluginName, const char* path, int channel, WindowHandle* window,
                       const PasswordEntry* list, int listCount, int requirePassword)
{
    Close();
    int result = 1;
    reader_.reset(CAVFileManager::GetInstance()->OpenReader(pluginName, path, channel, list, listCount,
                                                            requirePassword, &result));
    if (!reader_)
        return result != 0 ? result : 1;
    path_ = path;
    channel_ = channel;
    fileInfo_ = FileInfo{};
    reader_->GetFileInfo(&fileInfo_);
    firstFrameTime_ = fileInfo_.firstFrameTime;
    endOfFile_ = false;

    AudioFormat format{1, 1, 8000, 16000, 2, 16, 0, 0};
    int frameBytes = 1280;
    audioCodec_ = codecParam_ = 0;
    reader_->GetWaveFormat(&format, &frameBytes, &audioCodec_, &codecParam_);
    if (frameBytes <= 0 || frameBytes > 65536)
        frameBytes = 1280;
    wave_.SetWaveFormat(&format, frameBytes);

    decoder_.SetSizeSink(this);
    decoder_.SetDrawOutput(&draw_);
    decoder_.Open(0);
    wave_.SetQueue(&audioQueue_);
    wave_.SetDecoder(CreateAudioDecoderForCodec(audioCodec_, codecParam_), audioCodec_);

    videoQueue_.Setup(kVideoQueueRecords, kVideoQueueBytes);
    videoQueue_.SetMaxRecordLength(kMaxFrameBytes);
    largestVideoRecord_ = 0;
    audioQueue_.Setup(kAudioQueueRecords, kAudioQueueBytes);
    audioQueue_.SetMaxRecordLength(CWaveOutput::kFrameBufferBytes);

    terminalFlagsKnown_ = false;
    watermarkShown_ = -1;
    draw_.SetHwnd(window);
    draw_.SetIndex(index_);
    return 0;
}

void CPlayChannel::Close()
{
    const CWaitLimit unbounded = CWaitLimit::Unbounded();
    StopWorker(unbounded);
    {
        CTimedScopedLock guard(lock_, unbounded.deadline);
        ClearAhead();
    }
    SoundOff();
    wave_.SetDecoder(nullptr, 0);
    decoder_.Close();
    reader_.reset();
}

int CPlayChannel::Start(const CWaitLimit& limit)
{
    if (StopWorker(limit) < 0 || !reader_)
        return 1;
    // Played again from a callback on the worker itself, which was asked to
    // stop: it goes on instead, from the start set below. Without a thread
    // held, the next one starts afresh (one that stopped itself still is
    // held, and ends).
    const bool onWorker = workerChannel == this;
    if (onWorker || !worker_.GetThreadId()) {
        std::lock_guard<std::mutex> guard(wakeLock_);
        stopRequested_ = false;
        wakeRequested_ = false;
    }
    pictureShown_ = 0;
    {
        CTimedScopedLock guard(lock_, limit.deadline, limit.giveUp);
        if (!guard.Held())
            return 1;
        reader_->SeekBegin();
        FlushQueuesLocked();
        decoder_.Reset();
        drawnBySeekUpTo_ = 0;
        ++generation_;
    }
    // The surfaces were freed when the worker last stopped: set them up again
    // for the size already known, so a stopped player draws again.
    decoder_.RestoreDraw();
    if (soundOn_ && player_->GetRate() == 0)
        StartSound();
    if (onWorker)
        return 0;
    return worker_.Start(&CPlayChannel::WorkerEntry, this) ? 0 : 1;
}

void CPlayChannel::RequestStop()
{
    if (!worker_.GetThreadId())
        return;
    {
        std::lock_guard<std::mutex> guard(wakeLock_);
        stopRequested_ = true;
    }
    wakeSignal_.notify_one();
}

int CPlayChannel::StopWorker(const CWaitLimit& limit)
{
    if (!worker_.GetThreadId())
        return 1;
    RequestStop();
    if (worker_.Stop(limit.RemainingMs()) < 0)
        return -1;
    draw_.FreeDraw();
    if (soundOn_) {
        wave_.Stop();
        soundOn_ = 0;
    }
    return 0;
}

int CPlayChannel::WorkerEntry(void* user)
{
    auto* self = static_cast<CPlayChannel*>(user);
    CPlaySession::MarkOwnThread(self->player_);
    workerChannel = self;
    self->WorkerProc();
    workerChannel = nullptr;
    return 0;
}

void CPlayChannel::WorkerProc()
{
    redrawTick_ = GetTickCount();
    const auto stopping = [this] { return stopRequested_.load(); };
    // StopWorker raises the flag before it stops the thread; the flag is a
    // plain load, where a look at the stop event is a system call.
    while (!stopRequested_) {
        uint32_t sleepMs;
        {
            CTimedScopedLock guard(lock_, CTimedLock::Clock::time_point::max(), stopping);
            if (!guard.Held())
                break;
            sleepMs = Step();
        }
        if (hasPending_) {
            // Delivered with no lock of the channel held: the callback may
            // call the player back, even stop, play or close it.
            hasPending_ = false;
            player_->DeliverSideData(index_, pending_.bytes.data(), static_cast<int>(pending_.bytes.size()),
                                     pending_.time, pending_.generation);
            sidePending_ = false;
            continue;
        }
        uint32_t tick = redrawTick_;
        const uint32_t now = GetTickCount();
        if (IsTickElapsedAt(&tick, now, kRedrawIntervalMs)) {
            decoder_.Redraw();
            redrawTick_ = GetTickCount();
        } else {
            // Awake again in time for the repeat of the last picture.
            sleepMs = std::min(sleepMs, kRedrawIntervalMs - static_cast<uint32_t>(now - tick));
        }
        if (sleepMs > 0)
            Sleep(sleepMs);
        else
            std::this_thread::yield();
    }
}

void CPlayChannel::Sleep(uint32_t ms)
{
    std::unique_lock<std::mutex> guard(wakeLock_);
    wakeSignal_.wait_for(guard, std::chrono::milliseconds(ms), [this] { return wakeRequested_ || stopRequested_; });
    wakeRequested_ = false;
}

void CPlayChannel::Wake()
{
    {
        std::lock_guard<std::mutex> guard(wakeLock_);
        wakeRequested_ = true;
    }
    wakeSignal_.notify_one();
}

uint32_t CPlayChannel::MsUntilDue(int64_t pictureTime)
{
    if (player_->IsPaused())
        return kLongestSleepMs;
    // Times come from the file: the distance is taken without overflow, and
    // bounded far above the longest sleep at the fastest rate.
    constexpr uint64_t kFarAheadUs = 3600ULL * 1000000;
    const int64_t clock = player_->GetClock();
    const uint64_t aheadUs = pictureTime > clock ? TimeDistance(pictureTime, clock) : 0;
    const int64_t clockUs = static_cast<int64_t>(
        std::min(aheadUs > uint64_t(kEarlyShowUs) ? aheadUs - uint64_t(kEarlyShowUs) : 0, kFarAheadUs));
    const int rate = player_->GetRate();
    const int64_t wallUs = rate > 0 ? clockUs / (2 * int64_t(rate)) : rate < 0 ? clockUs * -int64_t(rate) : clockUs;
    // The clock moves in ticks: one tick after that instant it shows it.
    const int64_t ms = (wallUs + 999) / 1000 + CPlaySession::kClockTickMs;
    return static_cast<uint32_t>(std::min<int64_t>(ms, kLongestSleepMs));
}

uint32_t CPlayChannel::Step()
{
    const int rate = player_->GetRate();
    // Key frames alone: a picture held back for frames that never come would not show.
    decoder_.SetDrainEachRecord(rate >= 4);
    int64_t queuedPicture = 0;
    if (rate >= 4) {
        keyFramePlay_ = true;
        // One key frame at a time, once the pictures already read are shown.
        if (aheadPictures_ == 0 && !videoQueue_.PeekTime(kPictureTypes, 2, queuedPicture))
            ReadKeyFrame();
        // A slower rate was set while this step read (a search reads many
        // records, on a slow card or a loaded machine a while): the key frame
        // found is not shown by key-frame play, where it could become due
        // only at the slower rate and the run in front of it, ahead of the
        // clock at the change, would be lost. The next step leaves key-frame
        // play and goes on from the clock.
        if (player_->GetRate() < 4) {
            keptToReplay_ = !replay_.Empty() || !passedOver_.Empty();
            return 0;
        }
    } else {
        if (keyFramePlay_)
            LeaveKeyFramePlay();
        // Key-frame play left off short of its next key frame: the reading it kept goes on.
        QueuePassedReading();
        if (videoQueue_.Count() < kReadAheadRecords)
            ReadPairs(kReadAheadRecords, false);
        // The first picture after a start is decoded and drawn at once, by
        // itself, placed by the pictures behind it as every other one is.
        if (pictureShown_)
            DecodeAhead();
        else
            QueuePicturesToPlace();
    }
    // Sound that is not being played is dropped as the clock passes it, so
    // the queue never fills with stale frames.
    if (!wave_.IsPlaying())
        audioQueue_.DropUpTo(player_->GetClock());
    // The last pictures of a stream with B-frames wait in the decoder for
    // frames that never come: shown at the end of the file.
    if (endOfFile_ && ahead_.empty() && !videoQueue_.PeekTime(kPictureTypes, 2, queuedPicture) &&
        decoder_.HoldsPictures() && decoder_.Drain())
        redrawTick_ = GetTickCount();
    keptToReplay_ = !replay_.Empty() || !passedOver_.Empty();
    int64_t next = 0;
    if (pictureShown_ && !IsDue(next))
        return next != 0 ? MsUntilDue(next) : kPacingMs;
    if (ShowNext(nullptr) || hasPending_)
        return 0;
    // Nothing to show: wait instead of spinning at the end of a file.
    return videoQueue_.Count() == 0 ? kPacingMs : 0;
}

void CPlayChannel::ReadPairs(int n, bool keyFramesOnly)
{
    if (!reader_)
        return;
    int taken = 0;
    while (taken < n) {
        // Reads on only while the queue has room for a record as large as
        // the largest met, so that no picture is read and then lost.
        if (largestVideoRecord_ > 0 && videoQueue_.GetFreeBytes() < largestVideoRecord_)
            return;
        FrameRecord main{}, aux{};
        if (!ReadPair(main, aux)) {
            endOfFile_ = true;
            return;
        }
        if (keyFramesOnly && main.type != FRAME_VIDEO_KEY)
            continue;
        QueueFrame(main);
        QueueFrame(aux);
        endOfFile_ = false;
        ++taken;
    }
}

bool CPlayChannel::ReadPair(FrameRecord& main, FrameRecord& aux)
{
    main = FrameRecord{};
    aux = FrameRecord{};
    if (replay_.Take(main))
        return true;
    if (!reader_ || reader_->ReadFrame(&main, &aux) != 0)
        return false;
    for (FrameRecord* record : {&main, &aux})
        if (record->type == FRAME_SIDE_DATA && record->length != 0 && record->data && PassOverSideData())
            record->length = 0;
    return true;
}

void CPlayChannel::QueueFrame(const FrameRecord& record)
{
    if (record.length == 0 || !record.data)
        return;
    switch (record.type) {
    case FRAME_SIDE_DATA:
    case FRAME_VIDEO_KEY:
    case FRAME_VIDEO:
        if (record.length <= static_cast<uint32_t>(kMaxFrameBytes))
            MakeRoomFor(static_cast<int>(record.length));
        videoQueue_.Push(DescOf(record), record.data);
        break;
    case FRAME_AUDIO: {
        // Time 0 is sound the reader could not place in time: kept.
        const int64_t clock = player_->GetClock();
        if (record.time != 0 && record.time < clock && TimeDistance(record.time, clock) > uint64_t(kStaleSoundUs))
            break;
        // The block holds voice frames back to back, each its own record.
        const int blockLength = static_cast<int>(std::min<uint32_t>(record.length, 0x7FFFFFFF));
        int offset = 0;
        while (const int frameLength = VoiceFrameAt(record.data, blockLength, offset)) {
            FrameDesc desc = DescOf(record);
            desc.length = frameLength;
            audioQueue_.Push(desc, record.data + offset);
            offset += frameLength;
        }
        break;
    }
    default:
        break;      // no other type is a frame
    }
}

void CPlayChannel::MakeRoomFor(int length)
{
    if (length > largestVideoRecord_) {
        largestVideoRecord_ = length;
        if (frameBuffer_.size() < static_cast<size_t>(length))
            frameBuffer_.resize(static_cast<size_t>(length));
    }
    // A few records of the largest size fit; the one at hand fits now.
    videoQueue_.Grow(std::max(kVideoQueueBytes, kLargestRecordsQueued * largestVideoRecord_), length);
}

bool CPlayChannel::IsFinished()
{
    // Side data behind the last picture is still to be delivered too, and
    // at a slower rate what key-frame play read past.
    if (!endOfFile_ || videoQueue_.Count() > 0 || (keptToReplay_ && player_->GetRate() < 4))
        return false;
    // Read in the order a record passes them (queue, decoding ahead, waiting
    // ahead, being shown, side data waiting for delivery; each raised before
    // the one before it lets go), so a record on its way is always seen in
    // one of them.
    if (decodingAhead_ || aheadPictures_ > 0)
        return false;
    if (showing_ || sidePending_)
        return false;
    // Pictures held back in the decoder are drained after the last record is shown.
    return !decoder_.HoldsPictures();
}

bool CPlayChannel::IsDue(int64_t& next)
{
    next = 0;
    // A recorder writes a picture's readings behind it: they go with the
    // picture drawn, not with the next one (which a pause holds back).
    if (!ahead_.empty() && ahead_.front().desc.type == FRAME_SIDE_DATA && ahead_.front().desc.Time() <= lastDrawnTime_)
        return true;
    bool hasPicture = true;
    int64_t time = 0;
    bool hasBefore = placement_.HasBefore();
    int64_t before = placement_.Before();
    const auto firstAhead =
        std::find_if(ahead_.begin(), ahead_.end(), [](const AheadRecord& r) { return r.picture != nullptr; });
    if (firstAhead != ahead_.end()) {
        time = firstAhead->desc.Time();         // placed when it was taken
        hasBefore = firstAhead->hasBefore;
        before = firstAhead->before;
    } else {
        int64_t queued[1 + kPicturesBehindWeighed] = {};
        const int pictures = videoQueue_.PeekTimes(kPictureTypes, 2, queued, 1 + kPicturesBehindWeighed);
        hasPicture = pictures > 0;
        if (hasPicture)
            time = PlacedTime(queued[0], pictures - 1, queued + 1);
    }
    bool due = hasPicture && TimeIsDue(time, hasBefore, before);
    next = hasPicture ? time : 0;
    // Side data is due at its own time, though not after the picture behind it:
    // a reading timed into a gap between pictures comes in the gap.
    int64_t side = 0;
    if (!due && SideDataFirst(side)) {
        due = TimeIsDue(side, placement_.HasBefore(), placement_.Before());
        if (!hasPicture || side < time)
            next = side;
    }
    return due;
}

bool CPlayChannel::TimeIsDue(int64_t time, bool hasBefore, int64_t before) const
{
    if (time > player_->GetEndTime() && !WaitedForBeyondEnd(hasBefore, before, time))
        return true;
    const int64_t clock = player_->GetClock();
    return time <= clock || TimeDistance(time, clock) <= uint64_t(kEarlyShowUs);
}

bool CPlayChannel::SideDataFirst(int64_t& time)
{
    // What ShowAhead passes over (a picture that did not decode) is not in front.
    for (const AheadRecord& r : ahead_) {
        if (r.desc.type == FRAME_SIDE_DATA) {
            time = r.desc.Time();
            return true;
        }
        if (r.picture)
            return false;
    }
    FrameDesc head;
    if (!videoQueue_.PeekHead(head) || head.type != FRAME_SIDE_DATA)
        return false;
    time = SideDataTime(head.Time());
    return true;
}

void CPlayChannel::MeetSideData(std::vector<SideDataMet>* met, int64_t time, const uint8_t* data, int length)
{
    SideDataMet& record = met ? met->emplace_back() : pending_;
    record.index = index_;
    record.time = time;
    record.generation = generation_;
    record.bytes.assign(data, data + length);
    if (!met) {
        sidePending_ = true;    // raised while the record is still counted as being shown
        hasPending_ = true;     // the worker's own: a seek on another thread leaves it alone
    }
}

int64_t CPlayChannel::PlacedTime(int64_t own, int behind, const int64_t* next) const
{
    // In key-frame play the pictures around one are not its neighbours.
    return placement_.Place(own, next, behind, endOfFile_ && player_->GetRate() < 4);
}

bool CPlayChannel::TakePicture(FrameDesc& desc, int64_t* before)
{
    int64_t unused = 0;
    if (!before)
        before = &unused;
    // The pictures behind it are now the first ones queued.
    int64_t next[kPicturesBehindWeighed] = {};
    const int behind = videoQueue_.PeekTimes(kPictureTypes, 2, next, kPicturesBehindWeighed);
    const int64_t own = desc.Time();
    const int64_t placed = PlacedTime(own, behind, next);
    desc.SetTime(placed);
    const bool hasBefore = placement_.HasBefore();
    *before = placement_.Before();
    placement_.Take(placed);
    prevPictureOwnTime_ = own;
    return hasBefore;
}

int64_t CPlayChannel::SideDataTime(int64_t time) const
{
    // The side data of a picture whose time was out of line goes with the picture.
    return placement_.HasBefore() && time == prevPictureOwnTime_ ? placement_.Before() : time;
}

bool CPlayChannel::PassOverSideData()
{
    if (sideAlreadyMet_ == 0)
        return false;
    --sideAlreadyMet_;
    return true;
}

int CPlayChannel::ShowNext(std::vector<SideDataMet>* met)
{
    // Raised before a record leaves the queue, lowered once it is drawn.
    RaisedFlag showing(showing_);
    if (!ahead_.empty()) {
        if (ShowAhead(met))
            return 1;
        if (!met && hasPending_)
            return 0;
    }
    while (true) {
        FrameDesc desc;
        if (!videoQueue_.Pop(desc, frameBuffer_.data(), static_cast<int>(frameBuffer_.size())))
            return 0;
        if (desc.type == FRAME_SIDE_DATA) {
            MeetSideData(met, SideDataTime(desc.Time()), frameBuffer_.data(), desc.length);
            if (!met)
                return 0;
            continue;
        }
        TakePicture(desc);
        if (drawnBySeekUpTo_ != 0 && desc.Time() <= drawnBySeekUpTo_)
            return decoder_.DecodeWithoutDrawing(desc.type, frameBuffer_.data(), desc.length);
        drawnBySeekUpTo_ = 0;
        ApplyWatermark(WatermarkState(frameBuffer_.data(), desc.length));
        const int drawn = decoder_.Decode(desc.type, frameBuffer_.data(), desc.length, desc.timeLow, desc.timeHigh);
        if (drawn) {
            pictureShown_ = 1;
            lastDrawnTime_ = desc.Time();
        }
        redrawTick_ = GetTickCount();
        return drawn;
    }
}

int CPlayChannel::AheadBurst() const
{
    const int64_t pictureBytes = int64_t(decoder_.GetWidth()) * decoder_.GetHeight() * 3 / 2;
    if (pictureBytes <= 0)
        return 1;
    return static_cast<int>(std::clamp<int64_t>(kAheadBytes / pictureBytes, 1, kMaxAheadPictures));
}

int CPlayChannel::QueuePicturesToPlace()
{
    // The pictures behind the next one are queued too: they place the next
    // one's time, or the end of the file is met first (the last picture is
    // placed by it). A read that brought no picture and no end (a full
    // queue) is not made again until a picture has left.
    int refilledAt = -1;
    while (true) {
        int64_t queued[1 + kPicturesBehindWeighed] = {};
        const int pictures = videoQueue_.PeekTimes(kPictureTypes, 2, queued, 1 + kPicturesBehindWeighed);
        if (pictures >= 1 + kPicturesBehindWeighed || pictures == refilledAt || endOfFile_ || stopRequested_)
            return pictures;
        ReadPairs(kReadAheadRecords, false);
        refilledAt = pictures;
    }
}

void CPlayChannel::DecodeAhead()
{
    // A burst starts only once the last one is all shown: decoding one picture
    // each time one is shown would bring back the cold caches.
    if (aheadPictures_ > 0 || !reader_)
        return;
    // At the end of the file nothing is left to decode: the flag stays down,
    // or the end of play would see a picture on its way for a moment.
    int64_t queued = 0;
    if (endOfFile_ && !videoQueue_.PeekTime(kPictureTypes, 2, queued))
        return;
    RaisedFlag busy(decodingAhead_);
    const int burst = AheadBurst();
    int64_t firstTime = 0;
    while (aheadPictures_ < burst && !stopRequested_) {
        const int pictures = QueuePicturesToPlace();
        if (pictures == 0)
            return;
        // A burst that would make its first picture late stops short.
        if (aheadPictures_ > 0 && firstTime <= player_->GetClock())
            return;
        FrameDesc desc;
        if (!videoQueue_.Pop(desc, frameBuffer_.data(), static_cast<int>(frameBuffer_.size())))
            return;
        AheadRecord record;
        if (desc.type == FRAME_SIDE_DATA) {
            desc.SetTime(SideDataTime(desc.Time()));
            record.desc = desc;
            record.sideData.assign(frameBuffer_.data(), frameBuffer_.data() + desc.length);
            ahead_.push_back(std::move(record));
            continue;
        }
        record.hasBefore = TakePicture(desc, &record.before);
        record.desc = desc;
        if (drawnBySeekUpTo_ != 0 && desc.Time() <= drawnBySeekUpTo_) {
            decoder_.DecodeWithoutDrawing(desc.type, frameBuffer_.data(), desc.length);
            continue;
        }
        drawnBySeekUpTo_ = 0;
        record.watermark = WatermarkState(frameBuffer_.data(), desc.length);
        record.picture.reset(av_frame_alloc());
        if (record.picture &&
            decoder_.DecodeAhead(desc.type, frameBuffer_.data(), desc.length, record.picture.get())) {
            if (aheadPictures_ == 0)
                firstTime = desc.Time();
            ++aheadPictures_;
        } else {
            record.picture.reset();
        }
        ahead_.push_back(std::move(record));
    }
}

int CPlayChannel::ShowAhead(std::vector<SideDataMet>* met)
{
    while (!ahead_.empty()) {
        AheadRecord record = std::move(ahead_.front());
        ahead_.pop_front();
        if (record.desc.type == FRAME_SIDE_DATA) {
            MeetSideData(met, record.desc.Time(), record.sideData.data(), static_cast<int>(record.sideData.size()));
            if (!met)
                return 0;
            continue;
        }
        ApplyWatermark(record.watermark);
        if (!record.picture)
            continue;
        --aheadPictures_;
        decoder_.ShowPicture(record.picture.get(), record.desc.timeLow, record.desc.timeHigh);
        pictureShown_ = 1;
        lastDrawnTime_ = record.desc.Time();
        redrawTick_ = GetTickCount();
        return 1;
    }
    return 0;
}

void CPlayChannel::ClearAhead()
{
    ahead_.clear();
    aheadPictures_ = 0;
}

int CPlayChannel::WatermarkState(const uint8_t* data, int length)
{
    if (!GetWatermarkCheck())
        return 0;
    if (!terminalFlagsKnown_ && reader_) {
        terminalFlags_ = reader_->GetTerminalFlags();
        terminalFlagsKnown_ = true;
    }
    if (terminalFlags_ == 0 || !reader_)
        return -1;
    return reader_->IsWaterMarkValid(data, length) ? 1 : 2;
}

void CPlayChannel::ApplyWatermark(int state)
{
    if (state < 0 || state == watermarkShown_)
        return;
    if (state == 0)
        draw_.SetWatermarkText("", 0);
    else
        draw_.SetWatermarkText(state == 1 ? "WaterMark: Valid" : "WaterMark: UnValid", state == 1);
    watermarkShown_ = state;
}

bool CPlayChannel::SeekTo(int64_t time, const CWaitLimit& limit, std::vector<SideDataMet>& met, bool keepMet)
{
    CTimedScopedLock guard(lock_, limit.deadline, limit.giveUp);
    if (!guard.Held())
        return false;
    if (!reader_)
        return true;
    ++generation_;
    FlushQueuesLocked();
    // Pictures held back for reordering belong to the old position.
    decoder_.Reset();
    drawnBySeekUpTo_ = 0;
    lastDrawnTime_ = 0;
    reader_->SeekIFrame(time);
    // A new position: an end of the file met at the old one is not this one's.
    endOfFile_ = false;
    const std::vector<int64_t> inFront = ReadPicturesInFront(time);
    TakePicturesInFront(inFront);
    const size_t metBefore = met.size();
    PreRead(false, limit, met);
    drawnBySeekUpTo_ = lastDrawnTime_;
    reader_->SeekIFrame(time);
    FlushQueuesLocked();
    TakePicturesInFront(inFront);
    // The worker reads again from the key frame: the side data the first
    // pictures met is delivered with them and passed over once, or else
    // delivered by the worker.
    if (keepMet)
        sideAlreadyMet_ = static_cast<int>(met.size() - metBefore);
    else
        met.resize(metBefore);
    return true;
}

std::vector<int64_t> CPlayChannel::ReadPicturesInFront(int64_t seekTime)
{
    // The pictures the seek landed on, and whether their first, the key
    // frame, lies in line with those behind it: then they are kept queued
    // for the seek's first pictures.
    QueuePicturesToPlace();
    int64_t queued[1 + kPicturesBehindWeighed] = {};
    const int pictures = videoQueue_.PeekTimes(kPictureTypes, 2, queued, 1 + kPicturesBehindWeighed);
    FrameDesc first;
    if (pictures == 0 || !videoQueue_.PeekFirst(kPictureTypes, 2, first) || first.type != FRAME_VIDEO_KEY ||
        placement_.FirstInLine(queued[0], queued + 1, pictures - 1))
        return {};
    // Nothing read here is queued or delivered.
    const std::vector<int64_t> inFront =
        reader_->PictureTimesInFrontOf(queued[0], kPicturesBehindWeighed, kKeyFrameSearchRecords);
    reader_->SeekIFrame(seekTime);
    FlushQueuesLocked();
    return inFront;
}

void CPlayChannel::TakePicturesInFront(const std::vector<int64_t>& inFront)
{
    for (const int64_t time : inFront)
        placement_.Take(time);
    if (!inFront.empty())
        prevPictureOwnTime_ = inFront.back();
}

bool CPlayChannel::PreRead(bool keyFramesOnly, const CWaitLimit& limit, std::vector<SideDataMet>& met)
{
    CTimedScopedLock guard(lock_, limit.deadline, limit.giveUp);
    if (!guard.Held())
        return false;
    if (!reader_)
        return true;
    if (keyFramesOnly) {
        ++generation_;
        reader_->SeekBegin();
        ClearAhead();
        ForgetPictureTimes();
        decoder_.Reset();
        ReadPairs(20, true);
        decoder_.SetDrainEachRecord(true);
        for (int i = 0; i < 10; ++i) {
            if (ShowNext(&met))
                break;
        }
        decoder_.SetDrainEachRecord(false);
    } else {
        ReadPairs(20, false);
        for (int i = 0; i < 3; ++i)
            ShowNext(&met);
    }
    return true;
}

int CPlayChannel::ReadFirstGps(int maxPairs, GpsRecord* out, const CWaitLimit& limit)
{
    if (!out)
        return 1;
    std::unique_ptr<CAVFileReader> reader;
    {
        CTimedScopedLock guard(lock_, limit.deadline, limit.giveUp);
        if (!guard.Held())
            return 1;
        if (reader_)
            reader.reset(reader_->OpenAgain(path_.c_str(), channel_));
    }
    if (!reader)
        return 1;
    // Where a reader stands after its open is the plug-in's affair (one reads
    // the end time from the file's tail): the search starts at the first frame.
    reader->SeekBegin();
    constexpr uint32_t kGpsEnd = sizeof(SideDataHeader) + sizeof(GpsRecord);
    for (int i = 0; i < maxPairs; ++i) {
        FrameRecord main{}, aux{};
        if (reader->ReadFrame(&main, &aux) != 0)
            return 1;
        const FrameRecord* side = nullptr;
        if (main.length != 0 && main.type == FRAME_SIDE_DATA)
            side = &main;
        else if (aux.length != 0 && aux.type == FRAME_SIDE_DATA)
            side = &aux;
        if (!side || !side->data || side->length < kGpsEnd)
            continue;
        const uint16_t flags = static_cast<uint16_t>(side->data[0] | side->data[1] << 8);
        if (!(flags & SIDE_HAS_GPS))
            continue;
        GpsRecord gps;
        memcpy(&gps, side->data + sizeof(SideDataHeader), sizeof(gps));
        if (gps.valid != 0) {
            *out = gps;
            return 0;
        }
    }
    return 1;
}

void CPlayChannel::StartSound()
{
    // Only sound from the clock on: whatever was queued during fast play or
    // a pause is stale.
    audioQueue_.TrimTo(player_->GetClock());
    wave_.Play();
}

int CPlayChannel::SoundOn()
{
    if (soundOn_)
        return 1;
    if (player_->GetRate() == 0 && worker_.GetThreadId())
        StartSound();
    soundOn_ = 1;
    return 0;
}

int CPlayChannel::SoundOff()
{
    if (!soundOn_)
        return 1;
    wave_.Stop();
    soundOn_ = 0;
    return 0;
}

bool CPlayChannel::PauseSound(int pause, const CWaitLimit& limit)
{
    CTimedScopedLock guard(lock_, limit.deadline, limit.giveUp);
    if (!guard.Held())
        return false;
    if (!soundOn_)
        return true;
    if (!pause)
        audioQueue_.TrimTo(player_->GetClock());
    wave_.Pause(pause);
    return true;
}

void CPlayChannel::ApplyRate(int rate)
{
    Wake();
    if (!soundOn_)
        return;
    if (rate != 0)
        wave_.Stop();
    else if (!wave_.IsPlaying())
        StartSound();
}

void CPlayChannel::FlushQueuesLocked()
{
    ClearAhead();
    videoQueue_.Clear();
    audioQueue_.Clear();
    ForgetPictureTimes();
}

void CPlayChannel::ForgetPictureTimes()
{
    placement_.Forget();
    prevPictureOwnTime_ = 0;
    sideAlreadyMet_ = 0;
    ForgetKeyFramePlay();
}

int CPlayChannel::GetTerminalInfo(TerminalInfo* out, const CWaitLimit& limit)
{
    CTimedScopedLock guard(lock_, limit.deadline, limit.giveUp);
    if (!guard.Held())
        return 1;
    return reader_ ? reader_->GetTerminalInfo(out) : 1;
}

int CPlayChannel::GetIOName(IoNames* out, const CWaitLimit& limit)
{
    CTimedScopedLock guard(lock_, limit.deadline, limit.giveUp);
    if (!guard.Held())
        return 1;
    return reader_ ? reader_->GetIOName(out) : 1;
}

void CPlayChannel::DetachWindow()
{
    draw_.SetHwnd(nullptr);
    draw_.SetDisplayCallBack(nullptr, nullptr);
}

void CPlayChannel::OnVideoSize(int width, int height)
{
    player_->PostInitDraw(index_);
}
