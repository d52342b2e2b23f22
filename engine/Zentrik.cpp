// The AVPLAY_ exports: handle checks and forwarding to the registry and the
// players. The library's load and unload name and release its logger.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "AVFileManager.h"
#include "AVPlay.h"
#include "LogFile.h"
#include "PlaySession.h"
#include "SessionReaper.h"
#include "StrEx.h"
#include "WindowRegistry.h"

namespace {

// Exposes the player as a flat C interface: an export tests the handle and the pointers it uses
// itself, then passes the work to the plug-in manager, the window registry or a player. A handle
// is a CPlaySession pointer in disguise, made by AVPLAY_OpenFile and finished by AVPLAY_CloseFile.
// Calls on an open player count themselves in, which lets a close tell whether the player can be
// deleted at once or must go to the reaper. AVPLAY_UnInitialize waits for that reaper before it
// lets the plug-ins go, so players have to be closed first. Refusals made here return 1; other
// results are passed up from below.
__attribute__((constructor)) void OnLoad()
{
    CLogFile::GetInstance()->SetModuleName("zentrik");
}

// Runs when the library is unloaded or the process exits normally, whether or not
// AVPLAY_UnInitialize was called.
__attribute__((destructor)) void OnUnload()
{
    CLogFile::ReleaseInstance();
}

// The longest wait of AVPLAY_UnInitialize for closed players to be destroyed.
constexpr uint32_t kReaperDrainMs = 5000;

// Only changes the type. Null stays null, which the callers test; any other value must be a handle
// from AVPLAY_OpenFile that has not been closed, since nothing here can tell a stale one.
CPlaySession* Session(AVPLAY_HANDLE handle)
{
    return reinterpret_cast<CPlaySession*>(handle);
}

}  // namespace

AVPLAY_API int AVPLAY_Initialize(void)
{
    // The result is 0 whatever the scan finds, so it does not tell the caller that a plug-in was
    // loaded.
    CAVFileManager::GetInstance()->Scan();
    return 0;
}

// Makes three tests, and the order matters: the thread test comes first because the drain would
// otherwise wait up to 5000 ms for work that cannot end before this thread returns. A result of 1
// leaves the plug-ins loaded, and the caller may try again later.
AVPLAY_API int AVPLAY_UnInitialize(void)
{
    // From a callback, or inside a search: what called back holds the
    // plug-ins until it returns, and a closed player or conversion being
    // destroyed may be waiting for this very thread.
    if (CAVFileManager::InUseOnThisThread())
        return 1;
    // A player whose thread is still stuck in a plug-in read keeps the
    // plug-ins loaded: unloading them would pull the code from under it.
    if (!DrainSessionReaper(kReaperDrainMs)) {
        CLogFile::GetInstance()->Write(3, "a closed player's thread has not ended; the plug-ins stay loaded");
        return 1;
    }
    // So does a player or a conversion that is still open, and a check, a
    // search or an open under way on another thread.
    if (!CAVFileManager::ReleaseInstance()) {
        CLogFile::GetInstance()->Write(3, "the plug-ins are still in use; they stay loaded");
        return 1;
    }
    return 0;
}

AVPLAY_API int AVPLAY_CheckFileName(const char* path, PluginName* name)
{
    return CAVFileManager::GetInstance()->CheckFileName(path, name);
}

AVPLAY_API int AVPLAY_CheckFolder(const char* folder, const PasswordEntry* passwords, int count, int requirePassword,
                                  PluginName* name, TerminalInfo* terminal, IoNames* ioNames)
{
    return CAVFileManager::GetInstance()->CheckFolder(folder, passwords, count, requirePassword, name, terminal,
                                                      ioNames);
}

AVPLAY_API int AVPLAY_SearchDay(const char* folder, const char* pluginName, void* user, DayCallBack callback)
{
    return CAVFileManager::GetInstance()->SearchDay(folder, pluginName, user, callback);
}

AVPLAY_API int AVPLAY_SearchFile(const char* folder, const char* pluginName, void* user, FileCallBack callback)
{
    return CAVFileManager::GetInstance()->SearchFile(folder, pluginName, user, callback);
}

AVPLAY_API int AVPLAY_SearchEvent(const char* folder, const char* pluginName, void* user, EventCallBack callback)
{
    return CAVFileManager::GetInstance()->SearchEvent(folder, pluginName, user, callback);
}

// Takes no handle, so the setting is not tied to one open player.
AVPLAY_API int AVPLAY_SetVideoParam(int watermarkCheck)
{
    SetWatermarkCheck(watermarkCheck);
    return 0;
}

// Ignores its argument and reports success, as AVPLAY_CaptureJPEG and AVPLAY_SetDecCallBack do.
AVPLAY_API int AVPLAY_SetDDrawParam(int) { return 0; }

AVPLAY_API int AVPLAY_RegisterWindow(WindowHandle* window) { return RegisterWindow(window); }
AVPLAY_API int AVPLAY_UnregisterWindow(WindowHandle* window) { return UnregisterWindow(window); }

// Creates the player, opens it and gives it out as a handle. *handle is written only on success;
// after a failure it keeps its old value, so the caller must go by the result.
AVPLAY_API int AVPLAY_OpenFile(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels,
                               WindowHandle* const* windows, int count, const PasswordEntry* passwords,
                               int passwordCount, int requirePassword, AVPLAY_HANDLE* handle)
{
    // A count of 0 or of kMaxPlayChannels + 1 is refused before anything is allocated. The plug-in
    // name, windows and passwords are not tested here but go to Open as given.
    if (!handle || !paths || !channels || count < 1 || count > kMaxPlayChannels)
        return 1;
    auto* session = new CPlaySession();
    const int result = session->Open(pluginName, paths, channels, windows, count, passwords, passwordCount,
                                     requirePassword);
    // The handle of a player that failed to open was never given out, so no other export can be
    // inside it: it is deleted directly, without BeginClose or the reaper.
    if (result != 0) {
        delete session;
        return result;
    }
    *handle = reinterpret_cast<AVPLAY_HANDLE>(session);
    return 0;
}

// Text form of AVPLAY_OpenFile: three lists separated by semicolons, matched by position, and no
// passwords. Channels "0;3" fill channelTable[0] with 0 and channelTable[1] with 3, which go with
// the first and second path and window. Entries that a list does not fill stay an empty path,
// channel 0 or a null window.
AVPLAY_API int AVPLAY_OpenFileEx(const char* pluginName, const char* paths, const char* channels,
                                 const char* windows, int count, AVPLAY_HANDLE* handle)
{
    constexpr size_t kMaxPieces = MAX_GROUP_CHANNELS;
    if (!pluginName || !paths || !channels || !windows || !handle)
        return 1;
    std::vector<std::string> pathPieces, channelPieces, windowPieces;
    SplitString(paths, ';', pathPieces);
    SplitString(channels, ';', channelPieces);
    SplitString(windows, ';', windowPieces);
    // The tables below have MAX_GROUP_CHANNELS entries each, and the loops run over the pieces,
    // not over count; this test keeps them within bounds.
    if (pathPieces.size() > kMaxPieces || channelPieces.size() > kMaxPieces || windowPieces.size() > kMaxPieces)
        return 1;
    // One flat block in which row i starts at i * MAX_PATH_LEN, the layout of the array type it is
    // cast to below. The zero fill also ends each path, as only the characters are copied in.
    std::vector<char> pathTable(MAX_GROUP_CHANNELS * MAX_PATH_LEN, 0);
    int channelTable[MAX_GROUP_CHANNELS] = {};
    WindowHandle* windowTable[MAX_GROUP_CHANNELS] = {};
    for (size_t i = 0; i < pathPieces.size(); ++i) {
        // A path of exactly MAX_PATH_LEN characters would fill its row, leave no terminator and
        // run on into the next row; the longest one accepted is one shorter.
        if (pathPieces[i].size() >= MAX_PATH_LEN)
            return 1;
        memcpy(&pathTable[i * MAX_PATH_LEN], pathPieces[i].data(), pathPieces[i].size());
    }
    // atoi gives 0 for a piece that does not begin with a number, so such a piece selects channel
    // 0.
    for (size_t i = 0; i < channelPieces.size(); ++i)
        channelTable[i] = atoi(channelPieces[i].c_str());
    // The windows stay registered until the player holds them.
    CWindowLookUp lookUp;
    // A single window that is not found refuses the whole open, before any player is created.
    for (size_t i = 0; i < windowPieces.size(); ++i) {
        if (!lookUp.Find(windowPieces[i], &windowTable[i]))
            return 1;
    }
    // The call finishes before lookUp is destroyed at the return, so the windows are held
    // throughout the open. The range of count is tested there.
    return AVPLAY_OpenFile(pluginName, reinterpret_cast<const char(*)[MAX_PATH_LEN]>(pathTable.data()), channelTable,
                           windowTable, count, nullptr, 0, 0, handle);
}

// Ends the handle in either case below; the caller must not use it again, even if the player
// itself lives on for a while.
AVPLAY_API int AVPLAY_CloseFile(AVPLAY_HANDLE handle)
{
    CPlaySession* session = Session(handle);
    if (!session)
        return 1;
    // Closed from a callback, inside another call of the player, or with a
    // thread that does not stop in time (a read stuck on a pulled card): the
    // player is destroyed away from the caller, once those have returned.
    if (session->BeginClose())
        delete session;
    else
        ReapSessionLater(session);
    // 0 says that the handle is finished, not that the player is gone: AVPLAY_UnInitialize is what
    // waits for the ones left to the reaper.
    return 0;
}

// Counts the call in while it runs: a close from a callback inside it leaves
// the player alive until it has returned.
#define SESSION_OR_FAIL(handle)               \
    CPlaySession* session = Session(handle);  \
    if (!session)                             \
        return 1;                             \
    const CPlaySession::CCall call(session)

AVPLAY_API int AVPLAY_Play(AVPLAY_HANDLE handle)
{
    // Declares session and the guard in this scope, so it must come before the first use of
    // session. The guard is destroyed after the return expression has been evaluated, which keeps
    // the whole forwarded call counted.
    SESSION_OR_FAIL(handle);
    return session->Play();
}

AVPLAY_API int AVPLAY_Stop(AVPLAY_HANDLE handle)
{
    SESSION_OR_FAIL(handle);
    return session->Stop();
}

AVPLAY_API int AVPLAY_Pause(AVPLAY_HANDLE handle, int pause)
{
    SESSION_OR_FAIL(handle);
    return session->Pause(pause);
}

AVPLAY_API int AVPLAY_SetPlayRate(AVPLAY_HANDLE handle, int rate)
{
    SESSION_OR_FAIL(handle);
    return session->SetPlayRate(rate);
}

AVPLAY_API int AVPLAY_GetPlayTime(AVPLAY_HANDLE handle, int* ms)
{
    SESSION_OR_FAIL(handle);
    return session->GetPlayTime(ms);
}

AVPLAY_API int AVPLAY_SetPlayTime(AVPLAY_HANDLE handle, int ms)
{
    SESSION_OR_FAIL(handle);
    return session->SetPlayTime(ms);
}

AVPLAY_API int AVPLAY_PlayFirstFrame(AVPLAY_HANDLE handle)
{
    SESSION_OR_FAIL(handle);
    return session->PlayFirstFrame();
}

AVPLAY_API int AVPLAY_GetFileInfo(AVPLAY_HANDLE handle, FileInfo* info)
{
    SESSION_OR_FAIL(handle);
    return session->GetFileInfo(info);
}

AVPLAY_API int AVPLAY_GetTerminalInfo(AVPLAY_HANDLE handle, TerminalInfo* terminal)
{
    SESSION_OR_FAIL(handle);
    CPlayChannel* channel = session->GetChannel(0);
    // The condition is channel && terminal as a whole, so either one being null gives 1. Channel 0
    // answers for the whole group, within the wait limit that the session sets.
    return channel && terminal ? channel->GetTerminalInfo(terminal, session->WaitLimit()) : 1;
}

AVPLAY_API int AVPLAY_GetIOName(AVPLAY_HANDLE handle, IoNames* ioNames)
{
    SESSION_OR_FAIL(handle);
    CPlayChannel* channel = session->GetChannel(0);
    return channel && ioNames ? channel->GetIOName(ioNames, session->WaitLimit()) : 1;
}

AVPLAY_API int AVPLAY_GetVideoSize(AVPLAY_HANDLE handle, int channelIndex, int* width, int* height)
{
    SESSION_OR_FAIL(handle);
    CPlayChannel* channel = session->GetChannel(channelIndex);
    // Tested together before either size is stored, so a refused call leaves both outputs
    // untouched.
    if (!channel || !width || !height)
        return 1;
    *width = channel->GetVideoWidth();
    *height = channel->GetVideoHeight();
    return 0;
}

AVPLAY_API int AVPLAY_ReadFirstGPSInfo(AVPLAY_HANDLE handle, int channelIndex, int maxPairs, GpsRecord* gps)
{
    SESSION_OR_FAIL(handle);
    CPlayChannel* channel = session->GetChannel(channelIndex);
    return channel ? channel->ReadFirstGps(maxPairs, gps, session->WaitLimit()) : 1;
}

AVPLAY_API int AVPLAY_SetBFrameCallBack(AVPLAY_HANDLE handle, void* user, BFrameCallBack callback)
{
    SESSION_OR_FAIL(handle);
    session->SetBFrameCallBack(user, callback);
    return 0;
}

AVPLAY_API int AVPLAY_SetEndCallBack(AVPLAY_HANDLE handle, void* user, EndCallBack callback)
{
    SESSION_OR_FAIL(handle);
    session->SetEndCallBack(user, callback);
    return 0;
}

AVPLAY_API int AVPLAY_SetMsgInitDraw(AVPLAY_HANDLE handle, WindowHandle* window, uint32_t message)
{
    SESSION_OR_FAIL(handle);
    session->SetMsgInitDraw(window, message);
    return 0;
}

AVPLAY_API int AVPLAY_PlaySound(AVPLAY_HANDLE handle, int channelIndex)
{
    SESSION_OR_FAIL(handle);
    return session->PlaySound(channelIndex);
}

AVPLAY_API int AVPLAY_StopSound(AVPLAY_HANDLE handle)
{
    SESSION_OR_FAIL(handle);
    return session->StopSound();
}

AVPLAY_API int AVPLAY_SetVolume(AVPLAY_HANDLE handle, int volume)
{
    SESSION_OR_FAIL(handle);
    // The volume goes to every channel, not just one chosen for sound. The index stays below
    // GetCount, which is why GetChannel's result is not tested here, unlike for an index from the
    // caller.
    for (int i = 0; i < session->GetCount(); ++i)
        session->GetChannel(i)->SetVolume(volume);
    return 0;
}

AVPLAY_API int AVPLAY_CaptureBMP(AVPLAY_HANDLE handle, int channelIndex, const char* path)
{
    SESSION_OR_FAIL(handle);
    CPlayChannel* channel = session->GetChannel(channelIndex);
    return channel ? channel->CaptureBMP(path) : 1;
}

// AVPLAY_GetVideoProblem hands out the channel's value without converting it, so these engine and
// public constants must stay equal; the build stops if they drift apart.
static_assert(VIDEO_PROBLEM_NONE == AVPLAY_VIDEO_PROBLEM_NONE && VIDEO_PROBLEM_FORMAT == AVPLAY_VIDEO_PROBLEM_FORMAT);

AVPLAY_API int AVPLAY_GetVideoProblem(AVPLAY_HANDLE handle, int channelIndex, int* problem)
{
    SESSION_OR_FAIL(handle);
    CPlayChannel* channel = session->GetChannel(channelIndex);
    if (!channel || !problem)
        return 1;
    *problem = channel->GetVideoProblem();
    return 0;
}

AVPLAY_API int AVPLAY_AdjustedWnd(AVPLAY_HANDLE handle)
{
    SESSION_OR_FAIL(handle);
    for (int i = 0; i < session->GetCount(); ++i)
        session->GetChannel(i)->Draw().AdjustedWnd();
    return 0;
}

AVPLAY_API int AVPLAY_ShowOSDText(AVPLAY_HANDLE handle, int channelIndex, int slot, const char* text, int x, int y,
                                  int anchor, uint32_t colour)
{
    SESSION_OR_FAIL(handle);
    // -1 is a marker for all channels and must be handled before GetChannel takes the number as an
    // index. With four channels open, -1 sets the slot in channels 0 to 3, while 2 sets it in
    // channel 2 alone.
    if (channelIndex == -1) {
        for (int i = 0; i < session->GetCount(); ++i)
            session->GetChannel(i)->Draw().SetOSDText(slot, text, x, y, anchor, colour);
        return 0;
    }
    CPlayChannel* channel = session->GetChannel(channelIndex);
    if (!channel)
        return 1;
    channel->Draw().SetOSDText(slot, text, x, y, anchor, colour);
    return 0;
}

AVPLAY_API int AVPLAY_SetPlayRect(AVPLAY_HANDLE handle, int channelIndex, const AvShowRect* rect)
{
    SESSION_OR_FAIL(handle);
    CPlayChannel* channel = session->GetChannel(channelIndex);
    if (!channel)
        return 1;
    channel->Draw().SetPlayRect(rect);
    return 0;
}

AVPLAY_API int AVPLAY_SetMirrorMode(AVPLAY_HANDLE handle, int channelIndex, int mode)
{
    SESSION_OR_FAIL(handle);
    CPlayChannel* channel = session->GetChannel(channelIndex);
    if (!channel)
        return 1;
    channel->Draw().SetMirrorMode(mode);
    return 0;
}

AVPLAY_API int AVPLAY_SetDisplayCallBack(AVPLAY_HANDLE handle, void* user, DisplayCallBack callback)
{
    SESSION_OR_FAIL(handle);
    // All channels share the one callback and the one user pointer.
    for (int i = 0; i < session->GetCount(); ++i)
        session->GetChannel(i)->Draw().SetDisplayCallBack(user, callback);
    return 0;
}

AVPLAY_API int AVPLAY_CaptureJPEG(int, int, int) { return 0; }
AVPLAY_API int AVPLAY_SetDecCallBack(int, int, int) { return 0; }
// Only tests its argument: 0 gives 1, and any other value, such as 5, gives 0.
AVPLAY_API int AVPLAY_PlayOneByOne(int value) { return value == 0 ? 1 : 0; }
