// The video area as the main window sees it: the shell's view interface,
// forwarded to CDlgVideo.
#pragma once
#include "DlgVideo.h"
#include "ShellViews.h"

// Holds no state of its own: each call goes straight to the one CDlgVideo given at construction,
// so play lists, layouts and on-screen texts live there alone.
class CVideoAreaAdapter : public IVideoArea {
public:
    explicit CVideoAreaAdapter(CDlgVideo& area) : area_(area) {}
    QWidget* GetWidget() override { return &area_; }
    void SetPlayList(const std::vector<FileRecord>& list) override { area_.SetPlayList(list); }
    // The pointer is passed on as it comes, so it is valid for as long as CDlgVideo keeps it.
    std::vector<FileRecord>* GetPlayList() override { return area_.GetPlayList(); }
    void SetPluginName(const PluginName& name) override { area_.SetPluginName(name); }
    void SetFullScreen(bool on) override { area_.SetFullScreen(on); }
    void PlayIndex(int index) override { area_.PlayIndex(index); }
    void PlayFile(const std::string& path) override { area_.PlayFile(path); }
    void StopPlay() override { area_.StopPlay(); }
    bool IsConverting() override { return area_.IsConverting(); }
    int GetPlayTime() override { return area_.GetPlayTime(); }
    // The pause state is asked of the player inside the area, not of the area itself.
    bool IsPaused() override { return area_.GetPlayer().IsPaused(); }
    FileInfo GetFileInfo() override
    {
        // Value-initialised first, so that a field the area does not fill is not left
        // indeterminate.
        FileInfo info{};
        area_.GetFileInfo(info);
        return info;
    }
    void ResetPanes() override { area_.ResetPanes(); }
    void ShowOneWindow() override { area_.ShowOneWindow(); }
    void ShowFourWindows() override { area_.ShowFourWindows(); }
    void ShowNineWindows() override { area_.ShowNineWindows(); }
    void ShowDriverOSD() override { area_.ShowDriverOSD(); }
    void ShowLicenseNumOSD() override { area_.ShowLicenseNumOSD(); }
    void ShowIoAlarmOSD(const StatusRecord& status) override { area_.ShowIoAlarmOSD(status); }
    void ShowAccOSD(const StatusRecord& status) override { area_.ShowAccOSD(status); }
    void AddGpsReading(int64_t frameTime, const GpsRecord& gps, const QString& longitude,
                       const QString& latitude) override
    {
        area_.AddGpsReading(frameTime, gps, longitude, latitude);
    }
    // Both references go through untouched, so nothing is preset here when the area reports false.
    bool GpsAtShownPicture(GpsRecord& gps, int64_t& time) override
    {
        return area_.GpsAtShownPicture(gps, time);
    }

private:
    // Not owned: the area must outlive this adapter.
    CDlgVideo& area_;
};
