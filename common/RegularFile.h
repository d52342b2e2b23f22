// Opening files that come from outside (recordings, device logs) without ever
// waiting on them: a FIFO, a device or a folder that carries a recording's
// name is refused at once, and the open itself cannot block on one.
#pragma once
#include <cstdio>

// A descriptor (close-on-exec) of the regular file at path, opened with
// flags (O_RDONLY, O_RDWR ...); -1 with errno set when it does not open or
// is not a regular file.
int OpenRegularFile(const char* path, int flags);
// The regular file at path as a stream for binary reading; null when
// OpenRegularFile refuses it.
FILE* OpenRegularFileForReading(const char* path);
