// A write past the file-size limit ends the process unless the writing thread
// holds a CFileSizeSignalBlock: then it fails with EFBIG, the thread goes on,
// and no SIGXFSZ is left pending to strike later.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <optional>
#include <csignal>
#include <string>
#include <vector>
#include "FileSizeSignal.h"
#include "TempFolder.h"

namespace {

// Runs the over-limit write in a forked child, so that neither the lowered limit nor a fatal
// signal reaches the test process. The child reports through one of these exit codes, and the
// parent reads the raw wait status to tell an exit from a death by signal. A separate test checks
// the signal mask within its own thread.
enum ChildEnd { kFailedWithEfbig = 10, kWroteAll = 11, kOtherError = 12, kSignalLeftPending = 13 };

// Writes 4,000 bytes under a 1,000-byte limit in a child; its wait status.
int WriteInChild(const std::string& path, bool block)
{
    const pid_t child = fork();
    if (child == 0) {
        // A child inherits ignored signals across fork; with SIGXFSZ ignored, the unguarded write
        // would not end it.
        signal(SIGXFSZ, SIG_DFL);
        rlimit limit{1000, 1000};
        setrlimit(RLIMIT_FSIZE, &limit);
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char> bytes(4000, 'x');
        int end = kWroteAll;
        {
            std::optional<CFileSizeSignalBlock> guard;
            if (block)
                guard.emplace();
            size_t done = 0;
            // The first write stops at the limit and returns 1000; the second asks for the other
            // 3000 at offset 1000, gets -1 and raises SIGXFSZ.
            while (done < bytes.size()) {
                const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
                if (n < 0) {
                    end = errno == EFBIG ? kFailedWithEfbig : kOtherError;
                    break;
                }
                done += size_t(n);
            }
        }
        // Asked only once the guard is gone, so this sees what its destructor leaves behind.
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGXFSZ) == 1)
            end = kSignalLeftPending;
        // _exit skips the exit handlers and stdio buffers copied from the parent.
        _exit(end);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST(FileSizeSignal, AWritePastTheLimitFailsWithEfbigInsteadOfEndingTheProcess)
{
    TempFolder folder;
    const int unguarded = WriteInChild(folder / "plain", false);
    ASSERT_TRUE(WIFSIGNALED(unguarded)) << "the premise: without the guard SIGXFSZ ends the process";
    EXPECT_EQ(WTERMSIG(unguarded), SIGXFSZ);

    const int guarded = WriteInChild(folder / "guarded", true);
    ASSERT_TRUE(WIFEXITED(guarded)) << "signal " << (WIFSIGNALED(guarded) ? WTERMSIG(guarded) : 0);
    EXPECT_EQ(WEXITSTATUS(guarded), kFailedWithEfbig);
}

TEST(FileSizeSignal, TheThreadsMaskIsRestored)
{
    sigset_t before;
    // A null new set changes nothing: the call only reads the mask.
    pthread_sigmask(SIG_SETMASK, nullptr, &before);
    ASSERT_EQ(sigismember(&before, SIGXFSZ), 0);
    {
        CFileSizeSignalBlock guard;
        sigset_t during;
        pthread_sigmask(SIG_SETMASK, nullptr, &during);
        EXPECT_EQ(sigismember(&during, SIGXFSZ), 1);
        {
            CFileSizeSignalBlock nested;
        }
        pthread_sigmask(SIG_SETMASK, nullptr, &during);
        EXPECT_EQ(sigismember(&during, SIGXFSZ), 1) << "an inner guard leaves the outer one's block";
    }
    sigset_t after;
    pthread_sigmask(SIG_SETMASK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGXFSZ), 0);
}

}  // namespace
