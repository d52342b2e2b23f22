/*
 * Keeps the records that a format's reader fills and copies them out on request, skipping an
 * output pointer that is null. A getter gives whatever its record holds at that moment, so the
 * constructor's values show until a reader replaces them. The free functions bound durations and
 * texts for the fixed records.
 */
#include "RecordingReader.h"
#include <algorithm>
#include <climits>
#include <cstring>

CRecordingReader::CRecordingReader()
{
    // Mono 16-bit PCM: a sample takes 2 bytes, so 8000 samples make 16000 bytes a second.
    audioFormat_.formatTag = 1;
    audioFormat_.channels = 1;
    audioFormat_.samplesPerSec = 8000;
    audioFormat_.avgBytesPerSec = 16000;
    audioFormat_.blockAlign = 2;
    audioFormat_.bitsPerSample = 16;
    audioFormat_.extraSize = 0;
    fileInfo_.frameRate = 25;
}

CRecordingReader::~CRecordingReader() = default;

int CRecordingReader::GetWaveFormat(AudioFormat* format, int* frameBytes, int* audioCodec,
                                    int* codecParam) const
{
    if (format)
        std::memcpy(format, &audioFormat_, offsetof(AudioFormat, filler));
    if (frameBytes)
        *frameBytes = frameBytes_;
    if (audioCodec)
        *audioCodec = audioCodec_;
    if (codecParam)
        *codecParam = codecParam_;
    return RESULT_OK;
}

int CRecordingReader::GetFileInfo(FileInfo* info) const
{
    if (info)
        *info = fileInfo_;
    return RESULT_OK;
}

int CRecordingReader::GetTerminalInfo(TerminalInfo* terminal) const
{
    if (terminal)
        *terminal = terminalInfo_;
    return terminalInfoPresent_ ? RESULT_OK : RESULT_FAIL;
}

int CRecordingReader::GetIoNames(IoNames* ioNames) const
{
    if (ioNames)
        *ioNames = ioNames_;
    return ioNamesPresent_ ? RESULT_OK : RESULT_FAIL;
}

int32_t DurationMsOfSpan(uint64_t spanUs)
{
    // No recording spans a day: a longer span comes from damaged times.
    constexpr uint64_t kDayMs = 24ULL * 3600 * 1000;
    // 86399999999 microseconds give 86399999 ms and one more gives 0; so does a negative
    // difference, which wraps to a huge unsigned value.
    const uint64_t spanMs = spanUs / 1000;
    return spanMs < kDayMs ? int32_t(spanMs) : 0;
}

void CopyBoundedText(char* dst, size_t dstSize, const char* src, size_t srcSize, size_t maxChars)
{
    if (dstSize == 0)
        return;
    // One byte is kept for the zero: a 20-byte field takes at most 19 characters, even with a
    // larger maxChars.
    size_t limit = std::min({maxChars, srcSize, dstSize - 1});
    size_t n = 0;
    while (n < limit && src[n] != '\0')
        ++n;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

bool CopyPathText(char* dst, size_t dstSize, const std::string& src)
{
    if (dstSize == 0)
        return false;
    // A text of exactly dstSize characters leaves no room for its zero, so 260 bytes take at most
    // 259.
    if (src.size() >= dstSize) {
        dst[0] = '\0';
        return false;
    }
    std::memcpy(dst, src.c_str(), src.size() + 1);
    return true;
}
