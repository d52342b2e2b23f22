/*
 * Runs one conversion job through a single engine handle. OpenConvert obtains the handle, the
 * callback and both starts need it, and CloseConvert gives it back and nulls it. Without a handle
 * no method except the opening ones reaches the engine, so a stop or close after closing does
 * nothing.
 */
#include "AVConvertor.h"
#include "DlgPassword.h"
#include "TextEncoding.h"

CAVConvertor::~CAVConvertor()
{
    StopConvert();
    CloseConvert();
}

int CAVConvertor::OpenConvert(const PluginName* plugin, const char (*paths)[MAX_PATH_LEN], const int* channels,
                              int count, int reencode, int audioIndex, int* widths, int* heights)
{
    // Each attempt passes on the password list it is handed; the other arguments stay the same.
    return OpenWithPasswordRetry([&](const PasswordEntry* list, int listCount) {
        return OpenConvertOnce(plugin, paths, channels, count, reencode, audioIndex, list, listCount, widths,
                               heights);
    });
}

int CAVConvertor::OpenConvertOnce(const PluginName* plugin, const char (*paths)[MAX_PATH_LEN], const int* channels,
                                  int count, int reencode, int audioIndex, const PasswordEntry* list, int listCount,
                                  int* widths, int* heights)
{
    return AVPLAY_OpenConvert(plugin ? plugin->name : nullptr, paths, channels, count, reencode, audioIndex, list,
                              listCount, widths, heights, &handle_);
}

int CAVConvertor::SetConvertCallBack(void* user, ConvertCallBack callback)
{
    if (handle_)
        AVPLAY_SetConvertCallBack(handle_, user, callback);
    return 1;
}

bool CAVConvertor::StartConvert(int startMs, int endMs, const QString& path, int maxGapMs)
{
    char ansi[MAX_PATH_LEN] = {};
    // A path that does not fit is refused rather than cut into another name.
    if (!handle_ || WideToAnsi(path, ansi, sizeof(ansi)) == 0)
        return false;
    return AVPLAY_StartConvert(handle_, startMs, endMs, ansi, maxGapMs) == 0;
}

bool CAVConvertor::StartConvert(int startMs, int endMs, int fd, int maxGapMs)
{
    // The descriptor is only passed on and not closed here, so closing it stays with the caller.
    return handle_ && AVPLAY_StartConvertFd(handle_, startMs, endMs, fd, maxGapMs) == 0;
}

bool CAVConvertor::GetPictureSize(int& width, int& height, bool& scaled) const
{
    int isScaled = 0;
    // On failure scaled keeps the value it came in with, so the caller sets it beforehand.
    if (!handle_ || AVPLAY_GetConvertSize(handle_, &width, &height, &isScaled) != 0)
        return false;
    scaled = isScaled != 0;
    return true;
}

// Leaves handle_ set, so IsOpen stays true until CloseConvert.
int CAVConvertor::StopConvert()
{
    if (handle_)
        AVPLAY_StopConvert(handle_);
    return 1;
}

void CAVConvertor::CloseConvert()
{
    if (!handle_)
        return;
    AVPLAY_CloseConvert(handle_);
    handle_ = nullptr;
}
