/*
 * Places five child widgets by hand from one computed layout and turns the filter panel's messages
 * into a switch of view or a command to the main window. A resize and a LayoutRequest event both
 * end in RecalcLayout, which keeps the rectangles in layout_ and applies them. The preview page
 * and the file lists get the same rectangle, so ShowView has only to swap their visibility.
 * SetMainWindow and SetTabs are called after construction; until both tabs are known, the joint to
 * the top bar is not painted.
 */
#include "DlgPanelFile.h"
#include <QMenu>
#include <QPainter>
#include <QTreeWidget>
#include "Language.h"
#include "MessageEvent.h"
#include "Setting.h"
#include "SpreadsheetExport.h"
#include "TramvueButton.h"
#include "UITool.h"

namespace {

// COLORREF keeps red in the lowest byte, unlike an RRGGBB number. In these greys the three bytes
// are equal, so the order makes no difference here; another colour would need it.
constexpr COLORREF kOutlineColor = 0x7F7F7F;      // RGB(127, 127, 127)
constexpr COLORREF kTabJointColor = 0xB7B7B7;     // RGB(183, 183, 183)

void Place(QWidget* widget, const LayoutRect& r)
{
    if (!widget)
        return;
    widget->setGeometry(r.left, r.top, std::max(0, r.Width()), std::max(0, r.Height()));
    widget->update();
}

}  // namespace

CDlgPanelFile::CDlgPanelFile(QWidget* parent, std::function<std::vector<QString>()> drives)
    : QWidget(parent), fileList_(this), previewPage_(this), filterPanel_(this, std::move(drives)), calendar_(this),
      channelTimeline_(this)
{
    // The lists start hidden and the preview page shown, which must agree with the initial
    // VIEW_PREVIEW in shownView_.
    fileList_.hide();
    previewPage_.show();
    calendar_.setObjectName(QString::number(CWndCalendar::kControlId));
    calendar_.show();
    filterPanel_.show();
    channelTimeline_.setObjectName(QString::number(CWndChannelRecord::kControlId));
    channelTimeline_.show();
    for (QTreeWidget* list : {fileList_.GetFileList(), fileList_.GetAlarmList()}) {
        if (!list)
            continue;
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        // For a scroll area such as the tree, Qt gives this position in viewport coordinates, so
        // it is mapped from the viewport and not from the list, whose header would shift it.
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& at) {
            QMenu menu;
            QAction* exportList = menu.addAction(CLanguage::GetInstance()->GetString(CSpreadsheetExport::kTitleText));
            // exec() blocks until the menu closes and returns null when it is dismissed, so
            // nothing is exported then.
            if (menu.exec(list->viewport()->mapToGlobal(at)) == exportList)
                ExportList(list);
        });
    }
}

// Any list other than the file list is given the alarm tab's text; without a tab the text is
// empty.
void CDlgPanelFile::ExportList(QTreeWidget* list)
{
    const bool files = list == fileList_.GetFileList();
    CxTramvueButton* tab = files ? fileList_.GetFileTab() : fileList_.GetAlarmTab();
    CSpreadsheetExport().ExportList(list, tab ? tab->text() : QString());
}

// The parts are both members and child widgets. Members are destroyed before the QWidget base, and
// a dying child leaves its parent's list, so the base does not delete them again.
CDlgPanelFile::~CDlgPanelFile() = default;

void CDlgPanelFile::SetMainWindow(QObject* mainWindow)
{
    mainWindow_ = mainWindow;
    fileList_.SetMainWindow(mainWindow);
    previewPage_.SetMainWindow(mainWindow);
    filterPanel_.SetMainWindow(mainWindow);
    calendar_.SetMainWindow(mainWindow);
}

void CDlgPanelFile::SetTabs(QWidget* fileTab, QWidget* videoTab)
{
    fileTab_ = fileTab;
    videoTab_ = videoTab;
}

// An unknown index leaves the current view and shownView_ unchanged.
void CDlgPanelFile::ShowView(int index)
{
    if (index != VIEW_PREVIEW && index != VIEW_LIST)
        return;
    shownView_ = index;
    QWidget* preview = &previewPage_;
    QWidget* shown = index == VIEW_LIST ? static_cast<QWidget*>(&fileList_) : preview;
    QWidget* hidden = index == VIEW_LIST ? preview : static_cast<QWidget*>(&fileList_);
    shown->show();
    hidden->hide();
}

void CDlgPanelFile::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcLayout();
}

void CDlgPanelFile::RecalcLayout()
{
    layout_ = FilePanelLayout::Compute(width(), height(), CSetting::GetInstance()->GetShowAlarmType() != 0,
                                       filterPanel_.GetRequiredHeight());
    Place(&calendar_, layout_.calendar);
    Place(&filterPanel_, layout_.filter);
    // Both views are placed, the hidden one too, so switching between them needs no new layout.
    Place(&previewPage_, layout_.views);
    Place(&fileList_, layout_.views);
    Place(&channelTimeline_, layout_.timeline);
    update();
}

bool CDlgPanelFile::event(QEvent* event)
{
    // The filter panel asks for a new layout when the rows it needs change.
    if (event->type() == QEvent::LayoutRequest) {
        // The panel's own size may be unchanged here, so no resize event would follow;
        // RecalcLayout asks the filter panel for its required height again.
        RecalcLayout();
        return QWidget::event(event);
    }
    // The type check has to come before the cast below. Every event of this type is then consumed
    // with true, including messages the switch does not know.
    if (event->type() != CMessageEvent::EventType())
        return QWidget::event(event);
    const auto* message = static_cast<CMessageEvent*>(event);
    const WPARAM w = message->WParam();
    const LPARAM l = message->LParam();
    switch (message->Message()) {
    case WM_FILTER_NOTIFY:
        if (w == FILTER_VIEW_CHANGE && l == FILTER_VIEW_LIST)
            ShowView(VIEW_LIST);
        else if (w == FILTER_VIEW_CHANGE && l == FILTER_VIEW_PREVIEW)
            ShowView(VIEW_PREVIEW);
        else if (w == FILTER_SEARCH && l == 0)
            PostMessage(mainWindow_, WM_PANEL_COMMAND, PANEL_OPEN_FOLDER, 0);
        break;
    case WM_PANEL_REPAINT:
        channelTimeline_.update();
        break;
    default:
        break;
    }
    return true;
}

void CDlgPanelFile::paintEvent(QPaintEvent*)
{
    const QRect client = rect();
    if (client.isEmpty())
        return;
    QPainter dc(this);
    // r and b lie one past the last pixel, unlike QRect::right() and bottom(): at a width of 800,
    // r is 800 and the last column is 799.
    const int l = client.left(), t = client.top(), r = client.left() + client.width(),
              b = client.top() + client.height();
    QPoint position(l - 1, b - 4);
    DrawArc(&dc, kOutlineColor, l + 4, b - 4, 5, 180.f, 90.f, &position);
    position = QPoint(r + 2, b - 6);
    DrawArc(&dc, kOutlineColor, r - 3, b - 6, 5, 270.f, 90.f, &position);

    // The joint under the top bar: the line breaks beneath the file tab.
    if (fileTab_ && videoTab_) {
        // The tabs are not children of this panel, so their corners go through screen coordinates
        // to reach its own.
        const QRect f(mapFromGlobal(fileTab_->mapToGlobal(QPoint(0, 0))), fileTab_->size());
        const QRect v(mapFromGlobal(videoTab_->mapToGlobal(QPoint(0, 0))), videoTab_->size());
        dc.setPen(QColor(127, 127, 127));
        // With the file tab at x 100 and 90 wide, the lines run from 0 to 100 and from 190 to r,
        // leaving the tab open to the page.
        dc.drawLine(l, t + 1, f.left(), t + 1);
        dc.drawLine(f.left() + f.width(), t + 1, r, t + 1);
        const int vr = v.left() + v.width(), vb = v.top() + v.height();
        FillSolidRect(&dc, QRect(v.left(), vb - 1, v.width(), 1), kTabJointColor);
        // The darker end pixels come after the strip, which covers the same row and would paint
        // over them.
        FillSolidRect(&dc, QRect(v.left(), vb - 1, 1, 1), kOutlineColor);
        FillSolidRect(&dc, QRect(vr - 1, vb - 1, 1, 1), kOutlineColor);
    }
}
