// libavcodec's own log lines (damaged streams make it complain at length)
// are for debug builds; release builds keep them off the terminal.
#pragma once

// Sets the library's process-wide log level; every decoder calls it when it
// opens, so a level another part of the process set does not stay.
void SetUpCodecLog();
