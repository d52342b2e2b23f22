// Two plug-ins loaded side by side with RTLD_LOCAL, as the engine loads them:
// each answers with its own manager, and neither exports more than the
// AVFILE_ functions.
#include <gtest/gtest.h>
#include <dlfcn.h>
#include "FixtureTestSupport.h"
#include "PluginExports.h"

namespace {

// The macros must be string literals, since the path is joined to the directory when compiling.
const std::string kCobalt = TRAMVUE_BIN_DIR "/fendra_cobalt.so";
const std::string kFake = TRAMVUE_TEST_PLUGIN;

// The names in the library's dynamic symbol table. nm puts the name last on its line, so the text
// behind the last space is taken. If nm prints nothing the list is empty, and the count in the
// test fails.
std::vector<std::string> ExportedNames(const std::string& library)
{
    std::vector<std::string> names;
    ProgramResult nm = RunProgram({"/usr/bin/nm", "-D", "--defined-only", library});
    for (const std::string& line : SplitLines(nm.out))
        names.push_back(line.substr(line.rfind(' ') + 1));
    return names;
}

}  // namespace

TEST(TwoPlugins, EachAnswersWithItsOwnManager)
{
    void* cobalt = dlopen(kCobalt.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* fake = dlopen(kFake.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(cobalt, nullptr) << dlerror();
    ASSERT_NE(fake, nullptr) << dlerror();
    auto checkCobalt = reinterpret_cast<PFN_AVFILE_CheckFileName>(dlsym(cobalt, "AVFILE_CheckFileName"));
    auto checkFake = reinterpret_cast<PFN_AVFILE_CheckFileName>(dlsym(fake, "AVFILE_CheckFileName"));
    ASSERT_TRUE(checkCobalt && checkFake);
    // Both libraries export the same name; different addresses show that neither lookup ended in
    // the other library.
    ASSERT_NE(reinterpret_cast<void*>(checkCobalt), reinterpret_cast<void*>(checkFake));
    const char* cobaltName = "/card/230115-101500-101504-10100P000000-0001.h264";
    const char* fakeName = "/card/recording.fake";
    EXPECT_EQ(checkCobalt(cobaltName), RESULT_OK);
    EXPECT_EQ(checkCobalt(fakeName), RESULT_FAIL);
    EXPECT_EQ(checkFake(cobaltName), RESULT_FAIL);
    EXPECT_EQ(checkFake(fakeName), RESULT_OK);
    auto markCobalt = reinterpret_cast<PFN_AVFILE_CheckWaterMark>(dlsym(cobalt, "AVFILE_CheckWaterMark"));
    auto markFake = reinterpret_cast<PFN_AVFILE_CheckWaterMark>(dlsym(fake, "AVFILE_CheckWaterMark"));
    // Eight zero bytes tell the two apart by a second function: one plug-in accepts them, the
    // other does not.
    const uint8_t unmarked[8] = {};
    EXPECT_EQ(markCobalt(unmarked, 8), RESULT_OK);
    EXPECT_EQ(markFake(unmarked, 8), RESULT_FAIL);
    // From here on checkFake and markFake must not be called, as their code may be unmapped.
    dlclose(fake);
    EXPECT_EQ(checkCobalt(cobaltName), RESULT_OK) << "unloading one plug-in left the other working";
    dlclose(cobalt);
}

TEST(TwoPlugins, OnlyTheExportsAreVisible)
{
    for (const std::string& library : {kCobalt, kFake}) {
        std::vector<std::string> names = ExportedNames(library);
        // The exact count also catches a missing export, or an extra one that has the right
        // prefix.
        EXPECT_EQ(names.size(), 19u) << library;
        // rfind from position 0 can match only at the start of the name, so this tests the prefix.
        for (const std::string& name : names)
            EXPECT_EQ(name.rfind("AVFILE_", 0), 0u) << library << ": " << name;
    }
}
