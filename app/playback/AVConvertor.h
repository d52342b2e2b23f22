// The owner of one conversion job of the engine: opens it for a set of
// channel files (asking for a password while the engine reports a protected
// recording), registers the progress callback, starts, stops and closes it.
#pragma once
#include <QString>
#include "AVPlay.h"

class CAVConvertor {
public:
    CAVConvertor() = default;
    virtual ~CAVConvertor();
    CAVConvertor(const CAVConvertor&) = delete;
    CAVConvertor& operator=(const CAVConvertor&) = delete;

    // 0 opened, 1 failed, 2 a password was needed and the user cancelled.
    // Callers open only while no job is held.
    int OpenConvert(const PluginName* plugin, const char (*paths)[MAX_PATH_LEN], const int* channels, int count,
                    int reencode, int audioIndex, int* widths, int* heights);
    int OpenConvertOnce(const PluginName* plugin, const char (*paths)[MAX_PATH_LEN], const int* channels, int count,
                        int reencode, int audioIndex, const PasswordEntry* list, int listCount, int* widths,
                        int* heights);
    // The callback runs on the engine's conversion thread: it may only post.
    int SetConvertCallBack(void* user, ConvertCallBack callback);
    bool StartConvert(int startMs, int endMs, const QString& path, int maxGapMs);
    // The same into the file open at fd (a name the caller reserved): the
    // engine writes through it, whatever the name points at by then.
    bool StartConvert(int startMs, int endMs, int fd, int maxGapMs);
    // The picture size written; scaled when the mosaic was made smaller to fit the codec.
    bool GetPictureSize(int& width, int& height, bool& scaled) const;
    int StopConvert();
    void CloseConvert();
    bool IsOpen() const { return handle_ != nullptr; }

private:
    AVPLAY_CONVERT_HANDLE handle_ = nullptr;
};
