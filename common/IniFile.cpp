// Profile (INI) files with the Windows semantics, written atomically.
#include "IniFile.h"
#include "PathUtil.h"
#include "RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

std::string Unquote(const std::string& value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

bool SameName(const std::string& a, const char* b)
{
    return strcasecmp(a.c_str(), b) == 0;
}

enum class LineKind { Other, Section, Key };

// What one line of a profile is; name and value are trimmed.
LineKind ParseLine(const std::string& raw, std::string& name, std::string& value)
{
    const std::string line = Trim(raw);
    if (line.empty() || line[0] == ';')
        return LineKind::Other;
    if (line[0] == '[') {
        const size_t close = line.find(']');
        name = Trim(line.substr(1, close == std::string::npos ? std::string::npos : close - 1));
        return LineKind::Section;
    }
    // A line without a named key (a note, "=Cancel") is skipped, as the
    // profile functions skip it.
    const size_t equals = line.find('=');
    if (equals == std::string::npos)
        return LineKind::Other;
    name = Trim(line.substr(0, equals));
    value = Trim(line.substr(equals + 1));
    return name.empty() ? LineKind::Other : LineKind::Key;
}

enum class ReadResult { kMissing, kRead, kDamaged };

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// A profile's lines without their line ends, and how its file holds them: a
// write keeps the byte-order mark and the line ends (those of the first
// line) that the editor which made the file left.
struct ProfileLines {
    std::vector<std::string> lines;
    bool byteOrderMark = false;
    bool crlf = false;
};

// Bytes that no text holds: control characters other than tab and the line ends.
bool IsText(const std::string& bytes)
{
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && byte != '\t' && byte != '\r' && byte != '\n') || byte == 0x7F;
    });
}

// The file's lines. A file that is not a plain one (a FIFO is refused at
// once, never waited on), that is larger than kMaxIniFileBytes, that cannot
// be read or that is no text (random bytes, another kind of file) is damaged.
// A line that is neither a section nor a key is no damage: reads skip it and
// writes keep it.
ReadResult ReadLines(const std::string& path, ProfileLines& profile)
{
    profile = ProfileLines();
    std::vector<std::string>& lines = profile.lines;
    const int fd = OpenRegularFile(path.c_str(), O_RDONLY);
    if (fd < 0)
        return errno == ENOENT || errno == ENOTDIR ? ReadResult::kMissing : ReadResult::kDamaged;
    struct stat st {};
    std::string bytes;
    bool ok = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) <= kMaxIniFileBytes;
    char buffer[16384];
    while (ok) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n >= 0 && bytes.size() + static_cast<size_t>(n) <= kMaxIniFileBytes;   // it may grow as we read
        if (n <= 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    if (!ok)
        return ReadResult::kDamaged;
    profile.byteOrderMark = bytes.compare(0, 3, kByteOrderMark) == 0;
    const size_t firstEnd = bytes.find('\n');
    profile.crlf = firstEnd != std::string::npos && firstEnd > 0 && bytes[firstEnd - 1] == '\r';
    for (size_t start = profile.byteOrderMark ? 3 : 0; start < bytes.size();) {
        const size_t end = std::min(bytes.find('\n', start), bytes.size());
        std::string line = bytes.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return IsText(bytes) ? ReadResult::kRead : ReadResult::kDamaged;
}

// The file's bytes as a write leaves them.
std::string FileBytes(const ProfileLines& profile)
{
    std::string bytes = profile.byteOrderMark ? kByteOrderMark : "";
    for (const std::string& line : profile.lines)
        bytes += line + (profile.crlf ? "\r\n" : "\n");
    return bytes;
}

// A value as its line holds it: a read takes blanks off either end and a
// pair of quotes around it, so such a value is kept inside a pair of quotes.
std::string StoredValue(const std::string& value)
{
    return Trim(value) != value || Unquote(value) != value ? "\"" + value + "\"" : value;
}

// Text for one line: a line break would add lines of the caller's choosing,
// another control byte would make the file no text.
bool IsLineText(const std::string& text)
{
    return IsText(text) && text.find_first_of("\r\n") == std::string::npos;
}

// The first copy of a section from line from on: its header's line and the
// line after its last; the header is npos when the section is not there.
std::pair<size_t, size_t> FindSection(const std::vector<std::string>& lines, const char* section, size_t from)
{
    size_t header = std::string::npos;
    for (size_t i = from; i < lines.size(); ++i) {
        std::string name, unused;
        if (ParseLine(lines[i], name, unused) != LineKind::Section)
            continue;
        if (header != std::string::npos)
            return {header, i};
        if (SameName(name, section))
            header = i;
    }
    return {header, lines.size()};
}

// Applies one change to a profile's lines; false when it changes nothing.
// Keys are read from the first copy of a section and written there; a
// deleted section goes with every copy, so that none comes back in its place.
bool ApplyChange(std::vector<std::string>& lines, const IniChange& change)
{
    const char* section = change.section.c_str();
    std::pair<size_t, size_t> at = FindSection(lines, section, 0);
    const size_t header = at.first, end = at.second;

    if (!change.key) {
        if (header == std::string::npos)
            return false;
        for (; at.first != std::string::npos; at = FindSection(lines, section, at.first))
            lines.erase(lines.begin() + static_cast<long>(at.first), lines.begin() + static_cast<long>(at.second));
        return true;
    }

    const std::string entry = *change.key + "=" + StoredValue(change.value.value_or(""));
    if (header == std::string::npos) {
        if (!change.value)
            return false;
        lines.push_back("[" + change.section + "]");
        lines.push_back(entry);
        return true;
    }

    size_t lastEntry = header;
    for (size_t i = header + 1; i < end; ++i) {
        std::string name, unused;
        if (ParseLine(lines[i], name, unused) != LineKind::Key)
            continue;
        if (SameName(name, change.key->c_str())) {
            if (change.value)
                lines[i] = entry;
            else
                lines.erase(lines.begin() + static_cast<long>(i));
            return true;
        }
        lastEntry = i;
    }
    if (!change.value)
        return false;
    lines.insert(lines.begin() + static_cast<long>(lastEntry + 1), entry);
    return true;
}

// Where a write puts the profile: at its name, or, where the name is a
// symbolic link (as dotfile managers keep profiles), in the file the link
// leads to, as the profile functions would write through it; the link stays.
// Empty when the link leads to no regular file of this user's: a file of
// another user's is not replaced, and no file is made where a link points.
std::string WriteTarget(const std::string& path)
{
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
        return path;
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return std::string();
    std::string target = resolved;
    free(resolved);
    if (lstat(target.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid())
        return std::string();
    return target;
}

bool WriteAtomically(const std::string& path, const std::string& content)
{
    // A new profile follows the umask, as any new file does; a replaced one keeps its mode.
    std::string temp = path + ".XXXXXX";
    const int fd = CreateUniqueFile(temp, 0666);
    if (fd < 0)
        return false;
    struct stat st {};
    if (stat(path.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    bool ok = true;
    for (size_t done = 0; ok && done < content.size();) {
        const ssize_t n = write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        done += ok ? static_cast<size_t>(n) : 0;
    }
    ok = fsync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}

// Holds an advisory lock on "<path>.lock" for one read-modify-write, so that
// two processes writing keys of the same file never drop each other's keys.
// The lock is on a file of its own because every write replaces the profile
// itself with a new file. Without a lock file (a folder that cannot take one)
// the write goes on unlocked, as it would then fail on its own anyway.
//
// A lock that one holder keeps for longer than kLockWaitMs (a process stopped
// in a debugger, or stuck on a file system that no longer answers) is not
// waited for further: the write is refused rather than freezing the caller.
// Each holder counts itself in the lock file as it takes the lock, so that a
// waiter tells a lock passed from writer to writer (other copies busy
// writing, each for a moment) from one that nobody lets go: the first only
// delays it, however long the queue.
class WriteLock {
public:
    static constexpr int kLockWaitMs = 2000;
    static constexpr int kPollMs = 5;

    explicit WriteLock(const std::string& path)
    {
        const std::string lockPath = path + ".lock";
        fd_ = open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        uint64_t holder = fd_ >= 0 ? HolderCount() : 0;
        // Counted in polls rather than on the clock: a busy machine makes
        // the wait longer, never shorter.
        for (int heldFor = 0; fd_ >= 0;) {
            if (flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                const uint64_t count = HolderCount() + 1;
                const ssize_t written = pwrite(fd_, &count, sizeof count, 0);
                (void)written;      // without it a waiter only gives up sooner
                break;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK) {
                close(fd_);
                fd_ = -1;
                break;
            }
            const uint64_t now = HolderCount();
            if (now != holder) {
                holder = now;       // another writer's turn began
                heldFor = 0;
            } else if (heldFor >= kLockWaitMs) {
                close(fd_);
                fd_ = -1;
                refused_ = true;
                break;
            }
            usleep(kPollMs * 1000);
            heldFor += kPollMs;
        }
    }
    ~WriteLock()
    {
        if (fd_ >= 0)
            close(fd_);   // releases the lock
    }
    bool IsHeld() const { return fd_ >= 0; }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    // One holder kept the lock for the whole wait.
    bool Refused() const { return refused_; }

private:
    // How many times the lock has been taken (0 for a lock file of none).
    uint64_t HolderCount() const
    {
        uint64_t count = 0;
        return pread(fd_, &count, sizeof count, 0) == static_cast<ssize_t>(sizeof count) ? count : 0;
    }

    int fd_ = -1;
    bool refused_ = false;
};

} // namespace

struct CFileWriteLock::Held {
    explicit Held(const std::string& path) : lock(path) {}
    WriteLock lock;
};

CFileWriteLock::CFileWriteLock(const std::string& path) : held_(std::make_unique<Held>(path)) {}
CFileWriteLock::~CFileWriteLock() = default;

bool CFileWriteLock::IsHeld() const
{
    return held_->lock.IsHeld();
}

bool CIniFile::Load(const std::string& path)
{
    sections_.clear();
    ProfileLines profile;
    const ReadResult result = ReadLines(path, profile);
    damaged_ = result == ReadResult::kDamaged;
    if (result != ReadResult::kRead)
        return false;
    Parse(profile.lines);
    return true;
}

void CIniFile::Parse(const std::vector<std::string>& lines)
{
    sections_.clear();
    Section* current = nullptr;
    for (const std::string& raw : lines) {
        std::string name, value;
        switch (ParseLine(raw, name, value)) {
        case LineKind::Section:
            sections_.push_back(Section{name, {}});
            current = &sections_.back();
            break;
        case LineKind::Key:
            if (current)
                current->entries.emplace_back(name, Unquote(value));
            break;
        case LineKind::Other:
            break;
        }
    }
}

const CIniFile::Section* CIniFile::Find(const char* section) const
{
    if (!section)
        return nullptr;
    for (const Section& s : sections_) {
        if (SameName(s.name, section))
            return &s;
    }
    return nullptr;
}

std::optional<std::string> CIniFile::Lookup(const char* section, const char* key) const
{
    if (const Section* s = Find(section); s && key) {
        for (const auto& [name, value] : s->entries) {
            if (SameName(name, key))
                return value;
        }
    }
    return std::nullopt;
}

std::string CIniFile::GetString(const char* section, const char* key, const char* def) const
{
    return Lookup(section, key).value_or(def ? def : "");
}

int CIniFile::GetInt(const char* section, const char* key, int def) const
{
    const std::string value = GetString(section, key, "");
    if (value.empty())
        return def;
    errno = 0;
    const long number = strtol(value.c_str(), nullptr, 10);
    if (number > INT32_MAX || number < INT32_MIN)
        return number > 0 ? INT32_MAX : INT32_MIN;
    return static_cast<int>(number);
}

std::vector<std::string> CIniFile::GetSectionNames() const
{
    std::vector<std::string> names;
    for (const Section& s : sections_)
        names.push_back(s.name);
    return names;
}

std::vector<std::pair<std::string, std::string>> CIniFile::GetSection(const char* section) const
{
    const Section* s = Find(section);
    return s ? s->entries : std::vector<std::pair<std::string, std::string>>{};
}

std::string IniGetString(const std::string& path, const char* section, const char* key, const char* def,
                         size_t maxLength)
{
    CIniFile file;
    file.Load(path);
    std::string value = file.GetString(section, key, def);
    if (maxLength > 0 && value.size() > maxLength - 1)
        value.resize(maxLength - 1);
    return value;
}

int IniGetInt(const std::string& path, const char* section, const char* key, int def)
{
    CIniFile file;
    file.Load(path);
    return file.GetInt(section, key, def);
}

int IniUpdate(const std::string& path, const std::function<std::vector<IniChange>(const CIniFile& now)>& decide)
{
    const WriteLock lock(path);
    if (lock.Refused())
        return 0;
    ProfileLines profile;
    // A file that cannot be read in full is never replaced by what could be.
    if (ReadLines(path, profile) == ReadResult::kDamaged)
        return 0;
    CIniFile now;
    now.Parse(profile.lines);
    const std::vector<IniChange> changes = decide(now);
    for (const IniChange& change : changes) {
        if (!IniCanKeep(change))
            return 0;
    }
    bool changed = false;
    for (const IniChange& change : changes)
        changed = ApplyChange(profile.lines, change) || changed;
    if (!changed)
        return 1;
    // What the reader would refuse is not written: the file would read as
    // damaged from then on, and every later write be refused.
    const std::string bytes = FileBytes(profile);
    if (bytes.size() > kMaxIniFileBytes)
        return 0;
    const std::string target = WriteTarget(path);
    return !target.empty() && WriteAtomically(target, bytes) ? 1 : 0;
}

// A change is written only as lines that read back as the change: text for
// one line, and no name that a read would take as another name, a note or a
// section.
bool IniCanKeep(const IniChange& change)
{
    std::string name, value;
    const std::string header = "[" + change.section + "]";
    if (change.section.empty() || !IsLineText(header) || ParseLine(header, name, value) != LineKind::Section ||
        name != change.section)
        return false;
    if (!change.key)
        return true;
    const std::string line = *change.key + "=" + StoredValue(change.value.value_or(""));
    return IsLineText(line) && ParseLine(line, name, value) == LineKind::Key && name == *change.key &&
           Unquote(value) == change.value.value_or("");
}

int IniWriteChanges(const std::string& path, const std::vector<IniChange>& changes)
{
    // Refused before the lock: a change that cannot be kept never waits for it.
    for (const IniChange& change : changes) {
        if (!IniCanKeep(change))
            return 0;
    }
    return IniUpdate(path, [&](const CIniFile&) { return changes; });
}

int IniWriteString(const std::string& path, const char* section, const char* key, const char* value)
{
    if (!section)
        return 0;
    IniChange change{section, std::nullopt, std::nullopt};
    if (key)
        change.key = key;
    if (value)
        change.value = value;
    return IniWriteChanges(path, {change});
}

int IniWriteInt(const std::string& path, const char* section, const char* key, int value)
{
    return IniWriteString(path, section, key, std::to_string(value).c_str());
}
