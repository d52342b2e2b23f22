/*
 * Paints a push button from skin images and a caption in place of QPushButton's own look. Mouse
 * events change hover_ through EnterHover and LeaveHover, whose repaint asks GetDrawState for the
 * state; that state picks both the image and the caption colour. SetImages loads the skins and
 * sizes the button, and until it is called only the caption is painted. CxTextButton replaces just
 * the caption step.
 */
#include "XButton.h"
#include <QEnterEvent>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include "UIStyle.h"

CxButton::CxButton(QWidget* parent) : QPushButton(parent)
{
    // Each slot gets its object here, so SetImages and paintEvent use images_ without null checks.
    for (auto& image : images_)
        image = CreateSkinImage(1);
    setMouseTracking(true);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover, false);
}

CxButton::~CxButton() = default;

void CxButton::SetImages(const QString& normal, const QString& pressed, const QString& hover,
                         const QString& disabled)
{
    if (!normal.isEmpty() && !pressed.isEmpty()) {
        images_[kNormal]->LoadFile(normal);
        images_[kPressed]->LoadFile(pressed);
        images_[kHover]->LoadFile(hover.isEmpty() ? pressed : hover);
        images_[kDisabled]->LoadFile(disabled.isEmpty() ? normal : disabled);
    } else {
        const QString folder = GetStyleFolder();
        images_[kNormal]->LoadFile(folder + QStringLiteral("btn_bk.jpg"));
        images_[kDisabled]->LoadFile(folder + QStringLiteral("btn_bk_unenable.jpg"));
        images_[kHover]->LoadFile(folder + QStringLiteral("btn_bk_over.jpg"));
        images_[kPressed]->LoadFile(folder + QStringLiteral("btn_bk_over.jpg"));
    }
    // The normal image alone sets the size; paintEvent stretches whichever image it draws to the
    // button.
    resize(images_[kNormal]->GetWidth(), images_[kNormal]->GetHeight());
    update();
}

void CxButton::SetText(const QString& text)
{
    caption_ = text;
    setText(text);
    update();
}

CxButton::DrawState CxButton::GetDrawState() const
{
    const bool selected = isDown();
    // The order of the tests is the ranking: down beats hover, and hover beats disabled. A checked
    // button gives kHover when hovered and not down, otherwise kPressed, even if disabled.
    if (!checked_) {
        if (selected)
            return kPressed;
        if (hover_)
            return kHover;
        if (!isEnabled())
            return kDisabled;
        return kNormal;
    }
    return hover_ && !selected ? kHover : kPressed;
}

void CxButton::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    const DrawState state = GetDrawState();
    images_[state]->Draw(&dc, 0, 0, width(), height(), nullptr);
    DrawCaption(dc, state);
}

void CxButton::DrawCaption(QPainter& dc, DrawState state)
{
    if (caption_.isEmpty())
        return;
    const QFont& font = bold_ ? GetGlobalFont().GetBoldFont() : GetGlobalFont().GetNormalFont();
    dc.setFont(font);
    const COLORREF color = state == kNormal ? normalTextColor_
                         : state == kDisabled ? disabledTextColor_ : activeTextColor_;
    dc.setPen(ToQColor(color));
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(caption_);
    const int textHeight = metrics.height();
    // A 40-pixel text in a 100-pixel button starts at 50 - 20 = 30. x and y mark the text's top
    // left, while drawText expects the baseline, hence the ascent added below.
    const int x = textX_ == -1 ? width() / 2 - textWidth / 2 : textX_;
    const int y = textY_ == -1 ? height() / 2 - textHeight / 2 : textY_;
    dc.drawText(QPoint(x, y - 1 + metrics.ascent()), caption_);
}

// Hover follows the pointer's enter and leave; a move with a button held
// down changes nothing, so a drag that enters the button does not light it.
void CxButton::EnterHover()
{
    if (hover_)
        return;
    // Set before repaint, which paints at once and reads it.
    hover_ = true;
    repaint();
    OnMouseEnter();
}

void CxButton::LeaveHover()
{
    if (!hover_)
        return;
    // The hook runs while hover_ is still true, so IsHovered gives true inside an override.
    OnMouseLeave();
    hover_ = false;
    repaint();
}

void CxButton::enterEvent(QEnterEvent* event)
{
    QPushButton::enterEvent(event);
    if (!(event->buttons() & Qt::LeftButton))
        EnterHover();
}

void CxButton::leaveEvent(QEvent* event)
{
    QPushButton::leaveEvent(event);
    LeaveHover();
}

void CxButton::mouseMoveEvent(QMouseEvent* event)
{
    QPushButton::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton)
        return;
    // When the pointer came in with the left button held, enterEvent lit nothing; the first move
    // after the release does it here.
    if (rect().contains(event->position().toPoint()))
        EnterHover();
    else
        LeaveHover();
}

CxTextButton::CxTextButton(QWidget* parent) : CxButton(parent)
{
    activeTextColor_ = 0;
    normalTextColor_ = 0;
}

void CxTextButton::DrawCaption(QPainter& dc, DrawState state)
{
    // The button's text is copied once, at the first paint that finds no caption. Later changes
    // must go through SetText, which sets both.
    if (caption_.isEmpty())
        caption_ = text();
    if (caption_.isEmpty())
        return;
    const QFont& font = GetGlobalFont().GetNormalFont();
    dc.setFont(font);
    const COLORREF color = state == kNormal ? normalTextColor_
                         : state == kDisabled ? disabledTextColor_ : activeTextColor_;
    dc.setPen(ToQColor(color));
    const QFontMetrics metrics(font);
    const int textWidth = metrics.horizontalAdvance(caption_);
    const int x = textX_ == -1 ? width() / 2 - textWidth / 2 : textX_;
    const int y = height() / 2 - metrics.height() / 2;
    dc.drawText(QPoint(x, y - 1 + metrics.ascent()), caption_);
}
