#include "CodecLog.h"
#include <mutex>
extern "C" {
#include <libavutil/log.h>
}

void SetUpCodecLog()
{
#ifdef NDEBUG
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
#endif
}
