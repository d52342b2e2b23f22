// Recording-format plug-ins for the engine's tests, built several times with
// different answers: they read the test format of FakeRecording.h (".fake").
//   FAKE_TAG     the text a folder or file path must hold to be accepted
//   FAKE_LOCKED  every check and open answers "password needed"
//   FAKE_PARTIAL only a few entries are exported
#include <atomic>
#include <cstring>
#include <string>
#include <vector>
#include "FakeRecording.h"
#include "PathUtil.h"
#include "RecordTypes.h"

#define EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<int> openCount{0};
std::atomic<int> closeCount{0};

bool Accepts(const char* path)
{
    if (!path)
        return false;
#ifdef FAKE_LOCKED
    return false;
#else
    return strstr(path, FAKE_TAG) != nullptr;
#endif
}

int RefusalCode()
{
#ifdef FAKE_LOCKED
    return RESULT_NEED_PASSWORD;
#else
    return RESULT_FAIL;
#endif
}

#ifndef FAKE_PARTIAL
struct Reader {
    FakeRecording recording;
    size_t next = 0;
    std::string path;
};

void Fill(FrameRecord* record, const FakeFrame& frame)
{
    record->time = frame.time;
    record->data = frame.bytes.data();
    record->length = static_cast<uint32_t>(frame.bytes.size());
    record->type = frame.type;
}

// A video frame takes the side-data frame right after it as its aux record.
int Deliver(Reader* r, size_t index, FrameRecord* main, FrameRecord* aux)
{
    Fill(main, r->recording.frames[index]);
    r->next = index + 1;
    if ((main->type == FRAME_VIDEO_KEY || main->type == FRAME_VIDEO) && r->next < r->recording.frames.size() &&
        r->recording.frames[r->next].type == FRAME_SIDE_DATA) {
        Fill(aux, r->recording.frames[r->next]);
        ++r->next;
    }
    return 0;
}
#endif

}  // namespace

EXPORT int FAKE_OpenCount() { return openCount; }
EXPORT int FAKE_CloseCount() { return closeCount; }

// Called at the start of every open, on the opening thread (null: none).
typedef void (*FakeOpenHook)(void* user);
static FakeOpenHook openHook = nullptr;
static void* openHookUser = nullptr;
EXPORT void FAKE_SetOpenHook(FakeOpenHook hook, void* user)
{
    openHook = hook;
    openHookUser = user;
}

// Called at the start of every folder check, on the checking thread (null: none).
static FakeOpenHook checkHook = nullptr;
static void* checkHookUser = nullptr;
EXPORT void FAKE_SetCheckHook(FakeOpenHook hook, void* user)
{
    checkHook = hook;
    checkHookUser = user;
}

// Called at the start of every frame read with the reader's path, on the
// reading thread (null: none). A hook that waits stands for a read stuck on a
// card that was pulled out.
typedef void (*FakeReadHook)(const char* path, void* user);
static std::atomic<FakeReadHook> readHook{nullptr};
static std::atomic<void*> readHookUser{nullptr};
EXPORT void FAKE_SetReadHook(FakeReadHook hook, void* user)
{
    readHookUser = user;
    readHook = hook;
}

// Called at the start of every frame read that delivers a frame, with the
// time of that frame, on the reading thread (null: none). A hook that waits
// holds the read at a place in the recording.
typedef void (*FakeFrameReadHook)(int64_t time, void* user);
static std::atomic<FakeFrameReadHook> frameReadHook{nullptr};
static std::atomic<void*> frameReadHookUser{nullptr};
EXPORT void FAKE_SetFrameReadHook(FakeFrameReadHook hook, void* user)
{
    frameReadHookUser = user;
    frameReadHook = hook;
}

EXPORT int AVFILE_Initialize(void) { return 0; }

EXPORT int AVFILE_CheckFolder(const char* folder, const PasswordEntry*, int, int, TerminalInfo* terminal,
                              IoNames* ioNames)
{
    if (checkHook)
        checkHook(checkHookUser);
    if (terminal) {
        memset(terminal, 0, sizeof(*terminal));
        strncpy(terminal->text1, FAKE_NAME, sizeof(terminal->text1) - 1);
    }
    return Accepts(folder) ? 0 : RefusalCode();
}

EXPORT int AVFILE_CheckFileName(const char* path)
{
    return Accepts(path) ? 0 : 1;
}

#ifndef FAKE_PARTIAL

EXPORT int AVFILE_UnInitialize(void) { return 0; }

EXPORT int AVFILE_SearchDay(const char* folder, void* user, DayCallBack callback)
{
    DayRecord day{};
    day.year = 2024;
    day.month = 5;
    day.day = 7;
    strncpy(day.path, folder, sizeof(day.path) - 1);
    callback(&day, user);
    return 0;
}

EXPORT int AVFILE_SearchFile(const char* folder, void* user, FileCallBack callback)
{
    std::vector<DirEntry> entries;
    ListDirectory(folder, entries);
    for (const DirEntry& entry : entries) {
        if (entry.isFolder || !MatchPattern(entry.name.c_str(), "*.fake"))
            continue;
        FileGroupRecord group{};
        strncpy(group.paths[0], JoinPath(folder, entry.name).c_str(), MAX_PATH_LEN - 1);
        group.count = 1;
        callback(&group, user);
    }
    return 0;
}

EXPORT int AVFILE_SearchEvent(const char*, void* user, EventCallBack callback)
{
    EventRecord event{};
    event.category = EVENT_ALARM;
    event.code = 1001;
    callback(&event, user);
    return 0;
}

EXPORT int AVFILE_FEOpenFile(const char* path, int, const PasswordEntry*, int, int requirePassword, void** handle)
{
    if (openHook)
        openHook(openHookUser);
    if (!Accepts(path))
        return RefusalCode();
    auto* reader = new Reader();
    if (!ReadFakeRecording(path, reader->recording)) {
        delete reader;
        return 1;
    }
    reader->path = path;
    *handle = reader;
    ++openCount;
    return 0;
}

EXPORT int AVFILE_FECloseFile(void* handle)
{
    if (!handle)
        return 1;
    delete static_cast<Reader*>(handle);
    ++closeCount;
    return 0;
}

EXPORT int AVFILE_FEGetWaveFormat(void* handle, AudioFormat* format, int* frameBytes, int* codec, int* param)
{
    if (!handle)
        return 1;
    auto* r = static_cast<Reader*>(handle);
    *format = AudioFormat{1, 1, 8000, 16000, 2, 16, 0, 0};
    *frameBytes = 1280;
    *codec = r->recording.audioCodec;
    *param = r->recording.codecParam;
    return 0;
}

EXPORT int AVFILE_FEGetFileInfo(void* handle, FileInfo* info)
{
    if (!handle)
        return 1;
    auto* r = static_cast<Reader*>(handle);
    memset(info, 0, sizeof(*info));
    info->start.wYear = 2024;
    info->start.wMonth = 5;
    info->start.wDay = 7;
    info->durationMs = r->recording.durationMs;
    info->frameRate = 25;
    for (const FakeFrame& f : r->recording.frames) {
        if (f.type == FRAME_VIDEO_KEY || f.type == FRAME_VIDEO) {
            info->firstFrameTime = f.time;
            break;
        }
    }
    return 0;
}

EXPORT int AVFILE_FEGetIOName(void* handle, IoNames* names)
{
    if (!handle)
        return 1;
    memset(names, 0, sizeof(*names));
    strcpy(names->names[0], "IO_1");
    names->count = 1;
    return 0;
}

EXPORT int AVFILE_FEGetTerminalInfo(void* handle, TerminalInfo* terminal)
{
    if (!handle)
        return 1;
    memset(terminal, 0, sizeof(*terminal));
    strcpy(terminal->text1, FAKE_NAME);
    terminal->flags = static_cast<Reader*>(handle)->recording.terminalFlags;
    return 0;
}

EXPORT int AVFILE_FESeekBegin(void* handle)
{
    if (!handle)
        return 1;
    static_cast<Reader*>(handle)->next = 0;
    return 0;
}

static void CallReadHook(const Reader* r)
{
    if (const FakeReadHook hook = readHook.load())
        hook(r->path.c_str(), readHookUser.load());
}

EXPORT int AVFILE_FEReadFrame(void* handle, FrameRecord* main, FrameRecord* aux)
{
    if (!handle)
        return 1;
    auto* r = static_cast<Reader*>(handle);
    CallReadHook(r);
    if (r->next >= r->recording.frames.size())
        return 1;
    if (const FakeFrameReadHook hook = frameReadHook.load())
        hook(r->recording.frames[r->next].time, frameReadHookUser.load());
    return Deliver(r, r->next, main, aux);
}

EXPORT int AVFILE_FESeekIFrame(void* handle, uint32_t low, uint32_t high)
{
    if (!handle)
        return 1;
    auto* r = static_cast<Reader*>(handle);
    const int64_t t = static_cast<int64_t>(uint64_t(high) << 32 | low);
    size_t found = 0;
    for (size_t i = 0; i < r->recording.frames.size(); ++i) {
        const FakeFrame& f = r->recording.frames[i];
        if (f.type == FRAME_VIDEO_KEY && f.time <= t)
            found = i;
    }
    r->next = found;
    return 0;
}

EXPORT int AVFILE_FEBackwardIFrame(void* handle, FrameRecord* main, FrameRecord* aux)
{
    if (!handle)
        return 1;
    auto* r = static_cast<Reader*>(handle);
    CallReadHook(r);
    for (size_t i = r->next; i < r->recording.frames.size(); ++i) {
        if (r->recording.frames[i].type == FRAME_VIDEO_KEY)
            return Deliver(r, i, main, aux);
    }
    r->next = r->recording.frames.size();
    return 1;
}

EXPORT int AVFILE_FEForwardIFrame(void* handle, FrameRecord*, FrameRecord*)
{
    return 1;
}

EXPORT int AVFILE_CheckWaterMark(const uint8_t* data, int length)
{
    // Frames whose last byte is 0x5A carry a good mark.
    return length > 0 && data[length - 1] == 0x5A ? 0 : 1;
}

#endif
