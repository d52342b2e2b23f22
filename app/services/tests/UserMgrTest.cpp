// The user accounts: the built-in administrator's first login, hashing, the
// administrator's rights, name rules, the private accounts file, what a
// damaged file may never do, and two copies of the program changing it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include "IniFile.h"
#include "TestFolders.h"
#include "UserMgr.h"
#include "Watchdog.h"

namespace {

class UserMgrTest : public ::testing::Test {
protected:
    std::string File() const { return scratch_.Path() + "users"; }
    // The accounts admin (739152), driver (d1) and clerk (c1); the file's bytes.
    std::string MakeThreeAccounts()
    {
        CUserMgr users(File(), "739152");
        EXPECT_TRUE(users.Login("admin", "739152"));
        users.SetCurrentUser("admin");
        EXPECT_TRUE(users.AddUser("driver", "d1"));
        EXPECT_TRUE(users.AddUser("clerk", "c1"));
        return ReadTextFile(File());
    }
    ScratchFolder scratch_;
};

// The text after "name\t" on the line of that name.
std::string HashOf(const std::string& file, const std::string& name)
{
    const size_t at = file.find(name + "\t");
    if (at == std::string::npos)
        return {};
    const size_t start = at + name.size() + 1;
    return file.substr(start, file.find('\n', start) - start);
}

TEST_F(UserMgrTest, FirstLoginOfTheBuiltInAdministratorStoresAHashOnly)
{
    CUserMgr users(File(), "739152");
    EXPECT_TRUE(users.GetUsers().empty());
    EXPECT_FALSE(users.IsFileDamaged());
    EXPECT_FALSE(users.Login("admin", "wrong"));
    EXPECT_FALSE(FileExists(File()));
    ASSERT_TRUE(users.Login("admin", "739152"));
    EXPECT_EQ(users.GetUsers(), std::vector<std::string>{"admin"});
    EXPECT_EQ(FileMode(File()), 0600u);
    const std::string text = ReadTextFile(File());
    EXPECT_EQ(text.rfind("admin\t$argon2id$", 0), 0u);
    EXPECT_EQ(text.find("739152"), std::string::npos);

    // From now on the stored account answers, also after a restart.
    CUserMgr again(File(), "739152");
    EXPECT_FALSE(again.IsFileDamaged());
    EXPECT_TRUE(again.Login("admin", "739152"));
    EXPECT_FALSE(again.Login("admin", "739153"));
}

TEST_F(UserMgrTest, StoredAdminAccountRetiresTheBuiltInPassword)
{
    CUserMgr users(File(), "739152");
    ASSERT_TRUE(users.Login("admin", "739152"));
    users.SetCurrentUser("admin");
    ASSERT_TRUE(users.ChangePassword("admin", "n3w-pass"));
    EXPECT_FALSE(users.Login("admin", "739152"));
    EXPECT_FALSE(users.IsBuiltinAdmin("admin", "739152"));
    EXPECT_TRUE(users.Login("admin", "n3w-pass"));
}

TEST_F(UserMgrTest, AdministratorNameCountsOnlyAsSpelled)
{
    CUserMgr users(File(), "739152");
    EXPECT_FALSE(users.Login("Admin", "739152"));
    EXPECT_FALSE(CUserMgr::IsAdmin("Admin"));
    EXPECT_TRUE(CUserMgr::IsAdmin("admin"));
    EXPECT_FALSE(users.IsBuiltinAdmin("Admin", "739152"));
    // An empty password setting turns the built-in account off.
    CUserMgr closed(scratch_.Path() + "other", "");
    EXPECT_FALSE(closed.Login("admin", ""));
}

TEST_F(UserMgrTest, OnlyTheAdministratorAddsChangesAndDeletes)
{
    CUserMgr users(File(), "739152");
    ASSERT_TRUE(users.Login("admin", "739152"));
    AccountResult why = AccountResult::kDone;
    EXPECT_FALSE(users.AddUser("driver", "d1", &why));       // nobody logged in yet
    EXPECT_EQ(why, AccountResult::kNotAllowed);
    users.SetCurrentUser("admin");
    ASSERT_TRUE(users.AddUser("driver", "d1"));
    ASSERT_TRUE(users.AddUser("clerk", "c1"));
    EXPECT_EQ(users.GetUsers(), (std::vector<std::string>{"admin", "clerk", "driver"}));

    // A changed password counts at once; the old one no longer does.
    ASSERT_TRUE(users.ChangePassword("driver", "d2"));
    EXPECT_TRUE(users.Login("driver", "d2"));
    EXPECT_FALSE(users.Login("driver", "d1"));
    EXPECT_EQ(users.GetUsers().size(), 3u);
    EXPECT_FALSE(users.ChangePassword("nobody", "x", &why));
    EXPECT_EQ(why, AccountResult::kNoSuchUser);

    EXPECT_FALSE(users.DeleteUser("admin", &why));            // the user logged in
    EXPECT_EQ(why, AccountResult::kCurrentUser);
    EXPECT_FALSE(users.DeleteUser("nobody", &why));
    EXPECT_EQ(why, AccountResult::kNoSuchUser);
    ASSERT_TRUE(users.DeleteUser("clerk"));
    EXPECT_FALSE(users.Login("clerk", "c1"));

    users.SetCurrentUser("driver");
    EXPECT_FALSE(users.IsCurrentUserAdmin());
    EXPECT_FALSE(users.AddUser("intruder", "x", &why));
    EXPECT_EQ(why, AccountResult::kNotAllowed);
    EXPECT_FALSE(users.ChangePassword("admin", "taken"));
    EXPECT_FALSE(users.DeleteUser("admin"));
    EXPECT_EQ(users.GetUsers(), (std::vector<std::string>{"admin", "driver"}));
    EXPECT_TRUE(users.Login("admin", "739152"));
}

// "Add" never replaces an account, the administrator's included.
TEST_F(UserMgrTest, AddingAnExistingNameIsRefusedAndChangesNothing)
{
    const std::string before = MakeThreeAccounts();
    CUserMgr users(File(), "739152");
    users.SetCurrentUser("admin");
    for (const char* name : {"admin", "driver"}) {
        AccountResult why = AccountResult::kDone;
        EXPECT_FALSE(users.AddUser(name, "taken-over", &why)) << name;
        EXPECT_EQ(why, AccountResult::kExists) << name;
    }
    EXPECT_EQ(ReadTextFile(File()), before);
    EXPECT_TRUE(users.Login("admin", "739152"));
    EXPECT_FALSE(users.Login("admin", "taken-over"));
    EXPECT_TRUE(users.Login("driver", "d1"));
}

TEST_F(UserMgrTest, UserNamesAreChecked)
{
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"driver", true}, {"张三", true}, {"fleet user 2", true}, {"", false}, {" lead", false},
        {"trail ", false}, {"tab\tname", false}, {"line\nbreak", false}, {std::string(65, 'n'), false},
        {std::string(64, 'n'), true}, {"\xC3", false}, {"bad\x7F", false},
    };
    CUserMgr users(File(), "739152");
    users.SetCurrentUser("admin");
    for (const Case& c : cases) {
        EXPECT_EQ(CUserMgr::IsValidUserName(c.name), c.valid) << c.name;
        if (!c.valid) {
            EXPECT_FALSE(users.AddUser(c.name, "pw")) << c.name;
        }
    }
    EXPECT_FALSE(users.AddUser("nopassword", ""));
}

// A file that exists but cannot be read in full: the built-in password never
// logs in, nothing rewrites the file, and the accounts that can be read
// still log in.
TEST_F(UserMgrTest, DamagedFileNeverReopensTheBuiltInPasswordNorIsRewritten)
{
    const std::string good = MakeThreeAccounts();
    const std::string adminLine = "admin\t" + HashOf(good, "admin");
    const auto replace = [&](const std::string& from, const std::string& to) {
        std::string text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        const char* what;
        std::function<void()> make;
        bool othersLogIn;       // driver and clerk still log in
    } cases[] = {
        {"a flipped byte in the admin name", [&] { WriteTextFile(File(), replace("admin\t", "admhn\t")); }, true},
        {"the admin line's tab flipped", [&] { WriteTextFile(File(), replace("admin\t", "admin ")); }, true},
        {"a flipped separator in the hash", [&] { WriteTextFile(File(), replace("admin\t$argon2id$", "admin\t$argon2id%")); },
         true},
        {"a cut hash", [&] { WriteTextFile(File(), replace(adminLine, adminLine.substr(0, adminLine.size() - 9))); },
         true},
        {"an empty file", [&] { WriteTextFile(File(), ""); }, false},
        {"a file over 1 MiB", [&] { WriteTextFile(File(), good + std::string(1 << 20, '#')); }, false},
        {"a symbolic link",
         [&] {
             WriteTextFile(scratch_.Path() + "elsewhere", good);
             ASSERT_EQ(symlink((scratch_.Path() + "elsewhere").c_str(), File().c_str()), 0);
         },
         false},
        {"a folder", [&] { ASSERT_EQ(mkdir(File().c_str(), 0700), 0); }, false},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(File().c_str(), 0600), 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(File());
        c.make();
        struct stat before {};
        ASSERT_EQ(lstat(File().c_str(), &before), 0);
        const std::string bytes = S_ISREG(before.st_mode) ? ReadTextFile(File()) : std::string();

        // Never blocks, whatever lies there (a FIFO without a writer would).
        auto loaded = std::async(std::launch::async, [&] {
            CUserMgr users(File(), "739152");
            return std::make_pair(users.IsFileDamaged(), users.Login("admin", "739152"));
        });
        if (loaded.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
            const int writer = open(File().c_str(), O_WRONLY | O_NONBLOCK);   // lets the open go on
            loaded.wait();
            close(writer);
            ADD_FAILURE() << "reading the accounts file blocked";
            continue;
        }
        const auto [damaged, builtinLogsIn] = loaded.get();
        EXPECT_TRUE(damaged);
        EXPECT_FALSE(builtinLogsIn);

        CUserMgr users(File(), "739152");
        EXPECT_EQ(users.Login("driver", "d1"), c.othersLogIn);
        EXPECT_EQ(users.Login("clerk", "c1"), c.othersLogIn);
        struct stat after {};
        ASSERT_EQ(lstat(File().c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (S_ISREG(after.st_mode)) {
            EXPECT_EQ(ReadTextFile(File()), bytes);
        }
    }
    std::filesystem::remove_all(File());
    EXPECT_EQ(ReadTextFile(scratch_.Path() + "elsewhere"), good);
}

// A file that cannot be read is never written: a change is refused.
TEST_F(UserMgrTest, FileThatCannotBeReadRefusesEveryChange)
{
    const std::string good = MakeThreeAccounts();
    CUserMgr users(File(), "739152");
    ASSERT_TRUE(users.Login("admin", "739152"));
    users.SetCurrentUser("admin");
    WriteTextFile(File(), good + std::string(1 << 20, '#'));
    AccountResult why = AccountResult::kDone;
    EXPECT_FALSE(users.AddUser("bob", "b1", &why));
    EXPECT_EQ(why, AccountResult::kDamaged);
    EXPECT_FALSE(users.ChangePassword("driver", "d2", &why));
    EXPECT_EQ(why, AccountResult::kDamaged);
    EXPECT_FALSE(users.DeleteUser("clerk", &why));
    EXPECT_EQ(why, AccountResult::kDamaged);
    EXPECT_EQ(ReadTextFile(File()), good + std::string(1 << 20, '#'));
}

// Lines that do not parse stay in the file byte for byte through changes;
// lines ending in CRLF are read.
TEST_F(UserMgrTest, LinesThatDoNotParseAreKeptAndCrlfIsRead)
{
    const std::string good = MakeThreeAccounts();
    std::string crlf;
    for (char c : good)
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    WriteTextFile(File(), crlf);
    {
        CUserMgr users(File(), "739152");
        EXPECT_FALSE(users.IsFileDamaged());
        EXPECT_TRUE(users.Login("admin", "739152"));
        EXPECT_TRUE(users.Login("driver", "d1"));
        EXPECT_TRUE(users.Login("clerk", "c1"));
    }

    const std::vector<std::string> stray = {
        "garbage line", "clear\tplaintext", "\t$argon2id$x", "bus\t" + HashOf(good, "driver").substr(0, 40),
        std::string("bin\0ary\xff\r", 10), "driver\t" + HashOf(good, "clerk"),     // a second driver line
    };
    std::string damaged = good;
    for (const std::string& line : stray)
        damaged += line + "\n";
    WriteTextFile(File(), damaged);
    CUserMgr users(File(), "739152");
    EXPECT_TRUE(users.IsFileDamaged());
    EXPECT_EQ(users.GetUsers(), (std::vector<std::string>{"admin", "clerk", "driver"}));
    EXPECT_TRUE(users.Login("driver", "d1"));
    EXPECT_FALSE(users.Login("driver", "c1"));
    EXPECT_FALSE(users.Login("clear", "plaintext"));
    ASSERT_TRUE(users.Login("admin", "739152"));
    users.SetCurrentUser("admin");
    ASSERT_TRUE(users.AddUser("bob", "b1"));
    ASSERT_TRUE(users.DeleteUser("clerk"));
    const std::string after = ReadTextFile(File());
    for (const std::string& line : stray)
        EXPECT_NE(after.find("\n" + line + "\n"), std::string::npos) << line;
    EXPECT_EQ(after.find("clerk\t"), std::string::npos);
    CUserMgr again(File(), "739152");
    EXPECT_TRUE(again.Login("bob", "b1"));
    EXPECT_TRUE(again.Login("driver", "d1"));
}

// Two copies of the program: each change reads the file afresh, so neither
// loses what the other stored.
TEST_F(UserMgrTest, TwoCopiesKeepEachOthersAccounts)
{
    MakeThreeAccounts();
    CUserMgr first(File(), "739152"), second(File(), "739152");
    first.SetCurrentUser("admin");
    second.SetCurrentUser("admin");
    ASSERT_TRUE(first.AddUser("alice", "a1"));
    ASSERT_TRUE(second.AddUser("bob", "b1"));
    ASSERT_TRUE(first.DeleteUser("clerk"));
    AccountResult why = AccountResult::kDone;
    EXPECT_FALSE(second.AddUser("alice", "a2", &why));
    EXPECT_EQ(why, AccountResult::kExists);
    const std::vector<std::string> all = {"admin", "alice", "bob", "driver"};
    EXPECT_EQ(second.GetUsers(), all);
    CUserMgr third(File(), "739152");
    EXPECT_EQ(third.GetUsers(), all);
    EXPECT_TRUE(third.Login("alice", "a1"));
    EXPECT_TRUE(third.Login("bob", "b1"));
}

// Another copy holds the accounts file's lock for its own read-change-replace
// and does not let go: a change here is refused, never written over the
// holder's; once the holder has let go, changes go through over what it
// wrote. (The refusal comes after a fixed number of looks at the lock, so
// the outcome does not depend on how fast the hash is made.)
TEST_F(UserMgrTest, ChangeIsNeverWrittenWhileAnotherCopyHoldsTheLock)
{
    CWatchdog watchdog("a change waiting for the accounts file's lock", std::chrono::seconds(120));
    const std::string before = MakeThreeAccounts();
    CUserMgr users(File(), "739152");
    users.SetCurrentUser("admin");
    std::optional<CFileWriteLock> other;
    other.emplace(File());
    ASSERT_TRUE(other->IsHeld());
    AccountResult why = AccountResult::kDone;
    EXPECT_FALSE(users.AddUser("bob", "b1", &why));
    EXPECT_EQ(why, AccountResult::kWriteFailed);
    EXPECT_EQ(ReadTextFile(File()), before);

    WriteTextFile(File(), before + "alice\t" + HashOf(before, "driver") + "\n");    // the holder's change
    other.reset();
    EXPECT_TRUE(users.AddUser("bob", "b1"));
    EXPECT_TRUE(users.DeleteUser("clerk"));
    CUserMgr again(File(), "739152");
    EXPECT_EQ(again.GetUsers(), (std::vector<std::string>{"admin", "alice", "bob", "driver"}));
    EXPECT_TRUE(again.Login("alice", "d1"));
    EXPECT_TRUE(again.Login("bob", "b1"));
}

}  // namespace
