// The private temporary folders of copies of the program: a start clears the
// folder a killed copy left, and nothing that is not provably such a folder.
// Copies are child processes of the test, in a temporary folder of its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <string>
#include "PathUtil.h"
#include "UITool.h"

namespace {

// A copy of the program that has made its private folder; killed at the end.
class Copy {
public:
    Copy()
    {
        int ends[2];
        if (pipe(ends) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ends[0]);
            const std::string folder = GetPrivateTempFolder().toStdString() + "\n";
            if (write(ends[1], folder.data(), folder.size()) < 0)
                _exit(1);
            close(ends[1]);
            for (;;)
                pause();
        }
        close(ends[1]);
        char buffer[512];
        ssize_t n = 0;
        while (pid_ > 0 && (n = read(ends[0], buffer, sizeof buffer)) > 0) {
            folder_.append(buffer, size_t(n));
            if (folder_.back() == '\n')
                break;
        }
        close(ends[0]);
        if (!folder_.empty())
            folder_.pop_back();
    }
    ~Copy() { Kill(); }
    void Kill()
    {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    const std::string& Folder() const { return folder_; }

private:
    pid_t pid_ = -1;
    std::string folder_;
};

bool Exists(const std::string& path)
{
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// A folder as a killed copy leaves it: private, marked, unlocked.
std::string LeftFolder(const std::string& path, unsigned mode = 0700)
{
    mkdir(path.c_str(), mode);
    chmod(path.c_str(), mode);
    std::ofstream(path + "/owner") << "1\n";
    std::ofstream(path + "/preview0001.tmp.bmp") << "BM";
    return path;
}

TEST(TempFolderTest, StartClearsTheFoldersOfKilledCopiesOnly)
{
    char pattern[] = "/tmp/tramvue-tempfolders-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string root = std::string(pattern) + "/";
    setenv("TMPDIR", root.c_str(), 1);

    Copy killed, running;
    ASSERT_FALSE(killed.Folder().empty());
    ASSERT_FALSE(running.Folder().empty());
    ASSERT_EQ(killed.Folder().rfind(root + "tramvue-", 0), 0u) << killed.Folder();
    std::ofstream(killed.Folder() + "preview0001.tmp.bmp") << "BM";
    killed.Kill();
    ASSERT_TRUE(Exists(killed.Folder()));

    // What is not provably the folder of a copy that ended stays.
    const std::string unmarked = root + "tramvue-Ab12Cd";       // an older version's, or one being made
    mkdir(unmarked.c_str(), 0700);
    const std::string open = LeftFolder(root + "tramvue-Op3nMd", 0755);
    const std::string target = LeftFolder(root + "elsewhere");
    ASSERT_EQ(symlink(target.c_str(), (root + "tramvue-L1nk00").c_str()), 0);
    const std::string otherName = LeftFolder(root + "tramvue-shell-x1");
    std::ofstream(root + "tramvue-F1le00") << "a file";
    const std::string left = LeftFolder(root + "tramvue-Left01");
    std::string foreign;
    if (geteuid() == 0) {
        foreign = LeftFolder(root + "tramvue-Other1");
        ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    }

    EXPECT_EQ(ClearStaleTempFolders(), 2);
    EXPECT_FALSE(Exists(killed.Folder()));
    EXPECT_FALSE(Exists(left));
    EXPECT_TRUE(Exists(running.Folder() + "owner"));
    for (const std::string& kept : {unmarked, open, target + "/owner", root + "tramvue-L1nk00", otherName,
                                    root + "tramvue-F1le00"})
        EXPECT_TRUE(Exists(kept)) << kept;
    if (!foreign.empty()) {
        EXPECT_TRUE(Exists(foreign + "/owner"));
    }

    // This process's own folder stays, and a second start finds nothing more.
    const std::string own = GetPrivateTempFolder().toStdString();
    EXPECT_EQ(ClearStaleTempFolders(), 0);
    EXPECT_TRUE(Exists(own + "owner"));
    running.Kill();
    EXPECT_EQ(ClearStaleTempFolders(), 1);
    EXPECT_FALSE(Exists(running.Folder()));
    DeleteFolderTree(root);
}

}  // namespace
