#include "EmberReader.h"
#include <algorithm>
#include <cstring>
#include <new>
#include "FormatManager.h"
#include "H264Picture.h"
#include "LogFile.h"

using namespace ember;

namespace {

constexpr size_t kLastTimeBlock = 4096;         // the search for the last frame time
constexpr size_t kScanCapacity = 32768 + 64;    // a key-frame search block and a header
constexpr size_t kPictureLookedAt = 65536;      // a picture's first slice lies in front of this
// With an index, its last key frame (in 20 KiB) and the two pictures in front
// of it (in 20 KiB), and the index's first 64 entries.
constexpr int64_t kLastKeyRead = 20480;
constexpr int64_t kInFrontOfLastKey = 20480;
constexpr int64_t kIndexRead = 4096;
// Where the last file told how far its tail reached, its index is read with
// the tail up to this (a thousand entries, half an hour at a key frame every
// two seconds).
constexpr int64_t kLongestIndexRead = 65536;
// The entries of an index held at once before it is read: an hour's.
constexpr int64_t kIndexReserved = 1800;

void Log(const char* format, const char* path)
{
    if (CLogFile* log = CLogFile::GetInstance())
        log->WriteFormat(2, format, path ? path : "(null)");
}

uint64_t ChunkSize(Tag tag, const uint8_t* chunk)
{
    return ChunkHeaderSize(tag) + uint64_t(Le32(chunk + kPayloadLength));
}

}  // namespace

CFileEmber::CFileEmber(CFormatManager* manager)
    : manager_(manager),
      scan_(new (std::nothrow) uint8_t[kScanCapacity])
{
    audioCodec_ = 0;
    codecParam_ = 0;
    frameBytes_ = 1280;
}

CFileEmber::~CFileEmber()
{
    Close();
}

void CFileEmber::CloseStream()
{
    spans_.End(dataEnd_, index_.empty() ? -1 : index_.back().offset);
    file_.Close();
    count_ = parse_ = 0;
}

int CFileEmber::Open(const char* path, int, const PasswordEntry*, int, int)
{
    return OpenFile(path, false);
}

int CFileEmber::OpenForSearch(const char* path, int)
{
    return OpenFile(path, true);
}

int CFileEmber::OpenFile(const char* path, bool forSearch)
{
    CScopedLock guard(&lock_);
    CloseStream();
    if (!forSearch && !buffer_)
        buffer_.reset(new (std::nothrow) uint8_t[kReadBufferSize]);
    if (!path || (!forSearch && !buffer_) || !scan_)
        return RESULT_FAIL;
    if (!file_.Open(path, forSearch ? CFileBlocks::kPageSize : CRecordingFile::kBlockSize)) {
        Log("cannot open %s", path);
        return RESULT_FAIL;
    }
    path_ = path;
    fileSize_ = file_.Size();
    // The search reads its stretches: all of a short recording in one call;
    // else the head, then the data's tail (and the index behind it), and the
    // pictures around the index's last key frame, each in a call, as long as
    // the last file needed them.
    const bool whole = fileSize_ <= CFileBlocks::kSearchWholeRead;
    if (forSearch) {
        spans_.Begin(&file_, fileSize_);
        spans_.Load(0, whole ? fileSize_ : CEmberSpans::WithRoom(CEmberSpans::HeadNeeded(), CFileBlocks::kSearchHeadRead));
    }
    std::memset(header_, 0, sizeof(header_));
    if (ReadAt(0, header_, kHeaderSize, fileSize_) != kHeaderSize || Le32(header_) != kMagic) {
        Log("not a recording of this family: %s", path);
        CloseStream();
        return RESULT_FAIL;
    }
    dataStart_ = kDataBase + int64_t(Le32(header_ + kDataStartField));
    const int64_t indexOffset = Le32(header_ + kIndexOffset);
    dataEnd_ = indexOffset != 0 ? std::min(indexOffset, fileSize_) : fileSize_;
    dataEnd_ = std::max(dataEnd_, dataStart_);

    if (forSearch) {
        LoadTail(whole);
        spans_.SetRegion(CEmberSpans::kTail);
    }
    const bool lastFound = FindLastPictureTime(&lastPictureTime_);
    if (LoadIndex()) {
        if (forSearch)
            LoadLastKey(whole);
        if (!IndexHolds(lastFound ? &lastPictureTime_ : nullptr))
            ForgetIndex();
    }
    spans_.SetRegion(CEmberSpans::kHead);
    const bool firstFound = FindFirstTime();
    spans_.SetRegion(CEmberSpans::kKey);
    if (!firstFound || !FindLastTime(lastFound)) {
        Log("no video frame found in %s", path);
        CloseStream();
        return RESULT_FAIL;
    }
    const int64_t first = fileInfo_.firstFrameTime;
    const int64_t last = fileInfo_.lastFrameTime;
    // A damaged file may end before it starts, or a day or more after: it
    // then has no length.
    fileInfo_.durationMs = last > first ? DurationMsOfSpan(uint64_t(last) - uint64_t(first)) : 0;
    FillTerminalInfo();
    lastTime_ = lastVideoTime_ = first;
    chunkOffset_ = kDataBase;
    FillStartTime(path);
    if (manager_)
        manager_->GetFrameRateFromName(path, &fileInfo_.frameRate);
    EmptyBuffer(dataStart_);
    steppingForward_ = steppingBackward_ = false;
    return RESULT_OK;
}

// The data's last bytes the last file's last pictures lay in, and the index
// behind them (up to kIndexRead where the last file told nothing; a long one
// is read on as it is walked).
void CFileEmber::LoadTail(bool whole)
{
    if (whole)
        return;
    const int64_t tail = CEmberSpans::WithRoom(CEmberSpans::TailNeeded(), CFileBlocks::kSearchTailRead);
    const int64_t index = CEmberSpans::TailNeeded() > 0 ? kLongestIndexRead : kIndexRead;
    spans_.Load(std::max(dataStart_, dataEnd_ - tail), std::min(fileSize_, dataEnd_ + index));
}

// The index's first key frame lies in the head's stretch; its last one, and
// the pictures in front of it, as far as the last file's lay.
void CFileEmber::LoadLastKey(bool whole)
{
    const int64_t lastKey = index_.back().offset;
    if (whole || lastKey < dataStart_ || lastKey >= dataEnd_)
        return;
    const int64_t from = lastKey - CEmberSpans::WithRoom(CEmberSpans::KeyFrontNeeded(), kInFrontOfLastKey);
    const int64_t to = lastKey + CEmberSpans::WithRoom(CEmberSpans::KeyBackNeeded(), kLastKeyRead);
    spans_.Load(std::max(dataStart_, from), std::min(dataEnd_, to));
}

bool CFileEmber::LoadIndex()
{
    index_.clear();
    const int64_t at = Le32(header_ + kIndexOffset);
    uint8_t head[kIndexHeadSize];
    if (at == 0 || ReadAt(at, head, sizeof(head), fileSize_) != sizeof(head) || Le32(head) != kIndexMagic)
        return false;
    // Entries are read in pieces of the searches' block; an incomplete last entry is ignored.
    const int64_t entries = (fileSize_ - at - int64_t(kIndexHeadSize)) / int64_t(kIndexEntrySize);
    index_.reserve(size_t(std::clamp<int64_t>(entries, 0, kIndexReserved)));
    uint8_t* piece = scan_.get();
    int64_t pos = at + int64_t(kIndexHeadSize);
    size_t carried = 0;
    for (;;) {
        const size_t n = ReadAt(pos, piece + carried, kScanCapacity - carried, fileSize_);
        if (n == 0)
            break;
        pos += int64_t(n);
        const size_t total = carried + n;
        size_t p = 0;
        for (; p + kIndexEntrySize <= total; p += kIndexEntrySize) {
            const int64_t time = Le64(piece + p + kEntryTime);
            index_.push_back({int64_t(Le32(piece + p + kEntryOffset)), time, time});
        }
        carried = total - p;
        std::memmove(piece, piece + p, carried);
    }
    return !index_.empty();
}

// The index is believed only as far as the chunks bear it out: it runs in
// file order with times that adjoin, its first and last entries name key
// chunks of their times, and no key frame lies in front of the first or behind
// the last. The entries between are tried as they are used (seeks, key steps).
// No key frame fits behind the last entry when the recording's last picture
// follows it by less than the shortest step between its last entries: the
// chunks behind it are walked only where it does not.
// An entry timed out of line (a key frame's damaged time, which its chunk
// bears too: one that does not fit the recording, or that the entries behind
// it do not bear out) is searched by the time of the entry before it: it
// costs the index nothing.
bool CFileEmber::IndexHolds(const int64_t* lastPicture)
{
    int64_t times[kEndPicturesWeighed];
    size_t n = 0;
    for (size_t i = 0; i < index_.size() && n < kEndPicturesWeighed; ++i)
        times[n++] = index_[i].own;
    const size_t start = FirstCrediblePicture(times, n);
    n = 0;
    for (size_t i = index_.size(); i-- > 0 && n < kEndPicturesWeighed;)
        times[n++] = index_[i].own;
    const int64_t firstTime = index_[start].own, lastTime = times[LastCrediblePicture(times, n)];
    for (size_t i = 0; i < index_.size(); ++i) {
        EmberIndexEntry& e = index_[i];
        const int64_t before = i > 0 ? index_[i - 1].time : firstTime;
        e.time = PlacedPictureTime(e.own, before, firstTime, lastTime, i < start);
        n = 0;
        for (size_t j = i + 1; j < index_.size() && n < kPicturesWeighed; ++j)
            times[n++] = index_[j].own;
        if (e.time == e.own && !PicturesBearOut(e.own, times, n))
            e.time = std::max(before, firstTime);
        if (e.offset < dataStart_ || e.offset >= dataEnd_ ||
            (i > 0 && (e.offset <= index_[i - 1].offset || !TimesAdjoin(index_[i - 1].time, e.time))))
            return false;
    }
    uint8_t first[kVideoHeaderSize], last[kVideoHeaderSize], other[kVideoHeaderSize];
    int64_t at = 0;
    spans_.SetRegion(CEmberSpans::kHead);
    if (!EntryHolds(index_.front(), first))
        return false;
    spans_.SetRegion(CEmberSpans::kKey);
    if (!EntryHolds(index_.back(), last))
        return false;
    spans_.SetRegion(CEmberSpans::kHead);
    if (FindPrevIFrameHeader(index_.front().offset, other, &at))
        return false;
    spans_.SetRegion(CEmberSpans::kOther);
    return LastEntryEndsTheKeyFrames(lastPicture) ||
           !FindNextIFrameHeader(index_.back().offset + int64_t(ChunkSize(Tag::Key, last)), other, &at);
}

// Whether the last picture (its time given) follows the last entry by less
// than the shortest of the steps between the entries in front of it, each
// one a key frame's distance: no key frame the index leaves out fits behind it.
bool CFileEmber::LastEntryEndsTheKeyFrames(const int64_t* lastPicture) const
{
    if (!lastPicture || index_.size() < 2)
        return false;
    const int64_t lastKey = index_.back().own;
    uint64_t shortest = kMaxPictureGapUs;
    for (size_t i = index_.size() - 1, steps = 0; i > 0 && steps < kPicturesWeighed; --i, ++steps) {
        if (!TimesAdjoin(index_[i - 1].own, index_[i].own) || index_[i - 1].own == index_[i].own)
            return false;
        shortest = std::min(shortest, TimeDistance(index_[i - 1].own, index_[i].own));
    }
    return *lastPicture >= lastKey && TimeDistance(lastKey, *lastPicture) < shortest;
}

// Whether the entry names a key chunk that bears its time; header gets the chunk's header.
bool CFileEmber::EntryHolds(const EmberIndexEntry& entry, uint8_t* header)
{
    return ReadAt(entry.offset, header, kVideoHeaderSize, dataEnd_) == kVideoHeaderSize &&
           IsVideo(ClassifyTag(header)) && ChunkFitsAt(entry.offset, header) &&
           Le64(header + kVideoTime) == entry.own && KeyChunkAt(entry.offset, header);
}

// A damaged index: from here on the reader reads the chunks, as it does a
// recording without one.
void CFileEmber::ForgetIndex()
{
    Log("the key-frame index of %s does not hold: its chunks are read instead", path_.c_str());
    index_.clear();
    indexPos_ = 0;
}

// The first chunk's time, or the first indexed key frame's; when the
// pictures behind it do not bear it out (a damaged time), the first picture
// behind it whose time those behind it do: the damaged one plays in its
// place (PlacedTime) and does not set the recording's start.
bool CFileEmber::FindFirstTime()
{
    int64_t at = dataStart_;
    uint8_t h[kVideoHeaderSize];
    if (!index_.empty())
        at = index_.front().offset;
    if (ReadAt(at, h, sizeof(h), dataEnd_) != sizeof(h) || !IsVideo(ClassifyTag(h)))
        return false;
    int64_t times[kEndPicturesWeighed], offsets[kEndPicturesWeighed];
    size_t n = 0;
    times[n] = Le64(h + kVideoTime);
    offsets[n++] = at;
    WalkChunks(at + int64_t(ChunkSize(ClassifyTag(h), h)), [&](int64_t offset, Tag tag) {
        uint8_t header[kVideoHeaderSize];
        if (IsVideo(tag) && ReadAt(offset, header, sizeof(header), dataEnd_) == sizeof(header)) {
            times[n] = Le64(header + kVideoTime);
            offsets[n++] = offset;
        }
        return n == kEndPicturesWeighed || EndPicturesSettled(times, n);
    });
    const size_t start = FirstCrediblePicture(times, n);
    fileInfo_.firstFrameTime = CredibleStartTime(times, n, start);
    startOffset_ = offsets[start];
    firstPictureOffset_ = at;
    return true;
}

// The last time: the last indexed key frame, or without an index the last
// picture. Seeks reach up to the last picture in either case.
bool CFileEmber::FindLastTime(bool found)
{
    if (!index_.empty()) {
        // The last indexed key frame, unless the pictures in front of it do
        // not bear its time out.
        int64_t times[kEndPicturesWeighed];
        size_t n = 0;
        times[n++] = index_.back().own;
        uint8_t h[kVideoHeaderSize];
        for (int64_t at = index_.back().offset; n < kEndPicturesWeighed && !EndPicturesSettled(times, n, true) &&
                                                FindPrevVideoTag(at, kLastTimeBlock, false, h, &at);)
            times[n++] = Le64(h + kVideoTime);
        fileInfo_.lastFrameTime = times[LastCrediblePicture(times, n)];
        if (!found || lastPictureTime_ < fileInfo_.lastFrameTime ||
            !TimesAdjoin(fileInfo_.lastFrameTime, lastPictureTime_))
            lastPictureTime_ = fileInfo_.lastFrameTime;
        return true;
    }
    fileInfo_.lastFrameTime = lastPictureTime_;
    return found;
}

// The last picture whose time the pictures in front of it bear out: a
// damaged time on the last pictures does not set the recording's end.
bool CFileEmber::FindLastPictureTime(int64_t* time)
{
    uint8_t h[kVideoHeaderSize];
    int64_t at = 0;
    if (!FindPrevVideoTag(dataEnd_, kLastTimeBlock, false, h, &at))
        return false;
    int64_t times[kEndPicturesWeighed];
    size_t n = 0;
    times[n++] = Le64(h + kVideoTime);
    while (n < kEndPicturesWeighed && !EndPicturesSettled(times, n, true) &&
           FindPrevVideoTag(at, kLastTimeBlock, false, h, &at))
        times[n++] = Le64(h + kVideoTime);
    *time = times[LastCrediblePicture(times, n)];
    return true;
}

bool CFileEmber::ChunkFitsAt(int64_t offset, const uint8_t* header)
{
    const Tag tag = ClassifyTag(header);
    const uint64_t size = ChunkSize(tag, header);
    if (tag == Tag::None || size > kReadBufferSize || offset < dataStart_ || offset > dataEnd_ ||
        uint64_t(dataEnd_ - offset) < size)
        return false;
    const int64_t end = offset + int64_t(size);
    uint8_t next[kTagAvailable];
    const size_t n = ReadAt(end, next, sizeof(next), dataEnd_);
    if (n < sizeof(next))
        return end + int64_t(n) == dataEnd_;
    return ClassifyTag(next) != Tag::None || !TagStartsIn(offset + 1, end);
}

bool CFileEmber::TagStartsIn(int64_t from, int64_t end)
{
    constexpr size_t kPiece = 4096;
    uint8_t piece[kPiece + kTagAvailable];
    for (int64_t at = from; at < end; at += int64_t(kPiece)) {
        const size_t n = ReadAt(at, piece, sizeof(piece), dataEnd_);
        const size_t starts = size_t(std::min<int64_t>(int64_t(kPiece), end - at));
        for (size_t i = 0; i < starts && i + kTagAvailable <= n; ++i)
            if (ClassifyTag(piece + i) != Tag::None)
                return true;
    }
    return false;
}

bool CFileEmber::KeyChunkAt(int64_t offset, const uint8_t* header)
{
    const int64_t picture = offset + int64_t(kVideoHeaderSize);
    const H264PictureKind kind =
        ClassifyH264Frame(Le32(header + kPayloadLength), [&](size_t at, uint8_t* out, size_t count) {
            return ReadAt(picture + int64_t(at), out, count, dataEnd_);
        });
    return IsKeyPicture(kind, ClassifyTag(header) == Tag::Key);
}

// The buffer-held form of ChunkFitsAt, for a chunk whole in the buffer. When
// no chunk follows (a damaged one, unwritten space, or the buffer cannot show
// it) the length still stands if it took in no other chunk's tag, not even one
// that starts in front of its end and runs on behind it (a length a few bytes
// too large, whose end may fall on the zeros of the next chunk's header).
bool CFileEmber::ChunkFitsInBuffer(size_t at, size_t size) const
{
    const size_t end = at + size;
    if (end + kTagAvailable <= count_) {
        if (ClassifyTag(buffer_.get() + end) != Tag::None)
            return true;
    } else if (bufferOffset_ + int64_t(count_) >= dataEnd_) {
        return true;
    }
    for (size_t p = at + 1; p < end && p + kTagAvailable <= count_; ++p)
        if (ClassifyTag(buffer_.get() + p) != Tag::None)
            return false;
    return true;
}

// Sound far outside the recording's times is damage (side data carries the
// time of the frame before it; a picture is placed, PlacedTime).
bool CFileEmber::InRecording(Tag tag, const uint8_t* chunk) const
{
    const int64_t first = fileInfo_.firstFrameTime, last = fileInfo_.lastFrameTime;
    if (tag != Tag::Audio || last < first)
        return true;
    return TimeInRecording(Le64(chunk + kAudioTime), first, last);
}

// Seeks reach up to the last picture, also past the index's last key frame.
int64_t CFileEmber::LastTime() const
{
    const int64_t last = fileInfo_.lastFrameTime;     // a copy: the record is packed
    return std::max(last, lastPictureTime_);
}

int64_t CFileEmber::PlacedTime(const uint8_t* header, int64_t offset, int64_t before) const
{
    return PlacedPictureTime(Le64(header + kVideoTime), before, fileInfo_.firstFrameTime, LastTime(),
                             offset < startOffset_);
}

bool CFileEmber::TimeFits(const uint8_t* header) const
{
    return PictureTimeFits(Le64(header + kVideoTime), fileInfo_.firstFrameTime, LastTime());
}

void CFileEmber::FillStartTime(const char* path)
{
    SYSTEMTIME& s = fileInfo_.start;
    s = {};
    s.wYear = uint16_t(2000 + header_[kStartYear]);
    s.wMonth = header_[kStartYear + 1];
    s.wDay = header_[kStartYear + 2];
    s.wHour = header_[kStartYear + 3];
    s.wMinute = header_[kStartYear + 4];
    s.wSecond = header_[kStartYear + 5];
    if (s.wHour <= 23)
        return;
    // The recorder left the hour out: the file name knows the start.
    SYSTEMTIME fromName = s;
    if (manager_ && manager_->GetTimeFromName(path, &fromName) == 1)
        s = fromName;
    else
        s.wHour = 0;
}

// The header's recorder name (8), company (132), plate (152) and driver (112).
void CFileEmber::FillTerminalInfo()
{
    const char* h = reinterpret_cast<const char*>(header_);
    auto copy = [&](char* dst, size_t dstSize, size_t at) {
        CopyBoundedText(dst, dstSize, h + at, kHeaderSize - at, kTextChars);
    };
    copy(terminalInfo_.text1, sizeof(terminalInfo_.text1), kText1);
    copy(terminalInfo_.text2, sizeof(terminalInfo_.text2), kText2);
    copy(terminalInfo_.text3, sizeof(terminalInfo_.text3), kText3);
    copy(terminalInfo_.text4, sizeof(terminalInfo_.text4), kText4);
    // Answered as given: the header gave the texts.
    terminalInfoPresent_ = 1;
}

int CFileEmber::Close()
{
    CScopedLock guard(&lock_);
    CloseStream();
    return RESULT_OK;
}

int CFileEmber::SeekBegin()
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen())
        return RESULT_FAIL;
    EmptyBuffer(dataStart_);
    lastTime_ = lastVideoTime_ = fileInfo_.firstFrameTime;
    chunkOffset_ = kDataBase;
    return RESULT_OK;
}

// ---- The read buffer ----

size_t CFileEmber::ReadAt(int64_t offset, uint8_t* dst, size_t n, int64_t limit, bool note)
{
    if (offset < 0 || offset >= limit)
        return 0;
    n = size_t(std::min<int64_t>(int64_t(n), limit - offset));
    return spans_.Active() ? spans_.Read(offset, dst, n, note) : file_.ReadAt(offset, dst, n);
}

void CFileEmber::EmptyBuffer(int64_t position)
{
    count_ = parse_ = 0;
    bufferOffset_ = filePos_ = position;
}

// Moves the bytes from upTo on to the start of the buffer.
void CFileEmber::DropParsed(size_t upTo)
{
    upTo = std::min(upTo, count_);
    std::memmove(buffer_.get(), buffer_.get() + upTo, count_ - upTo);
    count_ -= upTo;
    parse_ = parse_ > upTo ? parse_ - upTo : 0;
    bufferOffset_ += int64_t(upTo);
}

// Reads behind the valid bytes, never at or beyond the data end; false when
// nothing more came.
bool CFileEmber::RefillBuffer()
{
    const size_t n = ReadAt(filePos_, buffer_.get() + count_, kReadBufferSize - count_, dataEnd_);
    count_ += n;
    filePos_ += int64_t(n);
    return n > 0;
}

size_t CFileEmber::FindTag(size_t from) const
{
    for (size_t p = from; p + kTagAvailable <= count_; ++p)
        if (ClassifyTag(buffer_.get() + p) != Tag::None)
            return p;
    return SIZE_MAX;
}

int CFileEmber::ReadFrame(FrameRecord* main, FrameRecord* aux)
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen() || !buffer_ || !main)
        return RESULT_FAIL;
    if (steppingForward_ || steppingBackward_) {
        // Key stepping left the file at a key frame: read on from there.
        steppingForward_ = steppingBackward_ = false;
        EmptyBuffer(filePos_);
    }
    for (;;) {
        if (count_ - parse_ < kTagAvailable) {
            DropParsed(parse_);
            RefillBuffer();
            if (count_ < kTagAvailable)
                return RESULT_FAIL;
        }
        const size_t p = FindTag(parse_);
        if (p == SIZE_MAX) {
            // The last bytes may begin a tag.
            DropParsed(count_ - std::min(count_ - parse_, kTagAvailable - 1));
            parse_ = 0;
            continue;
        }
        size_t at = p;
        const Tag tag = ClassifyTag(buffer_.get() + at);
        const uint64_t size = ChunkSize(tag, buffer_.get() + at);
        // The chunk in the buffer, and what follows it where there is room.
        if (size <= kReadBufferSize && at + size + kTagAvailable > count_) {
            DropParsed(at);
            at = 0;
            RefillBuffer();
        }
        // Cut short by the data's end, larger than the buffer, or a length the
        // bytes behind it contradict: no chunk. The search goes on behind its tag.
        if (size > kReadBufferSize || at + size > count_ || !ChunkFitsInBuffer(at, size_t(size))) {
            parse_ = at + 1;
            continue;
        }
        parse_ = at + size_t(size);
        if (!InRecording(tag, buffer_.get() + at))
            continue;
        BuildFrame(buffer_.get() + at, tag, bufferOffset_ + int64_t(at), main);
        return RESULT_OK;
    }
}

void CFileEmber::BuildFrame(const uint8_t* chunk, Tag tag, int64_t offset, FrameRecord* main)
{
    const uint32_t length = Le32(chunk + kPayloadLength);
    const uint8_t* payload = chunk + ChunkHeaderSize(tag);
    if (tag == Tag::SideData) {
        // The records of play, made at the first (the search reads no frame).
        if (!sideData_)
            sideData_.reset(new (std::nothrow) uint8_t[kSideDataBufferSize]());
        main->data = sideData_.get();
        main->length = sideData_ ? BuildGpsRecord(payload, length, sideData_.get()) : 0;
        main->time = lastTime_;
        main->type = FRAME_SIDE_DATA;
        return;
    }
    main->data = payload;
    main->length = length;
    if (tag == Tag::Audio) {
        main->time = Le64(chunk + kAudioTime);
        main->type = FRAME_AUDIO;
    } else {
        main->time = PlacedTime(chunk, offset, lastVideoTime_);
        lastVideoTime_ = main->time;
        const H264PictureKind picture = ClassifyH264Picture(payload, std::min<size_t>(length, kPictureLookedAt), true);
        main->type = IsKeyPicture(picture, tag == Tag::Key) ? FRAME_VIDEO_KEY : FRAME_VIDEO;
    }
    lastTime_ = main->time;
    chunkOffset_ = offset;
}
