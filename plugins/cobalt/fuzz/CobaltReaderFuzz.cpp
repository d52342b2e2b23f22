// libFuzzer target: any bytes as a fendra_cobalt recording, read through the
// reader from start to end, then seeks and key-frame steps; opened for the
// search, it gives the same length.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include "CobaltFile.h"
#include "CobaltManager.h"
#include "CobaltReader.h"

namespace {

constexpr int kRecordLimit = 20000;

void ReadAll(CRecordingReader& reader)
{
    for (int i = 0; i < kRecordLimit; ++i) {
        FrameRecord main{}, aux{};
        if (reader.ReadFrame(&main, &aux) != RESULT_OK)
            return;
        if (main.type > FRAME_SIDE_DATA || main.length > CBF_FRAME_BUFFER_SIZE || aux.length > SIDE_DATA_MAX_LENGTH)
            __builtin_trap();
        // Touch every delivered byte so that the sanitizer sees a bad pointer.
        volatile uint8_t sum = 0;
        for (uint32_t j = 0; j < main.length; ++j)
            sum = uint8_t(sum + main.data[j]);
        for (uint32_t j = 0; j < aux.length; ++j)
            sum = uint8_t(sum + aux.data[j]);
    }
    __builtin_trap();   // no end in sight: a hang
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = memfd_create("cobalt", 0);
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
    CCobaltManager manager;
    int result = RESULT_FAIL;
    std::unique_ptr<CRecordingReader> reader(manager.Open(path.c_str(), 0, nullptr, 0, 0, &result));
    std::unique_ptr<CRecordingReader> searched(manager.OpenForSearch(path.c_str(), 0));
    // The search reads the length as play's open does, but for the last key frame.
    if (bool(reader) != bool(searched))
        __builtin_trap();
    if (reader) {
        FileInfo info{}, listed{};
        reader->GetFileInfo(&info);
        searched->GetFileInfo(&listed);
        if (info.durationMs != listed.durationMs || info.firstFrameTime != listed.firstFrameTime)
            __builtin_trap();
        reader->SeekBegin();
        ReadAll(*reader);
        const uint64_t span = uint64_t(info.lastFrameTime) - uint64_t(info.firstFrameTime);
        for (uint64_t t : {uint64_t(info.firstFrameTime), uint64_t(info.firstFrameTime) + span / 2,
                           uint64_t(info.lastFrameTime)}) {
            reader->SeekIFrame(int64_t(t), 0);
            FrameRecord main{}, aux{};
            for (int i = 0; i < kRecordLimit && reader->BackwardIFrame(&main, &aux) == RESULT_OK; ++i) {
            }
        }
        reader->SeekIFrame(int64_t(info.firstFrameTime + span / 3), 0);
        ReadAll(*reader);
    }
    CBF_FILE* file = nullptr;
    if (CBF_Open(&file, path.c_str()) == 0) {
        CBF_SeekEnd(file);
        CBF_FRAME frame{}, side{};
        for (int i = 0; i < kRecordLimit && CBF_ReadPrevIFrame(file, &frame, &side) == 0; ++i) {
        }
        uint8_t dateTime[8];
        CBF_ReadEndTime(file, dateTime);
        CBF_Close(file);
    }
    close(fd);
    return 0;
}
