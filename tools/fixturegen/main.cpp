// fixturegen <family> --out DIR [--days N] [--channels N] [--seconds N]
//            [--plate TEXT] [--driver TEXT] [--company TEXT]
// Writes a card of recordings of one recorder family and DIR/manifest.txt;
// the vehicle's texts, where given, take the places of the family's samples
// in the headers that carry them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include "FixtureClip.h"
#include "FixtureFamily.h"

namespace {

struct Family {
    const char* name;
    int (*run)(const FixtureOptions&);
};

const Family kFamilies[] = {
    {"cobalt", &RunCobaltFixture},
    {"amber-asf", &RunAmberAsfFixture}, {"amber-avi", &RunAmberAviFixture}, {"eventlogs", &RunAmberEventLogFixture},
    {"basalt", &RunBasaltFixture},
    {"dune", &RunDuneFixture},
    {"flint", &RunFlintFixture},
    {"ember", &RunEmberFixture},
};

int Usage()
{
    std::fprintf(stderr, "usage: fixturegen <family> --out DIR [--days N] [--channels N] [--seconds N]\n"
                         "                  [--plate TEXT] [--driver TEXT] [--company TEXT]\n"
                         "families:");
    for (const Family& f : kFamilies)
        std::fprintf(stderr, " %s", f.name);
    std::fprintf(stderr, "\n");
    return 2;
}

bool ParseCount(const char* text, int& out)
{
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!end || *end || v < 0 || v > 10000)
        return false;
    out = int(v);
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    const Family* family = nullptr;
    for (const Family& f : kFamilies)
        if (std::strcmp(argv[1], f.name) == 0)
            family = &f;
    if (!family)
        return Usage();
    FixtureOptions options;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        if (arg == "--out")
            options.outFolder = value;
        else if (arg == "--plate")
            options.vehicle.plate = value;
        else if (arg == "--driver")
            options.vehicle.driver = value;
        else if (arg == "--company")
            options.vehicle.company = value;
        else if (arg == "--days" ? !ParseCount(value, options.days)
                 : arg == "--channels" ? !ParseCount(value, options.channels)
                 : arg == "--seconds" ? !ParseCount(value, options.seconds)
                 : true)
            return Usage();
    }
    if (options.outFolder.empty())
        return Usage();
    // The card's folders are made from the root down: a folder given relative
    // to the current one is made absolute first.
    std::error_code error;
    const std::filesystem::path out = std::filesystem::absolute(options.outFolder, error);
    if (error) {
        std::fprintf(stderr, "fixturegen: cannot use %s: %s\n", options.outFolder.c_str(), error.message().c_str());
        return 1;
    }
    options.outFolder = out.lexically_normal().string();
    if (options.outFolder.back() != '/')
        options.outFolder += '/';
    if (FixtureClip::Builtin().Frames().empty()) {
        std::fprintf(stderr, "fixturegen: the built-in clip is empty\n");
        return 1;
    }
    return family->run(options);
}
