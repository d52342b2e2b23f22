#include "CobaltFile.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <new>
#include "RegularFile.h"

namespace {

// Chunk header layout (offsets from the chunk start).
constexpr int kChunkDataLength = 8;
constexpr int kChunkTime = 16;
constexpr int kChunkVehicle = 24;          // 32 bytes: sensor, inputs, ignition, ...
constexpr int kKeyGps = 56;                // 24 bytes, key frames only
constexpr int kKeyDateTime = 80;
constexpr int kPredictedDateTime = 56;
constexpr int kAudioLength = 4;
constexpr int kUnit = 8;
constexpr int kBackWindow = 88;            // the backward search steps by eleven units

enum class Tag { Other, Key, Predicted, Audio };

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

// The low four bits of the tag's first byte are free; the rest chooses the kind.
Tag ClassifyUnit(const uint8_t* unit)
{
    if ((unit[0] & 0xF0) != 0x30)
        return Tag::Other;
    bool video = unit[2] == 'd' && unit[3] == 'c';
    bool h264 = std::memcmp(unit + 4, "H264", 4) == 0;
    if (unit[1] == '0' && video && h264)
        return Tag::Key;
    if (unit[1] == '1' && video && h264)
        return Tag::Predicted;
    if (unit[1] == '3' && unit[2] == 'w' && unit[3] == 'b')
        return Tag::Audio;
    return Tag::Other;
}

int64_t Tell(CBF_FILE* f) { return f->position; }

bool SeekTo(CBF_FILE* f, int64_t offset)
{
    if (offset < 0)
        return false;
    f->position = offset;
    return true;
}

bool SeekToEnd(CBF_FILE* f)
{
    // The size now: a recorder may still be writing the file.
    struct stat st {};
    return fstat(f->fd, &st) == 0 && SeekTo(f, int64_t(st.st_size));
}

// As fread: a short read (at the end of the file) moves past what it read and fails.
bool ReadExact(CBF_FILE* f, void* dst, size_t n)
{
    auto* out = static_cast<uint8_t*>(dst);
    while (n > 0) {
        const int64_t end = f->blockStart + int64_t(f->blockLength);
        if (f->position < f->blockStart || f->position >= end) {
            const int64_t start = f->position - f->position % int64_t(CBF_READ_BLOCK_SIZE);
            const ssize_t got = pread(f->fd, f->block.get(), CBF_READ_BLOCK_SIZE, off_t(start));
            f->blockStart = start;
            f->blockLength = got > 0 ? size_t(got) : 0;
            if (f->position >= start + int64_t(f->blockLength))
                return false;
        }
        const size_t at = size_t(f->position - f->blockStart);
        const size_t take = std::min(n, f->blockLength - at);
        std::memcpy(out, f->block.get() + at, take);
        out += take;
        n -= take;
        f->position += int64_t(take);
    }
    return true;
}

void AlignUp(CBF_FILE* f)
{
    int64_t pos = Tell(f);
    if (pos >= 0 && pos % kUnit != 0)
        SeekTo(f, pos + (kUnit - pos % kUnit));
}

bool Usable(CBF_FILE* f) { return f && f->fd >= 0; }

enum class ChunkRead { Done, Skip };

// Reads the rest of the video chunk whose tag unit was just read (the stream
// stands right after it). Skip: the header or data came short, scan on.
ChunkRead ReadVideoChunk(CBF_FILE* f, bool key, const uint8_t* unit, CBF_FRAME* frame, CBF_FRAME* side)
{
    const int headerSize = key ? CBF_KEY_HEADER_SIZE : CBF_PREDICTED_HEADER_SIZE;
    std::memcpy(f->chunkHeader, unit, kUnit);
    if (!ReadExact(f, f->chunkHeader + kUnit, headerSize - kUnit))
        return ChunkRead::Skip;
    const uint8_t* h = f->chunkHeader;
    std::memcpy(f->sideBlock + CBF_SIDE_SENSOR, h + kChunkVehicle, 32);
    if (key)
        std::memcpy(f->sideBlock + CBF_SIDE_GPS, h + kKeyGps, 24);
    std::memcpy(f->sideBlock + CBF_SIDE_DATE_TIME, h + (key ? kKeyDateTime : kPredictedDateTime), 8);
    const int64_t time = static_cast<int64_t>(Le64(h + kChunkTime));
    side->type = CBF_TYPE_SIDE;
    side->data = f->sideBlock;
    side->length = CBF_SIDE_BLOCK_SIZE;
    side->time = time;

    const uint32_t dataLength = Le32(h + kChunkDataLength);
    if (dataLength == 0) {
        frame->type = CBF_TYPE_NONE;
        frame->data = nullptr;
        frame->length = 0;
        frame->time = time;
        return ChunkRead::Done;
    }
    // A frame longer than the buffer is cut; the scan passes over the rest.
    const uint32_t n = dataLength < CBF_FRAME_BUFFER_SIZE ? dataLength : CBF_FRAME_BUFFER_SIZE;
    if (!ReadExact(f, f->frameBuffer.get(), n))
        return ChunkRead::Skip;
    frame->type = key ? CBF_TYPE_KEY : CBF_TYPE_PREDICTED;
    frame->data = f->frameBuffer.get();
    frame->length = n;
    frame->time = time;
    return ChunkRead::Done;
}

// Forward scan from the next unit boundary. keyOnly passes over every chunk but
// key frames, one unit at a time.
int ScanForward(CBF_FILE* f, bool keyOnly, CBF_FRAME* frame, CBF_FRAME* side)
{
    AlignUp(f);
    uint8_t unit[kUnit];
    for (;;) {
        const int64_t at = Tell(f);
        if (at < 0 || !ReadExact(f, unit, kUnit))
            return -1;
        const Tag tag = ClassifyUnit(unit);
        if (tag == Tag::Key || (!keyOnly && tag == Tag::Predicted)) {
            if (ReadVideoChunk(f, tag == Tag::Key, unit, frame, side) == ChunkRead::Done)
                return 0;
            continue;
        }
        if (keyOnly || tag != Tag::Audio)
            continue;
        const uint16_t length = Le16(unit + kAudioLength);
        side->type = CBF_TYPE_NONE;
        if (length == 0) {
            frame->type = CBF_TYPE_NONE;
            frame->data = nullptr;
            frame->length = 0;
            return 0;
        }
        if (!ReadExact(f, f->frameBuffer.get(), length))
            continue;
        frame->type = CBF_TYPE_AUDIO;
        frame->data = f->frameBuffer.get();
        frame->length = length;
        return 0;
    }
}

// Backward search in windows of eleven units for the nearest chunk of the
// wanted kind that starts before the current position. On success the stream
// stands at that chunk's start (also for an empty one, so that a second call
// always finds an earlier chunk). chunkStart receives the start.
int ScanBackward(CBF_FILE* f, bool anyVideo, CBF_FRAME* frame, CBF_FRAME* side, int64_t* chunkStart)
{
    int64_t pos = Tell(f);
    if (pos < 0)
        return -1;
    int64_t end = pos - pos % kUnit;
    int64_t start = end - kBackWindow;
    if (start <= 0 || !SeekTo(f, start))
        return -1;
    uint8_t unit[kUnit];
    for (;;) {
        int64_t at = Tell(f);
        if (at < 0)
            return -1;
        if (at >= end) {
            end = start;
            start -= kBackWindow;
            if (start <= 0 || !SeekTo(f, start))
                return -1;
            continue;
        }
        if (!ReadExact(f, unit, kUnit))
            return -1;
        const Tag tag = ClassifyUnit(unit);
        if (tag != Tag::Key && !(anyVideo && tag == Tag::Predicted))
            continue;
        if (ReadVideoChunk(f, tag == Tag::Key, unit, frame, side) == ChunkRead::Skip) {
            // Scan on after the tag; a short read leaves the stream past the window.
            if (Tell(f) < end)
                SeekTo(f, at + kUnit);
            continue;
        }
        if (chunkStart)
            *chunkStart = at;
        return SeekTo(f, at) ? 0 : -1;
    }
}

}  // namespace

int CBF_Open(CBF_FILE** out, const char* path)
{
    if (!out || !path)
        return -1;
    CBF_FILE* f = new (std::nothrow) CBF_FILE;
    if (!f)
        return -1;
    f->frameBuffer.reset(new (std::nothrow) uint8_t[CBF_FRAME_BUFFER_SIZE]);
    f->block.reset(new (std::nothrow) uint8_t[CBF_READ_BLOCK_SIZE]);
    f->fd = f->frameBuffer && f->block ? OpenRegularFile(path, O_RDONLY) : -1;
    if (f->fd < 0) {
        delete f;
        return -1;
    }
    *out = f;
    return 0;
}

int CBF_Close(CBF_FILE* file)
{
    if (!file)
        return -1;
    if (file->fd >= 0)
        close(file->fd);
    delete file;
    return 0;
}

int CBF_SeekData(CBF_FILE* file)
{
    if (!Usable(file))
        return -1;
    std::lock_guard<std::mutex> guard(file->mutex);
    return SeekTo(file, CBF_HEADER_SIZE) ? 0 : -1;
}

int CBF_SeekEnd(CBF_FILE* file)
{
    if (!Usable(file))
        return -1;
    std::lock_guard<std::mutex> guard(file->mutex);
    return SeekToEnd(file) ? 0 : -1;
}

int CBF_ReadFrame(CBF_FILE* file, CBF_FRAME* frame, CBF_FRAME* side)
{
    if (!Usable(file) || !frame || !side)
        return -1;
    std::lock_guard<std::mutex> guard(file->mutex);
    return ScanForward(file, false, frame, side);
}

int CBF_ReadNextIFrame(CBF_FILE* file, CBF_FRAME* frame, CBF_FRAME* side)
{
    if (!Usable(file) || !frame || !side)
        return -1;
    std::lock_guard<std::mutex> guard(file->mutex);
    return ScanForward(file, true, frame, side);
}

int CBF_ReadPrevIFrame(CBF_FILE* file, CBF_FRAME* frame, CBF_FRAME* side)
{
    if (!Usable(file) || !frame || !side)
        return -1;
    std::lock_guard<std::mutex> guard(file->mutex);
    return ScanBackward(file, false, frame, side, nullptr);
}

int CBF_ReadHeader(CBF_FILE* file, CBF_TEXTS* texts, CBF_HEADINFO* info)
{
    if (!Usable(file))
        return -1;
    {
        std::lock_guard<std::mutex> guard(file->mutex);
        std::memset(file->header, 0, sizeof(file->header));
        if (!SeekTo(file, 0) || !ReadExact(file, file->header, CBF_HEADER_SIZE) ||
            Le32(file->header) != CBF_MAGIC)
            return -1;
    }
    CBF_FRAME frame{}, side{};
    file->firstKeyTime = 0;
    file->lastKeyTime = 0;
    file->lastKeyOffset = 0;
    if (CBF_SeekData(file) == 0 && CBF_ReadNextIFrame(file, &frame, &side) == 0 &&
        frame.type == CBF_TYPE_KEY)
        file->firstKeyTime = frame.time;
    {
        std::lock_guard<std::mutex> guard(file->mutex);
        file->fileSize = SeekToEnd(file) ? Tell(file) : 0;
        if (file->fileSize < 0)
            file->fileSize = 0;
    }
    frame = {};
    side = {};
    if (CBF_ReadPrevIFrame(file, &frame, &side) == 0 && frame.type == CBF_TYPE_KEY) {
        file->lastKeyTime = frame.time;
        std::lock_guard<std::mutex> guard(file->mutex);
        file->lastKeyOffset = Tell(file);
    }
    file->duration = file->lastKeyTime - file->firstKeyTime;

    const uint8_t* h = file->header;
    if (texts) {
        std::memset(texts, 0, sizeof(*texts));
        std::memcpy(texts->text125, h + 125, 17);
        std::memcpy(texts->text142, h + 142, 17);
        std::memcpy(texts->text108, h + 108, 17);
        texts->byte159 = h[159];
        std::memcpy(texts->text160, h + 160, 5);
        std::memcpy(texts->text165, h + 165, 9);
    }
    if (info) {
        std::memset(info, 0, sizeof(*info));
        std::memcpy(info->times, h + 45, 9);
        info->firstKeyTime = file->firstKeyTime;
        info->lastKeyTime = file->lastKeyTime;
        info->kind = h[54];
        info->extra[0] = h[55];
        info->extra[1] = h[56];
        info->extra[2] = h[84];
        info->extra[3] = h[85];
        info->extra[4] = h[86];
        std::memcpy(info->block88, h + 88, 20);
    }
    return 0;
}

int CBF_SeekTime(CBF_FILE* file, uint64_t t)
{
    if (!Usable(file))
        return -1;
    const uint64_t first = static_cast<uint64_t>(file->firstKeyTime);
    const uint64_t last = static_cast<uint64_t>(file->lastKeyTime);
    const uint64_t duration = static_cast<uint64_t>(file->duration);
    if (duration == 0 || t < first || t > last)
        return -1;
    // The estimate lies at the end of the file for the last key frame's time;
    // its chunk start is known from the header read.
    if (t == last && file->lastKeyOffset > 0) {
        std::lock_guard<std::mutex> guard(file->mutex);
        return SeekTo(file, file->lastKeyOffset) ? 0 : -1;
    }
    const uint64_t size = static_cast<uint64_t>(file->fileSize);
    uint64_t estimate = static_cast<uint64_t>(static_cast<unsigned __int128>(t - first) * size / duration);
    estimate = (estimate + kUnit - 1) / kUnit * kUnit;

    CBF_FRAME frame{}, side{};
    uint8_t unit[kUnit];
    bool backward = false;
    {
        std::lock_guard<std::mutex> guard(file->mutex);
        if (!SeekTo(file, static_cast<int64_t>(estimate)))
            return -1;
        bool decided = false;
        while (!decided) {
            const int64_t at = Tell(file);
            if (at < 0)
                return -1;
            if (!ReadExact(file, unit, kUnit)) {
                // No video chunk after the estimate: take the earlier key frames.
                backward = true;
                break;
            }
            const Tag tag = ClassifyUnit(unit);
            if (tag != Tag::Key && tag != Tag::Predicted)
                continue;
            const int headerSize = tag == Tag::Key ? CBF_KEY_HEADER_SIZE : CBF_PREDICTED_HEADER_SIZE;
            if (!SeekTo(file, at) || !ReadExact(file, file->chunkHeader, headerSize)) {
                SeekTo(file, at + kUnit);
                continue;
            }
            decided = true;
            backward = t <= Le64(file->chunkHeader + kChunkTime);
            if (!backward)
                SeekTo(file, at + kUnit);
        }
        while (!backward) {
            const int64_t at = Tell(file);
            if (at < 0 || !ReadExact(file, unit, kUnit))
                return -1;
            if (ClassifyUnit(unit) != Tag::Key)
                continue;
            if (!SeekTo(file, at) || !ReadExact(file, file->chunkHeader, CBF_KEY_HEADER_SIZE)) {
                SeekTo(file, at + kUnit);
                continue;
            }
            if (t < Le64(file->chunkHeader + kChunkTime))
                return SeekTo(file, at) ? 0 : -1;
            SeekTo(file, at + kUnit);
        }
        SeekTo(file, static_cast<int64_t>(estimate));
    }
    for (;;) {
        frame = {};
        side = {};
        if (CBF_ReadPrevIFrame(file, &frame, &side) != 0)
            return -1;
        if (static_cast<uint64_t>(side.time) < t)
            return 0;
    }
}

int CBF_ReadEndTime(CBF_FILE* file, uint8_t dateTime[8])
{
    if (!Usable(file) || !dateTime)
        return -1;
    std::lock_guard<std::mutex> guard(file->mutex);
    if (!SeekToEnd(file))
        return -1;
    CBF_FRAME frame{}, side{};
    if (ScanBackward(file, true, &frame, &side, nullptr) != 0)
        return -1;
    std::memcpy(dateTime, file->sideBlock + CBF_SIDE_DATE_TIME, 8);
    return 0;
}
