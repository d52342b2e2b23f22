#include "FlintReader.h"
#include <strings.h>
#include <algorithm>
#include <cstring>
#include "GpsReadings.h"
#include "H264Picture.h"
#include "KeyFrameSeek.h"
#include "LogFile.h"

namespace {

// File header (592 bytes at offset 0).
constexpr int kStartYear = 37;              // year - 2000, then month, day, hour, minute, second
constexpr int kDataEndField = 68;           // uint32 absolute end of the data, 0: the file's end
constexpr int kDeviceType = 80;             // zero-terminated, 13 bytes
constexpr size_t kDeviceTypeSize = 13;
constexpr const char* kDeviceTypes[] = {"QWV_REC_77ZZ", "NET_900_64ZZ"};
constexpr int kText1 = 372;                 // 16 bytes: the fourth text follows at 388
constexpr size_t kText1Size = 16;
constexpr int kText4 = 388;
constexpr int kText3 = 512;
constexpr int kText2 = 532;
constexpr size_t kTextSize = 20;
constexpr size_t kMaxTextChars = 19;
constexpr int kIoNameCount = 4;

// Chunks: the tag, then for video the lengths and time stamp.
constexpr int kVideoLength = 8;             // uint32
constexpr int kSideLength = 12;             // uint16
constexpr int kVideoTime = 16;              // uint64 microseconds
constexpr int kAudioLength = 4;             // uint16
constexpr int kPictureMark = 3;             // the tag's last byte, 'p' in both picture tags

// Side information of a video chunk (the first 44 bytes are used).
constexpr int kGpsStatus = 8;
constexpr int kSpeedUnit = 9;
constexpr int kSpeed = 10;
constexpr int kLatDegrees = 12;
constexpr int kLatMinutes = 13;
constexpr int kLonDegrees = 14;
constexpr int kLonMinutes = 15;
constexpr int kLatFraction = 16;
constexpr int kLonFraction = 20;
constexpr int kDirection = 24;
constexpr int kKeyDistance = 32;            // uint32 back to the previous key frame's chunk, 0: none
constexpr int kAccelX = 40;
constexpr int kAccelPresent = 43;
constexpr uint32_t kSideUsed = 44;
constexpr uint32_t kSideWithDistance = kKeyDistance + 4;

constexpr size_t kSearchBlock = 32768;
constexpr int64_t kLastTimeBlock = 1024;     // the search reads no more of the tail than it looks at
constexpr int64_t kHeaderOverlap = 23;      // a 24-byte header crossing into the next block
constexpr uint32_t kPictureLookedAt = 65536;    // a picture's first slice lies in front of this

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
int64_t Le64s(const uint8_t* p) { return static_cast<int64_t>(uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32); }

bool TagDigit(uint8_t c) { return c >= 0x30 && c <= 0x3F; }

// The bytes a tag test reads.
constexpr size_t kTagBytes = 4;

}  // namespace

CFileFlint::CFileFlint()
{
    audioCodec_ = 0;
    codecParam_ = 1;
    frameBytes_ = 1280;
}

CFileFlint::~CFileFlint()
{
    Close();
}

uint8_t* CFileFlint::Window()
{
    if (!window_)
        window_.reset(new uint8_t[kSearchBlock + kHeaderOverlap]);
    return window_.get();
}

uint8_t* CFileFlint::SideDataRecord()
{
    if (!sideData_)
        sideData_.reset(new uint8_t[kSideDataBufferSize]());
    return sideData_.get();
}

CFileFlint::Tag CFileFlint::ClassifyTag(const uint8_t* p)
{
    if (!TagDigit(p[0]))
        return Tag::None;
    if (p[2] == 'i' && p[3] == 'p') {
        if (p[1] == '0')
            return Tag::Key;
        if (p[1] == '1')
            return Tag::Predicted;
        return Tag::None;
    }
    if (TagDigit(p[1]) && p[2] == 'a' && p[3] == 'a')
        return Tag::Audio;
    return Tag::None;
}

int64_t CFileFlint::FindTag(const uint8_t* buffer, int64_t from, int64_t count)
{
    for (int64_t p = from; p + kTagScanSpan <= count; ++p)
        if (ClassifyTag(buffer + p) != Tag::None)
            return p;
    return -1;
}

int64_t CFileFlint::ChunkSize(const uint8_t* chunk, Tag tag)
{
    if (tag == Tag::Audio)
        return kAudioHeaderSize + int64_t(Le16(chunk + kAudioLength));
    return kVideoHeaderSize + int64_t(Le16(chunk + kSideLength)) + int64_t(Le32(chunk + kVideoLength));
}

double CFileFlint::GpsDegrees(uint8_t degrees, uint8_t minutes, int32_t fraction)
{
    // The fraction's decimal digits follow "0." ("0.%d"); a negative one reads as 0.
    double value = 0.0;
    if (fraction > 0) {
        double scale = 1.0;
        for (int32_t rest = fraction; rest > 0; rest /= 10)
            scale *= 10.0;
        value = double(fraction) / scale;
    }
    return degrees + minutes / 60.0 + value / 60.0;
}

uint32_t CFileFlint::BuildSideData(const uint8_t* side, uint32_t sideLength, uint8_t* out)
{
    SideDataHeader head{};
    uint32_t length = sizeof(SideDataHeader);
    if (side && sideLength >= kSideUsed) {
        head.flags = SIDE_HAS_GPS;
        GpsRecord gps{};
        // This layout has no hemisphere letters (its places lie north and
        // east), and a fraction's digits follow the decimal point: any that is
        // not negative lies within the minute.
        const bool placePossible =
            GpsMinutesPossible(side[kLatMinutes], int32_t(Le32(side + kLatFraction)), INT64_MAX) &&
            GpsMinutesPossible(side[kLonMinutes], int32_t(Le32(side + kLonFraction)), INT64_MAX);
        if (side[kGpsStatus] == 'A') {
            gps.valid = 1;
            gps.longitude = GpsDegrees(side[kLonDegrees], side[kLonMinutes], int32_t(Le32(side + kLonFraction)));
            gps.latitude = GpsDegrees(side[kLatDegrees], side[kLatMinutes], int32_t(Le32(side + kLatFraction)));
            gps.speedUnit = static_cast<int8_t>(side[kSpeedUnit]);
            gps.speed = Le16(side + kSpeed);
            gps.direction = Le16(side + kDirection);
        }
        MarkImpossibleGpsReadings(gps, placePossible);
        std::memcpy(out + length, &gps, sizeof(gps));
        length += sizeof(gps);
        if (side[kAccelPresent] != 0) {
            head.flags |= SIDE_HAS_SENSOR;
            SensorRecord sensor{};
            sensor.x = static_cast<int8_t>(side[kAccelX]);
            sensor.y = static_cast<int8_t>(side[kAccelX + 1]);
            sensor.z = static_cast<int8_t>(side[kAccelX + 2]);
            std::memcpy(out + length, &sensor, sizeof(sensor));
            length += sizeof(sensor);
        }
    }
    head.length = static_cast<uint16_t>(length);
    std::memcpy(out, &head, sizeof(head));
    return length;
}

size_t CFileFlint::ReadAt(int64_t offset, uint8_t* out, size_t size)
{
    if (offset < kDataStart || offset >= dataEnd_ || size == 0)
        return 0;
    const size_t n = size_t(std::min<int64_t>(int64_t(size), dataEnd_ - offset));
    return search_.Active() ? search_.ReadAt(offset, out, n) : file_.ReadAt(offset, out, n);
}

void CFileFlint::EmptyBuffer(int64_t filePosition)
{
    bufferOffset_ = filePosition;
    filePosition_ = filePosition;
    valid_ = 0;
    parse_ = 0;
}

void CFileFlint::Compact(int64_t from)
{
    from = std::clamp<int64_t>(from, 0, valid_);
    if (from > 0)
        std::memmove(buffer_.get(), buffer_.get() + from, size_t(valid_ - from));
    bufferOffset_ += from;
    valid_ -= from;
    parse_ = std::max<int64_t>(0, parse_ - from);
}

size_t CFileFlint::Refill()
{
    const size_t got = ReadAt(filePosition_, buffer_.get() + valid_, size_t(kReadBufferSize - valid_));
    valid_ += int64_t(got);
    filePosition_ += int64_t(got);
    return got;
}

void CFileFlint::CloseStream()
{
    search_.Stop(false);
    file_.Close();
    EmptyBuffer(kDataStart);
}

int CFileFlint::Open(const char* path, int, const PasswordEntry*, int, int)
{
    return OpenFile(path, false);
}

int CFileFlint::OpenForSearch(const char* path, int)
{
    return OpenFile(path, true);
}

int CFileFlint::OpenFile(const char* path, bool forSearch)
{
    CScopedLock guard(&lock_);
    CloseStream();
    if (!forSearch && !buffer_)
        buffer_.reset(new uint8_t[kReadBufferSize]);
    if (!path || !file_.Open(path, forSearch ? CFileBlocks::kPageSize : CRecordingFile::kBlockSize)) {
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "cannot open %s", path ? path : "(null)");
        return RESULT_FAIL;
    }
    path_ = path;
    fileSize_ = file_.Size();
    std::memset(header_, 0, sizeof(header_));
    // A short file leaves the rest zero. The search reads the header alone:
    // the data start far behind it.
    (void)(forSearch ? file_.ReadUnheld(0, header_, sizeof(header_)) : file_.ReadAt(0, header_, sizeof(header_)));

    char deviceType[kDeviceTypeSize + 1] = {};
    std::memcpy(deviceType, header_ + kDeviceType, kDeviceTypeSize);
    bool known = false;
    for (const char* type : kDeviceTypes)
        known = known || strcasecmp(deviceType, type) == 0;
    if (!known) {
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "%s: unknown device type", path);
        CloseStream();
        return RESULT_FAIL;
    }
    const uint32_t dataEnd = Le32(header_ + kDataEndField);
    dataEnd_ = dataEnd != 0 ? std::min<int64_t>(dataEnd, fileSize_) : fileSize_;

    // The search reads the data's head, and once the start is found its
    // tail, each in a call (FlintSearchBytes).
    if (forSearch)
        search_.Start(&file_, kDataStart, dataEnd_);
    int64_t firstTime = 0, lastTime = 0;
    const bool started = FindStart(firstTime);
    if (started && forSearch)
        search_.StartTail();
    if (!started || !FindLastTime(lastTime)) {
        if (CLogFile* log = CLogFile::GetInstance())
            log->WriteFormat(2, "%s: no video found", path);
        CloseStream();
        return RESULT_FAIL;
    }
    search_.Stop(true);
    fileInfo_.firstFrameTime = firstTime;
    fileInfo_.lastFrameTime = lastTime;
    fileInfo_.start = SYSTEMTIME{};
    fileInfo_.start.wYear = static_cast<uint16_t>(header_[kStartYear] + 2000);
    fileInfo_.start.wMonth = header_[kStartYear + 1];
    fileInfo_.start.wDay = header_[kStartYear + 2];
    fileInfo_.start.wHour = header_[kStartYear + 3];
    fileInfo_.start.wMinute = header_[kStartYear + 4];
    fileInfo_.start.wSecond = header_[kStartYear + 5];
    // Times compare unsigned here as in the seeks. A damaged file whose last
    // picture is timed before its first key frame has no length.
    const uint64_t firstUs = uint64_t(fileInfo_.firstFrameTime), lastUs = uint64_t(fileInfo_.lastFrameTime);
    fileInfo_.durationMs = lastUs > firstUs ? DurationMsOfSpan(lastUs - firstUs) : 0;

    const char* h = reinterpret_cast<const char*>(header_);
    // The recorder name (372), company (532), plate (512) and driver (388). The
    // first text's field ends where the fourth begins.
    CopyBoundedText(terminalInfo_.text1, sizeof(terminalInfo_.text1), h + kText1, kText1Size, kMaxTextChars);
    CopyBoundedText(terminalInfo_.text2, sizeof(terminalInfo_.text2), h + kText2, kTextSize, kMaxTextChars);
    CopyBoundedText(terminalInfo_.text3, sizeof(terminalInfo_.text3), h + kText3, kTextSize, kMaxTextChars);
    CopyBoundedText(terminalInfo_.text4, sizeof(terminalInfo_.text4), h + kText4, kTextSize, kMaxTextChars);
    terminalInfoPresent_ = 1;
    ioNames_.count = kIoNameCount;
    ioNamesPresent_ = 1;

    EmptyBuffer(kDataStart);
    lastVideoTime_ = fileInfo_.firstFrameTime;
    currentChunk_ = kDataStart;
    steppingForwards_ = steppingBackwards_ = false;
    return RESULT_OK;
}

int CFileFlint::Close()
{
    CScopedLock guard(&lock_);
    CloseStream();
    return RESULT_OK;
}

int CFileFlint::SeekBegin()
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen())
        return RESULT_FAIL;
    EmptyBuffer(kDataStart);
    lastVideoTime_ = fileInfo_.firstFrameTime;
    currentChunk_ = kDataStart;
    // A new position ends any key-frame walk: the next step starts from here.
    steppingForwards_ = steppingBackwards_ = false;
    return RESULT_OK;
}

int CFileFlint::ReadFrame(FrameRecord* main, FrameRecord* aux)
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen() || !buffer_)
        return RESULT_FAIL;
    if (steppingForwards_ || steppingBackwards_) {
        steppingForwards_ = steppingBackwards_ = false;
        EmptyBuffer(filePosition_);
    }
    for (;;) {
        if (valid_ - parse_ < kTagScanSpan) {
            Compact(parse_);
            Refill();
            if (valid_ < kTagScanSpan)
                return RESULT_FAIL;
        }
        int64_t p = FindTag(buffer_.get(), parse_, valid_);
        if (p < 0) {
            // The last 15 bytes may begin a tag that the next fill completes.
            Compact(std::max(parse_, valid_ - (kTagScanSpan - 1)));
            parse_ = 0;
            continue;
        }
        const Tag tag = ClassifyTag(buffer_.get() + p);
        const int64_t total = ChunkSize(buffer_.get() + p, tag);
        // The chunk in the buffer, and what follows it where there is room.
        if (total <= kReadBufferSize && p + total + int64_t(kTagBytes) > valid_) {
            Compact(p);
            p = 0;
            Refill();
        }
        // Cut short by the data's end, larger than the buffer, or a length the
        // bytes behind it contradict: no chunk. The search goes on behind its tag.
        if (total > kReadBufferSize || p + total > valid_ || !ChunkFitsInBuffer(p, total)) {
            parse_ = p + 1;
            continue;
        }
        const uint8_t* chunk = buffer_.get() + p;
        if (tag == Tag::Audio) {
            main->time = lastVideoTime_;
            main->data = chunk + kAudioHeaderSize;
            main->length = Le16(chunk + kAudioLength);
            main->type = FRAME_AUDIO;
            main->reserved2 = 0;
        } else {
            const uint32_t side = Le16(chunk + kSideLength);
            main->time = PlacedTime(chunk, bufferOffset_ + p);
            main->data = chunk + kVideoHeaderSize + side;
            main->length = Le32(chunk + kVideoLength);
            const H264PictureKind picture =
                ClassifyH264Picture(main->data, std::min<uint32_t>(main->length, kPictureLookedAt), true);
            main->type = IsKeyPicture(picture, tag == Tag::Key) ? FRAME_VIDEO_KEY : FRAME_VIDEO;
            lastVideoTime_ = main->time;
            if (side > 0) {
                uint8_t* record = SideDataRecord();
                aux->length = BuildSideData(chunk + kVideoHeaderSize, side, record);
                aux->data = record;
                aux->time = main->time;
                aux->type = FRAME_SIDE_DATA;
            }
        }
        parse_ = p + total;
        currentChunk_ = bufferOffset_ + p;
        return RESULT_OK;
    }
}

bool CFileFlint::WalkChunks(int64_t from, const std::function<bool(int64_t offset, Tag tag)>& visit)
{
    uint8_t* window = Window();
    int64_t position = from;
    for (;;) {
        // Where a whole chunk starts, its header alone leads on to the next:
        // a window is read and scanned only where none does (damage, the
        // data's end), not copied whole at every step of the walk.
        uint8_t head[kVideoHeaderSize];
        const size_t got = ReadAt(position, head, sizeof(head));
        const Tag at = got >= size_t(kTagScanSpan) ? ClassifyTag(head) : Tag::None;
        if (at != Tag::None && (at == Tag::Audio || got == sizeof(head)) && ChunkFitsAt(position, head)) {
            if (visit(position, at))
                return true;
            position += ChunkSize(head, at);
            continue;
        }
        const size_t n = ReadAt(position, window, kSearchBlock);
        if (n == 0)
            return false;
        int64_t scan = 0;
        for (;;) {
            const int64_t p = FindTag(window, scan, int64_t(n));
            if (p < 0) {
                if (n < kSearchBlock)
                    return false;       // the data ends in this block
                position += int64_t(n) - (kTagScanSpan - 1);
                break;
            }
            const Tag tag = ClassifyTag(window + p);
            if (!ChunkFitsAt(position + p, window + p)) {
                // A damaged chunk: the search goes on behind its tag.
                scan = p + 1;
                continue;
            }
            const int64_t next = p + ChunkSize(window + p, tag);
            if (visit(position + p, tag))
                return true;
            if (next < int64_t(n)) {
                scan = next;
                continue;
            }
            position += next;
            break;
        }
    }
}

bool CFileFlint::FindNextIFrameHeader(int64_t from, KeyHeader& out)
{
    return WalkChunks(from, [&](int64_t offset, Tag tag) {
        std::memset(out.bytes, 0, sizeof(out.bytes));
        if (!IsVideo(tag) || ReadAt(offset, out.bytes, sizeof(out.bytes)) < kVideoHeaderSize ||
            !KeyChunkAt(offset, out.bytes))
            return false;
        out.offset = offset;
        return true;
    });
}

bool CFileFlint::FindPrevIFrameHeader(int64_t before, KeyHeader& out)
{
    return FindPrevVideoChunk(before, int64_t(kSearchBlock), true, out);
}

bool CFileFlint::FindPrevVideoChunk(int64_t before, int64_t blockSize, bool keyOnly, KeyHeader& out)
{
    // Blocks reach down to the data start itself: the first key frame counts too.
    for (int64_t end = before; end > kDataStart;) {
        const int64_t start = std::max<int64_t>(kDataStart, end - blockSize);
        const size_t want = size_t(std::min<int64_t>(end - start + kHeaderOverlap, dataEnd_ - start));
        // The search's bytes are looked at where they are held; the checks
        // of a tag found may read on and move them.
        const uint8_t* window = search_.Active() ? search_.Held(start, want) : nullptr;
        const bool inPlace = window != nullptr;
        const int64_t n = inPlace ? int64_t(want) : int64_t(ReadAt(start, Window(), want));
        const auto refresh = [&] {
            if (inPlace)
                window = search_.Held(start, want);     // held still: the pieces only grow
        };
        if (!inPlace)
            window = Window();
        for (int64_t p = std::min(end - start - 1, n - kVideoHeaderSize); p >= 0; --p) {
            // Both picture tags end in 'p': the scan leaps from one 'p' to the one before.
            const void* mark = memrchr(window + kPictureMark, 'p', size_t(p) + 1);
            if (!mark)
                break;
            p = static_cast<const uint8_t*>(mark) - (window + kPictureMark);
            const Tag tag = ClassifyTag(window + p);
            if (!IsVideo(tag))
                continue;
            bool found = ChunkFitsAt(start + p, window + p);
            refresh();
            if (found && keyOnly) {
                found = KeyChunkAt(start + p, window + p);
                refresh();
            }
            if (!found)
                continue;
            out.offset = start + p;
            std::memset(out.bytes, 0, sizeof(out.bytes));
            ReadAt(out.offset, out.bytes, sizeof(out.bytes));
            return true;
        }
        end = start;
    }
    return false;
}

// The last picture whose time the pictures in front of it bear out: a
// damaged time on the last pictures does not set the recording's end.
bool CFileFlint::FindLastTime(int64_t& time)
{
    KeyHeader last;
    if (!FindPrevVideoChunk(dataEnd_, kLastTimeBlock, false, last))
        return false;
    int64_t times[kEndPicturesWeighed];
    size_t n = 0;
    times[n++] = Le64s(last.bytes + kVideoTime);
    for (KeyHeader before; n < kEndPicturesWeighed && !EndPicturesSettled(times, n, true) &&
                           FindPrevVideoChunk(last.offset, kLastTimeBlock, false, before);
         last = before)
        times[n++] = Le64s(before.bytes + kVideoTime);
    time = times[LastCrediblePicture(times, n)];
    return true;
}

// A damaged time on the first key frame does not set the recording's start:
// it starts an interval in front of the first picture behind it whose time
// those behind it bear out (CredibleStartTime), where the key frame plays
// (PlacedTime).
bool CFileFlint::FindStart(int64_t& time)
{
    KeyHeader first;
    if (!FindNextIFrameHeader(kDataStart, first))
        return false;
    int64_t times[kEndPicturesWeighed], offsets[kEndPicturesWeighed];
    size_t n = 0;
    times[n] = Le64s(first.bytes + kVideoTime);
    offsets[n++] = first.offset;
    WalkChunks(first.offset + std::max<int64_t>(1, ChunkSize(first.bytes, Tag::Key)), [&](int64_t offset, Tag tag) {
        uint8_t header[kVideoHeaderSize];
        if (IsVideo(tag) && ReadAt(offset, header, sizeof(header)) == sizeof(header)) {
            times[n] = Le64s(header + kVideoTime);
            offsets[n++] = offset;
        }
        return n == kEndPicturesWeighed || EndPicturesSettled(times, n);
    });
    const size_t start = FirstCrediblePicture(times, n);
    time = CredibleStartTime(times, n, start);
    startOffset_ = offsets[start];
    firstKeyOffset_ = first.offset;
    return true;
}

bool CFileFlint::ChunkFitsAt(int64_t offset, const uint8_t* chunk)
{
    const Tag tag = ClassifyTag(chunk);
    const int64_t size = tag == Tag::None ? 0 : ChunkSize(chunk, tag);
    if (size == 0 || size > kReadBufferSize || offset < kDataStart || offset > dataEnd_ || dataEnd_ - offset < size)
        return false;
    uint8_t next[kTagBytes];
    const size_t n = ReadAt(offset + size, next, sizeof(next));
    if (n < sizeof(next))
        return offset + size + int64_t(n) == dataEnd_;
    return ClassifyTag(next) != Tag::None || !TagStartsIn(offset + 1, offset + size);
}

bool CFileFlint::TagStartsIn(int64_t from, int64_t end)
{
    constexpr size_t kPiece = 4096;
    uint8_t piece[kPiece + kTagBytes];
    for (int64_t at = from; at < end; at += int64_t(kPiece)) {
        const size_t n = ReadAt(at, piece, sizeof(piece));
        const size_t starts = size_t(std::min<int64_t>(int64_t(kPiece), end - at));
        for (size_t i = 0; i < starts && i + kTagBytes <= n; ++i)
            if (ClassifyTag(piece + i) != Tag::None)
                return true;
    }
    return false;
}

// The buffer-held form of ChunkFitsAt, for a chunk whole in the buffer. When
// no chunk follows (a damaged one, unwritten space, or the buffer cannot show
// it) the length still stands if it took in no other chunk's tag, not even one
// that starts in front of its end and runs on behind it (a length a few bytes
// too large, whose end may fall on the zeros of the next chunk's header).
bool CFileFlint::ChunkFitsInBuffer(int64_t at, int64_t size) const
{
    const int64_t end = at + size;
    if (end + int64_t(kTagBytes) <= valid_) {
        if (ClassifyTag(buffer_.get() + end) != Tag::None)
            return true;
    } else if (bufferOffset_ + valid_ >= dataEnd_) {
        return true;
    }
    for (int64_t p = at + 1; p < end && p + int64_t(kTagBytes) <= valid_; ++p)
        if (ClassifyTag(buffer_.get() + p) != Tag::None)
            return false;
    return true;
}

bool CFileFlint::KeyChunkAt(int64_t offset, const uint8_t* chunk)
{
    const int64_t picture = offset + kVideoHeaderSize + Le16(chunk + kSideLength);
    const bool keyTag = ClassifyTag(chunk) == Tag::Key;     // chunk may lie where the reads below move
    const H264PictureKind kind = ClassifyH264Frame(Le32(chunk + kVideoLength), [&](size_t at, uint8_t* out, size_t count) {
        return ReadAt(picture + int64_t(at), out, count);
    });
    return IsKeyPicture(kind, keyTag);
}

int64_t CFileFlint::PlacedTime(const uint8_t* chunk, int64_t offset) const
{
    return PlacedPictureTime(Le64s(chunk + kVideoTime), lastVideoTime_, fileInfo_.firstFrameTime,
                             fileInfo_.lastFrameTime, offset < startOffset_);
}

bool CFileFlint::TimeFits(const KeyHeader& key) const
{
    return PictureTimeFits(Le64s(key.bytes + kVideoTime), fileInfo_.firstFrameTime, fileInfo_.lastFrameTime);
}

bool CFileFlint::SeekNear(int64_t estimate, KeyHeader& key)
{
    return FindNextIFrameHeader(estimate, key) || FindPrevIFrameHeader(estimate, key);
}

bool CFileFlint::KeyTimeInLineAt(const KeyHeader& key)
{
    const int64_t time = Le64s(key.bytes + kVideoTime);
    int64_t behind[kPicturesWeighed], inFront[kPicturesWeighed];
    size_t nb = 0, nf = 0;
    WalkChunks(key.offset + std::max<int64_t>(1, ChunkSize(key.bytes, Tag::Key)), [&](int64_t offset, Tag tag) {
        uint8_t header[kVideoHeaderSize];
        if (IsVideo(tag) && ReadAt(offset, header, sizeof(header)) == sizeof(header))
            behind[nb++] = Le64s(header + kVideoTime);
        return nb == kPicturesWeighed;
    });
    // Those in front only where those behind do not bear it out.
    if (PicturesBearOut(time, behind, nb))
        return true;
    KeyHeader at = key, before;
    for (; nf < kPicturesWeighed && FindPrevVideoChunk(at.offset, int64_t(kSearchBlock), false, before); at = before)
        inFront[nf++] = Le64s(before.bytes + kVideoTime);
    return KeyTimeInLine(time, behind, nb, inFront, nf);
}

void CFileFlint::RefineSeek(int64_t target, KeyHeader key)
{
    LandOnKeyFrame(
        target, key,
        [&](const KeyHeader& k, KeyHeader& next) {
            return FindNextIFrameHeader(k.offset + std::max<int64_t>(1, ChunkSize(k.bytes, Tag::Key)), next);
        },
        [&](const KeyHeader& k, KeyHeader& before) { return FindPrevIFrameHeader(k.offset, before); },
        [&](const KeyHeader& k) { return TimeFits(k) && KeyTimeInLineAt(k); },
        [](const KeyHeader& k) { return Le64s(k.bytes + kVideoTime); });
    // Before every key frame in line: from the first, whose own time may be damaged.
    if (Le64s(key.bytes + kVideoTime) > target && ReadAt(firstKeyOffset_, key.bytes, sizeof(key.bytes)) > 0)
        key.offset = firstKeyOffset_;
    currentChunk_ = key.offset;
    filePosition_ = key.offset;
    lastVideoTime_ = TimeFits(key) ? Le64s(key.bytes + kVideoTime) : fileInfo_.firstFrameTime;
}

int CFileFlint::SeekIFrame(int64_t timeUs, int)
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen())
        return RESULT_FAIL;
    const uint64_t first = uint64_t(fileInfo_.firstFrameTime), last = uint64_t(fileInfo_.lastFrameTime);
    // A new position ends any key-frame walk: the next step starts from here.
    steppingForwards_ = steppingBackwards_ = false;
    if (uint64_t(timeUs) <= first || uint64_t(timeUs) > last) {
        // Outside the recording the engine reads on from here: before it, from
        // the start; after it, nothing more. At its start, from the first key
        // frame, whose own time may be damaged.
        currentChunk_ = uint64_t(timeUs) == first  ? firstKeyOffset_
                        : uint64_t(timeUs) < first ? kDataStart
                                                   : dataEnd_;
        lastVideoTime_ = fileInfo_.firstFrameTime;
        EmptyBuffer(currentChunk_);
        return uint64_t(timeUs) == first ? RESULT_OK : RESULT_FAIL;
    }
    const int64_t span = dataEnd_ - kDataStart;
    int64_t estimate = kDataStart;
    if (last != first)
        estimate += int64_t(double(uint64_t(timeUs) - first) / double(last - first) * double(span));
    filePosition_ = estimate;
    KeyHeader key;
    if (SeekNear(estimate, key))
        RefineSeek(timeUs, key);
    EmptyBuffer(filePosition_);
    return RESULT_OK;
}

int CFileFlint::ReadIFrameAt(int64_t offset, FrameRecord* main, FrameRecord* aux, uint32_t* distance)
{
    uint8_t header[kVideoHeaderSize];
    if (!buffer_ || ReadAt(offset, header, sizeof(header)) < sizeof(header) || !IsVideo(ClassifyTag(header)) ||
        !ChunkFitsAt(offset, header) || !KeyChunkAt(offset, header))
        return RESULT_FAIL;
    const uint32_t side = Le16(header + kSideLength);
    const uint32_t video = Le32(header + kVideoLength);
    if (uint64_t(side) + video > uint64_t(kReadBufferSize))
        return RESULT_FAIL;
    // The read buffer now holds this frame; the next ReadFrame empties it.
    valid_ = parse_ = 0;
    if (ReadAt(offset + kVideoHeaderSize, buffer_.get(), side + video) < side + video)
        return RESULT_FAIL;
    main->time = PlacedTime(header, offset);
    main->data = buffer_.get() + side;
    main->length = video;
    main->type = FRAME_VIDEO_KEY;
    if (distance)
        *distance = side >= kSideWithDistance ? Le32(buffer_.get() + kKeyDistance) : 0;
    filePosition_ = offset;
    currentChunk_ = offset;
    lastVideoTime_ = main->time;
    if (side > 0) {
        uint8_t* record = SideDataRecord();
        aux->length = BuildSideData(buffer_.get(), side, record);
        aux->data = record;
        aux->time = main->time;
        aux->type = FRAME_SIDE_DATA;
    }
    return RESULT_OK;
}

int CFileFlint::BackwardIFrame(FrameRecord* main, FrameRecord* aux)
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen() || steppingBackwards_)
        return RESULT_FAIL;
    int64_t from = keyOffset_ + keyChunkSize_;
    if (!steppingForwards_) {
        // Reading resumes where it stood should no key frame be found.
        filePosition_ = bufferOffset_ + parse_;
        bufferOffset_ = filePosition_;
        valid_ = parse_ = 0;
        steppingForwards_ = true;
        from = currentChunk_;
    }
    // A damaged key frame is passed over.
    KeyHeader key;
    for (;;) {
        if (!FindNextIFrameHeader(from, key))
            return RESULT_FAIL;
        keyOffset_ = key.offset;
        keyChunkSize_ = std::max<int64_t>(1, ChunkSize(key.bytes, Tag::Key));
        if (ReadIFrameAt(key.offset, main, aux, &keyDistance_) == RESULT_OK)
            return RESULT_OK;
        from = keyOffset_ + keyChunkSize_;
    }
}

int CFileFlint::ForwardIFrame(FrameRecord* main, FrameRecord* aux)
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen())
        return RESULT_FAIL;
    steppingForwards_ = false;
    if (!steppingBackwards_) {
        filePosition_ = bufferOffset_ + parse_;
        bufferOffset_ = filePosition_;
        valid_ = parse_ = 0;
        steppingBackwards_ = true;
        KeyHeader key;
        if (!FindNextIFrameHeader(currentChunk_, key) && !FindPrevIFrameHeader(currentChunk_, key))
            return RESULT_FAIL;
        keyOffset_ = key.offset;
        keyChunkSize_ = std::max<int64_t>(1, ChunkSize(key.bytes, Tag::Key));
        return ReadIFrameAt(key.offset, main, aux, &keyDistance_);
    }
    if (keyDistance_ == 0 || keyOffset_ - int64_t(keyDistance_) <= 0)
        return RESULT_FAIL;
    uint32_t distance = 0;
    if (ReadIFrameAt(keyOffset_ - keyDistance_, main, aux, &distance) == RESULT_OK) {
        keyOffset_ -= keyDistance_;
        keyDistance_ = distance;
        return RESULT_OK;
    }
    // No key frame where the distance points (a damaged one): the search
    // finds the one before; none ends the stepping instead of repeating it.
    keyDistance_ = 0;
    KeyHeader key;
    while (FindPrevIFrameHeader(keyOffset_, key)) {
        keyOffset_ = key.offset;
        if (ReadIFrameAt(key.offset, main, aux, &keyDistance_) == RESULT_OK)
            return RESULT_OK;
    }
    return RESULT_FAIL;
}
