/*
 * Shows a captured picture in a small frameless window that hides itself. Showing the window
 * starts a single-shot timer; its timeout, a loss of activation or a click with a notify target
 * hides it. SetPicture loads the image and asks for a repaint, but leaves showing the popup to the
 * caller.
 */
#include "DlgCapture.h"
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include "MessageEvent.h"
#include "UITool.h"

namespace {
constexpr COLORREF kFrameColor = RGB(180, 180, 180);
constexpr COLORREF kInnerColor = RGB(40, 40, 40);
constexpr COLORREF kWhite = RGB(255, 255, 255);
}

CDlgCapture::CDlgCapture(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    setGeometry(0, 0, 80, 60);
    hideTimer_.setSingleShot(true);
    hideTimer_.setInterval(kShowMs);
    connect(&hideTimer_, &QTimer::timeout, this, &CDlgCapture::OnHideTimer);
}

CDlgCapture::~CDlgCapture()
{
    hideTimer_.stop();
}

void CDlgCapture::SetPicture(const QString& path)
{
    picture_.Load(path);
    update();
}

void CDlgCapture::OnHideTimer()
{
    hideTimer_.stop();
    hide();
}

void CDlgCapture::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Starting a running timer begins its interval again, so a new showing gets the full kShowMs.
    hideTimer_.start();
}

void CDlgCapture::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    // Losing activation after having had it ends the showing.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        hide();
}

void CDlgCapture::mousePressEvent(QMouseEvent* event)
{
    QDialog::mousePressEvent(event);
    // The QPointer turns null when its object is destroyed, so a late click posts nothing and the
    // popup stays up.
    if (!notifyWnd_)
        return;
    PostMessage(notifyWnd_, WM_CAPTURE_CLICK, CAPTURE_CLICKED, tag_);
    hide();
}

void CDlgCapture::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    SetWindowRoundRegion(this, 4, 4);
}

void CDlgCapture::DrawFrame(QPainter& dc)
{
    const int r = width(), b = height();
    dc.save();
    dc.setPen(ToQColor(kFrameColor));
    FillRoundRect(&dc, 0, 0, r, b, 3, 3, kFrameColor);
    DrawRoundRect(&dc, 1, 1, r - 1, b - 1, 3, 3, kFrameColor);
    DrawRoundRect(&dc, 2, 2, r - 2, b - 2, 3, 3, kWhite);
    // QRect includes both corners: at 80 by 60 this field is 66 by 46, 3 pixels wider on each side
    // than the 60 by 40 picture area.
    FillSolidRect(&dc, QRect(QPoint(7, 7), QPoint(r - 8, b - 8)), kInnerColor);
    dc.restore();
}

void CDlgCapture::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    DrawFrame(dc);
    if (picture_.IsValid())
        picture_.DrawToRect(&dc, rect().adjusted(10, 10, -10, -10));
}
