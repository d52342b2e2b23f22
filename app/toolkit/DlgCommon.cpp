/*
 * Builds a frameless dialog and paints its title bar, borders and outline itself. The first show
 * runs OnInitDialog through EnsureInitialized, which creates the close button; later resizes place
 * the button again and renew the rounded window region. DrawFrame records the title rectangle
 * while painting, and the mouse handlers test presses against it, so no drag can start until the
 * frame has been drawn once.
 */
#include "DlgCommon.h"
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include "Setting.h"
#include "TramvueButton.h"
#include "UIStyle.h"
#include "UITool.h"

CDlgCommon::CDlgCommon(int templateId, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint),
      templateId_(templateId),
      dialogFont_(CreateUIFont(14, 400))
{
    // Child controls sit on white: labels keep a transparent background.
    QPalette colours = palette();
    colours.setColor(QPalette::Window, ToQColor(kClientColor));
    colours.setColor(QPalette::Base, ToQColor(kClientColor));
    setPalette(colours);
}

CDlgCommon::~CDlgCommon() = default;

// Called from showEvent rather than the constructor: a virtual call made during construction would
// reach only this class's OnInitDialog, not a derived dialog's.
void CDlgCommon::EnsureInitialized()
{
    if (initialized_)
        return;
    // Set before the call, so that a show or nested call from within OnInitDialog does not create
    // a second close button.
    initialized_ = true;
    OnInitDialog();
}

bool CDlgCommon::OnInitDialog()
{
    CreateCloseButton();
    LayoutCloseButton();
    setFont(dialogFont_);
    update();
    return true;
}

void CDlgCommon::CreateCloseButton()
{
    // The dialog is the button's Qt parent and deletes it, so the destructor has nothing to free.
    closeButton_ = new CxTramvueButton(this);
    closeButton_->setProperty("controlId", kCloseButtonId);
    closeButton_->setFocusPolicy(Qt::NoFocus);
    const QString theme = QString::fromStdString(CSetting::GetInstance()->GetThemeFolder());
    closeButton_->SetImages(theme + QStringLiteral("top_tag_btn_exit.jpg"),
                            theme + QStringLiteral("top_tag_btn_exit_over.jpg"));
    closeButton_->setGeometry(0, 0, 0, 0);
    closeButton_->show();
    connect(closeButton_, &QPushButton::clicked, this, &CDlgCommon::reject);
}

void CDlgCommon::LayoutCloseButton()
{
    const QRect client = rect();
    // A resize can arrive before the first show has created the button.
    if (!closeButton_ || client.isEmpty())
        return;
    // QRect::right() is the last pixel inside, so r is one past it. In a dialog 300 wide the
    // button covers x 280 to 293, leaving 6 pixels free.
    const int r = client.right() + 1;
    closeButton_->setGeometry(r - 6 - 14, 4, 14, 14);
    closeButton_->update();
    SetWindowRoundRegion(this, 6, 6);
}

void CDlgCommon::SetCaption(const QString& caption)
{
    // Null means "leave the caption alone"; an empty but non-null text clears it, and DrawFrame
    // then prints nothing.
    if (caption.isNull())
        return;
    caption_ = caption;
    setWindowTitle(caption_);
    update();
}

void CDlgCommon::StoreCaption(const QString& caption)
{
    if (!caption.isNull())
        caption_ = caption;
}

QRect CDlgCommon::GetContentRect() const
{
    const QRect client = rect();
    // Both corners are inclusive. A 400 x 300 dialog gives (2, 25) to (397, 289), which is 396 x
    // 265 pixels.
    return QRect(QPoint(client.left() + kBorderWidth, client.top() + kTitleHeight),
                 QPoint(client.right() - kBorderWidth, client.bottom() - kBottomHeight));
}

void CDlgCommon::DrawFrame(QPainter* dc, const QRect& client)
{
    // r and b lie one past the last pixel, hence the "- 1" wherever a QRect corner is built from
    // them. At a height of 300 the side borders end at y 289 and the bottom bar starts at 290.
    const int l = client.left(), t = client.top(), r = client.right() + 1, b = client.bottom() + 1;
    FillSolidRect(dc, client, kClientColor);
    titleRect_ = QRect(QPoint(l, t), QPoint(r - 1, t + kTitleHeight - 1));
    DrawVerticalGradient(dc, titleRect_, kLightColor, kDarkColor);
    if (!caption_.isEmpty()) {
        const QRect textRect(QPoint(l + 20, t), QPoint(r - 1, t + kTitleHeight - 1));
        dc->setPen(palette().color(QPalette::WindowText));
        dc->drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
    }
    FillSolidRect(dc, QRect(QPoint(l, t + kTitleHeight), QPoint(l + kBorderWidth - 1, b - kBottomHeight - 1)), kDarkColor);
    FillSolidRect(dc, QRect(QPoint(r - kBorderWidth, t + kTitleHeight), QPoint(r - 1, b - kBottomHeight - 1)), kDarkColor);
    DrawVerticalGradient(dc, QRect(QPoint(l, b - kBottomHeight), QPoint(r - 1, b - 1)), kDarkColor, kLightColor);
    // Drawn last, because the fills above would otherwise cover the outline.
    DrawRoundRect(dc, l, t, r - 1, b - 1, 6, 6, kOutlineColor);
}

void CDlgCommon::showEvent(QShowEvent* event)
{
    EnsureInitialized();
    QDialog::showEvent(event);
}

// Qt's backing store is the memory bitmap: the frame reaches the screen in one copy.
void CDlgCommon::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    dc.setFont(font());
    DrawFrame(&dc, rect());
}

void CDlgCommon::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    if (!isMinimized())
        LayoutCloseButton();
}

// A press on the title bar moves the window: the window system's own move
// where it offers one, else the dialog follows the mouse.
void CDlgCommon::mousePressEvent(QMouseEvent* event)
{
    const QPoint point = event->position().toPoint();
    if (event->button() == Qt::LeftButton && titleRect_.contains(point)) {
        dragPoint_ = event->globalPosition().toPoint();
        // When the window system accepts the move, dragging_ stays false and mouseMoveEvent leaves
        // the position alone; otherwise both would move the dialog.
        dragging_ = !(windowHandle() && windowHandle()->startSystemMove());
    }
    QDialog::mousePressEvent(event);
}

void CDlgCommon::mouseMoveEvent(QMouseEvent* event)
{
    if (dragging_ && (event->buttons() & Qt::LeftButton)) {
        const QPoint now = event->globalPosition().toPoint();
        // Global positions are needed because local ones shift as the dialog moves. Each event
        // adds only the step since the last: from (500, 300) to (507, 298) moves it by (7, -2).
        move(pos() + (now - dragPoint_));
        dragPoint_ = now;
    }
    QDialog::mouseMoveEvent(event);
}

void CDlgCommon::mouseReleaseEvent(QMouseEvent* event)
{
    dragging_ = false;
    QDialog::mouseReleaseEvent(event);
}
