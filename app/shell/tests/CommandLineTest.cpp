// The program's command line between Qt and the user, through a real
// QApplication as the program builds it: a name after "--" or one that names
// an existing file or folder is the user's, even when it reads like one of
// Qt's options ("-reverse" would turn the window right to left); Qt keeps
// its own options and their values.
#include <gtest/gtest.h>
#include <QApplication>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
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

// Whether the process ignores a signal, as /proc tells it.
bool Ignores(pid_t pid, int signal)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("SigIgn:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// A write past the file-size limit (ulimit -f) must fail as one onto a full
// disk does, wherever the program writes: SIGXFSZ, whose default action ends
// the process, is ignored from the program's start on. The program runs up
// to its login and is then ended.
TEST(ProgramStart, TheFileSizeSignalNeverEndsTheProgram)
{
    TempFolder home;
    std::vector<std::string> environment = {"QT_QPA_PLATFORM=offscreen", "HOME=" + home.Path(),
                                            "XDG_CONFIG_HOME=" + home.Path() + "config",
                                            "XDG_STATE_HOME=" + home.Path() + "state",
                                            "XDG_CACHE_HOME=" + home.Path() + "cache",
                                            "XDG_RUNTIME_DIR=" + home.Path() + "run"};
    ASSERT_EQ(CreateFolderTree(home.Path() + "run"), 1);
    for (char** e = environ; *e; ++e)
        if (std::string(*e).rfind("ASAN_", 0) == 0 || std::string(*e).rfind("LSAN_", 0) == 0 ||
            std::string(*e).rfind("UBSAN_", 0) == 0)
            environment.push_back(*e);
    std::vector<char*> envp;
    for (std::string& e : environment)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = TRAMVUE_BIN_DIR "/Tramvue";
    char* argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    // Until it ignores the signal, or has gone on past its start without
    // (its instance lock made); the bound only keeps a program that never
    // gets there from holding up the run.
    const std::string started = home.Path() + "run/tramvue";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    bool ignored = false;
    while (!(ignored = Ignores(pid, SIGXFSZ)) && !IsFolder(started) && waitpid(pid, nullptr, WNOHANG) == 0 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ignored = ignored || Ignores(pid, SIGXFSZ);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    EXPECT_TRUE(ignored);
}
