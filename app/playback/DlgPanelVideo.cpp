/*
 * Lays out and paints the playback page: the video area, the curves, the thumbnail strip with its
 * toggle button, and the map frame. The settings decide which side windows exist for the user,
 * while pickerShown_ and fullScreen_ hold the state that changes while the page runs; Options
 * gathers both for each layout. RecalcLayout stores the result in layout_, which paintEvent and
 * ShowPicker read again, so it has to match what is on the screen. FillPicker turns the play list
 * into thumbnails and hands them to the strip by posted messages.
 */
#include "DlgPanelVideo.h"
#include <QKeyEvent>
#include <QPainter>
#include <cstring>
#include "DlgCapture.h"
#include "DlgCurve.h"
#include "GMap.h"
#include "MessageEvent.h"
#include "Setting.h"
#include "TextEncoding.h"
#include "TramvueButton.h"
#include "UITool.h"
#include "WndFrame.h"

namespace {

constexpr COLORREF kPanelColor = 0xE6E6E6;        // RGB(230, 230, 230)
constexpr COLORREF kOutlineColor = 0x7F7F7F;      // RGB(127, 127, 127)
constexpr COLORREF kPickerColor = 0xF2F2F2;       // RGB(242, 242, 242)
constexpr COLORREF kTabJointColor = 0xB7B7B7;     // RGB(183, 183, 183)
constexpr unsigned kHandCursor = 164;

QRect ToQRect(const LayoutRect& r)
{
    return QRect(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
}

void Place(QWidget* widget, const LayoutRect& r)
{
    if (!widget)
        return;
    widget->setGeometry(ToQRect(r));
    widget->update();
}

// The name is appended directly, so the theme folder has to end with a separator.
QString ThemeFile(const char* name)
{
    return QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) + QLatin1String(name);
}

}  // namespace

CDlgPanelVideo::CDlgPanelVideo(QWidget* parent) : QWidget(parent), videoArea_(this), picker_(this)
{
    // Read before CreateChildren, which uses it for the strip's visibility and the toggle's
    // images.
    pickerShown_ = CSetting::GetInstance()->GetShowPicker() != 0;
    CreateChildren();
}

CDlgPanelVideo::~CDlgPanelVideo()
{
    // Members outlive the destructor's body, so picker_ still exists during this call. The map
    // frame, curve panel and toggle are children and are deleted by the QWidget base.
    StopPickerFill();
    // The popup has no parent window: it goes with the panel.
    delete capturePopup_;
}

void CDlgPanelVideo::CreateChildren()
{
    videoArea_.show();
    mapFrame_ = new CWndFrame(this);
    mapFrame_->setObjectName(QStringLiteral("403"));
    mapFrame_->show();
    curvePanel_ = new CDlgCurve(this);
    curvePanel_->show();
    picker_.SetSliderCursor(kHandCursor);
    picker_.SetVertical(true);
    picker_.setVisible(pickerShown_);
    capturePopup_ = new CDlgCapture(nullptr);
    pickerToggle_ = new CxTramvueButton(this);
    pickerToggle_->setObjectName(QString::number(kToggleId));
    pickerToggle_->show();
    connect(pickerToggle_, &QPushButton::clicked, this, [this] { ShowPicker(!pickerShown_); });
    UpdateToggleImages(pickerShown_);
    AddPlaceholders();
    // Comes last because the lines above show the windows that the settings may hide again.
    ApplyViewSettings();
}

void CDlgPanelVideo::SetMainWindow(QObject* mainWindow)
{
    mainWindow_ = mainWindow;
    // The strip and the popup notify the main window directly; their messages do not pass through
    // this panel's event().
    picker_.SetNotify(mainWindow, WM_PICKER_SELECT);
    capturePopup_->SetNotifyWnd(mainWindow);
}

void CDlgPanelVideo::SetTabs(QWidget* topBar, QWidget* fileTab, QWidget* videoTab)
{
    topBar_ = topBar;
    fileTab_ = fileTab;
    videoTab_ = videoTab;
}

// The map window's parent is the frame's inner window, and null while there is no frame.
QWidget* CDlgPanelVideo::GetMapParent() const
{
    return mapFrame_ ? mapFrame_->GetChildHwnd() : nullptr;
}

// Thirty numbered empty thumbnails until the first play list arrives.
void CDlgPanelVideo::AddPlaceholders()
{
    const QString image = ThemeFile("video_bk_small_ex.jpg");
    for (int i = 1; i <= kPlaceholderCount; ++i)
        picker_.AddItem(PickerItem{image, QString::number(i), 0, 0});
    picker_.Refresh();
}

// This only hides. A window whose setting is switched on later is not brought back by calling it
// again.
void CDlgPanelVideo::ApplyViewSettings()
{
    CSetting* setting = CSetting::GetInstance();
    if (curvePanel_ && setting->GetShowCurve() == 0)
        curvePanel_->hide();
    if (setting->GetShowMap() == 0)
        mapFrame_->hide();
    if (setting->GetHidePicker() != 0) {
        picker_.hide();
        pickerToggle_->hide();
    }
}

// The settings are read afresh on each call, so a changed setting takes effect at the next
// RecalcLayout.
VideoPanelOptions CDlgPanelVideo::Options() const
{
    CSetting* setting = CSetting::GetInstance();
    VideoPanelOptions options;
    options.fullScreen = fullScreen_;
    options.showCurve = setting->GetShowCurve() != 0;
    options.showMap = setting->GetShowMap() != 0;
    options.hidePicker = setting->GetHidePicker() != 0;
    options.pickerShown = pickerShown_;
    return options;
}

void CDlgPanelVideo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CDlgPanelVideo::RecalcLayout()
{
    // An empty panel keeps the previous layout and leaves the children where they are.
    if (rect().isEmpty())
        return;
    layout_ = VideoPanelLayout::Compute(width(), height(), Options());
    Place(&videoArea_, layout_.video);
    // In full screen the side windows are hidden and keep their old places until the next normal
    // layout.
    if (!layout_.fullScreen) {
        Place(curvePanel_, layout_.curves);
        Place(&picker_, layout_.picker);
        Place(mapFrame_, layout_.mapFrame);
        Place(pickerToggle_, layout_.toggle);
        // The map follows its frame, so it is moved after the frame has its new geometry.
        if (map_)
            map_->MoveWindow();
    }
    update();
}

// Changes visibility and the flag but computes no layout; the new state reaches layout_ at the
// next RecalcLayout, for example on a resize.
void CDlgPanelVideo::SetFullScreen(bool on)
{
    videoArea_.SetFullScreen(on);
    ShowSideWindows(!on);
    fullScreen_ = on;
}

// Touches a side window only if its setting allows it, so leaving full screen does not reveal a
// map or curve panel the user switched off. The strip also needs pickerShown_, whereas its toggle
// returns even when the strip is folded. The capture popup is hidden on entry and not shown again
// on return.
void CDlgPanelVideo::ShowSideWindows(bool show)
{
    CSetting* setting = CSetting::GetInstance();
    if (setting->GetShowMap() != 0)
        mapFrame_->setVisible(show);
    if (setting->GetHidePicker() == 0) {
        if (pickerShown_)
            picker_.setVisible(show);
        pickerToggle_->setVisible(show);
    }
    if (curvePanel_ && setting->GetShowCurve() != 0)
        curvePanel_->setVisible(show);
    if (!show)
        capturePopup_->hide();
}

void CDlgPanelVideo::ShowPicker(bool show)
{
    if (show == pickerShown_)
        return;
    pickerShown_ = show;
    // Saved at once, so the next panel's constructor starts with the same state.
    CSetting::GetInstance()->SetShowPicker(show ? 1 : 0);
    UpdateToggleImages(show);
    picker_.setVisible(show);
    // Without a map there is no frame to widen or narrow, so the whole layout is computed again.
    if (CSetting::GetInstance()->GetShowMap() == 0) {
        RecalcLayout();
        return;
    }
    // Only the map frame's left edge moves; the video area keeps its size.
    layout_.mapFrame.left = VideoPanelLayout::MapLeftForPicker(layout_.pickerArea, show);
    Place(mapFrame_, layout_.mapFrame);
    if (map_)
        map_->MoveWindow();
    // The strip's background is drawn by this panel, as a rounded box or plain panel colour, so
    // its area needs repainting after the switch.
    update(ToQRect(layout_.pickerArea));
}

void CDlgPanelVideo::UpdateToggleImages(bool shown)
{
    const QString folder = QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) + "picker/";
    if (shown)
        pickerToggle_->SetImages(folder + "btn_show_picker_left.jpg", folder + "btn_show_picker_left_sel.jpg");
    else
        pickerToggle_->SetImages(folder + "btn_show_picker_right.jpg", folder + "btn_show_picker_right_sel.jpg");
}

void CDlgPanelVideo::ClearPicker()
{
    StopPickerFill();
    picker_.Clear();
}

// One item per record in list order, up to kMaxPickerItems; longer lists are cut off. A start of
// 7:05:09 gives the caption "07:05:09", and data holds the record's index in the list.
std::vector<PickerItem> CDlgPanelVideo::BuildPickerItems(const std::vector<FileRecord>& list)
{
    std::vector<PickerItem> items;
    const size_t count = std::min(list.size(), size_t(kMaxPickerItems));
    items.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const FileRecord& record = list[i];
        // The path may fill its field without a terminating zero, so the length is bounded by the
        // field's size. The string copy then supplies the zero that c_str() needs.
        const std::string path(record.previewPath, strnlen(record.previewPath, sizeof(record.previewPath)));
        PickerItem item;
        item.imagePath = AnsiToWide(path.c_str());
        item.caption = QString::asprintf("%02d:%02d:%02d", record.start.wHour, record.start.wMinute,
                                         record.start.wSecond);
        item.data = int(i);
        item.data2 = 0;
        items.push_back(std::move(item));
    }
    return items;
}

int CDlgPanelVideo::FillPicker()
{
    // With no play list, or an empty one, the strip keeps what it shows.
    if (!playList_ || playList_->empty())
        return 0;
    // The strip takes the items on the interface thread, then refreshes and
    // the panel repaints.
    CWndPickerManager::PostItems(&picker_, BuildPickerItems(*playList_));
    // Posted after the items, so that they are already in the strip when event() refreshes it.
    PostMessage(this, WM_PICKER_REFRESH);
    return 0;
}

// The popup has no parent, so the point is in screen coordinates. For y = 300 it covers 235 to
// 295, leaving 5 pixels above the point.
void CDlgPanelVideo::ShowCapturePopupAt(const QPoint& point, bool show)
{
    capturePopup_->setGeometry(point.x(), point.y() - 65, 80, 60);
    capturePopup_->setVisible(show);
    capturePopup_->update();
}

bool CDlgPanelVideo::event(QEvent* event)
{
    if (event->type() == CMessageEvent::EventType()) {
        auto* message = static_cast<CMessageEvent*>(event);
        if (message->Message() == WM_PICKER_REFRESH) {
            picker_.Refresh();
            update();
        }
        // Other messages are consumed here too and do not reach QWidget.
        return true;
    }
    return QWidget::event(event);
}

void CDlgPanelVideo::keyPressEvent(QKeyEvent* event)
{
    // Esc never travels further than this page: in full screen it leaves it.
    if (event->key() == Qt::Key_Escape) {
        if (fullScreen_) {
            // Done before the callback, so onEscape_ finds fullScreen_ already false and the side
            // windows restored.
            SetFullScreen(false);
            if (onEscape_)
                onEscape_();
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CDlgPanelVideo::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // The popup is a window of its own and would stay on the screen when the page is hidden.
    capturePopup_->hide();
}

void CDlgPanelVideo::paintEvent(QPaintEvent*)
{
    const QRect client = rect();
    if (client.isEmpty())
        return;
    QPainter dc(this);
    const int l = client.left(), t = client.top(), r = client.left() + client.width(),
              b = client.top() + client.height();
    FillSolidRect(&dc, client, kPanelColor);
    QPoint position(l - 1, b - 4);
    DrawArc(&dc, kOutlineColor, l + 4, b - 4, 5, 180.f, 90.f, &position);
    position = QPoint(r + 2, b - 6);
    DrawArc(&dc, kOutlineColor, r - 3, b - 6, 5, 270.f, 90.f, &position);

    const LayoutRect& area = layout_.pickerArea;
    if (!layout_.fullScreen && !area.IsEmpty()) {
        if (pickerShown_) {
            // The order matters: the square fill would cover the outline, and the corners it
            // leaves outside the curve are then painted back in the panel's colour.
            FillSolidRect(&dc, ToQRect(area), kPickerColor);
            DrawRoundRect(&dc, area.left, area.top, area.right, area.bottom, 8, 8, kOutlineColor);
            FillCorners(&dc, area.left, area.top, area.right, area.bottom, kPanelColor, true, true, true, true);
        } else {
            FillSolidRect(&dc, ToQRect(area), kPanelColor);
        }
    }

    // The joint under the top bar: the line breaks beneath the video tab.
    if (topBar_ && topBar_->isVisible() && fileTab_ && videoTab_) {
        const QRect f(mapFromGlobal(fileTab_->mapToGlobal(QPoint(0, 0))), fileTab_->size());
        const QRect v(mapFromGlobal(videoTab_->mapToGlobal(QPoint(0, 0))), videoTab_->size());
        dc.setPen(QColor(127, 127, 127));
        // With the video tab at x 200 and 90 wide, the lines run from 0 to 200 and from 290 to r.
        // The file tab gets the closed bottom edge instead.
        dc.drawLine(l, t + 1, v.left(), t + 1);
        dc.drawLine(v.left() + v.width(), t + 1, r, t + 1);
        const int fr = f.left() + f.width(), fb = f.top() + f.height();
        FillSolidRect(&dc, QRect(f.left(), fb - 1, f.width(), 1), kTabJointColor);
        FillSolidRect(&dc, QRect(f.left(), fb - 1, 1, 1), kOutlineColor);
        FillSolidRect(&dc, QRect(fr - 1, fb - 1, 1, 1), kOutlineColor);
    }
}
