/*
 * Serves the frames of an AVI file by walking the list that AviIndex builds at opening, with one
 * cursor per handle, QuandorFile::position. The seeks only move that cursor; the two readers scan
 * on from it to the next deliverable entry, and Deliver copies the payload out. Both open calls
 * share OpenFile and differ only in the index builder they pass.
 */
#include "Quandor.h"
#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <new>
#include "AviIndex.h"
#include "RegularFile.h"

struct QuandorFile {
    int fd = -1;
    AviIndex index;
    size_t position = 0;        // next entry of the index to hand out
};

namespace {

bool ReadExactly(int fd, int64_t offset, uint8_t* out, size_t size)
{
    size_t done = 0;
    while (done < size) {
        // pread may return fewer bytes than asked, hence the loop. End of file counts as failure,
        // so a cut-off frame is never handed out in part.
        ssize_t n = pread(fd, out + done, size - done, offset + int64_t(done));
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Copies entry i out and moves past it.
int Deliver(AR_HANDLE file, size_t i, uint8_t* buffer, int* kind, int* key, int64_t* time, int64_t* second)
{
    const AviFrameEntry& e = file->index.Frames()[i];
    // Moved before the read, so after a -1 the next call goes on with the following entry instead
    // of failing on this one again.
    file->position = i + 1;
    if (!buffer || !ReadExactly(file->fd, e.offset, buffer, e.size))
        return -1;
    if (kind)
        *kind = e.kind;
    if (key)
        *key = e.key ? 1 : 0;
    if (time)
        *time = e.timeUs;
    if (second)
        *second = e.offset;
    return int(e.size);
}

// Frames that carry nothing or do not fit the caller's buffer are passed over.
bool Deliverable(const AviFrameEntry& e)
{
    return e.size > 0 && e.size <= uint32_t(AR_FRAME_BUFFER_BYTES);
}

// The file at path, its index built by build(index, fd, size); null when it fails.
template <typename BuildIndex>
AR_HANDLE OpenFile(const char* path, BuildIndex&& build)
{
    if (!path)
        return nullptr;
    int64_t size = 0;
    int fd = OpenRegularFile(path, O_RDONLY, &size);
    if (fd < 0)
        return nullptr;
    QuandorFile* file = new (std::nothrow) QuandorFile;
    // build does not run without an object, and deleting null does nothing, so both failures share
    // one cleanup. The descriptor belongs to the handle only once this has passed.
    if (!file || !build(file->index, fd, size)) {
        delete file;
        close(fd);
        return nullptr;
    }
    file->fd = fd;
    return file;
}

}  // namespace

AR_HANDLE _AR_OpenFile(const char* path)
{
    return OpenFile(path, [](AviIndex& index, int fd, int64_t size) { return index.Build(fd, size); });
}

AR_HANDLE _AR_OpenFileForLength(const char* path)
{
    return OpenFile(path, [](AviIndex& index, int fd, int64_t size) {
        return index.BuildLength(fd, size) && index.PlayableVideo();
    });
}

void _AR_CloseFile(AR_HANDLE file)
{
    if (!file)
        return;
    close(file->fd);
    delete file;
}

int _AR_Get_Total_Time(AR_HANDLE file)
{
    const AviStream* video = file ? file->index.VideoStream() : nullptr;
    if (!video)
        return 0;
    // Multiplied before dividing, in 128 bits against overflow: 100 chunks at scale 1 and rate 25
    // give 4 seconds, where scale / rate first would give 0.
    const __int128 seconds = __int128(video->chunks) * video->scale / video->rate;
    return int(std::min<__int128>(seconds, INT32_MAX));
}

int _AR_Seek_FirstIFrame(AR_HANDLE file)
{
    if (!file)
        return -1;
    const auto& frames = file->index.Frames();
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].kind == AR_KIND_VIDEO && frames[i].key && Deliverable(frames[i])) {
            // The entry itself, not the one behind it, so the next read returns this key frame.
            file->position = i;
            return 0;
        }
    }
    return -1;
}

int _AR_ReadFrame(AR_HANDLE file, uint8_t* buffer, int* kind, int* key, int64_t* time, int64_t* second)
{
    if (!file)
        return -1;
    const auto& frames = file->index.Frames();
    while (file->position < frames.size()) {
        if (Deliverable(frames[file->position]))
            return Deliver(file, file->position, buffer, kind, key, time, second);
        file->position++;
    }
    return 0;
}

int _AR_ForwardIFrame(AR_HANDLE file, uint8_t* buffer, int* kind, int* key, int64_t* time, int64_t* second)
{
    if (!file)
        return -1;
    const auto& frames = file->index.Frames();
    for (size_t i = file->position; i < frames.size(); ++i)
        if (frames[i].kind == AR_KIND_VIDEO && frames[i].key && Deliverable(frames[i]))
            return Deliver(file, i, buffer, kind, key, time, second);
    // Parks the cursor at the end: _AR_ReadFrame then returns 0 too, until a seek.
    file->position = frames.size();
    return 0;
}

int _AR_Seek_IFrame(AR_HANDLE file, uint32_t timeLow, uint32_t timeHigh, int64_t* found)
{
    if (!file)
        return -1;
    const int64_t target = int64_t(uint64_t(timeHigh) << 32 | timeLow);
    const auto& frames = file->index.Frames();
    size_t best = frames.size();
    for (size_t i = 0; i < frames.size(); ++i) {
        const AviFrameEntry& e = frames[i];
        if (e.kind != AR_KIND_VIDEO || !e.key || !Deliverable(e))
            continue;
        // The first key frame is taken whatever its time. With keys at 0, 400000 and 800000 and
        // target 500000, best moves to 400000, and 800000 ends the loop.
        if (best == frames.size() || e.timeUs <= target)
            best = i;
        if (e.timeUs > target)
            break;
    }
    if (best == frames.size())
        return -1;
    file->position = best;
    if (found)
        *found = frames[best].timeUs;
    return 0;
}
