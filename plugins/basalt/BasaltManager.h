// The format manager of fendra_basalt: recognises "H*-*.mdv" files, reads the
// channels a file holds, its start time, frame rate and special mark from its
// name, and groups the files of a day by the prefix of their names.
#pragma once
#include "FormatManager.h"

class CBasaltManager : public CFormatManager {
public:
    CRecordingReader* Open(const char* path, int channel, const PasswordEntry* passwords, int count,
                           int requirePassword, int* result) override;
    CRecordingReader* NewReader(const char*) override;
    const char* CheckFileName(const char* path) override;
    int GetChannels(const char* path, std::vector<int>& channels) override;
    int IsSpecialName(const char* path) override;
    int GetTimeFromName(const char* path, SYSTEMTIME* out) override;
    int GetFrameRateFromName(const char* path, int* rate) override;
    int SearchFile(const char* dayFolder, void* user, FileCallBack callback) override;

    // Groups a listed folder: files whose paths agree in all but their last
    // 10 characters (the same start second) form one group.
    void GroupByPrefix(std::vector<FileEntry>& list, void* user, FileCallBack callback);
    // Completes a group whose paths and channels are placed, and reports it when a member opens.
    void Report(FileGroupRecord* record, void* user, FileCallBack callback);

    static constexpr const char* kFilePattern = "H*-*.mdv";
};
