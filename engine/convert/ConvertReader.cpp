#include "ConvertReader.h"
#include <algorithm>
#include <climits>
#include <cstring>
#include "AVPlayConvert.h"
#include "H264Picture.h"
#include "PictureTimes.h"

namespace {

constexpr int kDefaultFrameRate = 25;
constexpr int kMaxFrameRate = 1000;
// How far short of the end a recording may stop and still count as whole:
// recorders name and head their files in whole seconds.
constexpr int64_t kEarlyEndSlackUs = 1500000;
// Pairs read ahead at most in search of the next pictures: a long stretch
// without a picture ends the search instead of being held in memory.
constexpr size_t kMaxAheadPairs = 256;
// Largest record kept when read ahead, far beyond any picture a recorder
// writes: a longer one is damaged and is kept without its bytes.
constexpr uint32_t kMaxAheadRecordBytes = 64 * 1024 * 1024;
// Pictures a channel steps at most in one step of the pace: a clock far
// behind the pace's is followed ten seconds at a time, not chased through
// the recording at once.
constexpr int kMaxCatchUpPictures = 250;
// A seek that lands after the time asked is tried again from this much
// earlier, twice as much each time.
constexpr int64_t kSeekBackUs = 1000000;
constexpr int kMaxSeekBacks = 40;
// Pictures whose times weigh the recording's rate: four seconds of 25 a
// second, enough to even out a clock's jitter.
constexpr int kRatePictures = 100;
// Pairs read at most for them (a recording with much sound between its pictures).
constexpr int kRatePairs = 4 * kRatePictures;
// The furthest before the time the reader gives the recording's start that
// its first picture, placed between its neighbours, moves that start.
constexpr uint64_t kLongestFirstPictureMoveUs = 1000000;
// Pairs passed over at most from where a seek landed to the last key frame
// before the time asked (some fifty seconds of a recorder's records).
constexpr size_t kMaxPassedOverPairs = 4096;

// Whole milliseconds from `from` to `to`.
int64_t MsBetween(int64_t from, int64_t to)
{
    int64_t difference = 0;
    if (__builtin_sub_overflow(to, from, &difference))
        return to > from ? INT64_MAX / 1000 : INT64_MIN / 1000;
    return difference / 1000;
}

}  // namespace

CConvertReader::~CConvertReader() { Close(); }

void CConvertReader::Close()
{
    if (decoder_)
        decoder_->Close();
    decoder_.reset();
    reader_.reset();
    ahead_.clear();
    pending_.clear();
    pending_.shrink_to_fit();
}

int CConvertReader::Open(const char* pluginName, const char* path, int channel, int decode,
                         const PasswordEntry* list, int listCount)
{
    Close();
    decode_ = decode;
    ended_ = 0;
    pictureRecords_ = 0;
    currentTime_ = 0;
    placement_.Forget();
    placedSincePositioning_ = false;
    endTime_ = 0;
    int result = 1;
    reader_.reset(CAVFileManager::GetInstance()->OpenReader(pluginName, path, channel, list, listCount, 1, &result));
    if (!reader_)
        return result != 0 ? result : 1;
    FileInfo info{};
    reader_->GetFileInfo(&info);
    firstTime_ = info.firstFrameTime;
    durationMs_ = info.durationMs;
    // A rate the file does not give, or cannot mean, is the recorders' usual 25.
    const int namedRate = info.frameRate > 0 && info.frameRate <= kMaxFrameRate ? info.frameRate : kDefaultFrameRate;
    frameRate_ = FrameRate{namedRate, 1};

    decoder_ = std::make_unique<CH264Decoder>();
    if (decoder_->Open(0) != 1) {
        Close();
        return 1;
    }
    keyFrame_ = 0;
    SeekToStart();
    // The first picture tells the size, also when the frames are only copied.
    const int savedDecode = decode_;
    decode_ = 1;
    while (!ended_ && Step() != 1) {
    }
    decode_ = savedDecode;
    width_ = decoder_->GetWidth();
    height_ = decoder_->GetHeight();
    // A first picture whose damaged time the reader could not bear out
    // starts the recording after it; placed between its neighbours, it is
    // the first frame the range's times count from, as the undamaged
    // recording's would be.
    if (pictureRecords_ > 0 && startPictureTime_ < firstTime_ &&
        TimeDistance(startPictureTime_, firstTime_) <= kLongestFirstPictureMoveUs) {
        durationMs_ = durationMs_ > 0 ? int(durationMs_ + MsBetween(startPictureTime_, firstTime_)) : durationMs_;
        firstTime_ = startPictureTime_;
    }
    MeasureFrameRate(namedRate);
    ended_ = 0;
    readFailed_ = false;
    pending_.clear();
    // Nothing to lay out or to name the stream's size by: pictures of
    // another codec or of a format the decoder cannot show, or none at all.
    if (width_ <= 0 || height_ <= 0) {
        const bool hadPictures = pictureRecords_ > 0;
        Close();
        return hadPictures ? CONVERT_RESULT_CANNOT_DECODE : 1;
    }
    return 0;
}

void CConvertReader::MeasureFrameRate(int namedRate)
{
    SeekToStart();
    std::vector<int64_t> times;
    FrameRecord pair[2] = {};
    for (int n = 0; n < kRatePairs && int(times.size()) < kRatePictures && reader_->ReadFrame(&pair[0], &pair[1]) == 0;
         ++n)
        for (const FrameRecord& record : pair)
            if (record.length != 0 && (record.type == FRAME_VIDEO_KEY || record.type == FRAME_VIDEO))
                times.push_back(record.time);
    frameRate_ = BorneOutFrameRate(namedRate, times.data(), times.size());
    SeekToStart();
}

void CConvertReader::StepUntilPicture()
{
    while (!ended_ && Step() != 1) {
    }
}

void CConvertReader::Seek(int64_t time)
{
    ahead_.clear();
    aheadFailed_ = false;
    reader_->SeekIFrame(time);
}

void CConvertReader::SeekToStart()
{
    ahead_.clear();
    aheadFailed_ = false;
    reader_->SeekBegin();
}

void CConvertReader::SeekKeyAtOrBefore(int64_t time)
{
    int64_t at = time;
    int64_t back = kSeekBackUs;
    for (int tries = 0; tries < kMaxSeekBacks; ++tries) {
        Seek(at);
        int64_t first = 0;
        if (PeekPictureTimes(&first, 1) == 0 || first <= time)
            break;
        at = AddTimes(time, -back);
        back = back < INT64_MAX / 2 ? 2 * back : back;
        // Nothing lies before the recording's start.
        if (at <= firstTime_) {
            SeekToStart();
            break;
        }
    }
    PassOverToLastKeyAtOrBefore(time);
}

void CConvertReader::PassOverToLastKeyAtOrBefore(int64_t time)
{
    for (size_t at = 0;; ++at) {
        if (at == ahead_.size() && (at >= kMaxPassedOverPairs || !ReadAhead()))
            return;
        bool key = false;
        for (const FrameRecord& record : ahead_[at].records) {
            if (record.length == 0 || (record.type != FRAME_VIDEO_KEY && record.type != FRAME_VIDEO))
                continue;
            if (record.time > time)
                return;
            key = key || record.type == FRAME_VIDEO_KEY;
        }
        if (key && at > 0) {
            ahead_.erase(ahead_.begin(), ahead_.begin() + ptrdiff_t(at));
            at = 0;
        }
    }
}

void CConvertReader::ResetPosition()
{
    ended_ = 0;
    readFailed_ = false;
    lastOwnTime_ = 0;
    pictureSeen_ = false;
    pending_.clear();
    // A new range: the end and the position of the last one (a job that ran
    // to its end) must not end the positioning read before its first picture.
    endTime_ = 0;
    wantedEnd_ = 0;
    placement_.Forget();
    placedSincePositioning_ = false;
    awaitingKey_ = true;
    // Pictures held back for reordering belong to the old position.
    decoder_->Reset();
}

void CConvertReader::SetStart(int startMs)
{
    if (!reader_)
        return;
    ResetPosition();
    currentTime_ = AddTimes(firstTime_, int64_t(startMs) * 1000);
    startPictureTime_ = currentTime_;
    // A range from the start needs no time: the first key frame's own may be damaged.
    if (startMs <= 0) {
        SeekToStart();
    } else {
        SeekKeyAtOrBefore(currentTime_);
        TakePicturesInFront(currentTime_);
    }
    // The sound read in front of the first picture is weighed against its time.
    int64_t first = 0;
    if (NextPictureTime(first))
        startPictureTime_ = first;
}

void CConvertReader::SetWantedEnd(int64_t time)
{
    const int64_t ownEnd = durationMs_ > 0 ? AddTimes(firstTime_, int64_t(durationMs_) * 1000) : INT64_MAX;
    wantedEnd_ = ownEnd < time ? ownEnd : time;
    if (wantedEnd_ == INT64_MAX)
        wantedEnd_ = 0;     // neither the range nor the file says where it ends
}

bool CConvertReader::EndedEarly() const
{
    // A file that gives itself no length and whose pictures all lie within
    // its first second (one picture, say) is as short as it says: whole.
    if (durationMs_ <= 0 && currentTime_ < AddTimes(firstTime_, kEarlyEndSlackUs))
        return false;
    // A length that a damaged time on the last picture gave the file was reached.
    const int64_t reached = std::max(currentTime_, lastOwnTime_);
    return readFailed_ && wantedEnd_ != 0 && reached < AddTimes(wantedEnd_, -kEarlyEndSlackUs);
}

void CConvertReader::SyncTo(int64_t referenceTime)
{
    if (!reader_)
        return;
    ResetPosition();
    const int64_t offsetMs = referenceTime >= firstTime_ ? MsBetween(firstTime_, referenceTime) : 0;
    currentTime_ = AddTimes(firstTime_, offsetMs * 1000);
    startPictureTime_ = currentTime_;
    SeekKeyAtOrBefore(currentTime_);
    TakePicturesInFront(currentTime_);
    // In step with the pace: a channel that trailed it kept its lag, and its
    // sound led its pictures by as much.
    AdvanceUpTo(referenceTime, INT_MAX);
}

int CConvertReader::HandleRecord(const FrameRecord& record)
{
    if (record.length == 0 || !record.data || record.type == FRAME_SIDE_DATA)
        return 0;
    keyFrame_ = 0;
    if (record.type == FRAME_AUDIO) {
        // The sound a recorder wrote in front of the first picture from a
        // position is left out, in every channel alike: the file starts with
        // that picture.
        if (audioCallBack_ && pictureSeen_ && record.length <= 0x7FFFFFFF)
            audioCallBack_(record.data, int(record.length), record.time, audioUser_);
        return 0;
    }
    if (record.type != FRAME_VIDEO_KEY && record.type != FRAME_VIDEO)
        return 0;
    ++pictureRecords_;
    pictureSeen_ = true;
    keyFrame_ = record.type == FRAME_VIDEO_KEY ? 1 : 0;
    if (decode_) {
        if (record.length > 0x7FFFFFFF)
            return 0;
        const int drawn = decoder_->Decode(int(record.type), record.data, int(record.length),
                                           uint32_t(uint64_t(record.time)), uint32_t(uint64_t(record.time) >> 32));
        if (drawn) {
            width_ = decoder_->GetWidth();
            height_ = decoder_->GetHeight();
        }
        return drawn ? 1 : 0;
    }
    // A copy begins at a key frame: the pictures before the first one after a
    // start (their key frame lost to damage) cannot be decoded.
    if (awaitingKey_ && !keyFrame_)
        return 0;
    awaitingKey_ = false;
    // Bounded copies: a frame that does not fit is refused and counted,
    // never written past a buffer.
    if (record.length > uint32_t(kMaxRawFrameBytes) ||
        pending_.size() + record.length > size_t(kMaxPendingBytes)) {
        ++refusedFrames_;
        return 0;
    }
    if (pending_.empty())
        pendingStartsWithKey_ = keyFrame_ != 0;
    pending_.insert(pending_.end(), record.data, record.data + record.length);
    return 1;
}

bool CConvertReader::ReadAhead()
{
    FrameRecord read[2] = {};
    if (aheadFailed_ || reader_->ReadFrame(&read[0], &read[1]) != 0) {
        aheadFailed_ = true;
        return false;
    }
    AheadPair pair;
    for (int i = 0; i < 2; ++i) {
        pair.records[i] = read[i];
        pair.records[i].data = nullptr;
        // The reader's bytes last until its next read: the pair keeps a copy.
        if (read[i].data && read[i].length != 0 && read[i].length <= kMaxAheadRecordBytes)
            pair.bytes[i].assign(read[i].data, read[i].data + read[i].length);
        else
            pair.records[i].length = 0;
    }
    ahead_.push_back(std::move(pair));
    return true;
}

bool CConvertReader::ReadPair(FrameRecord& main, FrameRecord& aux)
{
    if (ahead_.empty() && !ReadAhead())
        return false;
    AheadPair& pair = ahead_.front();
    for (int i = 0; i < 2; ++i) {
        handled_[i].swap(pair.bytes[i]);
        pair.records[i].data = handled_[i].empty() ? nullptr : handled_[i].data();
    }
    main = pair.records[0];
    aux = pair.records[1];
    ahead_.pop_front();
    return true;
}

int CConvertReader::PeekPictureTimes(int64_t* times, int count)
{
    int found = 0;
    for (size_t at = 0; found < count; ++at) {
        if (at == ahead_.size() && (at >= kMaxAheadPairs || !ReadAhead()))
            break;
        for (const FrameRecord& record : ahead_[at].records)
            if (found < count && record.length != 0 &&
                (record.type == FRAME_VIDEO_KEY || record.type == FRAME_VIDEO))
                times[found++] = record.time;
    }
    return found;
}

void CConvertReader::TakePicturesInFront(int64_t time)
{
    int64_t times[1 + kPicturesBehindWeighed] = {};
    const int found = PeekPictureTimes(times, 1 + kPicturesBehindWeighed);
    const FrameRecord* first = nullptr;
    for (size_t at = 0; at < ahead_.size() && !first; ++at)
        for (const FrameRecord& record : ahead_[at].records)
            if (!first && record.length != 0 && (record.type == FRAME_VIDEO_KEY || record.type == FRAME_VIDEO))
                first = &record;
    if (found == 0 || !first || first->type != FRAME_VIDEO_KEY || placement_.FirstInLine(times[0], times + 1, found - 1))
        return;
    const std::vector<int64_t> inFront =
        reader_->PictureTimesInFrontOf(times[0], kPicturesBehindWeighed, int(kMaxPassedOverPairs));
    SeekKeyAtOrBefore(time);
    for (const int64_t t : inFront)
        placement_.Take(t);
}

bool CConvertReader::NextPictureTime(int64_t& time)
{
    int64_t times[1 + kPicturesBehindWeighed] = {};
    const int found = PeekPictureTimes(times, 1 + kPicturesBehindWeighed);
    if (found == 0)
        return false;
    time = placement_.Place(times[0], times + 1, found - 1, aheadFailed_);
    return true;
}

int CConvertReader::Step()
{
    if (!reader_) {
        ended_ = 1;
        return 0;
    }
    int result = 0;
    for (;;) {
        FrameRecord pair[2] = {};
        if (!ReadPair(pair[0], pair[1])) {
            ended_ = 1;
            readFailed_ = true;
            return result;
        }
        int64_t placed = 0, own = 0;
        bool picture = false, shownBefore = false;
        for (const FrameRecord& record : pair)
            if (record.length != 0 && (record.type == FRAME_VIDEO_KEY || record.type == FRAME_VIDEO)) {
                own = record.time;
                int64_t behind[kPicturesBehindWeighed] = {};
                const int found = PeekPictureTimes(behind, kPicturesBehindWeighed);
                placed = placement_.Place(record.time, behind, found, aheadFailed_);
                picture = true;
                shownBefore = record.data && IsH264BPicture(record.data, record.length);
            }
        // A picture at or past the range's end ends it, unread: a decoder
        // fed it would put it before the pictures it holds back. B pictures
        // are read on up to the next other one: they are shown in front of
        // the picture decoded before them, and left out they would leave
        // holes among the last pictures.
        if (picture && endTime_ != 0 && placed >= endTime_ && !(shownBefore && pictureSeen_)) {
            currentTime_ = placed;
            ended_ = 1;
            return result;
        }
        for (const FrameRecord& record : pair)
            result |= HandleRecord(record);
        if (picture) {
            currentTime_ = placed;
            lastOwnTime_ = own;
            if (!placedSincePositioning_)
                startPictureTime_ = placed;
            placedSincePositioning_ = true;
            placement_.Take(placed);
            return result;
        }
    }
}

void CConvertReader::AdvanceUpTo(int64_t time, int maxPictures)
{
    for (int n = 0; !ended_ && n < maxPictures; ++n) {
        int64_t next = 0;
        if (NextPictureTime(next) && next > time)
            return;
        Step();
    }
}

int CConvertReader::Advance(int64_t time)
{
    AdvanceUpTo(time, kMaxCatchUpPictures);
    return ended_;
}

int CConvertReader::DrainNext()
{
    return decode_ && decoder_ ? decoder_->DrainNext() : 0;
}

bool CConvertReader::CopyPicture(std::vector<uint8_t>& y, std::vector<uint8_t>& u, std::vector<uint8_t>& v,
                                 int& width, int& height)
{
    return decoder_ && decoder_->CopyLastPicture(y, u, v, width, height);
}

void CConvertReader::TakeRaw(std::vector<uint8_t>& out, bool& startsWithKey)
{
    startsWithKey = !pending_.empty() && pendingStartsWithKey_;
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
}

void CConvertReader::DropRaw()
{
    if (!pending_.empty())
        ++refusedFrames_;
    pending_.clear();
}

void CConvertReader::SetAudioCallBack(ConvertAudioCallBack callback, void* user)
{
    audioCallBack_ = callback;
    audioUser_ = user;
}
