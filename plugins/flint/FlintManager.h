// The format manager of fendra_flint: recognises the 32-character channel
// file names of the flint recorders and reads channel, time of day, frame
// rate and the alarm mark from them; day search and grouping are the base's.
#pragma once
#include "FormatManager.h"

class CFlintManager : public CFormatManager {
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

    static constexpr const char* kFilePattern = "*-*-*-*-*.h264";
};
