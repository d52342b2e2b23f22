// Process and system functions on Linux: /proc for the process list, flock
// for the unique lock, posix_spawn (never a shell) to start programs.
#include "ProcessUtil.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "PathUtil.h"
#include "TimeUtil.h"

// Handed to posix_spawn, so that a started program gets this process's environment.
extern char** environ;

namespace {

// Longest formatted text in bytes; the buffers are one larger for the terminating zero, and
// vsnprintf cuts what is longer.
constexpr size_t kTraceMax = 511;
// Each deliverable links its own copy of this library, so each has its own sink.
std::atomic<TraceSink> g_traceSink{nullptr};

// The target of a symbolic link, or an empty string when it cannot be read.
std::string ReadLinkText(const std::string& path)
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        // readlink neither ends the text with a zero nor reports that it cut it. A result that
        // fills the buffer may therefore be cut: 256 bytes read into 256 lead to another try with
        // 512, while 255 are known to be whole.
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// The path behind a process's exe link, empty when the link cannot be read. The kernel appends "
// (deleted)" once the file has been removed or replaced under the running process; without that
// suffix the process still matches by name, and RestartSelf gets a path it can start.
std::string ExecutableOf(uint32_t pid)
{
    std::string path = ReadLinkText("/proc/" + std::to_string(pid) + "/exe");
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() && path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.erase(path.size() - deleted.size());
    return path;
}

// The process's executable file name; for processes of other users, whose
// exe link cannot be read, the kernel's (15-byte) command name.
std::string ProcessNameOf(uint32_t pid, bool& shortened)
{
    shortened = false;
    const std::string exe = ExecutableOf(pid);
    if (!exe.empty())
        return FileNameOf(exe);
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    shortened = true;
    return name;
}

// Compares without regard to case. A 15-byte kernel name may be the beginning of a longer one, so
// a longer wanted name is then compared by its first 15 bytes only: "recordingplayer" matches a
// wanted "RecordingPlayerService". A shorter kernel name is whole and must match entirely.
bool NameMatches(const std::string& processName, bool shortened, const std::string& wanted)
{
    if (shortened && processName.size() == 15 && wanted.size() > 15)
        return strncasecmp(processName.c_str(), wanted.c_str(), 15) == 0;
    return strcasecmp(processName.c_str(), wanted.c_str()) == 0;
}

// Running process ids in ascending order; false when /proc cannot be read.
bool ListProcessIds(std::vector<uint32_t>& ids)
{
    DIR* dir = opendir("/proc");
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir)) {
        char* end = nullptr;
        const unsigned long pid = strtoul(entry->d_name, &end, 10);
        // /proc also holds entries such as "self" and "meminfo"; only a name that is a number to
        // its last character is a process.
        if (end != entry->d_name && *end == '\0' && pid > 0 && pid <= UINT32_MAX)
            ids.push_back(static_cast<uint32_t>(pid));
    }
    closedir(dir);
    std::sort(ids.begin(), ids.end());
    return true;
}

} // namespace

void SetTraceSink(TraceSink sink)
{
    g_traceSink.store(sink);
}

void TraceOutput(const char* format, ...)
{
    if (!format)
        return;
    char text[kTraceMax + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // Loaded once, so that a sink changed by another thread between the test and the call cannot
    // leave a null pointer to call. The text lives on this stack: a sink that needs it later must
    // copy it.
    if (const TraceSink sink = g_traceSink.load()) {
        sink(text);
        return;
    }
#ifndef NDEBUG
    fprintf(stderr, "%s\n", text);
#endif
}

void ConsoleTrace(const char* format, ...)
{
    if (!format)
        return;
    char text[kTraceMax + 1];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    SYSTEMTIME now;
    GetLocalTime(now);
    fprintf(stdout, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] %s\r\n", now.wYear, now.wMonth, now.wDay, now.wHour,
            now.wMinute, now.wSecond, now.wMilliseconds, text);
    // Without the flush, a line written to a pipe or a file would sit in the stream's buffer.
    fflush(stdout);
}

int CountProcessesByName(const char* name)
{
    std::vector<uint32_t> ids;
    if (!name || !*name || !ListProcessIds(ids))
        return -1;
    int count = 0;
    for (uint32_t pid : ids) {
        bool shortened = false;
        // A process that ended since the listing gives an empty name, which never matches because
        // the wanted one is not empty.
        if (NameMatches(ProcessNameOf(pid, shortened), shortened, name))
            ++count;
    }
    return count;
}

int IsOtherInstanceRunning()
{
    const std::string own = FileNameOf(ExecutableOf(static_cast<uint32_t>(getpid())));
    const int count = CountProcessesByName(own.c_str());
    // The count includes this process, so one is normal and two mean another copy. If the own path
    // cannot be read, the empty name makes the count -1, which answers 1 as well.
    return count < 0 || count > 1 ? 1 : 0;
}

// A single negative check ends it at once, so a copy that is just closing does not count. The
// calling thread sleeps after each positive check: an answer of 1 takes about two seconds.
int DetectOtherInstance()
{
    for (int check = 0; check < 2; ++check) {
        if (!IsOtherInstanceRunning())
            return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    return 1;
}

int CreateUniqueMutex(const char* name)
{
    // The name becomes a file name: nothing that could leave the folder.
    if (!name || !*name || strchr(name, '/') || strcmp(name, ".") == 0 || strcmp(name, "..") == 0 ||
        strlen(name) > 200)
        return -1;
    const std::string folder = GetRuntimeFolder();
    if (folder.empty())
        return -1;
    const std::string path = folder + name + ".lock";
    // O_CLOEXEC keeps the descriptor out of started programs: a child that inherited it would hold
    // the lock on after this process ended.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    // LOCK_NB makes a held lock fail at once instead of waiting. The lock belongs to this one open
    // of the file, so a second call with the same name fails even within the same process.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void CloseUniqueMutex(int handle)
{
    if (handle >= 0) {
        // The file itself stays. Were it removed, one process could hold a lock on the removed
        // file while another locked a new one of the same name.
        flock(handle, LOCK_UN);
        close(handle);
    }
}

int FindProcessByName(const char* name, uint32_t& processId)
{
    if (!name || !*name)
        return 0;
    std::vector<uint32_t> ids;
    if (!ListProcessIds(ids))
        return 0;
    // The ids ascend, so the lowest matching one is taken; processId stays untouched when none
    // matches.
    for (uint32_t pid : ids) {
        bool shortened = false;
        if (NameMatches(ProcessNameOf(pid, shortened), shortened, name)) {
            processId = pid;
            return 1;
        }
    }
    return 0;
}

int LaunchProcess(const char* application, const std::vector<std::string>& arguments, int* processId)
{
    if (arguments.empty() && !application)
        return 0;
    const std::string program = application ? application : arguments[0];
    std::vector<char*> argv;
    // argv points into these strings, so storage must not change until posix_spawn has returned.
    // With no arguments given, the program's path serves as argv[0].
    std::vector<std::string> storage = arguments.empty() ? std::vector<std::string>{program} : arguments;
    for (std::string& argument : storage)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawn does not search PATH: program must be a path, absolute or relative to the
    // current folder.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return 0;
    if (processId) {
        *processId = pid;
    } else {
        // Nobody else waits for it: reap it so that it leaves no zombie.
        std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
    }
    return 1;
}

int RestartSelf()
{
    const std::string self = ExecutableOf(static_cast<uint32_t>(getpid()));
    if (self.empty())
        return 0;
    return LaunchProcess(self.c_str(), {self});
}

int GetProcessPath(uint32_t processId, std::string& out)
{
    // Existence is asked separately from the path, since another user's process exists although
    // its exe link cannot be read.
    if (processId == 0 || access(("/proc/" + std::to_string(processId)).c_str(), F_OK) != 0)
        return 0;
    const std::string path = ExecutableOf(processId);
    if (!path.empty())
        out = path;
    return 1;
}

int GetProcessUptime(uint32_t processId, SYSTEMTIME& out)
{
    if (processId == 0)
        return 0;
    std::ifstream statFile("/proc/" + std::to_string(processId) + "/stat");
    std::string stat;
    if (!std::getline(statFile, stat))
        return 0;
    // The command name in parentheses may hold spaces: fields follow the last ')'.
    const size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos)
        return 0;
    const char* p = stat.c_str() + nameEnd + 1;
    unsigned long long startTicks = 0;
    // The fields behind the name start at number 3; number 22 is the start time in clock ticks
    // since boot. A line that ends earlier gives 0.
    for (int field = 3; field <= 22; ++field) {
        while (*p == ' ')
            ++p;
        if (*p == '\0')
            return 0;
        if (field == 22)
            startTicks = strtoull(p, nullptr, 10);
        while (*p && *p != ' ')
            ++p;
    }
    std::ifstream uptimeFile("/proc/uptime");
    double sinceBoot = 0;
    if (!(uptimeFile >> sinceBoot))
        return 0;
    const long ticksPerSecond = sysconf(_SC_CLK_TCK);
    if (ticksPerSecond <= 0)
        return 0;
    // With 1000.5 seconds since boot, a start at tick 90000 and 100 ticks a second, the process
    // has run 100.5 seconds, written as 1 minute 40. A difference below zero counts as 0.
    const double seconds = sinceBoot - static_cast<double>(startTicks) / static_cast<double>(ticksPerSecond);
    SecondsToUptime(seconds > 0 ? static_cast<int64_t>(seconds) : 0, out);
    return 1;
}

int64_t BytesReadSoFar()
{
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = -1;
    // The file holds pairs such as "rchar: 1234". If it cannot be opened, the loop does not run
    // and -1 is returned.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return -1;
}

// 90061 seconds become 1 day, 1 hour, 1 minute and 1 second.
void SecondsToUptime(int64_t seconds, SYSTEMTIME& out)
{
    out.wDay = static_cast<uint16_t>(seconds / 86400);
    out.wHour = static_cast<uint16_t>(seconds / 3600 % 24);
    out.wMinute = static_cast<uint16_t>(seconds % 3600 / 60);
    out.wSecond = static_cast<uint16_t>(seconds % 60);
}

uint64_t FileTimeToInt64(uint32_t lowPart, uint32_t highPart)
{
    // Widened before the shift, as shifting a 32-bit value by 32 is undefined. High 1 and low 2
    // give 4294967298.
    return (static_cast<uint64_t>(highPart) << 32) | lowPart;
}

int MakeGuidText(std::string& out)
{
    uint8_t bytes[16];
    size_t got = 0;
    // getrandom may return fewer bytes than asked for, so the rest is fetched in further rounds;
    // out is unchanged on failure.
    while (got < sizeof bytes) {
        const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
        if (n <= 0)
            return 0;
        got += static_cast<size_t>(n);
    }
    bytes[6] = static_cast<uint8_t>((bytes[6] & 0x0F) | 0x40);    // version 4 (random)
    bytes[8] = static_cast<uint8_t>((bytes[8] & 0x3F) | 0x80);    // RFC 4122 variant
    // Each snprintf writes two digits and a zero that the next one overwrites; the last zero needs
    // the 33rd character.
    char text[33];
    for (size_t i = 0; i < sizeof bytes; ++i)
        snprintf(text + i * 2, 3, "%02X", bytes[i]);
    out.assign(text, 32);
    return 1;
}

int HexDigitValue(char ch)
{
    if (ch >= '0' && ch <= '9')
        return ch - '0';
    if (ch >= 'A' && ch <= 'F')
        return ch - 'A' + 10;
    return 0;
}

uint8_t HexByteValue(const char* text)
{
    if (!text || !text[0])
        return 0;
    // "A5" gives 10 * 16 + 5 = 165. A text of one character reads its terminating zero as digit 0,
    // so "A" gives 160.
    return static_cast<uint8_t>(HexDigitValue(text[0]) * 16 + HexDigitValue(text[1]));
}
