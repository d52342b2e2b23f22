// The parameter of the play tests run on every family's cards: the family
// (fixturegen's name) and the plug-in that reads its cards.
#pragma once
#include <gtest/gtest.h>
#include <algorithm>
#include <ostream>
#include <string>

struct PlayFamily {
    const char* name;
    const char* plugin;
};

// Every family, each with the plug-in that reads its cards.
inline constexpr PlayFamily kEveryPlayFamily[] = {
    {"amber-asf", "fendra_amber"}, {"amber-avi", "fendra_amber"}, {"basalt", "fendra_basalt"},
    {"cobalt", "fendra_cobalt"},   {"dune", "fendra_dune"},       {"ember", "fendra_ember"},
    {"flint", "fendra_flint"},
};

inline void PrintTo(const PlayFamily& family, std::ostream* out)
{
    *out << family.name;
}

// The family's name as a test name takes it.
inline std::string FamilyTestName(const ::testing::TestParamInfo<PlayFamily>& info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}
