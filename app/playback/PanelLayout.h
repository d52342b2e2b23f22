// Where the children of the video page and the file page go for a client
// size and the view settings: plain arithmetic, so the pages only move
// windows to the rectangles it gives.
#pragma once
#include "VideoLayout.h"

struct VideoPanelOptions {
    bool fullScreen = false;
    bool showCurve = true;      // [VIDEO] ShowCurve
    bool showMap = true;        // [VIDEO] ShowMap
    bool hidePicker = false;    // [Picker] HidePicker
    bool pickerShown = true;    // [Picker] ShowPicker, flipped by the toggle button
};

struct VideoPanelLayout {
    static constexpr int kMargin = 5;
    static constexpr int kPickerWidth = 120;
    static constexpr int kToggleWidth = 9;
    static constexpr int kToggleHeight = 8;

    // In full screen only the video area is placed (the whole client).
    LayoutRect video;
    LayoutRect curves;
    LayoutRect pickerArea;
    LayoutRect picker;
    LayoutRect mapFrame;
    LayoutRect toggle;
    bool fullScreen = false;

    // Empty when the client is empty.
    static VideoPanelLayout Compute(int width, int height, const VideoPanelOptions& options);
    // The map frame's left edge after the toggle button, the video area
    // keeping its size.
    static int MapLeftForPicker(const LayoutRect& pickerArea, bool pickerShown);
};

struct FilePanelLayout {
    static constexpr int kCalendarRight = 175;
    static constexpr int kFilterHeight = 80;
    static constexpr int kFilterHeightWithAlarms = 114;

    LayoutRect calendar;
    LayoutRect filter;
    LayoutRect views;       // the preview page and the file list share it
    LayoutRect timeline;

    // filterNeed is the filter panel's own required height.
    static FilePanelLayout Compute(int width, int height, bool showAlarmType, int filterNeed);
};
