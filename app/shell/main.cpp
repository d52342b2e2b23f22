// The program Tramvue: the application object runs everything.
#include <QApplication>
#include "TramvueApp.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    std::vector<std::string> args(argv, argv + argc);
    CTramvueApp tramvue;
    tramvue.InitInstance(args);
    return tramvue.ExitInstance();
}
