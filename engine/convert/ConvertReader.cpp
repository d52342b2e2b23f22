#include "ConvertReader.h"
#include <climits>
#include <cstring>
#include "AVPlayConvert.h"

namespace {

constexpr int64_t kAheadLimitMs = 200;
constexpr int kDefaultFrameRate = 25;
constexpr int kMaxFrameRate = 1000;
// How far short of the end a recording may stop and still count as whole:
// recorders name and head their files in whole seconds.
constexpr int64_t kEarlyEndSlackUs = 1500000;

// Times from a damaged file can lie anywhere in the 64-bit range: sums and
// differences stay inside it instead of wrapping.
int64_t AddUs(int64_t time, int64_t us)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(time, us, &sum))
        return us > 0 ? INT64_MAX : INT64_MIN;
    return sum;
}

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
    endTime_ = 0;
    int result = 1;
    reader_.reset(CAVFileManager::GetInstance()->OpenReader(pluginName, path, channel, list, listCount, 1, &result));
    if (!reader_)
        return result != 0 ? result : 1;
    FileInfo info{};
    reader_->GetFileInfo(&info);
    firstTime_ = info.firstFrameTime;
    durationMs_ = info.durationMs;
    // A rate the file does not give, or cannot mean, paces as the recorders' usual 25.
    frameRate_ = info.frameRate > 0 && info.frameRate <= kMaxFrameRate ? info.frameRate : kDefaultFrameRate;

    decoder_ = std::make_unique<CH264Decoder>();
    if (decoder_->Open(0) != 1) {
        Close();
        return 1;
    }
    keyFrame_ = 0;
    reader_->SeekBegin();
    // The first picture tells the size, also when the frames are only copied.
    const int savedDecode = decode_;
    decode_ = 1;
    while (!ended_ && Step() != 1) {
    }
    decode_ = savedDecode;
    width_ = decoder_->GetWidth();
    height_ = decoder_->GetHeight();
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

void CConvertReader::StepUntilPicture()
{
    while (!ended_ && Step() != 1) {
    }
}

void CConvertReader::SetStart(int startMs)
{
    if (!reader_)
        return;
    ended_ = 0;
    readFailed_ = false;
    pending_.clear();
    // A new range: the end and the position of the last one (a job that ran
    // to its end) must not end the positioning read before its first picture.
    endTime_ = 0;
    wantedEnd_ = 0;
    currentTime_ = AddUs(firstTime_, int64_t(startMs) * 1000);
    awaitingKey_ = true;
    // Pictures held back for reordering belong to the old position.
    decoder_->Reset();
    // A range from the start needs no time: the first key frame's own may be damaged.
    if (startMs <= 0)
        reader_->SeekBegin();
    else
        reader_->SeekIFrame(currentTime_);
    StepUntilPicture();
}

void CConvertReader::SetWantedEnd(int64_t time)
{
    const int64_t ownEnd = durationMs_ > 0 ? AddUs(firstTime_, int64_t(durationMs_) * 1000) : INT64_MAX;
    wantedEnd_ = ownEnd < time ? ownEnd : time;
    if (wantedEnd_ == INT64_MAX)
        wantedEnd_ = 0;     // neither the range nor the file says where it ends
}

bool CConvertReader::EndedEarly() const
{
    // A file that gives itself no length and whose pictures all lie within
    // its first second (one picture, say) is as short as it says: whole.
    if (durationMs_ <= 0 && currentTime_ < AddUs(firstTime_, kEarlyEndSlackUs))
        return false;
    return readFailed_ && wantedEnd_ != 0 && currentTime_ < AddUs(wantedEnd_, -kEarlyEndSlackUs);
}

void CConvertReader::SyncTo(int64_t referenceTime)
{
    if (!reader_)
        return;
    ended_ = 0;
    readFailed_ = false;
    pending_.clear();
    endTime_ = 0;       // the last range's end must not end the positioning
    wantedEnd_ = 0;
    const int64_t offsetMs = referenceTime >= firstTime_ ? MsBetween(firstTime_, referenceTime) : 0;
    currentTime_ = AddUs(firstTime_, offsetMs * 1000);
    awaitingKey_ = true;
    decoder_->Reset();
    reader_->SeekIFrame(currentTime_);
    StepUntilPicture();
    while (!ended_ && currentTime_ < referenceTime && MsBetween(currentTime_, referenceTime) >= kAheadLimitMs)
        Step();
}

int CConvertReader::HandleRecord(const FrameRecord& record, bool& picture)
{
    if (record.length == 0 || !record.data || record.type == FRAME_SIDE_DATA)
        return 0;
    keyFrame_ = 0;
    if (record.type == FRAME_AUDIO) {
        if (audioCallBack_ && record.length <= 0x7FFFFFFF)
            audioCallBack_(record.data, int(record.length), record.time, audioUser_);
        return 0;
    }
    if (record.type != FRAME_VIDEO_KEY && record.type != FRAME_VIDEO)
        return 0;
    picture = true;
    ++pictureRecords_;
    keyFrame_ = record.type == FRAME_VIDEO_KEY ? 1 : 0;
    currentTime_ = record.time;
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

int CConvertReader::Step()
{
    if (!reader_) {
        ended_ = 1;
        return 0;
    }
    int result = 0;
    for (;;) {
        FrameRecord main{}, aux{};
        if (reader_->ReadFrame(&main, &aux) != 0) {
            ended_ = 1;
            readFailed_ = true;
            return result;
        }
        bool picture = false;
        result |= HandleRecord(main, picture);
        result |= HandleRecord(aux, picture);
        if (endTime_ != 0 && currentTime_ >= endTime_) {
            ended_ = 1;
            return result;
        }
        if (picture)
            return result;
    }
}

int CConvertReader::Advance(int64_t time)
{
    if (ended_)
        return ended_;
    if (time != 0 && MsBetween(time, currentTime_) > kAheadLimitMs)
        return ended_;
    Step();
    return ended_;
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
