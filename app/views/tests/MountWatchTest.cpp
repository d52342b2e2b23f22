// The mount-table watch against the real kernel: in a private mount
// namespace of its own, a child process mounts a volume and must hear of it
// through /proc/self/mounts. Skipped where namespaces are not allowed, saying
// what was then left untested and why.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTimer>
#include <sched.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "MountWatcher.h"

namespace {
constexpr int kSkip = 77;

// The child's step that a missing namespace stopped, on its standard error.
int CannotIsolate(const char* step)
{
    std::fprintf(stderr, "mount watch: %s failed: %s\n", step, std::strerror(errno));
    return kSkip;
}

int WatchInPrivateNamespace()
{
    if (unshare(CLONE_NEWNS) != 0)
        return CannotIsolate("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return CannotIsolate("making / private");
    // A scratch /mnt of our own, so that the card below is the only news.
    if (mount("tmpfs", "/mnt", "tmpfs", 0, "size=1m") != 0)
        return CannotIsolate("mounting a tmpfs on /mnt");
    int argc = 1;
    char name[] = "mount_watch_test";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    CProcMountSource source;
    if (!source.IsWatching())
        return 2;
    int changes = 0;
    QObject::connect(&source, &IMountSource::MountsChanged, [&] {
        ++changes;
        app.quit();
    });
    QTimer::singleShot(100, [] {
        mkdir("/mnt/card", 0700);
        mount("tmpfs", "/mnt/card", "tmpfs", 0, "size=1m");
    });
    QTimer::singleShot(10000, &app, &QCoreApplication::quit);
    app.exec();
    if (changes == 0)
        return 3;
    for (const QString& drive : source.GetDrives())
        if (drive == QLatin1String("/mnt/card"))
            return 0;
    return 4;
}
}

TEST(MountWatch, AMountIsSeenThroughTheMountTable)
{
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(WatchInPrivateNamespace());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == kSkip) {
        const char* untested =
            "NOT TESTED: that a card mounted while the program runs is heard through /proc/self/mounts "
            "(CProcMountSource: MountsChanged is sent and GetDrives lists the new volume); this needs a "
            "private mount namespace (CAP_SYS_ADMIN), which this machine does not give (the reason is above)";
        std::printf("%s\n", untested);
        GTEST_SKIP() << untested;
    }
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not watching, 3: no change heard, 4: volume not listed";
}
