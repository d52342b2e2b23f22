// The user's commands on the video area: the control bar's buttons, the seek
// and volume bars, and what the panes ask for (mirror, zoom, full screen,
// settings). Everything here runs on the interface thread.
#include <algorithm>
#include "DlgConvert.h"
#include "DlgVideo.h"

void CDlgVideo::OnCtrlBarCommand(int id)
{
    switch (id) {
    case CDlgCtrlBar::ID_PLAY: TogglePause(); break;
    case CDlgCtrlBar::ID_STOP: StopPlay(); break;
    case CDlgCtrlBar::ID_FULL_SCREEN: ToggleFullScreen(); break;
    case CDlgCtrlBar::ID_AVI: ShowConvertDialog(); break;
    case CDlgCtrlBar::ID_CAPTURE: CaptureJpg(); break;
    case CDlgCtrlBar::ID_REPORT: OnReport(); break;
    case CDlgCtrlBar::ID_ONE_WINDOW: ShowOneWindow(); break;
    case CDlgCtrlBar::ID_FOUR_WINDOWS: ShowFourWindows(); break;
    case CDlgCtrlBar::ID_NINE_WINDOWS: ShowNineWindows(); break;
    case CDlgCtrlBar::ID_SOUND: ToggleSound(); break;
    case CDlgCtrlBar::ID_FAST: Faster(); break;
    case CDlgCtrlBar::ID_SLOW: Slower(); break;
    case CDlgCtrlBar::ID_NEXT_SECTION: NextGroup(); break;
    case CDlgCtrlBar::ID_PRIOR_SECTION: PreviousGroup(); break;
    default: break;   // the hidden buttons do nothing
    }
}

void CDlgVideo::OnProgressReleased(int controlId, int)
{
    // The bars' own positions are read: the message only says which bar moved.
    if (controlId == CDlgCtrlBar::kSeekBarId)
        SeekFromBar();
    else if (controlId == CDlgCtrlBar::kVolumeBarId)
        OnVolume();
}

void CDlgVideo::OnProgressChanged(int controlId, int)
{
    if (controlId == CDlgCtrlBar::kVolumeBarId)
        OnVolume();
}

void CDlgVideo::UpdatePlayButton()
{
    ctrlBar_.SetPlayState(player_.IsOpen() ? player_.IsPaused() : true);
}

void CDlgVideo::UpdateSoundButton()
{
    ctrlBar_.SetSoundState(soundOn_);
}

void CDlgVideo::TogglePause()
{
    if (!player_.IsOpen()) {
        // Play opens the current group again from its start; the open sets the button.
        PlayIndex(current_);
        return;
    }
    player_.Pause(!player_.IsPaused());
    UpdatePlayButton();
    if (host_ && player_.IsPaused())
        host_->PlayPaused();
}

void CDlgVideo::Faster()
{
    if (!player_.IsOpen())
        return;
    player_.Faster();
    ctrlBar_.UpdateRateText();
}

void CDlgVideo::Slower()
{
    if (!player_.IsOpen())
        return;
    player_.Slower();
    ctrlBar_.UpdateRateText();
}

void CDlgVideo::SetSound(bool on)
{
    soundOn_ = on;
    if (on)
        player_.PlaySound(GetSoundChannel());
    else
        player_.StopSound();
}

void CDlgVideo::ToggleSound()
{
    if (!player_.IsOpen())
        return;
    SetSound(!soundOn_);
    UpdateSoundButton();
}

void CDlgVideo::OnVolume()
{
    // The sound flag and button follow the bar even while nothing is open.
    const int v = ctrlBar_.GetVolumeBar()->GetPos();
    if (v > 0) {
        SetSound(true);
        UpdateSoundButton();
        if (player_.IsSoundStopped())
            player_.PlaySound(GetSoundChannel());
        player_.SetVolume(v);
    } else {
        SetSound(false);
        UpdateSoundButton();
    }
}

void CDlgVideo::SeekFromBar()
{
    if (!player_.IsOpen())
        return;
    SeekTo(ctrlBar_.GetSeekBar()->GetPos());
}

void CDlgVideo::SeekTo(int ms)
{
    // The samples kept came from before the new position; the seek hands on
    // the ones where it lands.
    ClearReadings();
    player_.Seek(ms);
    if (host_) {
        host_->ResetMapTrack();
        host_->TrimTelemetryAfter(ms / 1000);
    }
}

void CDlgVideo::ToggleMirror(int index)
{
    if (!player_.IsOpen() || index < 0 || index >= kPaneCount)
        return;
    mirror_[index] = !mirror_[index];
    player_.SetMirrorMode(index, mirror_[index] ? 1 : 0);
}

bool CDlgVideo::IsMirrored(int index) const
{
    return index >= 0 && index < kPaneCount && mirror_[index];
}

bool CDlgVideo::AreAllMirrored() const
{
    if (!player_.IsOpen())
        return false;
    for (int i = 0; i < OpenCount(); ++i)
        if (!mirror_[i])
            return false;
    return true;
}

void CDlgVideo::ToggleMirrorAll()
{
    if (!player_.IsOpen())
        return;
    const bool v = !AreAllMirrored();
    for (int i = 0; i < OpenCount(); ++i) {
        mirror_[i] = v;
        player_.SetMirrorMode(i, v ? 1 : 0);
    }
}

void CDlgVideo::ToggleZoom(int index, const AvShowRect& rect)
{
    if (!player_.IsOpen() || index < 0 || index >= kPaneCount)
        return;
    // A second drag shows the whole picture again, whatever was dragged.
    CWndView* view = panes_[index].GetView();
    if (zoom_[index]) {
        view->EnableSelection(true);
        player_.SetPlayRect(index, nullptr);
    } else {
        view->EnableSelection(false);
        player_.SetPlayRect(index, &rect);
    }
    zoom_[index] = !zoom_[index];
}

void CDlgVideo::ToggleFullScreen()
{
    // The main window flips its state and, through the video panel, calls SetFullScreen.
    if (host_)
        host_->ToggleFullScreen();
}

void CDlgVideo::ShowConfigDialog()
{
    // Changed switches and places of the lines show at once.
    if (host_ && host_->RunConfigDialog()) {
        ShowDriverOSD();
        ShowLicenseNumOSD();
    }
}

void CDlgVideo::ShowConvertDialog()
{
    if (!convertDlg_)
        return;
    if (convertDlg_->isMinimized())
        convertDlg_->showNormal();
    convertDlg_->show();
    if (current_ >= 0 && current_ < int(playList_.size()))
        convertDlg_->SetRecord(playList_[size_t(current_)]);
}
