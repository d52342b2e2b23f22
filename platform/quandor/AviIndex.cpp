#include "AviIndex.h"
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include "H264Picture.h"
#include "Quandor.h"

namespace {

constexpr uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t kRiff = FourCC("RIFF");
constexpr uint32_t kAvi = FourCC("AVI ");
constexpr uint32_t kAvix = FourCC("AVIX");
constexpr uint32_t kList = FourCC("LIST");
constexpr uint32_t kHdrl = FourCC("hdrl");
constexpr uint32_t kStrl = FourCC("strl");
constexpr uint32_t kStrh = FourCC("strh");
constexpr uint32_t kMovi = FourCC("movi");
constexpr uint32_t kRec = FourCC("rec ");
constexpr uint32_t kIdx1 = FourCC("idx1");
constexpr uint32_t kVids = FourCC("vids");
constexpr uint32_t kAuds = FourCC("auds");
constexpr uint32_t kDats = FourCC("dats");      // our side-data stream

// strh fields.
constexpr size_t kStrhType = 0;
constexpr size_t kStrhScale = 20;
constexpr size_t kStrhRate = 24;
constexpr size_t kStrhStart = 28;
constexpr size_t kStrhLength = 32;
constexpr size_t kStrhSampleSize = 44;
constexpr size_t kStrhMinSize = 48;

constexpr uint32_t kAvih = FourCC("avih");
constexpr size_t kAvihTotalFrames = 16;

constexpr uint32_t kIndexKeyFrame = 0x10;
constexpr int64_t kIndexEntry = 16;
constexpr uint32_t kMaxUnitSeconds = 3600;
constexpr int kMaxListDepth = 4;
// The searches read this much at a time: a damaged stretch is passed in
// small pieces, never read again and again in large ones.
constexpr size_t kScanBlock = 4096;

// A stream's length in microseconds: units x scale / rate, saturated.
int64_t LengthUs(int64_t units, uint32_t scale, uint32_t rate)
{
    if (rate == 0)
        return 0;
    const __int128 us = __int128(units) * scale * 1000000 / rate;
    return int64_t(std::min<__int128>(us, AviIndex::kMaxTimeUs));
}

// Two lengths of one recording agree within two seconds or a tenth.
bool LengthsAgree(int64_t a, int64_t b)
{
    const int64_t difference = a > b ? a - b : b - a;
    return difference <= std::max<int64_t>(2000000, std::max(a, b) / 10);
}

bool UnitTooLong(uint32_t scale, uint32_t rate)
{
    return scale == 0 || rate == 0 || uint64_t(scale) > uint64_t(rate) * kMaxUnitSeconds;
}

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Stream number of a chunk id "NNxx" (two decimal digits), or -1.
int StreamOfChunk(uint32_t id)
{
    const int a = int(id & 0xFF) - '0';
    const int b = int((id >> 8) & 0xFF) - '0';
    if (a < 0 || a > 9 || b < 0 || b > 9)
        return -1;
    return a * 10 + b;
}

int64_t Padded(uint32_t size)
{
    return int64_t(size) + (size & 1);
}

}  // namespace

bool AviIndex::ReadAt(int64_t offset, void* out, size_t size) const
{
    if (offset < 0 || offset > fileSize_ || int64_t(size) > fileSize_ - offset)
        return false;
    return blocks_.ReadAt(offset, static_cast<uint8_t*>(out), size) == size;
}

bool AviIndex::Build(int fd, int64_t fileSize)
{
    fd_ = fd;
    fileSize_ = fileSize;
    blocks_.Attach(fd);
    return IndexAll();
}

bool AviIndex::IndexAll()
{
    int parts = 0;
    bool cut = false;
    const bool haveHeader = ReadParts(true, false, &parts, &cut);
    if (haveHeader) {
        MatchOldIndex();
        DecideKeyFrames();
        CountUnits();
        WeighVideoUnit();
        AssignTimes();
    }
    blocks_.Detach();
    for (const AviFrameEntry& e : frames_)
        playableVideo_ = playableVideo_ || (e.kind == AR_KIND_VIDEO && e.key && e.size > 0 &&
                                            e.size <= uint32_t(AR_FRAME_BUFFER_BYTES));
    return haveHeader;
}

template <typename Flagged>
bool AviIndex::FindPlayableVideo(Flagged&& flagged)
{
    // The first video chunk that is a key frame (its picture says so, or
    // idx1 and the picture does not say otherwise), as a reader starts on.
    const AviStream* video = VideoStream();
    int64_t place = 0;
    for (int64_t at = firstMovi_ + 4; video && !playableVideo_ && at + 8 <= firstMoviEnd_; ++place) {
        uint8_t c[8];
        if (!ReadAt(at, c, sizeof(c)))
            break;
        const int number = StreamOfChunk(Le32(c));
        const uint32_t size = Le32(c + 4);
        if (number >= 0 && size_t(number) < streams_.size() && streams_[size_t(number)].kind == AR_KIND_VIDEO &&
            size > 0 && size <= uint32_t(AR_FRAME_BUFFER_BYTES)) {
            AviFrameEntry e;
            e.offset = at + 8;
            e.size = size;
            const H264PictureKind kind = ClassifyPicture(e);
            // A picture that tells nothing takes idx1's word.
            bool key = false;
            const bool tells = kind == H264PictureKind::kIdr || kind == H264PictureKind::kRecoveryPoint ||
                               kind == H264PictureKind::kPredicted;
            if (!tells && !flagged(at, place, &key))
                return false;
            playableVideo_ = IsKeyPicture(kind, key);
        }
        at += 8 + Padded(size);
    }
    return true;
}

bool AviIndex::BuildLength(int fd, int64_t fileSize)
{
    fd_ = fd;
    fileSize_ = fileSize;
    blocks_.Attach(fd);
    int parts = 0;
    bool cut = false;
    // A whole recording: the header's words, where the head and the tail
    // bear them out. What was read stays held for the ways below.
    if (ReadParts(false, true, &parts, &cut) && !cut && CountFromHeaders()) {
        WeighVideoUnit();
        // idx1's word on the first video chunks, where a picture tells
        // nothing: the entry in their place, where it names them.
        const bool told = FindPlayableVideo([&](int64_t at, int64_t place, bool* key) {
            uint8_t e[kIndexEntry];
            const int64_t entry = oldIndexBegin_ + place * kIndexEntry;
            if (entry + kIndexEntry > oldIndexEnd_ || !ReadAt(entry, e, sizeof(e)) ||
                oldIndexBase_ + int64_t(Le32(e + 8)) != at || !ChunkHeaderIs(at, Le32(e), Le32(e + 12)))
                return false;
            *key = (e[4] & kIndexKeyFrame) != 0;
            return true;
        });
        if (told) {
            blocks_.Detach();
            return true;
        }
    }
    Clear();
    parts = 0;
    cut = false;
    if (!ReadParts(false, false, &parts, &cut)) {
        blocks_.Detach();
        return false;
    }
    if (parts != 1 || cut || firstMovi_ < 0 || oldIndexBegin_ < 0 || !CountFromOldIndex(firstMovi_ + 4, firstMoviEnd_)) {
        // Not a whole recording of one part that idx1 tells: every chunk is read.
        Clear();
        const bool built = IndexAll();
        frames_.clear();
        chunkHeaders_.clear();
        return built;
    }
    WeighVideoUnit();
    FindPlayableVideo([&](int64_t at, int64_t, bool* key) {
        *key = std::binary_search(keysNamed_.begin(), keysNamed_.end(), at);
        return true;
    });
    blocks_.Detach();
    return true;
}

bool AviIndex::CountFromHeaders()
{
    uint8_t riff[8];
    if (firstMovi_ < 0 || !ReadAt(0, riff, sizeof(riff)) || 8 + Padded(Le32(riff + 4)) != fileSize_)
        return false;
    const AviStream* video = VideoStream();
    uint64_t entries = 0;
    for (const AviStream& s : streams_) {
        // A sound of samples of a size counts its samples, not its chunks.
        if (s.kind >= 0 && s.sampleSize != 0)
            return false;
        entries += s.length;
    }
    if (!video || video->length != totalFrames_ || entries == 0 || entries > UINT32_MAX / kIndexEntry)
        return false;
    // idx1 right behind the movi list, an entry for each chunk counted, up
    // to the file's end.
    const int64_t indexAt = firstMoviEnd_ + ((firstMoviEnd_ - firstMovi_) & 1);
    const uint32_t indexSize = uint32_t(entries * kIndexEntry);
    if (indexAt + 8 + int64_t(indexSize) != fileSize_)
        return false;
    oldIndexBegin_ = indexAt + 8;
    oldIndexEnd_ = fileSize_;
    // What the file's last 4 KiB (of the block that holds its end) hold of
    // idx1: its last entries, and its head where it lies there too.
    const int64_t inLastBlock = (fileSize_ - 1) % int64_t(CFileBlocks::kBlockSize) + 1;
    const int64_t tailBytes = std::min<int64_t>(int64_t(kScanBlock), std::max<int64_t>(inLastBlock, kIndexEntry));
    const int64_t from = std::max(indexAt, fileSize_ - tailBytes / kIndexEntry * kIndexEntry);
    uint8_t tail[kScanBlock];
    const size_t n = size_t(fileSize_ - from);
    if (n < size_t(kIndexEntry) || !ReadAt(from, tail, n))
        return false;
    // The last entry names the chunk that ends the list, its offset counted
    // from the "movi" type field or from the file's start.
    const uint8_t* last = tail + n - kIndexEntry;
    const int64_t lastEnd = int64_t(Le32(last + 8)) + 8 + Padded(Le32(last + 12));
    oldIndexBase_ = lastEnd + firstMovi_ == firstMoviEnd_ ? firstMovi_ : lastEnd == firstMoviEnd_ ? 0 : -1;
    if (oldIndexBase_ < 0 || StreamOfChunk(Le32(last)) < 0)
        return false;
    // Those entries follow one another (to the first, which names the
    // list's first chunk, where they reach it).
    size_t i = n % size_t(kIndexEntry);
    if (from == indexAt) {
        const uint8_t* first = tail + 8;
        if (Le32(tail) != kIdx1 || Le32(tail + 4) != indexSize ||
            oldIndexBase_ + int64_t(Le32(first + 8)) != firstMovi_ + 4 ||
            !ChunkHeaderIs(firstMovi_ + 4, Le32(first), Le32(first + 12)))
            return false;
        i = 8;
    }
    for (; i + kIndexEntry < n; i += kIndexEntry) {
        const uint8_t* e = tail + i;
        if (StreamOfChunk(Le32(e)) < 0 || int64_t(Le32(e + 8)) + 8 + Padded(Le32(e + 12)) != int64_t(Le32(e + 24)))
            return false;
    }
    for (AviStream& s : streams_) {
        s.chunks = s.kind >= 0 ? int64_t(s.length) : 0;
        s.bytes = 0;        // not counted: no sound here is weighed by its bytes
    }
    return true;
}

bool AviIndex::CountFromOldIndex(int64_t begin, int64_t end)
{
    const int64_t entries = (oldIndexEnd_ - oldIndexBegin_) / 16;
    if (entries <= 0)
        return false;
    const size_t indexSize = size_t(entries) * 16;
    std::unique_ptr<uint8_t[]> index(new (std::nothrow) uint8_t[indexSize]);
    if (!index || !ReadAt(oldIndexBegin_, index.get(), indexSize))
        return false;
    // Offsets count from the "movi" type field or from the file's start:
    // the first entry names the list's first chunk in one of the two ways.
    const int64_t firstOffset = Le32(index.get() + 8);
    const int64_t base = firstOffset + firstMovi_ == begin ? firstMovi_ : firstOffset == begin ? 0 : -1;
    if (base < 0)
        return false;
    // The streams handed out by their numbers (a chunk id names one of 100),
    // counted in place: a minute's idx1 has some 6,000 entries, and this
    // walk is most of the search of such a recording.
    int kindOf[100];
    std::fill(std::begin(kindOf), std::end(kindOf), -1);
    for (size_t n = 0; n < streams_.size() && n < 100; ++n)
        kindOf[n] = streams_[n].kind;
    int64_t chunks[100] = {}, bytes[100] = {};
    int64_t at = begin;
    const uint8_t* last = nullptr;
    for (const uint8_t* e = index.get(); e < index.get() + indexSize; e += 16) {
        const int number = StreamOfChunk(Le32(e));
        const uint32_t size = Le32(e + 12);
        const int64_t next = at + 8 + Padded(size);
        if (number < 0 || int64_t(Le32(e + 8)) != at - base || next > end)
            return false;
        // Every stream is counted, without a branch on the entries' mixed
        // order; those not handed out are left out below.
        chunks[number]++;
        bytes[number] += size;
        if ((e[4] & kIndexKeyFrame) && kindOf[number] == AR_KIND_VIDEO)
            keysNamed_.push_back(at);
        last = e;
        at = next;
    }
    // The chunks at both ends are the ones idx1 names.
    if (at != end || !ChunkHeaderIs(begin, Le32(index.get()), Le32(index.get() + 12)) ||
        !ChunkHeaderIs(at - 8 - Padded(Le32(last + 12)), Le32(last), Le32(last + 12)))
        return false;
    for (size_t n = 0; n < streams_.size(); ++n) {
        const bool handedOut = n < 100 && kindOf[n] >= 0;
        streams_[n].chunks = handedOut ? chunks[n] : 0;
        streams_[n].bytes = handedOut ? bytes[n] : 0;
    }
    return true;
}

void AviIndex::Clear()
{
    streams_.clear();
    frames_.clear();
    chunkHeaders_.clear();
    lost_.clear();
    oldIndexBegin_ = oldIndexEnd_ = -1;
    oldIndexEntries_ = 0;
    indexed_.clear();
    entryOf_.clear();
    firstMovi_ = firstMoviEnd_ = -1;
    oldIndexBase_ = -1;
    usPerFrame_ = 0;
    totalFrames_ = 0;
    playableVideo_ = false;
    keysNamed_.clear();
}

bool AviIndex::ChunkHeaderIs(int64_t offset, uint32_t id, uint32_t size) const
{
    uint8_t c[8];
    return ReadAt(offset, c, sizeof(c)) && Le32(c) == id && Le32(c + 4) == size;
}

bool AviIndex::ReadParts(bool scanMovi, bool toMovi, int* parts, bool* cut)
{
    bool haveHeader = false;
    int64_t pos = 0;
    // The file is a sequence of RIFF parts: "AVI " first, then OpenDML "AVIX".
    while (pos + 12 <= fileSize_) {
        uint8_t h[12];
        if (!ReadAt(pos, h, sizeof(h)) || Le32(h) != kRiff)
            break;
        const uint32_t form = Le32(h + 8);
        if (pos == 0 ? form != kAvi : form != kAvix)
            break;
        // A recording cut off before its sizes were written has 0 there: it runs to the end.
        const uint32_t riffSize = Le32(h + 4);
        const int64_t end = riffSize ? std::min(pos + 8 + Padded(riffSize), fileSize_) : fileSize_;
        ++*parts;
        *cut = *cut || riffSize == 0;
        int64_t at = pos + 12;
        while (at + 8 <= end) {
            uint8_t c[12];
            if (!ReadAt(at, c, 8))
                break;
            const uint32_t id = Le32(c);
            const uint32_t size = Le32(c + 4);
            const int64_t dataEnd = size ? std::min(at + 8 + int64_t(size), end) : end;
            if (id == kList && at + 12 <= end && ReadAt(at + 8, c + 8, 4)) {
                const uint32_t type = Le32(c + 8);
                if (type == kHdrl && !haveHeader)
                    haveHeader = ParseHeaderList(at + 12, dataEnd);
                else if (type == kMovi && haveHeader) {
                    if (firstMovi_ < 0) {
                        firstMovi_ = at + 8;
                        firstMoviEnd_ = dataEnd;
                    }
                    *cut = *cut || size == 0;
                    if (toMovi)
                        return true;
                    if (scanMovi)
                        ScanMovi(at + 12, dataEnd, 0);
                }
            } else if (id == kIdx1 && haveHeader && oldIndexBegin_ < 0) {
                oldIndexBegin_ = at + 8;
                oldIndexEnd_ = dataEnd;
            }
            if (size == 0 && id == kList)
                break;
            at += 8 + Padded(size);
        }
        if (!haveHeader || riffSize == 0)
            break;
        pos += 8 + Padded(riffSize);
    }
    return haveHeader;
}

// The video stream's unit of time is one header word. When the main header's
// frame duration says otherwise, the sound decides: the unit whose length
// agrees with the sound's is taken (a damaged word of either header, say a
// picture a minute in a recording of four seconds). A unit still longer than
// an hour leaves the video out.
void AviIndex::WeighVideoUnit()
{
    AviStream* video = nullptr;
    const AviStream* sound = nullptr;
    for (AviStream& s : streams_) {
        if (s.kind == AR_KIND_VIDEO)
            video = &s;
        else if (s.kind == AR_KIND_AUDIO)
            sound = &s;
    }
    if (!video)
        return;
    const bool mainAgrees = usPerFrame_ != 0 && LengthsAgree(LengthUs(1000, video->scale, video->rate),
                                                              LengthUs(1000, usPerFrame_, 1000000));
    if (usPerFrame_ != 0 && !mainAgrees && sound && video->chunks > 0) {
        const int64_t soundUs = LengthUs(sound->sampleSize ? sound->bytes / sound->sampleSize : sound->chunks,
                                         sound->scale, sound->rate);
        if (!LengthsAgree(LengthUs(video->chunks, video->scale, video->rate), soundUs) &&
            LengthsAgree(LengthUs(video->chunks, usPerFrame_, 1000000), soundUs)) {
            video->scale = usPerFrame_;
            video->rate = 1000000;
        }
    }
    if (UnitTooLong(video->scale, video->rate)) {
        video->kind = -1;
        frames_.erase(std::remove_if(frames_.begin(), frames_.end(),
                                     [](const AviFrameEntry& e) { return e.kind == AR_KIND_VIDEO; }),
                      frames_.end());
    }
}

void AviIndex::AssignTimes()
{
    for (AviFrameEntry& e : frames_) {
        const AviStream& s = streams_[size_t(e.stream)];
        e.timeUs = LengthUs(int64_t(s.start) + e.units, s.scale, s.rate);
    }
}

bool AviIndex::ParseHeaderList(int64_t begin, int64_t end)
{
    int64_t at = begin;
    while (at + 12 <= end) {
        uint8_t c[12];
        if (!ReadAt(at, c, sizeof(c)))
            break;
        const uint32_t size = Le32(c + 4);
        if (Le32(c) == kAvih && size >= 4)
            usPerFrame_ = Le32(c + 8);
        uint8_t frames[4];
        if (Le32(c) == kAvih && size >= kAvihTotalFrames + 4 && at + 8 + int64_t(kAvihTotalFrames) + 4 <= end &&
            ReadAt(at + 8 + int64_t(kAvihTotalFrames), frames, sizeof(frames)))
            totalFrames_ = Le32(frames);
        if (Le32(c) == kList && Le32(c + 8) == kStrl)
            ParseStreamList(at + 12, std::min(at + 8 + int64_t(size), end));
        at += 8 + Padded(size);
    }
    return !streams_.empty();
}

void AviIndex::ParseStreamList(int64_t begin, int64_t end)
{
    AviStream stream;
    int64_t at = begin;
    while (at + 8 <= end) {
        uint8_t c[8];
        if (!ReadAt(at, c, sizeof(c)))
            break;
        const uint32_t size = Le32(c + 4);
        if (Le32(c) == kStrh && size >= kStrhMinSize && at + 8 + int64_t(kStrhMinSize) <= end) {
            uint8_t h[kStrhMinSize];
            if (ReadAt(at + 8, h, sizeof(h))) {
                stream.type = Le32(h + kStrhType);
                stream.scale = Le32(h + kStrhScale);
                stream.rate = Le32(h + kStrhRate);
                stream.start = Le32(h + kStrhStart);
                stream.sampleSize = Le32(h + kStrhSampleSize);
                stream.length = Le32(h + kStrhLength);
            }
        }
        at += 8 + Padded(size);
    }
    // Only the first stream of each type is handed out.
    const int kind = stream.type == kVids ? AR_KIND_VIDEO
                     : stream.type == kAuds ? AR_KIND_AUDIO
                     : stream.type == kDats ? AR_KIND_SIDE_DATA
                                            : -1;
    bool taken = false;
    for (const AviStream& s : streams_)
        taken = taken || (kind >= 0 && s.kind == kind);
    // A unit of time longer than an hour (a frame every 68 years, say) is a
    // damaged header: such a stream has no times to hand out. The video
    // stream's unit is weighed against the rest of the file first.
    const bool sane = stream.scale != 0 && stream.rate != 0 &&
                      (kind == AR_KIND_VIDEO || !UnitTooLong(stream.scale, stream.rate));
    if (!taken && sane)
        stream.kind = kind;
    streams_.push_back(stream);
}

void AviIndex::ScanMovi(int64_t begin, int64_t end, int depth)
{
    int64_t at = begin;
    while (at + 8 <= end) {
        uint8_t c[12];
        if (!ReadAt(at, c, 8))
            break;
        const uint32_t id = Le32(c);
        const uint32_t size = Le32(c + 4);
        if (!ChunkFits(at, c, end)) {
            // Cut off by the end of the file, a damaged size, a block of the
            // card lost: the chunks there are lost, not the rest. What they
            // were is counted once the whole file is read, so that the frames
            // after them keep their times.
            LostStretch lost;
            lost.begin = at;
            lost.end = NextChunk(at + 2, end);
            lost.framesBefore = frames_.size();
            const int number = StreamOfChunk(id);
            lost.stream = number >= 0 && size_t(number) < streams_.size() ? number : -1;
            lost_.push_back(lost);
            at = lost.end;
            continue;
        }
        if (id == kList) {
            if (depth < kMaxListDepth && at + 12 <= end && ReadAt(at + 8, c + 8, 4) && Le32(c + 8) == kRec)
                ScanMovi(at + 12, std::min(at + 8 + int64_t(size), end), depth + 1);
        } else {
            AddChunk(id, at, size);
        }
        at += 8 + Padded(size);
    }
}

bool AviIndex::LooksLikeChunk(const uint8_t* header, int64_t at, int64_t end) const
{
    for (int i = 0; i < 4; ++i)
        if (header[i] < 0x20 || header[i] > 0x7E)
            return false;
    return at + 8 + int64_t(Le32(header + 4)) <= end;
}

bool AviIndex::ChunkFits(int64_t at, const uint8_t* header, int64_t end) const
{
    const uint32_t size = Le32(header + 4);
    if (!LooksLikeChunk(header, at, end))
        return false;
    const int64_t next = at + 8 + Padded(size);
    uint8_t follow[8];
    if (next + 8 > end || !ReadAt(next, follow, sizeof(follow)))
        return true;
    if (LooksLikeChunk(follow, next, fileSize_))
        return true;
    // What follows is no chunk (a damaged one, unwritten zeros, or the middle
    // of the next chunk's header where the size is a few bytes too large): the
    // size stands when it took in no chunk of a stream, not even one whose
    // header starts in front of its end and runs on behind it.
    const int64_t dataEnd = at + 8 + int64_t(size);
    std::vector<uint8_t> data(kScanBlock + 8);
    for (int64_t from = at + 8; from < dataEnd; from += int64_t(kScanBlock)) {
        const size_t n = size_t(std::min<int64_t>(int64_t(data.size()), end - from));
        if (!ReadAt(from, data.data(), n))
            return false;
        const size_t starts = size_t(std::min<int64_t>(int64_t(kScanBlock), dataEnd - from));
        for (size_t i = 0; i < starts && i + 8 <= n; i += 2)
            if (StreamOfChunk(Le32(data.data() + i)) >= 0 && LooksLikeChunk(data.data() + i, from + int64_t(i), end))
                return false;
    }
    return true;
}

int64_t AviIndex::NextChunk(int64_t from, int64_t end) const
{
    std::vector<uint8_t> block(kScanBlock + 8);
    from += from & 1;
    while (from + 8 <= end) {
        const size_t n = size_t(std::min<int64_t>(int64_t(block.size()), end - from));
        if (!ReadAt(from, block.data(), n))
            break;
        for (size_t i = 0; i + 8 <= n; i += 2) {
            const uint8_t* h = block.data() + i;
            const uint32_t id = Le32(h);
            if ((StreamOfChunk(id) >= 0 || id == kList) && ChunkFits(from + int64_t(i), h, end))
                return from + int64_t(i);
        }
        from += int64_t((n - 8) & ~size_t(1)) + 2;
    }
    return end;
}

void AviIndex::AddChunk(uint32_t id, int64_t headerOffset, uint32_t size)
{
    const int number = StreamOfChunk(id);
    if (number < 0 || size_t(number) >= streams_.size() || streams_[size_t(number)].kind < 0)
        return;
    AviFrameEntry e;
    e.offset = headerOffset + 8;
    e.size = size;
    e.kind = streams_[size_t(number)].kind;
    e.stream = number;
    frames_.push_back(e);
    chunkHeaders_.push_back(headerOffset);
}

template <typename Visit>
void AviIndex::ForEachOldIndexEntry(int64_t base, Visit&& visit) const
{
    std::vector<uint8_t> block(kScanBlock);
    for (int64_t at = oldIndexBegin_; at + 16 <= oldIndexEnd_;) {
        const size_t n = size_t(std::min<int64_t>(int64_t(block.size()), (oldIndexEnd_ - at) / 16 * 16));
        if (!ReadAt(at, block.data(), n))
            return;
        for (size_t i = 0; i < n; i += 16) {
            const uint8_t* e = block.data() + i;
            visit(Le32(e), Le32(e + 4), base + int64_t(Le32(e + 8)), Le32(e + 12));
        }
        at += int64_t(n);
    }
}

size_t AviIndex::FrameNamed(uint32_t id, int64_t header, uint32_t size) const
{
    const auto it = std::lower_bound(chunkHeaders_.begin(), chunkHeaders_.end(), header);
    if (it == chunkHeaders_.end() || *it != header)
        return SIZE_MAX;
    const size_t i = size_t(it - chunkHeaders_.begin());
    return frames_[i].stream == StreamOfChunk(id) && frames_[i].size == size ? i : SIZE_MAX;
}

void AviIndex::MatchOldIndex()
{
    indexed_.assign(frames_.size(), Indexed::kNotNamed);
    entryOf_.assign(frames_.size(), SIZE_MAX);
    if (oldIndexBegin_ < 0 || frames_.empty())
        return;
    // idx1 offsets count from the "movi" type field, or (some writers) from
    // the file start: the one that names more of the chunks found is taken.
    size_t relative = 0, absolute = 0;
    ForEachOldIndexEntry(0, [&](uint32_t id, uint32_t, int64_t header, uint32_t size) {
        absolute += FrameNamed(id, header, size) != SIZE_MAX;
        relative += FrameNamed(id, header + firstMovi_, size) != SIZE_MAX;
    });
    // Each entry of a stream handed out has its place among them; an entry
    // names a frame, or a chunk of a lost stretch, or nothing this file holds.
    size_t place = 0;
    ForEachOldIndexEntry(relative >= absolute ? firstMovi_ : 0, [&](uint32_t id, uint32_t flags, int64_t header,
                                                                    uint32_t size) {
        const int number = StreamOfChunk(id);
        auto in = std::upper_bound(lost_.begin(), lost_.end(), header,
                                   [](int64_t h, const LostStretch& s) { return h < s.begin; });
        const bool inLost = in != lost_.begin() && header < (--in)->end;
        if (inLost)
            in->named.push_back({header, size, number});
        if (number < 0 || size_t(number) >= streams_.size() || streams_[size_t(number)].kind < 0)
            return;
        const size_t frame = FrameNamed(id, header, size);
        if (frame != SIZE_MAX) {
            indexed_[frame] = flags & kIndexKeyFrame ? Indexed::kKey : Indexed::kNotKey;
            entryOf_[frame] = place;
        } else {
            if (inLost) {
                if (in->entries == 0)
                    in->firstEntry = place;
                in->ordered = in->ordered && header > in->lastHeader &&
                              (in->entries == 0 || place == in->lastEntry + 1);
                in->lastHeader = header;
                in->lastEntry = place;
                in->entries++;
                const int kind = streams_[size_t(number)].kind;
                in->chunks[kind]++;
                in->bytes[kind] += size;
            }
        }
        place++;
    });
    oldIndexEntries_ = place;
}

bool AviIndex::OldIndexTilesLost(const LostStretch& s, int64_t chunks[3], int64_t bytes[3]) const
{
    std::vector<NamedChunk> named = s.named;
    std::sort(named.begin(), named.end(),
              [](const NamedChunk& a, const NamedChunk& b) { return a.header < b.header; });
    int64_t at = s.begin;
    for (size_t i = 0; i < named.size(); ++i) {
        const NamedChunk& c = named[i];
        if (i > 0 && c.header == named[i - 1].header) {
            // The same chunk named twice counts once; named otherwise, it is no chunk we know.
            if (c.size != named[i - 1].size || c.stream != named[i - 1].stream)
                return false;
            continue;
        }
        if (c.header != at)
            return false;
        at += 8 + Padded(c.size);
        if (c.stream >= 0 && size_t(c.stream) < streams_.size() && streams_[size_t(c.stream)].kind >= 0) {
            chunks[streams_[size_t(c.stream)].kind]++;
            bytes[streams_[size_t(c.stream)].kind] += c.size;
        }
    }
    return !named.empty() && at == s.end;
}

bool AviIndex::OldIndexTellsLost(const LostStretch& s) const
{
    if (oldIndexBegin_ < 0 || !s.ordered)
        return false;
    // The places of the entries of the frames on either side: none in front
    // of the first entry, none behind the last.
    const int64_t before = s.framesBefore == 0 ? -1
                           : entryOf_[s.framesBefore - 1] == SIZE_MAX ? INT64_MIN
                                                                      : int64_t(entryOf_[s.framesBefore - 1]);
    const int64_t after = s.framesBefore == frames_.size() ? int64_t(oldIndexEntries_)
                          : entryOf_[s.framesBefore] == SIZE_MAX ? INT64_MIN
                                                                 : int64_t(entryOf_[s.framesBefore]);
    if (before == INT64_MIN || after == INT64_MIN || after <= before)
        return false;
    if (s.entries == 0)
        return after == before + 1;
    return int64_t(s.firstEntry) == before + 1 && int64_t(s.lastEntry) == after - 1;
}

void AviIndex::DecideKeyFrames()
{
    // A video chunk is a key frame when its picture holds an IDR slice or
    // follows a recovery point, or when idx1 marks it and its picture does
    // not say otherwise (a predicted picture without a recovery point): an index
    // whose flags were lost, or that names the wrong chunks, does not take
    // key frames away or make predicted pictures into key frames.
    for (size_t i = 0; i < frames_.size(); ++i) {
        AviFrameEntry& e = frames_[i];
        if (e.kind != AR_KIND_VIDEO) {
            e.key = true;
            continue;
        }
        e.key = IsKeyPicture(ClassifyPicture(e), indexed_[i] == Indexed::kKey);
    }
}

void AviIndex::CountUnits()
{
    std::vector<int64_t> chunks(streams_.size()), bytes(streams_.size());
    int streamOfKind[3] = {-1, -1, -1};
    for (size_t n = 0; n < streams_.size(); ++n)
        if (streams_[n].kind >= 0)
            streamOfKind[streams_[n].kind] = int(n);
    size_t next = 0;
    for (size_t i = 0; i <= frames_.size(); ++i) {
        // The chunks lost in front of this frame: as idx1 lists them where it
        // bears that out, else the one chunk whose damaged header named its stream.
        for (; next < lost_.size() && lost_[next].framesBefore == i; ++next) {
            const LostStretch& s = lost_[next];
            int64_t tiledChunks[3] = {}, tiledBytes[3] = {};
            if (OldIndexTilesLost(s, tiledChunks, tiledBytes)) {
                for (int kind = 0; kind < 3; ++kind) {
                    if (streamOfKind[kind] >= 0) {
                        chunks[size_t(streamOfKind[kind])] += tiledChunks[kind];
                        bytes[size_t(streamOfKind[kind])] += tiledBytes[kind];
                    }
                }
            } else if (OldIndexTellsLost(s)) {
                for (int kind = 0; kind < 3; ++kind) {
                    if (streamOfKind[kind] >= 0) {
                        chunks[size_t(streamOfKind[kind])] += s.chunks[kind];
                        bytes[size_t(streamOfKind[kind])] += s.bytes[kind];
                    }
                }
            } else if (s.stream >= 0 && streams_[size_t(s.stream)].kind >= 0) {
                chunks[size_t(s.stream)]++;
            }
        }
        if (i == frames_.size())
            break;
        AviFrameEntry& e = frames_[i];
        const size_t n = size_t(e.stream);
        // Units of the stream's time base: samples for audio with a sample size, else chunks.
        const AviStream& st = streams_[n];
        e.units = st.kind == AR_KIND_AUDIO && st.sampleSize ? bytes[n] / st.sampleSize : chunks[n];
        chunks[n]++;
        bytes[n] += e.size;
    }
    for (size_t n = 0; n < streams_.size(); ++n) {
        streams_[n].chunks = chunks[n];
        streams_[n].bytes = bytes[n];
    }
}

H264PictureKind AviIndex::ClassifyPicture(const AviFrameEntry& e) const
{
    return ClassifyH264Frame(e.size, [&](size_t offset, uint8_t* out, size_t count) {
        return ReadAt(e.offset + int64_t(offset), out, count) ? count : 0;
    });
}

int64_t AviIndex::VideoFrameCount() const
{
    const AviStream* s = VideoStream();
    return s ? s->chunks : 0;
}

const AviStream* AviIndex::VideoStream() const
{
    for (const AviStream& s : streams_)
        if (s.kind == AR_KIND_VIDEO)
            return &s;
    return nullptr;
}
