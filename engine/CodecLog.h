// libavcodec's own log lines (damaged streams make it complain at length)
// are for debug builds; release builds keep them off the terminal.
#pragma once

// Sets the library's log level once for the process.
void SetUpCodecLog();
