/*
 * Collects the recordings of a folder in start order. Search hands pluginName_ to the folder check
 * first, because both searches that follow pass its name on. The object itself travels as the user
 * pointer, through which the static file callback gets back to AddRecord.
 */
#include "SearchObject.h"
#include "AVPlay.h"
#include "TimeUtil.h"
#include "UITool.h"

CSearch::CSearch() = default;

int CSearch::Search(const QString& folder)
{
    // An empty path returns before the clear, so the previous result stays.
    if (folder.isEmpty())
        return 0;
    // The system code page is UTF-8 here.
    const std::string path = folder.toStdString();
    records_.clear();
    TerminalInfo terminal {};
    IoNames ioNames {};
    AVPLAY_CheckFolder(path.c_str(), nullptr, 0, 0, &pluginName_, &terminal, &ioNames);
    AVPLAY_SearchFile(path.c_str(), pluginName_.name, this, &CSearch::OnFileFound);
    AVPLAY_SearchEvent(path.c_str(), pluginName_.name, this, &CSearch::OnEventFound);
    return 1;
}

void CSearch::OnFileFound(const FileGroupRecord* record, void* user)
{
    if (record && user)
        static_cast<CSearch*>(user)->AddRecord(*record);
}

void CSearch::OnEventFound(const EventRecord* /*record*/, void* /*user*/)
{
}

void CSearch::AddRecord(const FileGroupRecord& record)
{
    FileRecord added{};
    CopyFileRecord(added, record);
    auto at = records_.begin();
    // Stepping past equal starts keeps records with the same start in the order they were found.
    while (at != records_.end() && CompareSystemTime(at->start, added.start) <= 0)
        ++at;
    records_.insert(at, added);
}

int CSearch::FilterByTime(const SYSTEMTIME& start, const SYSTEMTIME& end, int, int,
                          const std::vector<FileRecord>& source, std::vector<FileRecord>& output)
{
    if (source.empty())
        return 0;
    output.clear();
    for (const FileRecord& record : source) {
        // Only the start counts: a recording that begins before the range and runs into it is left
        // out.
        if (CompareSystemTime(record.start, start) >= 0 && CompareSystemTime(record.start, end) <= 0)
            output.push_back(record);
    }
    return output.empty() ? 0 : 1;
}
