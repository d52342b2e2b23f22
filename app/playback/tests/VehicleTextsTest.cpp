// The vehicle's texts by their one meaning: every family's card, made with a
// plate, a driver and a company that differ, gives each through its plug-in's
// folder check in its own place, and the texts the views show follow.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "AVPlay.h"
#include "FixtureTestSupport.h"
#include "VehicleTexts.h"

namespace {

constexpr const char* kPlate = "PLATE-X1";
constexpr const char* kDriver = "DRIVER-Y2";
constexpr const char* kCompany = "FLEET-Z3";

class VehicleTextsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { AVPLAY_Initialize(); }
    static void TearDownTestSuite() { AVPLAY_UnInitialize(); }
    TempFolder cards_;
};

TEST_F(VehicleTextsTest, EveryFamilyGivesThePlateDriverAndCompanyTheirPlaces)
{
    const struct Case {
        const char* family;
        const char* plugin;
        bool plate, driver, company;   // what the family's recordings carry
    } cases[] = {
        {"cobalt", "fendra_cobalt.so", true, true, true},
        {"amber-asf", "fendra_amber.so", true, true, true},
        {"basalt", "fendra_basalt.so", false, true, true},
        {"dune", "fendra_dune.so", true, false, false},
        {"ember", "fendra_ember.so", true, true, true},
        {"flint", "fendra_flint.so", true, true, true},
    };
    for (const Case& c : cases) {
        const std::string card = cards_.Path() + c.family + "/";
        ASSERT_EQ(RunProgram({TRAMVUE_BIN_DIR "/fixturegen", c.family, "--out", card, "--days", "1", "--channels", "1",
                              "--plate", kPlate, "--driver", kDriver, "--company", kCompany})
                      .status,
                  0)
            << c.family;
        PluginName plugin{};
        TerminalInfo terminal{};
        IoNames names{};
        ASSERT_EQ(AVPLAY_CheckFolder(card.c_str(), nullptr, 0, 0, &plugin, &terminal, &names), 0)
            << c.family;
        EXPECT_STREQ(plugin.name, c.plugin);
        const VehicleTexts vehicle = VehicleTexts::FromTerminal(terminal);
        const QString plate = c.plate ? kPlate : "", driver = c.driver ? kDriver : "",
                      company = c.company ? kCompany : "";
        EXPECT_EQ(vehicle.plate, plate) << c.family;
        EXPECT_EQ(vehicle.driver, driver) << c.family;
        EXPECT_EQ(vehicle.company, company) << c.family;
        // The map names the vehicle by its plate; the company and driver line.
        EXPECT_EQ(vehicle.VehicleName(), c.plate ? plate : vehicle.terminal) << c.family;
        EXPECT_EQ(vehicle.CompanyAndDriver(), company.isEmpty() ? driver : company + ", " + driver) << c.family;
    }
}

TEST_F(VehicleTextsTest, TextsOfFullFieldsAndMissingOnes)
{
    TerminalInfo info{};
    std::memcpy(info.text3, "ABCDEFGHIJKLMNOPQRST", 20);   // no terminator: ends with the field
    std::strcpy(info.text1, "DVR-7");
    std::strcpy(info.text4, "WANG");
    VehicleTexts vehicle = VehicleTexts::FromTerminal(info);
    EXPECT_EQ(vehicle.plate, QString("ABCDEFGHIJKLMNOPQRST"));
    EXPECT_EQ(vehicle.VehicleName(), vehicle.plate);
    EXPECT_EQ(vehicle.CompanyAndDriver(), QString("WANG"));   // no company: the driver alone
    info.text3[0] = 0;
    std::strcpy(info.text2, "FLEET");
    vehicle = VehicleTexts::FromTerminal(info);
    EXPECT_EQ(vehicle.VehicleName(), QString("DVR-7"));        // no plate: the recorder's name
    EXPECT_EQ(vehicle.CompanyAndDriver(), QString("FLEET, WANG"));
}

} // namespace
