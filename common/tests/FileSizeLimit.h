// A full disk for one test, without a mount: while it lives, the process may
// not make any file longer than the limit (RLIMIT_FSIZE), so a write past it
// fails with EFBIG as one onto a full disk fails with ENOSPC. SIGXFSZ, which
// would end the process, is ignored meanwhile. The limit is the process's,
// so other threads' writes fail as well while it holds.
#pragma once
#include <csignal>
#include <sys/resource.h>

// Sets this process's soft file-size limit (RLIM_INFINITY lifts it again:
// the hard limit stays). Unlike FileSizeLimit, SIGXFSZ keeps its action: in a
// process of its own, a write past the limit that its writer does not guard
// ends the process, as in a program that runs the writer.
inline bool SetFileSizeSoftLimit(rlim_t bytes)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_FSIZE, &limit) != 0)
        return false;
    limit.rlim_cur = bytes;
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &before_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = before_;
        limit.rlim_cur = bytes;
        ok_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &before_);
        std::signal(SIGXFSZ, previous_);
    }
    bool IsSet() const { return ok_; }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
    void (*previous_)(int) = SIG_DFL;
    bool ok_ = false;
};
