// The main window as the video area's host, and its map: started when the
// window initialises, polled every 200 ms until its page has loaded, moved
// along with the GPS samples of the playing group.
#include <QString>
#include "AVPlay.h"
#include "DlgCurve.h"
#include "DlgMsgTip.h"
#include "DlgPanelVideo.h"
#include "GPSTool.h"
#include "GpsReadings.h"
#include "MainWindow.h"
#include "Setting.h"
#include "SettingsDialog.h"
#include "TimeUtil.h"
#include "TopBar.h"
#include "VehicleTexts.h"

void CTramvueDlg::StartMap()
{
    int type = 0;
    std::string page, longitude, latitude;
    CSetting::GetInstance()->GetMapConfig(&type, page, longitude, latitude);
    if (!map_.InitMap(type, videoPanel_->GetMapParent(), QString::fromStdString(longitude),
                      QString::fromStdString(latitude)))
        return;
    map_.SetMapPage(QString::fromStdString(page));
    map_.SetMarkerCallback(this, &CTramvueDlg::MapMarkerCallBack);
    mapTimer_.start();
}

void CTramvueDlg::OnMapTimer()
{
    if (!map_.IsLoadComplete())
        return;
    if (!CSetting::GetInstance()->IsEnglish())
        map_.ShowToolbar();
    mapTimer_.stop();
}

int CTramvueDlg::MapMarkerCallBack(int, const char* text, int, int, void*)
{
    // The user data is the map wrapper; the window is the running main window.
    if (CTramvueDlg* main = GetMainWindow())
        main->OnMapMarker(text);
    return 0;
}

void CTramvueDlg::OnMapMarker(const char* text)
{
    int kind = 0;
    if (!CGMap::ParseMapKind(text, kind))
        return;
    CSetting* setting = CSetting::GetInstance();
    if (kind == setting->GetMapType())
        return;
    setting->SetMapSettings(kind, setting->IsTrackGps(), setting->IsFixGps());
    ShowMessageBoxText(10606, MB_OK, this);
    setting->RequestRestart();
    // Closed once this callback has returned; the restart follows the exit.
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void CTramvueDlg::CenterMapOnFirstGps(CAVPlayer& player)
{
    GpsRecord gps{};
    QString longitude, latitude;
    if (player.ReadFirstGPSInfo(0, gps) && CGPSTool::FormatCoordinates(gps, longitude, latitude))
        map_.SetCenter(longitude, latitude);
}

void CTramvueDlg::UpdateMap(const GpsRecord& gps, int64_t frameTime)
{
    QString longitude, latitude;
    if (!CGPSTool::FormatCoordinates(gps, longitude, latitude))
        return;
    UpdateVehicleOnMap(gps, frameTime, longitude, latitude);
    // The map opens at the last position next time.
    map_.SetCenter(longitude, latitude);
    CSetting::GetInstance()->SetMapCenter(longitude.toStdString(), latitude.toStdString());
}

void CTramvueDlg::UpdateVehicleOnMap(const GpsRecord& gps, int64_t frameTime, const QString& longitude,
                                     const QString& latitude)
{
    CSetting* setting = CSetting::GetInstance();
    // The record keeps hundredths; the label names its unit in tenths. The
    // sample's own speed: a held one is older than the last that came.
    const bool own = GpsSpeedPossible(gps.speed, gps.speedUnit);
    const QString label = own ? CGPSTool::FormatSpeed(gps.speed / 10, gps.speedUnit == 1)
                              : CGPSTool::FormatSpeed(lastSpeed_ / 10, lastSpeedUnit_ == 1);
    if (setting->IsTrackGps())
        map_.InsertTrack(0);
    else
        map_.DeleteTrack(0);
    const int sector = CGPSTool::GetCompassSector(gps.direction / 100);
    const VehicleTexts vehicle = VehicleTexts::FromTerminal(search_.GetTerminalInfo());
    // The time of what the popup shows, not of the clock: a seek lands up to
    // a key-frame distance from the time asked, and a sample held back for
    // the map's interval is older than the clock.
    const FileInfo info = video_->GetFileInfo();
    const int64_t seconds = (frameTime - info.firstFrameTime) / 1000000;
    const SYSTEMTIME shown = OffsetSystemTime(info.start, int(std::clamp<int64_t>(seconds, 0, INT32_MAX)));
    map_.UpdateVehicle(0, vehicle.VehicleName(), longitude, latitude, label, sector, &gps, &lastStatus_, &shown,
                       vehicle.driver);
    map_.SetCenter(longitude, latitude);
}

void CTramvueDlg::SelectPickerItem(int index)
{
    videoPanel_->GetPicker()->SelectItem(index);
}

void CTramvueDlg::TrimTelemetryAfter(int secondsFromStart)
{
    telemetry_->TrimAfter(secondsFromStart);
}

bool CTramvueDlg::RunConfigDialog()
{
    CConfigDlg dialog(this);
    return dialog.exec() == QDialog::Accepted;
}

namespace {

struct FolderGroups {
    static constexpr size_t kMaxGroups = 5;
    std::vector<FileGroupRecord> groups;
    static void OnGroup(const FileGroupRecord* record, void* user)
    {
        auto* self = static_cast<FolderGroups*>(user);
        if (record && self->groups.size() < kMaxGroups)
            self->groups.push_back(*record);
    }
};

}  // namespace

bool CTramvueDlg::ReadFolderIoNames(const std::string& folder, IoNames& names)
{
    if (folder.empty() || folder.size() > CFolderSearch::kMaxEnginePath)
        return false;
    const PluginName plugin = search_.GetPluginName();
    FolderGroups found;
    AVPLAY_SearchFile(folder.c_str(), plugin.name, &found, &FolderGroups::OnGroup);
    CWndVideo* pane = GetVideoArea()->GetPane(0);
    WindowHandle* window = pane ? pane->GetViewHwnd() : nullptr;
    for (const FileGroupRecord& group : found.groups) {
        if (group.count < 1)
            continue;
        CAVPlayer player;
        if (player.OpenFileOnce(&plugin, group.paths, group.channels, &window, 1, nullptr, 0, 0) != 0)
            continue;
        IoNames read{};
        const bool got = player.GetIOName(read) && read.count > 0;
        player.CloseFile();
        if (got) {
            names = read;
            return true;
        }
    }
    return false;
}
