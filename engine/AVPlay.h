/* The playback engine zentrik: plug-in routing, searching and players that
 * play the channels of one recording group on one clock with sound. Plain C
 * exports with the prefix AVPLAY_; every one returns 0 (RESULT_OK), 1
 * (RESULT_FAIL) or, from the open calls, 2 (RESULT_NEED_PASSWORD). A call
 * that takes a handle returns 1 at once for a null handle.
 *
 * Windows are WindowHandle tables of the program. Callbacks run on engine
 * threads (end of play on the player's clock thread, side data on a channel
 * thread or inside AVPLAY_SetPlayTime / AVPLAY_PlayFirstFrame, drawing on
 * whichever thread draws): they should copy what they need and post. */
#ifndef TRAMVUE_AVPLAY_H
#define TRAMVUE_AVPLAY_H

#include <stdint.h>
#include "AvShow.h"
#include "RecordTypes.h"
#include "WindowHandle.h"

#define AVPLAY_API extern "C" __attribute__((visibility("default")))

typedef struct CPlaySession* AVPLAY_HANDLE;

/* One side-data frame of a channel (a SideDataRecord); data is valid during the call only. */
typedef void (*BFrameCallBack)(int channel, const uint8_t* data, int length, uint32_t timeLow, uint32_t timeHigh,
                               void* user);
/* End of play; state is always 0. */
typedef void (*EndCallBack)(int state, void* user);

/* Library set-up and plug-in routing. AVPLAY_Initialize and
 * AVPLAY_UnInitialize may be called from any thread, also while other calls
 * run. */
AVPLAY_API int AVPLAY_Initialize(void);
/* Unloads the plug-ins. 1, and they stay loaded, while anything still reads
 * through them: a player or a conversion still open, a closed one whose
 * thread has not yet ended, or a check, search or open under way on any
 * thread; from inside a search, side-data, end or conversion callback, 1 at
 * once. Let them end, close every handle and call it again. */
AVPLAY_API int AVPLAY_UnInitialize(void);
/* A path or folder must end within MAX_PATH_LEN bytes (a path slot is read no
 * further), a password list must hold its count of entries (none when the
 * count is 0), and a channel number must be one a file group holds (0 to 15):
 * every check, search and open, conversions' included, answers 1 to anything
 * else. */
AVPLAY_API int AVPLAY_CheckFileName(const char* path, PluginName* name);
AVPLAY_API int AVPLAY_CheckFolder(const char* folder, const PasswordEntry* passwords, int count, int requirePassword,
                                  PluginName* name, TerminalInfo* terminal, IoNames* ioNames);
AVPLAY_API int AVPLAY_SearchDay(const char* folder, const char* pluginName, void* user, DayCallBack callback);
AVPLAY_API int AVPLAY_SearchFile(const char* folder, const char* pluginName, void* user, FileCallBack callback);
AVPLAY_API int AVPLAY_SearchEvent(const char* folder, const char* pluginName, void* user, EventCallBack callback);
AVPLAY_API int AVPLAY_SetVideoParam(int watermarkCheck);
AVPLAY_API int AVPLAY_SetDDrawParam(int value);

/* Windows that AVPLAY_OpenFileEx may name by their decimal value. Only a
 * registered handle is ever used; any other number makes the open fail. */
AVPLAY_API int AVPLAY_RegisterWindow(WindowHandle* window);
AVPLAY_API int AVPLAY_UnregisterWindow(WindowHandle* window);

/* Players: up to 10 channels. Channel indexes are positions in the open call's lists. */
AVPLAY_API int AVPLAY_OpenFile(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels,
                               WindowHandle* const* windows, int count, const PasswordEntry* passwords,
                               int passwordCount, int requirePassword, AVPLAY_HANDLE* handle);
/* Lists as texts split at ';': paths, channel numbers, window values (decimal). */
AVPLAY_API int AVPLAY_OpenFileEx(const char* pluginName, const char* paths, const char* channels,
                                 const char* windows, int count, AVPLAY_HANDLE* handle);
/* Once it returns the handle is finished: no call may be given it again,
 * not even AVPLAY_CloseFile (it may already be freed). */
AVPLAY_API int AVPLAY_CloseFile(AVPLAY_HANDLE handle);
AVPLAY_API int AVPLAY_Play(AVPLAY_HANDLE handle);
AVPLAY_API int AVPLAY_Stop(AVPLAY_HANDLE handle);
AVPLAY_API int AVPLAY_Pause(AVPLAY_HANDLE handle, int pause);
/* -4..4: 1..4 fast (2x..8x, 4 key frames only), 0 normal with sound, -1..-4
 * slow (1/1..1/4). Any other rate is refused (1) and the rate stays. */
AVPLAY_API int AVPLAY_SetPlayRate(AVPLAY_HANDLE handle, int rate);
AVPLAY_API int AVPLAY_GetPlayTime(AVPLAY_HANDLE handle, int* ms);
/* ms from the start of the group. A time before the start seeks to the
 * start; one past the end leaves the clock there and ends play once. */
AVPLAY_API int AVPLAY_SetPlayTime(AVPLAY_HANDLE handle, int ms);
AVPLAY_API int AVPLAY_PlayFirstFrame(AVPLAY_HANDLE handle);
AVPLAY_API int AVPLAY_GetFileInfo(AVPLAY_HANDLE handle, FileInfo* info);
AVPLAY_API int AVPLAY_GetTerminalInfo(AVPLAY_HANDLE handle, TerminalInfo* terminal);
AVPLAY_API int AVPLAY_GetIOName(AVPLAY_HANDLE handle, IoNames* ioNames);
AVPLAY_API int AVPLAY_GetVideoSize(AVPLAY_HANDLE handle, int channel, int* width, int* height);
AVPLAY_API int AVPLAY_ReadFirstGPSInfo(AVPLAY_HANDLE handle, int channel, int maxPairs, GpsRecord* gps);
AVPLAY_API int AVPLAY_SetBFrameCallBack(AVPLAY_HANDLE handle, void* user, BFrameCallBack callback);
AVPLAY_API int AVPLAY_SetEndCallBack(AVPLAY_HANDLE handle, void* user, EndCallBack callback);
/* (message, channel index, 0) is posted to window when a channel learns its picture size. */
AVPLAY_API int AVPLAY_SetMsgInitDraw(AVPLAY_HANDLE handle, WindowHandle* window, uint32_t message);
AVPLAY_API int AVPLAY_PlaySound(AVPLAY_HANDLE handle, int channel);
AVPLAY_API int AVPLAY_StopSound(AVPLAY_HANDLE handle);
AVPLAY_API int AVPLAY_SetVolume(AVPLAY_HANDLE handle, int volume);
/* 0 when the BMP file was written; 1 when there is no picture yet or it could not be written. */
AVPLAY_API int AVPLAY_CaptureBMP(AVPLAY_HANDLE handle, int channel, const char* path);
/* Why a channel shows no pictures: *problem is AVPLAY_VIDEO_PROBLEM_NONE, or
 * AVPLAY_VIDEO_PROBLEM_FORMAT once its pictures turned out to be in a format
 * the player cannot show (they are dropped; the clock runs on). */
#define AVPLAY_VIDEO_PROBLEM_NONE 0
#define AVPLAY_VIDEO_PROBLEM_FORMAT 1
AVPLAY_API int AVPLAY_GetVideoProblem(AVPLAY_HANDLE handle, int channel, int* problem);

/* Drawing. */
AVPLAY_API int AVPLAY_AdjustedWnd(AVPLAY_HANDLE handle);
AVPLAY_API int AVPLAY_ShowOSDText(AVPLAY_HANDLE handle, int channel, int slot, const char* text, int x, int y,
                                  int anchor, uint32_t colour);
AVPLAY_API int AVPLAY_SetPlayRect(AVPLAY_HANDLE handle, int channel, const AvShowRect* rect);
AVPLAY_API int AVPLAY_SetMirrorMode(AVPLAY_HANDLE handle, int channel, int mode);
AVPLAY_API int AVPLAY_SetDisplayCallBack(AVPLAY_HANDLE handle, void* user, DisplayCallBack callback);

/* Kept for the program's sake; they do nothing. */
AVPLAY_API int AVPLAY_CaptureJPEG(int a, int b, int c);
AVPLAY_API int AVPLAY_SetDecCallBack(int a, int b, int c);
AVPLAY_API int AVPLAY_PlayOneByOne(int value);

#include "convert/AVPlayConvert.h"

#endif
