/*
 * Answers every version question from one fixed value: the forms without an argument pass
 * GetOsVersion() to the rule of the same name, so a change there changes all of them together.
 */
#include "OsVersion.h"

OsVersion GetOsVersion()
{
    return OsVersion{true, 10, 0};
}

bool IsWindows2000OrLater(const OsVersion& v) { return v.ntPlatform && v.major > 4; }
bool IsWindows2000(const OsVersion& v) { return v.ntPlatform && v.major == 5 && v.minor == 0; }
// With major 5, minor 0 belongs to IsWindows2000, so this takes the other minors and the two never
// both hold.
bool IsWindowsXP(const OsVersion& v) { return v.ntPlatform && v.major == 5 && v.minor != 0; }
bool IsWindowsVistaOrLater(const OsVersion& v) { return v.ntPlatform && v.major > 5; }
bool IsWindows7(const OsVersion& v) { return v.ntPlatform && v.major == 6 && v.minor == 1; }

bool IsWindows2000OrLater() { return IsWindows2000OrLater(GetOsVersion()); }
bool IsWindows2000() { return IsWindows2000(GetOsVersion()); }
bool IsWindowsXP() { return IsWindowsXP(GetOsVersion()); }
bool IsWindowsVistaOrLater() { return IsWindowsVistaOrLater(GetOsVersion()); }
