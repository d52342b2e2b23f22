#include "FramePacer.h"

int CFramePacer::Next(int64_t time)
{
    // The gap is measured before it is scaled: an absurd time must not
    // overflow the product.
    const bool hasGap = last_ != 0 && time > last_;
    const uint64_t gap = hasGap ? uint64_t(time) - uint64_t(last_) : 0;
    last_ = time;
    if (!hasGap || gap > uint64_t(kMaxFilledGapUs)) {
        carry_ = 0;
        return 1;
    }
    const int64_t elapsed = int64_t(gap) * fps_ + carry_;
    if (elapsed > kSecond) {
        carry_ = elapsed % kSecond;
        return int(elapsed / kSecond);
    }
    carry_ = 0;
    return 1;
}
