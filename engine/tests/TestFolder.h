// A private temporary folder that removes itself, and copying files into it.
#pragma once
#include <cstdlib>
#include <string>
#include "FakeRecording.h"
#include "PathUtil.h"

class CTestFolder {
public:
    CTestFolder()
    {
        std::string pattern = "/tmp/zentrik-test-XXXXXX";
        if (mkdtemp(pattern.data()))
            path_ = pattern + "/";
    }
    ~CTestFolder()
    {
        if (!path_.empty())
            DeleteFolderTree(path_);
    }
    const std::string& Path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + name; }

private:
    std::string path_;
};

