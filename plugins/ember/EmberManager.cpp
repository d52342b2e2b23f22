/*
 * Answers questions about a recording from its file name alone and makes the readers that open its
 * contents. CheckFileName is the gate: the name getters go through it first and return 0 for a
 * name it refuses, so their fixed positions always lie inside the name. Open does not ask it;
 * there the reader's own result decides.
 */
#include "EmberManager.h"
#include <cstring>
#include <new>
#include "EmberReader.h"
#include "PathUtil.h"

namespace {

// Name positions, counted from 0: ........-yymmdd-hhmmss-......-..RS.C...grec
constexpr size_t kNameLength = 43;
constexpr int kDashes[] = {8, 15, 22, 29};
constexpr int kStartDate = 9;
constexpr int kStartTime = 16;
constexpr int kFrameRateChar = 32;
constexpr int kSpecialMark = 33;
constexpr int kChannelDigit = 35;
constexpr int kExtension = 38;

// Up to two decimal digits; stops at the first other character.
int TwoDigits(const char* p)
{
    int value = 0;
    // The digit test comes before the second character is read: "07" gives 7, "4-" gives 4, and no
    // digit at all gives 0.
    for (int i = 0; i < 2 && p[i] >= '0' && p[i] <= '9'; ++i)
        value = value * 10 + (p[i] - '0');
    return value;
}

}  // namespace

CRecordingReader* CEmberManager::Open(const char* path, int channel, const PasswordEntry* passwords, int count,
                                      int requirePassword, int* result)
{
    int dummy = RESULT_FAIL;
    if (!result)
        result = &dummy;
    *result = RESULT_FAIL;
    // The caller owns the reader it gets; one that fails to open is deleted here, and only the
    // result code tells why.
    CFileEmber* reader = new (std::nothrow) CFileEmber(this);
    if (!reader)
        return nullptr;
    *result = reader->Open(path, channel, passwords, count, requirePassword);
    if (*result != RESULT_OK) {
        delete reader;
        return nullptr;
    }
    return reader;
}

CRecordingReader* CEmberManager::NewReader(const char*)
{
    return new (std::nothrow) CFileEmber(this);
}

// The name must also end in the family's own extension (in any case), so
// that another family's 43-character names are never taken for ours.
const char* CEmberManager::CheckFileName(const char* path)
{
    const char* name = FindFileNameOfPath(path);
    if (!name || std::strlen(name) != kNameLength)
        return nullptr;
    // The length test above keeps these positions inside the string.
    for (int dash : kDashes)
        if (name[dash] != '-')
            return nullptr;
    if (!MatchPattern(name + kExtension, ".grec"))
        return nullptr;
    return name;
}

int CEmberManager::GetChannels(const char* path, std::vector<int>& channels)
{
    const char* name = CheckFileName(path);
    if (!name)
        return 0;
    // Channels count from 0, so the digit '3' adds 2; what the vector already holds stays.
    channels.push_back(name[kChannelDigit] - '1');
    return 1;
}

int CEmberManager::IsSpecialName(const char* path)
{
    const char* name = CheckFileName(path);
    if (!name)
        return 0;
    // Any character but '0' and '1' marks the file, a letter too.
    return name[kSpecialMark] != '0' && name[kSpecialMark] != '1' ? 1 : 0;
}

int CEmberManager::GetTimeFromName(const char* path, SYSTEMTIME* out)
{
    const char* name = CheckFileName(path);
    if (!name || !out)
        return 0;
    // Only these six fields are written. CFileEmber falls back on them when the header's hour is
    // above 23.
    out->wYear = uint16_t(2000 + TwoDigits(name + kStartDate));
    out->wMonth = uint16_t(TwoDigits(name + kStartDate + 2));
    out->wDay = uint16_t(TwoDigits(name + kStartDate + 4));
    out->wHour = uint16_t(TwoDigits(name + kStartTime));
    out->wMinute = uint16_t(TwoDigits(name + kStartTime + 2));
    out->wSecond = uint16_t(TwoDigits(name + kStartTime + 4));
    return 1;
}

int CEmberManager::GetFrameRateFromName(const char* path, int* rate)
{
    const char* name = CheckFileName(path);
    if (!name || !rate)
        return 0;
    *rate = name[kFrameRateChar] - '0';
    return 1;
}

// The pattern fixes no lengths, so it is looser than CheckFileName.
int CEmberManager::SearchFile(const char* dayFolder, void* user, FileCallBack callback)
{
    return CFormatManager::SearchFile(dayFolder, kFilePattern, user, callback);
}
