#include "MdvFile.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>
#include "H264Picture.h"
#include "MdvLayout.h"
#include "PictureTimes.h"
#include "RegularFile.h"

namespace {

uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t Le32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}
uint64_t Le64(const uint8_t* p) { return Le32(p) | (static_cast<uint64_t>(Le32(p + 4)) << 32); }

// Up to length bytes at offset: fewer at the file's end or on an error.
size_t ReadUpTo(int fd, uint64_t offset, void* buffer, size_t length)
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    size_t done = 0;
    while (done < length) {
        ssize_t n = pread(fd, out + done, length - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    return done;
}

// Reads exactly length bytes at offset; false on a short read or an error.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t length)
{
    return ReadUpTo(fd, offset, buffer, length) == length;
}

bool ValidChannel(int channel) { return channel >= 0 && channel < MDV_CHANNELS; }

// A sync mark with a channel and kind this format knows.
bool IsHeadMark(const uint8_t* head)
{
    return std::memcmp(head + mdv::kFrameSyncAt, mdv::kFrameSync, sizeof(mdv::kFrameSync)) == 0 &&
           ValidChannel(head[mdv::kFrameChannelAt]) && head[mdv::kFrameKindAt] <= MDV_KIND_SIDE_DATA;
}

// The searches read this much at a time: a damaged stretch is passed in
// small pieces, never read again and again in large ones.
constexpr size_t kScanBlock = 4096;
// The index is built from the heads in file order, read through a block this
// large: a read of the file for each head made the search of a card slow.
constexpr size_t kIndexBlock = 65536;

}  // namespace

MdvFile::~MdvFile()
{
    if (fd_ >= 0)
        close(fd_);
}

int MdvFile::Open(const std::string& path)
{
    fd_ = OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd_ < 0)
        return MDV_ERR_OPEN;
    struct stat st{};
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<uint64_t>(st.st_size) < MDV_HEADER_BYTES)
        return MDV_ERR_OPEN;
    if (!ReadAt(fd_, 0, header_, sizeof(header_)) ||
        std::memcmp(header_ + mdv::kHeaderMagicAt, mdv::kHeaderMagic, sizeof(mdv::kHeaderMagic)) != 0)
        return MDV_ERR_OPEN;
    BuildIndex(static_cast<uint64_t>(st.st_size));
    indexBlock_.reset();
    return MDV_OK;
}

void MdvFile::BuildIndex(uint64_t fileSize)
{
    uint64_t offset = MDV_HEADER_BYTES;
    uint8_t head[mdv::kFrameHeadSize], next[mdv::kFrameHeadSize];
    bool haveHead = false;      // head already holds the bytes at offset
    while (offset < fileSize && fileSize - offset >= mdv::kFrameHeadSize) {
        if (!haveHead && !ReadForIndex(offset, head, sizeof(head)))
            break;
        bool haveNext = false;
        if (!HeadFits(offset, head, fileSize, next, &haveNext)) {
            offset = NextSync(offset + 1, fileSize);
            haveHead = false;
            continue;
        }
        IndexEntry e{};
        e.channel = head[mdv::kFrameChannelAt];
        e.kind = head[mdv::kFrameKindAt];
        e.length = Le32(head + mdv::kFrameLengthAt);
        e.time = Le64(head + mdv::kFrameTimeAt);
        e.offset = offset + mdv::kFrameHeadSize;
        if (e.kind <= MDV_KIND_PREDICTED)
            e.kind = KeyPicture(e, e.kind == MDV_KIND_KEY) ? MDV_KIND_KEY : MDV_KIND_PREDICTED;
        index_.push_back(e);
        offset = e.offset + e.length;
        // The check read the next head already.
        if (haveNext)
            std::memcpy(head, next, sizeof(head));
        haveHead = haveNext;
    }
    PlacePictures();
}

bool MdvFile::HeadFits(uint64_t offset, const uint8_t* head, uint64_t fileSize, uint8_t* next, bool* haveNext)
{
    *haveNext = false;
    const uint64_t length = Le32(head + mdv::kFrameLengthAt);
    if (!IsHeadMark(head) || length > fileSize - offset - mdv::kFrameHeadSize)
        return false;
    // Behind the frame: the file's end (or a head cut by it), the next head,
    // or space the recorder has not written yet.
    const uint64_t end = offset + mdv::kFrameHeadSize + length;
    if (fileSize - end < mdv::kFrameHeadSize)
        return true;
    *haveNext = ReadForIndex(end, next, mdv::kFrameHeadSize);
    if (*haveNext && IsHeadMark(next))
        return true;
    // Else (a damaged frame behind it, space the recorder has not written
    // yet) the length stands only when it took in no other head, not even
    // the first bytes of one (a length a few bytes too large ends inside the
    // next frame's head, perhaps on its zeros).
    uint8_t data[kScanBlock + mdv::kFrameHeadSize];
    for (uint64_t at = offset + mdv::kFrameHeadSize; at < end; at += kScanBlock) {
        const size_t n = size_t(std::min<uint64_t>(sizeof(data), fileSize - at));
        if (!ReadForIndex(at, data, n))
            return false;
        const size_t starts = size_t(std::min<uint64_t>(kScanBlock, end - at));
        for (size_t i = 0; i < starts && i + mdv::kFrameHeadSize <= n; ++i)
            if (IsHeadMark(data + i) && Le32(data + i + mdv::kFrameLengthAt) <= fileSize - (at + i) - mdv::kFrameHeadSize)
                return false;
    }
    return true;
}

bool MdvFile::KeyPicture(const IndexEntry& e, bool headSaysKey)
{
    const H264PictureKind kind = ClassifyH264Frame(e.length, [&](size_t at, uint8_t* out, size_t count) {
        return ReadForIndex(e.offset + at, out, count) ? count : 0;
    });
    return IsKeyPicture(kind, headSaysKey);
}

uint64_t MdvFile::NextSync(uint64_t from, uint64_t fileSize)
{
    uint8_t block[kScanBlock];
    while (from + 1 < fileSize) {
        const size_t n = size_t(std::min<uint64_t>(sizeof(block), fileSize - from));
        if (!ReadForIndex(from, block, n))
            break;
        for (size_t i = 0; i + 1 < n; ++i)
            if (block[i] == uint8_t(mdv::kFrameSync[0]) && block[i + 1] == uint8_t(mdv::kFrameSync[1]))
                return from + i;
        from += n - 1;
    }
    return fileSize;
}

bool MdvFile::ReadForIndex(uint64_t offset, void* buffer, size_t length)
{
    if (length > kIndexBlock / 2)
        return ReadAt(fd_, offset, buffer, length);
    if (offset < blockAt_ || offset - blockAt_ + length > blockCount_) {
        if (!indexBlock_)
            indexBlock_.reset(new uint8_t[kIndexBlock]);
        blockAt_ = offset;
        blockCount_ = ReadUpTo(fd_, offset, indexBlock_.get(), kIndexBlock);
        if (length > blockCount_)
            return false;
    }
    std::memcpy(buffer, indexBlock_.get() + (offset - blockAt_), length);
    return true;
}

// A channel's pictures run from the first, from its first key frame on,
// whose time the pictures behind it bear out to the last whose time those in
// front of it bear out. A picture whose own time does not fit takes the time
// of the channel's picture before it (one in front of the start, the
// start's), so that it plays in its place and its damaged time costs only
// itself. Sound and side data far outside every channel's pictures are
// damage and left out.
void MdvFile::PlacePictures()
{
    bool any = false;
    int64_t low = 0, high = 0;
    for (int channel = 0; channel < MDV_CHANNELS; ++channel) {
        std::vector<IndexEntry*> pictures;
        for (IndexEntry& e : index_)
            if (e.channel == channel && e.kind <= MDV_KIND_PREDICTED)
                pictures.push_back(&e);
        if (pictures.empty())
            continue;
        size_t key = 0;
        while (key + 1 < pictures.size() && pictures[key]->kind != MDV_KIND_KEY)
            ++key;
        int64_t first = 0, last = 0;
        PlacePictureTimes(
            pictures.size(), key, [&](size_t i) { return int64_t(pictures[i]->time); },
            [&](size_t i, int64_t time) {
                pictures[i]->moved = uint64_t(time) != pictures[i]->time;
                pictures[i]->time = uint64_t(time);
            },
            &first, &last);
        low = any ? std::min(low, first) : first;
        high = any ? std::max(high, last) : last;
        any = true;
    }
    if (!any)
        return;
    std::vector<IndexEntry> kept;
    for (const IndexEntry& e : index_)
        if (e.kind <= MDV_KIND_PREDICTED || TimeInRecording(int64_t(e.time), low, high))
            kept.push_back(e);
    index_.swap(kept);
}

int MdvFile::GetVideo(av_s* video, int channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!video || !ValidChannel(channel))
        return MDV_ERR_HANDLE;
    av_s v{};
    bool any = false;
    uint64_t last = 0;
    for (const IndexEntry& e : index_) {
        if (e.channel != channel || e.kind > MDV_KIND_PREDICTED)
            continue;
        if (!any)
            v.firstTimeUs = e.time;
        any = true;
        last = e.time;
        v.frameCount++;
        if (e.kind == MDV_KIND_KEY)
            v.keyFrameCount++;
    }
    if (!any)
        return MDV_ERR_NO_VIDEO;
    const uint8_t* d = header_ + mdv::kHeaderChannelsAt + mdv::kChannelDescriptionSize * channel;
    std::memcpy(&v.codec, d + mdv::kChannelCodecAt, sizeof(v.codec));
    v.width = Le16(d + mdv::kChannelWidthAt);
    v.height = Le16(d + mdv::kChannelHeightAt);
    v.frameRate = Le32(d + mdv::kChannelFrameRateAt);
    v.lengthUs = Le64(d + mdv::kChannelLengthAt);
    // A recorder that stopped before writing the length leaves 0 there; a
    // length the channel's frames do not hold is a damaged word or a cut file.
    const uint64_t span = last > v.firstTimeUs ? last - v.firstTimeUs : 0;
    if (v.lengthUs == 0 || PicturesContradictLength(int64_t(v.firstTimeUs), int64_t(last), v.lengthUs))
        v.lengthUs = span;
    *video = v;
    return MDV_OK;
}

int MdvFile::SeekFirst(int channel)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!ValidChannel(channel))
        return MDV_ERR_HANDLE;
    position_ = 0;
    lead_.clear();
    leadNext_ = 0;
    return MDV_OK;
}

int MdvFile::ReadHeader(void* buffer, unsigned* size)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!buffer || !size || *size < MDV_HEADER_BYTES)
        return MDV_ERR_BUFFER;
    std::memcpy(buffer, header_, MDV_HEADER_BYTES);
    *size = MDV_HEADER_BYTES;
    return MDV_OK;
}

int MdvFile::ReadFrame(void* buffer, unsigned* size, int* channel, int* kind, uint64_t* time,
                       uint64_t* offset)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!size)
        return MDV_ERR_HANDLE;
    size_t at = 0;
    if (leadNext_ < lead_.size())
        at = lead_[leadNext_++];
    else if (position_ < index_.size())
        at = position_++;
    else
        return MDV_ERR_END;
    const IndexEntry& e = index_[at];
    if (channel)
        *channel = e.channel;
    if (kind)
        *kind = e.kind;
    if (time)
        *time = e.time;
    if (offset)
        *offset = e.offset - mdv::kFrameHeadSize;
    if (!buffer || e.length > *size) {
        *size = e.length;
        return MDV_ERR_BUFFER;
    }
    if (!ReadAt(fd_, e.offset, buffer, e.length))
        return MDV_ERR_READ;
    *size = e.length;
    return MDV_OK;
}

bool MdvFile::KeyInLine(size_t key) const
{
    const IndexEntry& k = index_[key];
    if (k.moved)
        return false;
    int64_t behind[kPicturesWeighed], inFront[kPicturesWeighed];
    size_t nb = 0, nf = 0;
    auto picture = [&](const IndexEntry& e) { return e.channel == k.channel && e.kind <= MDV_KIND_PREDICTED; };
    for (size_t i = key + 1; i < index_.size() && nb < kPicturesWeighed; ++i)
        if (picture(index_[i]))
            behind[nb++] = int64_t(index_[i].time);
    for (size_t i = key; i-- > 0 && nf < kPicturesWeighed;)
        if (picture(index_[i]))
            inFront[nf++] = int64_t(index_[i].time);
    return KeyTimeInLine(int64_t(k.time), behind, nb, inFront, nf);
}

int MdvFile::SeekIFrame(int channel, uint64_t time)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!ValidChannel(channel))
        return MDV_ERR_HANDLE;
    size_t found = index_.size(), first = index_.size();
    for (size_t i = 0; i < index_.size(); ++i) {
        const IndexEntry& e = index_[i];
        if (e.channel != channel || e.kind != MDV_KIND_KEY)
            continue;
        if (first == index_.size())
            first = i;
        // A key frame timed out of line (even within the recording) says
        // nothing of where the time lies.
        if (!KeyInLine(i))
            continue;
        if (e.time > time)
            break;
        found = i;
    }
    // Before every key frame in line: on the first, whose own time may be damaged.
    if (found == index_.size())
        found = first;
    if (found == index_.size())
        return MDV_ERR_NO_VIDEO;
    position_ = found;
    lead_ = ReadingsOf(found);
    leadNext_ = 0;
    return MDV_OK;
}

// The recorder writes a picture's readings in front of it. A key frame's are
// the blocks after the channel's picture before it (their place tells, not
// their times, which a damaged key frame's or block's time would belie);
// where none lies there, the reading still in force is the last block since
// the channel's key frame before (the one key-frame play shows with it).
std::vector<size_t> MdvFile::ReadingsOf(size_t key) const
{
    const int channel = index_[key].channel;
    std::vector<size_t> readings;
    bool pastPicture = false;
    for (size_t i = key; i-- > 0;) {
        const IndexEntry& e = index_[i];
        if (e.channel == channel && e.kind <= MDV_KIND_PREDICTED) {
            if (e.kind == MDV_KIND_KEY || !readings.empty())
                break;
            pastPicture = true;
        } else if (e.kind == MDV_KIND_SIDE_DATA) {
            readings.push_back(i);
            if (pastPicture)
                break;
        }
    }
    std::reverse(readings.begin(), readings.end());
    return readings;
}
