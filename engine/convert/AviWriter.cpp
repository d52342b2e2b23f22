#include "AviWriter.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <utility>
#include "FileSizeSignal.h"

namespace {

constexpr uint32_t kProvisionalSize = 0xFEFFF003u;
constexpr uint32_t kKeyFrameFlag = 0x10;
constexpr size_t kIndexGrowth = 4096;
constexpr int kMoviListOffset = 2036;

int FailureOf(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? AVI_FAIL_FULL : AVI_FAIL_WRITE;
}

// The first failure is the cause; later ones follow from it.
void NoteFailure(AviOutput* avi, int failure)
{
    if (avi->failure == AVI_FAIL_NONE)
        avi->failure = failure;
}

bool WriteAllAt(AviOutput* avi, const uint8_t* data, size_t length, uint64_t offset)
{
    // A write past the process's file-size limit fails (EFBIG) as a full disk
    // does, instead of ending the caller's process with SIGXFSZ.
    const CFileSizeSignalBlock fileSizeSignal;
    while (length > 0) {
        const ssize_t n = pwrite(avi->fd, data, length, static_cast<off_t>(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A write that takes nothing at all is a full disk.
            NoteFailure(avi, FailureOf(n < 0 ? errno : ENOSPC));
            return false;
        }
        data += n;
        length -= size_t(n);
        offset += uint64_t(n);
    }
    return true;
}

// Little-endian writer into the fixed header block.
class HeaderBlock {
public:
    HeaderBlock() { memset(bytes_, 0, sizeof(bytes_)); }
    void Tag(const char* tag) { memcpy(bytes_ + at_, tag, 4); at_ += 4; }
    void U32(uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes_[at_ + i] = uint8_t(v >> (8 * i));
        at_ += 4;
    }
    void U16(uint16_t v)
    {
        bytes_[at_] = uint8_t(v);
        bytes_[at_ + 1] = uint8_t(v >> 8);
        at_ += 2;
    }
    void Zero(int n) { at_ += n; }
    void Seek(int offset) { at_ = offset; }
    int At() const { return at_; }
    const uint8_t* Bytes() const { return bytes_; }

private:
    uint8_t bytes_[AVI_HEADER_BYTES];
    int at_ = 0;
};

// Bytes of one sample of every channel: 2 for 16-bit mono PCM. The stream
// header counts the sound in these blocks (scale and sample size), so that
// players time it by its samples.
int BlockAlign(const AviAudioTrack& t)
{
    const int size = ((t.bits + 7) / 8) * t.channels;
    return size < 1 ? 1 : size;
}

void BuildHeader(const AviOutput* avi, bool final, bool indexWritten, uint64_t indexPosition, HeaderBlock& h)
{
    const bool timed = avi->fps >= 0.001;
    const uint32_t frames = final ? uint32_t(avi->videoFrames) : 0;
    uint32_t flags = avi->mustUseIndex ? 0x130 : 0x110;
    if (final && !indexWritten)
        flags &= ~0x10u;
    const uint64_t fileEnd = indexPosition + 8 + 16 * uint64_t(avi->index.size());

    h.Tag("RIFF");
    h.U32(final ? uint32_t((indexWritten ? fileEnd : indexPosition) - 8) : kProvisionalSize);
    h.Tag("AVI ");
    h.Tag("LIST");
    h.U32(uint32_t(192 + 100 * avi->trackCount));
    h.Tag("hdrl");
    h.Tag("avih");
    h.U32(56);
    h.U32(timed ? uint32_t(1000000.0 / avi->fps + 0.5) : 0);
    h.U32(0);
    h.U32(0);
    h.U32(flags);
    h.U32(frames);
    h.U32(0);
    h.U32(uint32_t(avi->trackCount + 1));
    h.U32(0);
    h.U32(uint32_t(avi->width));
    h.U32(uint32_t(avi->height));
    h.Zero(16);

    h.Tag("LIST");
    h.U32(116);
    h.Tag("strl");
    h.Tag("strh");
    h.U32(56);
    h.Tag("vids");
    h.Tag(avi->compressor);
    h.Zero(12);
    h.U32(1000000);
    h.U32(timed ? uint32_t(avi->fps * 1000000.0 + 0.5) : 0);
    h.U32(0);
    h.U32(frames);
    h.U32(0);
    h.U32(0xFFFFFFFFu);
    h.U32(0);
    h.Zero(8);
    h.Tag("strf");
    h.U32(40);
    h.U32(40);
    h.U32(uint32_t(avi->width));
    h.U32(uint32_t(avi->height));
    h.U16(1);
    h.U16(24);
    h.Tag(avi->compressor);
    h.U32(uint32_t(avi->width * avi->height * 3));
    h.Zero(16);

    for (int i = 0; i < avi->trackCount; ++i) {
        const AviAudioTrack& t = avi->tracks[i];
        const uint32_t blockAlign = uint32_t(BlockAlign(t));
        h.Tag("LIST");
        h.U32(92);
        h.Tag("strl");
        h.Tag("strh");
        h.U32(56);
        h.Tag("auds");
        h.Zero(16);
        h.U32(blockAlign);
        h.U32(uint32_t(t.rateKbps * 1000 / 8));
        h.U32(0);
        h.U32(final ? uint32_t(t.audioBytes / blockAlign) : 0);
        h.U32(0);
        h.U32(0xFFFFFFFFu);
        h.U32(blockAlign);
        h.Zero(8);
        h.Tag("strf");
        h.U32(16);
        h.U16(uint16_t(t.format));
        h.U16(uint16_t(t.channels));
        h.U32(uint32_t(t.samplesPerSec));
        h.U32(uint32_t(t.rateKbps * 1000 / 8));
        h.U16(uint16_t(BlockAlign(t)));
        h.U16(uint16_t(t.bits));
    }

    if (final) {
        h.Tag("LIST");
        h.U32(76);
        h.Tag("INFO");
        h.Tag("ISFT");
        h.U32(64);
        h.Zero(64);
    }
    const int junk = h.At();
    h.Tag("JUNK");
    h.U32(uint32_t(kMoviListOffset - junk - 8));
    h.Seek(kMoviListOffset);
    h.Tag("LIST");
    h.U32(final ? uint32_t(indexPosition - (kMoviListOffset + 8)) : kProvisionalSize);
    h.Tag("movi");
}

int WriteProvisionalHeader(AviOutput* avi)
{
    HeaderBlock h;
    BuildHeader(avi, false, false, avi->position, h);
    return WriteAllAt(avi, h.Bytes(), AVI_HEADER_BYTES, 0) ? 0 : -1;
}

int PutChunk(AviOutput* avi, const char* id, const uint8_t* data, int length, uint32_t flags)
{
    if (!avi || avi->fd < 0 || !avi->writeMode || length < 0 || (length > 0 && !data))
        return -1;
    if (avi->position + 16 * (uint64_t(avi->index.size()) + 2) + uint64_t(length) > avi->sizeLimit) {
        NoteFailure(avi, avi->sizeLimit < AVI_MAX_FILE_BYTES ? AVI_FAIL_FULL : AVI_FAIL_TOO_LARGE);
        return -1;
    }
    if (avi->index.size() == avi->index.capacity())
        avi->index.reserve(avi->index.size() + kIndexGrowth);
    AviIndexEntry entry;
    memcpy(entry.id, id, 4);
    entry.flags = flags;
    entry.offset = uint32_t(avi->position);
    entry.length = uint32_t(length);

    uint8_t head[8];
    memcpy(head, id, 4);
    for (int i = 0; i < 4; ++i)
        head[4 + i] = uint8_t(uint32_t(length) >> (8 * i));
    const uint8_t pad = 0;
    const bool odd = (length & 1) != 0;
    uint64_t at = avi->position;
    // A chunk that is not whole on disk gets no index entry: the index must
    // never point at bytes that were not written.
    if (!WriteAllAt(avi, head, 8, at) || !WriteAllAt(avi, data, size_t(length), at + 8) ||
        (odd && !WriteAllAt(avi, &pad, 1, at + 8 + uint64_t(length))))
        return -1;
    avi->index.push_back(entry);
    avi->position += 8 + uint64_t(length) + (odd ? 1 : 0);
    if (uint32_t(length) > avi->largestChunk)
        avi->largestChunk = uint32_t(length);
    return 0;
}

}  // namespace

namespace {

// Files that a writer of this process has open, by device and inode: two jobs
// writing one file would write over each other's chunks. A lock on the open
// file keeps other processes' writers out; the set also tells a writer given
// the same open file again (one descriptor handed to two jobs).
std::mutex writingLock;
std::set<std::pair<dev_t, ino_t>> writing;

bool ClaimFile(int fd, const struct stat& st)
{
    std::lock_guard<std::mutex> guard(writingLock);
    if (writing.count({st.st_dev, st.st_ino}))
        return false;
    // A file system without such locks refuses nothing.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK)
        return false;
    writing.insert({st.st_dev, st.st_ino});
    return true;
}

// The file still has a name: the one it was created at, when it was created
// by one; some name, for a descriptor's (whose name the caller keeps).
bool StillThere(const AviOutput* avi)
{
    struct stat own {};
    if (fstat(avi->fd, &own) != 0 || own.st_nlink == 0)
        return false;
    if (avi->path.empty())
        return true;
    struct stat named {};
    return fstatat(AT_FDCWD, avi->path.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == own.st_dev &&
           named.st_ino == own.st_ino;
}

// What a refused start wrote past a file's old end goes again.
void CutBack(int fd, off_t length)
{
    while (ftruncate(fd, length) != 0 && errno == EINTR) {
    }
}

// A file the writer opened by its name is unlocked before the close. The
// open file behind a caller's descriptor keeps its lock for as long as the
// caller holds it: the program holds the file it reserved until it has given
// the finished video its name, and no other job may take it over meanwhile.
void ReleaseFile(AviOutput* avi)
{
    if (!avi->path.empty())
        flock(avi->fd, LOCK_UN);
    std::lock_guard<std::mutex> guard(writingLock);
    writing.erase({avi->device, avi->inode});
}

// Takes over fd, which must be a regular file open for writing at the
// offsets given (not appending), and no other writer's; path is its name, if
// it was opened by one. A start refused once it has claimed the file leaves
// the file as it found it: its length as it was, or, when made here
// (madeHere), removed.
AviOutput* CreateOn(int fd, const char* path, bool madeHere)
{
    struct stat st {};
    const int mode = fd >= 0 ? fcntl(fd, F_GETFL) : -1;
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || mode < 0 || (mode & O_ACCMODE) == O_RDONLY ||
        (mode & O_APPEND) != 0 || !ClaimFile(fd, st)) {
        if (fd >= 0)
            close(fd);
        return nullptr;
    }
    AviOutput* avi = new AviOutput();
    avi->fd = fd;
    if (path)
        avi->path = path;
    avi->device = st.st_dev;
    avi->inode = st.st_ino;
    const uint8_t zeros[AVI_HEADER_BYTES] = {};
    if (!WriteAllAt(avi, zeros, sizeof(zeros), 0)) {
        if (madeHere && StillThere(avi))
            unlink(path);
        else if (st.st_size < AVI_HEADER_BYTES)
            CutBack(fd, st.st_size);
        ReleaseFile(avi);
        close(avi->fd);
        delete avi;
        return nullptr;
    }
    return avi;
}

}  // namespace

AviOutput* AVI_create_output(const char* path)
{
    if (!path)
        return nullptr;
    // A new file is the user's like any file they save: the umask decides.
    // A link put in place of the name would send the video elsewhere.
    int fd = open(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST)
        fd = open(path, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    return CreateOn(fd, path, made);
}

AviOutput* AVI_create_output_fd(int fd)
{
    return CreateOn(fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 0) : -1, nullptr, false);
}

int AVI_define_video(AviOutput* avi, int width, int height, double fps, const char* compressor)
{
    if (!avi || !compressor)
        return -1;
    avi->width = width;
    avi->height = height;
    avi->fps = fps;
    memset(avi->compressor, 0, 4);
    memcpy(avi->compressor, compressor, strnlen(compressor, 4));
    return WriteProvisionalHeader(avi);
}

int AVI_define_audio(AviOutput* avi, int channels, int samplesPerSec, int bits, int format, int rateKbps)
{
    if (!avi || avi->trackCount >= AVI_MAX_AUDIO_TRACKS)
        return -1;
    AviAudioTrack& t = avi->tracks[avi->trackCount];
    t = AviAudioTrack{format, channels, samplesPerSec, bits, rateKbps, 0};
    avi->currentTrack = avi->trackCount++;
    return WriteProvisionalHeader(avi);
}

int AVI_put_video_frame(AviOutput* avi, const uint8_t* data, int length, int keyFrame)
{
    if (!avi)
        return -1;
    const uint64_t at = avi->position;
    if (PutChunk(avi, "00db", data, length, keyFrame ? kKeyFrameFlag : 0) != 0)
        return -1;
    ++avi->videoFrames;
    avi->lastVideoPosition = at;
    avi->lastVideoLength = uint32_t(length);
    return 0;
}

int AVI_put_empty_video(AviOutput* avi)
{
    if (!avi || PutChunk(avi, "00db", nullptr, 0, 0) != 0)
        return -1;
    ++avi->videoFrames;
    return 0;
}

int AVI_put_audio(AviOutput* avi, const uint8_t* data, int length)
{
    if (!avi || avi->trackCount == 0)
        return -1;
    const char id[5] = {'0', char('0' + (avi->currentTrack + 1) % 10), 'w', 'b', 0};
    if (PutChunk(avi, id, data, length, 0) != 0)
        return -1;
    avi->tracks[avi->currentTrack].audioBytes += uint64_t(length);
    return 0;
}

int AVI_finish(AviOutput* avi, int* failure)
{
    if (!avi)
        return -1;
    int result = 0;
    const uint64_t indexPosition = avi->position;
    std::vector<uint8_t> chunk(8 + 16 * avi->index.size());
    memcpy(chunk.data(), "idx1", 4);
    const uint32_t indexBytes = uint32_t(16 * avi->index.size());
    for (int i = 0; i < 4; ++i)
        chunk[4 + i] = uint8_t(indexBytes >> (8 * i));
    uint8_t* p = chunk.data() + 8;
    for (const AviIndexEntry& e : avi->index) {
        memcpy(p, e.id, 4);
        const uint32_t values[3] = {e.flags, e.offset, e.length};
        for (int v = 0; v < 3; ++v)
            for (int i = 0; i < 4; ++i)
                p[4 + 4 * v + i] = uint8_t(values[v] >> (8 * i));
        p += 16;
    }
    const bool indexWritten = WriteAllAt(avi, chunk.data(), chunk.size(), indexPosition);
    if (!indexWritten)
        result = -1;
    const uint64_t end = indexWritten ? indexPosition + chunk.size() : indexPosition;
    HeaderBlock h;
    BuildHeader(avi, true, indexWritten, indexPosition, h);
    if (!WriteAllAt(avi, h.Bytes(), AVI_HEADER_BYTES, 0))
        result = -1;
    const bool cut = ftruncate(avi->fd, off_t(end)) == 0;
    const int cutError = errno;
    // A file removed meanwhile (its folder with it) took every write and is
    // found nowhere: whole as it may be, the video is lost.
    if (!StillThere(avi)) {
        NoteFailure(avi, AVI_FAIL_GONE);
        result = -1;
    }
    ReleaseFile(avi);
    // close reports a write the file system had deferred (a full disk on NFS).
    if (!cut || close(avi->fd) != 0) {
        NoteFailure(avi, FailureOf(cut ? errno : cutError));
        result = -1;
    }
    if (!cut)
        close(avi->fd);
    if (failure)
        *failure = avi->failure;
    delete avi;
    return result;
}

void AVI_set_size_limit(AviOutput* avi, uint64_t limit)
{
    if (avi)
        avi->sizeLimit = limit;
}
