// Opening files that come from outside (recordings, device logs) without ever
// waiting on them: a FIFO, a device or a folder that carries a recording's
// name is refused at once, and the open itself cannot block on one. And
// writing the user's files only at the name given, never through a link
// someone put there.
#pragma once
#include <cstddef>
#include <cstdio>
#include <string>

// A descriptor (close-on-exec) of the regular file at path, opened with
// flags (O_RDONLY, O_RDWR ...); -1 with errno set when it does not open or
// is not a regular file.
int OpenRegularFile(const char* path, int flags);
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
// Writes data as a new file beside path (mode less the umask), flushed to the
// disk, then renamed over the name: the name holds the old file or all of the
// new one, never a part of it, and a write the disk cannot take leaves nothing
// behind. A link at the name is replaced, never written through. 0, or the
// errno of the step that failed.
int ReplaceFileWhole(const std::string& path, const void* data, size_t size, unsigned mode);
