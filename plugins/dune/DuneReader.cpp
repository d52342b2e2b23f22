#include "DuneReader.h"
#include <algorithm>
#include <cstring>
#include <ctime>
#include <new>
#include "H264Picture.h"
#include "KeyFrameSeek.h"
#include "LogFile.h"

namespace {

// File header (44 bytes at offset 0).
constexpr char kMark[] = "DVSMEDIADATA";        // the first 12 of "DVSMEDIADATAV1.0"
constexpr size_t kMarkLength = 12;
constexpr int kHeaderText3 = 16;                // 12-byte text
constexpr size_t kHeaderText3Size = 12;
constexpr int kHeaderStart = 28;                // uint32 seconds since 1970, UTC
constexpr int kHeaderEnd = 32;                  // uint32, not after the start while unfinished
constexpr int kHeaderR = 41;                    // 'R'

// Record header (16 bytes), then the payload.
constexpr int kRecordStream = 2;                // 0x10 + channel video, 0x20 + channel audio, 'Z' chain
constexpr int kRecordKind = 3;                  // video: 1 key frame, 0 predicted
constexpr int kRecordLength = 4;                // int32 payload length
constexpr int kRecordTime = 8;                  // int64: microseconds, seconds in chain records
constexpr uint8_t kStreamVideo = 0x10;
constexpr uint8_t kStreamAudio = 0x20;
constexpr uint8_t kStreamChain = 'Z';
constexpr int kMaxChannel = 3;

// Chain record payload (behind the 16-byte record header).
constexpr int kChainNext = 20;                  // uint32 offset of the next chain record
constexpr int kChainOwnEnd = 24;                // uint32 offset just behind this record

constexpr int kKeyFrameKind = 1;
constexpr uint32_t kPictureLookedAt = 65536;    // a picture's first slice lies in front of this
constexpr int kMaxStepRecords = 25;

// The searches read this much at a time: a damaged stretch is passed in
// small pieces, never read again and again in large ones.
constexpr size_t kScanBlock = 4096;
constexpr size_t kUnwrittenSpan = 8;
// The most the search's first read of a tail reaches back.
constexpr int64_t kMostFirstTail = 65536;
// Half the file's block: a record this long lies in the block its read loads.
constexpr uint32_t kPayloadReadFirst = CRecordingFile::kBlockSize / 2;

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int64_t Le64s(const uint8_t* p) { return static_cast<int64_t>(uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32); }

bool IsMark(const uint8_t* p) { return p[0] == 'P' && p[1] == 'H'; }

bool IsVideoStream(uint8_t stream) { return stream >= kStreamVideo && stream <= kStreamVideo + kMaxChannel; }

// The streams this format writes: video and sound of channels 0 to 3, chain marks.
bool IsKnownStream(uint8_t stream)
{
    return IsVideoStream(stream) || (stream >= kStreamAudio && stream <= kStreamAudio + kMaxChannel) ||
           stream == kStreamChain;
}

}  // namespace

CFileDune::CFileDune() : scan_(new uint8_t[kScanBlock + 2])
{
    audioCodec_ = 1;
    codecParam_ = 1;
    frameBytes_ = 1280;
}

CFileDune::~CFileDune()
{
    Close();
}

bool CFileDune::IsFrameHeader(const uint8_t* record)
{
    if (record[0] != 'P' || record[1] != 'H')
        return false;
    const int32_t length = static_cast<int32_t>(Le32(record + kRecordLength));
    return length >= 0 && length < kFrameBufferSize;
}

uint32_t CFileDune::FrameType(uint8_t kind, const uint8_t* picture, uint32_t length)
{
    const H264PictureKind said = ClassifyH264Picture(picture, std::min<uint32_t>(length, kPictureLookedAt), true);
    return IsKeyPicture(said, kind == kKeyFrameKind) ? FRAME_VIDEO_KEY : FRAME_VIDEO;
}

bool CFileDune::KeyFrameAt(int64_t offset, const uint8_t* record)
{
    const H264PictureKind said =
        ClassifyH264Frame(Le32(record + kRecordLength), [&](size_t at, uint8_t* out, size_t count) {
            return ReadAt(offset + kRecordHeaderSize + int64_t(at), out, count);
        });
    return IsKeyPicture(said, record[kRecordKind] == kKeyFrameKind);
}

SYSTEMTIME CFileDune::SecondsToSystemTime(int64_t seconds)
{
    SYSTEMTIME out{};
    const time_t t = static_cast<time_t>(seconds);
    struct tm parts {};
    if (!gmtime_r(&t, &parts))
        return out;
    out.wYear = static_cast<uint16_t>(parts.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(parts.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(parts.tm_wday);
    out.wDay = static_cast<uint16_t>(parts.tm_mday);
    out.wHour = static_cast<uint16_t>(parts.tm_hour);
    out.wMinute = static_cast<uint16_t>(parts.tm_min);
    out.wSecond = static_cast<uint16_t>(parts.tm_sec);
    return out;
}

bool CFileDune::LastPictureBorneOut(const int64_t* times, size_t count)
{
    for (size_t i = 0; i + 1 < count && i < kPicturesWeighed; ++i)
        if (times[i + 1] <= times[0] && TimeDistance(times[0], times[i + 1]) <= (i + 3) * kLeastPictureIntervalUs)
            return true;
    return false;
}

size_t CFileDune::ReadFile(int64_t offset, uint8_t* out, size_t size)
{
    return search_ ? searchBytes_.ReadAt(offset, out, size) : file_.ReadAt(offset, out, size);
}

bool CFileDune::ReadExact(void* buffer, size_t size)
{
    const size_t got = ReadFile(position_, static_cast<uint8_t*>(buffer), size);
    position_ += int64_t(got);
    return got == size;
}

bool CFileDune::SeekTo(int64_t offset)
{
    if (offset < 0)
        return false;
    position_ = offset;
    return true;
}

size_t CFileDune::ReadAt(int64_t offset, uint8_t* out, size_t size)
{
    if (!SeekTo(offset))
        return 0;
    const size_t got = ReadFile(offset, out, size);
    position_ += int64_t(got);
    return got;
}

bool CFileDune::RecordAt(int64_t offset, const uint8_t* record)
{
    if (!IsFrameHeader(record))
        return false;
    const uint32_t length = Le32(record + kRecordLength);
    const int64_t end = offset + kRecordHeaderSize + int64_t(length);
    if (end > fileSize_)
        return false;
    // A payload of the usual size is read first: the file's block then holds
    // the record and the bytes behind it, and the reads that follow (the
    // payload's own) find them there, instead of loading the block behind
    // the record and the one in front of it in turn. The search's look
    // backwards has read them already, and plays none.
    if (length <= kPayloadReadFirst && !search_)
        ReadAt(offset + kRecordHeaderSize, frame_.get(), length);
    uint8_t next[kUnwrittenSpan];
    const size_t n = ReadAt(end, next, sizeof(next));
    static const uint8_t kZeros[kUnwrittenSpan] = {};
    if (n < sizeof(next) ? end + int64_t(n) == fileSize_
                         : IsMark(next) || std::memcmp(next, kZeros, sizeof(next)) == 0)
        return true;
    return !PayloadHoldsRecord(offset + kRecordHeaderSize, length);
}

// A payload that holds another record's header took in the records after it:
// its length word is damaged.
bool CFileDune::PayloadHoldsRecord(int64_t offset, uint32_t length)
{
    // A piece at a time, up to the first record header.
    for (uint32_t done = 0; done + kRecordHeaderSize <= length;) {
        const size_t n = ReadAt(offset + done, scan_.get(), std::min<size_t>(kScanBlock, length - done));
        const uint8_t* p = scan_.get();
        for (size_t i = 0; i + kRecordHeaderSize <= n; ++i) {
            if (!IsMark(p + i) || !IsKnownStream(p[i + kRecordStream]) || !IsFrameHeader(p + i))
                continue;
            if (offset + int64_t(done + i) + kRecordHeaderSize + int64_t(Le32(p + i + kRecordLength)) <= fileSize_)
                return true;
        }
        if (n < kRecordHeaderSize)
            return false;
        done += uint32_t(n - kRecordHeaderSize + 1);
    }
    return false;
}

bool CFileDune::NextRecord(uint8_t* record, int64_t* offset)
{
    int64_t at = position_;
    while (at >= 0 && at + kRecordHeaderSize <= fileSize_) {
        if (ReadAt(at, record, kRecordHeaderSize) == kRecordHeaderSize && RecordAt(at, record)) {
            *offset = at;
            return SeekTo(at + kRecordHeaderSize);
        }
        // Damaged or foreign bytes: the search goes on at the next mark.
        int64_t mark = -1;
        for (int64_t from = at + 1; mark < 0 && from + 1 < fileSize_;) {
            const size_t n = ReadAt(from, scan_.get(), kScanBlock);
            if (n < 2)
                break;
            for (size_t i = 0; i + 1 < n && mark < 0; ++i)
                if (IsMark(scan_.get() + i))
                    mark = from + int64_t(i);
            from += int64_t(n) - 1;
        }
        if (mark < 0)
            break;
        at = mark;
    }
    SeekTo(fileSize_);
    return false;
}

bool CFileDune::FindPrevVideoRecord(int64_t before, int64_t* offset, int64_t* time, int channel)
{
    uint8_t record[kRecordHeaderSize];
    for (int64_t end = std::min(before, fileSize_); end > kHeaderSize;) {
        const int64_t start = std::max<int64_t>(kHeaderSize, end - int64_t(kScanBlock));
        // A mark may start at any byte before the block's end: its stream byte
        // lies two further on.
        const size_t n = ReadAt(start, scan_.get(), size_t(end - start + 2));
        // The mark's first byte looked for as the C library looks for a
        // byte, not one byte at a time: each channel's end is searched
        // backwards over the records of every channel.
        for (int64_t last = std::min<int64_t>(end - start - 1, int64_t(n) - 3); last >= 0;) {
            const void* hit = memrchr(scan_.get(), 'P', size_t(last) + 1);
            if (!hit)
                break;
            const int64_t i = static_cast<const uint8_t*>(hit) - scan_.get();
            last = i - 1;
            const int64_t at = start + i;
            const uint8_t stream = scan_.get()[i + 2];
            if (at >= before || !IsMark(scan_.get() + i) || !IsVideoStream(stream) ||
                (channel >= 0 && stream != kStreamVideo + channel) ||
                ReadAt(at, record, sizeof(record)) != sizeof(record) || !RecordAt(at, record))
                continue;
            *offset = at;
            *time = Le64s(record + kRecordTime);
            return true;
        }
        end = start;
    }
    return false;
}

// The last picture whose time the pictures in front of it bear out: a
// damaged time on the last pictures does not set the recording's end.
bool CFileDune::FindLastPictureTime(int64_t* time)
{
    int64_t times[kEndPicturesWeighed];
    size_t n = 0;
    for (int64_t at = fileSize_; n < kEndPicturesWeighed && !EndPicturesSettled(times, n, true) &&
                                 !LastPictureBorneOut(times, n) && FindPrevVideoRecord(at, &at, &times[n]);)
        ++n;
    if (n == 0)
        return false;
    *time = times[LastCrediblePicture(times, n)];
    return true;
}

size_t CFileDune::ChannelPictures(int64_t from, bool fromKey, int64_t* times, int64_t* offsets, size_t count)
{
    size_t n = 0;
    uint8_t record[kRecordHeaderSize];
    int64_t at = 0;
    SeekTo(from);
    while (n < count && NextRecord(record, &at)) {
        const int64_t next = at + kRecordHeaderSize + int64_t(Le32(record + kRecordLength));
        if (record[kRecordStream] == kStreamVideo + channel_ && (n > 0 || !fromKey || KeyFrameAt(at, record))) {
            times[n] = Le64s(record + kRecordTime);
            offsets[n++] = at;
        }
        if (!SeekTo(next))
            break;
    }
    return n;
}

void CFileDune::FindStartPicture()
{
    int64_t times[kEndPicturesWeighed], offsets[kEndPicturesWeighed];
    const size_t n = ChannelPictures(kHeaderSize, true, times, offsets, kEndPicturesWeighed);
    startOffset_ = n > 0 ? offsets[FirstCrediblePicture(times, n)] : 0;
}

bool CFileDune::FindPrevChannelPicture(int64_t before, bool keyOnly, int64_t* offset, int64_t* time)
{
    uint8_t record[kRecordHeaderSize];
    for (int64_t at = 0; FindPrevVideoRecord(before, &at, time, channel_); before = at) {
        if (!keyOnly || (ReadAt(at, record, sizeof(record)) == sizeof(record) && KeyFrameAt(at, record))) {
            *offset = at;
            return true;
        }
    }
    return false;
}

int64_t CFileDune::ChannelLastPictureTime()
{
    if (channelLastPicture_ == INT64_MIN) {
        int64_t times[kEndPicturesWeighed];
        size_t n = 0;
        for (int64_t at = fileSize_; n < kEndPicturesWeighed && FindPrevChannelPicture(at, false, &at, &times[n]);)
            ++n;
        channelLastPicture_ = n > 0 ? times[LastCrediblePicture(times, n)] : INT64_MIN + 1;
    }
    return channelLastPicture_;
}

bool CFileDune::FindChannelKeyFrom(int64_t from, int64_t* offset, int64_t* time)
{
    uint8_t record[kRecordHeaderSize];
    int64_t at = 0;
    SeekTo(from);
    while (NextRecord(record, &at)) {
        const int64_t next = at + kRecordHeaderSize + int64_t(Le32(record + kRecordLength));
        if (record[kRecordStream] == kStreamVideo + channel_ && KeyFrameAt(at, record)) {
            *offset = at;
            *time = Le64s(record + kRecordTime);
            return true;
        }
        if (!SeekTo(next))
            break;
    }
    return false;
}

bool CFileDune::KeyTimeInLineAt(int64_t offset, int64_t time)
{
    int64_t times[kPicturesWeighed + 1], offsets[kPicturesWeighed + 1];
    const size_t n = ChannelPictures(offset, false, times, offsets, kPicturesWeighed + 1);
    // The key frame itself first, then those behind it.
    if (n == 0 || PicturesBearOut(time, times + 1, n - 1))
        return true;
    int64_t inFront[kPicturesWeighed];
    size_t nf = 0;
    for (int64_t at = offset; nf < kPicturesWeighed && FindPrevChannelPicture(at, false, &at, &inFront[nf]);)
        ++nf;
    return KeyTimeInLine(time, times + 1, n - 1, inFront, nf);
}

bool CFileDune::FindSeekKeyFrame(int64_t timeUs, int64_t* offset, int64_t* time)
{
    // Near the time by its share of the recording's bytes; the walk from there
    // reads only the key frames around it.
    const int64_t first = fileInfo_.firstFrameTime, span = fileSize_ - kHeaderSize;
    const double range = double(lastPictureTime_) - double(first);
    double share = range > 0 ? (double(timeUs) - double(first)) / range : 0.0;
    share = std::clamp(share >= 0.0 ? share : 0.0, 0.0, 1.0);
    struct Key {
        int64_t at = 0;
        int64_t time = 0;
    };
    Key key;
    const int64_t estimate = kHeaderSize + int64_t(share * double(span));
    if (!FindChannelKeyFrom(estimate, &key.at, &key.time) &&
        !FindPrevChannelPicture(fileSize_, true, &key.at, &key.time))
        return false;
    const bool landed = LandOnKeyFrame(
        timeUs, key,
        [&](const Key& k, Key& out) {
            return FindChannelKeyFrom(k.at + kRecordHeaderSize, &out.at, &out.time);
        },
        [&](const Key& k, Key& out) { return FindPrevChannelPicture(k.at, true, &out.at, &out.time); },
        [&](const Key& k) { return TimeFits(k.time) && KeyTimeInLineAt(k.at, k.time); },
        [](const Key& k) { return k.time; });
    // Before every key frame in line: on the channel's first, whose own time
    // may be damaged.
    if (landed && key.time > timeUs && FindChannelKeyFrom(kHeaderSize, &key.at, &key.time))
        key.time = TimeFits(key.time) ? key.time : first;
    *offset = key.at;
    *time = key.time;
    return landed;
}

bool CFileDune::InRecording(int64_t timeUs) const
{
    return TimeInRecording(timeUs, fileInfo_.firstFrameTime, fileInfo_.lastFrameTime);
}

bool CFileDune::TimeFits(int64_t timeUs) const
{
    return PictureTimeFits(timeUs, fileInfo_.firstFrameTime, fileInfo_.lastFrameTime);
}

int CFileDune::Open(const char* path, int channel, const PasswordEntry*, int, int)
{
    return OpenFile(path, channel, false);
}

int CFileDune::OpenForSearch(const char* path, int channel)
{
    return OpenFile(path, channel, true);
}

int CFileDune::OpenFile(const char* path, int channel, bool forSearch)
{
    CScopedLock guard(&lock_);
    Close();
    if (!path || !file_.Open(path)) {
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "cannot open %s", path ? path : "(null)");
        return RESULT_FAIL;
    }
    path_ = path;
    fileSize_ = file_.Size();
    search_ = forSearch;
    if (search_)
        searchBytes_.Start(&file_, fileSize_);
    else if (!frame_)
        frame_.reset(new (std::nothrow) uint8_t[kFrameBufferSize]);
    if (!search_ && !frame_) {
        Close();
        return RESULT_FAIL;
    }
    if (fileSize_ < 0 || ReadHeader() != RESULT_OK) {
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "not a usable recording: %s", path);
        Close();
        return RESULT_FAIL;
    }
    channel_ = channel;
    channelLastPicture_ = INT64_MIN;
    fileInfo_.reserved1 = channel;
    if (!forSearch)
        FindStartPicture();
    // The chain walk moved the stream; reading starts before the first record.
    SeekTo(kHeaderSize);
    return RESULT_OK;
}

int CFileDune::ReadHeader()
{
    uint8_t header[kHeaderSize];
    if (!SeekTo(0) || !ReadExact(header, sizeof(header)))
        return RESULT_FAIL;
    if (std::memcmp(header, kMark, kMarkLength) != 0 || header[kHeaderR] != 'R')
        return RESULT_FAIL;
    const uint32_t start = Le32(header + kHeaderStart);
    uint32_t end = Le32(header + kHeaderEnd);
    lastPictureTime_ = 0;
    // The search's first read of the tail reaches back a thirty-second of a
    // second of the recording's bytes (the header's length spreading them):
    // the last pictures of its four channels and their sound.
    if (search_ && end > start)
        searchBytes_.ExpectTail(size_t(std::min<int64_t>(fileSize_ / (32 * int64_t(end - start)), kMostFirstTail)));
    // The search of an unfinished recording takes its end from the chain:
    // its last pictures count only for play's seeks.
    const bool pictures = (end > start || !search_) && FindLastPictureTime(&lastPictureTime_) &&
                          lastPictureTime_ >= int64_t(start) * 1000000;
    if (end <= start) {
        end = WalkChain(start);
    } else if (pictures &&
               PicturesContradictLength(int64_t(start) * 1000000, lastPictureTime_, uint64_t(end - start) * 1000000)) {
        // An end time the pictures contradict (one damaged header word): the
        // second of the last picture ends the recording.
        end = std::max<uint32_t>(start + 1, uint32_t((lastPictureTime_ + 999999) / 1000000));
    }
    if (end <= start || uint64_t(end) >= uint64_t(start) + kMaxSeconds)
        return RESULT_FAIL;

    // The header's one text, the vehicle's plate. It stops at its own field's
    // end: the times follow it.
    CopyBoundedText(terminalInfo_.text3, sizeof(terminalInfo_.text3),
                    reinterpret_cast<const char*>(header + kHeaderText3), kHeaderText3Size,
                    kHeaderText3Size);
    // Answered as given: the header gave the text.
    terminalInfoPresent_ = 1;
    fileInfo_.start = SecondsToSystemTime(start);
    fileInfo_.durationMs = static_cast<int32_t>((end - start) * 1000);
    fileInfo_.firstFrameTime = int64_t(start) * 1000000;
    fileInfo_.lastFrameTime = int64_t(end) * 1000000;
    fileInfo_.frameRate = 25;
    lastVideoTime_ = start;
    return RESULT_OK;
}

uint32_t CFileDune::WalkChain(uint32_t start)
{
    uint64_t end = start;
    int64_t position = kHeaderSize;
    uint8_t record[kChainRecordSize];
    // Every step moves strictly forwards, so the walk ends at the file's end
    // (and the search reads each mark by itself: it comes back to none).
    while (search_ ? searchBytes_.ReadApart(position, record, sizeof(record)) == sizeof(record)
                   : SeekTo(position) && ReadExact(record, sizeof(record))) {
        const int64_t behind = position + kChainRecordSize;
        if (record[0] != 'P' || record[1] != 'H' || record[kRecordStream] != kStreamChain)
            break;
        if (int64_t(Le32(record + kChainOwnEnd)) != behind || int64_t(Le32(record + kChainNext)) <= behind)
            break;
        const int64_t time = Le64s(record + kRecordTime);
        if (time < 0 || uint64_t(time) < end || uint64_t(time) > end + kMaxSeconds)
            break;
        end = uint64_t(time);
        position = Le32(record + kChainNext);
    }
    return end > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(end);
}

int CFileDune::Close()
{
    CScopedLock guard(&lock_);
    searchBytes_.Stop();
    search_ = false;
    file_.Close();
    position_ = 0;
    return RESULT_OK;
}

int CFileDune::SeekBegin()
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen())
        return RESULT_FAIL;
    SeekTo(kHeaderSize);
    // Nothing read yet: a picture whose time does not fit takes the start's.
    lastVideoTime_ = fileInfo_.firstFrameTime;
    return RESULT_OK;
}

int CFileDune::ReadFrame(FrameRecord* main, FrameRecord*)
{
    CScopedLock guard(&lock_);
    // A recording opened for the search plays nothing.
    if (!file_.IsOpen() || search_)
        return RESULT_FAIL;
    const bool ownChannel = channel_ >= 0 && channel_ <= kMaxChannel;
    uint8_t record[kRecordHeaderSize];
    int64_t at = 0;
    for (;;) {
        if (!NextRecord(record, &at))
            return RESULT_FAIL;
        const uint32_t length = Le32(record + kRecordLength);
        if (!ReadExact(frame_.get(), length))
            return RESULT_FAIL;
        const uint8_t stream = record[kRecordStream];
        // Sound far outside the recording is damage; a picture is placed.
        if (!ownChannel || (stream != kStreamVideo + channel_ && stream != kStreamAudio + channel_) ||
            (stream != kStreamVideo + channel_ && !InRecording(Le64s(record + kRecordTime))))
            continue;
        main->time = Le64s(record + kRecordTime);
        main->data = frame_.get();
        main->length = length;
        if (stream == kStreamVideo + channel_) {
            main->type = FrameType(record[kRecordKind], frame_.get(), length);
            main->time = PlacedPictureTime(main->time, lastVideoTime_, fileInfo_.firstFrameTime,
                                           fileInfo_.lastFrameTime, at < startOffset_);
            lastVideoTime_ = main->time;
        } else {
            main->type = FRAME_AUDIO;
        }
        return RESULT_OK;
    }
}

int CFileDune::SeekIFrame(int64_t timeUs, int)
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen())
        return RESULT_FAIL;
    // At the start or before it, from the first record: the first key
    // frame's own time may be damaged (its picture then takes the start's).
    if (timeUs <= fileInfo_.firstFrameTime) {
        SeekTo(kHeaderSize);
        lastVideoTime_ = fileInfo_.firstFrameTime;
        return RESULT_OK;
    }
    // The last key frame at or before the time, so that the picture at the
    // time is shown and none passed over; up to the last picture, as the
    // other readers do. Past it the stream stays at its end.
    const bool ownChannel = channel_ >= 0 && channel_ <= kMaxChannel;
    int64_t at = 0, time = 0;
    if (ownChannel && timeUs <= std::max(lastPictureTime_, ChannelLastPictureTime()) &&
        FindSeekKeyFrame(timeUs, &at, &time)) {
        SeekTo(at);
        lastVideoTime_ = time;
        return RESULT_OK;
    }
    SeekTo(fileSize_);
    return RESULT_FAIL;
}

int CFileDune::BackwardIFrame(FrameRecord* main, FrameRecord* aux)
{
    CScopedLock guard(&lock_);
    for (int i = 0; i < kMaxStepRecords; ++i) {
        if (ReadFrame(main, aux) != RESULT_OK)
            return RESULT_FAIL;
        if (main->type == FRAME_VIDEO_KEY && main->length > 0)
            return RESULT_OK;
    }
    return RESULT_FAIL;
}

int CFileDune::ForwardIFrame(FrameRecord* main, FrameRecord* aux)
{
    return BackwardIFrame(main, aux);
}
