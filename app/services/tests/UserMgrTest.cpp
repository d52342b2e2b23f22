// The user accounts: the built-in administrator's first login, hashing, the
// administrator's rights, name rules and the private accounts file.
#include <gtest/gtest.h>
#include "TestFolders.h"
#include "UserMgr.h"

namespace {

class UserMgrTest : public ::testing::Test {
protected:
    std::string File() const { return scratch_.Path() + "users"; }
    ScratchFolder scratch_;
};

TEST_F(UserMgrTest, FirstLoginOfTheBuiltInAdministratorStoresAHashOnly)
{
    CUserMgr users(File(), "739152");
    EXPECT_TRUE(users.GetUsers().empty());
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
    EXPECT_TRUE(again.Login("admin", "739152"));
    EXPECT_FALSE(again.Login("admin", "739153"));
}

TEST_F(UserMgrTest, StoredAdminAccountRetiresTheBuiltInPassword)
{
    CUserMgr users(File(), "739152");
    ASSERT_TRUE(users.Login("admin", "739152"));
    users.SetCurrentUser("admin");
    ASSERT_TRUE(users.AddUser("admin", "n3w-pass"));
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
    EXPECT_FALSE(users.AddUser("driver", "d1"));       // nobody logged in yet
    users.SetCurrentUser("admin");
    ASSERT_TRUE(users.AddUser("driver", "d1"));
    ASSERT_TRUE(users.AddUser("clerk", "c1"));
    EXPECT_EQ(users.GetUsers(), (std::vector<std::string>{"admin", "clerk", "driver"}));

    // A changed password counts at once; the old one no longer does.
    ASSERT_TRUE(users.AddUser("driver", "d2"));
    EXPECT_TRUE(users.Login("driver", "d2"));
    EXPECT_FALSE(users.Login("driver", "d1"));
    EXPECT_EQ(users.GetUsers().size(), 3u);

    EXPECT_FALSE(users.DeleteUser("admin"));            // the user logged in
    EXPECT_FALSE(users.DeleteUser("nobody"));
    ASSERT_TRUE(users.DeleteUser("clerk"));
    EXPECT_FALSE(users.Login("clerk", "c1"));

    users.SetCurrentUser("driver");
    EXPECT_FALSE(users.IsCurrentUserAdmin());
    EXPECT_FALSE(users.AddUser("intruder", "x"));
    EXPECT_FALSE(users.AddUser("admin", "taken"));
    EXPECT_FALSE(users.DeleteUser("admin"));
    EXPECT_EQ(users.GetUsers(), (std::vector<std::string>{"admin", "driver"}));
    EXPECT_TRUE(users.Login("admin", "739152"));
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
        if (!c.valid)
            EXPECT_FALSE(users.AddUser(c.name, "pw")) << c.name;
    }
    EXPECT_FALSE(users.AddUser("nopassword", ""));
}

TEST_F(UserMgrTest, DamagedLinesOfTheAccountsFileAreSkipped)
{
    CUserMgr users(File(), "739152");
    users.SetCurrentUser("admin");
    ASSERT_TRUE(users.AddUser("driver", "d1"));
    std::string text = ReadTextFile(File());
    text += "garbage line\nclear\tplaintext\n\t$argon2id$x\n";
    WriteTextFile(File(), text);
    CUserMgr again(File(), "739152");
    EXPECT_EQ(again.GetUsers(), std::vector<std::string>{"driver"});
    EXPECT_TRUE(again.Login("driver", "d1"));
    EXPECT_FALSE(again.Login("clear", "plaintext"));
}

}  // namespace
