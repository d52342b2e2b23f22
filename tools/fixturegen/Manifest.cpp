/*
 * Turns generated frames into text lines and stores them, grouped by recording file, in a manifest
 * that can be read back. Each frame is reduced to its time, type, length and checksum, so tests
 * can compare frames as plain strings without keeping their bytes. Write and Read share one line
 * format, and a change to a keyword or to the order of path and fields has to be made in both.
 */
#include "Manifest.h"
#include <zlib.h>
#include <algorithm>
#include <fstream>
#include <sstream>
#include "FixtureClip.h"
#include "RecordTypes.h"
#include "TimeUtil.h"

uint32_t Crc32(const uint8_t* data, size_t length)
{
    // zlib's call with a null buffer returns the start value. An empty frame therefore has the
    // checksum 00000000.
    uLong crc = crc32(0L, Z_NULL, 0);
    return static_cast<uint32_t>(crc32(crc, data, static_cast<uInt>(length)));
}

std::string FrameLine(int64_t timeUs, uint32_t type, const uint8_t* data, uint32_t length)
{
    // The longest possible line has 51 characters (20 for the time, 10 each for type and length, 8
    // for the checksum, 3 spaces), so nothing is cut off.
    char line[96];
    std::snprintf(line, sizeof(line), "%lld %u %u %08x", static_cast<long long>(timeUs), type, length,
                  Crc32(data, length));
    return line;
}

void ManifestFile::AddFrame(int64_t timeUs, uint32_t type, const std::vector<uint8_t>& bytes)
{
    frameLines.push_back(FrameLine(timeUs, type, bytes.data(), uint32_t(bytes.size())));
}

void ManifestFile::AddPicture(int64_t timeUs, const ClipFrame& frame)
{
    // CompareKept recognises pictures by these two types when it reads them back from the line.
    AddFrame(timeUs, frame.key ? FRAME_VIDEO_KEY : FRAME_VIDEO, frame.bytes);
}

bool Manifest::Write(const std::string& path) const
{
    // Binary mode keeps the line ends as a bare "\n" on Windows too.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    const FixtureClip& clip = FixtureClip::Builtin();
    out << "family " << family_ << "\n";
    out << "clip " << FixtureClip::kWidth << "x" << FixtureClip::kHeight << " fps " << FixtureClip::kFrameRate
        << " frames " << clip.Frames().size() << " keyint " << clip.KeyInterval() << "\n";
    for (const ManifestFile& f : files_) {
        char start[64];
        std::snprintf(start, sizeof(start), "%04u-%02u-%02u %02u:%02u:%02u", f.start.wYear, f.start.wMonth,
                      f.start.wDay, f.start.wHour, f.start.wMinute, f.start.wSecond);
        out << "file " << f.relativePath << " channel " << f.channel << " start " << start << " durationms "
            << f.durationMs << " special " << f.special << " group " << f.group;
        // Left out when 0; Read then leaves the field at its default of 0, so the value survives
        // the round trip.
        if (f.frameRate > 0)
            out << " framerate " << f.frameRate;
        out << "\n";
        for (const std::string& line : f.frameLines)
            out << line << "\n";
        out << "end\n";
    }
    return static_cast<bool>(out);
}

int GroupLengthMs(const std::vector<const ManifestFile*>& members)
{
    // front() below needs at least one member.
    if (members.empty())
        return 0;
    int64_t earliest = SystemTimeToSeconds(members.front()->start);
    for (const ManifestFile* m : members)
        earliest = std::min(earliest, SystemTimeToSeconds(m->start));
    // Members may come in any order and may overlap. Starts at 10 s and 12 s with durations of
    // 5000 and 4000 ms give max(5000, 2000 + 4000) = 6000.
    int64_t longest = 0;
    for (const ManifestFile* m : members)
        longest = std::max(longest, (SystemTimeToSeconds(m->start) - earliest) * 1000 + m->durationMs);
    return int(longest);
}

bool Manifest::Read(const std::string& path, std::vector<ManifestFile>& files, int* keyInterval)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    ManifestFile* current = nullptr;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string head;
        words >> head;
        if (head == "clip") {
            std::string word;
            // Without a keyInterval to fill, the number is passed over like the other words.
            while (words >> word)
                if (word == "keyint" && keyInterval)
                    words >> *keyInterval;
        } else if (head == "file") {
            // Files are appended to what the caller's vector already holds. Growing it may move
            // the elements, so current is taken anew after each emplace_back.
            files.emplace_back();
            current = &files.back();
            // The path runs up to its " channel " (some families' names hold spaces).
            const size_t pathEnd = line.rfind(" channel ");
            // 5 is the length of "file ". Searching from the right keeps a path whole even if it
            // contains " channel " itself.
            current->relativePath = line.substr(5, pathEnd == std::string::npos ? std::string::npos : pathEnd - 5);
            words.str(pathEnd == std::string::npos ? std::string() : line.substr(pathEnd));
            // str() replaces the text but not the stream's state, so an end-of-input flag would
            // stop the reads that follow.
            words.clear();
            std::string key, date, time;
            while (words >> key) {
                if (key == "channel") words >> current->channel;
                else if (key == "durationms") words >> current->durationMs;
                else if (key == "special") words >> current->special;
                else if (key == "group") words >> current->group;
                else if (key == "framerate") words >> current->frameRate;
                else if (key == "start") {
                    words >> date >> time;
                    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
                    std::sscanf(date.c_str(), "%u-%u-%u", &y, &mo, &d);
                    std::sscanf(time.c_str(), "%u:%u:%u", &h, &mi, &s);
                    // The two fixed zeros are the weekday and the milliseconds, which the manifest
                    // does not carry.
                    current->start = {uint16_t(y), uint16_t(mo), 0, uint16_t(d), uint16_t(h), uint16_t(mi),
                                      uint16_t(s), 0};
                }
            }
        } else if (head == "end") {
            current = nullptr;
        } else if (current && !line.empty()) {
            // Kept word for word, since the tests compare whole lines. Lines ahead of the first
            // file, such as "family", have no current and are dropped.
            current->frameLines.push_back(line);
        }
    }
    return true;
}
