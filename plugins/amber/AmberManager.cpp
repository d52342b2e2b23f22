/*
 * Reads what a recording's fixed-layout file name says and uses it to open files and to build
 * groups of channels. CheckFileName is the gate: the methods that pick characters out of a name
 * call it first and give up when it returns null. Searches and given lists both become FileEntry
 * lists, which GroupByPrefix splits and ReportGroup turns into records for the callback. Event
 * searches are handed on to the event log readers.
 */
#include "AmberManager.h"
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include "AmberAsfReader.h"
#include "AmberAviReader.h"
#include "AmberEventLogs.h"
#include "FileGrouping.h"
#include "RecordingReader.h"

namespace {

// File name positions, counted from 0:
//   0 group character, 1-4 year, 5-6 month, 7-8 day, 9 '-', 10-15 hhmmss,
//   16-17 free, 18 'N' normal / other special, 19 channel ('1' = 0),
//   20 frame rate ('0'-'9', 'A' = 10 ...), 21 free, 22-25 ".264" or ".avi".
constexpr size_t kNameLength = 26;
constexpr size_t kDash = 9;
constexpr size_t kYear = 1;
constexpr size_t kMonth = 5;
constexpr size_t kDay = 7;
constexpr size_t kHour = 10;
constexpr size_t kMinute = 12;
constexpr size_t kSecond = 14;
constexpr size_t kSpecialMark = 18;
constexpr size_t kChannelChar = 19;
constexpr size_t kFrameRateChar = 20;
// The group prefix is the path without the name's last 10 characters.
constexpr size_t kGroupSuffix = 10;

bool EndsWith(const char* path, const char* ending)
{
    const size_t n = std::strlen(path), m = std::strlen(ending);
    // The length is compared first, since a path shorter than the ending would put the pointer
    // before the start of the text.
    return n >= m && strcasecmp(path + n - m, ending) == 0;
}

// One fixed field read as "%<width>d"; a field that does not read keeps the value before it.
int ReadField(const char* name, size_t at, size_t width, int previous)
{
    // The zeroed array keeps the copied digits terminated, so width must stay below 8. The copy
    // does not check the name's length; callers pass names that CheckFileName has accepted.
    char field[8] = {};
    std::memcpy(field, name + at, width);
    int value = previous;
    ScanNameField(field, int(width), &value);
    return value;
}

}  // namespace

CRecordingReader* CAmberManager::Open(const char* path, int channel, const PasswordEntry* passwords, int count,
                                      int requirePassword, int* result)
{
    // Stands in for a null result, so the code below can write through the pointer without testing
    // it again.
    int dummy = RESULT_FAIL;
    if (!result)
        result = &dummy;
    *result = RESULT_FAIL;
    CRecordingReader* reader = NewReader(path);
    if (!reader)
        return nullptr;
    *result = reader->Open(path, channel, passwords, count, requirePassword);
    if (*result != RESULT_OK) {
        // A reader that could not open its file does not reach the caller. One that is returned is
        // open and belongs to the caller.
        delete reader;
        return nullptr;
    }
    return reader;
}

// Only the ending counts here, not the layout of the name. Null means either an unknown ending or,
// because of nothrow, a lack of memory.
CRecordingReader* CAmberManager::NewReader(const char* path)
{
    if (path && EndsWith(path, ".avi"))
        return new (std::nothrow) CFileAvi(this);
    if (path && EndsWith(path, ".264"))
        return new (std::nothrow) CFileAsf(this);
    return nullptr;
}

// A name that passes has exactly 26 characters, so the fixed positions can be read without further
// bounds checks. The characters between are not checked: digits may be missing where the date or
// time should be.
const char* CAmberManager::CheckFileName(const char* path)
{
    const char* name = FindFileNameOfPath(path);
    if (!name || std::strlen(name) != kNameLength || name[kDash] != '-')
        return nullptr;
    if (!EndsWith(path, ".avi") && !EndsWith(path, ".264"))
        return nullptr;
    return name;
}

int CAmberManager::GetChannels(const char* path, std::vector<int>& channels)
{
    const char* name = CheckFileName(path);
    if (!name)
        return 0;
    // '1' gives 0 and '8' gives 7. The range is not checked, so '0' gives -1, which ReportGroup
    // matches to no channel. The number is appended; what the vector already holds stays.
    channels.push_back(name[kChannelChar] - '1');
    return 1;
}

int CAmberManager::IsSpecialName(const char* path)
{
    const char* name = CheckFileName(path);
    return name && name[kSpecialMark] != 'N' ? 1 : 0;
}

// A result of 1 says that the name has the right layout, not that the date is valid. Only the six
// fields from year to second are written, so a caller that wants the others defined must clear the
// structure first.
int CAmberManager::GetTimeFromName(const char* path, SYSTEMTIME* out)
{
    const char* name = CheckFileName(path);
    if (!name || !out)
        return 0;
    int v = ReadField(name, kYear, 4, 0);
    out->wYear = uint16_t(v);
    // v carries each value into the next read, where it serves as the fallback: after a year of
    // 2025, a month that does not read also becomes 2025.
    v = ReadField(name, kMonth, 2, v);
    out->wMonth = uint16_t(v);
    v = ReadField(name, kDay, 2, v);
    out->wDay = uint16_t(v);
    v = ReadField(name, kHour, 2, v);
    out->wHour = uint16_t(v);
    v = ReadField(name, kMinute, 2, v);
    out->wMinute = uint16_t(v);
    v = ReadField(name, kSecond, 2, v);
    out->wSecond = uint16_t(v);
    return 1;
}

int CAmberManager::GetFrameRateFromName(const char* path, int* rate)
{
    const char* name = CheckFileName(path);
    if (!name || !rate)
        return 0;
    // Unsigned, so that characters above 127 do not turn negative. 'A' is 65 and gives 10, and 'P'
    // is 80 and gives 25.
    const unsigned char c = static_cast<unsigned char>(name[kFrameRateChar]);
    *rate = c <= '9' ? c - '0' : c - 55;
    return 1;
}

int CAmberManager::SearchFile(const char* dayFolder, void* user, FileCallBack callback)
{
    std::vector<FileEntry> list;
    ListFiles(dayFolder, kFilePattern, list);
    // The result is dropped on purpose of the interface: a folder without matching files is still
    // a successful search, just one without callbacks.
    GroupByPrefix(list, user, callback);
    return RESULT_OK;
}

int CAmberManager::GroupFileList(const char* const* paths, int count, void* user, FileCallBack callback)
{
    if (!paths || count < 1)
        return 1;
    std::vector<FileEntry> list;
    for (int i = 0; i < count; ++i) {
        if (!paths[i])
            continue;
        FileEntry entry;
        // Cuts an overlong path to MAX_PATH_LEN - 1 characters, which leaves room for the
        // terminator in a buffer of MAX_PATH_LEN.
        entry.path.assign(paths[i], strnlen(paths[i], MAX_PATH_LEN - 1));
        GetTimeFromName(entry.path.c_str(), &entry.start);
        list.push_back(std::move(entry));
    }
    return GroupByPrefix(list, user, callback);
}

// Without its last 10 characters, a 26-character name keeps positions 0 to 15: the group
// character, the date and the time. Files in one folder that agree in these belong together,
// whatever their channel, mark or frame rate.
int CAmberManager::GroupByPrefix(std::vector<FileEntry>& list, void* user, FileCallBack callback)
{
    if (list.empty())
        return 1;
    // A later file of the same path has the prefix too, so none is left
    // behind to form a group of its own.
    GroupByPathPrefix(list, kGroupSuffix, [&](FileEntry& current, std::vector<FileEntry>& taken) {
        taken.push_back(current);
        ReportGroup(taken, user, callback);
    });
    return 0;
}

// Uses up members, one record per round. With files of channels 0, 1 and 1, the first record holds
// channels 0 and 1, and the second file of channel 1 is left for the next round.
void CAmberManager::ReportGroup(std::vector<FileEntry>& members, void* user, FileCallBack callback)
{
    auto record = std::make_unique<FileGroupRecord>();
    // A second file of a channel already placed would be lost with its group:
    // it goes on into a further group of its own instead.
    while (!members.empty()) {
        // The record is reused between rounds; without the clearing, count would go on from the
        // previous group.
        std::memset(record.get(), 0, sizeof(FileGroupRecord));
        std::vector<FileEntry> left;
        if (members.size() == 1) {
            CopyPathText(record->paths[0], MAX_PATH_LEN, members.front().path);
            record->count = 1;
        } else {
            std::vector<int> channelOf;
            for (const FileEntry& m : members) {
                std::vector<int> channels;
                GetChannels(m.path.c_str(), channels);
                channelOf.push_back(channels.empty() ? -1 : channels.front());
            }
            std::vector<bool> placed(members.size(), false);
            // Going through the channels on the outside puts the paths in ascending channel order,
            // whatever the order of the list. The break takes the first file of each channel, so
            // count cannot exceed MAX_GROUP_CHANNELS.
            for (int channel = 0; channel < MAX_GROUP_CHANNELS; ++channel) {
                for (size_t i = 0; i < members.size(); ++i) {
                    if (channelOf[i] != channel)
                        continue;
                    CopyPathText(record->paths[record->count], MAX_PATH_LEN, members[i].path);
                    record->channels[record->count] = channel;
                    record->count++;
                    placed[i] = true;
                    break;
                }
            }
            // Files not placed go on to the next round only if ChannelListed accepts them; the
            // others drop out here. Moving them out is fine, as members is replaced below.
            for (size_t i = 0; i < members.size(); ++i)
                if (!placed[i] && ChannelListed(members[i].path, channelOf[i]))
                    left.push_back(std::move(members[i]));
        }
        if (FillGroupInfo(record.get()) == 1) {
            // The first path decides for the whole group; with several files, that is the one with
            // the lowest channel.
            record->special = IsSpecialName(record->paths[0]);
            if (callback)
                callback(record.get(), user);
        }
        members = std::move(left);
    }
}

int CAmberManager::SearchEvent(const char* folder, void* user, EventCallBack callback)
{
    SearchEventLogs(folder, user, callback);
    return RESULT_OK;
}

// Paths whose names ask for no reader are skipped, and the result is still 0. Since Read is used,
// a "mdvr.log" gives the alarms of all its days.
int CAmberManager::SearchEventFiles(const char* const* paths, int count, void* user, EventCallBack callback)
{
    if (!paths || count < 1)
        return 1;
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<CEventLogReader> reader(CreateEventLogReader(paths[i]));
        if (!reader)
            continue;
        reader->SetCallBack(callback, user);
        reader->Read(paths[i]);
    }
    return 0;
}
