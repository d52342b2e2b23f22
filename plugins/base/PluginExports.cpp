// The export layer built into every plug-in: each AVFILE_ function forwards to
// the plug-in's one format manager or to the reader that serves as the handle.
#include "PluginExports.h"
#include <dlfcn.h>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include "FormatManager.h"
#include "LogFile.h"
#include "PluginFamily.h"
#include "RecordingReader.h"

namespace {

// The same three characters in every plug-in that tests watermarks.
constexpr char kWaterMarkTag[] = "TVW";

// Lives until the library is unloaded; the owner frees it then, so that an
// unload leaves nothing behind.
std::mutex g_managerMutex;
std::unique_ptr<CFormatManager> g_manager;

// The handle is a CRecordingReader* that AVFILE_FEOpenFile stored as void*. The cast back is valid
// only because that same type went in: a pointer to a derived class stored there could come back
// at the wrong address.
CRecordingReader* AsReader(void* handle)
{
    return static_cast<CRecordingReader*>(handle);
}

// The plug-in's own file name without folder and extension.
std::string OwnModuleName()
{
    Dl_info info{};
    // The address of a function inside this library makes dladdr report the library's own path,
    // not the host program's.
    if (dladdr(reinterpret_cast<const void*>(&OwnModuleName), &info) && info.dli_fname) {
        std::string name = info.dli_fname;
        size_t slash = name.rfind('/');
        if (slash != std::string::npos)
            name.erase(0, slash + 1);
        // Only the last extension goes, so "fendra_x.so" gives "fendra_x"; a dot in first place is
        // kept, or the name would become empty.
        size_t dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.erase(dot);
        // A search from the end limited to position 0 is a prefix test. A library file named
        // otherwise logs under the family's module name.
        if (name.rfind("fendra_", 0) == 0)
            return name;
    }
    return ThisPluginFamily().moduleName;
}

// Runs while the library is being loaded, so the log files carry the plug-in's name before any
// export is called.
__attribute__((constructor)) void OnPluginLoad()
{
    if (CLogFile* log = CLogFile::GetInstance())
        log->SetModuleName(OwnModuleName().c_str());
}

__attribute__((destructor)) void OnPluginUnload()
{
    CLogFile::ReleaseInstance();
}

}  // namespace

// The manager is built on first use, under the lock, so threads that arrive together share one.
// When createManager gives null, the next call tries again, which is why callers test the result.
// The pointer stays owned here and is used after the lock is released.
CFormatManager* GetFormatManager()
{
    std::lock_guard<std::mutex> guard(g_managerMutex);
    if (!g_manager)
        g_manager.reset(ThisPluginFamily().createManager());
    return g_manager.get();
}

// Pointers handed out earlier dangle after this, so no search or open may still be running. A
// later GetFormatManager builds a new manager.
void ReleaseFormatManager()
{
    std::lock_guard<std::mutex> guard(g_managerMutex);
    g_manager.reset();
}

int MatchWaterMark(const uint8_t* data, int length)
{
    // The recorder appends 4 bytes: the frame's length without them plus the
    // tag read as a little-endian number.
    if (!data || length < 4)
        return 0;
    const uint8_t* tail = data + length - 4;
    uint32_t value = uint32_t(tail[0]) | uint32_t(tail[1]) << 8 | uint32_t(tail[2]) << 16 |
                     uint32_t(tail[3]) << 24;
    // For 100 bytes of frame, length is 104 and the tail B8 56 57 00 reads as 0x005756B8; less 100
    // that is 0x00575654, whose bytes from the lowest are "TVW". Subtracting from the whole number
    // also undoes carries between bytes.
    value -= static_cast<uint32_t>(length - 4);
    char bytes[4] = {char(value & 0xFF), char(value >> 8 & 0xFF), char(value >> 16 & 0xFF),
                     char(value >> 24 & 0xFF)};
    // The tag has three characters, so the fourth byte is not compared.
    static const size_t tagLength = std::strlen(kWaterMarkTag);
    return std::strncmp(bytes, kWaterMarkTag, tagLength) == 0 ? 1 : 0;
}

extern "C" {

int AVFILE_Initialize(void) { return RESULT_OK; }

int AVFILE_UnInitialize(void) { return RESULT_OK; }

// Days are reported through the callback alone; the result is the same whether there were many,
// none or no manager.
int AVFILE_SearchDay(const char* rootFolder, void* user, DayCallBack callback)
{
    if (CFormatManager* manager = GetFormatManager())
        manager->SearchDay(rootFolder, user, callback);
    return RESULT_OK;
}

int AVFILE_SearchFile(const char* dayFolder, void* user, FileCallBack callback)
{
    CFormatManager* manager = GetFormatManager();
    return manager ? manager->SearchFile(dayFolder, user, callback) : RESULT_OK;
}

int AVFILE_SearchEvent(const char* folder, void* user, EventCallBack callback)
{
    CFormatManager* manager = GetFormatManager();
    return manager ? manager->SearchEvent(folder, user, callback) : RESULT_OK;
}

int AVFILE_CheckFileName(const char* path)
{
    CFormatManager* manager = GetFormatManager();
    return manager && path && manager->CheckFileName(path) ? RESULT_OK : RESULT_FAIL;
}

int AVFILE_CheckFolder(const char* folder, const PasswordEntry* passwords, int count,
                       int requirePassword, TerminalInfo* terminal, IoNames* ioNames)
{
    CFormatManager* manager = GetFormatManager();
    if (!manager || !folder)
        return RESULT_FAIL;
    // The last argument marks the folder the caller named; the base passes 0 when it descends into
    // day folders.
    return manager->CheckFolder(folder, passwords, count, requirePassword, terminal, ioNames, 1);
}

int AVFILE_FEOpenFile(const char* path, int channel, const PasswordEntry* passwords, int count,
                      int requirePassword, void** handle)
{
    CFormatManager* manager = GetFormatManager();
    if (!manager || !path || !handle)
        return RESULT_FAIL;
    int result = RESULT_OK;
    CRecordingReader* reader = manager->Open(path, channel, passwords, count, requirePassword, &result);
    // A null reader never counts as success, even if Open left the result untouched. Other codes
    // pass through, so the caller can tell a missing password from an unrecognised file. *handle
    // is written only on success.
    if (!reader)
        return result == RESULT_OK ? RESULT_FAIL : result;
    *handle = reader;
    return RESULT_OK;
}

// Ends the caller's ownership that began with AVFILE_FEOpenFile; the handle must not be used
// again.
int AVFILE_FECloseFile(void* handle)
{
    if (!handle)
        return RESULT_FAIL;
    delete AsReader(handle);
    return RESULT_OK;
}

int AVFILE_FEGetWaveFormat(void* handle, AudioFormat* format, int* frameBytes, int* audioCodec,
                           int* codecParam)
{
    if (!handle)
        return RESULT_FAIL;
    AsReader(handle)->GetWaveFormat(format, frameBytes, audioCodec, codecParam);
    return RESULT_OK;
}

int AVFILE_FEGetFileInfo(void* handle, FileInfo* info)
{
    if (!handle)
        return RESULT_FAIL;
    AsReader(handle)->GetFileInfo(info);
    return RESULT_OK;
}

int AVFILE_FEGetIOName(void* handle, IoNames* ioNames)
{
    return handle ? AsReader(handle)->GetIoNames(ioNames) : RESULT_FAIL;
}

int AVFILE_FEGetTerminalInfo(void* handle, TerminalInfo* terminal)
{
    return handle ? AsReader(handle)->GetTerminalInfo(terminal) : RESULT_FAIL;
}

int AVFILE_FESeekBegin(void* handle)
{
    return handle ? AsReader(handle)->SeekBegin() : RESULT_FAIL;
}

int AVFILE_FEReadFrame(void* handle, FrameRecord* main, FrameRecord* aux)
{
    if (!handle || !main || !aux)
        return RESULT_FAIL;
    return AsReader(handle)->ReadFrame(main, aux);
}

int AVFILE_FESeekIFrame(void* handle, uint32_t timeLow, uint32_t timeHigh)
{
    if (!handle)
        return RESULT_FAIL;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // High 1 and low 2 give 4294967298; both halves 0xFFFFFFFF give -1.
    int64_t time = static_cast<int64_t>(uint64_t(timeHigh) << 32 | timeLow);
    return AsReader(handle)->SeekIFrame(time, 0);
}

int AVFILE_FEBackwardIFrame(void* handle, FrameRecord* main, FrameRecord* aux)
{
    if (!handle || !main || !aux)
        return RESULT_FAIL;
    return AsReader(handle)->BackwardIFrame(main, aux);
}

int AVFILE_FEForwardIFrame(void* handle, FrameRecord* main, FrameRecord* aux)
{
    if (!handle || !main || !aux)
        return RESULT_FAIL;
    return AsReader(handle)->ForwardIFrame(main, aux);
}

int AVFILE_CheckWaterMark(const uint8_t* data, int length)
{
    // A family without watermarks accepts every frame unread, so success here does not prove that
    // a mark was found.
    if (!ThisPluginFamily().hasWaterMark)
        return RESULT_OK;
    return MatchWaterMark(data, length) ? RESULT_OK : RESULT_FAIL;
}

}  // extern "C"
