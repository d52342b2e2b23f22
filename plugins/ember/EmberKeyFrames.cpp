// fendra_ember's key-frame work: the forward and backward searches for key
// chunks, seeking by time (through the index or by estimate and scanning) and
// stepping through key frames in both directions.
#include <algorithm>
#include <cstring>
#include <functional>
#include "EmberReader.h"
#include "KeyFrameSeek.h"

using namespace ember;

namespace {

constexpr size_t kScanBlock = 32768;
constexpr int64_t kSeekTolerance = 1000000;     // one second either side of the target

constexpr size_t kPictureMark = 3;              // the tag's last byte, 'c' in both picture tags

uint32_t PayloadOf(const uint8_t* header) { return Le32(header + kPayloadLength); }

// Time stamps come from the file: compared without any signed overflow.
bool WithinSecond(int64_t a, int64_t b) { return TimeDistance(a, b) < uint64_t(kSeekTolerance); }
int64_t TimeOf(const uint8_t* header) { return Le64(header + kVideoTime); }

}  // namespace

// Walks the chunks forwards from `from`, testing tags at every byte and
// skipping each chunk by its size, and calls visit with each chunk the data
// bears out until it returns true; false when the data ended first.
bool CFileEmber::WalkChunks(int64_t from, const std::function<bool(int64_t offset, Tag tag)>& visit)
{
    uint8_t* block = scan_.get();
    int64_t pos = from;                 // file offset of block[0]
    // Where a whole chunk starts, its header alone leads on to the next: a
    // block is read and scanned only where none does (damage, the data's
    // end), not copied whole at every step of the walk. True when visit
    // ended the walk.
    const auto walkHeaders = [&] {
        for (uint8_t head[kTagAvailable]; ReadAt(pos, head, sizeof(head), dataEnd_) == sizeof(head);) {
            const Tag tag = ClassifyTag(head);
            if (tag == Tag::None || !ChunkFitsAt(pos, head))
                return false;
            if (visit(pos, tag))
                return true;
            pos += int64_t(ChunkHeaderSize(tag) + uint64_t(PayloadOf(head)));
        }
        return false;
    };
    if (walkHeaders())
        return true;
    size_t n = ReadAt(pos, block, kScanBlock, dataEnd_);
    size_t p = 0;
    while (n > 0) {
        size_t q = p;
        while (q + kTagAvailable <= n && ClassifyTag(block + q) == Tag::None)
            ++q;
        if (q + kTagAvailable > n) {
            // No tag: keep the last bytes, which may begin one.
            const size_t keep = std::min(n - std::min(p, n), kTagAvailable - 1);
            std::memmove(block, block + n - keep, keep);
            pos += int64_t(n - keep);
            const size_t more = ReadAt(pos + int64_t(keep), block + keep, kScanBlock, dataEnd_);
            if (more == 0)
                return false;
            n = keep + more;
            p = 0;
            continue;
        }
        const Tag tag = ClassifyTag(block + q);
        if (!ChunkFitsAt(pos + int64_t(q), block + q)) {
            // A damaged chunk: the search goes on behind its tag.
            p = q + 1;
            continue;
        }
        const uint64_t end = q + ChunkHeaderSize(tag) + uint64_t(PayloadOf(block + q));
        if (visit(pos + int64_t(q), tag))
            return true;
        if (end < n) {
            p = size_t(end);
            continue;
        }
        pos += int64_t(end);
        if (walkHeaders())
            return true;
        n = ReadAt(pos, block, kScanBlock, dataEnd_);
        p = 0;
    }
    return false;
}

// The first key chunk from `from` on whose 32-byte header lies in the data.
bool CFileEmber::FindNextIFrameHeader(int64_t from, uint8_t* header, int64_t* offset)
{
    return WalkChunks(from, [&](int64_t at, Tag tag) {
        if (!IsVideo(tag) || ReadAt(at, header, kVideoHeaderSize, dataEnd_) != kVideoHeaderSize ||
            !KeyChunkAt(at, header))
            return false;
        *offset = at;
        return true;
    });
}

bool CFileEmber::FindPrevIFrameHeader(int64_t from, uint8_t* header, int64_t* offset)
{
    return FindPrevVideoTag(from, kScanBlock, true, header, offset);
}

// Reads blocks backwards from `from`, each extended by the first 31 bytes of
// the block after it, and takes the last wanted tag whose 32-byte header lies
// in the data. The search goes down to the data start, so the first chunk is
// found too.
bool CFileEmber::FindPrevVideoTag(int64_t from, size_t blockSize, bool keyOnly, uint8_t* header,
                                  int64_t* offset)
{
    int64_t blockEnd = std::min(from, dataEnd_);
    while (blockEnd > dataStart_) {
        int64_t blockStart = std::max(dataStart_, blockEnd - int64_t(blockSize));
        // The search's blocks end where its stretch does, and are looked at
        // in place: the pictures lie in the stretch the last file needed.
        if (spans_.Active())
            blockStart = std::max(blockStart, spans_.HeldFrom(blockEnd - 1));
        const size_t span = size_t(blockEnd - blockStart);
        const size_t want = size_t(std::min<int64_t>(int64_t(span + kVideoHeaderSize - 1), dataEnd_ - blockStart));
        const uint8_t* block = spans_.Active() ? spans_.View(blockStart, want) : nullptr;
        size_t n = want;
        if (!block) {
            block = scan_.get();
            n = ReadAt(blockStart, scan_.get(), want, dataEnd_, false);
        }
        for (size_t q = std::min(span, n); q-- > 0;) {
            if (q + kVideoHeaderSize > n)
                continue;
            // Both picture tags end in 'c': the scan leaps from one 'c' to the one before.
            const void* mark = memrchr(block + kPictureMark, 'c', q + 1);
            if (!mark)
                break;
            q = size_t(static_cast<const uint8_t*>(mark) - (block + kPictureMark));
            const Tag tag = ClassifyTag(block + q);
            if (IsVideo(tag) && ChunkFitsAt(blockStart + int64_t(q), block + q) &&
                (!keyOnly || KeyChunkAt(blockStart + int64_t(q), block + q))) {
                std::memcpy(header, block + q, kVideoHeaderSize);
                *offset = blockStart + int64_t(q);
                if (spans_.Active())
                    spans_.Note(*offset, kVideoHeaderSize);
                return true;
            }
        }
        blockEnd = blockStart;
    }
    return false;
}

size_t CFileEmber::FindIndexEntry(const std::vector<EmberIndexEntry>& entries, size_t low, size_t high,
                                  int64_t t)
{
    high = std::min(high, entries.size());
    if (high <= low)
        return low;
    for (;;) {
        const size_t middle = low + (high - low) / 2;
        if (middle == low)
            return low;
        const int64_t time = entries[middle].time;
        if (WithinSecond(time, t))
            return middle;
        if (time > t)
            high = middle;
        else
            low = middle;
    }
}

int CFileEmber::SeekIFrame(int64_t t, int)
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen())
        return RESULT_FAIL;
    const int64_t first = fileInfo_.firstFrameTime;
    const int64_t last = fileInfo_.lastFrameTime;
    steppingBackward_ = false;
    if (t <= first || t > std::max(last, lastPictureTime_)) {
        // Outside the recording the engine reads on from here: before it, from
        // the start; after it, nothing more. At its start, from its first
        // picture, whose own time may be damaged.
        lastTime_ = lastVideoTime_ = first;
        chunkOffset_ = t == first ? firstPictureOffset_ : t < first ? kDataBase : dataEnd_;
        EmptyBuffer(t == first ? firstPictureOffset_ : t < first ? dataStart_ : dataEnd_);
        return t == first ? RESULT_OK : RESULT_FAIL;
    }
    if (!index_.empty()) {
        // The index's entry within a second of the time: the chunks take the
        // seek on from there to the key frame it lands on.
        const size_t found = FindIndexEntry(index_, 0, index_.size(), t);
        uint8_t header[kVideoHeaderSize];
        if (EntryHolds(index_[found], header)) {
            RefineSeek(t, header, index_[found].offset);
            lastTime_ = lastVideoTime_;
            EmptyBuffer(filePos_);
            return RESULT_OK;
        }
        ForgetIndex();
    }
    const int64_t span = dataEnd_ - dataStart_;
    // The time's share of the recording, in double precision; a damaged
    // file's extreme times never make it leave the data.
    const double range = double(last) - double(first);
    double share = range > 0 ? (double(t) - double(first)) / range : 0.0;
    if (!(share >= 0.0))
        share = 0.0;
    share = std::min(share, 1.0);
    const int64_t estimate = dataStart_ + int64_t(share * double(span));
    SeekNear(estimate, t);
    EmptyBuffer(filePos_);
    return RESULT_OK;
}

void CFileEmber::SeekNear(int64_t estimate, int64_t t)
{
    filePos_ = estimate;
    uint8_t header[kVideoHeaderSize];
    int64_t at = 0;
    if (FindNextIFrameHeader(estimate, header, &at) || FindPrevIFrameHeader(estimate, header, &at))
        RefineSeek(t, header, at);
}

bool CFileEmber::KeyTimeInLineAt(int64_t at, const uint8_t* header)
{
    const int64_t time = TimeOf(header);
    int64_t behind[kPicturesWeighed], inFront[kPicturesWeighed];
    size_t nb = 0, nf = 0;
    WalkChunks(at + int64_t(kVideoHeaderSize) + PayloadOf(header), [&](int64_t offset, Tag tag) {
        uint8_t h[kVideoHeaderSize];
        if (IsVideo(tag) && ReadAt(offset, h, sizeof(h), dataEnd_) == sizeof(h))
            behind[nb++] = TimeOf(h);
        return nb == kPicturesWeighed;
    });
    // Those in front only where those behind do not bear it out.
    if (PicturesBearOut(time, behind, nb))
        return true;
    uint8_t h[kVideoHeaderSize];
    for (int64_t from = at; nf < kPicturesWeighed && FindPrevVideoTag(from, kScanBlock, false, h, &from);)
        inFront[nf++] = TimeOf(h);
    return KeyTimeInLine(time, behind, nb, inFront, nf);
}

void CFileEmber::RefineSeek(int64_t t, uint8_t* header, int64_t at)
{
    struct Key {
        int64_t at = 0;
        uint8_t header[kVideoHeaderSize] = {};
    };
    Key key;
    key.at = at;
    std::memcpy(key.header, header, kVideoHeaderSize);
    auto next = [&](const Key& k, Key& out) {
        return FindNextIFrameHeader(k.at + int64_t(kVideoHeaderSize) + PayloadOf(k.header), out.header, &out.at);
    };
    LandOnKeyFrame(
        t, key, next, [&](const Key& k, Key& out) { return FindPrevIFrameHeader(k.at, out.header, &out.at); },
        [&](const Key& k) { return TimeFits(k.header) && KeyTimeInLineAt(k.at, k.header); },
        [](const Key& k) { return TimeOf(k.header); });
    // Before every key frame in line: on the first, whose own time may be damaged.
    if (TimeOf(key.header) > t)
        FindNextIFrameHeader(firstPictureOffset_, key.header, &key.at);
    std::memcpy(header, key.header, kVideoHeaderSize);
    filePos_ = key.at;
    chunkOffset_ = key.at;
    lastVideoTime_ = TimeFits(header) ? TimeOf(header) : fileInfo_.firstFrameTime;
}

// Reads the key chunk at offset into the read buffer and leaves the file at
// its start, so that the next ReadFrame delivers it again.
int CFileEmber::ReadIFrameAt(int64_t offset, FrameRecord* main, uint32_t* distance, int64_t* ownTime)
{
    EmptyBuffer(offset);
    uint8_t header[kVideoHeaderSize];
    if (ReadAt(offset, header, kVideoHeaderSize, dataEnd_) != kVideoHeaderSize ||
        !IsVideo(ClassifyTag(header)) || !ChunkFitsAt(offset, header) || !KeyChunkAt(offset, header))
        return RESULT_FAIL;
    const uint32_t length = PayloadOf(header);
    if (!buffer_ || length > kReadBufferSize ||
        ReadAt(offset + int64_t(kVideoHeaderSize), buffer_.get(), length, dataEnd_) != length)
        return RESULT_FAIL;
    main->data = buffer_.get();
    main->length = length;
    main->type = FRAME_VIDEO_KEY;
    main->time = PlacedTime(header, offset, steppedTime_);
    steppedTime_ = main->time;
    if (ownTime)
        *ownTime = TimeOf(header);
    if (distance)
        *distance = Le32(header + kKeyDistance);
    return RESULT_OK;
}

// Reads the key frame of index entry `entry`, stepping from entry `from`
// (SIZE_MAX: the first step). It counts only where its chunk is a key frame of
// the entry's time and, where the later of the two chunks gives its distance
// back, no key frame lies between them that the index lacks; otherwise the
// index is given up and false returned (the caller steps by the chunks).
bool CFileEmber::ReadIndexedKeyFrame(size_t entry, size_t from, FrameRecord* main)
{
    const EmberIndexEntry& e = index_[entry];
    uint32_t distance = 0;
    int64_t own = 0;
    bool holds = ReadIFrameAt(e.offset, main, &distance, &own) == RESULT_OK && own == e.own;
    if (holds && from < index_.size()) {
        const bool forwards = entry > from;
        const uint32_t back = forwards ? distance : keyDistance_;
        const int64_t later = index_[forwards ? entry : from].offset;
        const int64_t earlier = index_[forwards ? from : entry].offset;
        holds = back == 0 || later - int64_t(back) == earlier;
    }
    if (!holds) {
        ForgetIndex();
        return false;
    }
    indexPos_ = entry;
    keyOffset_ = e.offset;
    keyLength_ = main->length;
    keyDistance_ = distance;
    return true;
}

int CFileEmber::BackwardIFrame(FrameRecord* main, FrameRecord*)
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen() || !main || steppingBackward_)
        return RESULT_FAIL;
    const bool firstStep = !steppingForward_;
    steppingForward_ = true;
    if (firstStep)
        steppedTime_ = lastVideoTime_;
    if (!index_.empty()) {
        size_t next = firstStep ? FindIndexEntry(index_, 0, index_.size(), lastTime_) : indexPos_ + 1;
        // The search stops within a second of the last time: an entry in
        // front of the one found that is not before the last time comes first.
        while (firstStep && next > 0 && next <= index_.size() && index_[next - 1].time >= lastTime_)
            --next;
        if (next >= index_.size())
            return RESULT_FAIL;
        if (ReadIndexedKeyFrame(next, firstStep ? SIZE_MAX : indexPos_, main))
            return RESULT_OK;
    }
    // A damaged key frame is passed over: the step goes on to the next one.
    int64_t from = firstStep ? chunkOffset_ : keyOffset_ + int64_t(kVideoHeaderSize) + keyLength_;
    for (;;) {
        uint8_t header[kVideoHeaderSize];
        int64_t at = 0;
        if (!FindNextIFrameHeader(from, header, &at))
            return RESULT_FAIL;
        keyOffset_ = at;
        keyLength_ = PayloadOf(header);
        if (ReadIFrameAt(at, main, &keyDistance_) == RESULT_OK)
            return RESULT_OK;
        from = at + int64_t(kVideoHeaderSize) + keyLength_;
    }
}

int CFileEmber::ForwardIFrame(FrameRecord* main, FrameRecord*)
{
    CScopedLock guard(&lock_);
    if (!file_.IsOpen() || !main)
        return RESULT_FAIL;
    steppingForward_ = false;
    const bool firstStep = !steppingBackward_;
    steppingBackward_ = true;
    if (firstStep)
        steppedTime_ = lastVideoTime_;
    if (!index_.empty()) {
        if (!firstStep && indexPos_ == 0)
            return RESULT_FAIL;
        const size_t previous = firstStep ? FindIndexEntry(index_, 0, index_.size(), lastTime_) : indexPos_ - 1;
        if (ReadIndexedKeyFrame(previous, firstStep ? SIZE_MAX : indexPos_, main))
            return RESULT_OK;
    }
    if (firstStep) {
        uint8_t header[kVideoHeaderSize];
        int64_t at = 0;
        if (!FindNextIFrameHeader(chunkOffset_, header, &at) && !FindPrevIFrameHeader(chunkOffset_, header, &at))
            return RESULT_FAIL;
        keyOffset_ = at;
        return ReadIFrameAt(at, main, &keyDistance_);
    }
    const int64_t back = keyOffset_ - int64_t(keyDistance_);
    if (keyDistance_ == 0 || back < dataStart_)
        return RESULT_FAIL;
    uint32_t distance = 0;
    if (ReadIFrameAt(back, main, &distance) == RESULT_OK) {
        keyOffset_ = back;
        keyDistance_ = distance;
        return RESULT_OK;
    }
    // No key frame where the distance points (a damaged one): the search
    // finds the one before; none ends the stepping instead of repeating it.
    keyDistance_ = 0;
    uint8_t header[kVideoHeaderSize];
    int64_t at = 0;
    while (FindPrevIFrameHeader(keyOffset_, header, &at)) {
        keyOffset_ = at;
        if (ReadIFrameAt(at, main, &keyDistance_) == RESULT_OK)
            return RESULT_OK;
    }
    return RESULT_FAIL;
}
