// The program's windows that may be named by number in AVPLAY_OpenFileEx.
// A number from a text is only ever compared with registered handles; it is
// never turned into a pointer and called through.
#pragma once
#include <string>
#include "WindowHandle.h"

int RegisterWindow(WindowHandle* window);
int UnregisterWindow(WindowHandle* window);
// Registered handle whose value the decimal text gives; "0" and "" give a null
// window. false for anything else.
bool LookUpWindow(const std::string& text, WindowHandle** out);
