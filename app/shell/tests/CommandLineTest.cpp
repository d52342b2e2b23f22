// The program's command line between Qt and the user, through a real
// QApplication as the program builds it: a name after "--" or one that names
// an existing file or folder is the user's, even when it reads like one of
// Qt's options ("-reverse" would turn the window right to left); Qt keeps
// its own options and their values.
#include <gtest/gtest.h>
#include <QApplication>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include "CommandLine.h"
#include "FixtureTestSupport.h"

namespace {

struct Started {
    std::vector<std::string> user;
    bool rightToLeft = false;
    QString styleSheet;
};

// Builds the application from args as main() does, from the folder given.
Started Start(const std::string& folder, std::vector<std::string> args)
{
    const std::filesystem::path back = std::filesystem::current_path();
    EXPECT_EQ(chdir(folder.c_str()), 0);
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    Started run;
    {
        CCommandLine commandLine(int(args.size()), argv.data());
        QApplication application(commandLine.QtArgc(), commandLine.QtArgv());
        run.user = commandLine.UserArguments();
        run.rightToLeft = QGuiApplication::isRightToLeft();
        run.styleSheet = application.styleSheet();
    }
    std::filesystem::current_path(back);
    return run;
}

}  // namespace

TEST(CommandLine, NamesOfTheUsersFilesAndFoldersAreNeverQtOptions)
{
    TempFolder tmp;
    CreateFolderTree(tmp.Path() + "-reverse/");
    std::ofstream(tmp.Path() + "look.qss") << "QWidget { color: red; }";

    // A card folder named like Qt's option, in the current folder.
    Started run = Start(tmp.Path(), {"Tramvue", "-reverse"});
    EXPECT_EQ(run.user, (std::vector<std::string>{"Tramvue", "-reverse"}));
    EXPECT_FALSE(run.rightToLeft) << "Qt took the folder's name for its option";

    // After "--" every name is the user's, existing or not.
    run = Start(tmp.Path(), {"Tramvue", "--", "-style", "-reverse"});
    EXPECT_EQ(run.user, (std::vector<std::string>{"Tramvue", "-style", "-reverse"}));
    EXPECT_FALSE(run.rightToLeft);

    // Qt's own option keeps its value even where that value names a file.
    run = Start(tmp.Path(), {"Tramvue", "-stylesheet", "look.qss", tmp.Path() + "-reverse/"});
    EXPECT_EQ(run.user, (std::vector<std::string>{"Tramvue", tmp.Path() + "-reverse/"}));
    EXPECT_TRUE(run.styleSheet.contains("look.qss")) << run.styleSheet.toStdString();
    EXPECT_FALSE(run.rightToLeft);
}

TEST(CommandLine, QtStillTakesItsOwnOptions)
{
    // Last: Qt remembers "-reverse" for the rest of the process.
    TempFolder tmp;
    const Started run = Start(tmp.Path(), {"Tramvue", "-reverse", tmp.Path()});
    EXPECT_EQ(run.user, (std::vector<std::string>{"Tramvue", tmp.Path()}));
    EXPECT_TRUE(run.rightToLeft);
}
