// The program Tramvue: the application object runs everything.
#include <QApplication>
#include "CommandLine.h"
#include "TramvueApp.h"

int main(int argc, char** argv)
{
    // Qt sees only its own options: a folder named like one of them is the user's.
    CCommandLine commandLine(argc, argv);
    QApplication application(commandLine.QtArgc(), commandLine.QtArgv());
    CTramvueApp tramvue;
    tramvue.InitInstance(commandLine.UserArguments());
    return tramvue.ExitInstance();
}
