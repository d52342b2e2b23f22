// File associations in the desktop's form, written under a scratch
// XDG_DATA_HOME and XDG_CONFIG_HOME.
#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include "FileAssociation.h"
#include "IniFile.h"

namespace {

// GoogleTest builds a new fixture for each test, so each has its own scratch folder, which
// QTemporaryDir removes with the fixture. The two variables must be set before the association
// calls, or these would work in the user's own folders.
class FileAssociationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(scratch_.isValid());
        setenv("XDG_DATA_HOME", scratch_.filePath("data").toUtf8().constData(), 1);
        setenv("XDG_CONFIG_HOME", scratch_.filePath("config").toUtf8().constData(), 1);
    }
    QTemporaryDir scratch_;
    // The space in the path makes the Exec check below depend on correct quoting.
    const QString program_ = QStringLiteral("/opt/Tramvue Player/tramvue");
};

TEST_F(FileAssociationTest, RegisteredExtensionIsAssociatedUntilRemoved)
{
    EXPECT_FALSE(IsFileAssociated(".264", "MDVR.264", program_));
    // The icon argument is a path, a comma and an index. The desktop entry checked below holds the
    // path without the index.
    RegisterFileAssociation(".264", program_, "MDVR.264", program_ + ",0", "MDVR.264");
    EXPECT_TRUE(IsFileAssociated(".264", "MDVR.264", program_));
    // Letter case of the command does not matter; another program does.
    EXPECT_TRUE(IsFileAssociated(".264", "MDVR.264", program_.toUpper()));
    EXPECT_FALSE(IsFileAssociated(".264", "MDVR.264", QStringLiteral("/usr/bin/other")));
    EXPECT_FALSE(IsFileAssociated(".avi", "MDVR.avi", program_));

    const QString desktop = scratch_.filePath("data/applications/") + AssociationDesktopId("MDVR.264");
    QFile file(desktop);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(text.contains("Exec=\"/opt/Tramvue Player/tramvue\" %f"));
    EXPECT_TRUE(text.contains("MimeType=" + AssociationMimeType(".264") + ";"));
    EXPECT_TRUE(text.contains("Icon=/opt/Tramvue Player/tramvue\n"));
    // The default program is looked up by MIME type, not by extension, and the stored value is the
    // desktop file's name.
    EXPECT_EQ(IniGetString(scratch_.filePath("config/mimeapps.list").toStdString(), "Default Applications",
                           AssociationMimeType(".264").toUtf8().constData(), ""),
              AssociationDesktopId("MDVR.264").toStdString());

    RemoveFileAssociation(".264", "MDVR.264");
    EXPECT_FALSE(IsFileAssociated(".264", "MDVR.264", program_));
    EXPECT_FALSE(QFile::exists(desktop));
}

TEST_F(FileAssociationTest, ProgramPathsAreQuotedForTheDesktop)
{
    EXPECT_EQ(AssociationCommand("/a/b"), QStringLiteral("\"/a/b\" %f"));
    // Inside the quotes the dollar sign, double quote and backquote get a backslash. The percent
    // sign is doubled instead, because a single one starts a field code such as %f.
    EXPECT_EQ(AssociationCommand("/a/$x\"`%"), QStringLiteral("\"/a/\\$x\\\"\\`%%\" %f"));
    // Names become plain file names.
    EXPECT_EQ(AssociationDesktopId("MDVR.264"), QStringLiteral("tramvue-mdvr-264.desktop"));
    // The dots and slashes are dropped, so this name cannot lead out of the applications folder.
    EXPECT_EQ(AssociationDesktopId("../../x"), QStringLiteral("tramvue-x.desktop"));
    EXPECT_EQ(AssociationMimeType(".H264"), QStringLiteral("application/x-tramvue-h264"));
}

}  // namespace
