// libFuzzer target: any bytes as a fendra_ember recording, read through the
// reader from start to end, then seeks and key-frame steps both ways, and the
// side-data decoder on the bytes themselves.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include "EmberManager.h"
#include "EmberReader.h"

namespace {

constexpr int kRecordLimit = 20000;

void Touch(const FrameRecord& r)
{
    if (r.type > FRAME_SIDE_DATA || r.length > CFileEmber::kReadBufferSize)
        __builtin_trap();
    // Every delivered byte is read, so that the sanitizer sees a bad pointer.
    volatile uint8_t sum = 0;
    for (uint32_t j = 0; j < r.length; ++j)
        sum = uint8_t(sum + r.data[j]);
}

void ReadAll(CRecordingReader& reader)
{
    for (int i = 0; i < kRecordLimit; ++i) {
        FrameRecord main{}, aux{};
        if (reader.ReadFrame(&main, &aux) != RESULT_OK)
            return;
        Touch(main);
        if (aux.length != 0)
            __builtin_trap();
    }
    __builtin_trap();   // no end in sight: a hang
}

template <typename Step>
void StepAll(CRecordingReader& reader, Step step)
{
    for (int i = 0; i < kRecordLimit; ++i) {
        FrameRecord main{}, aux{};
        if ((reader.*step)(&main, &aux) != RESULT_OK)
            return;
        Touch(main);
    }
    __builtin_trap();
}

}  // namespace

// The reader logs every file it refuses: keep those lines out of the user's folders.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    char folder[] = "/tmp/ember-fuzz-XXXXXX";
    if (mkdtemp(folder))
        setenv("XDG_STATE_HOME", folder, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    uint8_t side[CFileEmber::kSideDataBufferSize];
    CFileEmber::BuildGpsRecord(data, size, side);

    int fd = memfd_create("ember", 0);
    if (fd < 0)
        return 0;
    size_t written = 0;
    while (written < size) {
        ssize_t n = write(fd, data + written, size - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    CEmberManager manager;
    int result = RESULT_FAIL;
    std::unique_ptr<CRecordingReader> reader(manager.Open(path.c_str(), 0, nullptr, 0, 0, &result));
    if (reader) {
        FileInfo info{};
        reader->GetFileInfo(&info);
        reader->SeekBegin();
        ReadAll(*reader);
        const int64_t first = info.firstFrameTime, last = info.lastFrameTime;
        const uint64_t span = last > first ? uint64_t(last) - uint64_t(first) : 0;
        for (int64_t t : {first, int64_t(uint64_t(first) + span / 2), last}) {
            reader->SeekIFrame(t, 0);
            StepAll(*reader, &CRecordingReader::BackwardIFrame);
            reader->SeekIFrame(t, 0);
            StepAll(*reader, &CRecordingReader::ForwardIFrame);
        }
        reader->SeekIFrame(int64_t(uint64_t(first) + span / 3), 0);
        ReadAll(*reader);
    }
    close(fd);
    return 0;
}
