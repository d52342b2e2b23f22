// What every family's generator takes, and the table of families that
// fixturegen's command line chooses from. A new family adds one source file
// with its Run function and one line in main.cpp.
#pragma once
#include <string>

// The vehicle's texts that a card's headers carry (--plate, --driver,
// --company); an empty one leaves the family's own sample text in its place.
struct FixtureVehicleTexts {
    std::string plate;
    std::string driver;
    std::string company;
};

struct FixtureOptions {
    std::string outFolder;      // ends with '/'
    int days = 1;
    int channels = 4;
    int seconds = 4;
    FixtureVehicleTexts vehicle;
};

// Writes a whole card and its manifest.txt under options.outFolder; 0 on success.
int RunCobaltFixture(const FixtureOptions& options);
int RunAmberAsfFixture(const FixtureOptions& options); int RunAmberAviFixture(const FixtureOptions& options); int RunAmberEventLogFixture(const FixtureOptions& options);
int RunBasaltFixture(const FixtureOptions& options);
int RunDuneFixture(const FixtureOptions& options);
int RunFlintFixture(const FixtureOptions& options);
int RunEmberFixture(const FixtureOptions& options);
