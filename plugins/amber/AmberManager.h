// The format manager of fendra_amber: recognises the recorders' 26-character
// channel file names (".264" ASF recordings, ".avi" AVI recordings), reads
// channel, start time, frame rate and the special mark from them, groups a
// day's files by their common name prefix and searches the device event logs.
#pragma once
#include "FormatManager.h"

class CAmberManager : public CFormatManager {
public:
    CRecordingReader* Open(const char* path, int channel, const PasswordEntry* passwords, int count,
                           int requirePassword, int* result) override;
    CRecordingReader* NewReader(const char* path) override;
    const char* CheckFileName(const char* path) override;
    int GetChannels(const char* path, std::vector<int>& channels) override;
    int IsSpecialName(const char* path) override;
    int GetTimeFromName(const char* path, SYSTEMTIME* out) override;
    int GetFrameRateFromName(const char* path, int* rate) override;
    int SearchFile(const char* dayFolder, void* user, FileCallBack callback) override;
    int SearchEvent(const char* folder, void* user, EventCallBack callback) override;

    // Groups the given files as SearchFile groups a listed folder; 1 when paths
    // is null or count below 1.
    int GroupFileList(const char* const* paths, int count, void* user, FileCallBack callback);
    // Reads the given event logs, each with the reader its name asks for; 1
    // when paths is null or count below 1.
    int SearchEventFiles(const char* const* paths, int count, void* user, EventCallBack callback);

    static constexpr const char* kFilePattern = "*-*.*";

private:
    // 1 for an empty list, else 0.
    int GroupByPrefix(std::vector<FileEntry>& list, void* user, FileCallBack callback);
    void ReportGroup(std::vector<FileEntry>& members, void* user, FileCallBack callback);
};
