/*
 * Captures what a child process prints and how it ends. Both launchers make one pipe each for
 * output and error, start the child on the write ends, close their own copies of those and hand
 * the read ends to Collect. Collect drains the pipes, reaps the child and fills the ChildResult,
 * from which Fault words the outcome.
 */
#include "ChildRun.h"
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstring>

extern char** environ;

namespace {

// Reads both pipes until they close or the limit passes, then reaps the child.
void Collect(pid_t pid, int outFd, int errFd, double limitSeconds, ChildResult& r)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(limitSeconds);
    pollfd fds[2] = {{outFd, POLLIN, 0}, {errFd, POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    int open = 2;
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                std::chrono::steady_clock::now());
        // Truncated to whole milliseconds, so a remainder of 0.9 ms counts as 0 and ends the wait.
        if (left.count() <= 0) {
            // Set before reaping, so that the SIGKILL sent here is not recorded as a crash signal
            // below.
            r.timedOut = true;
            kill(pid, SIGKILL);
            break;
        }
        if (poll(fds, 2, int(left.count())) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char chunk[65536];
            const ssize_t n = read(fds[i].fd, chunk, sizeof(chunk));
            if (n > 0) {
                sinks[i]->append(chunk, size_t(n));
            } else {
                // poll skips a negative descriptor and clears its revents, so a closed pipe no
                // longer wakes the loop while the other is still drained.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    close(outFd);
    close(errFd);
    int status = 0;
    if (waitpid(pid, &status, 0) == pid) {
        if (WIFEXITED(status))
            r.exitStatus = WEXITSTATUS(status);
        else if (WIFSIGNALED(status) && !r.timedOut)
            r.signal = WTERMSIG(status);
    }
}

}  // namespace

bool ChildResult::Crashed() const
{
    return signal != 0 || err.find("Sanitizer") != std::string::npos || err.find("runtime error:") != std::string::npos;
}

std::string ChildResult::Fault() const
{
    if (!started)
        return "did not start";
    if (timedOut)
        return "did not end within its time limit";
    if (signal != 0)
        return std::string("crashed with signal ") + strsignal(signal);
    if (Crashed())
        return "the sanitizer reported a fault (exit status " + std::to_string(exitStatus) + ")";
    return "";
}

ChildResult RunProgramWithLimit(const std::vector<std::string>& args, double limitSeconds)
{
    ChildResult r;
    int out[2], err[2];
    if (args.empty() || pipe(out) != 0)
        return r;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The actions run in the order added: the closes must follow both dup2 calls, which need the
    // write ends open.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    for (int fd : {out[0], out[1], err[0], err[1]})
        posix_spawn_file_actions_addclose(&actions, fd);
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    r.started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    // While the parent holds a write end, read never reports the end of the pipe, and Collect
    // would run to its limit.
    close(out[1]);
    close(err[1]);
    if (!r.started) {
        close(out[0]);
        close(err[0]);
        return r;
    }
    Collect(pid, out[0], err[0], limitSeconds, r);
    return r;
}

ChildResult RunForkedWithLimit(const std::function<int()>& body, double limitSeconds)
{
    ChildResult r;
    int out[2], err[2];
    if (pipe(out) != 0)
        return r;
    if (pipe(err) != 0) {
        close(out[0]);
        close(out[1]);
        return r;
    }
    // Text still buffered here would be copied into the child and flushed a second time, into the
    // captured output.
    fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        for (int fd : {out[0], out[1], err[0], err[1]})
            close(fd);
        const int status = body();
        fflush(nullptr);
        // _exit skips the exit handlers inherited from the parent and flushes no stdio, hence the
        // fflush before it. Only the low 8 bits of status arrive: -1 is read as 255, 256 as 0.
        _exit(status);
    }
    close(out[1]);
    close(err[1]);
    r.started = pid > 0;
    if (!r.started) {
        close(out[0]);
        close(err[0]);
        return r;
    }
    Collect(pid, out[0], err[0], limitSeconds, r);
    return r;
}
