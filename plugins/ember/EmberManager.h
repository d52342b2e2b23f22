// The format manager of fendra_ember: recognises the 43-character ".grec"
// channel files, reads channel, start, frame rate and the alarm mark from
// their names, and creates the readers.
#pragma once
#include "FormatManager.h"

class CEmberManager : public CFormatManager {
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

    static constexpr const char* kFilePattern = "*-*-*-*-*.grec";
};
