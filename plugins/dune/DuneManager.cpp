#include "DuneManager.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include "DuneReader.h"
#include "LogFile.h"
#include "PathUtil.h"
#include "TimeUtil.h"

namespace {

// Name: "DVSMEDIADATA", 16 '0', start "YYYY-MM-DD hh:mm:ss" at 28, '-', end at 48, '-', channel at 68.
constexpr char kNamePrefix[] = "DVSMEDIADATA";
constexpr size_t kStartTimeAt = 28;
constexpr size_t kEndTimeAt = 48;
constexpr size_t kDateTimeLength = 19;
constexpr int kChannels = 4;

int ReadDateTimeAt(const char* name, size_t at, SYSTEMTIME* out)
{
    // A name too short to hold the date and time gives none; the header's times count.
    if (!name || !out || std::strlen(name) < at + kDateTimeLength)
        return 0;
    char text[kDateTimeLength + 1];
    std::memcpy(text, name + at, kDateTimeLength);
    text[kDateTimeLength] = '\0';
    // As sscanf's "%d-%d-%d %d:%d:%d" reads it: the fields up to the first
    // that does not read.
    int fields[6] = {};
    const char* p = text;
    for (int k = 0; k < 6; ++k) {
        const char separator = "--- ::"[k];
        if (k > 0 && separator == ' ')
            while (*p == ' ' || (*p >= '\t' && *p <= '\r'))
                ++p;
        else if (k > 0 && *p++ != separator)
            break;
        if (!ScanNameField(p, INT32_MAX, &fields[k], &p))
            break;
    }
    const int year = fields[0], month = fields[1], day = fields[2], hour = fields[3], minute = fields[4],
              second = fields[5];
    *out = SYSTEMTIME{};
    out->wYear = static_cast<uint16_t>(year);
    out->wMonth = static_cast<uint16_t>(month);
    out->wDay = static_cast<uint16_t>(day);
    out->wHour = static_cast<uint16_t>(hour);
    out->wMinute = static_cast<uint16_t>(minute);
    out->wSecond = static_cast<uint16_t>(second);
    return 1;
}

}  // namespace

int CDuneManager::CheckFolder(const char* folder, const PasswordEntry* passwords, int count,
                              int requirePassword, TerminalInfo* terminal, IoNames* ioNames, int)
{
    std::string base = folder ? folder : "";
    if (base.empty())
        return RESULT_FAIL;
    if (base.back() != '/')
        base += '/';
    std::vector<DirEntry> entries;
    if (!ListDirectory(base, entries))
        return RESULT_FAIL;
    for (const DirEntry& e : entries) {
        const std::string path = JoinPath(base, e.name);
        int result = RESULT_FAIL;
        if (e.isFolder) {
            // A card opened at its top holds day folders, each with its files or
            // a media folder of them: both lead to the recordings.
            if (!IsMediaDataFolder(e.name.c_str()) && !ParseDayFolderName(e.name.c_str(), nullptr))
                continue;
            result = CheckFolder((path + "/").c_str(), passwords, count, requirePassword, terminal, ioNames, 0);
        } else if (e.isFile && CheckFileName(path.c_str())) {
            result = OpenForRecords(path.c_str(), 0, passwords, count, requirePassword, terminal, ioNames);
        }
        // The first recording that opens decides; a damaged or unreadable one says nothing.
        if (result == RESULT_OK || result == RESULT_NEED_PASSWORD)
            return result;
    }
    return RESULT_FAIL;
}

CRecordingReader* CDuneManager::Open(const char* path, int channel, const PasswordEntry* passwords,
                                     int count, int requirePassword, int* result)
{
    int dummy = RESULT_FAIL;
    if (!result)
        result = &dummy;
    *result = RESULT_FAIL;
    CFileDune* reader = new (std::nothrow) CFileDune;
    if (!reader)
        return nullptr;
    *result = reader->Open(path, channel, passwords, count, requirePassword);
    if (*result != RESULT_OK) {
        delete reader;
        return nullptr;
    }
    return reader;
}

CRecordingReader* CDuneManager::NewReader(const char*)
{
    return new (std::nothrow) CFileDune;
}

const char* CDuneManager::CheckFileName(const char* path)
{
    const char* name = FindFileNameOfPath(path);
    if (!name || std::strncmp(name, kNamePrefix, sizeof(kNamePrefix) - 1) != 0)
        return nullptr;
    return name;
}

int CDuneManager::GetChannels(const char*, std::vector<int>& channels)
{
    for (int channel = 0; channel < kChannels; ++channel)
        channels.push_back(channel);
    return 1;
}

int CDuneManager::GetTimeFromName(const char* path, SYSTEMTIME* out)
{
    return ReadDateTimeAt(CheckFileName(path), kStartTimeAt, out);
}

int CDuneManager::GetEndTimeFromName(const char* path, SYSTEMTIME* out)
{
    return ReadDateTimeAt(CheckFileName(path), kEndTimeAt, out);
}

void CDuneManager::BuildFileName(const std::string& folder, int64_t start, int64_t end, int channel,
                                 std::string& out)
{
    char tail[16];
    std::snprintf(tail, sizeof(tail), "-%02d.H264", channel);
    out += folder;
    out += kNamePrefix;
    out += std::string(16, '0');
    out += FormatDateTime(UnixTimeToSystemTime(start)).GetString();
    out += "-";
    out += FormatDateTime(UnixTimeToSystemTime(end)).GetString();
    out += tail;
}

bool CDuneManager::IsMediaDataFolder(const char* name)
{
    const size_t n = name ? std::strlen(name) : 0;
    return n > 0 && n <= std::strlen(kMediaDataFolder) && std::strncmp(name, kMediaDataFolder, n) == 0;
}

std::vector<std::string> CDuneManager::FindSubFolders(const std::string& folder, const char* pattern)
{
    std::vector<DirEntry> entries;
    if (!ListDirectory(folder, entries))
        return {};
    return SubFoldersOf(folder, entries, pattern);
}

std::vector<std::string> CDuneManager::SubFoldersOf(const std::string& folder, const std::vector<DirEntry>& entries,
                                                    const char* pattern)
{
    std::vector<std::string> found;
    for (const DirEntry& e : entries)
        if (e.isFolder && !e.isLink && MatchPattern(e.name.c_str(), pattern))
            found.push_back(JoinPath(folder, e.name) + "/");
    return found;
}

void CDuneManager::SearchRecordings(const std::string& folder, const std::vector<DirEntry>& entries, void* user,
                                    FileCallBack callback)
{
    // A recording holds the four channels of its group: the grouping by
    // start time makes every file a group of its own (its four channels'
    // entries come one after the other, under one start), so each accepted
    // file is a group at once, in the listing's order, without the entries
    // and the index of a grouping of the whole day.
    auto record = std::make_unique<FileGroupRecord>();
    std::string path;
    for (const DirEntry& e : entries) {
        if (!e.isFile || !MatchPattern(e.name.c_str(), kFilePattern))
            continue;
        path.assign(folder).append(e.name);
        // A path the records cannot hold could never be opened from them.
        if (path.size() >= MAX_PATH_LEN || !CheckFileName(path.c_str()))
            continue;
        std::memset(record.get(), 0, sizeof(FileGroupRecord));
        GetTimeFromName(path.c_str(), &record->start);
        for (int channel = 0; channel < kChannels; ++channel) {
            std::memcpy(record->paths[channel], path.c_str(), path.size() + 1);
            record->channels[channel] = channel;
        }
        record->count = kChannels;
        if (FillGroupInfo(record.get()) == 1 && callback)
            callback(record.get(), user);
    }
}

int CDuneManager::SearchFile(const char* dayFolder, void* user, FileCallBack callback)
{
    std::string day = dayFolder ? dayFolder : "";
    if (day.empty())
        return RESULT_OK;
    // One listing of the day folder gives its recordings and its media folder.
    std::vector<DirEntry> entries;
    ListDirectory(day, entries);
    SearchRecordings(day.back() == '/' ? day : day + '/', entries, user, callback);
    const std::vector<std::string> subFolders = SubFoldersOf(day, entries, kMediaDataFolder);
    if (CLogFile* log = CLogFile::GetInstance())
        log->WriteFormat(1, "media folder %s: %zu found", JoinPath(day, kMediaDataFolder).c_str(),
                         subFolders.size());
    if (subFolders.empty())
        return RESULT_OK;
    entries.clear();
    ListDirectory(subFolders.front(), entries);
    SearchRecordings(subFolders.front(), entries, user, callback);
    return RESULT_OK;
}
