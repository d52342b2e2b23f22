// libFuzzer target of the flint reader: the input's first byte chooses what
// stands in front of it (nothing, or a header with a known device type, the
// data-end field set or not) so that the fuzzer spends its time in the chunk
// stream; the recording is opened, read to the end, sought and stepped both
// ways; the side information decoder also gets the raw input.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "FlintManager.h"
#include "FlintReader.h"

namespace {

constexpr int kRecordLimit = 200000;

int64_t ReadAll(CFileFlint& reader)
{
    int64_t lastTime = 0;
    for (int i = 0; i < kRecordLimit; ++i) {
        FrameRecord main{}, aux{};
        if (reader.ReadFrame(&main, &aux) != RESULT_OK)
            return lastTime;
        if (main.type > FRAME_AUDIO || aux.length > SIDE_DATA_MAX_LENGTH ||
            (aux.length && aux.type != FRAME_SIDE_DATA))
            __builtin_trap();
        // Touch every delivered byte so that the sanitizer sees a bad pointer.
        volatile uint8_t sum = 0;
        for (uint32_t j = 0; j < main.length; ++j)
            sum = uint8_t(sum + main.data[j]);
        for (uint32_t j = 0; j < aux.length; ++j)
            sum = uint8_t(sum + aux.data[j]);
        lastTime = main.time;
    }
    __builtin_trap();   // no end in sight: a hang
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const uint8_t mode = data[0];
    uint8_t side[CFileFlint::kSideDataBufferSize];
    std::vector<uint8_t> exact(data + 1, data + size);      // exactly its length: reads past it are caught
    CFileFlint::BuildSideData(exact.data(), uint32_t(exact.size() > 65535 ? 65535 : exact.size()), side);

    const int fd = memfd_create("flint", 0);
    if (fd < 0)
        return 0;
    // The header area is sparse: only the fields the reader looks at are written.
    const off_t dataAt = (mode & 1) ? CFileFlint::kDataStart : 0;
    bool written = ftruncate(fd, dataAt + off_t(size - 1)) == 0 &&
                   pwrite(fd, data + 1, size - 1, dataAt) == ssize_t(size - 1);
    if (mode & 1) {
        written = written && pwrite(fd, (mode & 2) ? "QWV_REC_77ZZ" : "net_900_64zz", 12, 80) == 12;
        if (mode & 4) {
            const uint32_t end = uint32_t(CFileFlint::kDataStart + (size - 1) * (mode >> 3) / 31);
            written = written && pwrite(fd, &end, 4, 68) == 4;
        }
    }
    if (!written) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    {
        CFileFlint reader;
        if (reader.Open(path.c_str(), 0, nullptr, 0, 0) == RESULT_OK) {
            ReadAll(reader);
            FileInfo info{};
            reader.GetFileInfo(&info);
            // The file's times may lie anywhere: a third of the way is taken unsigned.
            const uint64_t first = uint64_t(info.firstFrameTime), last = uint64_t(info.lastFrameTime);
            FrameRecord main{}, aux{};
            for (uint64_t target : {first, last, first + (last - first) / 3}) {
                reader.SeekIFrame(int64_t(target), 0);
                for (int i = 0; i < 3; ++i)
                    reader.BackwardIFrame(&main, &aux);
                reader.ReadFrame(&main, &aux);
                for (int i = 0; i < 50 && reader.ForwardIFrame(&main, &aux) == RESULT_OK; ++i) {
                }
            }
            reader.SeekBegin();
            ReadAll(reader);
        }
    }
    close(fd);

    CFlintManager manager;
    std::string name = "/card/" + std::string(reinterpret_cast<const char*>(data + 1), size - 1 < 40 ? size - 1 : 40);
    name = name.c_str();
    std::vector<int> channels;
    SYSTEMTIME t{};
    int rate = 0;
    manager.GetChannels(name.c_str(), channels);
    manager.GetTimeFromName(name.c_str(), &t);
    manager.GetFrameRateFromName(name.c_str(), &rate);
    manager.IsSpecialName(name.c_str());
    return 0;
}
