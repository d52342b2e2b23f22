// Base of each plug-in's one format manager. A family teaches it its file
// names and creates its readers; the base turns that into the folder check,
// the day search and the grouping of channel files into file groups.
// Folders passed in end with '/'. The manager holds no mutable state, so
// searches may run on several threads at once.
#pragma once
#include <string>
#include <vector>
#include "RecordTypes.h"

class CRecordingReader;

// One listed file and one channel it holds.
struct FileEntry {
    std::string path;
    SYSTEMTIME start{};
    int32_t channel = 0;
};

class CFormatManager {
public:
    virtual ~CFormatManager() = default;

    // 0 recognised (records filled), 1 not, 2 protected without a matching password.
    virtual int CheckFolder(const char* folder, const PasswordEntry* passwords, int count,
                            int requirePassword, TerminalInfo* terminal, IoNames* ioNames, int topLevel);
    // A new opened reader, or null with *result 1 or 2.
    virtual CRecordingReader* Open(const char* path, int channel, const PasswordEntry* passwords,
                                   int count, int requirePassword, int* result) = 0;
    // A new reader of the recording at path, not yet opened; null where the
    // family gives none (the search then opens it to play).
    virtual CRecordingReader* NewReader(const char* path) { return nullptr; }
    // A new reader opened for the search of a card (CRecordingReader::OpenForSearch), or null.
    CRecordingReader* OpenForSearch(const char* path, int channel);
    // The file name inside path when it belongs to the format, else null.
    virtual const char* CheckFileName(const char* path) = 0;
    virtual void OnNameAccepted(const char* path) {}
    virtual int GetChannels(const char* path, std::vector<int>& channels) = 0;
    virtual int IsSpecialName(const char* path) = 0;
    virtual int GetTimeFromName(const char* path, SYSTEMTIME* out) = 0;
    virtual int GetFrameRateFromName(const char* path, int* rate) = 0;

    // What the export layer calls: a family hands its pattern to the base
    // grouping or groups by itself; a family without event logs reports nothing.
    virtual int SearchFile(const char* dayFolder, void* user, FileCallBack callback) = 0;
    virtual int SearchEvent(const char* folder, void* user, EventCallBack callback) { return 0; }

    int SearchDay(const char* rootFolder, void* user, DayCallBack callback);
    // The base grouping of the files of folder that match pattern.
    int SearchFile(const char* folder, const char* pattern, void* user, FileCallBack callback);
    // The regular files of folder that match pattern and whose names the
    // format accepts, one entry per channel, in name order.
    void ListFiles(const char* folder, const char* pattern, std::vector<FileEntry>& out);
    // Completes a group whose paths, channels and count are set: the members
    // that do not open are taken out; start, input names and special flag
    // come from the first member with a length (else the last), and the
    // duration is the length the group plays: from its earliest member's
    // start until its last member has ended. 1 when a member is left, else 0.
    int FillGroupInfo(FileGroupRecord* group);
    int OpenForRecords(const char* path, int channel, const PasswordEntry* passwords, int count,
                       int requirePassword, TerminalInfo* terminal, IoNames* ioNames);
    static bool ParseDayFolderName(const char* name, DayRecord* out);
    // Whether a file whose name gives this channel (0-based) can be listed:
    // a group has channels 0 to 15. One that cannot is left out, and the
    // log says so.
    static bool ChannelListed(const std::string& path, int channel);
    // Fills the slots of record from members: for channels 0 to 15 in turn,
    // the first member of that channel (members of other channels are left out).
    static void PlaceByChannel(const std::vector<FileEntry>& members, FileGroupRecord* record);
};

// The path up to and including its last '/' (or last '\' when there is none);
// empty when it has neither.
std::string GetFolderOfPath(const char* path);
// The name after the last '/' (or last '\' when there is none); null without a separator.
const char* FindFileNameOfPath(const char* path);
// What sscanf's "%<width>d" reads of a name's field at text, without its cost
// for every name of a card: white space skipped, then a sign and digits, up
// to width characters in all (a number past 64 bits held at its limit, then
// cut to an int, as the C library's conversion does); false, value
// untouched, where no digit comes. *end (when given) receives where the
// characters read end.
bool ScanNameField(const char* text, int width, int* value, const char** end = nullptr);
