/*
 * Turns the recorders' binary event logs into EventRecords for a callback. A reader skips the
 * file's header, then takes one fixed-size record at a time, drops those without a valid time and
 * maps the rest from the device's numbers to the program's event codes. The readers share event_,
 * in which the time is set before Report adds category and code. SearchEventLogs finds the logs
 * that belong to a folder, while CreateEventLogReader picks a reader for a single file by its
 * name.
 */
#include "AmberEventLogs.h"
#include <strings.h>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "FormatManager.h"
#include "PathUtil.h"
#include "RegularFile.h"
#include "TimeUtil.h"

namespace {

// "mdvr.log": a 32-byte header (with a record count that is not needed),
// then 48-byte records.
constexpr size_t kMdvrHeaderSize = 32;
constexpr size_t kMdvrRecordSize = 48;
constexpr size_t kMdvrTime = 0;             // six signed bytes, year - 2000 first
constexpr size_t kMdvrKind = 8;
constexpr size_t kMdvrAlarmFlags = 12;      // kind 10002: two flag bytes
constexpr size_t kMdvrEventType = 12;       // kinds 10000 and 10001: int32
constexpr uint32_t kKindDevice = 10000;
constexpr uint32_t kKindOperation = 10001;
constexpr uint32_t kKindAlarm = 10002;

// .bin logs: a 768-byte header, then fixed records.
constexpr size_t kBinHeaderSize = 768;
constexpr size_t kAlarmRecordSize = 100;
constexpr size_t kAlarmType = 4;
constexpr size_t kAlarmTime = 8;            // six bytes, year since 2000 first
constexpr size_t kAlarmLimit1 = 68;
constexpr size_t kAlarmLimit2 = 72;
constexpr size_t kAlarmValue = 76;
constexpr size_t kOperateRecordSize = 32;
constexpr size_t kOperateTime = 4;
constexpr size_t kOperateType = 12;
constexpr size_t kBinDayBlock = 36;

constexpr int kYearBase = 2000;

// Ties one bit of an alarm record's two flag bytes to the event code it reports.
struct FlagBit {
    int byte;       // 0: byte 12, 1: byte 13
    int bit;
    int32_t code;
};
// Bits without an entry, such as bit 2 of byte 12, are ignored. A byte 13 of 0x05 has bits 0 and 2
// set and gives 1001 and 1003.
constexpr FlagBit kAlarmFlagBits[] = {
    {0, 0, 1017}, {0, 1, 1018}, {0, 3, 1019},
    {1, 0, 1001}, {1, 1, 1002}, {1, 2, 1003}, {1, 3, 1004}, {1, 4, 1005}, {1, 5, 1006},
};

// Reads a little-endian number byte by byte, so p needs no alignment and the host's byte order
// does not matter: 11 27 00 00 (hex) gives 0x2711, which is 10001.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// unique_ptr does not call its deleter for a null pointer, so a failed open needs no check here.
struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

FilePtr OpenLog(const char* path)
{
    return FilePtr(path ? OpenRegularFileForReading(path) : nullptr);
}

// True only when all size bytes arrived. A record cut off at the end of the file counts as none,
// which is what ends the record loops.
bool ReadWhole(FILE* file, uint8_t* out, size_t size)
{
    return std::fread(out, 1, size, file) == size;
}

// Case-insensitive search of a text inside a name.
bool NameContains(const char* name, const char* part)
{
    return name && strcasestr(name, part) != nullptr;
}

// The bytes are taken as unsigned here, unlike those of "mdvr.log": a year byte of 255 gives 2255.
// Nothing is checked, so callers pass the result to IsEventTime.
SYSTEMTIME BinTime(const uint8_t* p)
{
    SYSTEMTIME t{};
    t.wYear = uint16_t(kYearBase + p[0]);
    t.wMonth = p[1];
    t.wDay = p[2];
    t.wHour = p[3];
    t.wMinute = p[4];
    t.wSecond = p[5];
    return t;
}

// A log's kind is in its file name; the folders above it say nothing.
const char* LogNameOf(const char* path)
{
    const char* name = FindFileNameOfPath(path);
    return name ? name : path;
}

}  // namespace

// Expects event_.time to be set already. The callback gets a pointer to event_ itself, so a
// receiver that keeps events must copy them before it returns.
void CEventLogReader::Report(int32_t category, int32_t code)
{
    event_.category = category;
    event_.code = code;
    std::memset(event_.reserved, 0, sizeof(event_.reserved));
    if (callback_)
        callback_(&event_, user_);
}

bool CEventLogReader::IsEventTime(const SYSTEMTIME& t)
{
    // The fields are unsigned, so upper limits are enough: an hour byte of -1 has become 65535 by
    // now and fails the test.
    return IsValidDate(t.wYear, t.wMonth, t.wDay) && t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60;
}

void CMdvrLogReader::Read(const char* path)
{
    // A year of 0 turns the day filter off, so this reports the alarms of every day in the log.
    ReadRecords(path, false, 0, 0, 0);
}

void CMdvrLogReader::ReadDay(const char* path, int year, int month, int day)
{
    ReadRecords(path, true, year, month, day);
}

void CMdvrLogReader::ReadAlarmsOfDay(const char* path, int year, int month, int day)
{
    ReadRecords(path, false, year, month, day);
}

// The one loop behind the three public reads. The filters run in order: valid time, then day, then
// kind. A record that fails one is skipped and the loop goes on with the next.
void CMdvrLogReader::ReadRecords(const char* path, bool allKinds, int year, int month, int day)
{
    FilePtr file = OpenLog(path);
    if (!file)
        return;
    uint8_t header[kMdvrHeaderSize];
    if (!ReadWhole(file.get(), header, sizeof(header)))
        return;
    uint8_t r[kMdvrRecordSize];
    // Every whole record is read, whatever the header's count promises: a
    // truncated log ends at its last whole record, and a damaged count of 0
    // hid every one. The records bear out what the log holds: one whose time
    // is no date (a damaged record, space not written yet) is none.
    while (ReadWhole(file.get(), r, sizeof(r))) {
        // The time bytes are signed: a year byte of 25 gives 2025 and one of -1 gives 1999.
        const int8_t* t = reinterpret_cast<const int8_t*>(r + kMdvrTime);
        // Cleared for each record so that nothing of the one before shows through.
        event_ = EventRecord{};
        event_.time.wYear = uint16_t(t[0] + kYearBase);
        event_.time.wMonth = uint16_t(t[1]);
        event_.time.wDay = uint16_t(t[2]);
        event_.time.wHour = uint16_t(t[3]);
        event_.time.wMinute = uint16_t(t[4]);
        event_.time.wSecond = uint16_t(t[5]);
        if (!IsEventTime(event_.time))
            continue;
        if (year != 0 && (event_.time.wYear != uint16_t(year) || event_.time.wMonth != uint16_t(month) ||
                          event_.time.wDay != uint16_t(day)))
            continue;
        const uint32_t kind = Le32(r + kMdvrKind);
        if (!allKinds) {
            if (kind == kKindAlarm)
                ReportAlarmFlags(r[kMdvrAlarmFlags], r[kMdvrAlarmFlags + 1]);
            continue;
        }
        // Bytes 12 to 15 depend on the kind. In an alarm record the first two are flags, so type
        // means something only in the operation and device branches below.
        const int32_t type = int32_t(Le32(r + kMdvrEventType));
        if (kind == kKindAlarm) {
            ReportAlarmFlags(r[kMdvrAlarmFlags], r[kMdvrAlarmFlags + 1]);
        } else if (kind == kKindOperation) {
            // Types 4 to 24 are added to 2000, so 7 becomes 2007. Codes 2002 and 2003 come from
            // 0x20002 and 0x20003 instead; a plain 2 or 3 matches nothing and is dropped, like any
            // other unlisted type.
            if (type == 1)
                Report(EVENT_OPERATION, 2001);
            else if (type >= 4 && type <= 24)
                Report(EVENT_OPERATION, 2000 + type);
            else if (type == 0x20002)
                Report(EVENT_OPERATION, 2002);
            else if (type == 0x20003)
                Report(EVENT_OPERATION, 2003);
        } else if (kind == kKindDevice) {
            if (type >= 1 && type <= 3)
                Report(EVENT_OTHER, 3000 + type);
        }
    }
}

// One record can raise several alarms. Each set bit is reported as an event of its own, in table
// order, and all carry the record's time.
void CMdvrLogReader::ReportAlarmFlags(uint8_t byte12, uint8_t byte13)
{
    for (const FlagBit& f : kAlarmFlagBits) {
        const uint8_t b = f.byte == 0 ? byte12 : byte13;
        if (b & (1u << f.bit))
            Report(EVENT_ALARM, f.code);
    }
}

void CBinLogReader::Read(const char* path)
{
    FilePtr file = OpenLog(path);
    if (!file)
        return;
    uint8_t header[kBinHeaderSize];
    if (!ReadWhole(file.get(), header, sizeof(header)))
        return;
    const char* name = LogNameOf(path);
    // The name alone decides how the records are laid out. "Alarm_" is tested first, so a name
    // that holds both texts is read as an alarm log.
    if (NameContains(name, "Alarm_"))
        ReadAlarms(file.get());
    else if (NameContains(name, "Operate_"))
        ReadOperations(file.get());
}

void CBinLogReader::ReadAlarms(FILE* file)
{
    uint8_t r[kAlarmRecordSize];
    while (ReadWhole(file, r, sizeof(r))) {
        event_ = EventRecord{};
        event_.time = BinTime(r + kAlarmTime);
        if (!IsEventTime(event_.time))
            continue;
        const uint32_t type = Le32(r + kAlarmType);
        int32_t code = 0;
        // Three ranges are shifted onto the program's codes: 0x10003 becomes 1003, 0x1000F becomes
        // 1103 and 0x10013 becomes 1107.
        if (type >= 0x10001 && type <= 0x10008)
            code = int32_t(type - 0x10000 + 1000);
        else if (type == 0x1000B)
            code = 1101;
        else if (type == 0x1000C) {
            // The first limit is tested before the second, and a value equal to a limit does not
            // exceed it. With limits of 80 and 60, a value of 90 gives 1019, 70 gives 1020, and 60
            // gives 0.
            const uint32_t value = Le32(r + kAlarmValue);
            code = value > Le32(r + kAlarmLimit1) ? 1019 : value > Le32(r + kAlarmLimit2) ? 1020 : 0;
        } else if (type >= 0x1000F && type <= 0x10013)
            code = int32_t(type - 0x1000F + 1103);
        else if (type == 1102)
            code = 1102;
        // A code of 0 means that the type is unknown or that no limit was exceeded; such a record
        // is not reported.
        if (code)
            Report(EVENT_ALARM, code);
    }
}

void CBinLogReader::ReadOperations(FILE* file)
{
    uint8_t r[kOperateRecordSize];
    while (ReadWhole(file, r, sizeof(r))) {
        event_ = EventRecord{};
        event_.time = BinTime(r + kOperateTime);
        if (!IsEventTime(event_.time))
            continue;
        const uint32_t type = Le32(r + kOperateType);
        // 0x20001 becomes 2101 and 0x2001E, the last one accepted, becomes 2130.
        if (type >= 0x20001 && type <= 0x2001E)
            Report(EVENT_OPERATION, int32_t(2100 + (type - 0x20000)));
    }
}

void CBinLogReader::ReadDay(const char* path, int, int, int)
{
    FilePtr file = OpenLog(path);
    if (!file)
        return;
    uint8_t block[kBinDayBlock];
    while (ReadWhole(file.get(), block, sizeof(block))) {
    }
}

// The caller owns the reader returned. "mdvr.log" must be the whole name, in upper or lower case,
// while the .bin logs are recognised by texts anywhere in the name.
CEventLogReader* CreateEventLogReader(const char* path)
{
    const char* name = LogNameOf(path);
    if (!name)
        return nullptr;
    if (strcasecmp(name, "mdvr.log") == 0)
        return new CMdvrLogReader;
    if ((NameContains(name, "Alarm_") || NameContains(name, "Operate_")) && NameContains(name, ".bin"))
        return new CBinLogReader;
    return nullptr;
}

namespace {

// The regular files of folder whose names match pattern, by name (links are not followed).
std::vector<std::string> MatchingFiles(const std::string& folder, const char* pattern)
{
    std::vector<std::string> out;
    std::vector<DirEntry> entries;
    if (!ListDirectory(folder, entries))
        return out;
    // The name is appended to folder as it is, so folder must end with '/'.
    for (const DirEntry& e : entries)
        if (e.isFile && MatchPattern(e.name.c_str(), pattern))
            out.push_back(folder + e.name);
    return out;
}

}  // namespace

// A "mdvr.log" in the parent folder takes precedence: once it is found, the .bin logs of the
// folder itself are not looked at.
void SearchEventLogs(const char* folderText, void* user, EventCallBack callback)
{
    if (!folderText)
        return;
    std::string folder = folderText;
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    // The parent: the folder without its last separator, cut after the one before.
    std::string parent = folder.substr(0, folder.size() - 1);
    // "/a/b/" is first shortened to "/a/b" and then cut to "/a/". A relative "b/" has no earlier
    // separator, so its parent is empty and only the folder itself is searched.
    const size_t cut = parent.rfind('/');
    parent = cut == std::string::npos ? std::string() : parent.substr(0, cut + 1);
    if (!parent.empty()) {
        std::vector<std::string> logs = MatchingFiles(parent, "mdvr.log");
        if (!logs.empty()) {
            CMdvrLogReader reader;
            reader.SetCallBack(callback, user);
            // The log holds every day's alarms: a day folder's search lists its day's.
            DayRecord day{};
            // The folder's own name without its separator: "/a/b/" has 5 characters and its parent
            // 3, which leaves the one character "b".
            const std::string name = folder.substr(parent.size(), folder.size() - 1 - parent.size());
            if (CFormatManager::ParseDayFolderName(name.c_str(), &day))
                reader.ReadAlarmsOfDay(logs.front().c_str(), day.year, day.month, day.day);
            else
                reader.Read(logs.front().c_str());
            return;
        }
    }
    std::vector<std::string> logs = MatchingFiles(folder, "Alarm_*.bin");
    std::vector<std::string> operations = MatchingFiles(folder, "Operate_*.bin");
    // All alarm logs are read before the operation logs, so the callback must not expect events in
    // order of time across files.
    logs.insert(logs.end(), operations.begin(), operations.end());
    for (const std::string& path : logs) {
        CBinLogReader reader;
        reader.SetCallBack(callback, user);
        reader.Read(path.c_str());
    }
}
