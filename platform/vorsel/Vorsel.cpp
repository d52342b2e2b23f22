#include "Vorsel.h"
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <vector>
#include "AsfIndex.h"
#include "KeyFrameSeek.h"
#include "PictureTimes.h"
#include "RegularFile.h"

struct VorselReader {
    int fd = -1;
    AsfIndex index;
    size_t position = 0;            // next object to hand out
    std::vector<size_t> video;      // the video stream's objects, in file order
    std::vector<size_t> keys;       // which of them are key frames
};

namespace {

// Whether the video stream's key frame video[at] has its own time, and the
// pictures on either side bear it out (KeyTimeInLine): a seek goes by it.
bool KeyInLine(const VorselReader& r, size_t at)
{
    const auto& objects = r.index.Objects();
    const AsfObject& key = objects[r.video[at]];
    if (key.moved)
        return false;
    int64_t behind[kPicturesWeighed], inFront[kPicturesWeighed];
    size_t nb = 0, nf = 0;
    auto us = [&](size_t v) { return int64_t(std::min<uint64_t>(objects[r.video[v]].timeMs, INT64_MAX / 1000)) * 1000; };
    for (size_t v = at + 1; v < r.video.size() && nb < kPicturesWeighed; ++v)
        behind[nb++] = us(v);
    for (size_t v = at; v-- > 0 && nf < kPicturesWeighed;)
        inFront[nf++] = us(v);
    return KeyTimeInLine(us(at), behind, nb, inFront, nf);
}

int Deliver(ASF_READER reader, size_t i, ASF_FRAME* frame)
{
    const AsfObject& o = reader->index.Objects()[i];
    uint8_t* data = static_cast<uint8_t*>(std::malloc(o.size));
    if (!data)
        return -1;
    uint32_t filled = 0;
    for (const AsfFragment& f : o.fragments) {
        uint32_t done = 0;
        while (done < f.length) {
            ssize_t n = pread(reader->fd, data + filled + done, f.length - done, f.offset + done);
            if (n <= 0) {
                std::free(data);
                return -1;
            }
            done += uint32_t(n);
        }
        filled += f.length;
    }
    frame->time = o.timeMs;
    frame->data = data;
    frame->length = o.size;
    frame->stream = o.stream;
    frame->keyFrame = o.key ? 1 : 0;
    reader->position = i + 1;
    return 0;
}

// A reader of the file at path, its index built by build(index, fd, size).
template <typename BuildIndex>
int CreateReader(ASF_READER* reader, const char* path, BuildIndex&& build)
{
    if (!reader || !path)
        return -1;
    *reader = nullptr;
    int64_t size = 0;
    int fd = OpenRegularFile(path, O_RDONLY, &size);
    if (fd < 0)
        return -1;
    VorselReader* r = new (std::nothrow) VorselReader;
    if (!r || !build(r->index, fd, size)) {
        delete r;
        close(fd);
        return -1;
    }
    r->fd = fd;
    const auto& objects = r->index.Objects();
    for (size_t i = 0; i < objects.size(); ++i) {
        if (objects[i].stream != r->index.videoStream || r->index.videoStream == 0)
            continue;
        if (objects[i].key)
            r->keys.push_back(r->video.size());
        r->video.push_back(i);
    }
    *reader = r;
    return 0;
}

}  // namespace

int ASF_CreateReader(ASF_READER* reader, const char* path)
{
    return CreateReader(reader, path, [](AsfIndex& index, int fd, int64_t size) { return index.Build(fd, size); });
}

int ASF_CreateLengthReader(ASF_READER* reader, const char* path)
{
    return CreateReader(reader, path, [](AsfIndex& index, int fd, int64_t size) {
        return index.BuildLength(fd, size) && index.anyObject;
    });
}

int ASF_ReadFileInfo(ASF_READER reader, ASF_FILE_INFO* info)
{
    if (!reader || !info)
        return -1;
    const AsfIndex& x = reader->index;
    *info = ASF_FILE_INFO{};
    info->playDuration = x.playDuration;
    info->prerollMs = x.prerollMs;
    info->packetSize = x.packetSize;
    info->packetCount = x.packetCount;
    const uint64_t seconds = x.playDuration / 10000000u;
    info->hours = int32_t(std::min<uint64_t>(seconds / 3600, INT32_MAX));
    info->minutes = int32_t(seconds / 60 % 60);
    info->seconds = int32_t(seconds % 60);
    info->videoStream = x.videoStream;
    info->audioStream = x.audioStream;
    info->dataStream = x.dataStream;
    info->userData = x.userData.empty() ? nullptr : x.userData.data();
    info->userDataLength = uint32_t(x.userData.size());
    return 0;
}

int ASF_ReadFrame(ASF_READER reader, ASF_FRAME* frame)
{
    if (!reader || !frame)
        return -1;
    *frame = ASF_FRAME{};
    if (reader->position >= reader->index.Objects().size())
        return 1;
    return Deliver(reader, reader->position, frame);
}

int ASF_BackwardIFrame(ASF_READER reader, ASF_FRAME* frame)
{
    if (!reader || !frame)
        return -1;
    *frame = ASF_FRAME{};
    const auto& objects = reader->index.Objects();
    for (size_t i = reader->position; i < objects.size(); ++i)
        if (objects[i].stream == reader->index.videoStream && objects[i].key)
            return Deliver(reader, i, frame);
    reader->position = objects.size();
    return 1;
}

void ASF_FreeFrame(ASF_FRAME* frame)
{
    if (!frame)
        return;
    std::free(const_cast<uint8_t*>(frame->data));
    frame->data = nullptr;
    frame->length = 0;
}

int ASF_SeekFrame(ASF_READER reader, int stream, int64_t timeMs, int)
{
    if (!reader)
        return -1;
    const auto& objects = reader->index.Objects();
    reader->position = 0;
    // Another stream than the video's has no key frames to go by.
    if ((stream != 0 && stream != reader->index.videoStream) || reader->keys.empty() || timeMs < 0)
        return 0;
    const auto& keys = reader->keys;
    auto timeOf = [&](size_t k) { return int64_t(std::min<uint64_t>(objects[reader->video[keys[k]]].timeMs, INT64_MAX)); };
    // Near the time: the last key frame at or before it by a bisection of
    // their times, which a damaged one may mislead only a few key frames.
    size_t low = 0, high = keys.size();
    while (high - low > 1) {
        const size_t middle = low + (high - low) / 2;
        (timeOf(middle) <= timeMs ? low : high) = middle;
    }
    size_t key = low;
    const bool landed = LandOnKeyFrame(
        timeMs, key,
        [&](size_t k, size_t& out) { return k + 1 < keys.size() ? (out = k + 1, true) : false; },
        [&](size_t k, size_t& out) { return k > 0 ? (out = k - 1, true) : false; },
        [&](size_t k) { return KeyInLine(*reader, keys[k]); }, timeOf);
    // Before the first key frame in line: before every frame (the first key
    // frame's own time may be damaged).
    if (landed && timeOf(key) <= timeMs)
        reader->position = reader->video[keys[key]];
    return 0;
}

void ASF_DestroyReader(ASF_READER reader)
{
    if (!reader)
        return;
    close(reader->fd);
    delete reader;
}
