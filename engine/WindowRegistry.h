// The program's windows that may be named by number in AVPLAY_OpenFileEx.
// A number from a text is only ever compared with registered handles; it is
// never turned into a pointer and called through.
#pragma once
#include <mutex>
#include <string>
#include "WindowHandle.h"

// Waits while a look-up holds the registry.
int RegisterWindow(WindowHandle* window);
int UnregisterWindow(WindowHandle* window);

// Holds the registry for as long as it lives: a window it found cannot be
// unregistered, and so cannot go, before the holder has handed it on (the
// player opened with it; from then on its owner closes the player first).
class CWindowLookUp {
public:
    CWindowLookUp();
    CWindowLookUp(const CWindowLookUp&) = delete;
    CWindowLookUp& operator=(const CWindowLookUp&) = delete;

    // Registered handle whose value the decimal text gives; "0" and "" give a
    // null window. false for anything else.
    bool Find(const std::string& text, WindowHandle** out);

private:
    std::unique_lock<std::mutex> guard_;
};
