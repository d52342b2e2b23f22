// The main window as the video area sees it.
#pragma once
#include "AVPlay.h"
#include "RecordTypes.h"

class CAVPlayer;

// What the video area asks of the main window: the folder's plug-in name,
// the side-data callback, and the views that follow the open group. The
// later functions have empty bodies, so a host that does not show those
// views needs nothing for them.
class IVideoAreaHost {
public:
    virtual ~IVideoAreaHost() = default;
    virtual PluginName GetPluginName() = 0;
    virtual void CenterMapOnFirstGps(CAVPlayer& player) = 0;
    // The main window's side-data callback and its user data.
    virtual BFrameCallBack GetSideDataCallBack() = 0;
    virtual void* GetSideDataUser() = 0;
    virtual void SetPlayFileInfo(const FileInfo& info) = 0;
    virtual void ClearPlayViews() = 0;
    virtual void SelectPickerItem(int index) = 0;
    virtual void ToggleFullScreen() = 0;
    // After a seek: the map's track, and its vehicle, start again with the
    // next GPS sample.
    virtual void ResetMapTrack() {}
    // Play was paused: the map shows the vehicle at the picture where it stopped.
    virtual void PlayPaused() {}
    // Paused, another picture came on screen (a seek's, or the one the
    // paused clock reaches after it): the map's vehicle follows it.
    virtual void PausedPictureShown() {}
    // After a seek: the speed curve and the input view drop what lies after
    // the new position, given in seconds from the group's start.
    virtual void TrimTelemetryAfter(int secondsFromStart) { (void)secondsFromStart; }
    // Runs the settings dialog modally; true when it ended with OK.
    virtual bool RunConfigDialog() { return false; }
};
