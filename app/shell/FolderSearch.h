// The folder search of the main window: a worker asks the engine which
// plug-in knows the folder, then lists its days, file groups and events into
// four containers under one lock. The worker touches no window: it posts
// WM_DAYS_READY, WM_EVENTS_READY and WM_SEARCH_DONE with its own thread id,
// and the receiver acts only on messages of the current worker (IsCurrent).
#pragma once
#include <QString>
#include <functional>
#include <map>
#include <string>
#include <vector>
#include "FileRecord.h"
#include "RecordTypes.h"
#include "ShellMessages.h"
#include "WorkThread.h"

class QObject;

class CFolderSearch {
public:
    // Names an event code; ioName is the folder's 20-byte I/O name for codes
    // 1001..1016, else null. Runs on the worker.
    using EventNamer = std::function<QString(int code, const char* ioName)>;

    explicit CFolderSearch(QObject* receiver);
    virtual ~CFolderSearch();
    CFolderSearch(const CFolderSearch&) = delete;
    CFolderSearch& operator=(const CFolderSearch&) = delete;

    void SetEventNamer(EventNamer namer) { namer_ = std::move(namer); }

    // Stops a running search (waiting for it), then searches folder. With
    // searchDays the day folders are listed and the groups and events of the
    // first one searched; without, the folder itself (the days stay). False
    // when no worker was started.
    bool Start(const std::string& folder, bool searchDays);
    void Stop();
    uint32_t GetThreadId() const { return worker_.GetThreadId(); }
    // True for a message of the running (or last, not yet stopped) worker.
    bool IsCurrent(WPARAM threadId) const { return threadId != 0 && threadId == worker_.GetThreadId(); }

    const std::string& GetFolder() const { return folder_; }
    bool IsSearchDays() const { return searchDays_; }

    // The results, guarded by the lock; the copies take it themselves.
    CSectionLock* GetLock() { return &lock_; }
    std::vector<FileRecord>& FileRecords() { return files_; }
    std::vector<EventRecord>& EventRecords() { return events_; }
    std::vector<DayRecord>& DayRecords() { return days_; }
    std::map<int, QString>& EventNames() { return eventNames_; }
    std::vector<FileRecord> CopyFileRecords();
    std::vector<EventRecord> CopyEventRecords();
    std::vector<DayRecord> CopyDayRecords();
    std::map<int, QString> CopyEventNames();
    PluginName GetPluginName();
    TerminalInfo GetTerminalInfo();
    IoNames GetIoNames();

    // The engine takes paths of at most this many bytes.
    static constexpr size_t kMaxEnginePath = MAX_PATH_LEN - 1;

    // The engine's search callbacks (user = this); each takes the lock.
    static void DayCallBack(const DayRecord* record, void* user);
    static void FileCallBack(const FileGroupRecord* record, void* user);
    static void EventCallBack(const EventRecord* record, void* user);

private:
    static int SearchThread(void* self);
    void SearchFolder(std::string folder);
    bool StopRequested() { return worker_.WaitForStop(0) != 0; }
    void InsertFile(const FileGroupRecord& record);
    void InsertEvent(const EventRecord& record);

    QObject* receiver_;
    EventNamer namer_;
    CWorkThread worker_;
    // Written on the interface thread while no worker runs; read by the worker.
    std::string folder_;
    bool searchDays_ = true;

    CSectionLock lock_;     // guards everything below
    std::vector<FileRecord> files_;
    std::vector<EventRecord> events_;
    std::vector<DayRecord> days_;
    std::map<int, QString> eventNames_;
    PluginName pluginName_{};
    TerminalInfo terminal_{};
    IoNames ioNames_{};
};
