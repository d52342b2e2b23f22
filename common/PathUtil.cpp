// Paths, files and folders: the program's own names, the XDG folders, whole
// folder trees (never through a symbolic link) and the dated folder listing.
#include "PathUtil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TRAMVUE_VERSION
// Stands in when the build defines no version text; GetExeFileVersion hands it out.
#define TRAMVUE_VERSION "0.0.0"
#endif

namespace {

std::string EnsureSlash(std::string folder)
{
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    return folder;
}

std::string StripSlash(std::string path)
{
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// readlink neither ends its text with a null nor reports that it cut it short, so a result that
// fills the buffer counts as cut. A target of 300 bytes fills the first 256, the buffer doubles to
// 512, and the second call returns 300. An empty string means the link could not be read.
std::string ReadLink(const char* path)
{
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = readlink(path, buffer.data(), buffer.size());
        if (n < 0)
            return std::string();
        if (static_cast<size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

const std::string& ExePath()
{
    static const std::string path = ReadLink("/proc/self/exe");
    return path;
}

// Falls back to the program's own path when the address is null or belongs to no loaded module.
// realpath makes the loader's name absolute and resolves links; its result is malloc'd, hence the
// free. When it fails, the loader's name is used as it stands.
std::string ModulePathOf(const void* address)
{
    if (!address)
        return ExePath();
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname)
        return ExePath();
    char* real = realpath(info.dli_fname, nullptr);
    if (!real)
        return info.dli_fname;
    std::string path(real);
    free(real);
    return path;
}

std::string HomeFolder()
{
    const char* home = getenv("HOME");
    if (home && *home == '/')
        return EnsureSlash(home);
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return EnsureSlash(pw->pw_dir);
    return "/tmp/";
}

// $variable when it is an absolute path, else the home folder + fallback.
std::string XdgBase(const char* variable, const char* fallback)
{
    // A relative value counts as unset, as the XDG base directory rules ask. The fallback must end
    // with '/' itself, since nothing adds one to it.
    const char* value = getenv(variable);
    if (value && *value == '/')
        return EnsureSlash(value);
    return HomeFolder() + fallback;
}

// Creates folder (and missing parents); the last level gets mode 0700.
std::string PrivateFolder(const std::string& folder)
{
    // Missing parents get the ordinary mode from CreateFolderTree; only the last level is made
    // 0700. The mode of a folder that already exists is left alone, and the path is returned even
    // where mkdir fails.
    CreateFolderTree(FolderOf(StripSlash(folder)));
    mkdir(StripSlash(folder).c_str(), 0700);
    return folder;
}

bool IsPrivateFolder(const std::string& folder)
{
    struct stat st {};
    // The slash must go first: with it, lstat would follow a link and describe its target. Any
    // group or other bit fails the test, so 0700 passes while 0750 leaves 050 and does not.
    return lstat(StripSlash(folder).c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
           (st.st_mode & 077) == 0;
}

void ToDosDateTime(time_t when, uint16_t& date, uint16_t& time)
{
    struct tm tm {};
    localtime_r(&when, &tm);
    const int year = tm.tm_year + 1900;
    // The seven year bits hold 0 to 127, so 1980 to 2107. Other years become 0/0, which sorts
    // before every real stamp, so LimitFolderSize takes such files first.
    if (year < 1980 || year > 2107) {
        date = 0;
        time = 0;
        return;
    }
    // For 2024-03-15 13:45:31 the date is 44<<9 | 3<<5 | 15 = 22639 and the time 13<<11 | 45<<5 |
    // 15 = 28079; the odd second is lost.
    date = static_cast<uint16_t>(((year - 1980) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    time = static_cast<uint16_t>((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
}

// Deletes the entries of an open folder that do not begin with '.', never
// following a link. false when the folder cannot be listed.
bool DeleteEntriesAt(int folderFd)
{
    // The folder descriptor belongs to this function from the call on: fdopendir takes it over and
    // closedir closes it, while a failed fdopendir leaves it to be closed here.
    DIR* dir = fdopendir(folderFd);
    if (!dir) {
        close(folderFd);
        return false;
    }
    // Names are gathered before anything is deleted, so the listing is not changed while readdir
    // walks it.
    std::vector<std::string> folders;
    std::vector<std::string> files;
    while (const dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat st {};
        if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        (S_ISDIR(st.st_mode) ? folders : files).emplace_back(entry->d_name);
    }
    for (const std::string& name : files)
        unlinkat(dirfd(dir), name.c_str(), 0);
    for (const std::string& name : folders) {
        // Opening relative to the parent's descriptor with O_NOFOLLOW makes a folder that was
        // swapped for a link since the listing fail here, rather than lead the deletion out of the
        // tree. One descriptor stays open for each level of depth.
        const int child = openat(dirfd(dir), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (child >= 0 && DeleteEntriesAt(child))
            unlinkat(dirfd(dir), name.c_str(), AT_REMOVEDIR);
    }
    closedir(dir);
    return true;
}

bool CopyFile(const std::string& source, const std::string& destination)
{
    const int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    const int out = open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (out < 0) {
        close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n == 0)
            break;
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        // write may take fewer bytes than asked, so the rest is offered again until the block is
        // out.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = write(out, buffer + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok)
            break;
    }
    close(in);
    // close comes first in the test so that the descriptor is released even after an error; it can
    // also report a write that failed late. A failed copy leaves what was written so far at the
    // destination.
    return close(out) == 0 && ok;
}

bool HasWildcard(const std::string& name)
{
    return name.find_first_of("*?") != std::string::npos;
}

} // namespace

const std::string& GetExeName()
{
    static const std::string name = [] {
        std::string file = FileNameOf(ExePath());
        const size_t dot = file.rfind('.');
        // Only the last extension goes: "tool.v2.bin" becomes "tool.v2".
        return dot == std::string::npos ? file : file.substr(0, dot);
    }();
    return name;
}

const std::string& GetModuleFolder()
{
    static const std::string folder = FolderOf(ExePath());
    return folder;
}

const std::string& GetModuleParentFolder()
{
    // Without the slash taken off, FolderOf would give the same folder back: "/opt/app/" must
    // become "/opt/app" to yield "/opt/".
    static const std::string parent = FolderOf(StripSlash(GetModuleFolder()));
    return parent;
}

std::string GetModuleFolderOf(const void* addressInModule)
{
    return FolderOf(ModulePathOf(addressInModule));
}

std::string GetModuleIniPath(const void* addressInModule)
{
    std::string name = FileNameOf(ModulePathOf(addressInModule));
    // Only the last extension is replaced, so "libx.so.1" gives "libx.so.ini".
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return GetModuleFolder() + name + ".ini";
}

const std::string& GetDataFolder()
{
    static const std::string folder = [] {
        const std::string& program = GetModuleFolder();
        if (IsFolder(program + "language") || FileExists(program + "LOG.INI"))
            return program;
        const std::string installed = program + "../../share/tramvue/";
        if (IsFolder(installed)) {
            // realpath takes the "../.." out of the path and drops the final slash, which
            // EnsureSlash puts back.
            if (char* real = realpath(installed.c_str(), nullptr)) {
                std::string path = EnsureSlash(real);
                free(real);
                return path;
            }
        }
        return program;
    }();
    return folder;
}

// These three create their folder at each call, so one deleted while the program runs comes back
// with the next call.
std::string GetAppDataFolder() { return PrivateFolder(XdgBase("XDG_CONFIG_HOME", ".config/") + "tramvue/"); }
std::string GetStateFolder() { return PrivateFolder(XdgBase("XDG_STATE_HOME", ".local/state/") + "tramvue/"); }
std::string GetCacheFolder() { return PrivateFolder(XdgBase("XDG_CACHE_HOME", ".cache/") + "tramvue/"); }

std::string GetRuntimeFolder()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    const std::string folder = runtime && *runtime == '/'
                                   ? EnsureSlash(runtime) + "tramvue/"
                                   : "/tmp/tramvue-" + std::to_string(getuid()) + "/";
    // The result is ignored because the folder usually exists already; the check below decides.
    // Callers must be ready for an empty string, which means that the folder is missing, is a
    // link, belongs to another user or is open to others.
    mkdir(StripSlash(folder).c_str(), 0700);
    // In a shared /tmp someone else may have made the folder first.
    return IsPrivateFolder(folder) ? folder : std::string();
}

std::string GetVideosFolder()
{
    const std::string home = HomeFolder();
    std::ifstream dirs(XdgBase("XDG_CONFIG_HOME", ".config/") + "user-dirs.dirs");
    std::string line;
    while (std::getline(dirs, line)) {
        // The key includes the opening quote, so what follows it up to the last quote is the
        // value. The first line with this key decides; if its value cannot be used, the loop ends
        // and the default applies.
        const std::string key = "XDG_VIDEOS_DIR=\"";
        if (line.compare(0, key.size(), key) != 0)
            continue;
        std::string value = line.substr(key.size());
        const size_t quote = value.rfind('"');
        if (quote == std::string::npos)
            break;
        value.erase(quote);
        // "$HOME/Films" with the home folder "/home/u/" becomes "/home/u" + "/Films".
        if (value.compare(0, 5, "$HOME") == 0)
            value = StripSlash(home) + value.substr(5);
        // In user-dirs.dirs a folder set to the home folder itself means that it is switched off,
        // so that value falls through to the default.
        if (!value.empty() && value[0] == '/' && StripSlash(value) != StripSlash(home))
            return EnsureSlash(value);
        break;
    }
    return home + "Videos/";
}

int EnsureWritableFolder(const std::string& fallbackRoot, const std::string& name, std::string& path)
{
    if (!path.empty()) {
        CreateFolderTree(path);
        // Creating and removing a real file proves the folder writable, which mode bits alone
        // would not on a read-only mount. A path that passes is left exactly as given; only the
        // fallback rewrites it, with a final slash.
        const std::string probe = EnsureSlash(path) + "~tm_p~";
        const int fd = open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            close(fd);
            return unlink(probe.c_str()) == 0 ? 1 : 0;
        }
    }
    path = EnsureSlash(JoinPath(fallbackRoot, name));
    return CreateFolderTree(path);
}

// Works from the deepest level up: each missing level first asks for its parent, then makes
// itself. The parent's result is not needed, since mkdir fails without it. An existing folder,
// also one reached through a link, ends the recursion with 1; an empty path, or a bare name that
// is not yet a folder, gives 0.
int CreateFolderTree(const std::string& path)
{
    const std::string folder = StripSlash(path);
    if (folder.empty())
        return 0;
    if (IsFolder(folder))
        return 1;
    const size_t slash = folder.rfind('/');
    if (slash == std::string::npos)
        return 0;
    if (slash > 0)
        CreateFolderTree(folder.substr(0, slash));
    if (mkdir(folder.c_str(), 0777) == 0)
        return 1;
    // Another thread or process may have made the folder since the test above, which is as good,
    // unless the name is taken by something other than a folder. errno is read before IsFolder can
    // change it.
    return errno == EEXIST && IsFolder(folder) ? 1 : 0;
}

int DeleteFolderTree(const std::string& path)
{
    // A trailing slash would make open follow a link despite O_NOFOLLOW, so it is taken off first.
    const std::string folder = StripSlash(path);
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || !DeleteEntriesAt(fd))
        return 0;
    // rmdir takes only an empty folder, so one that still holds entries beginning with '.' stays.
    // The result 1 tells that the folder could be opened and listed.
    rmdir(folder.c_str());
    return 1;
}

int CopyFolderTree(const std::string& destination, const std::string& source)
{
    struct stat st {};
    if (lstat(StripSlash(source).c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return 0;
    std::vector<DirEntry> entries;
    // Listed before the destination is created: a source that cannot be read leaves no empty
    // folder behind, and a new destination inside the source is not copied into itself.
    if (!ListDirectory(source, entries))
        return 0;
    CreateFolderTree(destination);
    for (const DirEntry& entry : entries) {
        if (entry.isLink)
            continue;    // a link may lead anywhere, even back up the tree
        const std::string from = JoinPath(source, entry.name);
        const std::string to = JoinPath(destination, entry.name);
        if (entry.isFolder)
            CopyFolderTree(to, from);
        else
            CopyFile(from, to);
    }
    return 1;
}

int FileExists(const std::string& path)
{
    struct stat st {};
    // Anything stat can reach counts, folders included; a link whose target is gone does not.
    return stat(path.c_str(), &st) == 0 ? 1 : 0;
}

int IsFolder(const std::string& path)
{
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
}

int CreateEmptyFile(const std::string& path)
{
    // An existing file is emptied, not refused.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    close(fd);
    return 1;
}

namespace {

// Makes an entry under a name from pattern (its last six characters "XXXXXX"
// replaced by random letters) with make(name), trying new letters while the
// name is taken; the name goes back into pattern. make's result, -1 (errno
// set) when none could be made.
template <typename Make>
int MakeUniqueName(std::string& pattern, Make make)
{
    static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr size_t kSuffix = 6;
    // The letters overwrite the pattern in place, so a string used once no longer ends in
    // "XXXXXX"; callers must set it afresh before using it again.
    if (pattern.size() < kSuffix || pattern.compare(pattern.size() - kSuffix, kSuffix, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned char random[kSuffix];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            return -1;
        // The -1 leaves out the string's closing null, so 62 letters remain: a random byte of 200
        // gives 200 % 62 = 14, the letter 'O'.
        for (size_t i = 0; i < kSuffix; ++i)
            pattern[pattern.size() - kSuffix + i] = kLetters[random[i] % (sizeof kLetters - 1)];
        // Only a taken name is worth another try; an error such as a missing folder would come
        // back with any letters. After the last attempt errno still says EEXIST.
        const int result = make(pattern.c_str());
        if (result >= 0 || errno != EEXIST)
            return result;
    }
    return -1;
}

}  // namespace

int CreateUniqueFile(std::string& pattern, unsigned mode)
{
    return MakeUniqueName(pattern, [mode](const char* name) {
        // O_EXCL makes the test for the name and the creation one step, so two callers can never
        // get the same file.
        return open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    });
}

int CreateUniqueFolderAt(int folderFd, std::string& pattern, unsigned mode)
{
    return MakeUniqueName(pattern, [folderFd, mode](const char* name) { return mkdirat(folderFd, name, mode); });
}

int CreateFileOfLength(const std::string& path, int64_t length)
{
    if (length < 0)
        return 0;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return 0;
    // O_TRUNC has dropped any old contents, so the whole length reads as zeros. Where ftruncate
    // fails, the file stays behind.
    const int ok = ftruncate(fd, static_cast<off_t>(length)) == 0 ? 1 : 0;
    close(fd);
    return ok;
}

int64_t GetFileSize64(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return -1;
    return static_cast<int64_t>(st.st_size);
}

int GetExeFileVersion(std::string& out)
{
    out = TRAMVUE_VERSION;
    return 1;
}

int GetFileWriteTime(const std::string& path, SYSTEMTIME& out)
{
    std::string target = path;
    const std::string name = FileNameOf(path);
    // Wildcards count only in the last part of the path. The listing is sorted by name, so the
    // first match is the lowest name in byte order, not the newest file.
    if (HasWildcard(name)) {
        std::vector<DirEntry> entries;
        if (!ListDirectory(FolderOf(path), entries))
            return 0;
        target.clear();
        for (const DirEntry& entry : entries) {
            if (MatchPattern(entry.name.c_str(), name.c_str())) {
                target = FolderOf(path) + entry.name;
                break;
            }
        }
        if (target.empty())
            return 0;
    }
    struct stat st {};
    if (stat(target.c_str(), &st) != 0)
        return 0;
    struct tm tm {};
    localtime_r(&st.st_mtim.tv_sec, &tm);
    // struct tm counts years from 1900 and months from 0, SYSTEMTIME from year 0 and month 1.
    out.wYear = static_cast<uint16_t>(tm.tm_year + 1900);
    out.wMonth = static_cast<uint16_t>(tm.tm_mon + 1);
    out.wDayOfWeek = static_cast<uint16_t>(tm.tm_wday);
    out.wDay = static_cast<uint16_t>(tm.tm_mday);
    out.wHour = static_cast<uint16_t>(tm.tm_hour);
    out.wMinute = static_cast<uint16_t>(tm.tm_min);
    out.wSecond = static_cast<uint16_t>(tm.tm_sec);
    // Cut, not rounded: 987654321 ns gives 987 ms.
    out.wMilliseconds = static_cast<uint16_t>(st.st_mtim.tv_nsec / 1000000);
    return 1;
}

std::string JoinPath(const std::string& folder, const std::string& name)
{
    // An empty folder gives the name unchanged, leading slashes included; otherwise "/a/" and
    // "//b" give "/a/b".
    if (folder.empty())
        return name;
    size_t start = 0;
    while (start < name.size() && name[start] == '/')
        ++start;
    return EnsureSlash(folder) + name.substr(start);
}

std::string FileNameOf(const std::string& path)
{
    // A path that ends with '/' has an empty name. FolderOf and FileNameOf cut at the same place,
    // so their results joined give the path back.
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

namespace {

// Letters compared without their case, as a card's file system does: ASCII
// only (a name's UTF-8 bytes stand as they are), without the locale's call
// for every character of every name of a card.
inline unsigned char FoldCase(char c)
{
    // Where char is signed, bytes above 127 would be negative; as unsigned they lie beyond 'Z' and
    // pass through unchanged.
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? static_cast<unsigned char>(u + ('a' - 'A')) : u;
}

}  // namespace

// Walks both texts once and goes back only to the latest '*'. For "aab" against "*ab" the star
// first takes nothing, 'a' matches, then 'a' meets 'b' and fails; the star takes one letter, and
// "ab" matches to the end. Earlier stars need no second try, because their shortest match leaves
// the most text for the rest. Null for either argument is no match.
bool MatchPattern(const char* name, const char* pattern)
{
    if (!name || !pattern)
        return false;
    const char* starPattern = nullptr;
    const char* starName = nullptr;
    while (*name) {
        if (*pattern == '*') {
            starPattern = ++pattern;
            starName = name;
        } else if (*pattern == '?' || FoldCase(*pattern) == FoldCase(*name)) {
            ++pattern;
            ++name;
        } else if (starPattern) {
            pattern = starPattern;
            name = ++starName;
        } else {
            return false;
        }
    }
    // Stars left over match nothing, so "a*" takes "a"; any other rest of the pattern means the
    // name was too short.
    while (*pattern == '*')
        ++pattern;
    return *pattern == '\0';
}

bool ListDirectory(const std::string& folder, std::vector<DirEntry>& out)
{
    // FolderOf gives an empty string for a bare name, which therefore means the current folder
    // here.
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    // Gathered apart from out, so that entries the caller already holds keep their place and only
    // the new ones are sorted. When the folder cannot be opened, out is unchanged.
    std::vector<DirEntry> entries;
    while (const dirent* entry = readdir(dir)) {
        if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0)
            continue;
        DirEntry item;
        item.name = entry->d_name;
        // The listing names the kind on most file systems; ask only where it does not
        // (a folder of a hundred thousand recordings would cost as many calls).
        struct stat st {};
        if (entry->d_type != DT_UNKNOWN) {
            item.isLink = entry->d_type == DT_LNK;
            item.isFolder = entry->d_type == DT_DIR;
            item.isFile = entry->d_type == DT_REG;
        } else if (fstatat(dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            item.isLink = S_ISLNK(st.st_mode);
            item.isFolder = S_ISDIR(st.st_mode);
            item.isFile = S_ISREG(st.st_mode);
        }
        // An entry whose kind could not be found out is listed too, with all three flags false.
        entries.push_back(std::move(item));
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    out.insert(out.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    return true;
}

void ListFolderFiles(const std::string& folder, std::vector<FolderFileEntry>& list, int64_t& total,
                     const char* pattern)
{
    total = 0;
    std::vector<DirEntry> entries;
    if (!ListDirectory(folder, entries))
        return;
    for (const DirEntry& entry : entries) {
        if (entry.isFolder || entry.isLink || !MatchPattern(entry.name.c_str(), pattern ? pattern : "*"))
            continue;
        FolderFileEntry file;
        file.path = JoinPath(folder, entry.name);
        struct stat st {};
        // A file deleted since the listing is skipped.
        if (lstat(file.path.c_str(), &st) != 0)
            continue;
        ToDosDateTime(st.st_mtim.tv_sec, file.dosDate, file.dosTime);
        // The size comes from the opened file, so one that may not be read counts 0 here and in
        // the total.
        const int fd = open(file.path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            struct stat opened {};
            if (fstat(fd, &opened) == 0)
                file.size = static_cast<int64_t>(opened.st_size);
            close(fd);
        }
        total += file.size;
        list.push_back(std::move(file));
    }
    // Sorted once, not each file put in its place: a log folder of thousands
    // of files (one a module a run) cost a million comparisons at each log's
    // start. Equal stamps keep the listing order.
    std::stable_sort(list.begin(), list.end(), [](const FolderFileEntry& a, const FolderFileEntry& b) {
        // The packed fields run from the largest unit down to the smallest, so comparing them as
        // numbers compares them in time. The sort covers the whole list, including what the caller
        // passed in, while total counts only this folder's files.
        return a.dosDate < b.dosDate || (a.dosDate == b.dosDate && a.dosTime < b.dosTime);
    });
}

void LimitFolderSize(const std::string& folder, int maxMiB, const char* pattern)
{
    // Widened before the product, since 2048 MiB would already overflow an int.
    const int64_t limit = static_cast<int64_t>(maxMiB) * 1048576;
    std::vector<FolderFileEntry> list;
    int64_t total = 0;
    ListFolderFiles(folder, list, total, pattern);
    for (const FolderFileEntry& file : list) {
        // The list runs from old to new. With files of 3, 4 and 5 MiB and a limit of 8, the total
        // 12 falls to 9 and then to 5, and the newest stays. A total equal to the limit still
        // costs a file, so a limit of 0 tries them all.
        if (total < limit)
            return;
        // A file that cannot be deleted still counts, so the next newer one is tried in its place.
        if (unlink(file.path.c_str()) == 0)
            total -= file.size;
    }
}
