// The format manager of fendra_dune: files named "DVSMEDIADATA..." that hold
// channels 0 to 3, lying in a day folder or in its "MEDIADATA" sub-folder.
// Its folder check looks into both, and into the day folders of a whole card.
#pragma once
#include <string>
#include "FormatManager.h"
#include "PathUtil.h"

class CDuneManager : public CFormatManager {
public:
    int CheckFolder(const char* folder, const PasswordEntry* passwords, int count, int requirePassword,
                    TerminalInfo* terminal, IoNames* ioNames, int topLevel) override;
    CRecordingReader* Open(const char* path, int channel, const PasswordEntry* passwords, int count,
                           int requirePassword, int* result) override;
    CRecordingReader* NewReader(const char*) override;
    const char* CheckFileName(const char* path) override;
    int GetChannels(const char* path, std::vector<int>& channels) override;
    int IsSpecialName(const char* path) override { return 0; }
    int GetTimeFromName(const char* path, SYSTEMTIME* out) override;
    int GetFrameRateFromName(const char* path, int* rate) override { return 0; }
    int SearchFile(const char* dayFolder, void* user, FileCallBack callback) override;

    int GetEndTimeFromName(const char* path, SYSTEMTIME* out);
    // Appends folder + "DVSMEDIADATA" + sixteen '0' + start "-" end "-" channel ".H264";
    // the times are seconds since 1970 shown in local time.
    static void BuildFileName(const std::string& folder, int64_t start, int64_t end, int channel,
                              std::string& out);
    // "MEDIADATA" or a beginning of it, compared case-sensitively.
    static bool IsMediaDataFolder(const char* name);
    // The sub-folders of folder whose names match pattern (as on Windows,
    // without regard to case), never through a symbolic link; each ends with '/'.
    static std::vector<std::string> FindSubFolders(const std::string& folder, const char* pattern);
    // The same from the folder's entries, listed already.
    static std::vector<std::string> SubFoldersOf(const std::string& folder, const std::vector<DirEntry>& entries,
                                                 const char* pattern);

    static constexpr const char* kFilePattern = "DVSMEDIADATA*.H264";
    static constexpr const char* kMediaDataFolder = "MEDIADATA";

private:
    // The groups of the recordings among a folder's entries (folder ends
    // with '/'), in their order, each passed to callback once filled.
    void SearchRecordings(const std::string& folder, const std::vector<DirEntry>& entries, void* user,
                          FileCallBack callback);
};
