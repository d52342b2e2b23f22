// Runs one step of the damaged-cards test in a child process with a time
// limit, so that a crash or a hang of the step is seen and named rather than
// taking the test down: a program (posix_spawn) or a function (fork).
#pragma once
#include <functional>
#include <string>
#include <vector>

struct ChildResult {
    bool started = false;
    bool timedOut = false;      // killed at the limit
    int exitStatus = -1;        // when it exited
    int signal = 0;             // when a signal ended it
    std::string out, err;

    // A crash: a signal, or a sanitizer's report (which may end the child with a plain exit status).
    bool Crashed() const;
    // What went wrong, for a failure message ("" when the child ended normally).
    std::string Fault() const;
};

ChildResult RunProgramWithLimit(const std::vector<std::string>& args, double limitSeconds);

// body runs in a forked child with its standard output and error captured;
// its return value is the child's exit status.
ChildResult RunForkedWithLimit(const std::function<int()>& body, double limitSeconds);
