// libFuzzer target: any bytes as an ".mdv" recording, opened for each of a
// few channels and read through the reader from start to end, then seeks and
// key-frame steps; and opened for the search.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <memory>
#include <string>
#include "BasaltManager.h"
#include "BasaltReader.h"

namespace {

constexpr int kRecordLimit = 200000;

void ReadAll(CRecordingReader& reader)
{
    for (int i = 0; i < kRecordLimit; ++i) {
        FrameRecord main{}, aux{};
        if (reader.ReadFrame(&main, &aux) != RESULT_OK)
            return;
        if (main.type > FRAME_SIDE_DATA || main.length > CFileMdv::kFrameBufferSize || aux.length != 0 ||
            (main.type == FRAME_SIDE_DATA && main.length > SIDE_DATA_MAX_LENGTH))
            __builtin_trap();
        // Touch every delivered byte so that the sanitizer sees a bad pointer.
        volatile uint8_t sum = 0;
        for (uint32_t j = 0; j < main.length; ++j)
            sum = uint8_t(sum + main.data[j]);
    }
    __builtin_trap();   // no end in sight: a hang
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int fd = memfd_create("basalt", 0);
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
    CBasaltManager manager;
    for (int channel : {0, 1, 7}) {
        // The search's open reads the channel's pictures at the file's head and tail.
        if (std::unique_ptr<CRecordingReader> searched{manager.OpenForSearch(path.c_str(), channel)}) {
            FileInfo info{};
            searched->GetFileInfo(&info);
        }
        int result = RESULT_FAIL;
        std::unique_ptr<CRecordingReader> reader(manager.Open(path.c_str(), channel, nullptr, 0, 0, &result));
        if (!reader)
            continue;
        FileInfo info{};
        reader->GetFileInfo(&info);
        TerminalInfo terminal{};
        reader->GetTerminalInfo(&terminal);
        IoNames io{};
        reader->GetIoNames(&io);
        reader->SeekBegin();
        ReadAll(*reader);
        for (uint64_t t : {uint64_t(0), uint64_t(info.firstFrameTime), uint64_t(info.firstFrameTime) + 40000}) {
            reader->SeekIFrame(int64_t(t), 0);
            FrameRecord main{}, aux{};
            for (int i = 0; i < kRecordLimit && reader->BackwardIFrame(&main, &aux) == RESULT_OK; ++i) {
            }
        }
        reader->SeekIFrame(info.firstFrameTime, 0);
        ReadAll(*reader);
    }
    close(fd);
    return 0;
}
