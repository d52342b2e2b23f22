#include "FramePacer.h"

int CFramePacer::Next(int64_t time)
{
    int64_t elapsed = 0;
    if (last_ != 0 && time > last_)
        elapsed = (time - last_) * fps_ + carry_;
    last_ = time;
    if (elapsed > kSecond) {
        // A gap of hours would ask for a flood of copies; a recording's gap is bounded by its day.
        const int64_t periods = elapsed / kSecond;
        carry_ = elapsed % kSecond;
        return periods > 86400LL * fps_ ? int(86400LL * fps_) : int(periods);
    }
    carry_ = 0;
    return 1;
}
