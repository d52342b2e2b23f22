// Still pictures of the playing channels: the capture button writes the
// sounding channel's picture under a name the user picks, and the report
// page gets temporary pictures of the channels on show.
#include <sys/stat.h>
#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImage>
#include <QStandardPaths>
#include <QTimer>
#include "DlgGetPicture.h"
#include "DlgVideo.h"
#include "GPSTool.h"
#include "Language.h"
#include "RegularFile.h"
#include "TimeUtil.h"
#include "UITool.h"
#include "VehicleTexts.h"

QString CDlgVideo::CaptureFileName(const SYSTEMTIME& time, int channel)
{
    return QString::asprintf("%04d-%02d-%02d %02d-%02d-%02d_%d", time.wYear, time.wMonth, time.wDay, time.wHour,
                             time.wMinute, time.wSecond, channel + 1);
}

QString CDlgVideo::ChooseCaptureFile(const QString& defaultName)
{
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(CLanguage::GetInstance()->GetString(kCaptureFileTypeText));
    dialog.setDefaultSuffix(QStringLiteral("jpg"));
    // Pictures go to the user's pictures folder (XDG), not wherever the
    // program was started from.
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    dialog.setDirectory(QDir(pictures).exists() ? pictures : QDir::homePath());
    dialog.selectFile(defaultName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

// The engine writes BMP pictures; the dialog offers JPEG, so the picture is
// converted unless the user asked for a ".bmp" name. The picture is made in
// memory and written whole, so that what reaches the disk is checked byte for
// byte: the name then holds the whole picture, or stays as it was.
bool CDlgVideo::SavePicture(const QString& bmpPath, const QString& path)
{
    QImage picture;
    if (!picture.load(bmpPath, "BMP"))
        return false;
    const bool bmp = path.endsWith(QStringLiteral(".bmp"), Qt::CaseInsensitive);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, bmp ? "BMP" : "JPG", bmp ? -1 : 90) || bytes.isEmpty())
        return false;
    // Only a regular file at the name the user chose: in a shared folder a
    // link put there by someone else would carry the picture elsewhere.
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (lstat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return false;
    return ReplaceFileWhole(name.toStdString(), bytes.constData(), size_t(bytes.size()), 0666) == 0;
}

bool CDlgVideo::CaptureJpg()
{
    if (!player_.IsOpen())
        return false;
    const int channel = GetSoundChannel();
    if (channel >= OpenCount())
        return false;
    // The picture on show at the press: the group plays on while the user
    // names the file, so it is taken before the save dialog opens.
    QString bmp;
    const bool captured = CaptureToTemp(channel, bmp);
    SYSTEMTIME now{};
    GetLocalTime(now);
    const QString path = ChooseCaptureFile(CaptureFileName(now, channel));
    const bool saved = !path.isEmpty() && captured && SavePicture(bmp, path);
    if (!bmp.isEmpty())
        QFile::remove(bmp);
    if (path.isEmpty())
        return false;   // cancelled: nothing is written
    if (!saved)
        ShowMessage(kCaptureFailedText);
    return saved;
}

bool CDlgVideo::CaptureToTemp(int channel, QString& path)
{
    path = MakeTempFilePath(QStringLiteral("tramvue"), QStringLiteral(".bmp"));
    if (path.isEmpty())
        return false;
    if (player_.CaptureBMP(channel, path))
        return true;
    // The name was made as an empty file: a failed capture leaves no picture behind.
    QFile::remove(path);
    return false;
}

void CDlgVideo::CaptureAllToTemp(std::vector<QString>& paths, int64_t* soundingTime)
{
    const int sounding = GetSoundChannel();
    for (int i = 0; i < OpenCount(); ++i) {
        QString path;
        if (soundingTime && i == sounding)
            CapturePictureOnScreen(i, path, *soundingTime);
        else
            CaptureToTemp(i, path);
        paths.push_back(path);
    }
}

bool CDlgVideo::CapturePictureOnScreen(int channel, QString& path, int64_t& time)
{
    // The pane's time is that of the picture the engine holds, except while
    // a newer one is being drawn (the capture then waits for it): a capture
    // that saw the time change may be of either, and is taken again.
    constexpr int kTries = 3;
    const CWndView* view = channel >= 0 && channel < kPaneCount ? panes_[channel].GetView() : nullptr;
    bool captured = false;
    for (int i = 0; i < kTries; ++i) {
        if (i > 0 && !path.isEmpty())
            QFile::remove(path);
        const int64_t before = view ? view->GetPictureTime() : 0;
        captured = CaptureToTemp(channel, path);
        time = view ? view->GetPictureTime() : 0;
        if (time == before)
            break;
    }
    return captured;
}

int64_t CDlgVideo::CaptureReportPictures(std::vector<QString>& paths)
{
    const int sounding = GetSoundChannel();
    int64_t time = 0;
    if (layout_.GetVisibleCount() == 1) {
        QString path;
        if (CapturePictureOnScreen(sounding, path, time)) {
            paths.push_back(path);
            return time;
        }
    }
    CaptureAllToTemp(paths, &time);
    return time;
}

VehicleAtPicture CDlgVideo::VehicleAt(int64_t picture)
{
    if (!player_.IsOpen())
        return {};
    if (picture == 0)
        picture = GetShownPictureTime();
    if (picture == 0)
        picture = fileInfo_.firstFrameTime + int64_t(player_.GetPlayTime()) * 1000;
    const uint32_t epoch = readingsEpoch_;
    // What the engine handed on for the picture has been posted and may still
    // wait in the queue. The rest is on its way until a sample of the
    // picture's time or later came; paused, the engine hands on the samples
    // of the picture on screen as it draws it, so the wait ends once that
    // picture has been shown for a while.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    int waitMs = kReadingWaitMs;
    if (const int sounding = GetSoundChannel(); player_.IsPaused() && sounding < kPaneCount) {
        const uint32_t shownFor = GetTickCount() - panes_[sounding].GetView()->GetPictureArrival();
        waitMs = shownFor >= uint32_t(kReadingWaitMs) ? 0 : kReadingWaitMs - int(shownFor);
    }
    if (epoch == readingsEpoch_ && readings_.NewestTime() < picture && waitMs > 0) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(waitMs);
        readingWait_ = &loop;
        readingWaitTime_ = picture;
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        readingWait_ = nullptr;
    }
    // Another group or position meanwhile: the pictures are not of it.
    if (epoch != readingsEpoch_)
        return {};
    return readings_.At(picture);
}

void CDlgVideo::OnReport()
{
    // The wait for the picture's samples runs the event loop: a second press
    // queued meanwhile opens no second page.
    if (!player_.IsOpen() || reporting_)
        return;
    reporting_ = true;
    std::vector<QString> pictures;
    const VehicleAtPicture at = VehicleAt(CaptureReportPictures(pictures));
    ReportVehicleTexts vehicle;
    vehicle.driver = VehicleTexts::FromTerminal(terminalInfo_).driver;
    vehicle.longitude = at.longitude;
    vehicle.latitude = at.latitude;
    // The GPS record keeps hundredths; the formatter takes tenths. Without a
    // sample of the picture the page says that its speed is not known.
    vehicle.speed = at.speedKnown ? CGPSTool::FormatSpeed(at.speed / 10, at.speedUnit == 1)
                                  : CLanguage::GetInstance()->GetString(kUnknownText);
    vehicle.direction = at.direction;
    // A window of the main window's: the main window runs modally, and a page
    // outside it would leave the notes dialog beside the page blocked.
    RunReportPage(pictures, vehicle, this);
    reporting_ = false;
}
