#include "CobaltFile.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <new>
#include "KeyFrameSeek.h"
#include "LearnedSpans.h"
#include "RegularFile.h"
#include "PictureTimes.h"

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
    if (fstat(f->fd, &st) != 0)
        return false;
    f->sizeSeen = int64_t(st.st_size);
    return SeekTo(f, f->sizeSeen);
}

void NoteReach(CBF_FILE* f, int64_t from, int64_t to)
{
    f->reachFrom = std::min(f->reachFrom, from);
    f->reachTo = std::max(f->reachTo, to);
}

// The most the search reads on by in one call: the blocks hold the head's
// pages beside the tail's.
constexpr int64_t kMostReadOn = int64_t(CFileBlocks::kBlocksHeld / 2 * CFileBlocks::kPageSize);

// A step of the search past the head it read ahead, or in front of the
// tail, reads on in one call as far again as that end reached (a
// recording's pictures there a little larger than the last file's), not a
// page a call.
void ReadOn(CBF_FILE* f, int64_t from, int64_t to)
{
    if (f->headReadTo >= 0 && to > f->headReadTo && from < 2 * f->headReadTo) {
        const int64_t more = std::min(kMostReadOn, std::max(f->headReadTo, to - f->headReadTo));
        f->blocks.Prefetch(f->headReadTo, size_t(more));
        f->headReadTo += more;
    }
    const int64_t tail = f->sizeSeen - f->tailReadFrom;
    if (f->tailReadFrom > 0 && from < f->tailReadFrom && from >= f->tailReadFrom - tail) {
        const int64_t back = std::max<int64_t>(0, f->tailReadFrom - std::min(kMostReadOn, tail));
        f->blocks.Prefetch(back, size_t(f->tailReadFrom - back));
        f->tailReadFrom = back;
    }
}

// As fread: a short read (at the end of the file) moves past what it read and fails.
bool ReadExact(CBF_FILE* f, void* dst, size_t n)
{
    NoteReach(f, f->position, f->position + int64_t(n));
    ReadOn(f, f->position, f->position + int64_t(n));
    const size_t got = f->blocks.ReadAt(f->position, static_cast<uint8_t*>(dst), n);
    f->position += int64_t(got);
    return got == n;
}

// The buffer of a frame's bytes, made when the first is read (the search of
// a card reads none); null when there is no memory for it.
uint8_t* FrameBuffer(CBF_FILE* f)
{
    if (!f->frameBuffer)
        f->frameBuffer.reset(new (std::nothrow) uint8_t[CBF_FRAME_BUFFER_SIZE]);
    return f->frameBuffer.get();
}

bool IsZeroUnit(const uint8_t* unit)
{
    static const uint8_t kZeros[8] = {};
    return std::memcmp(unit, kZeros, sizeof(kZeros)) == 0;
}

void AlignUp(CBF_FILE* f)
{
    int64_t pos = Tell(f);
    if (pos >= 0 && pos % kUnit != 0)
        SeekTo(f, pos + (kUnit - pos % kUnit));
}

bool Usable(CBF_FILE* f) { return f && f->fd >= 0; }

int64_t AlignedUp(int64_t offset) { return (offset + kUnit - 1) / kUnit * kUnit; }

// A tag's three kind bytes, whatever its second word: the start of a chunk.
bool LooksLikeTag(const uint8_t* unit)
{
    if ((unit[0] & 0xF0) != 0x30)
        return false;
    return (unit[2] == 'd' && unit[3] == 'c' && (unit[1] == '0' || unit[1] == '1')) ||
           (unit[1] == '3' && unit[2] == 'w' && unit[3] == 'b');
}

// The file's size, at least `atLeast` when it has grown that far: asked of the
// system only when the size last seen falls short (a recorder may still be
// writing the file), so that the chunk checks cost no system call each.
int64_t FileSize(CBF_FILE* f, int64_t atLeast)
{
    if (f->sizeSeen < atLeast) {
        struct stat st{};
        f->sizeSeen = fstat(f->fd, &st) == 0 ? int64_t(st.st_size) : 0;
    }
    return f->sizeSeen;
}

// Whether a chunk's data (length bytes at offset) holds another chunk's tag
// at a unit boundary: then its length word is damaged and took in the chunks
// after it. Read a piece at a time, up to the first such tag. The stream is
// left anywhere.
bool DataTakesInAChunk(CBF_FILE* f, int64_t offset, uint32_t length)
{
    constexpr size_t kPiece = 4096;
    uint8_t piece[kPiece];
    for (uint32_t done = 0; done + kUnit <= length;) {
        const size_t want = std::min<size_t>(kPiece, (length - done) / kUnit * kUnit);
        if (!SeekTo(f, offset + done) || !ReadExact(f, piece, want))
            return false;
        for (size_t p = 0; p < want; p += kUnit)
            if (ClassifyUnit(piece + p) != Tag::Other)
                return true;
        done += uint32_t(want);
    }
    return false;
}

// Whether a chunk may end at `next` (8-aligned): there the file ends, the
// next chunk's tag stands, or space the recorder has not written yet (zeros).
// Anything else, or an end past the file's, says its length word is damaged.
// The stream is left anywhere.
bool ChunkEndFits(CBF_FILE* f, int64_t next)
{
    const int64_t size = FileSize(f, next + kUnit);
    if (size - next < kUnit)
        return next <= size;
    uint8_t unit[kUnit];
    if (!SeekTo(f, next) || !ReadExact(f, unit, kUnit))
        return false;
    return LooksLikeTag(unit) || IsZeroUnit(unit);
}

// Whether the file bears out a chunk whose data (length bytes) start at
// offset: the data lie in the file, and either what follows the chunk is
// another chunk (or the file's end, or unwritten space) or the data take in
// no other chunk. The stream is left anywhere.
bool ChunkFits(CBF_FILE* f, int64_t offset, uint32_t length)
{
    if (offset + int64_t(length) > FileSize(f, offset + int64_t(length)))
        return false;
    return ChunkEndFits(f, AlignedUp(offset + int64_t(length))) || !DataTakesInAChunk(f, offset, length);
}

enum class ChunkRead { Done, Skip };

// Reads the rest of the video chunk whose tag unit was just read (the stream
// stands right after it). Skip: the chunk cannot be taken (cut short, or its
// length word is damaged), the scan goes on behind its tag. Done: the stream
// stands at the chunk's end (or, for an empty one, behind its header).
// Without withData the frame's bytes are not read (its time is all that is
// wanted): its data pointer stays null.
ChunkRead ReadVideoChunk(CBF_FILE* f, bool key, const uint8_t* unit, CBF_FRAME* frame, CBF_FRAME* side,
                         bool withData = true)
{
    const int headerSize = key ? CBF_KEY_HEADER_SIZE : CBF_PREDICTED_HEADER_SIZE;
    const int64_t at = Tell(f) - kUnit;
    std::memcpy(f->chunkHeader, unit, kUnit);
    if (at < 0 || !ReadExact(f, f->chunkHeader + kUnit, headerSize - kUnit))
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
    // A frame longer than the buffer is cut, and the rest of it passed over.
    const uint32_t n = dataLength < CBF_FRAME_BUFFER_SIZE ? dataLength : CBF_FRAME_BUFFER_SIZE;
    if (!ChunkFits(f, at + headerSize, dataLength) || !SeekTo(f, at + headerSize) ||
        (withData && (!FrameBuffer(f) || !ReadExact(f, f->frameBuffer.get(), n))) ||
        !SeekTo(f, AlignedUp(at + headerSize + int64_t(dataLength))))
        return ChunkRead::Skip;
    frame->type = key ? CBF_TYPE_KEY : CBF_TYPE_PREDICTED;
    frame->data = withData ? f->frameBuffer.get() : nullptr;
    frame->length = n;
    frame->time = time;
    return ChunkRead::Done;
}

// Forward scan from the next unit boundary. keyOnly passes over every chunk but
// key frames, one unit at a time; without withData pictures come without their bytes.
int ScanForward(CBF_FILE* f, bool keyOnly, CBF_FRAME* frame, CBF_FRAME* side, int64_t* chunkStart = nullptr,
                bool withData = true)
{
    AlignUp(f);
    uint8_t unit[kUnit];
    for (;;) {
        const int64_t at = Tell(f);
        if (at < 0 || !ReadExact(f, unit, kUnit))
            return -1;
        // A hole of a sparse file holds no chunk: the scan goes on where data lie again.
        if (IsZeroUnit(unit)) {
            const int64_t data = f->blocks.DataFrom(at + kUnit);
            if (data > at + kUnit)
                SeekTo(f, data / kUnit * kUnit);
            continue;
        }
        const Tag tag = ClassifyUnit(unit);
        if (tag == Tag::Key || (!keyOnly && tag == Tag::Predicted)) {
            if (ReadVideoChunk(f, tag == Tag::Key, unit, frame, side, withData) == ChunkRead::Done) {
                f->chunkStart = at;
                if (chunkStart)
                    *chunkStart = at;
                return 0;
            }
            SeekTo(f, at + kUnit);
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
        if (!ChunkFits(f, at + kUnit, length) || !SeekTo(f, at + kUnit + (withData ? 0 : length)) ||
            (withData && (!FrameBuffer(f) || !ReadExact(f, f->frameBuffer.get(), length)))) {
            SeekTo(f, at + kUnit);
            continue;
        }
        frame->type = CBF_TYPE_AUDIO;
        frame->data = withData ? f->frameBuffer.get() : nullptr;
        frame->length = length;
        return 0;
    }
}

// The start of the last unit before `end` (a unit boundary) whose second half
// reads "H264", as every video chunk's tag does: the bytes between are looked
// at in place, a block at a time, and the holes of a sparse file not read at
// all. A unit the block cannot show whole counts as one. -1 when none lies
// before end.
int64_t LastVideoTagBefore(CBF_FILE* f, int64_t end)
{
    static const uint8_t kCodec[4] = {'H', '2', '6', '4'};
    while (end > 0) {
        const int64_t data = f->blocks.DataBefore(end);
        if (data < end) {
            end = data;
            continue;
        }
        int64_t blockStart = 0;
        size_t count = 0;
        ReadOn(f, end - 1, end);
        const uint8_t* bytes = f->blocks.BlockAt(end - 1, &blockStart, &count);
        if (!bytes)
            return end - kUnit;     // the unit scan below finds out
        const int64_t scanEnd = std::min<int64_t>(end, blockStart + int64_t(count));
        for (size_t n = size_t(scanEnd - blockStart); n > 0;) {
            const void* hit = memrchr(bytes, kCodec[0], n);
            if (!hit)
                break;
            n = size_t(static_cast<const uint8_t*>(hit) - bytes);
            const int64_t unit = blockStart + int64_t(n) - kUnit / 2;
            if (unit % kUnit != 0 || unit + kUnit > end)
                continue;
            if (n + sizeof(kCodec) > count || std::memcmp(bytes + n, kCodec, sizeof(kCodec)) == 0) {
                NoteReach(f, std::max<int64_t>(0, unit), scanEnd);
                return unit;
            }
        }
        NoteReach(f, blockStart, scanEnd);
        end = blockStart;
    }
    return -1;
}

// Backward search in windows of eleven units for the nearest chunk of the
// wanted kind that starts before the current position. On success the stream
// stands at that chunk's start (also for an empty one, so that a second call
// always finds an earlier chunk). chunkStart receives the start. Windows that
// hold no video tag are passed at once.
int ScanBackward(CBF_FILE* f, bool anyVideo, CBF_FRAME* frame, CBF_FRAME* side, int64_t* chunkStart,
                 bool withData = true)
{
    int64_t pos = Tell(f);
    if (pos < 0)
        return -1;
    int64_t end = pos - pos % kUnit;
    int64_t start = 0;
    // On to the window, of those ending kBackWindow apart, that holds the
    // last video tag before end.
    const auto nextWindow = [&] {
        const int64_t tag = LastVideoTagBefore(f, end);
        if (tag < 0)
            return false;
        end -= (end - 1 - tag) / kBackWindow * kBackWindow;
        start = end - kBackWindow;
        return start > 0 && SeekTo(f, start);
    };
    if (!nextWindow())
        return -1;
    uint8_t unit[kUnit];
    for (;;) {
        int64_t at = Tell(f);
        if (at < 0)
            return -1;
        if (at >= end) {
            end = start;
            if (!nextWindow())
                return -1;
            continue;
        }
        if (!ReadExact(f, unit, kUnit))
            return -1;
        const Tag tag = ClassifyUnit(unit);
        if (tag != Tag::Key && !(anyVideo && tag == Tag::Predicted))
            continue;
        if (ReadVideoChunk(f, tag == Tag::Key, unit, frame, side, withData) == ChunkRead::Skip) {
            SeekTo(f, at + kUnit);
            continue;
        }
        if (chunkStart)
            *chunkStart = at;
        return SeekTo(f, at) ? 0 : -1;
    }
}

// The times of up to `count` pictures before `from` (chunk starts), nearest
// first, with their chunk starts.
size_t PicturesBefore(CBF_FILE* f, int64_t from, int64_t* times, int64_t* starts, size_t count)
{
    CBF_FRAME frame{}, side{};
    size_t n = 0;
    for (int64_t at = from; n < count && SeekTo(f, at) && ScanBackward(f, true, &frame, &side, &at, false) == 0;
         ++n) {
        times[n] = frame.time;
        starts[n] = at;
    }
    return n;
}

// The last chunk before `from` of the wanted kind (key frames, or every
// picture) whose time the pictures in front of it bear out: a damaged time
// stamp is passed over. The stream stands at the chunk's start.
int FindLastCredible(CBF_FILE* f, int64_t from, bool anyVideo, CBF_FRAME* frame, int64_t* at)
{
    int64_t times[kEndPicturesWeighed], starts[kEndPicturesWeighed];
    if (anyVideo) {
        // The last few pictures first (the search of every file reads its
        // header): more, one at a time, only while they do not settle the end.
        size_t n = PicturesBefore(f, from, times, starts, kEndPicturesInLine);
        if (n == 0)
            return -1;
        while (n < kEndPicturesWeighed && !EndPicturesSettled(times, n, true) &&
               PicturesBefore(f, starts[n - 1], times + n, starts + n, 1) == 1)
            ++n;
        *at = starts[LastCrediblePicture(times, n)];
    } else {
        // The key frames from the last on, each weighed by the pictures in
        // front of it (the first with none in front of it only when it is
        // the only one); none borne out: the last.
        CBF_FRAME side{};
        int64_t candidate = from, last = -1;
        for (size_t tries = 0; tries < kPicturesWeighed; ++tries) {
            if (!SeekTo(f, candidate) || ScanBackward(f, false, frame, &side, &candidate, false) != 0)
                break;
            if (last < 0)
                last = candidate;
            const size_t n = PicturesBefore(f, candidate, times, starts, kPicturesWeighed);
            if (n > 0 ? PicturesBearOut(frame->time, times, n, true) : tries == 0) {
                last = candidate;
                break;
            }
        }
        if (last < 0)
            return -1;
        *at = last;
    }
    CBF_FRAME side{};
    return SeekTo(f, *at) && ScanForward(f, !anyVideo, frame, &side, nullptr, false) == 0 && SeekTo(f, *at) ? 0 : -1;
}

// The start from the first key frame, just read at `at` (the stream stands
// behind it): the first of the pictures from it on whose time those behind
// it bear out; its time and chunk start.
void FindCredibleStart(CBF_FILE* f, const CBF_FRAME& key, int64_t at)
{
    int64_t times[kEndPicturesWeighed], starts[kEndPicturesWeighed];
    size_t n = 0;
    times[n] = key.time;
    starts[n++] = at;
    CBF_FRAME frame{}, side{};
    // The pictures behind the key frame only until they settle the start
    // (the search of every file reads its header).
    while (n < kEndPicturesWeighed && ScanForward(f, false, &frame, &side, &starts[n], false) == 0) {
        if (side.type != CBF_TYPE_SIDE)
            continue;
        times[n++] = frame.time;
        if (EndPicturesSettled(times, n))
            break;
    }
    const size_t start = FirstCrediblePicture(times, n);
    f->firstKeyTime = CredibleStartTime(times, n, start);
    f->startOffset = starts[start];
}

// A key frame a seek may land on: its chunk's start and end, and its own time.
struct CobaltKey {
    int64_t at = 0;
    int64_t end = 0;
    int64_t time = 0;
};

// The first key frame with a picture whose chunk starts at or after `from`.
bool KeyFrameFrom(CBF_FILE* f, int64_t from, CobaltKey& out)
{
    CBF_FRAME frame{}, side{};
    if (!SeekTo(f, from))
        return false;
    for (int64_t at = 0; ScanForward(f, true, &frame, &side, &at, false) == 0;) {
        if (frame.type == CBF_TYPE_KEY) {
            out = {at, Tell(f), frame.time};
            return true;
        }
    }
    return false;
}

// The last key frame with a picture whose chunk starts before `before`.
bool KeyFrameBefore(CBF_FILE* f, int64_t before, CobaltKey& out)
{
    CBF_FRAME frame{}, side{};
    for (int64_t at = 0; SeekTo(f, before) && ScanBackward(f, false, &frame, &side, &at, false) == 0; before = at) {
        if (frame.type == CBF_TYPE_KEY)
            return KeyFrameFrom(f, at, out);
    }
    return false;
}

// Whether the pictures on either side of the key frame bear its own time
// out (KeyTimeInLine); those in front are read only where those behind do not.
bool KeyTimeInLineAt(CBF_FILE* f, const CobaltKey& key)
{
    int64_t behind[kPicturesWeighed], inFront[kPicturesWeighed], starts[kPicturesWeighed];
    size_t n = 0;
    CBF_FRAME frame{}, side{};
    if (SeekTo(f, key.end)) {
        while (n < kPicturesWeighed && ScanForward(f, false, &frame, &side, nullptr, false) == 0)
            if (frame.type == CBF_TYPE_KEY || frame.type == CBF_TYPE_PREDICTED)
                behind[n++] = frame.time;
    }
    if (PicturesBearOut(key.time, behind, n))
        return true;
    return KeyTimeInLine(key.time, behind, n, inFront, PicturesBefore(f, key.at, inFront, starts, kPicturesWeighed));
}

}  // namespace

int CBF_Open(CBF_FILE** out, const char* path, size_t blockSize)
{
    if (!out || !path)
        return -1;
    CBF_FILE* f = new (std::nothrow) CBF_FILE;
    if (!f)
        return -1;
    bool holes = false;
    f->fd = OpenRegularFile(path, O_RDONLY, &f->sizeSeen, &holes);
    if (f->fd < 0) {
        delete f;
        return -1;
    }
    f->blocks.Attach(f->fd, holes ? 1 : 0, blockSize);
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

namespace {

// How far the steps of the last search went at a file's head (bytes from
// its start) and at its tail (bytes in front of its end): a card's
// recordings are much alike, and the next file's first reads reach as far,
// and a sixteenth more (its pictures may be a little larger). The pages are
// read into the file's blocks: no buffers of its own.
enum End : size_t { kHead, kTail };
CLearnedSpans gLearned({{.first = CFileBlocks::kSearchHeadRead, .room = 16, .least = 8192},
                        {.first = CFileBlocks::kSearchTailRead, .room = 16, .least = 8192}},
                       {.kept = 0});
// A gap between head and tail this short is read with them: a call costs
// about as much as copying these bytes.
constexpr int64_t kGapReadAlong = 32768;

// The header and the pictures' times; the last key frame's only with lastKeyFrame.
int ReadHeader(CBF_FILE* file, CBF_TEXTS* texts, CBF_HEADINFO* info, bool lastKeyFrame)
{
    if (!Usable(file))
        return -1;
    // The search reads pages: those its steps take at the file's head, and
    // then at its tail, each in a call (all of a short recording in one), as
    // far as they went in the file searched before.
    const int64_t size = std::max<int64_t>(0, file->sizeSeen);
    const int64_t headRead = gLearned.FirstRead(kHead);
    const int64_t tailRead = gLearned.FirstRead(kTail);
    const bool whole = size <= CFileBlocks::kSearchWholeRead || gLearned.ReadsWhole(kHead, kTail, size, kGapReadAlong);
    if (!lastKeyFrame && size > 0)
        file->blocks.Prefetch(0, size_t(whole ? size : headRead));
    file->headReadTo = !lastKeyFrame && !whole ? headRead : -1;
    file->reachFrom = INT64_MAX;
    file->reachTo = 0;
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
    file->lastVideoTime = 0;
    file->firstKeyOffset = 0;
    file->lastKeyOffset = 0;
    {
        std::lock_guard<std::mutex> guard(file->mutex);
        int64_t at = 0;
        if (SeekTo(file, CBF_HEADER_SIZE) && ScanForward(file, true, &frame, &side, &at, false) == 0 &&
            frame.type == CBF_TYPE_KEY) {
            // A damaged time on the first key frame does not set the start: the
            // key frame still plays, placed by its reader.
            FindCredibleStart(file, frame, at);
            file->firstKeyOffset = at;
        }
    }
    const int64_t headReach = file->reachTo;
    file->headReadTo = -1;
    file->reachFrom = INT64_MAX;
    file->reachTo = 0;
    {
        std::lock_guard<std::mutex> guard(file->mutex);
        // The size the file had at open: the header is read right after it.
        file->fileSize = std::max<int64_t>(0, file->sizeSeen);
        int64_t at = 0;
        frame = {};
        if (!lastKeyFrame && !whole && file->fileSize > tailRead) {
            file->blocks.Prefetch(file->fileSize - tailRead, size_t(tailRead));
            file->tailReadFrom = file->fileSize - tailRead;
        }
        if (FindLastCredible(file, file->fileSize, true, &frame, &at) == 0) {
            file->lastVideoTime = frame.time;
            if (!lastKeyFrame && file->firstKeyOffset > 0 && file->reachFrom < file->fileSize) {
                gLearned.Learn(kHead, headReach);
                gLearned.Learn(kTail, file->fileSize - file->reachFrom);
            }
        }
        file->tailReadFrom = -1;
        frame = {};
        if (lastKeyFrame && FindLastCredible(file, file->fileSize, false, &frame, &at) == 0 &&
            frame.type == CBF_TYPE_KEY) {
            file->lastKeyTime = frame.time;
            file->lastKeyOffset = at;
        }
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

}  // namespace

int CBF_ReadHeader(CBF_FILE* file, CBF_TEXTS* texts, CBF_HEADINFO* info)
{
    return ReadHeader(file, texts, info, true);
}

int CBF_ReadLength(CBF_FILE* file, CBF_TEXTS* texts, CBF_HEADINFO* info)
{
    return ReadHeader(file, texts, info, false);
}

int CBF_SeekTime(CBF_FILE* file, uint64_t t)
{
    if (!Usable(file))
        return -1;
    const uint64_t first = static_cast<uint64_t>(file->firstKeyTime);
    const uint64_t last = static_cast<uint64_t>(file->lastKeyTime);
    const uint64_t duration = static_cast<uint64_t>(file->duration);
    const uint64_t lastPicture = std::max(last, static_cast<uint64_t>(file->lastVideoTime));
    std::lock_guard<std::mutex> guard(file->mutex);
    // From the last key frame to the last picture the estimate would lie at
    // the end of the file: the last key frame's chunk start is known from the
    // header read. No key frame lies before the first.
    if (t >= last && t <= lastPicture && file->lastKeyOffset > 0)
        return SeekTo(file, file->lastKeyOffset) ? 0 : -1;
    if (t == first && file->firstKeyOffset > 0)
        return SeekTo(file, file->firstKeyOffset) ? 0 : -1;
    if (duration == 0 || t < first || t > last)
        return -1;
    const uint64_t size = static_cast<uint64_t>(file->fileSize);
    uint64_t estimate = static_cast<uint64_t>(static_cast<unsigned __int128>(t - first) * size / duration);
    // The chunks start behind the header.
    estimate = std::max<uint64_t>((estimate + kUnit - 1) / kUnit * kUnit, CBF_HEADER_SIZE);
    CobaltKey key;
    if (!KeyFrameFrom(file, int64_t(estimate), key) && !KeyFrameBefore(file, file->fileSize, key))
        return -1;
    LandOnKeyFrame(
        int64_t(t), key, [&](const CobaltKey& k, CobaltKey& out) { return KeyFrameFrom(file, k.end, out); },
        [&](const CobaltKey& k, CobaltKey& out) { return KeyFrameBefore(file, k.at, out); },
        [&](const CobaltKey& k) {
            return PictureTimeFits(k.time, file->firstKeyTime, int64_t(lastPicture)) && KeyTimeInLineAt(file, k);
        },
        [](const CobaltKey& k) { return k.time; });
    // Before every key frame in line: from the first, whose own time may be damaged.
    if (key.time > int64_t(t) && file->firstKeyOffset > 0)
        key.at = file->firstKeyOffset;
    return SeekTo(file, key.at) ? 0 : -1;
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
