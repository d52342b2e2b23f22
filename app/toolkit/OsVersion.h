// The operating-system version tests some windows choose their look by. They
// ask about Windows releases; this system offers everything the newer
// releases do (layered windows, composition, translucency), so it reports
// itself as a current NT-class system, version 10.0. The rules themselves
// take any version, so callers and tests can ask about one.
#pragma once

struct OsVersion {
    bool ntPlatform = false;
    int major = 0;
    int minor = 0;
};

// The version this system reports: NT platform, 10.0.
OsVersion GetOsVersion();

bool IsWindows2000OrLater(const OsVersion& version);
bool IsWindows2000(const OsVersion& version);
bool IsWindowsXP(const OsVersion& version);         // 5.1 and 5.2
bool IsWindowsVistaOrLater(const OsVersion& version);
bool IsWindows7(const OsVersion& version);

bool IsWindows2000OrLater();        // true here
bool IsWindows2000();               // false here
bool IsWindowsXP();                 // false here
bool IsWindowsVistaOrLater();       // true here
