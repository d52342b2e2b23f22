// The two engine switches the settings store hands on at start and on change.
#include "Setting.h"
#include "AVPlay.h"

void CSetting::ApplyRgb16()
{
    AVPLAY_SetDDrawParam(rgb16_);
}

void CSetting::ApplyWaterMark()
{
    AVPLAY_SetVideoParam(waterMark_);
}
