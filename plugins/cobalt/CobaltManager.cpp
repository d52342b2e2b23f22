/*
 * Opens recordings through a reader object and answers questions about them from their file names.
 * Channel, start time and frame rate come from fixed name positions, read once CheckFileName has
 * accepted the name's length and dashes. The recording kind alone is taken from the file, by a
 * short read of its header.
 */
#include "CobaltManager.h"
#include <fcntl.h>
#include <unistd.h>
#include <cstring>
#include <new>
#include "CobaltFile.h"
#include "CobaltReader.h"
#include "RegularFile.h"

namespace {

// Name positions, counted from 0: yymmdd-hhmmss-hhmmss-C....R......-....h264
constexpr size_t kMinNameLength = 34;
// The last dash, at index 33, is why a name needs at least 34 characters: the checks and
// fixed-position reads then stay inside the string.
constexpr int kDashes[] = {6, 13, 20, 33};
constexpr int kChannelDigit = 21;
constexpr int kFrameRateChar = 26;
constexpr int kStartTime = 7;
constexpr size_t kKindAt = 54;          // header byte: the recording kind

// Up to two decimal digits; stops at the first other character.
int TwoDigits(const char* p)
{
    int value = 0;
    for (int i = 0; i < 2 && p[i] >= '0' && p[i] <= '9'; ++i)
        value = value * 10 + (p[i] - '0');
    return value;
}

}  // namespace

CRecordingReader* CCobaltManager::Open(const char* path, int channel, const PasswordEntry* passwords,
                                       int count, int requirePassword, int* result)
{
    // Lets the code below store a result unconditionally when the caller passes no pointer.
    int dummy = RESULT_FAIL;
    if (!result)
        result = &dummy;
    *result = RESULT_FAIL;
    CFileCobalt* reader = new (std::nothrow) CFileCobalt(this);
    if (!reader)
        return nullptr;
    *result = reader->Open(path, channel, passwords, count, requirePassword);
    // A reader that failed to open is deleted here, so the caller gets null and finds the reason
    // only in *result.
    if (*result != RESULT_OK) {
        delete reader;
        return nullptr;
    }
    return reader;
}

CRecordingReader* CCobaltManager::NewReader(const char*)
{
    return new (std::nothrow) CFileCobalt(this);
}

const char* CCobaltManager::CheckFileName(const char* path)
{
    const char* name = FindFileNameOfPath(path);
    if (!name || std::strlen(name) < kMinNameLength)
        return nullptr;
    for (int dash : kDashes)
        if (name[dash] != '-')
            return nullptr;
    return name;
}

int CCobaltManager::GetChannels(const char* path, std::vector<int>& channels)
{
    const char* name = CheckFileName(path);
    if (!name)
        return 0;
    // Channels count from 0, so '1' in the name gives 0. The number is appended; entries already
    // in the vector stay.
    channels.push_back(name[kChannelDigit] - '1');
    return 1;
}

int CCobaltManager::IsSpecialName(const char* path)
{
    // The recording kind is one byte of the header: the chunks are not walked
    // for it (the search asks once for every group).
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return 0;
    uint8_t header[kKindAt + 1];
    const bool read = pread(fd, header, sizeof(header), 0) == ssize_t(sizeof(header));
    close(fd);
    // The magic is stored low byte first: 45 23 66 55 in the file gives 0x55662345. A file that
    // can't be opened or is shorter than 55 bytes counts as not special.
    const uint32_t magic = uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                           uint32_t(header[3]) << 24;
    return read && magic == CBF_MAGIC && header[kKindAt] == CBF_KIND_SPECIAL ? 1 : 0;
}

// Gives the recording's start: 240315-081530-... becomes 2024-03-15 08:15:30. Fields of *out not
// assigned here keep their values.
int CCobaltManager::GetTimeFromName(const char* path, SYSTEMTIME* out)
{
    const char* name = CheckFileName(path);
    if (!name || !out)
        return 0;
    out->wYear = static_cast<uint16_t>(2000 + TwoDigits(name));
    out->wMonth = static_cast<uint16_t>(TwoDigits(name + 2));
    out->wDay = static_cast<uint16_t>(TwoDigits(name + 4));
    out->wHour = static_cast<uint16_t>(TwoDigits(name + kStartTime));
    out->wMinute = static_cast<uint16_t>(TwoDigits(name + kStartTime + 2));
    out->wSecond = static_cast<uint16_t>(TwoDigits(name + kStartTime + 4));
    return 1;
}

int CCobaltManager::GetFrameRateFromName(const char* path, int* rate)
{
    const char* name = CheckFileName(path);
    if (!name || !rate)
        return 0;
    // One character holds rates above 9 by going on with capital letters: '8' is 8, 'A' is 10, 'P'
    // is 80 - 55 = 25.
    const unsigned char c = static_cast<unsigned char>(name[kFrameRateChar]);
    *rate = c <= '9' ? c - '0' : c - 55;
    return 1;
}

int CCobaltManager::SearchFile(const char* dayFolder, void* user, FileCallBack callback)
{
    return CFormatManager::SearchFile(dayFolder, kFilePattern, user, callback);
}
