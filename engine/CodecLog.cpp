/*
 * Turns library logging off where NDEBUG is defined, otherwise does nothing.
 */
#include "CodecLog.h"
extern "C" {
#include <libavutil/log.h>
}

void SetUpCodecLog()
{
#ifdef NDEBUG
    av_log_set_level(AV_LOG_QUIET);
#endif
}
