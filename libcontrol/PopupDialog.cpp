/*
 * Provides a frameless dialog with its own caption bar, bottom strip, rounded outline and dragging
 * by mouse. The constructor makes only the two bars; the dialog's controls are made once, through
 * OnCreateClient and OnInitDialog, just before it first shows. Each resize then places the bars,
 * calls OnSizeClient and renews the outline. Painting goes from background to client area to
 * OnDrawClient. The bars and the dialog drag in the same way, by moving the window by the distance
 * since the last stored mouse position.
 */
#include "PopupDialog.h"
#include <QMouseEvent>
#include <QPainter>
#include <QRegion>
#include "UIStyle.h"

namespace {
constexpr int kCaptionHeight = 30;
constexpr int kBottomHeight = 10;
constexpr COLORREF kCaptionTextColor = 0x3C3C3C;
}

CPopupTitleBar::CPopupTitleBar(QWidget* dialog, bool bottomMode)
    : QWidget(dialog), dialog_(dialog), bottomMode_(bottomMode)
{
    // The bottom bar has no close button, which is why resizeEvent tests for one.
    if (bottomMode_)
        return;
    closeButton_ = new CxButton(this);
    closeButton_->SetControlId(kCloseButtonId);
    closeButton_->setFocusPolicy(Qt::NoFocus);
    const QString folder = GetStyleFolder();
    closeButton_->SetImages(folder + QStringLiteral("top_tag_btn_exit.jpg"),
                            folder + QStringLiteral("top_tag_btn_exit_over.jpg"));
    // The dialog's own close cancels it.
    connect(closeButton_, &QPushButton::clicked, dialog_, [this] { dialog_->close(); });
}

void CPopupTitleBar::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    GetUIStyle().DrawTitleGradient(&dc, rect(), bottomMode_ ? 1 : 0);
    if (bottomMode_)
        return;
    const QString caption = dialog_->windowTitle();
    if (caption.isEmpty())
        return;
    dc.setFont(GetGlobalFont().GetNormalFont());
    dc.setPen(ToQColor(kCaptionTextColor));
    // The right 100 pixels stay free of text: on a bar 300 wide the caption ends before x = 200
    // and the close button starts at 275. Longer captions are clipped.
    const QRect textRect = RectLTRB(10, 4, width() - 100, 26);
    dc.setClipRect(textRect);
    dc.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption);
}

void CPopupTitleBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The button keeps its distance from the right edge, so it has to be moved on each resize.
    if (closeButton_)
        MoveWindowTo(width() - 25, 4, closeButton_);
    // Only the outer corners are rounded: the region runs 6 pixels past the
    // inner edge so that the corners there fall outside the bar.
    if (bottomMode_)
        setMask(MakeRoundRectRegion(0, -6, width() + 1, height() + 1, 6, 6));
    else
        setMask(MakeRoundRectRegion(0, 0, width() + 1, height() + 6, 6, 6));
}

void CPopupTitleBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        storedPoint_ = event->globalPosition().toPoint();
}

void CPopupTitleBar::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        MoveParentByPoint(event->globalPosition().toPoint());
}

void CPopupTitleBar::MoveParentByPoint(QPoint screenPoint)
{
    // Screen positions are used because positions within the bar would shift along with the
    // dialog. From (500, 300) to (510, 305) the dialog moves by (10, 5), and storing the new point
    // makes the next move add only the further distance.
    dialog_->move(dialog_->pos() + (screenPoint - storedPoint_));
    storedPoint_ = screenPoint;
}

CDlgPopupBase::CDlgPopupBase(int templateId, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), templateId_(templateId)
{
    // Both bars must exist before the first resize, since LayoutBars uses them without a test.
    captionBar_ = new CPopupTitleBar(this, false);
    bottomBar_ = new CPopupTitleBar(this, true);
    LayoutBars();
}

CDlgPopupBase::~CDlgPopupBase() = default;

void CDlgPopupBase::EnsureInitialized()
{
    if (initialized_)
        return;
    // Set before the calls below, so that showing the dialog from within them does not start the
    // set-up again.
    initialized_ = true;
    OnCreateClient();
    OnInitDialog();
    // The resizes so far came before the controls existed.
    OnSizeClient(0, width(), height());
}

// The controls are made before the dialog first shows, so that they show
// with it: children made while it is already showing would stay hidden.
void CDlgPopupBase::setVisible(bool visible)
{
    // Hiding a dialog that was never shown creates no controls.
    if (visible)
        EnsureInitialized();
    QDialog::setVisible(visible);
}

void CDlgPopupBase::showEvent(QShowEvent* event)
{
    // Does nothing when setVisible has already done the set-up.
    EnsureInitialized();
    QDialog::showEvent(event);
}

void CDlgPopupBase::LayoutBars()
{
    const int r = width(), b = height();
    // A one-pixel border stays free around the bars. At 400 x 300 the caption covers rows 1 to 30
    // and the bottom strip rows 289 to 298.
    captionBar_->setGeometry(RectLTRB(1, 1, r - 1, 1 + kCaptionHeight));
    bottomBar_->setGeometry(RectLTRB(1, b - 1 - kBottomHeight, r - 1, b - 1));
}

void CDlgPopupBase::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    // The order matters, as each step paints over the one before.
    GetUIStyle().FillPopupBackground(&dc, rect());
    FillClientArea(0, 0, width(), height(), &dc);
    OnDrawClient(dc);
}

void CDlgPopupBase::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutBars();
    // This can run before OnCreateClient, so OnSizeClient must cope with controls that do not
    // exist yet.
    OnSizeClient(0, width(), height());
    ApplyRoundRegion(this);
}

void CDlgPopupBase::FillClientArea(int l, int t, int r, int b, QPainter* dc)
{
    // At a height of 300 this fills rows 30 to 289, one row under each bar, so no gap shows
    // between them.
    FillRectColor(dc, RectLTRB(l + 1, t + kCaptionHeight, r - 1, b - kBottomHeight), 0xFFFFFF);
}

void CDlgPopupBase::DrawBarGradient(int l, int t, int r, int b, QPainter* dc)
{
    // Only the lowest 41 rows above b are painted, whatever t is: for b = 300, rows 259 to 299.
    DrawVerticalGradient(dc, RectLTRB(l, b - 41, r, b), barColors_[0], barColors_[1]);
}

void CDlgPopupBase::MoveChildTo(int x, int y, QWidget* window)
{
    MoveWindowTo(x, y, window);
}

// A press on free dialog area (no child took it) drags the dialog. A child
// that took the press may still pass its moves up: they move nothing.
void CDlgPopupBase::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        storedPoint_ = event->globalPosition().toPoint();
        dragging_ = true;
    }
    QDialog::mousePressEvent(event);
}

void CDlgPopupBase::mouseMoveEvent(QMouseEvent* event)
{
    // The flag shows that the press reached the dialog itself, so storedPoint_ is the start of
    // this drag and not left from an earlier one.
    if (dragging_ && (event->buttons() & Qt::LeftButton))
        MoveByPoint(event->globalPosition().toPoint());
    QDialog::mouseMoveEvent(event);
}

void CDlgPopupBase::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}

void CDlgPopupBase::MoveByPoint(QPoint screenPoint)
{
    move(pos() + (screenPoint - storedPoint_));
    // Without this each move would add the whole distance from the press again.
    storedPoint_ = screenPoint;
}
