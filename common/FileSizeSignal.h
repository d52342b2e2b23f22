// A write past the process's file-size limit (ulimit -f, RLIMIT_FSIZE) raises
// SIGXFSZ, whose default action ends the whole process. While a
// CFileSizeSignalBlock lives, such a write on the calling thread fails with
// EFBIG instead, as a write onto a full disk fails with ENOSPC, and the signal
// it raised is taken back before the thread's signal mask is restored. Only
// the calling thread is affected; the process's disposition stays as it was.
#pragma once
#include <csignal>

class CFileSizeSignalBlock {
public:
    CFileSizeSignalBlock();
    ~CFileSizeSignalBlock();
    CFileSizeSignalBlock(const CFileSizeSignalBlock&) = delete;
    CFileSizeSignalBlock& operator=(const CFileSizeSignalBlock&) = delete;

private:
    sigset_t previous_{};
    bool wasBlocked_ = false;
};
