// The exported interface of every recording-format plug-in (fendra_*.so).
// The engine binds these names with dlsym; each plug-in exports exactly these.
//
// Ownership: a handle is a reader object created by AVFILE_FEOpenFile and
// freed by AVFILE_FECloseFile. A FrameRecord's data points into the reader's
// own buffers and stays valid until the next call on the same handle; copy it
// before calling again. Records passed to search callbacks live only for the
// duration of the call.
#pragma once
#include <cstdint>
#include "RecordTypes.h"

#define FENDRA_EXPORT __attribute__((visibility("default")))

extern "C" {

FENDRA_EXPORT int AVFILE_Initialize(void);
FENDRA_EXPORT int AVFILE_UnInitialize(void);
FENDRA_EXPORT int AVFILE_SearchDay(const char* rootFolder, void* user, DayCallBack callback);
FENDRA_EXPORT int AVFILE_SearchFile(const char* dayFolder, void* user, FileCallBack callback);
FENDRA_EXPORT int AVFILE_SearchEvent(const char* folder, void* user, EventCallBack callback);
FENDRA_EXPORT int AVFILE_CheckFileName(const char* path);
FENDRA_EXPORT int AVFILE_CheckFolder(const char* folder, const PasswordEntry* passwords, int count,
                                     int requirePassword, TerminalInfo* terminal, IoNames* ioNames);
FENDRA_EXPORT int AVFILE_FEOpenFile(const char* path, int channel, const PasswordEntry* passwords,
                                    int count, int requirePassword, void** handle);
FENDRA_EXPORT int AVFILE_FECloseFile(void* handle);
FENDRA_EXPORT int AVFILE_FEGetWaveFormat(void* handle, AudioFormat* format, int* frameBytes,
                                         int* audioCodec, int* codecParam);
FENDRA_EXPORT int AVFILE_FEGetFileInfo(void* handle, FileInfo* info);
FENDRA_EXPORT int AVFILE_FEGetIOName(void* handle, IoNames* ioNames);
FENDRA_EXPORT int AVFILE_FEGetTerminalInfo(void* handle, TerminalInfo* terminal);
FENDRA_EXPORT int AVFILE_FESeekBegin(void* handle);
FENDRA_EXPORT int AVFILE_FEReadFrame(void* handle, FrameRecord* main, FrameRecord* aux);
FENDRA_EXPORT int AVFILE_FESeekIFrame(void* handle, uint32_t timeLow, uint32_t timeHigh);
FENDRA_EXPORT int AVFILE_FEBackwardIFrame(void* handle, FrameRecord* main, FrameRecord* aux);
FENDRA_EXPORT int AVFILE_FEForwardIFrame(void* handle, FrameRecord* main, FrameRecord* aux);
FENDRA_EXPORT int AVFILE_CheckWaterMark(const uint8_t* data, int length);

}  // extern "C"

// Pointer types for binding the exports by name.
typedef int (*PFN_AVFILE_Initialize)(void);
typedef int (*PFN_AVFILE_UnInitialize)(void);
typedef int (*PFN_AVFILE_SearchDay)(const char*, void*, DayCallBack);
typedef int (*PFN_AVFILE_SearchFile)(const char*, void*, FileCallBack);
typedef int (*PFN_AVFILE_SearchEvent)(const char*, void*, EventCallBack);
typedef int (*PFN_AVFILE_CheckFileName)(const char*);
typedef int (*PFN_AVFILE_CheckFolder)(const char*, const PasswordEntry*, int, int, TerminalInfo*, IoNames*);
typedef int (*PFN_AVFILE_FEOpenFile)(const char*, int, const PasswordEntry*, int, int, void**);
typedef int (*PFN_AVFILE_FECloseFile)(void*);
typedef int (*PFN_AVFILE_FEGetWaveFormat)(void*, AudioFormat*, int*, int*, int*);
typedef int (*PFN_AVFILE_FEGetFileInfo)(void*, FileInfo*);
typedef int (*PFN_AVFILE_FEGetIOName)(void*, IoNames*);
typedef int (*PFN_AVFILE_FEGetTerminalInfo)(void*, TerminalInfo*);
typedef int (*PFN_AVFILE_FESeekBegin)(void*);
typedef int (*PFN_AVFILE_FEReadFrame)(void*, FrameRecord*, FrameRecord*);
typedef int (*PFN_AVFILE_FESeekIFrame)(void*, uint32_t, uint32_t);
typedef int (*PFN_AVFILE_FEBackwardIFrame)(void*, FrameRecord*, FrameRecord*);
typedef int (*PFN_AVFILE_FEForwardIFrame)(void*, FrameRecord*, FrameRecord*);
typedef int (*PFN_AVFILE_CheckWaterMark)(const uint8_t*, int);
