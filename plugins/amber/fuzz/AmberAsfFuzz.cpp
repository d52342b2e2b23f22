// libFuzzer target: any bytes as a fendra_amber ASF recording, opened with a
// password list, read from start to end, then seeks and key-frame steps; and
// opened for the search.
#include <memory>
#include "AmberAsfReader.h"
#include "AmberManager.h"
#include "AmberReadAll.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (!file.ok())
        return 0;
    CAmberManager manager;
    PasswordEntry passwords[2] = {};
    std::snprintf(passwords[0].text, sizeof(passwords[0].text), "%s", "pw");
    std::snprintf(passwords[1].text, sizeof(passwords[1].text), "%s", "amber-2026");
    CFileAsf reader(&manager);
    if (reader.Open(file.Path().c_str(), 0, passwords, 2, 0) == RESULT_OK)
        AmberReadAll(reader, CFileAsf::kFrameBufferSize);
    // The search's open reads only the packets at the file's head and tail.
    CFileAsf searched(&manager);
    if (searched.OpenForSearch(file.Path().c_str(), 0) == RESULT_OK) {
        FileInfo info{};
        searched.GetFileInfo(&info);
        IoNames io{};
        searched.GetIoNames(&io);
    }
    return 0;
}
