// Key-frame play of a channel (rate 4 and above): it reads on from key frame
// to key frame, record by record, and shows each key frame with its reading.
// What it reads past is kept, so that play at a slower rate goes on from the
// clock instead of from the next key frame.
#include "PlayChannel.h"
#include "PlaySession.h"

namespace {

// Pairs read behind a key frame at most in search of its own reading.
constexpr int kOwnReadingPairs = 8;

bool IsPicture(const FrameRecord& record)
{
    return record.length != 0 && record.data && (record.type == FRAME_VIDEO_KEY || record.type == FRAME_VIDEO);
}

bool IsReading(const FrameRecord& record)
{
    return record.length != 0 && record.data && record.type == FRAME_SIDE_DATA;
}

}  // namespace

void CPlayChannel::ReadKeyFrame()
{
    if (!reader_)
        return;
    // The key frame queued last was shown: what lay in front of it lies behind the clock.
    if (queuedKey_) {
        queuedKey_ = queuedKept_ = false;
        queuedByKeyPlay_ = 0;
        passedOver_.Clear();
    }
    // Record by record, not by the plug-ins' key-frame step: that step leaves
    // the readings behind, and the map would stand still while the pictures run.
    for (int i = 0; i < kKeyFrameSearchRecords; ++i) {
        FrameRecord main{}, aux{};
        if (!ReadPair(main, aux)) {
            endOfFile_ = true;
            if (hasPassedReading_) {
                PlaceKeptReadingAtTheEnd();
                queuedKept_ = true;
                queuedByKeyPlay_ = 1;
                QueuePassedReading();
            }
            return;
        }
        endOfFile_ = false;
        if (main.type == FRAME_VIDEO_KEY && main.length > 0 && main.data) {
            QueueKeyFrame(main, aux);
            return;
        }
        PassOver(main);
        PassOver(aux);
    }
}

void CPlayChannel::QueueKeyFrame(const FrameRecord& main, const FrameRecord& aux)
{
    // Kept: looking behind it reads the file on.
    CKeptRecords group(kMaxKeptBytes), behind(kMaxKeptBytes);
    group.Keep(main);
    bool own = IsReading(aux);
    (own ? group : behind).Keep(aux);
    // A reading of its own time read behind it before the next picture is its own.
    for (int i = 0; i < kOwnReadingPairs && !own; ++i) {
        FrameRecord next[2] = {};
        if (!ReadPair(next[0], next[1]))
            break;
        bool picture = false;
        for (const FrameRecord& record : next) {
            const bool itsOwn = !own && IsReading(record) && record.time == main.time;
            (itsOwn ? group : behind).Keep(record);
            own = own || itsOwn;
            picture = picture || IsPicture(record);
        }
        if (picture)
            break;
    }
    // The next search goes through what was read behind it first.
    replay_.PutBack(behind);
    // A reading passed over in front of a key frame with one of its own is
    // older than the picture: it would come with it, before its own.
    if (own)
        hasPassedReading_ = false;
    const int before = videoQueue_.Count();
    queuedKept_ = hasPassedReading_;
    QueuePassedReading();
    FrameRecord record{};
    while (group.Take(record))
        QueueFrame(record);
    queuedByKeyPlay_ = videoQueue_.Count() - before;
    queuedKey_ = true;
    // The pictures passed over from here on follow it.
    passedTimes_.Forget();
    passedTimes_.Take(main.time);
    hasLastPassed_ = false;
}

void CPlayChannel::PassOver(const FrameRecord& record)
{
    // A reading too long to queue is no reading of play's.
    if (record.length == 0 || !record.data ||
        (record.type == FRAME_SIDE_DATA && record.length > static_cast<uint32_t>(kMaxFrameBytes)))
        return;
    passedOver_.Keep(record);
    // Raised before the end of the file is: the end of play, at a slower rate
    // set meanwhile, waits for what was passed over.
    keptToReplay_ = keptToReplay_ || !passedOver_.Empty();
    if (IsPicture(record)) {
        if (hasLastPassed_)
            passedTimes_.Take(lastPassedOwnTime_);
        lastPassedOwnTime_ = record.time;
        hasLastPassed_ = true;
    }
    KeepPassedReading(record);
}

void CPlayChannel::KeepPassedReading(const FrameRecord& record)
{
    if (!IsReading(record))
        return;
    passedReading_ = DescOf(record);
    passedReadingBytes_.assign(record.data, record.data + record.length);
    hasPassedReading_ = true;
}

void CPlayChannel::QueuePassedReading()
{
    if (!hasPassedReading_)
        return;
    hasPassedReading_ = false;
    MakeRoomFor(passedReading_.length);
    videoQueue_.Push(passedReading_, passedReadingBytes_.data());
}

void CPlayChannel::PlaceKeptReadingAtTheEnd()
{
    // As the last picture takes its place by the end rule at slower rates,
    // and its reading goes with it.
    if (hasLastPassed_ && passedReading_.Time() == lastPassedOwnTime_)
        passedReading_.SetTime(passedTimes_.Place(lastPassedOwnTime_, nullptr, 0, true));
}

void CPlayChannel::LeaveKeyFramePlay()
{
    keyFramePlay_ = false;
    int64_t queuedPicture = 0;
    const bool keyShown = queuedKey_ && !videoQueue_.PeekTime(kPictureTypes, 2, queuedPicture);
    CKeptRecords again(kMaxKeptBytes);
    if (!keyShown) {
        // What the last search queued leaves the queue (the rest, readings
        // behind the key frame shown last, stays in front): it comes after
        // what was passed over in front of it. The reading kept in front of
        // the key frame is among those passed over, in its place.
        CKeptRecords older(kMaxKeptBytes), queued(kMaxKeptBytes);
        const int count = queuedByKeyPlay_ > 0 ? videoQueue_.Count() : 0;
        const int group = std::min(queuedByKeyPlay_, count);
        const bool keptStillQueued = queuedKept_ && group == queuedByKeyPlay_;
        for (int i = 0; i < count; ++i) {
            FrameDesc desc;
            if (!videoQueue_.Pop(desc, frameBuffer_.data(), static_cast<int>(frameBuffer_.size())))
                break;
            FrameRecord record{};
            record.time = desc.Time();
            record.type = static_cast<uint32_t>(desc.type);
            record.length = static_cast<uint32_t>(desc.length);
            record.data = frameBuffer_.data();
            const bool kept = i == count - group && keptStillQueued && passedOver_.Whole();
            if (!kept)
                (i < count - group ? older : queued).Keep(record);
        }
        FrameRecord record{};
        while (older.Take(record)) {
            MakeRoomFor(static_cast<int>(record.length));
            videoQueue_.Push(DescOf(record), record.data);
        }
        if (passedOver_.Whole()) {
            // Delivered already with the key frame, or at the end: not again.
            if (queuedKept_ && !keptStillQueued)
                passedOver_.LetGoLast(FRAME_SIDE_DATA);
            hasPassedReading_ = false;
            again.Append(passedOver_);
        }
        again.Append(queued);
    }
    again.Append(replay_);
    replay_.Append(again);
    passedOver_.Clear();
    queuedByKeyPlay_ = 0;
    queuedKept_ = queuedKey_ = false;
    passedTimes_.Forget();
    hasLastPassed_ = false;
}

void CPlayChannel::ForgetKeyFramePlay()
{
    replay_.Clear();
    passedOver_.Clear();
    queuedByKeyPlay_ = 0;
    queuedKept_ = queuedKey_ = false;
    keyFramePlay_ = false;
    hasPassedReading_ = false;
    passedTimes_.Forget();
    hasLastPassed_ = false;
    keptToReplay_ = false;
}
