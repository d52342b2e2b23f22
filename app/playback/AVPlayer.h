// One playing file group: a thin object over the engine's player handle that
// remembers what the interface shows (playing, paused, sound, volume, rate)
// and turns the engine's status codes into bool results. Every operation on
// a closed player returns false (or 0) and calls nothing in the engine.
#pragma once
#include <QString>
#include "AVPlay.h"
#include "PlayRate.h"

class CAVPlayer {
public:
    static void Initialize();
    static void UnInitialize();

    CAVPlayer();
    virtual ~CAVPlayer();
    CAVPlayer(const CAVPlayer&) = delete;
    CAVPlayer& operator=(const CAVPlayer&) = delete;

    void SetPluginName(const PluginName& name) { pluginName_ = name; }
    void GetPluginName(PluginName& name) const { name = pluginName_; }

    // Closes any open group, then opens this one with the saved passwords,
    // prompting while the engine asks for one (interface thread only). 0
    // opened, 1 failed, 2 a password was needed and not given. The kept
    // volume is applied to the new group.
    int OpenFile(const char (*paths)[MAX_PATH_LEN], const int* channels, WindowHandle* const* windows, int count,
                 int requirePassword);
    int OpenFileOnce(const PluginName* name, const char (*paths)[MAX_PATH_LEN], const int* channels,
                     WindowHandle* const* windows, int count, const PasswordEntry* list, int listCount,
                     int requirePassword);
    void CloseFile();

    bool Play();
    bool Pause(bool pause);
    bool Stop();
    bool IsOpen() const { return handle_ != nullptr; }
    bool IsPaused() const { return IsOpen() && paused_; }
    bool IsPlaying() const { return IsOpen() && playing_; }

    bool Faster();
    bool Slower();
    bool SetRate(int rate);
    int GetRate() const { return IsOpen() ? rate_ : 0; }
    bool Seek(int ms);
    int GetPlayTime() const;
    int GetDuration() const;

    bool PlaySound(int channel);
    bool StopSound();
    bool IsSoundStopped() const { return IsOpen() && !soundOn_; }
    bool SetVolume(int volume);
    int GetVolume() const { return IsOpen() ? volume_ : 0; }

    bool CaptureBMP(int channel, const QString& path);
    bool PlayFirstFrame();
    bool PlayOneByOne();
    bool AdjustedWnd();
    bool SetMirrorMode(int channel, int mode);
    bool ReadFirstGPSInfo(int channel, GpsRecord& gps);
    bool ShowOSDText(int channel, int slot, const char* text, int x, int y, int anchor, uint32_t colour);
    bool ShowOSDText(int channel, int slot, const QString* text, int x, int y, int anchor, uint32_t colour);
    bool SetBFrameCallBack(void* user, BFrameCallBack callback);
    bool SetEndCallBack(void* user, EndCallBack callback);
    bool SetDisplayCallBack(void* user, DisplayCallBack callback);
    bool SetMsgInitDraw(WindowHandle* window, uint32_t message);
    bool GetVideoSize(int channel, int& width, int& height);
    // Some channel's pictures are in a format the player cannot show.
    bool HasUnshowablePictures() const;
    bool GetFileInfo(FileInfo& info);
    bool GetTerminalInfo(TerminalInfo& info);
    bool GetIOName(IoNames& names);
    // A null rectangle shows the whole picture.
    bool SetPlayRect(int channel, const AvShowRect* rect);

    AVPLAY_HANDLE GetHandle() const { return handle_; }

private:
    void ResetState();

    PluginName pluginName_{};
    AVPLAY_HANDLE handle_ = nullptr;
    bool playing_ = false;
    bool paused_ = false;
    bool soundOn_ = false;
    int volume_ = kStartVolume;
    int rate_ = 0;
    int soundChannel_ = -1;
};
