// What a video pane asks of the video area that owns it: selection, layouts,
// picture fit, mirror, zoom, full screen and the settings dialog.
#pragma once
#include "AvShow.h"

class IVideoPaneOwner {
public:
    virtual ~IVideoPaneOwner() = default;
    virtual void SelectPane(int index) = 0;
    virtual void ToggleMaximize(int index) = 0;
    virtual void ShowOneWindow() = 0;
    virtual void ShowFourWindows() = 0;
    virtual void ShowNineWindows() = 0;
    virtual void ShowConfigDialog() = 0;
    virtual void RecalcPanes() = 0;
    virtual void ToggleMirror(int index) = 0;
    virtual void ToggleMirrorAll() = 0;
    virtual void ToggleFullScreen() = 0;
    // Crops the pane's channel to the rectangle in picture pixels, or shows
    // the whole picture again when the pane is already zoomed.
    virtual void ToggleZoom(int index, const AvShowRect& rect) = 0;
    virtual bool IsPlayerOpen() const = 0;
    virtual bool IsMirrored(int index) const = 0;
    virtual bool AreAllMirrored() const = 0;
    virtual bool IsFullScreen() const = 0;
};
