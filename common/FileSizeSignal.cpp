#include "FileSizeSignal.h"

#include <cerrno>
#include <ctime>
#include <pthread.h>

CFileSizeSignalBlock::CFileSizeSignalBlock()
{
    sigset_t xfsz;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &xfsz, &previous_);
    wasBlocked_ = sigismember(&previous_, SIGXFSZ) == 1;
}

CFileSizeSignalBlock::~CFileSizeSignalBlock()
{
    if (!wasBlocked_) {
        // The kernel sends SIGXFSZ to the thread whose write went past the
        // limit: take it back here, or unblocking would deliver it.
        sigset_t xfsz;
        sigemptyset(&xfsz);
        sigaddset(&xfsz, SIGXFSZ);
        const timespec now{0, 0};
        sigset_t pending;
        while (sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
            if (sigtimedwait(&xfsz, nullptr, &now) < 0 && errno != EINTR)
                break;
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}
