// Paths, files and folders. Folders given and returned end with '/'.
// Nothing here follows a symbolic link when it walks or deletes a tree.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "SystemTime.h"

// The running program's file name without extension, its folder and the
// folder's parent. Found once from /proc/self/exe.
const std::string& GetExeName();
const std::string& GetModuleFolder();
const std::string& GetModuleParentFolder();
// Folder of the library that holds the given address (nullptr: the program).
std::string GetModuleFolderOf(const void* addressInModule);
// Program folder + the module's file name with its extension replaced by ".ini".
std::string GetModuleIniPath(const void* addressInModule);

// Read-only data (language/, Theme/, seed Player.ini, LOG.INI): the program
// folder when it holds language/ or LOG.INI, else ../../share/tramvue from a
// program installed in <prefix>/lib/tramvue.
const std::string& GetDataFolder();
// $XDG_CONFIG_HOME/tramvue/ and the like; created with mode 0700 on first use.
std::string GetAppDataFolder();       // config: Player.ini, users, saved passwords
std::string GetStateFolder();         // state: Log/
std::string GetCacheFolder();         // cache: map tiles
std::string GetRuntimeFolder();       // $XDG_RUNTIME_DIR/tramvue or /tmp/tramvue-<uid>
// The user's videos folder (XDG user dirs, else ~/Videos).
std::string GetVideosFolder();

// Makes path usable: creates it and proves it writable; when path is empty or
// not writable, falls back to fallbackRoot + name + '/', which is created.
int EnsureWritableFolder(const std::string& fallbackRoot, const std::string& name, std::string& path);
int CreateFolderTree(const std::string& path);
int DeleteFolderTree(const std::string& path);
int CopyFolderTree(const std::string& destination, const std::string& source);
int FileExists(const std::string& path);
int IsFolder(const std::string& path);
int CreateEmptyFile(const std::string& path);
int CreateFileOfLength(const std::string& path, int64_t length);
// A new file opened for writing under a name made from pattern, whose last six
// characters "XXXXXX" are replaced as mkstemp does; the name goes back into
// pattern. Unlike mkstemp's 0600 the file gets mode less the umask (and a
// folder's default ACL), as any new file would. The descriptor, or -1.
int CreateUniqueFile(std::string& pattern, unsigned mode);
// A new folder (mode less the umask) in the folder open at folderFd, named
// from pattern in the same way; the name (relative to that folder) goes back
// into pattern. 0, or -1 with errno set.
int CreateUniqueFolderAt(int folderFd, std::string& pattern, unsigned mode);
int64_t GetFileSize64(const std::string& path);    // -1 when it cannot be read
// The program's version text.
int GetExeFileVersion(std::string& out);
// Last-write time of path in local time; 0 when it does not exist.
int GetFileWriteTime(const std::string& path, SYSTEMTIME& out);

// Joins a folder and a name with exactly one '/'.
std::string JoinPath(const std::string& folder, const std::string& name);
// Text after the last '/', and before it (with the '/').
std::string FileNameOf(const std::string& path);
std::string FolderOf(const std::string& path);

// Case-insensitive wildcard match of a file name ('*' and '?').
bool MatchPattern(const char* name, const char* pattern);

// One entry of a folder listing. Symbolic links are reported as links and
// never taken for folders or files; FIFOs, sockets and devices are none of the three.
struct DirEntry {
    std::string name;
    bool isFolder = false;
    bool isLink = false;
    bool isFile = false;    // a regular file
};
// The folder's entries sorted by name (byte order), without "." and "..".
// false when the folder cannot be listed.
bool ListDirectory(const std::string& folder, std::vector<DirEntry>& out);

struct FolderFileEntry {
    std::string path;
    int64_t size = 0;       // 0 when the file cannot be opened
    uint16_t dosDate = 0;   // last-write date, MS-DOS format, local time
    uint16_t dosTime = 0;   // last-write time, MS-DOS format (2-second steps)
};
// Appends the folder's files matching pattern in ascending (date, time);
// equal stamps keep listing (name) order. Sets total to their sizes' sum.
void ListFolderFiles(const std::string& folder, std::vector<FolderFileEntry>& list, int64_t& total,
                     const char* pattern = "*");
// Deletes the oldest files matching pattern until their total is below maxMiB.
void LimitFolderSize(const std::string& folder, int maxMiB, const char* pattern = "*");
