/*
 * Turns a path into a flint reader, and reads channel, start time, frame rate and special mark out
 * of the file name alone, without opening the file. The name readers go through CheckFileName
 * first and return 0 when it rejects the name, so their fixed positions are indexed only in a name
 * of full length.
 */
#include "FlintManager.h"
#include <cstring>
#include <new>
#include "FlintReader.h"

namespace {

// Name positions, counted from 0: ...-.C-hhmmss-......-...RS.  .h264 (32 characters).
constexpr size_t kNameLength = 32;
constexpr int kDashes[] = {3, 6, 13, 20};
constexpr int kChannelDigit = 5;
constexpr int kStartTime = 7;
constexpr int kFrameRateChar = 24;
constexpr int kSpecialMark = 25;
constexpr int kDefaultFrameRate = 25;
constexpr int kMaxFrameRate = 30;

// Up to two decimal digits; stops at the first other character.
int TwoDigits(const char* p)
{
    // A non-digit in front gives 0, and "7-" gives 7.
    int value = 0;
    for (int i = 0; i < 2 && p[i] >= '0' && p[i] <= '9'; ++i)
        value = value * 10 + (p[i] - '0');
    return value;
}

}  // namespace

CRecordingReader* CFlintManager::Open(const char* path, int channel, const PasswordEntry* passwords,
                                      int count, int requirePassword, int* result)
{
    int dummy = RESULT_FAIL;
    if (!result)
        result = &dummy;
    *result = RESULT_FAIL;
    CFileFlint* reader = new (std::nothrow) CFileFlint;
    if (!reader)
        return nullptr;
    *result = reader->Open(path, channel, passwords, count, requirePassword);
    // A reader that fails to open is deleted here, so the caller gets either an opened reader or
    // null, with the reason in result.
    if (*result != RESULT_OK) {
        delete reader;
        return nullptr;
    }
    return reader;
}

CRecordingReader* CFlintManager::NewReader(const char*)
{
    return new (std::nothrow) CFileFlint;
}

const char* CFlintManager::CheckFileName(const char* path)
{
    const char* name = FindFileNameOfPath(path);
    // The length is tested before the dashes because they are looked up by position; the extension
    // is not compared.
    if (!name || std::strlen(name) != kNameLength)
        return nullptr;
    for (int dash : kDashes)
        if (name[dash] != '-')
            return nullptr;
    return name;
}

int CFlintManager::GetChannels(const char* path, std::vector<int>& channels)
{
    const char* name = CheckFileName(path);
    if (!name)
        return 0;
    // Channels count from 0: the digit '1' gives channel 0.
    channels.push_back(name[kChannelDigit] - '1');
    return 1;
}

int CFlintManager::IsSpecialName(const char* path)
{
    const char* name = CheckFileName(path);
    return name && name[kSpecialMark] != '0' ? 1 : 0;
}

int CFlintManager::GetTimeFromName(const char* path, SYSTEMTIME* out)
{
    const char* name = CheckFileName(path);
    if (!name || !out)
        return 0;
    // The names carry no date: the grouping compares times of day only.
    out->wYear = 2012;
    out->wMonth = 1;
    out->wDay = 1;
    // "093015" gives 9, 30 and 15.
    out->wHour = static_cast<uint16_t>(TwoDigits(name + kStartTime));
    out->wMinute = static_cast<uint16_t>(TwoDigits(name + kStartTime + 2));
    out->wSecond = static_cast<uint16_t>(TwoDigits(name + kStartTime + 4));
    return 1;
}

int CFlintManager::GetFrameRateFromName(const char* path, int* rate)
{
    const char* name = CheckFileName(path);
    if (!name || !rate)
        return 0;
    // The letter's distance from 96 is the rate: 'a' gives 1, 'y' 25. Digits and capitals lie
    // below 96 and take the default.
    int value = static_cast<unsigned char>(name[kFrameRateChar]) - 96;
    if (value < 0)
        value = kDefaultFrameRate;
    else if (value > kMaxFrameRate)
        value = kMaxFrameRate;
    *rate = value;
    return 1;
}

int CFlintManager::SearchFile(const char* dayFolder, void* user, FileCallBack callback)
{
    return CFormatManager::SearchFile(dayFolder, kFilePattern, user, callback);
}
