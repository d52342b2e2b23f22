/*
 * Shows one video pane and passes what the user asks of it to the owner. RecalcPicture places the
 * child view inside a one-pixel border, and runs again whenever the pane or the video changes
 * size. Mouse presses select the pane or open the menu, whose chosen id goes through OnCommand to
 * the owner. The pane does not mark itself as selected: Select only asks, and the frame changes
 * when SetSelected is called.
 */
#include "WndVideo.h"
#include <QContextMenuEvent>
#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include "ColorRef.h"
#include "Language.h"
#include "Setting.h"
#include "UITool.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// Unpacks red from the low byte: 0x3200FF becomes red 255, green 0, blue 50.
QColor Colour(COLORREF c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

}  // namespace

CWndVideo::CWndVideo(QWidget* parent) : QWidget(parent), view_(this)
{
    view_.show();
}

CWndVideo::~CWndVideo() = default;

void CWndVideo::SetSelected(bool selected)
{
    selected_ = selected;
    update();
}

void CWndVideo::SetVideoSize(int width, int height)
{
    videoWidth_ = width;
    videoHeight_ = height;
    RecalcPicture();
}

// Fit mode 1 fills the pane and 0 keeps the video's own proportions; other modes go to
// FitWindowToAspect. The mode is read from the settings on each call, so a changed setting shows
// only after this has run again.
void CWndVideo::RecalcPicture()
{
    const QRect client = rect();
    const int left = client.left() + 1, top = client.top() + 1;
    // Exclusive edges: a pane of 402 by 302 leaves a box of 400 by 300.
    const int right = client.left() + client.width() - 1, bottom = client.top() + client.height() - 1;
    const int mode = CSetting::GetInstance()->GetFilmMode();
    if (mode == 1) {
        view_.setGeometry(left, top, std::max(right - left, 0), std::max(bottom - top, 0));
        return;
    }
    // Also protects the division by h below.
    if (left >= right || top >= bottom)
        return;
    if (mode != 0) {
        FitWindowToAspect(&view_, left, top, right, bottom, mode);
        return;
    }
    const int w = right - left, h = bottom - top;
    int width = w, height = h;
    // With no valid video size the view fills the box.
    if (videoWidth_ > 0 && videoHeight_ > 0) {
        // Proportions are compared as whole percentages. In a box of 400 by 300 (133), a 352 by
        // 288 video (122) is narrower and becomes 366 by 300, while 1920 by 1080 (177) becomes 400
        // by 225.
        const int boxRatio = int(double(w) * 100 / h);
        const int videoRatio = int(double(videoWidth_) * 100 / videoHeight_);
        if (videoRatio < boxRatio) {
            height = h;
            width = int(double(videoWidth_) * h / videoHeight_);
        } else {
            width = w;
            height = int(double(videoHeight_) * w / videoWidth_);
        }
    }
    // Truncated percentages can tie, and the result may then exceed the box. A 1330 by 1000 video
    // in a 1339 by 1000 box ties at 133 and gets height 1006, cut here to 1000.
    width = std::min(width, w);
    height = std::min(height, h);
    view_.setGeometry(left + (w - width) / 2, top + (h - height) / 2, width, height);
    view_.update();
}

void CWndVideo::Select()
{
    if (owner_)
        owner_->SelectPane(index_);
}

void CWndVideo::ToggleMaximize()
{
    if (owner_)
        owner_->ToggleMaximize(index_);
}

void CWndVideo::BuildContextMenu(QMenu& menu)
{
    menu.clear();
    // The command id travels in the action's data, where ShowContextMenu reads it back. A checked
    // value of -1 makes a plain entry; 0 or 1 makes a checkable one.
    auto add = [&](int id, int textId, int checked) {
        QAction* action = menu.addAction(Text(textId));
        action->setData(id);
        if (checked >= 0) {
            action->setCheckable(true);
            action->setChecked(checked != 0);
        }
    };
    const int mode = CSetting::GetInstance()->GetFilmMode();
    add(ID_ONE_WINDOW, 10609, -1);
    add(ID_FOUR_WINDOWS, 10610, -1);
    add(ID_NINE_WINDOWS, 10611, -1);
    menu.addSeparator();
    add(ID_FIT_FILL, 10638, mode == 1);
    add(ID_FIT_PICTURE, 10639, mode == 0);
    add(ID_FIT_16_9, 10646, mode == 2);
    add(ID_FIT_4_3, 10647, mode == 3);
    if (owner_ && owner_->IsPlayerOpen()) {
        menu.addSeparator();
        add(ID_MIRROR, 10643, owner_->IsMirrored(index_));
        add(ID_MIRROR_ALL, 10644, owner_->AreAllMirrored());
    }
    menu.addSeparator();
    add(ID_SETTINGS, 10601, -1);
    // One command serves both directions; only the label changes with the current state.
    add(ID_FULL_SCREEN, owner_ && owner_->IsFullScreen() ? 10645 : 10620, -1);
}

void CWndVideo::ShowContextMenu()
{
    Select();
    QMenu menu(this);
    BuildContextMenu(menu);
    // Blocks until the menu closes and returns null if it was dismissed. The action belongs to the
    // local menu, so it is used before this method returns.
    QAction* chosen = menu.exec(QCursor::pos());
    if (chosen)
        OnCommand(chosen->data().toInt());
}

void CWndVideo::OnCommand(int id)
{
    if (!owner_)
        return;
    // The fit mode is one shared setting, so the owner is asked to recalculate its panes, not just
    // this one.
    auto setFit = [&](int mode) {
        CSetting::GetInstance()->SetFilmMode(mode);
        owner_->RecalcPanes();
    };
    switch (id) {
    case ID_ONE_WINDOW: owner_->ShowOneWindow(); break;
    case ID_FOUR_WINDOWS: owner_->ShowFourWindows(); break;
    case ID_NINE_WINDOWS: owner_->ShowNineWindows(); break;
    case ID_SETTINGS: owner_->ShowConfigDialog(); break;
    case ID_FIT_FILL: setFit(1); break;
    case ID_FIT_PICTURE: setFit(0); break;
    case ID_FIT_16_9: setFit(2); break;
    case ID_FIT_4_3: setFit(3); break;
    case ID_MIRROR:
        if (mainWnd_)
            owner_->ToggleMirror(index_);
        break;
    case ID_MIRROR_ALL:
        if (mainWnd_)
            owner_->ToggleMirrorAll();
        break;
    case ID_FULL_SCREEN: owner_->ToggleFullScreen(); break;
    default: break;
    }
}

void CWndVideo::ZoomToSelection(const LayoutRect& selection, const LayoutRect& viewRect)
{
    if (!mainWnd_ || !owner_ || videoWidth_ <= 0 || videoHeight_ <= 0)
        return;
    // From here on the selection is in video pixels rather than view pixels.
    const LayoutRect s = CWndView::ScaleRect(viewRect, selection, videoWidth_, videoHeight_);
    // The selection was dragged over the picture as shown; the output crops
    // the picture before it mirrors, so a mirrored pane's crop lies on the
    // other side of the picture.
    if (owner_->IsMirrored(index_))
        owner_->ToggleZoom(index_, AvShowRect{videoWidth_ - s.right, s.top, videoWidth_ - s.left, s.bottom});
    else
        owner_->ToggleZoom(index_, AvShowRect{s.left, s.top, s.right, s.bottom});
}

void CWndVideo::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const QRect client = rect();
    dc.fillRect(client, Colour(kBackground));
    dc.fillRect(client.adjusted(1, 1, -1, -1), Colour(kInnerFill));
    dc.setPen(QPen(Colour(selected_ ? kFrameSelected : kFrameNormal), 1));
    dc.setBrush(Qt::NoBrush);
    dc.setRenderHint(QPainter::Antialiasing, false);
    // Without antialiasing a one-pixel outline reaches one pixel past the given size, so width - 3
    // leaves the frame one pixel inside both edges.
    dc.drawRoundedRect(QRect(client.left() + 1, client.top() + 1, client.width() - 3, client.height() - 3), 2.5,
                       2.5);
}

void CWndVideo::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    RecalcPicture();
    // The rounded region is set again on each resize because it has to match the new size.
    SetWindowRoundRegion(this, 5, 5);
}

void CWndVideo::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        Select();
    else if (event->button() == Qt::RightButton)
        ShowContextMenu();
    QWidget::mousePressEvent(event);
}

// The press that precedes a double-click has already selected the pane.
void CWndVideo::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        ToggleMaximize();
    QWidget::mouseDoubleClickEvent(event);
}
