// The libraries' file logger: one instance per library, one line per message,
// a new file past 1 MiB, the oldest of its own files deleted over the budget.
#include "LogFile.h"

#include <atomic>
#include <cstdarg>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "IniFile.h"
#include "PathUtil.h"
#include "ProcessUtil.h"
#include "StrEx.h"
#include "TimeUtil.h"

namespace {

constexpr int64_t kRollOverBytes = 1048576;
constexpr size_t kLineMax = 10240;
constexpr int kDefaultSizeLimit = 5;

// Searches and players on several threads may ask for the logger first.
std::atomic<CLogFile*> g_instance{nullptr};
std::mutex g_instanceMutex;

// FormatDateTime with every ':' made '-', as file names carry it.
std::string FileTimeText(const SYSTEMTIME& t)
{
    CStrEx text = FormatDateTime(t);
    text.Replace(':', '-');
    return text.GetStdString();
}

// Appends the message with its control characters written as escapes ("\n",
// "\x1b"): a name from a card can never start a line that reads as one of
// ours, nor steer the terminal that shows the log. Stops before an escape
// that would not fit whole into room.
void AppendEscaped(std::string& line, const char* message, size_t room)
{
    static const char kHex[] = "0123456789abcdef";
    for (const char* p = message; *p; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        char escape[4] = {'\\', 0, 0, 0};
        size_t length = 2;
        if (c >= 0x20 && c != 0x7f) {
            escape[0] = *p;
            length = 1;
        } else if (c == '\n' || c == '\r' || c == '\t') {
            escape[1] = c == '\n' ? 'n' : c == '\r' ? 'r' : 't';
        } else {
            escape[1] = 'x';
            escape[2] = kHex[c >> 4];
            escape[3] = kHex[c & 15];
            length = 4;
        }
        if (length > room)
            return;
        line.append(escape, length);
        room -= length;
    }
}

} // namespace

CLogFile* CLogFile::GetInstance()
{
    CLogFile* log = g_instance.load(std::memory_order_acquire);
    if (log)
        return log;
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    log = g_instance.load(std::memory_order_relaxed);
    if (!log) {
        log = new CLogFile(GetDataFolder() + "LOG.INI", GetStateFolder() + "Log/");
        g_instance.store(log, std::memory_order_release);
        // The library's trace lines go to its log file, never to the terminal.
        SetTraceSink(&WriteTraceLine);
    }
    return log;
}

void CLogFile::ReleaseInstance()
{
    std::lock_guard<std::mutex> guard(g_instanceMutex);
    SetTraceSink(nullptr);
    delete g_instance.exchange(nullptr);
}

void CLogFile::WriteTraceLine(const char* text)
{
    if (CLogFile* log = g_instance.load(std::memory_order_acquire))
        log->Write(kTraceLevel, text);
}

CLogFile::CLogFile(const std::string& iniPath, const std::string& logFolder)
    : settingsPath_(iniPath), logFolder_(logFolder)
{
    if (!logFolder_.empty() && logFolder_.back() != '/')
        logFolder_ += '/';
    level_ = IniGetInt(settingsPath_, "LOG", "LEVEL", 2);
    sizeLimit_ = IniGetInt(settingsPath_, "LOG", "SIZE", kDefaultSizeLimit);
    if (sizeLimit_ < 6 || sizeLimit_ > 1024)
        sizeLimit_ = kDefaultSizeLimit;
}

CLogFile::~CLogFile()
{
    CloseFile();
}

void CLogFile::SetModuleName(const char* name)
{
    CScopedLock guard(&lock_);
    std::string text = name ? std::string(name).substr(0, 259) : std::string();
    // The name becomes part of a file name.
    for (char& c : text) {
        if (c == '/')
            c = '_';
    }
    moduleName_ = text;
}

void CLogFile::Write(int level, const char* text)
{
    if (level < level_)
        return;
    CScopedLock guard(&lock_);
    WriteLine(text ? text : "");
}

void CLogFile::WriteFormat(int level, const char* format, ...)
{
    if (level < level_ || !format)
        return;
    CScopedLock guard(&lock_);
    char message[kLineMax];
    va_list args;
    va_start(args, format);
    vsnprintf(message, sizeof message, format, args);
    va_end(args);
    WriteLine(message);
}

void CLogFile::CloseFile()
{
    CScopedLock guard(&lock_);
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    fileSize_ = 0;
}

bool CLogFile::OpenFile()
{
    if (file_)
        return true;
    // Only the logger's own files count towards its budget.
    LimitFolderSize(logFolder_, sizeLimit_, (GetExeName() + "----*.log").c_str());

    SYSTEMTIME first;
    GetLocalTime(first);
    SYSTEMTIME second;
    GetLocalTime(second);
    fileName_ = logFolder_ + GetExeName() + "----" + moduleName_ + "----" + FileTimeText(first) + "----" +
                FileTimeText(second) + ".log";
    CreateFolderTree(logFolder_);

    const int fd = open(fileName_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    file_ = fdopen(fd, "ab");
    if (!file_) {
        close(fd);
        return false;
    }
    struct stat st {};
    fileSize_ = fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    return true;
}

void CLogFile::WriteLine(const char* message)
{
    if (!file_ && !OpenFile())
        return;
    struct stat st {};
    if (fstat(fileno(file_), &st) == 0 && static_cast<int64_t>(st.st_size) > kRollOverBytes) {
        CloseFile();
        if (!OpenFile())
            return;
    }

    SYSTEMTIME now;
    GetLocalTime(now);
    char prefix[64];
    const int prefixLength = snprintf(prefix, sizeof prefix, "%04d-%02d-%02d   %02d:%02d:%02d   ", now.wYear,
                                      now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
    // A long message is cut so that the whole line, CR LF included, fits the buffer.
    std::string line(prefix, static_cast<size_t>(prefixLength));
    AppendEscaped(line, message, kLineMax - line.size() - 2);
    line += "\r\n";

    const size_t written = fwrite(line.data(), 1, line.size(), file_);
    fflush(file_);
    fileSize_ += static_cast<int64_t>(written);
}
