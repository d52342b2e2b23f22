// The program Tramvue: the application object runs everything.
#include <QApplication>
#include <csignal>
#include "CommandLine.h"
#include "TramvueApp.h"

int main(int argc, char** argv)
{
    // A write past the file-size limit (ulimit -f) fails as one onto a full
    // disk does, and each writer says so; SIGXFSZ would end the program
    // instead. Set before any thread starts, for every one of them.
    std::signal(SIGXFSZ, SIG_IGN);
    // Qt sees only its own options: a folder named like one of them is the user's.
    CCommandLine commandLine(argc, argv);
    QApplication application(commandLine.QtArgc(), commandLine.QtArgv());
    CTramvueApp tramvue;
    tramvue.InitInstance(commandLine.UserArguments());
    return tramvue.ExitInstance();
}
