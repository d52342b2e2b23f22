// Stands in for the mount table in tests: the mount points it lists, how
// often they were read, and a way to say that they changed.
#pragma once
#include <QString>
#include <vector>
#include "MountWatcher.h"

class FakeMountSource : public IMountSource {
public:
    std::vector<QString> drives;
    int reads = 0;
    std::vector<QString> GetDrives() override
    {
        ++reads;
        return drives;
    }
    void Change() { emit MountsChanged(); }
};
