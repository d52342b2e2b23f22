// The engine's side of a damaged card, one step per call, as the program
// uses the exports: search, capture, play at a rate, convert. Each runs in a
// forked child of a process that has called AVPLAY_Initialize (and started no
// thread), prints what it saw as "key value" lines and returns the child's
// exit status (0 also when the engine refused the file with a clear error).
#pragma once
#include <string>

// One line a group: "group duration_ms D count C path P", P its first file.
int EngineSearch(const std::string& card);
int EngineCapture(const std::string& file, const std::string& bmp);
// Plays for at most seconds of wall time, after a jump to seekMs when it is not negative.
int EnginePlay(const std::string& file, int rate, double seconds, int seekMs);
int EngineConvert(const std::string& file, bool reencode, const std::string& out);
