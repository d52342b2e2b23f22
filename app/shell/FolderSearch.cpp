/*
 * Runs one folder search at a time on a worker thread and gathers the results for the interface
 * thread. Start ends the previous worker, stores the request and launches SearchThread, which
 * calls SearchFolder and then posts the closing messages. The engine reports days, file groups and
 * events through static callbacks that add to the containers under lock_. A stop request is polled
 * between engine calls, so Stop may wait until the current one returns.
 */
#include "FolderSearch.h"
#include <algorithm>
#include <cstring>
#include "AVPlay.h"
#include "MessageEvent.h"
#include "TimeUtil.h"
#include "UITool.h"

CFolderSearch::CFolderSearch(QObject* receiver) : receiver_(receiver)
{
}

CFolderSearch::~CFolderSearch()
{
    Stop();
}

// The old worker is stopped before folder_ and searchDays_ are written, because it reads them
// without the lock. An empty folder therefore still ends the running search, and leaves the
// previous folder name in place.
bool CFolderSearch::Start(const std::string& folder, bool searchDays)
{
    Stop();
    if (folder.empty())
        return false;
    folder_ = folder;
    searchDays_ = searchDays;
    return worker_.Start(&CFolderSearch::SearchThread, this) != 0;
}

void CFolderSearch::Stop()
{
    worker_.Stop(WAIT_INFINITE);
}

int CFolderSearch::SearchThread(void* self)
{
    auto* search = static_cast<CFolderSearch*>(self);
    if (search->folder_.empty())
        return 0;
    search->SearchFolder(search->folder_);
    // Both messages are posted even when the folder was refused or held nothing, so the receiver
    // learns of the end. A stopped search posts neither.
    if (!search->StopRequested()) {
        const WPARAM id = search->worker_.GetThreadId();
        PostMessage(search->receiver_, WM_EVENTS_READY, id);
        PostMessage(search->receiver_, WM_SEARCH_DONE, id);
    }
    return 0;
}

void CFolderSearch::SearchFolder(std::string folder)
{
    // back() needs a non-empty string, which SearchThread has checked. The added slash counts
    // towards the length limit below.
    if (folder.back() != '/')
        folder += '/';
    {
        CScopedLock lock(&lock_);
        files_.clear();
        events_.clear();
        eventNames_.clear();
        if (searchDays_)
            days_.clear();
        pluginName_ = {};
        terminal_ = {};
        ioNames_ = {};
    }
    // A longer path cannot reach the engine whole; cutting it would search
    // another folder, so nothing is found.
    if (folder.size() > kMaxEnginePath)
        return;

    // The engine fills local variables, and the lock is taken just to publish them, so readers
    // need not wait for the folder check.
    PluginName name{};
    TerminalInfo terminal{};
    IoNames ioNames{};
    if (AVPLAY_CheckFolder(folder.c_str(), nullptr, 0, 0, &name, &terminal, &ioNames) != RESULT_OK)
        return;
    {
        CScopedLock lock(&lock_);
        pluginName_ = name;
        terminal_ = terminal;
        ioNames_ = ioNames;
    }
    if (StopRequested())
        return;

    std::string where = folder;
    if (searchDays_) {
        AVPLAY_SearchDay(folder.c_str(), name.name, this, &CFolderSearch::DayCallBack);
        // The lock ends with this block and must not reach the file search, whose callback takes
        // it. With no day found, where stays the folder itself.
        CScopedLock lock(&lock_);
        if (!days_.empty())
            where.assign(days_.front().path, strnlen(days_.front().path, sizeof(days_.front().path)));
    }
    if (StopRequested())
        return;
    AVPLAY_SearchFile(where.c_str(), name.name, this, &CFolderSearch::FileCallBack);
    if (StopRequested())
        return;
    AVPLAY_SearchEvent(where.c_str(), name.name, this, &CFolderSearch::EventCallBack);

    if (searchDays_ && !StopRequested())
        PostMessage(receiver_, WM_DAYS_READY, worker_.GetThreadId());
}

void CFolderSearch::DayCallBack(const DayRecord* record, void* user)
{
    if (!record || !user)
        return;
    auto* search = static_cast<CFolderSearch*>(user);
    CScopedLock lock(&search->lock_);
    search->days_.push_back(*record);
}

void CFolderSearch::FileCallBack(const FileGroupRecord* record, void* user)
{
    if (record && user)
        static_cast<CFolderSearch*>(user)->InsertFile(*record);
}

void CFolderSearch::EventCallBack(const EventRecord* record, void* user)
{
    if (record && user)
        static_cast<CFolderSearch*>(user)->InsertEvent(*record);
}

void CFolderSearch::InsertFile(const FileGroupRecord& record)
{
    // The conversion is done before locking to keep the locked part short.
    FileRecord copy{};
    CopyFileRecord(copy, record);
    CScopedLock lock(&lock_);
    // The records stay sorted: a binary search finds the place after the
    // equal ones (groups mostly come in order, so that is mostly the end).
    auto later = std::upper_bound(files_.begin(), files_.end(), copy, [](const FileRecord& a, const FileRecord& b) {
        return CompareSystemTime(a.start, b.start) < 0;
    });
    files_.insert(later, copy);
}

void CFolderSearch::InsertEvent(const EventRecord& record)
{
    CScopedLock lock(&lock_);
    // An event goes behind those with the same time, so equal times keep the order in which the
    // engine reported them.
    auto later = std::upper_bound(events_.begin(), events_.end(), record, [](const EventRecord& a, const EventRecord& b) {
        return CompareSystemTime(a.time, b.time) < 0;
    });
    events_.insert(later, record);

    const char* ioName = nullptr;
    char nameBuffer[21] = {};
    // Code 1003 reads names[2]. Copying 20 bytes into a zeroed buffer of 21 leaves a terminating
    // zero even when the name fills its field.
    if (record.code >= 1001 && record.code <= 1016) {
        std::memcpy(nameBuffer, ioNames_.names[record.code - 1001], 20);
        ioName = nameBuffer;
    }
    // The namer runs with the lock held, so a slow one holds up readers. Without a namer, code
    // 1003 is named "1003". A repeated code replaces its entry.
    eventNames_[record.code] = namer_ ? namer_(record.code, ioName) : QString::number(record.code);
}

std::vector<FileRecord> CFolderSearch::CopyFileRecords()
{
    // The returned copy is built before the lock is released, so the caller gets a consistent list
    // while the worker goes on adding. The getters below work the same way.
    CScopedLock lock(&lock_);
    return files_;
}

std::vector<EventRecord> CFolderSearch::CopyEventRecords()
{
    CScopedLock lock(&lock_);
    return events_;
}

std::vector<DayRecord> CFolderSearch::CopyDayRecords()
{
    CScopedLock lock(&lock_);
    return days_;
}

std::map<int, QString> CFolderSearch::CopyEventNames()
{
    CScopedLock lock(&lock_);
    return eventNames_;
}

PluginName CFolderSearch::GetPluginName()
{
    CScopedLock lock(&lock_);
    return pluginName_;
}

TerminalInfo CFolderSearch::GetTerminalInfo()
{
    CScopedLock lock(&lock_);
    return terminal_;
}

IoNames CFolderSearch::GetIoNames()
{
    CScopedLock lock(&lock_);
    return ioNames_;
}
