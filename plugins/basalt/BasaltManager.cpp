#include "BasaltManager.h"
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <strings.h>
#include "BasaltReader.h"
#include "FileGrouping.h"
#include "PathUtil.h"
#include "RecordingReader.h"

namespace {

// Name positions, counted from 0: HYYYYMMDD-hhmmssN...MM.mdv
constexpr size_t kDash = 9;
constexpr size_t kYear = 1;
constexpr size_t kMonth = 5;
constexpr size_t kDay = 7;
constexpr size_t kHour = 10;
constexpr size_t kMinute = 12;
constexpr size_t kSecond = 14;
constexpr size_t kNormalMark = 16;      // 'N' normal, anything else special
constexpr size_t kChannelMask = 20;     // two hex digits; the first is also the frame rate
constexpr size_t kFrameRateChar = 20;
constexpr size_t kExtensionLength = 4;
// Paths of one group agree in everything but their last 10 characters.
constexpr size_t kGroupSuffixLength = 10;

// The character at pos, or 0 past the name's end: the name's length is not
// part of the format, so a short name must not be read beyond its end.
unsigned char CharAt(const char* name, size_t pos)
{
    return std::strlen(name) > pos ? static_cast<unsigned char>(name[pos]) : 0;
}

int HexValue(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return 0;   // lowercase digits too
}

// The channels a name gives, a bit each.
int ChannelMask(const char* name)
{
    return 16 * HexValue(CharAt(name, kChannelMask)) + HexValue(CharAt(name, kChannelMask + 1));
}

// A listed recording: its path and the channels its name gives.
struct Listed {
    std::string path;
    int mask;
};

bool EndsWithMdv(const char* path)
{
    const size_t n = std::strlen(path);
    return n >= kExtensionLength && strcasecmp(path + n - kExtensionLength, ".mdv") == 0;
}

}  // namespace

CRecordingReader* CBasaltManager::NewReader(const char*)
{
    return new (std::nothrow) CFileMdv(this);
}

CRecordingReader* CBasaltManager::Open(const char* path, int channel, const PasswordEntry* passwords,
                                       int count, int requirePassword, int* result)
{
    int dummy = RESULT_FAIL;
    if (!result)
        result = &dummy;
    *result = RESULT_FAIL;
    CFileMdv* reader = new (std::nothrow) CFileMdv(this);
    if (!reader)
        return nullptr;
    *result = reader->Open(path, channel, passwords, count, requirePassword);
    if (*result != RESULT_OK) {
        delete reader;
        return nullptr;
    }
    return reader;
}

const char* CBasaltManager::CheckFileName(const char* path)
{
    const char* name = FindFileNameOfPath(path);
    if (!name)
        return nullptr;
    // Cards are read from FAT file systems, where names keep no fixed case.
    const unsigned char first = CharAt(name, 0);
    if ((first != 'H' && first != 'h') || CharAt(name, kDash) != '-' || !EndsWithMdv(path))
        return nullptr;
    return name;
}

int CBasaltManager::GetChannels(const char* path, std::vector<int>& channels)
{
    const char* name = CheckFileName(path);
    if (!name)
        return 0;
    const int mask = ChannelMask(name);
    for (int i = 0; i < MAX_GROUP_CHANNELS; ++i)
        if (mask & (1 << i))
            channels.push_back(i);
    return 1;
}

int CBasaltManager::IsSpecialName(const char* path)
{
    const char* name = CheckFileName(path);
    return name && CharAt(name, kNormalMark) != 'N' ? 1 : 0;
}

int CBasaltManager::GetTimeFromName(const char* path, SYSTEMTIME* out)
{
    const char* name = CheckFileName(path);
    if (!name || !out)
        return 0;
    // One value carries over: a field that does not scan keeps the one before.
    // Every position read lies inside the name (it is at least 14 long).
    int value = 0;
    ScanNameField(name + kYear, 4, &value);
    out->wYear = static_cast<uint16_t>(value);
    ScanNameField(name + kMonth, 2, &value);
    out->wMonth = static_cast<uint16_t>(value);
    ScanNameField(name + kDay, 2, &value);
    out->wDay = static_cast<uint16_t>(value);
    ScanNameField(name + kHour, 2, &value);
    out->wHour = static_cast<uint16_t>(value);
    ScanNameField(name + kMinute, 2, &value);
    out->wMinute = static_cast<uint16_t>(value);
    ScanNameField(name + kSecond, 2, &value);
    out->wSecond = static_cast<uint16_t>(value);
    return 1;
}

int CBasaltManager::GetFrameRateFromName(const char* path, int* rate)
{
    const char* name = CheckFileName(path);
    if (!name || !rate)
        return 0;
    const unsigned char c = CharAt(name, kFrameRateChar);
    if (c == 0)
        return 0;   // a name too short to carry it: the reader keeps its default
    *rate = c <= '9' ? c - '0' : c - 55;
    return 1;
}

int CBasaltManager::SearchFile(const char* dayFolder, void* user, FileCallBack callback)
{
    // A file holds every channel its name gives: the day is listed a file at
    // a time, as the base listing lists it a channel at a time.
    std::string folder = dayFolder ? dayFolder : "";
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::vector<DirEntry> entries;
    if (folder.empty() || !ListDirectory(folder, entries))
        return RESULT_OK;
    std::vector<Listed> files;
    files.reserve(entries.size());
    bool sameLength = true;
    for (DirEntry& e : entries) {
        if (!e.isFile || !MatchPattern(e.name.c_str(), kFilePattern))
            continue;
        std::string path = folder + e.name;
        const char* name = path.size() < MAX_PATH_LEN ? CheckFileName(path.c_str()) : nullptr;
        const int mask = name ? ChannelMask(name) : 0;
        if (mask == 0)
            continue;
        sameLength = sameLength && (files.empty() || files.front().path.size() == path.size());
        files.push_back({std::move(path), mask});
    }
    if (!sameLength) {
        // Prefixes of several lengths: the base grouping weighs each against the others.
        std::vector<FileEntry> list;
        for (const Listed& f : files) {
            FileEntry entry;
            entry.path = f.path;
            GetTimeFromName(f.path.c_str(), &entry.start);
            for (int channel = 0; channel < MAX_GROUP_CHANNELS; ++channel) {
                if (f.mask & (1 << channel)) {
                    entry.channel = channel;
                    list.push_back(entry);
                }
            }
        }
        GroupByPrefix(list, user, callback);
        return RESULT_OK;
    }
    // Names of one length in name order: the files of one prefix lie next to
    // one another, and each run of them is a group.
    auto record = std::make_unique<FileGroupRecord>();
    for (size_t first = 0, end = 0; first < files.size(); first = end) {
        const std::string& path = files[first].path;
        const size_t prefix = path.size() > kGroupSuffixLength ? path.size() - kGroupSuffixLength : 0;
        for (end = first + 1; end < files.size() && files[end].path.compare(0, prefix, path, 0, prefix) == 0;)
            ++end;
        std::memset(record.get(), 0, sizeof(FileGroupRecord));
        // Each channel's slot takes the first file that holds it, but for the
        // first file's first channel, which a later file of the group takes
        // first (the base grouping places the first file's first entry last).
        const int lowest = files[first].mask & -files[first].mask;
        for (int channel = 0; channel < MAX_GROUP_CHANNELS; ++channel) {
            const int bit = 1 << channel;
            size_t holder = end;
            for (size_t i = bit == lowest ? first + 1 : first; i < end && holder == end; ++i)
                if (files[i].mask & bit)
                    holder = i;
            if (holder == end && bit == lowest)
                holder = first;
            if (holder == end)
                continue;
            CopyPathText(record->paths[record->count], MAX_PATH_LEN, files[holder].path);
            record->channels[record->count] = channel;
            record->count++;
        }
        Report(record.get(), user, callback);
    }
    return RESULT_OK;
}

void CBasaltManager::Report(FileGroupRecord* record, void* user, FileCallBack callback)
{
    if (FillGroupInfo(record) == 1) {
        record->special = IsSpecialName(record->paths[0]);
        if (callback)
            callback(record, user);
    }
}

void CBasaltManager::GroupByPrefix(std::vector<FileEntry>& list, void* user, FileCallBack callback)
{
    auto record = std::make_unique<FileGroupRecord>();
    GroupByPathPrefix(list, kGroupSuffixLength, [&](FileEntry& current, std::vector<FileEntry>& group) {
        std::memset(record.get(), 0, sizeof(FileGroupRecord));
        if (group.empty()) {
            CopyPathText(record->paths[0], MAX_PATH_LEN, current.path);
            record->channels[0] = current.channel;
            record->count = 1;
        } else {
            group.push_back(current);
            PlaceByChannel(group, record.get());
        }
        Report(record.get(), user, callback);
    });
}
