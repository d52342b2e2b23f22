// The engine's side of the plug-in contract: finds the recording-format
// plug-ins ("fendra_*.so") beside the engine, binds their AVFILE_ functions by
// name, keeps them ordered by file name, and routes checks, searches and opens
// to the named plug-in or to the first one that accepts.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>
#include "PluginExports.h"
#include "RecordTypes.h"

// One loaded plug-in. An entry the plug-in does not export stays null, and
// calling it gives RESULT_FAIL instead of calling through null.
class CAVFileModule {
public:
    CAVFileModule() = default;
    CAVFileModule(const CAVFileModule&) = delete;
    CAVFileModule& operator=(const CAVFileModule&) = delete;
    virtual ~CAVFileModule();

    // 0 when the library loaded (missing names are no error), 1 otherwise.
    int Load(const std::string& path);
    int Unload();
    const std::string& GetPath() const { return path_; }
    bool IsLoaded() const { return library_ != nullptr; }

    int Initialize();
    int UnInitialize();
    int CheckFileName(const char* path);
    int CheckFolder(const char* folder, const PasswordEntry* list, int count, int requirePassword,
                    TerminalInfo* terminal, IoNames* ioNames);
    int SearchDay(const char* folder, void* user, DayCallBack callback);
    int SearchFile(const char* folder, void* user, FileCallBack callback);
    int SearchEvent(const char* folder, void* user, EventCallBack callback);
    int FEOpenFile(const char* path, int channel, const PasswordEntry* list, int count, int requirePassword,
                   void** handle);
    int FECloseFile(void* handle);
    int FEGetWaveFormat(void* handle, AudioFormat* format, int* frameBytes, int* audioCodec, int* codecParam);
    int FEGetFileInfo(void* handle, FileInfo* info);
    int FEGetIOName(void* handle, IoNames* ioNames);
    int FEGetTerminalInfo(void* handle, TerminalInfo* terminal);
    int FESeekBegin(void* handle);
    int FEReadFrame(void* handle, FrameRecord* main, FrameRecord* aux);
    int FESeekIFrame(void* handle, uint32_t timeLow, uint32_t timeHigh);
    int FEBackwardIFrame(void* handle, FrameRecord* main, FrameRecord* aux);
    int FEForwardIFrame(void* handle, FrameRecord* main, FrameRecord* aux);
    int CheckWaterMark(const uint8_t* data, int length);

private:
    void ClearEntries();

    PFN_AVFILE_Initialize initialize_ = nullptr;
    PFN_AVFILE_UnInitialize unInitialize_ = nullptr;
    PFN_AVFILE_CheckFileName checkFileName_ = nullptr;
    PFN_AVFILE_CheckFolder checkFolder_ = nullptr;
    PFN_AVFILE_SearchDay searchDay_ = nullptr;
    PFN_AVFILE_SearchFile searchFile_ = nullptr;
    PFN_AVFILE_SearchEvent searchEvent_ = nullptr;
    PFN_AVFILE_FEOpenFile openFile_ = nullptr;
    PFN_AVFILE_FECloseFile closeFile_ = nullptr;
    PFN_AVFILE_FEGetWaveFormat getWaveFormat_ = nullptr;
    PFN_AVFILE_FEGetFileInfo getFileInfo_ = nullptr;
    PFN_AVFILE_FEGetIOName getIOName_ = nullptr;
    PFN_AVFILE_FEGetTerminalInfo getTerminalInfo_ = nullptr;
    PFN_AVFILE_FESeekBegin seekBegin_ = nullptr;
    PFN_AVFILE_FEReadFrame readFrame_ = nullptr;
    PFN_AVFILE_FESeekIFrame seekIFrame_ = nullptr;
    PFN_AVFILE_FEBackwardIFrame backwardIFrame_ = nullptr;
    PFN_AVFILE_FEForwardIFrame forwardIFrame_ = nullptr;
    PFN_AVFILE_CheckWaterMark checkWaterMark_ = nullptr;
    void* library_ = nullptr;
    std::string path_;
};

// One opened recording: the plug-in's handle and the module it came from.
// The module outlives the reader (modules live until the registry goes).
class CAVFileReader {
public:
    CAVFileReader(CAVFileModule* module, void* handle);
    CAVFileReader(const CAVFileReader&) = delete;
    CAVFileReader& operator=(const CAVFileReader&) = delete;
    virtual ~CAVFileReader();

    int64_t GetFirstTime();
    int GetDurationMs();
    int GetWaveFormat(AudioFormat* format, int* frameBytes, int* audioCodec, int* codecParam);
    int GetFileInfo(FileInfo* info);
    int GetIOName(IoNames* ioNames);
    int GetTerminalInfo(TerminalInfo* terminal);
    int SeekBegin();
    // Both records' lengths are cleared first; nonzero: nothing was read.
    int ReadFrame(FrameRecord* main, FrameRecord* aux);
    int BackwardIFrame(FrameRecord* main, FrameRecord* aux);
    int SeekIFrame(int64_t time);
    // The own times of the (up to keep) pictures in front of the key frame
    // of that own time, oldest first: read from a key frame in front of it,
    // at most maxPairs pairs; none when the key frame was not met (or is the
    // recording's first). Where the reader stands after it is the caller's
    // to set again.
    std::vector<int64_t> PictureTimesInFrontOf(int64_t keyTime, int keep, int maxPairs);
    int GetTerminalFlags();
    int IsWaterMarkValid(const uint8_t* data, int length);
    // A second handle on the same recording through the same plug-in, with a
    // position of its own; null when the plug-in refuses it. The first open
    // already passed the password test, so none is asked again.
    CAVFileReader* OpenAgain(const char* path, int channel);

private:
    CAVFileModule* module_;
    void* handle_;
};

// Process-wide registry. Filled by Scan (AVPLAY_Initialize) and emptied by
// ReleaseInstance (AVPLAY_UnInitialize), from any thread. A scan never changes
// the plug-ins a call under way routes through: it publishes a new set, and
// the call keeps the one it began with. Every check, search and open under way
// and every open reader holds the plug-ins loaded: the release refuses while
// any does.
class CAVFileManager {
public:
    // The registry, made on first use and never destroyed (its plug-ins are
    // released by ReleaseInstance).
    static CAVFileManager* GetInstance();
    // Unloads every plug-in: false, and they stay loaded, while a check, a
    // search or an open is under way on any thread or a reader is open.
    static bool ReleaseInstance();
    // True while the calling thread is inside a check, search or open, or runs
    // a program callback of a player or a conversion (CPluginCallbackScope):
    // what it is inside of holds the plug-ins until it returns.
    static bool InUseOnThisThread();

    virtual ~CAVFileManager() = default;

    // Loads every "fendra_*.so" in the engine's own folder.
    void Scan();
    // The same for one folder (the engine's folder, or a test's).
    void ScanFolder(const std::string& folder);

    // Every path and folder must end within the records' 260-byte path slot
    // (nothing behind the slot is read), a password list must hold count
    // entries, and a channel number must be one a file group can hold (0..15):
    // anything else is refused with 1 before a plug-in is asked.
    int CheckFileName(const char* path, PluginName* name);
    int CheckFolder(const char* folder, const PasswordEntry* list, int count, int requirePassword,
                    PluginName* name, TerminalInfo* terminal, IoNames* ioNames);
    int SearchDay(const char* folder, const char* pluginName, void* user, DayCallBack callback);
    int SearchFile(const char* folder, const char* pluginName, void* user, FileCallBack callback);
    int SearchEvent(const char* folder, const char* pluginName, void* user, EventCallBack callback);
    // A new reader, or null with *result set (left as the caller preset it
    // when the named plug-in is not registered or an argument is refused).
    CAVFileReader* OpenReader(const char* pluginName, const char* path, int channel, const PasswordEntry* list,
                              int count, int requirePassword, int* result);

    // Tests: the plug-ins registered now.
    int GetModuleCount();
    CAVFileModule* FindModule(const char* pluginName);

private:
    using ModuleMap = std::map<std::string, std::shared_ptr<CAVFileModule>>;
    class CCall;

    CAVFileManager() = default;
    static bool CopyName(const std::string& name, PluginName* out);
    static CAVFileModule* FindIn(const ModuleMap* modules, const char* pluginName);
    std::shared_ptr<const ModuleMap> Current();

    std::mutex setupLock_;                      // one scan or release at a time
    std::mutex lock_;                           // guards modules_ and the release's look at the users
    std::shared_ptr<const ModuleMap> modules_;  // null until a scan
};

// A program callback of a player or a conversion runs on this thread while one
// lives: the plug-ins its readers use cannot go before it returns, and an
// unload asked for from there is refused at once instead of waiting for this
// very thread.
class CPluginCallbackScope {
public:
    CPluginCallbackScope();
    ~CPluginCallbackScope();
    CPluginCallbackScope(const CPluginCallbackScope&) = delete;
    CPluginCallbackScope& operator=(const CPluginCallbackScope&) = delete;
};
