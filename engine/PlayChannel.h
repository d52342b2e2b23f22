// One channel file of a player: its plug-in reader, the video and audio
// queues, the H.264 decoder, the draw and wave outputs and one worker thread
// that reads ahead, decodes a few pictures ahead in a burst, waits until the
// next picture is due by the player's clock, hands side data to the player
// and draws.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "AVFileManager.h"
#include "DrawOutput.h"
#include "FrameQueue.h"
#include "KeptRecords.h"
#include "PicturePlacement.h"
#include "VideoDecoder.h"
#include "WaveOutput.h"
#include "WorkThread.h"

class CPlaySession;

// How long one call into a player waits for its locks and threads: until one
// deadline that all its waits share, and no longer than giveUp() allows (on
// the player's own threads: until that thread is asked to stop or the player
// to close). A plug-in read stuck on a card that was pulled out then costs a
// call at most the time to its deadline, never the program's window.
struct CWaitLimit {
    CTimedLock::Clock::time_point deadline = CTimedLock::Clock::time_point::max();
    std::function<bool()> giveUp;

    // Waits without end: for destruction, which must outlast every thread.
    static CWaitLimit Unbounded() { return CWaitLimit{}; }
    // What is left to the deadline, for a thread's stop.
    uint32_t RemainingMs() const;
};

// A side-data frame met by a seek or a first-frame show, delivered once the
// channel's lock is released.
struct SideDataMet {
    int index = 0;
    int64_t time = 0;
    uint32_t generation = 0;        // the channel's position generation it was read in
    std::vector<uint8_t> bytes;
};

class CPlayChannel : public CVideoSizeSink {
public:
    // The frame buffer's first size. It grows to the largest picture record
    // the plug-in delivers (a noisy 1080p key frame can pass a megabyte), up
    // to kMaxFrameBytes, the largest frame a conversion copies too; longer
    // records are refused.
    static constexpr int kFrameBufferBytes = 409600;
    static constexpr int kMaxFrameBytes = 4 * 1024 * 1024;
    static constexpr int kVideoQueueRecords = 300;
    // The video queue's first size; it grows to hold kLargestRecordsQueued
    // records of the largest size met.
    static constexpr int kVideoQueueBytes = 1536000;
    static constexpr int kLargestRecordsQueued = 4;
    static constexpr int kAudioQueueRecords = 1000;
    static constexpr int kAudioQueueBytes = 512000;
    // Pictures decoded ahead are decoded back to back, while the decoder's
    // tables and reference pictures are still in the caches, where one
    // picture per wake-up finds them cold. At most this many bytes of decoded
    // pictures wait per channel, and never more than kMaxAheadPictures.
    static constexpr int kAheadBytes = 4 << 20;
    static constexpr int kMaxAheadPictures = 6;
    // The most bytes of records key-frame play keeps of what it reads past
    // between two key frames (far above a recorder's key-frame run).
    static constexpr size_t kMaxKeptBytes = 32 << 20;
    // Key-frame play reads at most this many records a step while it looks for
    // the next key frame: a long stretch without one holds the channel no longer.
    static constexpr int kKeyFrameSearchRecords = 500;
    static constexpr int kPictureTypes[] = {FRAME_VIDEO_KEY, FRAME_VIDEO};

    CPlayChannel(CPlaySession* player, int index);
    ~CPlayChannel() override;

    int Open(const char* pluginName, const char* path, int channel, WindowHandle* window,
             const PasswordEntry* list, int listCount, int requirePassword);
    // Stops the worker, waiting without limit, and releases the reader and decoders.
    void Close();
    // Rewinds and starts the worker. 1 without a reader, or when the lock or
    // the last worker could not be had within the limit.
    int Start(const CWaitLimit& limit);
    // Asks the worker to stop without waiting for it.
    void RequestStop();
    // 0 when the worker was stopped, 1 when none was held, -1 when it did not
    // end within the limit (it stays asked to stop and held; a later stop
    // joins it). On the worker itself it only asks.
    int StopWorker(const CWaitLimit& limit);
    // false when the channel's lock could not be had within the limit. The
    // side data met is added to met, for the caller to deliver once every
    // lock is released; with keepMet false it is left to the worker instead.
    bool SeekTo(int64_t time, const CWaitLimit& limit, std::vector<SideDataMet>& met, bool keepMet = true);
    // keyFramesOnly: the first-frame export (rewind, show the first key
    // frame); otherwise a seek's pre-read.
    bool PreRead(bool keyFramesOnly, const CWaitLimit& limit, std::vector<SideDataMet>& met);
    // The recording's first fix, read from its start through a handle of its
    // own, so whatever the channel is playing is left where it is.
    int ReadFirstGps(int maxPairs, GpsRecord* out, const CWaitLimit& limit);
    // Side data read in this generation is still current: no seek, first-frame
    // show or start has moved the channel since.
    bool IsCurrent(uint32_t generation) const { return generation_.load() == generation; }
    // The window and drawing callback are let go: a worker that outlives the
    // player's close (a read stuck on a pulled card) draws nowhere.
    void DetachWindow();

    int SoundOn();
    int SoundOff();
    bool IsSoundOn() const { return soundOn_.load() != 0; }
    bool PauseSound(int pause, const CWaitLimit& limit);
    void ApplyRate(int rate);
    // The clock, rate or pause changed: the worker looks again at once
    // instead of sleeping on what it last saw.
    void Wake();

    const FileInfo& GetFileInfo() const { return fileInfo_; }
    int64_t GetFirstFrameTime() const { return firstFrameTime_; }
    bool IsEndOfFile() const { return endOfFile_.load(); }
    // The worker was asked to stop (it may still be finishing its step).
    bool IsStopping() const { return stopRequested_.load(); }
    // At the end of the file with every picture read also shown.
    bool IsFinished();
    int GetVideoWidth() const { return decoder_.GetWidth(); }
    int GetVideoHeight() const { return decoder_.GetHeight(); }
    // What keeps the pictures from being shown (a VideoProblem), 0 for nothing.
    int GetVideoProblem() const { return decoder_.GetProblem(); }
    int GetTerminalInfo(TerminalInfo* out, const CWaitLimit& limit);
    int GetIOName(IoNames* out, const CWaitLimit& limit);
    int GetAudioMode() { return wave_.GetDecoderMode(); }
    // Pictures decoded and not yet shown (tests).
    int AheadPictures() const { return aheadPictures_.load(); }

    CDrawOutput& Draw() { return draw_; }
    // The sound waiting to be played (tests look at what is stale).
    CFrameQueue& AudioQueue() { return audioQueue_; }
    int CaptureBMP(const char* path) { return decoder_.CaptureBMP(path); }
    int SetVolume(int volume) { return wave_.SetVolume(volume); }

    void OnVideoSize(int width, int height) override;

    // The channel whose worker runs on the calling thread, or null.
    static const CPlayChannel* CurrentWorker();

private:
    static int WorkerEntry(void* user);
    static FrameDesc DescOf(const FrameRecord& record);
    void WorkerProc();
    // One step under the channel lock; how long the worker may sleep (ms, 0: go on).
    uint32_t Step();
    // Sleeps up to ms, or until woken or asked to stop.
    void Sleep(uint32_t ms);
    // Wall time until a picture of that time is due by the clock, in ms.
    uint32_t MsUntilDue(int64_t pictureTime);
    void FlushQueuesLocked();
    void ReadPairs(int n, bool keyFramesOnly);
    // The next pair of records: those kept to go through again first
    // (replay_), then the reader's. Side data that a seek's first pictures
    // already delivered is passed over here. false at the end of the file.
    bool ReadPair(FrameRecord& main, FrameRecord& aux);
    // Key-frame play (PlayChannelKeyFrames.cpp): reads on to the next key
    // frame, passing over the records between (kept in passedOver_), and
    // queues it with the reading that goes with it.
    void ReadKeyFrame();
    // Queues a key frame found (main, read with aux) with its own reading:
    // the one read with it or, a record of its own, read behind it before the
    // next picture; the reading passed over in front of it goes with it
    // instead where it has none.
    void QueueKeyFrame(const FrameRecord& main, const FrameRecord& aux);
    // A record read past in key-frame play.
    void PassOver(const FrameRecord& record);
    // Key-frame play keeps the last reading passed over; queued in front of
    // the next key frame (one without a reading of its own), or when that
    // play ends.
    void KeepPassedReading(const FrameRecord& record);
    void QueuePassedReading();
    // At the end of the file in key-frame play: the reading kept, where it
    // goes with the last picture passed over, takes that picture's place
    // (a damaged time on the last picture holds the end no longer).
    void PlaceKeptReadingAtTheEnd();
    // Key-frame play was left for a slower rate: what it read past from the
    // last key frame shown on, and the key frame found next (not yet shown)
    // with what was read behind it, are gone through again, in file order.
    void LeaveKeyFramePlay();
    // Forgets what key-frame play kept (a new position).
    void ForgetKeyFramePlay();
    void QueueFrame(const FrameRecord& record);
    // Grows the frame buffer and the video queue for a record of that length
    // (at most kMaxFrameBytes).
    void MakeRoomFor(int length);
    // Whether the next picture, or the side data in front of it, is due;
    // next: when the first of them is (0 when nothing is queued).
    bool IsDue(int64_t& next);
    // Whether a record of that time is due by the clock; before: the placed
    // time of the picture in front of it (hasBefore false: none known).
    bool TimeIsDue(int64_t time, bool hasBefore, int64_t before) const;
    // The time of side data waiting in front of the next picture.
    bool SideDataFirst(int64_t& time);
    // Side data met goes to met; with met null (the worker) it becomes the
    // pending side data and ends the call, to be delivered outside the lock
    // before anything after it is shown.
    int ShowNext(std::vector<SideDataMet>* met);
    // Takes a side-data record for met, or as the pending one.
    void MeetSideData(std::vector<SideDataMet>* met, int64_t time, const uint8_t* data, int length);
    // A picture's time as it plays (placement_): its own, unless it lies out
    // of line with the pictures around it (a damaged time), so that it costs
    // only itself. next[0 .. behind): the pictures behind it.
    int64_t PlacedTime(int64_t own, int behind, const int64_t* next) const;
    // A picture just taken from the video queue gets its placed time, and
    // becomes the picture before the next one; *before (when given) gets the
    // placed time of the one before it (false: none known).
    bool TakePicture(FrameDesc& desc, int64_t* before = nullptr);
    // The time side data delivered behind the last picture taken goes with.
    int64_t SideDataTime(int64_t time) const;
    // Whether a side-data record just read was already delivered by a seek's
    // first pictures (it is then passed over, never queued).
    bool PassOverSideData();
    // The queues were emptied: no picture before the next one is known.
    void ForgetPictureTimes();
    // Fills the pictures decoded ahead once the last burst is all shown.
    void DecodeAhead();
    // After a seek, where the key frame it landed on does not lie in line
    // with the pictures behind it (a gap the recorder left, a pause, a
    // damaged time), the pictures in front of it weigh its time too: their
    // own times (oldest first, none where they could not be read); the
    // reader then stands where the seek left it, and nothing is queued.
    // Where it does lie in line, what was read stays queued for the seek.
    std::vector<int64_t> ReadPicturesInFront(int64_t seekTime);
    // The pictures in front of a new position become the ones before the next.
    void TakePicturesInFront(const std::vector<int64_t>& inFront);
    // Reads until the pictures that place the next one are queued, or the
    // end of the file or a full queue stops it; the pictures queued.
    int QueuePicturesToPlace();
    int AheadBurst() const;
    // Shows what was decoded ahead up to and including its first picture;
    // 1 when a picture was drawn.
    int ShowAhead(std::vector<SideDataMet>* met);
    void ClearAhead();
    // The watermark line a frame calls for: -1 leave it, 0 clear, 1 valid, 2 not valid.
    int WatermarkState(const uint8_t* data, int length);
    void ApplyWatermark(int state);
    void StartSound();

    CWorkThread worker_;
    std::mutex wakeLock_;               // guards wakeRequested_ and stopRequested_
    std::condition_variable wakeSignal_;
    bool wakeRequested_ = false;
    std::atomic<bool> stopRequested_{false};    // also read by the worker's loop without the lock
    std::atomic<int> pictureShown_{0};
    // While ShowNext has a picture out of the queue or the pictures ahead and
    // not yet drawn: the end of play waits for it.
    std::atomic<bool> showing_{false};
    // While DecodeAhead may have a picture out of the queue and not yet among
    // the pictures ahead. A flag of its own: the end of play reads the flags
    // in the order pictures pass them.
    std::atomic<bool> decodingAhead_{false};
    // While the worker holds side data taken from the queue and not yet
    // delivered: the end of play waits for it.
    std::atomic<bool> sidePending_{false};
    CFrameQueue videoQueue_;
    CFrameQueue audioQueue_;
    CDrawOutput draw_;
    CH264Decoder decoder_;
    CWaveOutput wave_;
    int audioCodec_ = 0;
    int codecParam_ = 0;
    std::vector<uint8_t> frameBuffer_;
    int largestVideoRecord_ = 0;        // longest video queue record met (under lock_)
    // The reader, the video queue's consumer side, decoding and drawing. Never
    // held while the player calls the side-data or the end callback.
    CTimedLock lock_;
    // Side data the worker took from the queue and delivers once lock_ is
    // released (worker thread only).
    SideDataMet pending_;
    bool hasPending_ = false;
    // Raised by every seek, first-frame show and start (under lock_).
    std::atomic<uint32_t> generation_{0};
    // The pictures taken from the video queue since it was last emptied
    // (under lock_): their placed times, and the last one's own time.
    CPicturePlacement placement_;
    int64_t prevPictureOwnTime_ = 0;
    // The last reading passed over in key-frame play (under lock_).
    bool hasPassedReading_ = false;
    FrameDesc passedReading_;
    std::vector<uint8_t> passedReadingBytes_;
    // Records read ahead of where play stands, gone through before the
    // reader's next (under lock_): what key-frame play read behind the key
    // frame it queued, and what it passed over once it is left.
    CKeptRecords replay_{kMaxKeptBytes};
    // Key-frame play (under lock_): the records it read past since the key
    // frame it queued last (all of them, or none once they would pass
    // kMaxKeptBytes: play then goes on from the next key frame), and what it
    // queued when its last search ended (the reading kept, the key frame
    // found and its own reading).
    CKeptRecords passedOver_{kMaxKeptBytes};
    int queuedByKeyPlay_ = 0;           // the records queued at the last search's end, at the queue's tail
    bool queuedKept_ = false;           // the first of them is the reading kept
    bool queuedKey_ = false;            // a key frame was found and queued
    bool keyFramePlay_ = false;         // the last step was at rate 4 or above
    // The pictures passed over since the key frame queued last, by their own
    // times, and the last one's: the end of the file places the last.
    CPicturePlacement passedTimes_;
    bool hasLastPassed_ = false;
    int64_t lastPassedOwnTime_ = 0;
    // Records kept to go through again: the end of play waits for them at a slower rate.
    std::atomic<bool> keptToReplay_{false};
    // Side-data records the worker reads first after a seek that the seek's
    // own first pictures delivered (under lock_).
    int sideAlreadyMet_ = 0;
    std::atomic<uint32_t> redrawTick_{0};
    std::unique_ptr<CAVFileReader> reader_;
    std::string path_;                  // what the reader opened, for a second handle
    int channel_ = 0;
    FileInfo fileInfo_{};
    std::atomic<bool> endOfFile_{false};
    int64_t firstFrameTime_ = 0;
    std::atomic<int> soundOn_{0};
    bool terminalFlagsKnown_ = false;
    int terminalFlags_ = 0;
    int watermarkShown_ = -1;           // -1 unknown, 0 cleared, 1 valid, 2 invalid
    int64_t lastDrawnTime_ = 0;         // time of the newest picture drawn
    // A seek draws its first pictures at once and the worker then reads on
    // from the key frame: pictures up to this time are decoded again without
    // being drawn a second time (0: none).
    int64_t drawnBySeekUpTo_ = 0;
    struct FrameFree {
        void operator()(AVFrame* frame) const;
    };
    // A record taken from the video queue ahead of its time, kept in record
    // order: side data (its bytes) or a picture record (its decoded picture,
    // null when none came out, and the watermark line it calls for).
    struct AheadRecord {
        FrameDesc desc;
        std::vector<uint8_t> sideData;
        std::unique_ptr<AVFrame, FrameFree> picture;
        int watermark = -1;
        bool hasBefore = false;         // the placed time of the picture before it
        int64_t before = 0;
    };
    std::deque<AheadRecord> ahead_;     // under lock_
    std::atomic<int> aheadPictures_{0}; // pictures in ahead_, read without the lock
    CPlaySession* player_;
    int index_;
};
