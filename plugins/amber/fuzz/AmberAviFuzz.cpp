// libFuzzer target: any bytes as a fendra_amber AVI recording, read from
// start to end, then seeks and key-frame steps; and opened for the search.
#include "AmberAviReader.h"
#include "AmberManager.h"
#include "AmberReadAll.h"
#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzFile file(data, size);
    if (!file.ok())
        return 0;
    CAmberManager manager;
    CFileAvi reader(&manager);
    if (reader.Open(file.Path().c_str(), 0, nullptr, 0, 0) == RESULT_OK)
        AmberReadAll(reader, CFileAvi::kFrameBufferSize);
    // The search's open reads the header list and idx1.
    CFileAvi searched(&manager);
    if (searched.OpenForSearch(file.Path().c_str(), 0) == RESULT_OK) {
        FileInfo info{};
        searched.GetFileInfo(&info);
    }
    return 0;
}
