// A folder search through the playback engine into its own list of file
// groups, kept in ascending order of start time. The engine calls back on
// the searching thread during Search, so no lock is taken.
#pragma once
#include <QString>
#include <vector>
#include "FileRecord.h"
#include "RecordTypes.h"
#include "SystemTime.h"

class CSearch {
public:
    CSearch();
    virtual ~CSearch() = default;

    // 0 for an empty path; otherwise 1 once the engine has been asked.
    int Search(const QString& folder);
    const std::vector<FileRecord>& GetFileRecords() const { return records_; }
    const PluginName& GetPluginName() const { return pluginName_; }

    static void OnFileFound(const FileGroupRecord* record, void* user);
    static void OnEventFound(const EventRecord* record, void* user);

    // Copies the source records that start within start..end (both
    // included) into output, which is emptied first; 1 when at least one
    // record was copied, 0 otherwise. The two middle values are not used.
    static int FilterByTime(const SYSTEMTIME& start, const SYSTEMTIME& end, int unused1, int unused2,
                            const std::vector<FileRecord>& source, std::vector<FileRecord>& output);

private:
    void AddRecord(const FileGroupRecord& record);

    std::vector<FileRecord> records_;
    PluginName pluginName_ {};
};
