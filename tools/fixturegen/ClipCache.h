// The clips tests make with ffmpeg from its own sources (lavfi), kept for one
// test run: scripts/test.sh names an empty folder of its own in
// TRAMVUE_TEST_CLIPS, and a clip one test process made is copied from there by
// every later one that makes the same clip, ffmpeg not run again (each test
// case is a process of its own, so a fixture's clip was made by every case).
// Without that variable every clip is made as it always was. Only a file made
// from lavfi sources alone is kept: it is a pure function of the command.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "FixtureCard.h"
#include "FixtureTestSupport.h"

namespace clip_cache {

// FNV-1a, 64 bits: the same in every build and on every machine, where
// std::hash is neither.
inline uint64_t Fnv1a(const std::string& text, uint64_t hash = 14695981039346656037ull)
{
    for (const unsigned char c : text)
        hash = (hash ^ c) * 1099511628211ull;
    return hash;
}

// Whether each of the command's inputs is a lavfi source (and it has one).
inline bool FromLavfiOnly(const std::vector<std::string>& command)
{
    int inputs = 0;
    for (size_t i = 1; i < command.size(); ++i) {
        if (command[i] != "-i")
            continue;
        if (i < 3 || command[i - 2] != "-f" || command[i - 1] != "lavfi")
            return false;
        ++inputs;
    }
    return inputs > 0;
}

// What makes the clip, in one text: every argument of each command ended by a
// zero byte, each command by another. The file written stands as its name
// alone: its folder is each test's own, and ffmpeg's output does not depend on it.
inline std::string KeyText(const std::vector<std::vector<std::string>>& commands, const std::string& path)
{
    const std::string name = path.substr(path.rfind('/') + 1);
    std::string text;
    for (const std::vector<std::string>& command : commands) {
        for (const std::string& arg : command)
            text += (arg == path ? name : arg) + '\0';
        text += '\0';
    }
    return text;
}

struct Clip {
    std::vector<uint8_t> bytes;     // the file the command wrote
    std::string probed;             // what the probe printed, when there was one
};

// An entry: "tramvue-clip 1\n", then the key text, the file's bytes and the
// probe's output, each as its length in decimal and a line end in front of
// itself, and last the FNV-1a of all before it in 16 hex digits and a line
// end. A shorter, longer or changed entry fails its sum or its lengths.
inline const char kEntryMagic[] = "tramvue-clip 1\n";

inline std::string EntryText(const std::string& key, const Clip& clip)
{
    std::string text = kEntryMagic;
    for (const std::string& part : {key, std::string(clip.bytes.begin(), clip.bytes.end()), clip.probed})
        text += std::to_string(part.size()) + '\n' + part;
    char sum[18];
    std::snprintf(sum, sizeof(sum), "%016llx\n", static_cast<unsigned long long>(Fnv1a(text)));
    return text + sum;
}

// The clip an entry holds for the key; false when it holds another's, or is
// damaged.
inline bool ParseEntry(const std::string& text, const std::string& key, Clip& clip)
{
    const size_t magic = sizeof(kEntryMagic) - 1;
    if (text.size() < magic + 17 || text.compare(0, magic, kEntryMagic) != 0 || text.back() != '\n')
        return false;
    const size_t sumAt = text.size() - 17;
    char sum[18];
    std::snprintf(sum, sizeof(sum), "%016llx\n", static_cast<unsigned long long>(Fnv1a(text.substr(0, sumAt))));
    if (text.compare(sumAt, 17, sum) != 0)
        return false;
    std::string parts[3];
    size_t at = magic;
    for (std::string& part : parts) {
        const size_t end = text.find('\n', at);
        if (end == std::string::npos || end >= sumAt || end == at || end - at > 12)
            return false;
        const unsigned long long length = std::strtoull(text.c_str() + at, nullptr, 10);
        if (length > sumAt - end - 1)
            return false;
        part = text.substr(end + 1, size_t(length));
        at = end + 1 + size_t(length);
    }
    if (at != sumAt || parts[0] != key)
        return false;
    clip.bytes.assign(parts[1].begin(), parts[1].end());
    clip.probed = parts[2];
    return true;
}

// The entry at path when it is a regular file of this user's own; empty
// otherwise. A pipe or another user's file left there is never waited on.
inline std::string ReadEntry(const std::string& path)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    struct stat st {};
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
        char chunk[65536];
        for (ssize_t n; (n = read(fd, chunk, sizeof(chunk))) > 0;)
            text.append(chunk, size_t(n));
    }
    close(fd);
    return text;
}

// Writes the entry under a name of its own beside path and renames it into
// place, so that a process reading beside this one finds it whole or not at all.
inline void StoreEntry(const std::string& path, const std::string& text)
{
    std::string aside = path + ".XXXXXX";
    const int fd = mkstemp(aside.data());
    if (fd < 0)
        return;
    size_t written = 0;
    for (ssize_t n; written < text.size() && (n = write(fd, text.data() + written, text.size() - written)) > 0;)
        written += size_t(n);
    const bool whole = close(fd) == 0 && written == text.size();
    if (!whole || rename(aside.c_str(), path.c_str()) != 0)
        unlink(aside.c_str());
}

// The folder of this test run's clips, empty when none is named.
inline std::string Folder()
{
    const char* folder = std::getenv("TRAMVUE_TEST_CLIPS");
    struct stat st {};
    if (!folder || !*folder || stat(folder, &st) != 0 || !S_ISDIR(st.st_mode))
        return {};
    return std::string(folder) + "/";
}

}  // namespace clip_cache

// Runs make (a program and its arguments, the last the file it writes) and,
// when given, probe (the last argument that file), whose standard output goes
// to *probed. The file and *probed are what the commands gave; with a test
// run's folder of clips they are copied from the first process that made the
// same clip. True when the commands ended with status 0.
inline bool MakeClipFile(const std::vector<std::string>& make, const std::vector<std::string>& probe = {},
                         std::string* probed = nullptr)
{
    const std::string folder = clip_cache::Folder();
    const std::string& path = make.back();
    const bool kept = !folder.empty() && clip_cache::FromLavfiOnly(make);
    const std::string key = kept ? clip_cache::KeyText({make, probe}, path) : std::string();
    char name[24];
    std::snprintf(name, sizeof(name), "%016llx.clip", static_cast<unsigned long long>(clip_cache::Fnv1a(key)));
    const std::string entry = folder + name;
    clip_cache::Clip clip;
    if (kept && clip_cache::ParseEntry(clip_cache::ReadEntry(entry), key, clip)) {
        if (probed)
            *probed = clip.probed;
        return WriteFileBytes(path, clip.bytes);
    }
    if (RunProgram(make).status != 0)
        return false;
    if (!probe.empty()) {
        ProgramResult r = RunProgram(probe);
        if (r.status != 0)
            return false;
        clip.probed = std::move(r.out);
        if (probed)
            *probed = clip.probed;
    }
    if (kept) {
        clip.bytes = ReadFileBytes(path);
        if (!clip.bytes.empty())
            clip_cache::StoreEntry(entry, clip_cache::EntryText(key, clip));
    }
    return true;
}
