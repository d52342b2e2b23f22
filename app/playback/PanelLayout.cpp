/*
 * Splits a client area into child rectangles by plain arithmetic, keeping no state between calls.
 * For the video page the curves' height is fixed first, then the video's width, and the picker,
 * map and toggle are placed from the video's right edge. The file page takes its timeline off the
 * bottom and gives the views what the filter leaves.
 */
#include "PanelLayout.h"
#include <algorithm>

VideoPanelLayout VideoPanelLayout::Compute(int width, int height, const VideoPanelOptions& options)
{
    VideoPanelLayout out;
    if (width <= 0 || height <= 0)
        return out;
    if (options.fullScreen) {
        out.fullScreen = true;
        out.video = {0, 0, width, height};
        return out;
    }
    const LayoutRect r{kMargin, kMargin, width - kMargin, height - kMargin};
    const int w = width - 2 * kMargin;
    const int h = height - 2 * kMargin;

    const int curveHeight = options.showCurve ? int(h * 0.3) : 0;
    // Four pixels lie between the video area and the curves.
    out.curves = {kMargin, r.bottom - curveHeight + 4, width - kMargin, r.bottom};

    const int pickerWidth = options.hidePicker ? 0 : kPickerWidth;
    // With the map off, the video takes over the map's width: at width 1010, w is 1000, so the
    // video is 600 wide beside a map, else 880 with a 120 picker shown or 1000 without.
    int videoWidth = int(w * 0.6);
    if (!options.showMap)
        videoWidth = options.pickerShown ? w - pickerWidth : w;
    out.video = {kMargin, kMargin, kMargin + videoWidth, r.bottom - curveHeight};

    out.pickerArea = {out.video.right, kMargin, out.video.right + pickerWidth, out.video.bottom};
    out.picker = {out.pickerArea.left + 20, out.pickerArea.top + 3, out.pickerArea.right - 8,
                  out.pickerArea.bottom - 3};
    const int mapLeft = options.pickerShown ? out.video.right + pickerWidth + 5 : out.video.right + 12;
    out.mapFrame = {mapLeft, kMargin, r.right, out.video.bottom};

    // The 4 is half of kToggleHeight, which centres the button vertically on the picker area.
    const int toggleTop = (out.pickerArea.top + out.pickerArea.bottom) / 2 - 4;
    out.toggle = {out.pickerArea.left + 1, toggleTop, out.pickerArea.left + 1 + kToggleWidth,
                  toggleTop + kToggleHeight};
    return out;
}

int VideoPanelLayout::MapLeftForPicker(const LayoutRect& pickerArea, bool pickerShown)
{
    // These offsets must match mapLeft in Compute, or the map would jump at the next layout.
    return pickerShown ? pickerArea.right + 5 : pickerArea.left + 12;
}

FilePanelLayout FilePanelLayout::Compute(int width, int height, bool showAlarmType, int filterNeed)
{
    FilePanelLayout out;
    const int timelineHeight = int(height * 0.2);
    const LayoutRect r{3, 5, width - 3, height - 4};
    const int viewsBottom = r.bottom - timelineHeight - 2;
    out.calendar = {3, 5, kCalendarRight, viewsBottom};
    // A taller filter panel pushes the top of the views down; their bottom stays put.
    const int filterHeight = std::max(showAlarmType ? kFilterHeightWithAlarms : kFilterHeight, filterNeed);
    out.filter = {kCalendarRight, 5, width - 3, 5 + filterHeight};
    out.views = {kCalendarRight, 5 + filterHeight, width - 3, viewsBottom};
    // Two pixels lie between the timeline and the views above it.
    out.timeline = {3, r.bottom - timelineHeight, width - 3, height - 4};
    return out;
}
