/*
 * Draws a push button from an image and a caption picked by its current state. The setters store
 * what to show and ask for a repaint, the mouse handlers keep the hover flag, and paintEvent asks
 * GetDrawState which image and text colour to use. The base class never paints, so no style frame
 * appears.
 */
#include "TramvueButton.h"
#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

CxTramvueButton::CxTramvueButton(QWidget* parent) : QPushButton(parent)
{
    font_ = QApplication::font();
    font_.setPixelSize(12);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
}

void CxTramvueButton::SetImages(const QString& normal, const QString& active)
{
    // Two files fill four slots, so that paintEvent can index the images directly by DrawState.
    images_[kNormal].Load(normal);
    images_[kDisabled].Load(normal);
    images_[kActive].Load(active);
    images_[kPressed].Load(active);
    update();
}

void CxTramvueButton::SetText(const QString& text)
{
    caption_ = text;
    update();
}

void CxTramvueButton::SetCheck(bool checked)
{
    checked_ = checked;
    // repaint() draws at once, where the update() of the other setters waits for the event loop.
    repaint();
}

void CxTramvueButton::SetTextColors(COLORREF normal, COLORREF active)
{
    textColors_[kNormal] = textColors_[kDisabled] = normal;
    textColors_[kActive] = textColors_[kPressed] = active;
    update();
}

void CxTramvueButton::SetTextFont(int pixelSize, int weight)
{
    font_.setPixelSize(pixelSize);
    font_.setWeight(static_cast<QFont::Weight>(weight));
    if (!caption_.isEmpty())
        update();
}

CxTramvueButton::DrawState CxTramvueButton::GetDrawState() const
{
    // Tested before isEnabled(), so a checked button keeps its active look when disabled.
    if (checked_ || isDown() || hover_)
        return kActive;
    return isEnabled() ? kNormal : kDisabled;
}

void CxTramvueButton::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const DrawState state = GetDrawState();
    images_[state].Draw(&dc, 0, 0, width(), height());
    if (caption_.isEmpty())
        return;
    dc.setFont(font_);
    dc.setPen(ToQColor(textColors_[state]));
    // Only x decides. With x set, a y of 10 in a button 30 high centres the caption between 10 and
    // 30, and a y of -1 counts as 0.
    if (textX_ == -1)
        dc.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
    else
        dc.drawText(RectLTRB(textX_, std::max(textY_, 0), width(), height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
}

// Hover follows enter and leave; a move with the left button held changes nothing.
void CxTramvueButton::SetHover(bool hover)
{
    // Mouse moves arrive in a stream; without this test each one would repaint the button.
    if (hover_ == hover)
        return;
    hover_ = hover;
    repaint();
}

void CxTramvueButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    // Entering with the left button held, as in a drag begun elsewhere, does not light the button.
    if (!(event->buttons() & Qt::LeftButton))
        SetHover(true);
}

void CxTramvueButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    SetHover(false);
}

void CxTramvueButton::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        SetHover(rect().contains(event->position().toPoint()));
}
