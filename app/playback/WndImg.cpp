/*
 * Keeps only the path of a picture and loads the file whenever the tile is painted. The setters
 * store a value and ask for a repaint, and the mouse handlers post the tile's index to the chosen
 * receivers.
 */
#include "WndImg.h"
#include <QFileInfo>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include "MessageEvent.h"
#include "UITool.h"

CWndImg::CWndImg(QWidget* parent) : QWidget(parent), font_(CreateUIFont(12, 400))
{
    // Qt no longer clears the background, so paintEvent has to cover the whole tile, which its
    // black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

CWndImg::~CWndImg() = default;

int CWndImg::SetImage(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return 0;
    imagePath_ = path;
    update();
    return 1;
}

void CWndImg::ClearImage()
{
    imagePath_.clear();
    update();
}

void CWndImg::SetCaption(const QString& caption)
{
    caption_ = caption;
    update();
}

void CWndImg::SetDblClkNotify(QObject* receiver, unsigned message)
{
    dblClkWnd_ = receiver;
    dblClkMsg_ = message;
}

void CWndImg::SetClickNotify(QObject* receiver, unsigned message)
{
    clickWnd_ = receiver;
    clickMsg_ = message;
}

void CWndImg::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const QRect client = rect();
    dc.fillRect(client, Qt::black);
    if (imagePath_.isEmpty())
        return;
    // Read afresh at every paint: the file may be rewritten under the same name.
    const QImage bitmap(imagePath_, "BMP");
    if (!bitmap.isNull())
        dc.drawImage(client, bitmap);
    if (!caption_.isEmpty()) {
        dc.setFont(font_);
        dc.setPen(Qt::white);
        const QFontMetrics metrics(font_);
        const int x = client.width() / 2 - metrics.horizontalAdvance(caption_) / 2;
        const int y = client.height() / 2 - metrics.height() / 2;
        // drawText takes the baseline, so the ascent is added to the top edge. A caption 60 wide
        // in a tile of 200 starts at x = 70.
        dc.drawText(x, y + metrics.ascent(), caption_);
    }
}

void CWndImg::mousePressEvent(QMouseEvent* event)
{
    // Taken here: a press passed on would reach the owner as a second click.
    event->accept();
    if (event->button() == Qt::LeftButton && clickWnd_)
        PostMessage(clickWnd_, clickMsg_, WPARAM(index_), 0);
}

void CWndImg::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    // Qt sends this event in place of the second press, so a double-click posts one click message
    // and then this one.
    if (event->button() == Qt::LeftButton && dblClkWnd_)
        PostMessage(dblClkWnd_, dblClkMsg_, WPARAM(index_), 0);
}
