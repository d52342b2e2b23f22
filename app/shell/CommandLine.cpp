#include "CommandLine.h"
#include <sys/stat.h>
#include <algorithm>
#include <cstring>

namespace {

// Qt's options that take the next argument as their value: that value is
// Qt's even when it names a file ("-stylesheet look.qss").
bool TakesValue(const char* arg)
{
    if (arg[0] != '-')
        return false;
    const char* name = arg[1] == '-' ? arg + 2 : arg + 1;   // Qt reads "--style" as "-style"
    static const char* const kOptions[] = {
        "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "geometry",
        "qwindowtitle", "title", "qwindowicon", "icon", "session", "display", "name", "style", "stylesheet",
    };
    return std::any_of(std::begin(kOptions), std::end(kOptions),
                       [name](const char* option) { return std::strcmp(name, option) == 0; });
}

bool Exists(const char* path)
{
    struct stat st {};
    return lstat(path, &st) == 0;
}

}  // namespace

CCommandLine::CCommandLine(int argc, char** argv) : given_(argv, argv + std::max(argc, 0)), users_(given_.size(), false)
{
    if (!given_.empty())
        qtArgv_.push_back(given_[0]);
    bool afterDashes = false;
    for (size_t i = 1; i < given_.size(); ++i) {
        char* arg = given_[i];
        if (afterDashes || (std::strcmp(arg, "--") != 0 && Exists(arg))) {
            users_[i] = true;
            continue;
        }
        if (std::strcmp(arg, "--") == 0) {
            afterDashes = true;
            continue;
        }
        qtArgv_.push_back(arg);
        if (TakesValue(arg) && i + 1 < given_.size() && std::strcmp(given_[i + 1], "--") != 0)
            qtArgv_.push_back(given_[++i]);
    }
    qtArgc_ = int(qtArgv_.size());
    qtArgv_.push_back(nullptr);
}

std::vector<std::string> CCommandLine::UserArguments() const
{
    std::vector<std::string> out;
    if (given_.empty())
        return out;
    out.emplace_back(given_[0]);
    // QApplication closes the gaps of what it took in its argv and lowers its
    // count: what is left there is not Qt's.
    const auto left = qtArgv_.begin() + 1, end = qtArgv_.begin() + std::max(qtArgc_, 1);
    for (size_t i = 1; i < given_.size(); ++i)
        if (users_[i] || std::find(left, end, given_[i]) != end)
            out.emplace_back(given_[i]);
    return out;
}
