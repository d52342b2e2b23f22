// Opening files that come from outside (recordings, device logs) without ever
// waiting on them: a FIFO, a device or a folder that carries a recording's
// name is refused at once, and the open itself cannot block on one. And
// writing the user's files only at the name given, never through a link
// someone put there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <sys/stat.h>

// A descriptor (close-on-exec) of the regular file at path, opened with
// flags (O_RDONLY, O_RDWR ...); -1 with errno set when it does not open or
// is not a regular file. size (when given) receives the file's size then,
// holes (when given) whether the file is sparse (CFileBlocks::Attach). A
// descriptor only read keeps O_NONBLOCK, which a regular file's reads ignore.
int OpenRegularFile(const char* path, int flags, int64_t* size = nullptr, bool* holes = nullptr);
// Whether the file of st holds fewer bytes on the disk than its size says: a
// sparse file, whose holes the searches pass over unread.
inline bool HasHoles(const struct stat& st)
{
    return int64_t(st.st_blocks) * 512 < int64_t(st.st_size);
}
// The regular file at path as a stream for binary reading; null when
// OpenRegularFile refuses it.
FILE* OpenRegularFileForReading(const char* path);

// A descriptor (close-on-exec) of the regular file at path opened for writing
// (flags: O_WRONLY or O_RDWR, and O_TRUNC to empty it), created with mode
// 0666 less the umask when the name is free. A symbolic link at the name,
// dangling or not, is refused (ELOOP), as is a FIFO, device or folder: what
// is written lands at that name and nowhere else. -1 with errno set.
int OpenRegularFileForWriting(const char* path, int flags);
// Writes all size bytes at the descriptor's position. False with errno set
// (ENOSPC for a write that takes nothing).
bool WriteAll(int fd, const void* data, size_t size);
// A new file that takes the place of the file at a path once it is whole.
// It is made inside a folder of its own beside the path (mode 0700), where
// nobody else can put a link in its place or reach it, and is written through
// its descriptor (or ReachableName); Commit moves it over the name from there.
// The name then holds the old file or all of the new one, never a link someone
// planted while it was written; a link at the name is replaced, never written
// through. Dropped uncommitted, the file and its folder go.
class CStagedFile {
public:
    CStagedFile() = default;
    ~CStagedFile();
    CStagedFile(const CStagedFile&) = delete;
    CStagedFile& operator=(const CStagedFile&) = delete;

    // Makes the file for path, open for reading and writing, with mode less
    // the umask. 0, or the errno of the step that failed.
    int Begin(const std::string& path, unsigned mode);
    int Descriptor() const { return fd_; }
    // The file under a name that leads to it and nowhere else, whatever
    // anyone puts in a folder meanwhile (/proc/self/fd/N): for a library that
    // opens files only by name. Empty before Begin.
    std::string ReachableName() const;
    // Flushes the file to the disk, gives it the mode of the regular file it
    // replaces (never more than the mode Begin was given), and moves it over
    // the name. 0, or the errno of the step that failed; the name then holds
    // what it held before.
    int Commit();

private:
    int Make(const std::string& path, unsigned mode);
    void Discard();

    int folderFd_ = -1;      // the folder of the path
    int stageFd_ = -1;       // the file's own folder in it
    int fd_ = -1;            // the file
    std::string name_;       // the path's last component
    std::string stageName_;  // the name of the file's folder
    unsigned mode_ = 0;
    bool ownStage_ = false;  // the file's folder proved to be the one made for it
    bool committed_ = false;
};

// Writes data as a new file (mode less the umask; a replaced regular file's
// mode is kept, never more than mode) through a CStagedFile: flushed to the
// disk, then moved over the name. A write the disk cannot take leaves the old
// file and nothing else. 0, or the errno of the step that failed.
int ReplaceFileWhole(const std::string& path, const void* data, size_t size, unsigned mode);
