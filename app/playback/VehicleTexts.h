// What a recording says of its vehicle: the terminal texts by their one
// meaning (RecordTypes.h), read from the recorder's 8-bit text once. Every
// view that names the vehicle, its driver or its company takes them from here.
#pragma once
#include <QString>
#include "RecordTypes.h"

struct VehicleTexts {
    QString terminal;   // text 1: the recorder's own name
    QString company;    // text 2
    QString plate;      // text 3: the vehicle's plate number
    QString driver;     // text 4

    static VehicleTexts FromTerminal(const TerminalInfo& info);
    // The vehicle's name on the map: its plate, else the recorder's name.
    QString VehicleName() const { return plate.isEmpty() ? terminal : plate; }
    // The on-screen company and driver line: "company, driver", or the driver alone.
    QString CompanyAndDriver() const;
};
