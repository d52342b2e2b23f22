// Runs a piece of a test in a child process with a time limit, so that a
// call that would wait for ever (an open of a FIFO) fails the test instead of
// hanging it. The child may also run as an ordinary user, for whom a file of
// mode 000 cannot be read even where the test runs as root.
#pragma once
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <functional>
#include <optional>
#include <string>

// The user the child runs as when asked to drop root's rights.
constexpr uid_t kNobody = 65534;

// What body returned in the child, or nothing when the child did not end
// with it within limit (it is then killed).
inline std::optional<std::string> RunInChildWithin(std::chrono::milliseconds limit,
                                                   const std::function<std::string()>& body,
                                                   bool asOrdinaryUser = false)
{
    int fds[2];
    if (pipe(fds) != 0)
        return std::nullopt;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        close(fds[0]);
        if (asOrdinaryUser && geteuid() == 0 && (setgid(kNobody) != 0 || setuid(kNobody) != 0))
            _exit(2);
        const std::string out = body();
        for (size_t done = 0; done < out.size();) {
            const ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                _exit(3);
            done += size_t(n);
        }
        _exit(0);
    }
    close(fds[1]);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string out;
    bool ended = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, int(left.count())) <= 0)
            continue;
        char chunk[4096];
        const ssize_t n = read(fds[0], chunk, sizeof(chunk));
        if (n <= 0) {
            ended = true;
            break;
        }
        out.append(chunk, size_t(n));
    }
    close(fds[0]);
    if (!ended)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!ended || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}
