#include "AsfIndex.h"
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include "LearnedSpans.h"
#include "PictureTimes.h"
#include "Vorsel.h"

namespace {

struct Guid {
    uint32_t d1;
    uint16_t d2, d3;
    uint8_t d4[8];
};

// GUIDs as ASF stores them: the first three fields little-endian, the rest as bytes.
constexpr Guid kHeaderObject{0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr Guid kDataObject{0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
constexpr Guid kFileProperties{0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kStreamProperties{0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
constexpr Guid kExtendedContent{0xD2D0A440, 0xE307, 0x11D2, {0x97, 0xF0, 0x00, 0xA0, 0xC9, 0x5E, 0xA8, 0x50}};
constexpr Guid kVideoMedia{0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr Guid kAudioMedia{0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
constexpr Guid kBinaryMedia{0x3AFB65E2, 0x47EF, 0x40F2, {0xAC, 0x2C, 0x70, 0xA9, 0x0D, 0x71, 0xD3, 0x43}};

constexpr size_t kObjectHead = 24;              // GUID and 64-bit size
constexpr size_t kHeaderObjectHead = 30;        // + object count and two reserved bytes
constexpr size_t kDataObjectHead = 50;          // + file id, packet count, reserved
constexpr size_t kMaxHeaderSize = 16u << 20;
constexpr uint32_t kMaxPacketSize = 1u << 20;
// The least a stretch of the search grows by.
constexpr int64_t kLeastGrowth = 1 << 14;
// The most bytes a stretch of the search holds: packets beyond (a file
// without a key frame, a long tail without video) are read in windows.
constexpr int64_t kMaxHeld = 4 << 20;
constexpr int64_t kWindow = 1 << 18;

// What the length reads of the last file needed: its first bytes up to the
// head's need, and the last bytes of its packets as many as the tail's, the
// stretch of the tail's weighing that settled its end (steps: how many
// packets past the first one). A card's recordings are alike: the next
// file's first reads take as much (the head an eighth more: its key frame's
// size varies), two read calls a file mostly. The stretches' memory is kept
// for the next file; a damaged file's large stretches are not.
enum Need : size_t { kHeadNeed, kTailNeed, kStepsNeed };
CLearnedSpans gLearned({{.first = CFileBlocks::kSearchHeadRead, .room = 8}, {.first = CFileBlocks::kSearchTailRead}, {}},
                       {.kept = 3, .mostKept = size_t(kWindow) * 2});
// The objects' memory, kept for the thread's next file, and which packets of
// the tail a video object begins in.
thread_local std::vector<AsfObject> tObjects;
thread_local std::vector<bool> tVideoBegins;

// n bytes of the file at offset into dst; false when it ends before them.
bool ReadFully(int fd, int64_t offset, uint8_t* dst, int64_t n)
{
    while (n > 0) {
        const ssize_t got = pread(fd, dst, size_t(n), off_t(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        dst += got;
        offset += got;
        n -= got;
    }
    return true;
}

// File Properties fields.
constexpr size_t kFpPlayDuration = 64;
constexpr size_t kFpPreroll = 80;
constexpr size_t kFpMinPacket = 92;
constexpr size_t kFpMaxPacket = 96;
constexpr size_t kFpSize = 104;

// Stream Properties fields.
constexpr size_t kSpType = 24;
constexpr size_t kSpFlags = 72;
constexpr size_t kSpSize = 78;


// Milliseconds as microseconds: the times the pictures are weighed in.
int64_t UsOfMs(uint64_t ms)
{
    return int64_t(std::min<uint64_t>(ms, INT64_MAX / 1000)) * 1000;
}

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

bool IsGuid(const uint8_t* p, const Guid& g)
{
    return Le32(p) == g.d1 && Le16(p + 4) == g.d2 && Le16(p + 6) == g.d3 && std::memcmp(p + 8, g.d4, 8) == 0;
}

// A bounded cursor over one packet.
class Cursor {
public:
    Cursor(const uint8_t* p, size_t size) : p_(p), size_(size) {}
    bool ok() const { return ok_; }
    size_t pos() const { return pos_; }
    size_t size() const { return size_; }
    void Limit(size_t size) { size_ = std::min(size_, size); }
    uint32_t Byte() { return Take(1) ? p_[pos_ - 1] : 0; }
    // A field of length type 0 (absent), 1 (byte), 2 (word) or 3 (dword).
    uint32_t Var(uint32_t type)
    {
        switch (type & 3) {
        case 1: return Take(1) ? p_[pos_ - 1] : 0;
        case 2: return Take(2) ? Le16(p_ + pos_ - 2) : 0;
        case 3: return Take(4) ? Le32(p_ + pos_ - 4) : 0;
        default: return 0;
        }
    }
    const uint8_t* Bytes(size_t n) { return Take(n) ? p_ + pos_ - n : nullptr; }

private:
    bool Take(size_t n)
    {
        if (!ok_ || pos_ > size_ || n > size_ - pos_) {
            ok_ = false;
            return false;
        }
        pos_ += n;
        return true;
    }
    const uint8_t* p_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

bool AsfIndex::ReadAt(int64_t offset, void* out, size_t size)
{
    if (offset < 0 || offset > fileSize_ || int64_t(size) > fileSize_ - offset)
        return false;
    if (stretches_) {
        if (!GrowHead(offset + int64_t(size)))
            return false;
        std::memcpy(out, head_.At(offset), size);
        return true;
    }
    return blocks_->ReadAt(offset, static_cast<uint8_t*>(out), size) == size;
}

bool AsfIndex::GrowHead(int64_t to)
{
    if (to <= head_.end)
        return true;
    if (to > fileSize_ || to > kMaxHeld)
        return false;
    // Half as much again at least: a head that needs more needs it in one call.
    const int64_t grown = std::min({fileSize_, kMaxHeld, std::max(to, head_.end + std::max(head_.end / 2, kLeastGrowth))});
    if (!gLearned.Fit(head_.bytes, size_t(grown), size_t(head_.end)) ||
        !ReadFully(fd_, head_.end, head_.bytes.get() + head_.end, grown - head_.end))
        return false;
    head_.end = grown;
    return true;
}

void AsfIndex::GrowTail(int64_t from)
{
    from = std::max(from, head_.end);
    if (from >= tail_.start || tail_.end - from > kMaxHeld)
        return;
    const int64_t more = tail_.start - from, held = tail_.end - tail_.start;
    if (!gLearned.Fit(tail_.bytes, size_t(more + held), size_t(held)))
        return;
    uint8_t* bytes = tail_.bytes.get();
    std::memmove(bytes + more, bytes, size_t(held));
    if (!ReadFully(fd_, from, bytes, more)) {
        std::memmove(bytes, bytes + more, size_t(held));
        return;
    }
    tail_.start = from;
}

const uint8_t* AsfIndex::PacketAt(int64_t at, int64_t to)
{
    const int64_t n = int64_t(packetSize);
    if (head_.Holds(at, n))
        return head_.At(at);
    if (tail_.Holds(at, n))
        return tail_.At(at);
    if (window_.Holds(at, n))
        return window_.At(at);
    // The head's walk grows its stretch on until the tail is read.
    if (tail_.end == 0 && GrowHead(at + n))
        return head_.At(at);
    // A window of whole packets from here on: the bytes a stretch holds
    // are taken from it, the others read in one call.
    const int64_t end = std::min(to, at + std::max(n, kWindow / n * n));
    if (end - at < n)
        return nullptr;
    if (!gLearned.Fit(window_.bytes, size_t(end - at), 0))
        return nullptr;
    uint8_t* dst = window_.bytes.get();
    for (int64_t from = at; from < end;) {
        const Stretch* held = head_.Holds(from, 1) ? &head_ : tail_.Holds(from, 1) ? &tail_ : nullptr;
        int64_t until = end;
        if (held) {
            until = std::min(end, held->end);
            std::memcpy(dst + (from - at), held->At(from), size_t(until - from));
        } else {
            if (from < tail_.start)
                until = std::min(end, tail_.start);
            if (!ReadFully(fd_, from, dst + (from - at), until - from)) {
                window_.end = window_.start;
                return nullptr;
            }
        }
        from = until;
    }
    window_.start = at;
    window_.end = end;
    return dst;
}

void AsfIndex::ParseStretch(int64_t from, int64_t to)
{
    for (int64_t at = from; at + int64_t(packetSize) <= to; at += packetSize) {
        const uint8_t* packet = PacketAt(at, to);
        if (!packet)
            break;
        ParsePacket(packet, at);
        packetCount++;
    }
}

bool AsfIndex::ReadHeaderObjects(int fd, int64_t fileSize, int64_t* first, int64_t* end)
{
    fd_ = fd;
    fileSize_ = fileSize;
    uint8_t head[kDataObjectHead];
    if (!ReadAt(0, head, kHeaderObjectHead) || !IsGuid(head, kHeaderObject))
        return false;
    const uint64_t headerSize = Le64(head + 16);
    if (headerSize < kHeaderObjectHead || headerSize > kMaxHeaderSize || int64_t(headerSize) > fileSize_)
        return false;
    // The search's head stretch holds the header: it is parsed in place.
    std::vector<uint8_t> header;
    if (!stretches_) {
        header.resize(headerSize);
        if (!ReadAt(0, header.data(), header.size()))
            return false;
    } else if (!GrowHead(int64_t(headerSize))) {
        return false;
    }
    if (!ParseHeader(stretches_ ? head_.At(0) : header.data(), size_t(headerSize)))
        return false;

    const int64_t data = int64_t(headerSize);
    if (!ReadAt(data, head, kDataObjectHead) || !IsGuid(head, kDataObject))
        return false;
    // A recording cut off while it was written runs to the end of the file.
    const uint64_t dataSize = Le64(head + 16);
    *end = fileSize_;
    if (dataSize >= kDataObjectHead && dataSize <= uint64_t(fileSize_ - data))
        *end = data + int64_t(dataSize);
    *first = data + int64_t(kDataObjectHead);
    return true;
}

void AsfIndex::ParsePackets(int64_t from, int64_t to)
{
    // Each packet is parsed where its block holds it; one across two blocks
    // is put together first.
    for (int64_t at = from; at + int64_t(packetSize) <= to; at += packetSize) {
        int64_t start = 0;
        size_t count = 0;
        const uint8_t* block = blocks_->BlockAt(at, &start, &count);
        if (!block)
            break;
        const uint8_t* packet = block + (at - start);
        if (uint64_t(at - start) + packetSize > count) {
            packetBytes_.resize(packetSize);
            if (!ReadAt(at, packetBytes_.data(), packetSize))
                break;
            packet = packetBytes_.data();
        }
        ParsePacket(packet, at);
        packetCount++;
    }
}

bool AsfIndex::Build(int fd, int64_t fileSize)
{
    int64_t first = 0, end = 0;
    blocks_ = std::make_unique<CFileBlocks>();
    blocks_->Attach(fd);
    if (!ReadHeaderObjects(fd, fileSize, &first, &end))
        return false;
    ParsePackets(first, end);
    blocks_.reset();
    WeighTimes();
    anyObject = !objects_.empty();
    return true;
}

// The times of up to kEndPicturesWeighed video objects indexed so far: from
// the first key frame on in file order, or (backwards) from the last one back.
size_t AsfIndex::VideoTimes(bool backwards, int64_t* times) const
{
    size_t n = 0;
    if (backwards) {
        for (auto o = objects_.rbegin(); o != objects_.rend() && n < kEndPicturesWeighed; ++o)
            if (o->stream == videoStream)
                times[n++] = UsOfMs(o->timeMs);
        return n;
    }
    bool keyed = false;
    for (auto o = objects_.begin(); o != objects_.end() && n < kEndPicturesWeighed; ++o) {
        keyed = keyed || (o->stream == videoStream && o->key);
        if (keyed && o->stream == videoStream)
            times[n++] = UsOfMs(o->timeMs);
    }
    return n;
}

size_t AsfIndex::TailTimes(int64_t from, int64_t* times) const
{
    size_t n = 0;
    for (auto o = objects_.rbegin(); o != objects_.rend() && n < kEndPicturesWeighed; ++o)
        if (o->stream == videoStream && o->begun >= from)
            times[n++] = UsOfMs(o->timeMs);
    return n;
}

// The packets are indexed from the first on until the video objects from the
// first key frame on settle the start, and from a packet near the end on
// until the last video objects settle the end: in such a stretch of packets
// every video object is whole but for one that began in front of it, which
// lies in front of all the others of the video in it. Where the two
// stretches meet, every packet is indexed as Build does. The objects are
// dropped.
//
// The bytes are read once and held: the head's stretch as far as the last
// file's head needed (and an eighth more), grown on where this one needs
// more; the tail's likewise, grown back. The tail's stretches that are
// weighed one after the other are parsed as one: the objects of a shorter
// one are those of the longer that begin in it (a video object is put
// together from the packet it begins in on).
bool AsfIndex::BuildLength(int fd, int64_t fileSize)
{
    const int64_t headRead = gLearned.FirstRead(kHeadNeed);
    const int64_t tailRead = gLearned.FirstRead(kTailNeed);
    stretches_ = true;
    for (Stretch* stretch : {&head_, &tail_, &window_})
        stretch->start = stretch->end = 0;
    const auto release = [this] {
        for (Stretch* stretch : {&head_, &tail_, &window_})
            gLearned.GiveBack(stretch->bytes);
        stretches_ = false;
        objects_.clear();
        objects_.swap(tObjects);
        if (tObjects.capacity() > 4096)
            std::vector<AsfObject>().swap(tObjects);
    };
    int64_t first = 0, end = 0;
    fd_ = fd;
    fileSize_ = fileSize;
    objects_.swap(tObjects);
    // A file that the last file's reads would take whole is read in one call.
    GrowHead(std::min({fileSize, kMaxHeld, gLearned.ReadsWhole(kHeadNeed, kTailNeed, fileSize, 0) ? fileSize : headRead}));
    if (!ReadHeaderObjects(fd, fileSize, &first, &end)) {
        release();
        return false;
    }
    // Only the objects' times count here: where their bytes lie is not kept.
    keepFragments_ = false;
    const int64_t packets = (end - first) / int64_t(packetSize);
    const int64_t ps = int64_t(packetSize);
    const int64_t last = first + packets * ps;
    const auto settled = [](const int64_t* times, size_t n, bool inFront) {
        return n == kEndPicturesWeighed || EndPicturesSettled(times, n, inFront);
    };
    const auto restart = [&] {
        objects_.clear();
        for (Assembly& a : assemblies_)
            a = Assembly{};
    };
    int64_t times[kEndPicturesWeighed];
    size_t n = 0;
    int64_t head = 0;
    for (size_t weighed = 0; head < packets; ++head) {
        // Weighed again only when the packet completed an object.
        if (videoStream != 0 && objects_.size() != weighed &&
            settled(times, n = VideoTimes(false, times), false))
            break;
        weighed = objects_.size();
        if (const uint8_t* packet = PacketAt(first + head * ps, last)) {
            ParsePacket(packet, first + head * ps);
            packetCount++;
        }
    }
    const int64_t firstTime = n > 0 ? CredibleStartTime(times, n, FirstCrediblePicture(times, n)) : 0;
    if (head < packets)
        gLearned.Learn(kHeadNeed, first + head * ps);
    // The tail: first as many packets as the head took (a recording's
    // pictures come alike at both ends), then a packet longer each time, up
    // to the head's end. A stretch is weighed again only where a video object
    // begins in the packet it took on: the objects whole in it are the same.
    bool met = head >= packets;
    int64_t parsed = packets;       // the tail's objects are those of the packets from here on
    std::vector<bool>& videoBegins = tVideoBegins;     // in the packets from parsed on
    const int64_t firstTail = std::max<int64_t>(1, head);
    for (int64_t tail = firstTail; !met; ++tail) {
        met = packets - tail <= head;
        if (met)
            break;
        const int64_t from = packets - tail;
        if (from < parsed) {
            // As far back as the last file's tail needed, else twice as far as before.
            const int64_t reach = parsed < packets     ? 2 * (packets - parsed)
                                  : gLearned.Told(kStepsNeed) ? tail + gLearned.Needed(kStepsNeed)
                                                       : (tailRead + ps - 1) / ps;
            parsed = std::max(head, std::min(from, packets - reach));
            if (tail_.end == 0)
                tail_.start = tail_.end = last;
            GrowTail(first + parsed * ps);
            restart();
            ParseStretch(first + parsed * ps, last);
            videoBegins.assign(size_t(packets - parsed), false);
            for (const AsfObject& o : objects_)
                if (o.stream == videoStream)
                    videoBegins[size_t((o.begun - first) / ps - parsed)] = true;
        } else if (!videoBegins[size_t(from - parsed)]) {
            continue;
        }
        if (settled(times, n = TailTimes(first + from * ps, times), true)) {
            gLearned.Learn(kTailNeed, tail * ps);
            gLearned.Learn(kStepsNeed, tail - firstTail);
            break;
        }
    }
    if (met) {
        // The head's walk that went through every packet indexed them all.
        if (head < packets) {
            restart();
            packetCount = 0;
            ParseStretch(first, end);
        }
        WeighTimes();
        anyObject = !objects_.empty();
    } else {
        anyObject = true;
        BoundPlayDuration(firstTime, times[LastCrediblePicture(times, n)]);
        packetCount = uint64_t(packets);
    }
    release();
    return true;
}

// The video runs from the first video object, from the first key frame on,
// whose time the ones behind it bear out to the last whose time those in
// front of it bear out. A video object whose own time does not fit takes the
// time of the one before it (one in front of the start, the start's), so
// that it plays in its place and its damaged time costs only itself; other
// objects far outside the video are damage.
void AsfIndex::WeighTimes()
{
    std::vector<AsfObject*> video;
    for (AsfObject& o : objects_)
        if (o.stream == videoStream)
            video.push_back(&o);
    if (videoStream == 0 || video.empty())
        return;
    const auto usOf = UsOfMs;
    size_t key = 0;
    while (key + 1 < video.size() && !video[key]->key)
        ++key;
    int64_t first = 0, last = 0;
    PlacePictureTimes(
        video.size(), key, [&](size_t i) { return usOf(video[i]->timeMs); },
        [&](size_t i, int64_t time) {
            video[i]->moved = uint64_t(time / 1000) != video[i]->timeMs;
            video[i]->timeMs = uint64_t(time / 1000);
        },
        &first, &last);
    objects_.erase(std::remove_if(objects_.begin(), objects_.end(),
                                  [&](const AsfObject& o) {
                                      return o.stream != videoStream && !TimeInRecording(usOf(o.timeMs), first, last);
                                  }),
                   objects_.end());
    BoundPlayDuration(first, last);
}

void AsfIndex::BoundPlayDuration(int64_t first, int64_t last)
{
    // Play duration in 100-ns units; the presentation times count from 0 with
    // the preroll, as it does.
    const uint64_t firstMs = uint64_t(first / 1000), lastMs = uint64_t(last / 1000);
    if (PicturesContradictLength(first, last, (playDuration / 10000 - std::min(playDuration / 10000, firstMs)) * 1000))
        playDuration = lastMs * 10000;
}

bool AsfIndex::ParseHeader(const uint8_t* header, size_t headerSize)
{
    bool haveProperties = false;
    size_t at = kHeaderObjectHead;
    while (at + kObjectHead <= headerSize) {
        const uint8_t* p = header + at;
        const uint64_t size = Le64(p + 16);
        if (size < kObjectHead || size > headerSize - at)
            return false;
        if (IsGuid(p, kFileProperties) && size >= kFpSize) {
            playDuration = Le64(p + kFpPlayDuration);
            const uint64_t preroll = Le64(p + kFpPreroll);
            prerollMs = preroll > UINT32_MAX ? UINT32_MAX : uint32_t(preroll);
            const uint32_t minPacket = Le32(p + kFpMinPacket);
            // Variable packet sizes are not written by the recorders or by standard tools.
            if (minPacket == 0 || minPacket != Le32(p + kFpMaxPacket) || minPacket > kMaxPacketSize)
                return false;
            packetSize = minPacket;
            haveProperties = true;
        } else if (IsGuid(p, kStreamProperties)) {
            ParseStreamProperties(p, size_t(size));
        } else if (IsGuid(p, kExtendedContent)) {
            ParseExtendedContent(p, size_t(size));
        }
        at += size_t(size);
    }
    return haveProperties;
}

void AsfIndex::ParseStreamProperties(const uint8_t* p, size_t size)
{
    if (size < kSpSize)
        return;
    const int stream = Le16(p + kSpFlags) & 0x7F;
    if (stream == 0)
        return;
    if (IsGuid(p + kSpType, kVideoMedia) && !videoStream)
        videoStream = stream;
    else if (IsGuid(p + kSpType, kAudioMedia) && !audioStream)
        audioStream = stream;
    else if (IsGuid(p + kSpType, kBinaryMedia) && !dataStream)
        dataStream = stream;
}

void AsfIndex::ParseExtendedContent(const uint8_t* p, size_t size)
{
    Cursor c(p, size);
    c.Bytes(kObjectHead);
    const uint32_t count = c.Var(2);
    // The descriptor name as ASF stores it: UTF-16LE with a terminating zero.
    constexpr size_t kNameLength = std::char_traits<char>::length(kUserDataName) + 1;
    static constexpr auto kWanted = [] {
        std::array<uint8_t, 2 * kNameLength> wanted{};
        for (size_t i = 0; i + 1 < kNameLength; ++i)
            wanted[2 * i] = uint8_t(kUserDataName[i]);
        return wanted;
    }();
    for (uint32_t i = 0; i < count && c.ok(); ++i) {
        const uint32_t nameLength = c.Var(2);
        const uint8_t* name = c.Bytes(nameLength);
        const uint32_t type = c.Var(2);
        const uint32_t valueLength = c.Var(2);
        const uint8_t* value = c.Bytes(valueLength);
        if (!c.ok())
            return;
        const bool named = nameLength == kWanted.size() && std::memcmp(name, kWanted.data(), nameLength) == 0;
        if (named && type == 1 && userData.empty())
            userData.assign(value, value + valueLength);
    }
}

void AsfIndex::ParsePacket(const uint8_t* p, int64_t packetOffset)
{
    Cursor c(p, packetSize);
    uint32_t flags = c.Byte();
    if (flags & 0x80) {
        // Error correction data: its length is in the low nibble.
        if (flags & 0x60)
            return;
        c.Bytes(flags & 0x0F);
        flags = c.Byte();
    }
    const uint32_t properties = c.Byte();
    uint32_t packetLength = c.Var(flags >> 5);
    c.Var(flags >> 1);                          // sequence
    const uint32_t padding = c.Var(flags >> 3);
    c.Var(3);                                   // send time
    c.Var(2);                                   // duration
    if (!c.ok() || (properties >> 6) != 1)     // stream numbers are one byte
        return;
    if (packetLength == 0 || packetLength > packetSize)
        packetLength = packetSize;
    if (c.pos() > packetLength || padding > packetLength - c.pos())
        return;
    c.Limit(packetLength - padding);

    const bool multiple = flags & 1;
    uint32_t payloads = 1, lengthType = 0;
    if (multiple) {
        const uint32_t b = c.Byte();
        payloads = b & 0x3F;
        lengthType = b >> 6;
    }
    for (uint32_t i = 0; i < payloads && c.ok(); ++i) {
        const uint32_t streamByte = c.Byte();
        const uint32_t objectNumber = c.Var(properties >> 4);
        const uint32_t offset = c.Var(properties >> 2);
        const uint32_t replicatedLength = c.Var(properties);
        const uint8_t* replicated = c.Bytes(replicatedLength);
        const uint32_t length = multiple ? c.Var(lengthType) : uint32_t(c.size() - std::min(c.size(), c.pos()));
        const size_t dataAt = c.pos();
        const uint8_t* data = c.Bytes(length);
        if (!c.ok())
            return;
        const int stream = int(streamByte & 0x7F);
        const bool key = streamByte & 0x80;
        if (replicatedLength >= 8)
            AddPayload(stream, key, objectNumber, offset, Le32(replicated), Le32(replicated + 4),
                       packetOffset + int64_t(dataAt), length);
        else if (replicatedLength == 1)
            AddCompressed(stream, key, offset, replicated[0], data, length, packetOffset + int64_t(dataAt));
    }
}

void AsfIndex::AddPayload(int stream, bool key, uint32_t objectNumber, uint32_t offsetInObject,
                          uint32_t objectSize, uint64_t timeMs, int64_t dataOffset, uint32_t length)
{
    uint8_t& slot = assemblyOf_[stream];
    if (slot == 0) {
        // Most files have three streams: room for them and one more at once.
        if (assemblies_.empty())
            assemblies_.reserve(4);
        assemblies_.emplace_back();
        slot = uint8_t(assemblies_.size());
    }
    Assembly& a = assemblies_[slot - 1];
    if (offsetInObject == 0) {
        a = Assembly{};
        if (objectSize == 0 || objectSize > ASF_MAX_OBJECT_BYTES)
            return;
        a.open = true;
        a.objectNumber = objectNumber;
        a.object.stream = stream;
        a.object.key = key;
        a.object.size = objectSize;
        a.object.timeMs = timeMs;
        a.object.begun = dataOffset;
    } else if (!a.open || a.objectNumber != objectNumber || a.filled != offsetInObject ||
               a.object.size != objectSize) {
        // A fragment that does not continue the object: the object is lost.
        a.open = false;
        return;
    }
    if (length > a.object.size - a.filled) {
        a.open = false;
        return;
    }
    if (length && keepFragments_)
        a.object.fragments.push_back({dataOffset, length});
    a.filled += length;
    if (a.filled == a.object.size) {
        objects_.push_back(std::move(a.object));
        a = Assembly{};
    }
}

void AsfIndex::AddCompressed(int stream, bool key, uint64_t timeMs, uint8_t delta, const uint8_t* data,
                             uint32_t length, int64_t dataOffset)
{
    // Sub-payloads: a length byte, then that many bytes, each a whole object.
    uint32_t at = 0;
    for (int n = 0; at < length; ++n) {
        const uint32_t size = data[at];
        if (size == 0 || size > length - at - 1)
            return;
        AsfObject o;
        o.stream = stream;
        o.key = key;
        o.size = size;
        o.timeMs = timeMs + uint64_t(n) * delta;
        o.begun = dataOffset + at + 1;
        if (keepFragments_)
            o.fragments.push_back({dataOffset + at + 1, size});
        objects_.push_back(std::move(o));
        at += 1 + size;
    }
}
