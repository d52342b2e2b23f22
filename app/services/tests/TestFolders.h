// A private scratch folder per test, and small file helpers.
#pragma once
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include "PathUtil.h"

class ScratchFolder {
public:
    ScratchFolder()
    {
        char pattern[] = "/tmp/tramvue-shell-XXXXXX";
        if (mkdtemp(pattern))
            path_ = std::string(pattern) + "/";
    }
    ~ScratchFolder() { DeleteFolderTree(path_); }
    const std::string& Path() const { return path_; }
    std::string Make(const std::string& name) const
    {
        CreateFolderTree(path_ + name + "/");
        return path_ + name + "/";
    }

private:
    std::string path_;
};

// Points every folder the program writes to (settings, users, associations,
// logs, tiles, the sound file) into the scratch folder `root` (ending in '/').
inline void PointProgramAt(const std::string& root)
{
    setenv("HOME", (root + "home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (root + "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (root + "data").c_str(), 1);
    setenv("XDG_STATE_HOME", (root + "state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (root + "cache").c_str(), 1);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (root + "sound.raw").c_str(), 1);
}

inline void WriteTextFile(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

inline std::string ReadTextFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline unsigned FileMode(const std::string& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}
