// Runs zentrik-probe and reads the numbers it prints, for its tests.
#pragma once
#include <regex>
#include <string>
#include <vector>
#include "FixtureTestSupport.h"

inline ProgramResult Probe(std::vector<std::string> args)
{
    args.insert(args.begin(), std::string(TRAMVUE_BIN_DIR "/zentrik-probe"));
    return RunProgram(args);
}

// A number the probe printed after the words given ("pictures", "problem"...), or -1.
inline long long Value(const std::string& out, const std::string& words)
{
    std::smatch m;
    return std::regex_search(out, m, std::regex(words + " (-?[0-9]+)")) ? std::stoll(m[1]) : -1;
}
