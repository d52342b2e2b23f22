/*
 * Splits the client rectangle of a curve window in one pass, from the outer edges inward, so later
 * rectangles are derived from earlier ones and the order of the assignments matters.
 */
#include "CurveLayout.h"
#include <algorithm>

CurveLayout ComputeCurveLayout(const CurveLayoutInput& in)
{
    CurveLayout out;
    const ViewRect& c = in.client;
    const int textHeight = std::max(in.textHeight, 14);
    const int sliderH = in.timeSliderShown ? 12 : 0;
    const int rowW = in.rowSliderShown ? 12 : 0;
    out.viewRect = MakeViewRect(c.left, c.top, c.right - rowW - 40, c.bottom - sliderH);
    // For a client of 0,0,800,300 with the defaults this gives 50,4,760,278, which puts the ruler
    // at 18 to 38 and the plot at 42 to 278.
    const ViewRect inner = MakeViewRect(c.left + in.leftMargin, c.top + 4, c.right - rowW - 40, c.bottom - sliderH - 10);
    out.innerRect = inner;
    out.cursorTextRect = MakeViewRect(inner.left, inner.top, inner.right, inner.top + textHeight);
    out.scaleRect = MakeViewRect(inner.left, inner.top + textHeight, inner.right, inner.top + textHeight + 20);
    out.cornerRect = MakeViewRect(c.right - rowW - 40, c.top, c.right, out.scaleRect.bottom);
    out.plotRect = MakeViewRect(inner.left, out.scaleRect.bottom + 4, inner.right, inner.bottom);
    const int centre = (inner.left + inner.right) / 2;
    out.tipRect = MakeViewRect(centre - 30, out.plotRect.top + 10, centre + 30, out.plotRect.bottom - 10);
    out.sliderStripRect = MakeViewRect(c.left, c.bottom - sliderH, c.right, c.bottom);
    if (in.timeSliderShown) {
        const int d = in.arrowMode ? 18 : 1;
        const ViewRect& s = out.sliderStripRect;
        out.timeSliderRect = MakeViewRect(s.left + d, s.top, s.right - d, s.bottom - 2);
    }
    // Takes 8 of the 12 pixels kept by rowW and leaves 4 between it and the plot; when hidden, the
    // rectangle stays default-constructed.
    if (in.rowSliderShown)
        out.rowSliderRect = MakeViewRect(c.right - rowW - 36, out.scaleRect.bottom, c.right - 40, inner.bottom);
    if (in.arrowMode) {
        const ViewRect& s = out.sliderStripRect;
        out.rightArrowRect = MakeViewRect(s.right - 18, s.top, s.right, s.bottom);
        out.leftArrowRect = MakeViewRect(s.left, s.top, s.left + 18, s.bottom);
    }
    return out;
}
