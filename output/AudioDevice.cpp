/*
 * Opens SDL playback devices and counts them, so that the audio subsystem is shut down again once
 * none is open. Open tries the default device first and, if that fails while nothing else is open,
 * restarts SDL on its dummy driver. One mutex covers the count and the flags, so calls may come
 * from different threads.
 */
#include "AudioDevice.h"
#include <mutex>
#include <string>
#include "LogFile.h"

namespace {

std::mutex g_lock;              // guards everything below
bool g_subsystemUp = false;
bool g_usingDummy = false;
int g_openCount = 0;

bool BringUp()
{
    if (g_subsystemUp)
        return true;
    // SDL would otherwise take over SIGINT and SIGTERM from the program.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    g_subsystemUp = SDL_InitSubSystem(SDL_INIT_AUDIO) == 0;
    return g_subsystemUp;
}

void ShutDown()
{
    if (g_subsystemUp)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    g_subsystemUp = false;
}

SDL_AudioDeviceID OpenDefault(const SDL_AudioSpec& want)
{
    SDL_AudioSpec have;
    // No format changes are allowed, so SDL converts to exactly what was asked for and "have" can
    // be ignored.
    return SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
}

} // namespace

namespace AudioDevice {

SDL_AudioDeviceID Open(const SDL_AudioSpec& want)
{
    std::lock_guard<std::mutex> guard(g_lock);
    SDL_AudioDeviceID device = BringUp() ? OpenDefault(want) : 0;
    // Switching drivers needs the subsystem down, so only while nothing of
    // ours is open.
    if (!device && !g_usingDummy && g_openCount == 0) {
        // Copied now, because later SDL calls can overwrite the error text.
        const std::string reason = SDL_GetError();
        CLogFile::GetInstance()->WriteFormat(2, "CWaveOut: no sound device (%s); playing on in silence",
                                             reason.c_str());
        ShutDown();
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        g_usingDummy = true;
        device = BringUp() ? OpenDefault(want) : 0;
    }
    if (device)
        ++g_openCount;
    else if (g_openCount == 0)
        ShutDown();
    return device;
}

void Close(SDL_AudioDeviceID device)
{
    std::lock_guard<std::mutex> guard(g_lock);
    if (!device)
        return;
    // This waits for a running callback while g_lock is held, so a callback must not call into
    // this namespace.
    SDL_CloseAudioDevice(device);
    if (--g_openCount == 0)
        ShutDown();
}

const char* DriverName()
{
    std::lock_guard<std::mutex> guard(g_lock);
    const char* name = g_subsystemUp ? SDL_GetCurrentAudioDriver() : nullptr;
    return name ? name : "";
}

} // namespace AudioDevice
