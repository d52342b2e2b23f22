// The map frame's layout and drawing.
#include "WndFrame.h"
#include <QPainter>
#include "UITool.h"

namespace {
const COLORREF kBackground = 0xF2F2F2;
const COLORREF kOutline = 0x7F7F7F;
}  // namespace

CWndFrame::CWndFrame(QWidget* parent) : QWidget(parent)
{
    // The child is held through a QPointer, which turns null if the widget is destroyed elsewhere;
    // Layout tests for that before using it.
    child = new QWidget(this);
    child->setObjectName(QStringLiteral("401"));
    child->setGeometry(0, 0, 0, 0);
    child->show();
}

CWndFrame::~CWndFrame() = default;

QWidget* CWndFrame::GetChildHwnd() const { return child.data(); }

void CWndFrame::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Layout();
}

// The child leaves the border free: (left + 1, top + 1, right - 3, bottom - 3).
void CWndFrame::Layout()
{
    const QRect client = rect();
    if (child.isNull() || client.isEmpty())
        return;
    // A QRect built from two points includes its lower right corner, hence the extra - 1. A client
    // 100 wide gives the child columns 1 to 96 and leaves 97 to 99 free.
    child->setGeometry(QRect(QPoint(client.left() + 1, client.top() + 1),
                             QPoint(client.left() + client.width() - 3 - 1, client.top() + client.height() - 3 - 1)));
    child->update();
    SetWindowRoundRegion(this, 5, 5);
}

void CWndFrame::paintEvent(QPaintEvent*)
{
    const int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    // The picture is built off screen and copied in one step. The inner scope ends the image's
    // painter before the image is drawn to the widget.
    QImage buffer(w, h, QImage::Format_RGB32);
    {
        QPainter dc(&buffer);
        FillSolidRect(&dc, QRect(0, 0, w, h), kBackground);
        DrawRoundRect(&dc, 0, 0, w - 1, h - 1, 8, 8, kOutline);
    }
    QPainter screen(this);
    screen.drawImage(0, 0, buffer);
}
