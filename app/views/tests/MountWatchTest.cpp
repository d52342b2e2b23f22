// The mount-table watch against the real kernel: in a private mount
// namespace of its own, a child process mounts a volume and must hear of it
// through /proc/self/mounts. Skipped where namespaces are not allowed.
#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QTimer>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include "MountWatcher.h"

namespace {
constexpr int kSkip = 77;

int WatchInPrivateNamespace()
{
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return kSkip;
    // A scratch /mnt of our own, so that the card below is the only news.
    if (mount("tmpfs", "/mnt", "tmpfs", 0, "size=1m") != 0)
        return kSkip;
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
    if (WEXITSTATUS(status) == kSkip)
        GTEST_SKIP() << "no private mount namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: not watching, 3: no change heard, 4: volume not listed";
}
