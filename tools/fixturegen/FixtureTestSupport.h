// Helpers for the tests that use fixtures: a private temporary folder and
// running a tool with an argv array, its standard output captured.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "PathUtil.h"

extern char** environ;

class TempFolder {
public:
    TempFolder()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/tramvue-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()))
            path_ = std::string(buffer.data()) + "/";
    }
    ~TempFolder()
    {
        if (!path_.empty())
            DeleteFolderTree(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

struct ProgramResult {
    int status = -1;            // exit status, or -1 when it did not run or end normally
    std::string out;
};

// Runs program with args (argv[0] is the program), standard output captured.
inline ProgramResult RunProgram(const std::vector<std::string>& args)
{
    ProgramResult result;
    int fds[2];
    if (args.empty() || pipe(fds) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (spawned == 0) {
        char chunk[65536];
        ssize_t n;
        while ((n = read(fds[0], chunk, sizeof(chunk))) > 0)
            result.out.append(chunk, size_t(n));
    }
    close(fds[0]);
    int status = 0;
    if (spawned == 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    return result;
}

// This program run again with args, as a child of its own (a test that needs
// a process of its own: a file-size limit, a kill); status -1 when it did not
// end normally (a signal ended it).
inline ProgramResult RunThisProgram(std::vector<std::string> args)
{
    char self[4096];
    const ssize_t length = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (length <= 0)
        return {};
    args.insert(args.begin(), std::string(self, size_t(length)));
    return RunProgram(args);
}

// The lines of a text, without their line ends.
inline std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}
