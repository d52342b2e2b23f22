/*
 * Drives one engine player handle and keeps a small copy of its state for the getters. OpenFile
 * fills the handle, the playback, sound, drawing and query methods work on it, and CloseFile
 * releases it and clears the flags. The flags record what was last asked for, while the return
 * values carry the engine's answer. Callbacks and settings go to the open handle, so they are set
 * after opening.
 */
#include "AVPlayer.h"
#include <algorithm>
#include <cstring>
#include "DlgPassword.h"
#include "TextEncoding.h"

void CAVPlayer::Initialize() { AVPLAY_Initialize(); }

void CAVPlayer::UnInitialize() { AVPLAY_UnInitialize(); }

CAVPlayer::CAVPlayer() { ResetState(); }

CAVPlayer::~CAVPlayer()
{
    Stop();
    CloseFile();
}

// Clears only what belongs to a running playback. The volume, rate and plugin name are left alone,
// which lets OpenFile apply the kept volume to the next group.
void CAVPlayer::ResetState()
{
    playing_ = false;
    paused_ = false;
    soundOn_ = false;
    soundChannel_ = -1;
}

// The lambda may run more than once, with a different password list each time; the handle it fills
// is the member itself.
int CAVPlayer::OpenFile(const char (*paths)[MAX_PATH_LEN], const int* channels, WindowHandle* const* windows,
                        int count, int requirePassword)
{
    CloseFile();
    const int result = OpenWithPasswordRetry([&](const PasswordEntry* list, int listCount) {
        return AVPLAY_OpenFile(pluginName_.name, paths, channels, windows, count, list, listCount, requirePassword,
                               &handle_);
    });
    if (result == 0 && handle_)
        AVPLAY_SetVolume(handle_, volume_);   // what the volume bar shows is what plays
    return result;
}

// A single attempt with the caller's own password list. Unlike OpenFile it neither closes a held
// group first nor applies volume_, so the caller sees to both. A null name keeps the plugin set
// earlier.
int CAVPlayer::OpenFileOnce(const PluginName* name, const char (*paths)[MAX_PATH_LEN], const int* channels,
                            WindowHandle* const* windows, int count, const PasswordEntry* list, int listCount,
                            int requirePassword)
{
    if (name)
        pluginName_ = *name;
    return AVPLAY_OpenFile(pluginName_.name, paths, channels, windows, count, list, listCount, requirePassword,
                           &handle_);
}

void CAVPlayer::CloseFile()
{
    if (!handle_)
        return;
    AVPLAY_CloseFile(handle_);
    handle_ = nullptr;
    ResetState();
}

bool CAVPlayer::Play()
{
    if (!IsOpen())
        return false;
    const int result = AVPLAY_Play(handle_);
    // Pause leaves playing_ as it is, so a paused group answers true to both IsPlaying and
    // IsPaused; only playing again, stopping or closing changes that.
    playing_ = true;
    paused_ = false;
    return result == 0;
}

bool CAVPlayer::Pause(bool pause)
{
    if (!IsOpen())
        return false;
    const int result = AVPLAY_Pause(handle_, pause ? 1 : 0);
    paused_ = pause;
    return result == 0;
}

bool CAVPlayer::Stop()
{
    if (!IsOpen())
        return false;
    const int result = AVPLAY_Stop(handle_);
    ResetState();
    return result == 0;
}

// At the top step the minimum gives kMaxPlayRate again, so the same rate is simply sent once more;
// Slower does the same at the bottom.
bool CAVPlayer::Faster() { return IsOpen() && SetRate(std::min(rate_ + 1, kMaxPlayRate)); }

bool CAVPlayer::Slower() { return IsOpen() && SetRate(std::max(rate_ - 1, kMinPlayRate)); }

// Takes the rate as given: the limits are applied in Faster and Slower, so a direct caller chooses
// a value within them.
bool CAVPlayer::SetRate(int rate)
{
    if (!IsOpen())
        return false;
    rate_ = rate;
    return AVPLAY_SetPlayRate(handle_, rate) == 0;
}

bool CAVPlayer::Seek(int ms) { return IsOpen() && AVPLAY_SetPlayTime(handle_, ms) == 0; }

int CAVPlayer::GetPlayTime() const
{
    // Stays 0 for a closed player, and also when the engine writes no time, since its status is
    // not looked at.
    int ms = 0;
    if (IsOpen())
        AVPLAY_GetPlayTime(handle_, &ms);
    return ms;
}

int CAVPlayer::GetDuration() const
{
    if (!IsOpen())
        return 0;
    // Zeroed first, so the duration reads 0 if the engine fills nothing in.
    FileInfo info{};
    AVPLAY_GetFileInfo(handle_, &info);
    return info.durationMs;
}

bool CAVPlayer::PlaySound(int channel)
{
    if (!IsOpen())
        return false;
    // A change of channel stops the old sound before the new one starts. After ResetState
    // soundChannel_ is -1, so PlaySound(0) stores 0, stops, then plays; a second PlaySound(0) goes
    // straight to playing.
    if (channel != soundChannel_) {
        soundChannel_ = channel;
        AVPLAY_StopSound(handle_);
    }
    const int result = AVPLAY_PlaySound(handle_, channel);
    soundOn_ = true;
    return result == 0;
}

bool CAVPlayer::StopSound()
{
    if (!IsOpen())
        return false;
    const int result = AVPLAY_StopSound(handle_);
    // The channel is remembered, so turning the same one on again needs no extra stop.
    soundOn_ = false;
    return result == 0;
}

bool CAVPlayer::SetVolume(int volume)
{
    if (!IsOpen())
        return false;
    volume_ = volume;
    return AVPLAY_SetVolume(handle_, volume) == 0;
}

bool CAVPlayer::CaptureBMP(int channel, const QString& path)
{
    // Only a null string is refused here; an empty one that is not null goes on to the conversion.
    if (!IsOpen() || path.isNull())
        return false;
    char ansi[MAX_PATH_LEN] = {};
    if (WideToAnsi(path, ansi, sizeof(ansi)) == 0)
        return false;   // a path that does not fit is never cut into another path
    return AVPLAY_CaptureBMP(handle_, channel, ansi) == 0;
}

bool CAVPlayer::PlayFirstFrame() { return IsOpen() && AVPLAY_PlayFirstFrame(handle_) == 0; }

bool CAVPlayer::PlayOneByOne() { return IsOpen() && AVPLAY_PlayOneByOne(0) == 0; }

bool CAVPlayer::AdjustedWnd() { return IsOpen() && AVPLAY_AdjustedWnd(handle_) == 0; }

bool CAVPlayer::SetMirrorMode(int channel, int mode)
{
    return IsOpen() && AVPLAY_SetMirrorMode(handle_, channel, mode) == 0;
}

bool CAVPlayer::ReadFirstGPSInfo(int channel, GpsRecord& gps)
{
    return IsOpen() && AVPLAY_ReadFirstGPSInfo(handle_, channel, 500, &gps) == 0;
}

bool CAVPlayer::ShowOSDText(int channel, int slot, const char* text, int x, int y, int anchor, uint32_t colour)
{
    if (!IsOpen() || !text)
        return false;
    return AVPLAY_ShowOSDText(handle_, channel, slot, text, x, y, anchor, colour) == 0;
}

bool CAVPlayer::ShowOSDText(int channel, int slot, const QString* text, int x, int y, int anchor, uint32_t colour)
{
    if (!IsOpen() || !text)
        return false;
    // Cut at the 260-byte buffer on a character boundary.
    char ansi[MAX_PATH_LEN] = {};
    QString cut = *text;
    // Each pass drops one UTF-16 unit from the end and converts again until the text fits. An
    // empty text skips the loop and sends the zeroed buffer, an empty string.
    while (!cut.isEmpty() && WideToAnsi(cut, ansi, sizeof(ansi)) == 0)
        cut.chop(1);
    return ShowOSDText(channel, slot, ansi, x, y, anchor, colour);
}

// Nothing is remembered here, so a callback given before OpenFile is refused and has to be given
// again once a group is open. The end and display callbacks follow the same rule.
bool CAVPlayer::SetBFrameCallBack(void* user, BFrameCallBack callback)
{
    return IsOpen() && AVPLAY_SetBFrameCallBack(handle_, user, callback) == 0;
}

bool CAVPlayer::SetEndCallBack(void* user, EndCallBack callback)
{
    return IsOpen() && AVPLAY_SetEndCallBack(handle_, user, callback) == 0;
}

bool CAVPlayer::SetDisplayCallBack(void* user, DisplayCallBack callback)
{
    return IsOpen() && AVPLAY_SetDisplayCallBack(handle_, user, callback) == 0;
}

bool CAVPlayer::SetMsgInitDraw(WindowHandle* window, uint32_t message)
{
    if (!IsOpen())
        return false;
    // The engine's status is dropped here and in the size, file, terminal and IO name queries
    // below: true says only that a group was open.
    AVPLAY_SetMsgInitDraw(handle_, window, message);
    return true;
}

bool CAVPlayer::GetVideoSize(int channel, int& width, int& height)
{
    if (!IsOpen())
        return false;
    AVPLAY_GetVideoSize(handle_, channel, &width, &height);
    return true;
}

bool CAVPlayer::HasUnshowablePictures() const
{
    int problem = AVPLAY_VIDEO_PROBLEM_NONE;
    // The index runs up from 0 until the engine returns a nonzero status, which serves as the end
    // of the channels. The first problem found ends the search, and a closed player gives false
    // without asking.
    for (int i = 0; handle_ && AVPLAY_GetVideoProblem(handle_, i, &problem) == 0; ++i)
        if (problem != AVPLAY_VIDEO_PROBLEM_NONE)
            return true;
    return false;
}

bool CAVPlayer::GetFileInfo(FileInfo& info)
{
    if (!IsOpen())
        return false;
    // The caller's structure is not cleared first, so a caller that needs defined values on
    // failure initialises it.
    AVPLAY_GetFileInfo(handle_, &info);
    return true;
}

bool CAVPlayer::GetTerminalInfo(TerminalInfo& info)
{
    if (!IsOpen())
        return false;
    AVPLAY_GetTerminalInfo(handle_, &info);
    return true;
}

bool CAVPlayer::GetIOName(IoNames& names)
{
    if (!IsOpen())
        return false;
    AVPLAY_GetIOName(handle_, &names);
    return true;
}

// A null rect is passed through as a valid request, unlike a null text in ShowOSDText, which is
// refused.
bool CAVPlayer::SetPlayRect(int channel, const AvShowRect* rect)
{
    return IsOpen() && AVPLAY_SetPlayRect(handle_, channel, rect) == 0;
}
