// Process and system functions: trace lines, a second running copy of the
// program, the per-user unique lock, starting processes without a shell, the
// running time of a process and the bytes it has read, GUID texts and
// hexadecimal digits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include "SystemTime.h"

// Formats at most 511 characters and hands them to the trace sink: a
// library's log file once the library has named its logger. Without a sink
// the line and a line feed go to stderr in debug builds only: the release
// program writes nothing on the terminal.
void TraceOutput(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Where this deliverable's trace lines go (null: nowhere but a debug build's stderr).
using TraceSink = void (*)(const char* text);
void SetTraceSink(TraceSink sink);
// Writes "[YYYY-MM-DD hh:mm:ss.mmm] ", the formatted text (at most 511
// characters) and "\r\n" to stdout.
void ConsoleTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 1 when at least two running processes run the program's own executable file
// name (compared without regard to case), or when /proc cannot be read.
int IsOtherInstanceRunning();
// How many running processes have the executable file name name (compared
// without regard to case); -1 when /proc cannot be read.
int CountProcessesByName(const char* name);
// 1 when IsOtherInstanceRunning answers 1 twice, one second apart.
int DetectOtherInstance();

// A lock only one process of the user can hold: the file <name>.lock in
// GetRuntimeFolder(), mode 0600, held with flock. Returns the lock's handle
// (>= 0), or -1 when another holder exists, the name is not a plain file name
// or anything fails. The lock lasts until CloseUniqueMutex or the process end.
int CreateUniqueMutex(const char* name);
void CloseUniqueMutex(int handle);

// 1 and the id of the first running process whose executable file name equals
// name without regard to case; 0 when there is none.
int FindProcessByName(const char* name, uint32_t& processId);
// Starts application (or arguments[0] when application is null) with the
// given argument vector (arguments[0] is the program's name), through
// posix_spawn and without a shell. 1 when it started. The child is reaped in
// the background unless processId is given, which then falls to the caller.
int LaunchProcess(const char* application, const std::vector<std::string>& arguments,
                  int* processId = nullptr);
// Starts a new copy of the program without arguments. 1 when it started.
int RestartSelf();
// Full path of the process's executable. 1 when the process exists (the
// output stays unchanged when its path cannot be read), 0 otherwise.
int GetProcessPath(uint32_t processId, std::string& out);
// The bytes this process's reads have returned so far, as the kernel counts
// them (rchar); -1 when /proc cannot tell. The search bench and the tests of
// what a search reads set it beside their own figures.
int64_t BytesReadSoFar();
// Writes the time since the process started into out's wDay (whole days),
// wHour, wMinute and wSecond, leaving the other fields. 1 on success.
int GetProcessUptime(uint32_t processId, SYSTEMTIME& out);
// Splits whole seconds as GetProcessUptime does.
void SecondsToUptime(int64_t seconds, SYSTEMTIME& out);

// The two 32-bit halves joined into one 64-bit count.
uint64_t FileTimeToInt64(uint32_t lowPart, uint32_t highPart);
// A new random GUID as 32 upper-case hexadecimal digits without separators.
int MakeGuidText(std::string& out);
// 0-9 for '0'-'9', 10-15 for 'A'-'F', 0 for anything else (lower case too).
int HexDigitValue(char ch);
// HexDigitValue of text[0] * 16 + of text[1]; text holds at least two bytes.
uint8_t HexByteValue(const char* text);
