// The program's command line, shared between Qt and the user. Qt takes its
// own options ("-reverse", "-style fusion", "-platform xcb" ...), but never a
// name that follows "--" nor one that names an existing file or folder: a
// card folder named "-reverse" is the user's, and opens.
#pragma once
#include <string>
#include <vector>

class CCommandLine {
public:
    // argv must outlive this object; nothing in it is changed.
    CCommandLine(int argc, char** argv);
    CCommandLine(const CCommandLine&) = delete;
    CCommandLine& operator=(const CCommandLine&) = delete;

    // What QApplication is given (it keeps both and takes its options out).
    int& QtArgc() { return qtArgc_; }
    char** QtArgv() { return qtArgv_.data(); }
    // Once QApplication has taken its options: the program's name and every
    // argument Qt did not take, in the order given, without the "--".
    std::vector<std::string> UserArguments() const;

private:
    std::vector<char*> given_;
    std::vector<bool> users_;       // per argument: kept from Qt
    std::vector<char*> qtArgv_;     // null-terminated
    int qtArgc_ = 0;
};
