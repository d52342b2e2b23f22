// The AVPLAY_ conversion exports: each tests its handle and forwards to the task.
#include "AVPlayConvert.h"
#include "ConvertTask.h"
#include "SessionReaper.h"

// Turns C-style calls into calls on a heap-allocated CConvertTask, whose raw pointer is itself the
// handle. Opening creates the task, the calls between pass their arguments on to it, and closing
// ends its life, so a handle must not be used after close. A null handle gives RESULT_FAIL.
AVPLAY_API int AVPLAY_OpenConvert(const char* pluginName, const char (*paths)[MAX_PATH_LEN], const int* channels,
                                  int count, int reencode, int audioChannel, const PasswordEntry* passwords,
                                  int passwordCount, int* widths, int* heights, AVPLAY_CONVERT_HANDLE* handle)
{
    if (!handle)
        return RESULT_FAIL;
    CConvertTask* task = new CConvertTask();
    const int result = task->Open(pluginName, paths, channels, count, reencode, audioChannel, passwords,
                                  passwordCount, widths, heights);
    // A failed open frees the task here and leaves *handle unwritten, so the caller must go by the
    // result.
    if (result != RESULT_OK) {
        delete task;
        return result;
    }
    *handle = task;
    return RESULT_OK;
}

AVPLAY_API int AVPLAY_SetConvertCallBack(AVPLAY_CONVERT_HANDLE handle, void* user, ConvertCallBack callback)
{
    if (!handle)
        return RESULT_FAIL;
    handle->SetCallBack(user, callback);
    return RESULT_OK;
}

AVPLAY_API int AVPLAY_StartConvert(AVPLAY_CONVERT_HANDLE handle, int startMs, int endMs, const char* path, int limit)
{
    if (!handle || !path)
        return RESULT_FAIL;
    // The -1 fills the descriptor slot, as this start names its target by path.
    return handle->Start(startMs, endMs, path, -1, limit);
}

AVPLAY_API int AVPLAY_StartConvertFd(AVPLAY_CONVERT_HANDLE handle, int startMs, int endMs, int fd, int limit)
{
    // Descriptor 0 passes; only negative ones are refused.
    if (!handle || fd < 0)
        return RESULT_FAIL;
    return handle->Start(startMs, endMs, nullptr, fd, limit);
}

AVPLAY_API int AVPLAY_GetConvertSize(AVPLAY_CONVERT_HANDLE handle, int* width, int* height, int* scaled)
{
    if (!handle)
        return RESULT_FAIL;
    handle->GetPictureSize(width, height, scaled);
    return RESULT_OK;
}

AVPLAY_API int AVPLAY_StopConvert(AVPLAY_CONVERT_HANDLE handle)
{
    if (!handle)
        return RESULT_FAIL;
    return handle->Stop();
}

AVPLAY_API int AVPLAY_CloseConvert(AVPLAY_CONVERT_HANDLE handle)
{
    if (!handle)
        return RESULT_FAIL;
    // Stop comes before either way of deleting, and its result is dropped.
    handle->Stop();
    // Deleting at once on the task's own thread would destroy the object beneath its running
    // callback.
    if (handle->IsOwnThread())
        ReapLater([handle] { delete handle; });     // called from its own callback
    else
        delete handle;
    return RESULT_OK;
}
