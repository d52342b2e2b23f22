// libFuzzer target of the dune reader: the input is a recording (behind a
// sound header when its first byte is odd, so that the fuzzer spends its time
// in the record stream and the chain), opened, read to the end, sought and
// stepped (opened for the search too, with the same length); its tail also
// serves as a file name for the name parser.
#include <sys/mman.h>
#include <unistd.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "DuneManager.h"
#include "DuneReader.h"

namespace {

std::vector<uint8_t> SoundHeader()
{
    std::vector<uint8_t> h(44, 0);
    std::memcpy(h.data(), "DVSMEDIADATAV1.0", 16);
    const uint32_t start = 1234567890, end = start;     // unfinished: the chain decides
    std::memcpy(&h[28], &start, 4);
    std::memcpy(&h[32], &end, 4);
    h[41] = 'R';
    return h;
}

constexpr int kRecordLimit = 20000;

// Reads to the end; every delivered byte is touched so that the sanitizer sees
// a bad pointer, and only the defined frame types may come out.
int64_t ReadAll(CFileDune& reader)
{
    int64_t lastTime = 0;
    for (int i = 0; i < kRecordLimit; ++i) {
        FrameRecord main{}, aux{};
        if (reader.ReadFrame(&main, &aux) != RESULT_OK)
            return lastTime;
        if (main.type > FRAME_AUDIO || aux.length != 0)
            __builtin_trap();
        volatile uint8_t sum = 0;
        for (uint32_t j = 0; j < main.length; ++j)
            sum = uint8_t(sum + main.data[j]);
        lastTime = main.time;
    }
    __builtin_trap();   // no end in sight: a hang
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    std::vector<uint8_t> file;
    if (data[0] & 1)
        file = SoundHeader();
    const int channel = (data[0] >> 1) & 3;
    file.insert(file.end(), data + 1, data + size);

    const int fd = memfd_create("dune", 0);
    if (fd < 0)
        return 0;
    if (write(fd, file.data(), file.size()) != ssize_t(file.size())) {
        close(fd);
        return 0;
    }
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    {
        // The search reads the length as play's open does.
        CFileDune searched;
        const bool listed = searched.OpenForSearch(path.c_str(), channel) == RESULT_OK;
        FileInfo searchedInfo{};
        searched.GetFileInfo(&searchedInfo);
        CFileDune reader;
        const bool opened = reader.Open(path.c_str(), channel, nullptr, 0, 0) == RESULT_OK;
        FileInfo info{};
        reader.GetFileInfo(&info);
        if (listed != opened || (opened && info.durationMs != searchedInfo.durationMs))
            __builtin_trap();
        if (opened) {
            const int64_t lastTime = ReadAll(reader);
            FrameRecord main{}, aux{};
            reader.SeekIFrame(lastTime / 2, 0);
            for (int i = 0; i < 4; ++i)
                reader.BackwardIFrame(&main, &aux);
            reader.SeekIFrame(0, 0);
            reader.ForwardIFrame(&main, &aux);
        }
    }
    close(fd);

    CDuneManager manager;
    const size_t tail = size < 80 ? size : 80;
    std::string name = "/card/DVSMEDIADATA" + std::string(reinterpret_cast<const char*>(data + size - tail), tail);
    name = name.c_str();    // the name ends at its first zero, as a C text would
    SYSTEMTIME t{};
    manager.GetTimeFromName(name.c_str(), &t);
    manager.GetEndTimeFromName(name.c_str(), &t);
    return 0;
}
