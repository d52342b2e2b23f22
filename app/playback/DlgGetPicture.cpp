/*
 * Runs the report page: a dialog with the recording's pictures in a grid, the speed and driver
 * lines and a map, beside a notes window. RunReportPage hands over the pictures and texts before
 * exec(), because OnInitDialog reads them once to fill the controls, create the notes window and
 * place both. A click on a tile comes back as a posted message and passes that picture to the
 * notes. For paper, DrawPage lays out the first page anew from the same grid functions and leaves
 * later pages to the notes dialog. OnDestroy ends it all once and deletes pictures that lie in the
 * private temporary folder.
 */
#include "DlgGetPicture.h"
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <algorithm>
#include "ColorRef.h"
#include "DialogUnits.h"
#include "DlgPrintNotes.h"
#include "Language.h"
#include "MessageEvent.h"
#include "PrintWnd.h"
#include "Setting.h"
#include "UITool.h"
#include "WndImg.h"
#include "XImg.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// Ticks of the vehicle timer over every report page of the process: the
// first page shows the vehicle twice, later pages once.
int g_vehicleTicks = 0;

// A file of the process's private temporary folder, named by a path that
// really leads there (no link, no "..").
bool IsPrivateTemporaryFile(const QString& path)
{
    const QString folder = GetPrivateTempFolder();
    if (folder.isEmpty() || path.isEmpty())
        return false;
    // The link check looks at the file itself; canonicalPath() below resolves links and ".." in
    // the folders that lead to it.
    const QFileInfo file(path);
    if (file.isSymLink() || !file.isFile())
        return false;
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    // The file must lie directly in the folder, since one in a subfolder has another canonical
    // path. A folder that does not exist gives an empty canonical path, which must not count as a
    // match.
    return !canonicalFolder.isEmpty() && file.canonicalPath() == canonicalFolder;
}

}  // namespace

// Creates the controls with starting sizes in dialog units; Layout gives them their final places.
// The tiles stay hidden and the timer stopped until OnInitDialog. A single and a double click on a
// tile send the same message.
CDlgGetPicture::CDlgGetPicture(QWidget* parent) : CDlgPopupBase(kTemplateId, parent)
{
    resize(DluSize(469, 437));
    speedText_ = new QLabel(this);
    speedText_->setObjectName(QString::number(IDC_SPEED));
    speedText_->setGeometry(QRect(QPoint(DluX(37), DluY(49)), DluSize(149, 9)));
    driverText_ = new QLabel(this);
    driverText_->setObjectName(QString::number(IDC_DRIVER));
    driverText_->setGeometry(QRect(QPoint(DluX(229), DluY(48)), DluSize(148, 9)));
    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setStyleSheet(QStringLiteral("QFrame { color: black; }"));
    mapArea_ = frame;
    mapArea_->setObjectName(QString::number(IDC_MAP_AREA));
    mapArea_->setGeometry(QRect(QPoint(DluX(35), DluY(269)), DluSize(387, 127)));
    noteText_ = new QLabel(this);
    noteText_->setWordWrap(true);
    noteText_->setObjectName(QString::number(IDC_NOTE));
    noteText_->setGeometry(QRect(QPoint(DluX(35), DluY(403)), DluSize(292, 9)));
    // The speed and driver lines hold texts from the recording: shown as they stand, never as markup.
    for (QLabel* label : {speedText_, driverText_, noteText_})
        label->setTextFormat(Qt::PlainText);
    centreButton_ = new QPushButton(this);
    centreButton_->setObjectName(QString::number(IDC_CENTRE));
    centreButton_->setGeometry(QRect(QPoint(DluX(369), DluY(398)), DluSize(50, 14)));
    // Enter never presses a button of the page.
    centreButton_->setAutoDefault(false);
    connect(centreButton_, &QPushButton::clicked, this, &CDlgGetPicture::ShowVehicle);

    printWnd_ = new CPrintWnd(this);
    printWnd_->SetOwner(this);
    for (int i = 0; i < kTileCount; ++i) {
        auto* tile = new CWndImg(this);
        tile->setObjectName(QString::number(IDC_FIRST_TILE + i));
        tile->SetIndex(i);
        tile->SetDblClkNotify(this, WM_PICTURE_CLICK);
        tile->SetClickNotify(this, WM_PICTURE_CLICK);
        tile->hide();
        tiles_[i] = tile;
    }
    vehicleTimer_.setInterval(kVehicleTimerMs);
    connect(&vehicleTimer_, &QTimer::timeout, this, &CDlgGetPicture::OnTimer);
    // While placed, dragging by the caption bar does nothing.
    GetCaptionBar()->installEventFilter(this);
}

// OnDestroy still reaches the tiles here, because Qt deletes child widgets later, in the base
// class destructor. After a normal close through done() it returns at once.
CDlgGetPicture::~CDlgGetPicture()
{
    OnDestroy();
}

// Adds to the pictures already there instead of replacing them. The order counts: index i is the
// tile, the printed cell and the picture a click selects.
void CDlgGetPicture::SetPictures(const std::vector<QString>& pictures)
{
    pictures_.insert(pictures_.end(), pictures.begin(), pictures.end());
}

void CDlgGetPicture::SetVehicleInfo(const QString& longitude, const QString& latitude, int direction,
                                    const QString& speed)
{
    longitude_ = longitude;
    latitude_ = latitude;
    direction_ = direction;
    speed_ = speed;
}

CWndImg* CDlgGetPicture::GetTile(int index) const
{
    return index >= 0 && index < kTileCount ? tiles_[index] : nullptr;
}

bool CDlgGetPicture::OnInitDialog()
{
    int mapType = 0;
    std::string page, longitude, latitude;
    CSetting::GetInstance()->GetMapConfig(&mapType, page, longitude, latitude);
    // When the map cannot be set up, the page opens without it. An empty longitude leaves the
    // centre as InitMap set it.
    if (map_.InitMap(mapType, mapArea_, QString::fromStdString(longitude), QString::fromStdString(latitude))) {
        map_.SetMapPage(QString::fromStdString(page));
        if (!longitude_.isEmpty())
            map_.SetCenter(longitude_, latitude_);
    }
    vehicleTimer_.start();

    setWindowTitle(Text(11105));
    centreButton_->setText(Text(11109));
    noteText_->setText(Text(11110));
    speedText_->setText(Text(11112) + ' ' + speed_);
    // The label and the driver apart: "Driver: LI", "司机：李".
    driverText_->setText(Text(11111) + Text(kLabelSeparatorText) + driver_);

    const int shown = std::min<int>(kTileCount, int(pictures_.size()));
    for (int i = 0; i < kTileCount; ++i) {
        if (i < shown)
            tiles_[i]->SetImage(pictures_[i]);
        tiles_[i]->setVisible(i < shown);
    }
    // The order matters: PlaceWindows puts the notes window beside the page, so it must exist by
    // then, and Layout needs the size that PlaceWindows settles.
    CreateNotesDialog();
    PlaceWindows();
    Layout();
    return true;
}

void CDlgGetPicture::CreateNotesDialog()
{
    // A window of its own beside the page; as the page's child it stays
    // usable while the page runs modally, and goes with the page.
    notes_ = new CDlgPrintNotes(this);
    notes_->show();
    notes_->SetReportPage(this);
    if (!pictures_.empty())
        notes_->SetPicture(pictures_[0]);
}

// Puts page and notes side by side, equally large and centred as a pair. On a 1920 by 1080 desktop
// a page of 700 by 710 goes to x 260, y 185, and the notes start at 960. A page 1000 wide would
// need 2000, so both shrink to 960.
void CDlgGetPicture::PlaceWindows()
{
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect desktop = screen ? screen->geometry() : QRect(0, 0, 2 * width(), height());
    int w = width(), h = height();
    if (desktop.width() < 2 * w)
        w = desktop.width() / 2;
    // Also never taller than the desktop, so the caption bar stays reachable.
    if (desktop.height() < h)
        h = desktop.height();
    const int x = desktop.left() + (desktop.width() - 2 * w) / 2;
    const int y = desktop.top() + (desktop.height() - h) / 2;
    setGeometry(x, y, w, h);
    if (notes_) {
        notes_->setGeometry(x + w, y, w, h);
        notes_->update();
        notes_->SetPlaced();
    }
    update();
    SetPlaced();
}

// Freezes the size the window has now, so it must follow setGeometry. The flag also makes the
// mouse handlers ignore dragging from here on.
void CDlgGetPicture::SetPlaced()
{
    placed_ = true;
    setFixedSize(size());
}

// A size change can arrive before the controls exist, and Layout uses them unchecked.
void CDlgGetPicture::OnSizeClient(int, int, int)
{
    if (centreButton_)
        Layout();
}

// Works downwards from the top for the texts and pictures and upwards from the bottom for the
// button and note; the map gets what is left between. At a width of 700 the driver line starts at
// 10 with at least 330 pixels and the speed line at 350 with at least 340. The text widths and the
// button's width can grow here but do not shrink.
void CDlgGetPicture::Layout()
{
    const int l = 0, t = 0, r = width(), b = height();
    const int y0 = t + 30;
    const int middle = l + (r - l) / 2;
    // Each text gets the room up to its neighbour, so that no text is cut.
    driverText_->setGeometry(l + 10, y0, std::max(driverText_->width(), middle - 10 - (l + 10)),
                             driverText_->height());
    speedText_->setGeometry(middle, y0, std::max(speedText_->width(), r - 10 - middle), driverText_->height());
    const int picturesTop = y0 + driverText_->height() + 10;

    // The button is as wide as its text needs; the note takes the row up to
    // it, on two lines when one is not enough.
    centreButton_->resize(std::max(centreButton_->width(), centreButton_->sizeHint().width()),
                          centreButton_->height());
    const int buttonTop = b - 30 - centreButton_->height();
    centreButton_->move(r - 10 - centreButton_->width(), buttonTop);
    const int noteWidth = std::max(1, centreButton_->x() - 10 - (l + 10));
    const int noteHeight = std::max(centreButton_->height(), noteText_->heightForWidth(noteWidth));
    // The note shares its bottom edge with the button and grows upwards: a note of 40 pixels
    // beside a button of 24 starts 16 above it, within the 30 pixels kept free under the map.
    noteText_->setGeometry(l + 10, buttonTop + centreButton_->height() - noteHeight, noteWidth, noteHeight);

    const ReportGrid grid = GetGrid(int(pictures_.size()));
    const int areaWidth = (r - 10) - (l + 10);
    const QRect area = RectLTRB(l + 10, picturesTop, r - 10, picturesTop + GetReportGridHeight(areaWidth, grid));
    ArrangeTiles(area, grid);

    const int mapTop = area.top() + area.height() + 10;
    // When the pictures leave no room, the bottom edge is held at the top edge instead of rising
    // above it. The map is told to move after its frame has the new place.
    mapArea_->setGeometry(RectLTRB(l + 10, mapTop, r - 10, std::max(mapTop, buttonTop - 30)));
    map_.MoveWindow();
}

// Shows a tile for each cell, also for a cell beyond the last picture, which overrides the hiding
// done in OnInitDialog. DrawPictures fills such cells black on paper.
void CDlgGetPicture::ArrangeTiles(const QRect& area, const ReportGrid& grid)
{
    const std::vector<QRect> cells = ArrangeReportCells(area, grid, 2);
    for (size_t i = 0; i < cells.size() && i < tiles_.size(); ++i) {
        tiles_[i]->setGeometry(cells[i]);
        tiles_[i]->show();
    }
}

// Serves both the button and the timer. Without a complete position there is nothing to mark, and
// the map stays as it is.
void CDlgGetPicture::ShowVehicle()
{
    if (longitude_.isEmpty() || latitude_.isEmpty())
        return;
    map_.ShowVehicle(0, QStringLiteral(" "), longitude_, latitude_, &driver_, nullptr, direction_);
    map_.SetCenter(longitude_, latitude_);
}

// The first page shows the vehicle at tick 0, skips tick 1, then shows it again at tick 2 and
// stops. A later page starts at tick 3, so it shows the vehicle once and stops. If the first page
// closes after a single tick, the next one carries on at tick 1.
void CDlgGetPicture::OnTimer()
{
    const int tick = g_vehicleTicks++;
    if (tick == 0) {
        ShowVehicle();
    } else if (tick >= 2) {
        ShowVehicle();
        vehicleTimer_.stop();
    }
}

// The range check covers a click on a tile that has no picture. The notes pointer is null once
// OnDestroy has run, and a posted click may still arrive then.
void CDlgGetPicture::OnPictureClick(int index)
{
    if (index >= 0 && index < int(pictures_.size()) && notes_)
        notes_->SetPicture(pictures_[index]);
}

bool CDlgGetPicture::event(QEvent* event)
{
    if (event->type() == CMessageEvent::EventType()) {
        const auto* message = static_cast<CMessageEvent*>(event);
        if (message->Message() == WM_PICTURE_CLICK) {
            OnPictureClick(int(message->WParam()));
            return true;
        }
    }
    return CDlgPopupBase::event(event);
}

// Return and Enter are swallowed here, so the dialog's default handling does not see them.
void CDlgGetPicture::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept();
        close();
        return;
    default:
        CDlgPopupBase::keyPressEvent(event);
    }
}

void CDlgGetPicture::mouseMoveEvent(QMouseEvent* event)
{
    if (placed_)
        return;
    CDlgPopupBase::mouseMoveEvent(event);
}

// Returning true keeps the move from reaching the caption bar. Its other events pass, so clicks on
// it still work.
bool CDlgGetPicture::eventFilter(QObject* watched, QEvent* event)
{
    if (placed_ && watched == GetCaptionBar() && event->type() == QEvent::MouseMove)
        return true;
    return CDlgPopupBase::eventFilter(watched, event);
}

void CDlgGetPicture::Print()
{
    printWnd_->Print();
}

bool CDlgGetPicture::PrintTo(QPrinter& printer)
{
    return printWnd_->PrintTo(printer);
}

// Page 1 is the report itself and the notes follow: with three notes pages the count is 4, and
// DrawPage maps pages 2 to 4 to notes pages 0 to 2.
int CDlgGetPicture::GetPageCount(QPainter& painter, const QRect& pageRect, double xScale, double yScale) const
{
    return 1 + (notes_ ? notes_->GetNotesPageCount(painter, pageRect, xScale, yScale) : 1);
}

void CDlgGetPicture::DrawPage(int page, QPainter& painter, const QRect& pageRect, double xScale, double yScale)
{
    if (page != 1) {
        if (notes_)
            notes_->DrawNotesPage(painter, pageRect, xScale, yScale, page - 2);
        return;
    }
    // Starts empty for each drawing of page 1, so mapDrawn and the cells describe the latest one.
    // The scales turn screen pixels into printer units: at a scale of 2 the left margin is 156 and
    // the gap 20.
    printedLayout_ = PrintedLayout();
    const int top = int(yScale * 60), left = int(xScale * 78), gap = int(yScale * 10);
    const int pageRight = pageRect.left() + pageRect.width();
    const int pageBottom = pageRect.top() + pageRect.height();
    int y = top;
    CDlgPrintNotes::DrawTitle(painter, pageRect, xScale, &y, Text(11105));
    y += 2 * gap;

    painter.save();
    painter.setFont(printWnd_->GetFont());
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip;
    // The 1 by 1 rectangle just gives the starting corner; with TextDontClip the text runs on
    // beyond it.
    painter.drawText(QRect(left, y, 1, 1), flags, driverText_->text());
    painter.drawText(QRect(pageRect.width() / 2, y, 1, 1), flags, speedText_->text());
    painter.restore();
    y += int(yScale * driverText_->height());
    y += gap;

    const ReportGrid grid = GetGrid(int(pictures_.size()));
    const int areaLeft = pageRect.left() + left, areaRight = pageRight - left;
    const QRect area = RectLTRB(areaLeft, y, areaRight, y + GetReportGridHeight(areaRight - areaLeft, grid));
    DrawPictures(painter, area, grid, int(xScale * 2));
    y = area.top() + area.height() + gap;

    // Never past the page's end, where the map would be cut off.
    const int mapBottom = std::min(pageBottom, y + int(yScale * mapArea_->height()));
    DrawMap(painter, RectLTRB(areaLeft, y, areaRight, mapBottom), xScale, yScale);
}

void CDlgGetPicture::DrawPictures(QPainter& painter, const QRect& area, const ReportGrid& grid, int gap)
{
    printedLayout_.pictureArea = area;
    printedLayout_.cells = ArrangeReportCells(area, grid, gap);
    for (size_t i = 0; i < printedLayout_.cells.size(); ++i) {
        const QRect& cell = printedLayout_.cells[i];
        if (i >= pictures_.size()) {
            FillSolidRect(&painter, cell, 0x000000);
            continue;
        }
        // A picture that does not load leaves its cell empty.
        CxImg picture;
        if (picture.Load(pictures_[i]))
            picture.DrawToRect(&painter, cell);
    }
}

// Records the rectangle even when nothing gets drawn, while mapDrawn turns true only after the
// image is on the page. An empty rectangle means the pictures used up the page.
void CDlgGetPicture::DrawMap(QPainter& painter, const QRect& rect, double xScale, double yScale)
{
    printedLayout_.mapRect = rect;
    if (rect.isEmpty())
        return;
    // The map component draws the map for the paper itself, at the size in
    // screen pixels that the paper rectangle stands for, so nothing that lies
    // over the page on the screen can end up in the report.
    const QImage image = map_.RenderImage(std::max(1, int(rect.width() / xScale)),
                                          std::max(1, int(rect.height() / yScale)));
    if (image.isNull())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(rect, image);
    painter.restore();
    printedLayout_.mapDrawn = true;
}

void CDlgGetPicture::done(int result)
{
    OnDestroy();
    CDlgPopupBase::done(result);
}

// Reached from done() and from the destructor; the flag lets the work happen once. The notes
// dialog loses its pointer to the page first, so it cannot call into a page that is closing. If
// the page is deleted before the deferred deletion runs, Qt deletes the notes as its child and
// drops the pending event.
void CDlgGetPicture::OnDestroy()
{
    if (destroyed_)
        return;
    destroyed_ = true;
    vehicleTimer_.stop();
    if (notes_) {
        // Later: the close may come from inside the notes dialog's own handler.
        notes_->SetReportPage(nullptr);
        notes_->hide();
        notes_->deleteLater();
        notes_ = nullptr;
    }
    for (CWndImg* tile : tiles_)
        tile->ClearImage();
    map_.FreeMap();
    RemoveTemporaryPictures();
}

// Pictures from any other place belong to someone else and stay on disk.
void CDlgGetPicture::RemoveTemporaryPictures()
{
    for (const QString& path : pictures_) {
        if (IsPrivateTemporaryFile(path))
            QFile::remove(path);
    }
}

// Blocks until the page is closed and returns the dialog's result. By then the pictures from the
// private temporary folder have been removed, so the caller must not count on those files
// afterwards.
int RunReportPage(const std::vector<QString>& pictures, const ReportVehicleTexts& vehicle, QWidget* parent)
{
    CDlgGetPicture page(parent);
    page.SetPictures(pictures);
    page.SetDriverText(vehicle.driver);
    page.SetVehicleInfo(vehicle.longitude, vehicle.latitude, vehicle.direction, vehicle.speed);
    return page.exec();
}
