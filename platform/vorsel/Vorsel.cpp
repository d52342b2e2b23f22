#include "Vorsel.h"
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <new>
#include "AsfIndex.h"
#include "RegularFile.h"

struct VorselReader {
    int fd = -1;
    AsfIndex index;
    size_t position = 0;            // next object to hand out
};

namespace {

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
    if (stream == 0)
        stream = reader->index.videoStream;
    const auto& objects = reader->index.Objects();
    size_t found = 0;
    for (size_t i = 0; i < objects.size(); ++i)
        if (objects[i].stream == stream && objects[i].key && timeMs >= 0 && objects[i].timeMs <= uint64_t(timeMs))
            found = i;
    reader->position = found;
    return 0;
}

void ASF_DestroyReader(ASF_READER reader)
{
    if (!reader)
        return;
    close(reader->fd);
    delete reader;
}
