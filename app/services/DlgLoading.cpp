/*
 * Shows a small frameless box with an animation to the left of a caption. The constructor loads
 * the animation and lays out both parts; Show and Hide then start and stop it along with the
 * window. The box is centered over its parent when built and again on each Hide, so a later Show
 * uses the position set then.
 */
#include "DlgLoading.h"
#include <QPainter>
#include "DialogUnits.h"
#include "Language.h"
#include "Setting.h"
#include "UITool.h"

namespace {
constexpr COLORREF kBackground = RGB(230, 230, 230);
constexpr COLORREF kBorder = RGB(127, 127, 127);
}

CDlgLoading::CDlgLoading(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::FramelessWindowHint),
      text_(new QLabel(this)),
      animation_(new CPictureEx(this))
{
    // The size must be set first, as OnInitDialog places the children from width() and height(),
    // here 262 by 100.
    resize(DluSize(131, 50));
    OnInitDialog();
}

CDlgLoading::~CDlgLoading()
{
    // The child widgets still exist here; Qt deletes them after this body, in the base class
    // destructor.
    animation_->Stop();
    animation_->Unload();
}

void CDlgLoading::OnInitDialog()
{
    captionText_ = CLanguage::GetInstance()->GetString(11119) + QStringLiteral("...");
    const QString gif = QString::fromStdString(CSetting::GetInstance()->GetThemeFolder()) +
                        QStringLiteral("loading.gif");
    const int h = height();
    if (animation_->Load(gif)) {
        animation_->SetBkColor(kBackground);
        const QSize size = animation_->GetPictureSize();
        // Centers the animation vertically: one 32 pixels high in the 100 pixel box starts at y
        // 34.
        animation_->setGeometry(16, (h - size.height()) / 2, size.width(), size.height());
    } else {
        animation_->hide();     // the text alone
    }
    text_->setFont(CreateUIFont(14, 400));
    text_->setText(captionText_);
    text_->setAttribute(Qt::WA_TranslucentBackground);
    text_->setGeometry(60, 0, width() - 70, h);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    SetRoundRectRegion(this, 0, 0, width() + 1, height() + 1, 6, 6);
    CenterOverParent();
}

void CDlgLoading::Show()
{
    if (!animation_->IsPlaying())
        animation_->Draw();     // draws nothing when the animation did not load
    show();
}

void CDlgLoading::Hide()
{
    if (animation_->IsPlaying())
        animation_->Stop();
    CenterOverParent();
    hide();
}

void CDlgLoading::SetText(const QString& text)
{
    captionText_ = text;
}

void CDlgLoading::CenterOverParent()
{
    const QWidget* owner = parentWidget();
    if (!owner)
        return;
    const QRect area = owner->frameGeometry();
    // For a parent frame of 800 by 600 at the origin, center() is (399, 299) and the 262 by 100
    // box moves to (268, 249).
    move(area.center() - QPoint(width() / 2, height() / 2));
}

void CDlgLoading::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    SetRoundRectRegion(this, 0, 0, width() + 1, height() + 1, 6, 6);
}

void CDlgLoading::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // repaint() asks for drawing at once, where update() would wait for the event loop.
    repaint();
}

void CDlgLoading::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    FillSolidRect(&dc, rect(), kBackground);
    DrawRoundRect(&dc, 0, 0, width(), height(), 6, 6, kBorder);
}
