// A plug-in's exports, bound by name from its library as the engine binds them.
#pragma once
#include <dlfcn.h>
#include <string>
#include "PluginExports.h"

// Opens a plug-in's shared library and resolves its exports into typed function pointers that
// callers call directly. Load has to return true before they are used, as a failed one leaves some
// or all of them null. Nothing here closes the library, and copies share its handle.
struct Plugin {
    void* library = nullptr;
    PFN_AVFILE_Initialize initialize = nullptr;
    PFN_AVFILE_SearchDay searchDay = nullptr;
    PFN_AVFILE_SearchFile searchFile = nullptr;
    PFN_AVFILE_SearchEvent searchEvent = nullptr;
    PFN_AVFILE_CheckFolder checkFolder = nullptr;
    PFN_AVFILE_CheckFileName checkFileName = nullptr;
    PFN_AVFILE_FEOpenFile open = nullptr;
    PFN_AVFILE_FECloseFile close = nullptr;
    PFN_AVFILE_FEGetWaveFormat waveFormat = nullptr;
    PFN_AVFILE_FEGetFileInfo fileInfo = nullptr;
    PFN_AVFILE_FEGetIOName ioNames = nullptr;
    PFN_AVFILE_FEGetTerminalInfo terminalInfo = nullptr;
    PFN_AVFILE_FESeekBegin seekBegin = nullptr;
    PFN_AVFILE_FEReadFrame readFrame = nullptr;
    PFN_AVFILE_FESeekIFrame seekIFrame = nullptr;
    PFN_AVFILE_FEBackwardIFrame backwardIFrame = nullptr;
    PFN_AVFILE_FEForwardIFrame forwardIFrame = nullptr;

    // T is deduced from the member passed in; dlsym knows no types, so a name paired with the
    // wrong member still compiles.
    template <typename T>
    bool Bind(const char* name, T& out)
    {
        out = reinterpret_cast<T>(dlsym(library, name));
        return out != nullptr;
    }
    bool Load(const std::string& path)
    {
        // RTLD_NOW makes an unresolved function fail here, not at its first call; RTLD_LOCAL keeps
        // plug-ins with the same export names apart.
        library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        // library is tested first because glibc's dlsym takes a null handle as the global scope;
        // the chain stops at the first missing export.
        return library && Bind("AVFILE_Initialize", initialize) && Bind("AVFILE_SearchDay", searchDay) &&
               Bind("AVFILE_SearchFile", searchFile) && Bind("AVFILE_SearchEvent", searchEvent) &&
               Bind("AVFILE_CheckFolder", checkFolder) && Bind("AVFILE_CheckFileName", checkFileName) &&
               Bind("AVFILE_FEOpenFile", open) && Bind("AVFILE_FECloseFile", close) &&
               Bind("AVFILE_FEGetWaveFormat", waveFormat) && Bind("AVFILE_FEGetFileInfo", fileInfo) &&
               Bind("AVFILE_FEGetIOName", ioNames) && Bind("AVFILE_FEGetTerminalInfo", terminalInfo) &&
               Bind("AVFILE_FESeekBegin", seekBegin) && Bind("AVFILE_FEReadFrame", readFrame) &&
               Bind("AVFILE_FESeekIFrame", seekIFrame) && Bind("AVFILE_FEBackwardIFrame", backwardIFrame) &&
               Bind("AVFILE_FEForwardIFrame", forwardIFrame);
    }
};
