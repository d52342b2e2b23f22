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

// Reads exactly length bytes at offset; false on a short read or an error.
bool ReadAt(int fd, uint64_t offset, void* buffer, size_t length)
{
    return ReadFileAt(fd, offset, buffer, length) == length;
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

}  // namespace

MdvFile::~MdvFile()
{
    if (fd_ >= 0)
        close(fd_);
}

int MdvFile::Open(const std::string& path, bool lengthOnly)
{
    int64_t size = 0;
    fd_ = OpenRegularFile(path.c_str(), O_RDONLY, &size);
    if (fd_ < 0 || static_cast<uint64_t>(size) < MDV_HEADER_BYTES)
        return MDV_ERR_OPEN;
    fileSize_ = static_cast<uint64_t>(size);
    lengthOnly_ = lengthOnly;
    if (lengthOnly)
        spans_.Attach(fd_, fileSize_);
    else
        blocks_.Attach(fd_);
    if (!ReadForIndex(0, header_, sizeof(header_)) ||
        std::memcmp(header_ + mdv::kHeaderMagicAt, mdv::kHeaderMagic, sizeof(mdv::kHeaderMagic)) != 0)
        return MDV_ERR_OPEN;
    if (!lengthOnly) {
        BuildIndex(fileSize_);
        blocks_.Detach();
    }
    return MDV_OK;
}

int MdvFile::FrameHere(uint64_t offset, IndexEntry* e)
{
    uint8_t head[mdv::kFrameHeadSize], behind[mdv::kFrameHeadSize];
    if (offset >= fileSize_ || fileSize_ - offset < mdv::kFrameHeadSize || !ReadForIndex(offset, head, sizeof(head)))
        return -1;
    bool haveNext = false;
    if (!HeadFits(offset, head, fileSize_, behind, &haveNext))
        return 0;
    *e = IndexEntry{};
    e->channel = head[mdv::kFrameChannelAt];
    e->kind = head[mdv::kFrameKindAt];
    e->length = Le32(head + mdv::kFrameLengthAt);
    e->time = Le64(head + mdv::kFrameTimeAt);
    e->offset = offset + mdv::kFrameHeadSize;
    return 1;
}

bool MdvFile::FrameAt(uint64_t* offset, IndexEntry* e, uint64_t* next)
{
    for (int found; (found = FrameHere(*offset, e)) >= 0; *offset = NextSync(*offset + 1, fileSize_)) {
        if (found == 1) {
            *next = e->offset + e->length;
            return true;
        }
    }
    return false;
}

void MdvFile::BuildIndex(uint64_t fileSize)
{
    IndexEntry e{};
    for (uint64_t offset = MDV_HEADER_BYTES, next = 0; FrameAt(&offset, &e, &next); offset = next) {
        if (e.kind <= MDV_KIND_PREDICTED)
            e.kind = KeyPicture(e, e.kind == MDV_KIND_KEY) ? MDV_KIND_KEY : MDV_KIND_PREDICTED;
        index_.push_back(e);
    }
    PlacePictures();
}

// The channel's pictures from the file's head on, until those from its first
// key frame on settle its start, and from the file's end back, until the last
// ones settle its end and the first of them keeps its own time, so that the
// time the index gives each of those is known: a picture whose own time does
// not fit takes the time of the one before it. Where the two walks meet,
// every picture of the channel is known and timed as the index times them.
bool MdvFile::ChannelEnds(int channel, uint64_t* first, uint64_t* last)
{
    const auto isPicture = [&](const IndexEntry& e) { return e.channel == channel && e.kind <= MDV_KIND_PREDICTED; };
    // Room for the pictures a walk mostly needs, taken once a file.
    std::vector<int64_t> times;             // from the head on
    times.reserve(2 * kEndPicturesWeighed);
    size_t key = SIZE_MAX;
    IndexEntry e{};
    uint64_t offset = MDV_HEADER_BYTES, next = 0;
    bool whole = true;
    spans_.Walk(false);
    for (; FrameAt(&offset, &e, &next); offset = next) {
        if (!isPicture(e))
            continue;
        if (key == SIZE_MAX && KeyPicture(e, e.kind == MDV_KIND_KEY))
            key = times.size();
        times.push_back(int64_t(e.time));
        // Nothing settles the start before the first key picture.
        if (key == SIZE_MAX)
            continue;
        const size_t n = times.size() - key;
        if (n == kEndPicturesWeighed || EndPicturesSettled(times.data() + key, n)) {
            offset = next;
            whole = false;
            break;
        }
    }
    std::vector<int64_t> tail;              // from the end back, while the walks have not met
    tail.reserve(2 * kEndPicturesWeighed);
    int64_t start = 0, end = 0;
    size_t settled = 0;                     // how many of tail settle the end
    const auto tailSettles = [&](size_t count) {
        const size_t n = std::min(count, kEndPicturesWeighed);
        if (n == 0 || (n < kEndPicturesWeighed && !EndPicturesSettled(tail.data(), n, true)))
            return false;
        end = tail[LastCrediblePicture(tail.data(), n)];
        return PictureTimeFits(tail[count - 1], start, end);
    };
    if (!whole) {
        const size_t n = times.size() - key;
        start = CredibleStartTime(times.data() + key, n, FirstCrediblePicture(times.data() + key, n));
        whole = true;
        // The bytes at the end are walked on from a head the file bears out,
        // as the index walks them, frame to frame: the stretch held there
        // grows back, each time walked up to the first head of the stretch
        // before, until the last pictures settle the end or the walks meet.
        spans_.Walk(true);
        // The pictures walked (their heads and times) from the end back, and
        // those of one stretch in file order.
        std::vector<std::pair<uint64_t, int64_t>> found, more;
        found.reserve(2 * kEndPicturesWeighed);
        more.reserve(2 * kEndPicturesWeighed);
        uint64_t walked = fileSize_;                        // the first head of the stretch walked before
        for (uint64_t from = fileSize_; whole && from > offset;) {
            if (!spans_.HoldBack(offset, &from))
                break;
            more.clear();
            uint64_t first = walked;
            for (uint64_t at = from; at < walked && FrameAt(&at, &e, &next) && at < walked; at = next) {
                first = std::min(first, at);
                if (isPicture(e))
                    more.push_back({at, int64_t(e.time)});
            }
            walked = first;
            for (auto picture = more.rbegin(); picture != more.rend(); ++picture) {
                found.push_back(*picture);
                tail.push_back(picture->second);
                if (tailSettles(tail.size())) {
                    settled = tail.size();
                    whole = false;
                    break;
                }
            }
        }
        if (!whole) {
            spans_.NeededFrom(found[settled - 1].first);
            tail.resize(settled);
        } else if (!found.empty()) {
            spans_.NeededFrom(found.back().first);
        }
    }
    if (whole) {
        // Every picture of the channel: timed as PlacePictures times them.
        times.insert(times.end(), tail.rbegin(), tail.rend());
        if (times.empty())
            return false;
        key = key == SIZE_MAX ? times.size() - 1 : key;
        PlacePictureTimes(
            times.size(), key, [&](size_t i) { return times[i]; }, [&](size_t i, int64_t time) { times[i] = time; },
            &start, &end);
        *first = uint64_t(times.front());
        *last = uint64_t(times.back());
        return true;
    }
    int64_t placed = tail.back();
    for (size_t i = tail.size() - 1; i-- > 0;)
        placed = PlacedPictureTime(tail[i], placed, start, end);
    *first = uint64_t(start);
    *last = uint64_t(placed);
    return true;
}

uint64_t MdvFile::LengthOf(int channel, uint64_t first, uint64_t last) const
{
    const uint8_t* d = header_ + mdv::kHeaderChannelsAt + mdv::kChannelDescriptionSize * channel;
    uint64_t length = Le64(d + mdv::kChannelLengthAt);
    // A recorder that stopped before writing the length leaves 0 there; a
    // length the channel's frames do not hold is a damaged word or a cut file.
    const uint64_t span = last > first ? last - first : 0;
    if (length == 0 || PicturesContradictLength(int64_t(first), int64_t(last), length))
        length = span;
    return length;
}

int MdvFile::GetLength(int channel, uint64_t* lengthUs)
{
    std::lock_guard<std::mutex> guard(lock_);
    if (!lengthUs || !ValidChannel(channel))
        return MDV_ERR_HANDLE;
    uint64_t first = 0, last = 0;
    bool any = false;
    if (lengthOnly_) {
        any = ChannelEnds(channel, &first, &last);
    } else {
        for (const IndexEntry& e : index_) {
            if (e.channel != channel || e.kind > MDV_KIND_PREDICTED)
                continue;
            first = any ? first : e.time;
            last = e.time;
            any = true;
        }
    }
    if (!any)
        return MDV_ERR_NO_VIDEO;
    *lengthUs = LengthOf(channel, first, last);
    return MDV_OK;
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
        uint64_t start = from;
        size_t n = size_t(std::min<uint64_t>(sizeof(block), fileSize - from));
        const uint8_t* bytes = block;
        // With MDV_MODE_LENGTH the bytes held are looked at in place.
        if (lengthOnly_ && spans_.Holds(from)) {
            if (!(bytes = spans_.Around(from, &start, &n)))
                break;
        } else if (!ReadForIndex(from, block, n)) {
            break;
        }
        const uint8_t* end = bytes + n;
        for (const uint8_t* at = bytes + (from - start);
             (at = static_cast<const uint8_t*>(std::memchr(at, mdv::kFrameSync[0], size_t(end - at)))); ++at) {
            const uint64_t offset = start + uint64_t(at - bytes);
            if (offset + 1 >= fileSize)
                return fileSize;
            // The mark's second byte may lie in the next bytes.
            uint8_t second = 0;
            if (at + 1 < end ? at[1] == uint8_t(mdv::kFrameSync[1])
                             : ReadForIndex(offset + 1, &second, 1) && second == uint8_t(mdv::kFrameSync[1]))
                return offset;
        }
        from = start + n;
    }
    return fileSize;
}

bool MdvFile::ReadForIndex(uint64_t offset, void* buffer, size_t length)
{
    if (lengthOnly_)
        return spans_.Read(offset, buffer, length);
    return blocks_.ReadAt(int64_t(offset), static_cast<uint8_t*>(buffer), length) == length;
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
    v.lengthUs = LengthOf(channel, v.firstTimeUs, last);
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
