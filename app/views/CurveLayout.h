// Where the parts of a curve window lie for a client rectangle: the cursor
// text line, the ruler, the plot, the zoom tip, the slider strip and the row
// slider. Plain arithmetic, shared by the window and its tests.
#pragma once
#include "ViewRect.h"

struct CurveLayoutInput {
    ViewRect client;
    int leftMargin = 50;
    int textHeight = 14;          // measured height of a 12-pixel text line
    bool timeSliderShown = true;
    bool rowSliderShown = false;
    bool arrowMode = false;
};

struct CurveLayout {
    ViewRect viewRect;            // client less the slider strip and the right margin
    ViewRect innerRect;           // where a press moves the cursor
    ViewRect cursorTextRect;
    ViewRect scaleRect;           // the ruler, 20 pixels high
    ViewRect cornerRect;          // top-right corner beside the ruler
    ViewRect plotRect;
    ViewRect tipRect;             // the zoom-level tip
    ViewRect sliderStripRect;
    ViewRect timeSliderRect;      // empty when the time slider is hidden
    ViewRect rowSliderRect;       // empty when the row slider is hidden
    ViewRect leftArrowRect;       // arrow mode only
    ViewRect rightArrowRect;
};

CurveLayout ComputeCurveLayout(const CurveLayoutInput& in);
