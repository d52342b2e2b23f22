#include "RegularFile.h"
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include "PathUtil.h"

namespace {

// The regular file behind fd, its status flags set back to flags less
// O_NONBLOCK where it is written; fd is closed and -1 given for any other
// kind of file. size and holes (when given) receive its size and whether it
// holds fewer bytes on the disk than its size says (a sparse file).
int KeepIfRegular(int fd, int flags, int64_t* size = nullptr, bool* holes = nullptr)
{
    if (fd < 0)
        return -1;
    struct stat st {};
    int error = 0;
    if (fstat(fd, &st) != 0)
        error = errno;
    else if (!S_ISREG(st.st_mode))
        error = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    // A regular file never makes a read or write wait. A file written has the
    // flag cleared all the same, so that the descriptor behaves as a plain
    // open's would; one only read keeps it (the system ignores it there), a
    // call less for each of the thousands of recordings a search opens.
    // (F_SETFL takes no access mode or creation flag from its argument.)
    if (error == 0 && (flags & O_ACCMODE) != O_RDONLY && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)
        error = errno;
    if (error != 0) {
        close(fd);
        errno = error;
        return -1;
    }
    if (size)
        *size = int64_t(st.st_size);
    if (holes)
        *holes = HasHoles(st);
    return fd;
}

}  // namespace

int OpenRegularFile(const char* path, int flags, int64_t* size, bool* holes)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that never comes.
    return KeepIfRegular(open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC), flags, size, holes);
}

FILE* OpenRegularFileForReading(const char* path)
{
    const int fd = OpenRegularFile(path, O_RDONLY);
    if (fd < 0)
        return nullptr;
    FILE* stream = fdopen(fd, "rb");
    if (!stream)
        close(fd);
    return stream;
}

int OpenRegularFileForWriting(const char* path, int flags)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    // O_TRUNC waits until the name is known to hold a regular file: a device
    // or FIFO refused here must not be touched.
    const bool truncate = (flags & O_TRUNC) != 0;
    flags &= ~O_TRUNC;
    const int fd = KeepIfRegular(open(path, flags | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666),
                                 flags);
    if (fd >= 0 && truncate && ftruncate(fd, 0) != 0) {
        const int error = errno;
        close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

bool WriteAll(int fd, const void* data, size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

CStagedFile::~CStagedFile()
{
    Discard();
}

int CStagedFile::Begin(const std::string& path, unsigned mode)
{
    if (folderFd_ >= 0)
        return EBUSY;
    ownStage_ = committed_ = false;
    const int error = Make(path, mode);
    if (error != 0)
        Discard();
    return error;
}

int CStagedFile::Make(const std::string& path, unsigned mode)
{
    const size_t slash = path.rfind('/');
    name_ = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name_.empty() || name_ == "." || name_ == "..")
        return EISDIR;
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    mode_ = mode;
    // Every later step starts from these descriptors, never from a name that
    // could lead somewhere else by then.
    folderFd_ = open(folderPath.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folderFd_ < 0)
        return errno;
    std::string stage = name_ + ".XXXXXX";
    if (CreateUniqueFolderAt(folderFd_, stage, 0700) != 0)
        return errno;
    stageName_ = stage;
    stageFd_ = openat(folderFd_, stageName_.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (stageFd_ < 0)
        return errno;
    // In a folder others may write, the new folder's name could have been
    // given to a folder of theirs before it was opened.
    struct stat folder {};
    if (fstat(stageFd_, &folder) != 0)
        return errno;
    if (!S_ISDIR(folder.st_mode))
        return ENOTDIR;
    ownStage_ = folder.st_uid == geteuid();
    fd_ = openat(stageFd_, name_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd_ < 0)
        return errno;
    if (ownStage_)
        return 0;
    // A disk without owners (FAT) shows one owner for every file: there the
    // folder is ours when the file just made in it shows the same owner.
    struct stat file {};
    if (fstat(fd_, &file) != 0)
        return errno;
    if (file.st_uid != folder.st_uid)
        return EPERM;
    ownStage_ = true;
    return 0;
}

std::string CStagedFile::ReachableName() const
{
    return fd_ >= 0 ? "/proc/self/fd/" + std::to_string(fd_) : std::string();
}

int CStagedFile::Commit()
{
    if (fd_ < 0)
        return EBADF;
    // A disk that fills only when the data leaves the cache says so here.
    int error = fsync(fd_) == 0 ? 0 : errno;
    struct stat old {};
    // Best effort: a disk without modes may refuse the change.
    if (error == 0 && fstatat(folderFd_, name_.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        (void)fchmod(fd_, old.st_mode & 07777 & mode_);
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0 && renameat(stageFd_, name_.c_str(), folderFd_, name_.c_str()) != 0)
        error = errno;
    committed_ = error == 0;
    Discard();
    return error;
}

void CStagedFile::Discard()
{
    if (fd_ >= 0)
        close(fd_);
    fd_ = -1;
    // What stands in a folder that is not ours is left alone.
    if (stageFd_ >= 0 && ownStage_) {
        if (!committed_)
            unlinkat(stageFd_, name_.c_str(), 0);
        // The folder goes only while its name still holds it.
        struct stat ours {}, named {};
        if (fstat(stageFd_, &ours) == 0 &&
            fstatat(folderFd_, stageName_.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 && ours.st_dev == named.st_dev &&
            ours.st_ino == named.st_ino)
            unlinkat(folderFd_, stageName_.c_str(), AT_REMOVEDIR);
    }
    if (stageFd_ >= 0)
        close(stageFd_);
    stageFd_ = -1;
    if (folderFd_ >= 0)
        close(folderFd_);
    folderFd_ = -1;
}

int ReplaceFileWhole(const std::string& path, const void* data, size_t size, unsigned mode)
{
    CStagedFile file;
    int error = file.Begin(path, mode);
    if (error == 0 && !WriteAll(file.Descriptor(), data, size))
        error = errno;
    return error != 0 ? error : file.Commit();
}
