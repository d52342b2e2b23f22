/*
 * Loads recording-format plug-ins from a folder into a map sorted by file name and sends each
 * request through that map. A scan builds a new map and publishes it whole, while a routed call
 * pins the current one with a CCall. A successful open yields a CAVFileReader, which from then on
 * talks to its module directly. Calls and readers raise one process-wide count, and
 * ReleaseInstance drops the map only when that count is zero. Where both locks are needed,
 * setupLock_ is taken before lock_, and plug-in code is not run under lock_.
 */
#include "AVFileManager.h"
#include <dlfcn.h>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>
#include "PathUtil.h"

namespace {

constexpr const char* kPluginPattern = "fendra_*.so";

// Checks, searches and opens under way and readers open, in the whole
// process: while any is, the plug-ins stay loaded.
std::atomic<int> users{0};
// Checks, searches and opens under way and program callbacks running, on this thread.
thread_local int usesOnThisThread = 0;

template <typename T>
void Bind(void* library, const char* name, T& entry)
{
    // dlsym gives null for a name the library lacks, and the wrappers below test for that. The
    // cast takes its type from the member, so each PFN_ type must match the function exported
    // under that name.
    entry = reinterpret_cast<T>(dlsym(library, name));
}

// Ends within the records' path slot: nothing behind the slot is read.
bool FitsPathSlot(const char* path)
{
    // The ending zero needs a byte too: in a 260-byte slot 259 characters pass and 260 are
    // refused.
    return path && strnlen(path, MAX_PATH_LEN) < MAX_PATH_LEN;
}

// None, or count entries.
bool IsPasswordList(const PasswordEntry* list, int count)
{
    // With a count of 0 the pointer is not looked at; a negative count is refused.
    return count == 0 || (count > 0 && list);
}

}  // namespace

// A check, search or open under way: counted, so that the plug-ins stay
// loaded until it returns, and routed through the plug-ins registered when it
// began.
class CAVFileManager::CCall {
public:
    // Counting and taking the map happen under the lock that ReleaseInstance holds for its look.
    // Either the release sees this call and refuses, or the call begins after it and finds no map.
    explicit CCall(CAVFileManager* registry)
    {
        std::lock_guard<std::mutex> guard(registry->lock_);
        ++users;
        ++usesOnThisThread;
        modules_ = registry->modules_;
    }
    // The map is let go before the count falls. The other way round, a release could succeed while
    // this call still held the plug-ins, and they would be unloaded later, on this thread.
    ~CCall()
    {
        modules_.reset();
        --usesOnThisThread;
        --users;
    }
    CCall(const CCall&) = delete;
    CCall& operator=(const CCall&) = delete;

    const ModuleMap& Modules() const
    {
        // Stands in before the first scan and after a release, so callers can loop without a null
        // test.
        static const ModuleMap none;
        return modules_ ? *modules_ : none;
    }
    CAVFileModule* Find(const char* pluginName) const { return FindIn(modules_.get(), pluginName); }

private:
    std::shared_ptr<const ModuleMap> modules_;
};

// Raises only this thread's count, not users: the reader behind the callback already holds the
// plug-ins. A count instead of a flag lets scopes nest.
CPluginCallbackScope::CPluginCallbackScope() { ++usesOnThisThread; }
CPluginCallbackScope::~CPluginCallbackScope() { --usesOnThisThread; }

// ---- CAVFileModule ----

CAVFileModule::~CAVFileModule()
{
    // Runs when the last map holding the module goes. It only closes the library; UnInitialize is
    // called beforehand by ReleaseInstance.
    Unload();
}

// After dlclose these addresses point into unmapped code. Null makes every wrapper answer with its
// fallback instead; a newly added entry must be cleared here too.
void CAVFileModule::ClearEntries()
{
    initialize_ = nullptr;
    unInitialize_ = nullptr;
    checkFileName_ = nullptr;
    checkFolder_ = nullptr;
    searchDay_ = nullptr;
    searchFile_ = nullptr;
    searchEvent_ = nullptr;
    openFile_ = nullptr;
    closeFile_ = nullptr;
    getWaveFormat_ = nullptr;
    getFileInfo_ = nullptr;
    getIOName_ = nullptr;
    getTerminalInfo_ = nullptr;
    seekBegin_ = nullptr;
    readFrame_ = nullptr;
    seekIFrame_ = nullptr;
    backwardIFrame_ = nullptr;
    forwardIFrame_ = nullptr;
    checkWaterMark_ = nullptr;
}

int CAVFileModule::Load(const std::string& path)
{
    Unload();
    path_ = path;
    // RTLD_NOW makes a plug-in with unresolved symbols fail here rather than in the middle of a
    // call. RTLD_LOCAL keeps the plug-ins' equally named AVFILE_ functions from being used to
    // resolve each other's symbols.
    library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_)
        return 1;
    Bind(library_, "AVFILE_Initialize", initialize_);
    Bind(library_, "AVFILE_UnInitialize", unInitialize_);
    Bind(library_, "AVFILE_CheckFileName", checkFileName_);
    Bind(library_, "AVFILE_CheckFolder", checkFolder_);
    Bind(library_, "AVFILE_SearchDay", searchDay_);
    Bind(library_, "AVFILE_SearchFile", searchFile_);
    Bind(library_, "AVFILE_SearchEvent", searchEvent_);
    Bind(library_, "AVFILE_FEOpenFile", openFile_);
    Bind(library_, "AVFILE_FECloseFile", closeFile_);
    Bind(library_, "AVFILE_FEGetWaveFormat", getWaveFormat_);
    Bind(library_, "AVFILE_FEGetFileInfo", getFileInfo_);
    Bind(library_, "AVFILE_FEGetIOName", getIOName_);
    Bind(library_, "AVFILE_FEGetTerminalInfo", getTerminalInfo_);
    Bind(library_, "AVFILE_FESeekBegin", seekBegin_);
    Bind(library_, "AVFILE_FEReadFrame", readFrame_);
    Bind(library_, "AVFILE_FESeekIFrame", seekIFrame_);
    Bind(library_, "AVFILE_FEBackwardIFrame", backwardIFrame_);
    Bind(library_, "AVFILE_FEForwardIFrame", forwardIFrame_);
    Bind(library_, "AVFILE_CheckWaterMark", checkWaterMark_);
    return 0;
}

// May be called repeatedly or without a loaded library. The path is kept.
int CAVFileModule::Unload()
{
    if (library_)
        dlclose(library_);
    library_ = nullptr;
    ClearEntries();
    return 0;
}

int CAVFileModule::Initialize() { return initialize_ ? initialize_() : 1; }

// Answers 0 even when the plug-in has no such function: there is then nothing to undo.
int CAVFileModule::UnInitialize()
{
    if (unInitialize_)
        unInitialize_();
    return 0;
}

// A missing check counts as "not mine", so routing simply goes on to the next plug-in.
int CAVFileModule::CheckFileName(const char* path) { return checkFileName_ ? checkFileName_(path) : 1; }

int CAVFileModule::CheckFolder(const char* folder, const PasswordEntry* list, int count, int requirePassword,
                               TerminalInfo* terminal, IoNames* ioNames)
{
    return checkFolder_ ? checkFolder_(folder, list, count, requirePassword, terminal, ioNames) : 1;
}

int CAVFileModule::SearchDay(const char* folder, void* user, DayCallBack callback)
{
    return searchDay_ ? searchDay_(folder, user, callback) : 1;
}

int CAVFileModule::SearchFile(const char* folder, void* user, FileCallBack callback)
{
    return searchFile_ ? searchFile_(folder, user, callback) : 1;
}

int CAVFileModule::SearchEvent(const char* folder, void* user, EventCallBack callback)
{
    return searchEvent_ ? searchEvent_(folder, user, callback) : 1;
}

int CAVFileModule::FEOpenFile(const char* path, int channel, const PasswordEntry* list, int count,
                              int requirePassword, void** handle)
{
    // A plug-in that could open a file but never close it would leak every
    // reader: it opens nothing.
    if (!openFile_ || !closeFile_)
        return 1;
    return openFile_(path, channel, list, count, requirePassword, handle);
}

// The handle must come from this same module's FEOpenFile, since only that plug-in knows what it
// points to.
int CAVFileModule::FECloseFile(void* handle) { return closeFile_ ? closeFile_(handle) : 1; }

int CAVFileModule::FEGetWaveFormat(void* handle, AudioFormat* format, int* frameBytes, int* audioCodec,
                                   int* codecParam)
{
    return getWaveFormat_ ? getWaveFormat_(handle, format, frameBytes, audioCodec, codecParam) : 1;
}

int CAVFileModule::FEGetFileInfo(void* handle, FileInfo* info) { return getFileInfo_ ? getFileInfo_(handle, info) : 1; }
int CAVFileModule::FEGetIOName(void* handle, IoNames* names) { return getIOName_ ? getIOName_(handle, names) : 1; }

int CAVFileModule::FEGetTerminalInfo(void* handle, TerminalInfo* terminal)
{
    return getTerminalInfo_ ? getTerminalInfo_(handle, terminal) : 1;
}

int CAVFileModule::FESeekBegin(void* handle) { return seekBegin_ ? seekBegin_(handle) : 1; }

int CAVFileModule::FEReadFrame(void* handle, FrameRecord* main, FrameRecord* aux)
{
    return readFrame_ ? readFrame_(handle, main, aux) : 1;
}

int CAVFileModule::FESeekIFrame(void* handle, uint32_t timeLow, uint32_t timeHigh)
{
    return seekIFrame_ ? seekIFrame_(handle, timeLow, timeHigh) : 1;
}

int CAVFileModule::FEBackwardIFrame(void* handle, FrameRecord* main, FrameRecord* aux)
{
    return backwardIFrame_ ? backwardIFrame_(handle, main, aux) : 1;
}

int CAVFileModule::FEForwardIFrame(void* handle, FrameRecord* main, FrameRecord* aux)
{
    return forwardIFrame_ ? forwardIFrame_(handle, main, aux) : 1;
}

int CAVFileModule::CheckWaterMark(const uint8_t* data, int length)
{
    return checkWaterMark_ ? checkWaterMark_(data, length) : 1;
}

// ---- CAVFileReader ----

CAVFileReader::CAVFileReader(CAVFileModule* module, void* handle) : module_(module), handle_(handle)
{
    // Counted while the opening call, or the reader being reopened, is still counted itself, so
    // the total cannot touch zero between the open and the reader's life.
    ++users;
}

CAVFileReader::~CAVFileReader()
{
    // Closed before the count falls: afterwards a release could unload the very code that closes
    // the handle.
    if (module_ && handle_)
        module_->FECloseFile(handle_);
    --users;
}

CAVFileReader* CAVFileReader::OpenAgain(const char* path, int channel)
{
    if (!module_ || !path)
        return nullptr;
    // This reader's own count keeps the plug-in loaded, so no CCall is needed, but the reader must
    // stay alive until the new one is made.
    void* handle = nullptr;
    if (module_->FEOpenFile(path, channel, nullptr, 0, 0, &handle) != 0 || !handle)
        return nullptr;
    return new CAVFileReader(module_, handle);
}

int64_t CAVFileReader::GetFirstTime()
{
    // Zeroed because the call's result is not looked at: a plug-in that fails without writing
    // gives time 0.
    FileInfo info{};
    module_->FEGetFileInfo(handle_, &info);
    return info.firstFrameTime;
}

int CAVFileReader::GetDurationMs()
{
    FileInfo info{};
    module_->FEGetFileInfo(handle_, &info);
    return info.durationMs;
}

int CAVFileReader::GetWaveFormat(AudioFormat* format, int* frameBytes, int* audioCodec, int* codecParam)
{
    return module_->FEGetWaveFormat(handle_, format, frameBytes, audioCodec, codecParam);
}

int CAVFileReader::GetFileInfo(FileInfo* info) { return module_->FEGetFileInfo(handle_, info); }
int CAVFileReader::GetIOName(IoNames* names) { return module_->FEGetIOName(handle_, names); }
int CAVFileReader::GetTerminalInfo(TerminalInfo* terminal) { return module_->FEGetTerminalInfo(handle_, terminal); }
int CAVFileReader::SeekBegin() { return module_->FESeekBegin(handle_); }

int CAVFileReader::ReadFrame(FrameRecord* main, FrameRecord* aux)
{
    // Callers tell from a length of 0 that a record was not filled, so a reused record must not
    // keep its old length. Neither pointer may be null.
    main->length = 0;
    aux->length = 0;
    return module_->FEReadFrame(handle_, main, aux);
}

int CAVFileReader::BackwardIFrame(FrameRecord* main, FrameRecord* aux)
{
    main->length = 0;
    aux->length = 0;
    return module_->FEBackwardIFrame(handle_, main, aux);
}

int CAVFileReader::SeekIFrame(int64_t time)
{
    // Made unsigned before the split so that the shift brings in zeros: 0x100000002 becomes low 2
    // and high 1, and -1 becomes 0xFFFFFFFF twice.
    const uint64_t t = static_cast<uint64_t>(time);
    return module_->FESeekIFrame(handle_, static_cast<uint32_t>(t), static_cast<uint32_t>(t >> 32));
}

// Seeks to somewhere before the key frame, then reads forward and collects picture times until the
// key frame turns up. If the first picture read is already the key frame or a later one, it seeks
// again from further back.
std::vector<int64_t> CAVFileReader::PictureTimesInFrontOf(int64_t keyTime, int keep, int maxPairs)
{
    // A seek lands on the last key frame at or before its time, or on the
    // next one: it is asked for just before the key frame's own time, then
    // from further back, while it lands on the key frame or behind it.
    constexpr int kSeeksBack = 8;
    // The distances run 1, then 1000000, 2000000, 4000000 and so on, reaching 64000000 at the
    // eighth and last seek.
    constexpr int64_t kFirstStepBackUs = 1000000;
    int64_t back = 1;
    for (int seek = 0; seek < kSeeksBack; ++seek) {
        // Times too close to the smallest value are clamped to it, as the subtraction would
        // overflow. The seek's result is not tested; the pictures read next show where it landed.
        SeekIFrame(keyTime >= INT64_MIN + back ? keyTime - back : INT64_MIN);
        std::vector<int64_t> inFront;
        bool landedBehind = false;
        for (int i = 0; i < maxPairs && !landedBehind; ++i) {
            FrameRecord pair[2] = {};
            // A failed read, such as at the end of the recording, ends the whole search with no
            // times.
            if (ReadFrame(&pair[0], &pair[1]) != 0)
                return {};
            for (const FrameRecord& record : pair) {
                // Empty records and those that are not video say nothing about the position.
                if (record.length == 0 || (record.type != FRAME_VIDEO_KEY && record.type != FRAME_VIDEO))
                    continue;
                const bool key = record.type == FRAME_VIDEO_KEY && record.time == keyTime;
                // Only the first picture decides this. Once an earlier one has been collected, a
                // later time does not stop the reading.
                if (inFront.empty() && (key || record.time > keyTime)) {
                    landedBehind = true;
                    break;
                }
                if (key) {
                    // Keeps the newest ones: with times 10, 20, 30 and keep 2, one is erased and
                    // 20, 30 remain; keep 5 leaves all three. A negative keep counts as 0.
                    const size_t kept = std::min(inFront.size(), size_t(std::max(keep, 0)));
                    inFront.erase(inFront.begin(), inFront.end() - std::ptrdiff_t(kept));
                    return inFront;
                }
                inFront.push_back(record.time);
            }
        }
        // The pairs ran out before the key frame was met. Starting further back would only put
        // more in front of it.
        if (!landedBehind)
            return {};
        back = seek == 0 ? kFirstStepBackUs : 2 * back;
    }
    return {};
}

int CAVFileReader::GetTerminalFlags()
{
    TerminalInfo terminal{};
    module_->FEGetTerminalInfo(handle_, &terminal);
    // The low eight bits are read as a signed number: 0xFF gives -1, not 255.
    return static_cast<int8_t>(terminal.flags);
}

// Turns the plug-in's 0 for success into 1 for valid. A plug-in without the check therefore counts
// as not valid.
int CAVFileReader::IsWaterMarkValid(const uint8_t* data, int length)
{
    return module_->CheckWaterMark(data, length) == 0 ? 1 : 0;
}

// ---- CAVFileManager ----

CAVFileManager* CAVFileManager::GetInstance()
{
    // Never destroyed: a thread may still route through it at the process's exit.
    static CAVFileManager* const instance = new CAVFileManager();
    return instance;
}

bool CAVFileManager::ReleaseInstance()
{
    CAVFileManager* self = GetInstance();
    // Waits for a running scan, which would otherwise publish its map after the release had
    // emptied the registry.
    std::lock_guard<std::mutex> setup(self->setupLock_);
    std::shared_ptr<const ModuleMap> modules;
    {
        // A call begins under this lock: none can begin between the look and the take.
        std::lock_guard<std::mutex> guard(self->lock_);
        if (users.load() > 0)
            return false;
        // Leaves null behind, so calls that begin from here on find no plug-in until the next
        // scan.
        modules.swap(self->modules_);
    }
    // Outside lock_, so new calls need not wait for the plug-ins to finish. None can reach these
    // modules any more through the registry.
    if (modules) {
        for (const auto& entry : *modules)
            entry.second->UnInitialize();
    }
    // The last holder: the plug-ins are unloaded here.
    return true;
}

bool CAVFileManager::InUseOnThisThread() { return usesOnThisThread > 0; }

// The copied pointer keeps the map alive after the lock is released, and as published maps are not
// changed, it can be read without one.
std::shared_ptr<const CAVFileManager::ModuleMap> CAVFileManager::Current()
{
    std::lock_guard<std::mutex> guard(lock_);
    return modules_;
}

void CAVFileManager::Scan()
{
    // The address of one of the engine's own functions identifies the library whose folder is
    // wanted.
    ScanFolder(GetModuleFolderOf(reinterpret_cast<const void*>(&CAVFileManager::GetInstance)));
}

void CAVFileManager::ScanFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> setup(setupLock_);
    std::vector<DirEntry> entries;
    // Leaves before anything is published, so a folder that cannot be listed does not disturb the
    // registered set.
    if (folder.empty() || !ListDirectory(folder, entries))
        return;
    // Calls under way keep the set they began with; the new one adds to it.
    const std::shared_ptr<const ModuleMap> current = Current();
    // The copy shares the modules instead of loading them again. A plug-in whose file has since
    // vanished stays registered.
    auto next = current ? std::make_shared<ModuleMap>(*current) : std::make_shared<ModuleMap>();
    for (const DirEntry& entry : entries) {
        if (entry.isFolder || !MatchPattern(entry.name.c_str(), kPluginPattern))
            continue;
        // A name that does not fit the caller's PluginName could never be
        // routed back to: such a file is not registered.
        if (entry.name.size() >= sizeof(PluginName::name) || next->count(entry.name))
            continue;
        // Only names not yet registered get here, so scanning the same folder twice loads nothing
        // twice.
        auto module = std::make_shared<CAVFileModule>();
        if (module->Load(JoinPath(folder, entry.name)) != 0)
            continue;
        // Done before the map is published, so no call can be routed to a plug-in that has not
        // been initialised. The result is ignored: the plug-in is registered either way.
        module->Initialize();
        next->emplace(entry.name, std::move(module));
    }
    // Held just for the exchange. The old map is still held by current, which goes after this lock
    // is released.
    std::lock_guard<std::mutex> guard(lock_);
    modules_ = std::move(next);
}

int CAVFileManager::GetModuleCount()
{
    const std::shared_ptr<const ModuleMap> modules = Current();
    return modules ? static_cast<int>(modules->size()) : 0;
}

// The pointer does not hold the module: it is good only while the module stays registered or
// something else keeps it.
CAVFileModule* CAVFileManager::FindModule(const char* pluginName)
{
    return FindIn(Current().get(), pluginName);
}

CAVFileModule* CAVFileManager::FindIn(const ModuleMap* modules, const char* pluginName)
{
    if (!modules || !pluginName)
        return nullptr;
    const auto found = modules->find(pluginName);
    return found == modules->end() ? nullptr : found->second.get();
}

bool CAVFileManager::CopyName(const std::string& name, PluginName* out)
{
    if (!out)
        return false;
    // Filling with zeros first ends the text and leaves no old bytes behind it. Longer names would
    // be cut, but ScanFolder registers none that long.
    memset(out->name, 0, sizeof(out->name));
    memcpy(out->name, name.data(), std::min(name.size(), sizeof(out->name) - 1));
    return true;
}

int CAVFileManager::CheckFileName(const char* path, PluginName* name)
{
    if (!FitsPathSlot(path))
        return 1;
    const CCall call(this);
    for (const auto& entry : call.Modules()) {
        // The map is sorted, so if fendra_a.so and fendra_b.so both accept, fendra_a.so wins. When
        // none does, the caller's name stays untouched.
        if (entry.second->CheckFileName(path) == 0) {
            CopyName(entry.first, name);
            return 0;
        }
    }
    return 1;
}

int CAVFileManager::CheckFolder(const char* folder, const PasswordEntry* list, int count, int requirePassword,
                                PluginName* name, TerminalInfo* terminal, IoNames* ioNames)
{
    if (!FitsPathSlot(folder) || !IsPasswordList(list, count))
        return 1;
    // The plug-ins always get records to fill, even when the caller wants none.
    TerminalInfo scratchTerminal{};
    IoNames scratchNames{};
    if (!terminal)
        terminal = &scratchTerminal;
    if (!ioNames)
        ioNames = &scratchNames;
    const CCall call(this);
    for (const auto& entry : call.Modules()) {
        if (entry.second->CheckFolder(folder, list, count, requirePassword, terminal, ioNames) == 0) {
            CopyName(entry.first, name);
            return 0;
        }
    }
    return 1;
}

int CAVFileManager::SearchDay(const char* folder, const char* pluginName, void* user, DayCallBack callback)
{
    if (!FitsPathSlot(folder))
        return 1;
    // Lives until the search returns, so callbacks the plug-in makes during it run with the
    // plug-ins held. An unknown or null name gives 1; no other plug-in is tried.
    const CCall call(this);
    CAVFileModule* module = call.Find(pluginName);
    return module ? module->SearchDay(folder, user, callback) : 1;
}

int CAVFileManager::SearchFile(const char* folder, const char* pluginName, void* user, FileCallBack callback)
{
    if (!FitsPathSlot(folder))
        return 1;
    const CCall call(this);
    CAVFileModule* module = call.Find(pluginName);
    return module ? module->SearchFile(folder, user, callback) : 1;
}

int CAVFileManager::SearchEvent(const char* folder, const char* pluginName, void* user, EventCallBack callback)
{
    if (!FitsPathSlot(folder))
        return 1;
    const CCall call(this);
    CAVFileModule* module = call.Find(pluginName);
    return module ? module->SearchEvent(folder, user, callback) : 1;
}

CAVFileReader* CAVFileManager::OpenReader(const char* pluginName, const char* path, int channel,
                                          const PasswordEntry* list, int count, int requirePassword, int* result)
{
    // Lets the code below write through result without a test when the caller passed null.
    int unused = 1;
    if (!result)
        result = &unused;
    if (!FitsPathSlot(path) || !IsPasswordList(list, count) || channel < 0 || channel >= MAX_GROUP_CHANNELS)
        return nullptr;
    const CCall call(this);
    // A named plug-in's answer is final: a refusal is not followed by trying the others.
    if (pluginName) {
        CAVFileModule* module = call.Find(pluginName);
        if (!module)
            return nullptr;
        void* handle = nullptr;
        *result = module->FEOpenFile(path, channel, list, count, requirePassword, &handle);
        // Success without a handle is reported as 1, so a null reader from a plug-in's answer
        // never comes with result 0.
        if (*result != 0 || !handle) {
            if (*result == 0)
                *result = 1;
            return nullptr;
        }
        return new CAVFileReader(module, handle);
    }
    // Without a name the plug-ins are tried in file-name order. If all refuse, the last one's
    // answer remains in *result; with none registered the preset value stays.
    for (const auto& entry : call.Modules()) {
        void* handle = nullptr;
        *result = entry.second->FEOpenFile(path, channel, list, count, requirePassword, &handle);
        if (*result == 0 && handle)
            return new CAVFileReader(entry.second.get(), handle);
        if (*result == 0)
            *result = 1;
        // Stops here because a later plug-in's plain refusal would overwrite this answer with 1,
        // and the caller would not learn to ask for a password.
        if (*result == RESULT_NEED_PASSWORD)
            return nullptr;
    }
    return nullptr;
}
