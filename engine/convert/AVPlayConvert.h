/* Conversion of a recording group, or chosen channels of it, over a time
 * range into one AVI file: re-encoded as an Xvid mosaic of the channels, or
 * the H.264 records copied as recorded; the sound of one channel as 8 kHz
 * 16-bit PCM. The work runs on a thread of its own; ConvertCallBack reports
 * progress and, once, how the job ended (the states below), with the
 * position in milliseconds from the reference channel's first frame. When
 * the job ends by itself the file is complete (or as complete as the disk
 * allowed) before the callback says so; after a stop, once
 * AVPLAY_StopConvert or AVPLAY_CloseConvert ran. */
#ifndef TRAMVUE_AVPLAY_CONVERT_H
#define TRAMVUE_AVPLAY_CONVERT_H

#include <stdint.h>
#include "RecordTypes.h"

#ifndef AVPLAY_API
#define AVPLAY_API extern "C" __attribute__((visibility("default")))
#endif

typedef struct CConvertTask* AVPLAY_CONVERT_HANDLE;

typedef void (*ConvertCallBack)(int state, int positionMs, void* user);

/* ConvertCallBack states. Only CONVERT_STATE_END says that the file holds
 * the whole range, index included, and is still there (at its path, or for
 * a descriptor's file, under some name): a file removed while it was written
 * (its folder with it) ends with CONVERT_STATE_WRITE_FAILED. A write past the
 * process's file-size limit, or past the file system's largest file, fails
 * as a full disk does (CONVERT_STATE_DISK_FULL); the engine never lets it end
 * the process (SIGXFSZ is blocked while it writes). */
enum {
    CONVERT_STATE_PROGRESS = 0,
    CONVERT_STATE_END = 1,
    CONVERT_STATE_DISK_FULL = 2,    /* the disk had no more room: the file is incomplete */
    CONVERT_STATE_ENDED_EARLY = 3,  /* a recording stopped short of the range (a card pulled out, a
                                       file cut short): the file is whole but holds only part */
    CONVERT_STATE_TOO_LARGE = 4,    /* the file reached the largest size of an AVI file: it holds only part */
    CONVERT_STATE_WRITE_FAILED = 5  /* any other write error: the file is incomplete */
};

/* AVPLAY_OpenConvert's result, besides 0, 1 and 2, when a chosen channel's
 * recording opened but none of its pictures can be decoded (another codec, a
 * format the player cannot show, no whole picture). */
#define CONVERT_RESULT_CANNOT_DECODE 3

/* Up to 10 channels; audioChannel is an index into the lists. widths and
 * heights (count entries) receive each channel's picture size. */
AVPLAY_API int AVPLAY_OpenConvert(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels,
                                  int count, int reencode, int audioChannel, const PasswordEntry* passwords,
                                  int passwordCount, int* widths, int* heights, AVPLAY_CONVERT_HANDLE* handle);
AVPLAY_API int AVPLAY_SetConvertCallBack(AVPLAY_CONVERT_HANDLE handle, void* user, ConvertCallBack callback);
/* Converts from startMs to endMs, counted from the reference channel's first
 * frame. The recording's length is the span of all the chosen channels, up to
 * the last of their ends (channels of a group may start and end apart); an
 * end at or past it converts to its end. A
 * range outside the recording is refused (1): a start below 0, past the end
 * or at it, or an end before the start. So is a symbolic link or anything but
 * a regular file at path, and a file that another job is writing. A start
 * refused for want of room for the file's header leaves nothing: a file it
 * made is removed. */
AVPLAY_API int AVPLAY_StartConvert(AVPLAY_CONVERT_HANDLE handle, int startMs, int endMs, const char* path,
                                   int limit);
/* The same into the regular file open for writing at fd (a name the caller
 * reserved); the engine writes through its own duplicate of fd. A descriptor
 * opened with O_APPEND is refused (1) before a byte is written: the writer
 * places its header at the start of the file. The open file is locked
 * (flock) while the job writes it, and stays locked for as long as the
 * caller keeps fd open: a job killed with its process leaves it unlocked. A
 * start refused for want of room leaves the file at its length before. */
AVPLAY_API int AVPLAY_StartConvertFd(AVPLAY_CONVERT_HANDLE handle, int startMs, int endMs, int fd, int limit);
/* The size of the picture written, and whether (scaled 1) the mosaic was made
 * smaller than its channels' pictures to fit what the codec can code. */
AVPLAY_API int AVPLAY_GetConvertSize(AVPLAY_CONVERT_HANDLE handle, int* width, int* height, int* scaled);
AVPLAY_API int AVPLAY_StopConvert(AVPLAY_CONVERT_HANDLE handle);
/* Once it returns the handle is finished: no call may be given it again,
 * not even AVPLAY_CloseConvert (it may already be freed). */
AVPLAY_API int AVPLAY_CloseConvert(AVPLAY_CONVERT_HANDLE handle);

#endif
