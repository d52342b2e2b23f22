// The process's sound devices through SDL's audio subsystem alone. SDL is
// brought up when the first device opens and shut down when the last closes.
// When no real device can be opened (a machine without a sound card) it falls
// back, once per process, to SDL's dummy driver, which keeps pulling sound at
// the device's pace and plays it nowhere.
#pragma once
#include <SDL.h>

namespace AudioDevice {

// 0 when no device could be opened at all. The callback format is exactly "want".
SDL_AudioDeviceID Open(const SDL_AudioSpec& want);
// Stops the device's callback thread (waiting for a running callback) and
// closes it.
void Close(SDL_AudioDeviceID device);
// Name of the driver in use, or "" while none is up (for tests and logs).
const char* DriverName();

} // namespace AudioDevice
