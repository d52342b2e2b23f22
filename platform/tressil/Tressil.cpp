// The exported functions: a table from handle numbers to open files. A number
// is never given out twice, so a stale handle finds nothing instead of
// another caller's file.
#include <map>
#include <memory>
#include <mutex>
#include "MdvFile.h"
#include "Tressil.h"

namespace {

// Maps handle numbers to open files for the exported calls below, which look a file up here and
// forward to its method. The lock covers the map and the counter, not the work on a file, so a
// long read on one handle does not hold up lookups of others.
struct HandleTable {
    std::mutex lock;
    std::map<unsigned long, std::shared_ptr<MdvFile>> files;
    unsigned long next = 1;
};

HandleTable& Table()
{
    // Built on the first call, which C++ makes safe when several threads arrive at once.
    static HandleTable table;
    return table;
}

// The pointer is copied under the lock, so the file outlives a close that comes while the caller
// still uses it.
std::shared_ptr<MdvFile> Find(unsigned long handle)
{
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.files.find(handle);
    return it == t.files.end() ? nullptr : it->second;
}

}  // namespace

extern "C" int MDV_OpenFile(unsigned long* handle, const char* path, int mode)
{
    if (!handle || !path || (mode != MDV_MODE_INDEX && mode != MDV_MODE_LENGTH))
        return MDV_ERR_HANDLE;
    auto file = std::make_shared<MdvFile>();
    // Opening runs before the table is locked; a failure leaves *handle untouched and uses up no
    // number.
    int result = file->Open(path, mode == MDV_MODE_LENGTH);
    if (result != MDV_OK)
        return result;
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    *handle = t.next++;
    t.files[*handle] = std::move(file);
    return MDV_OK;
}

extern "C" int MDV_CloseFile(unsigned long handle)
{
    HandleTable& t = Table();
    std::lock_guard<std::mutex> guard(t.lock);
    // Drops only the table's reference: a call under way keeps the file until it returns. Closing
    // twice gives MDV_ERR_HANDLE.
    return t.files.erase(handle) ? MDV_OK : MDV_ERR_HANDLE;
}

extern "C" int MDV_Get_Video(unsigned long handle, av_s* video, int channel)
{
    auto file = Find(handle);
    return file ? file->GetVideo(video, channel) : MDV_ERR_HANDLE;
}

extern "C" int MDV_Get_Length(unsigned long handle, int channel, uint64_t* lengthUs)
{
    auto file = Find(handle);
    return file ? file->GetLength(channel, lengthUs) : MDV_ERR_HANDLE;
}

extern "C" int MDV_Seek_First(unsigned long handle, int channel)
{
    auto file = Find(handle);
    return file ? file->SeekFirst(channel) : MDV_ERR_HANDLE;
}

extern "C" int MDV_ReadHeader(unsigned long handle, void* buffer, unsigned* size)
{
    auto file = Find(handle);
    return file ? file->ReadHeader(buffer, size) : MDV_ERR_HANDLE;
}

// The read position belongs to the file object, so all users of one handle share it.
extern "C" int MDV_ReadFrame(unsigned long handle, void* buffer, unsigned* size, int* channel, int* kind,
                             uint64_t* time, uint64_t* secondValue)
{
    auto file = Find(handle);
    return file ? file->ReadFrame(buffer, size, channel, kind, time, secondValue) : MDV_ERR_HANDLE;
}

extern "C" int MDV_Seek_IFrame(unsigned long handle, int channel, uint64_t time)
{
    auto file = Find(handle);
    return file ? file->SeekIFrame(channel, time) : MDV_ERR_HANDLE;
}
