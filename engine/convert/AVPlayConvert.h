/* Conversion of a recording group, or chosen channels of it, over a time
 * range into one AVI file: re-encoded as an Xvid mosaic of the channels, or
 * the H.264 records copied as recorded; the sound of one channel as 8 kHz
 * 16-bit PCM. The work runs on a thread of its own; ConvertCallBack reports
 * progress (state 0), the natural end (1) and a stop on a write error (2),
 * with the position in milliseconds from the reference channel's first frame.
 * The file is complete once AVPLAY_StopConvert or AVPLAY_CloseConvert ran. */
#ifndef TRAMVUE_AVPLAY_CONVERT_H
#define TRAMVUE_AVPLAY_CONVERT_H

#include <stdint.h>
#include "RecordTypes.h"

#ifndef AVPLAY_API
#define AVPLAY_API extern "C" __attribute__((visibility("default")))
#endif

typedef struct CConvertTask* AVPLAY_CONVERT_HANDLE;

typedef void (*ConvertCallBack)(int state, int positionMs, void* user);

/* Up to 10 channels; audioChannel is an index into the lists. widths and
 * heights (count entries) receive each channel's picture size. */
AVPLAY_API int AVPLAY_OpenConvert(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels,
                                  int count, int reencode, int audioChannel, const PasswordEntry* passwords,
                                  int passwordCount, int* widths, int* heights, AVPLAY_CONVERT_HANDLE* handle);
AVPLAY_API int AVPLAY_SetConvertCallBack(AVPLAY_CONVERT_HANDLE handle, void* user, ConvertCallBack callback);
/* An end equal to the recording's length converts to its end. */
AVPLAY_API int AVPLAY_StartConvert(AVPLAY_CONVERT_HANDLE handle, int startMs, int endMs, const char* path,
                                   int limit);
AVPLAY_API int AVPLAY_StopConvert(AVPLAY_CONVERT_HANDLE handle);
AVPLAY_API int AVPLAY_CloseConvert(AVPLAY_CONVERT_HANDLE handle);

#endif
