/*
 * Lays out a message box that fits its text and answers by itself when nobody does. The setters
 * only store the type flags and the text, so both must be set before OnInitDialog, which turns
 * them into caption, bitmap, size and buttons and starts a one-second timer. The ticks count down
 * on the default button's caption, and the last one clicks that button, so a timeout ends through
 * the same accept or reject as a click by the user.
 */
#include "DlgMsg.h"
#include <QFontMetrics>
#include <QPainter>
#include <QRegularExpression>
#include "Language.h"
#include "Setting.h"
#include "UIStyle.h"
#include "DlgMsgTip.h"

namespace {
constexpr int kButtonWidth = 69;
constexpr int kButtonHeight = 22;
constexpr int kButtonGap = 6;
constexpr int kMinWidth = 250;
constexpr int kMinHeight = 150;
}

CDlgMsg::CDlgMsg(QWidget* parent) : CDlgPopupBase(kTemplateId, parent)
{
    countdownTimer_.setInterval(1000);
    connect(&countdownTimer_, &QTimer::timeout, this, &CDlgMsg::OnCountdownTick);
}

CDlgMsg::~CDlgMsg()
{
    countdownTimer_.stop();
}

// Bit 4, or both low bits together, make a yes/no box: 0x24 and 0x23 do, 0x21 does not, as its low
// bits give 1. The icon bits play no part.
bool CDlgMsg::IsYesNo() const
{
    return (flags_ & 4) != 0 || (flags_ & 3) == 3;
}

// With two buttons the second is the default, so a box left unanswered ends in reject. The result
// depends on twoButtons_, which OnInitDialog sets.
CxTramvueButton* CDlgMsg::GetDefaultButton() const
{
    return twoButtons_ ? cancel_ : ok_;
}

QString CDlgMsg::CaptionOf(int id, const char* fallback) const
{
    const QString text = CLanguage::GetInstance()->GetString(id);
    return text.isEmpty() ? QString::fromLatin1(fallback) : text;
}

int CDlgMsg::OnCreateClient()
{
    ok_ = new CxTramvueButton(this);
    cancel_ = new CxTramvueButton(this);
    textLabel_ = new QLabel(this);
    textLabel_->setFont(GetGlobalFont().GetNormalFont());
    textLabel_->setTextFormat(Qt::PlainText);      // a prompt may name a file or a user
    connect(ok_, &QPushButton::clicked, this, &CDlgMsg::accept);
    connect(cancel_, &QPushButton::clicked, this, &CDlgMsg::reject);
    return 0;
}

bool CDlgMsg::OnInitDialog()
{
    CSetting* setting = CSetting::GetInstance();
    const QString folder = QString::fromStdString(setting->GetThemeFolder()) + QStringLiteral("msgbox/");

    // Caption and bitmap by the box's kind.
    CLanguage* language = CLanguage::GetInstance();
    QString caption = language->GetString(11161);
    QString bitmapName = QStringLiteral("info.bmp");
    // Flags with no listed icon, and kIconInfo, keep the caption and bitmap chosen above. A
    // question changes the bitmap only.
    switch (flags_ & 0xF0) {
    case kIconWarning:
        caption = language->GetString(11162);
        bitmapName = QStringLiteral("warning.bmp");
        break;
    case kIconError:
        caption = language->GetString(11164);
        bitmapName = QStringLiteral("error.bmp");
        break;
    case kIconQuestion:
        bitmapName = QStringLiteral("question.bmp");
        break;
    default:
        break;
    }
    setWindowTitle(caption);
    bitmap_ = QImage(folder + bitmapName);

    // The dialog takes the size of its text, with the bitmap at the left.
    const QFontMetrics metrics(GetGlobalFont().GetNormalFont());
    // "\r\n" is tried first, so that this pair counts as one break and not as two with an empty
    // line between.
    const QStringList lines = text_.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    int textWidth = 0;
    for (const QString& line : lines)
        textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
    const int textHeight = metrics.height() * static_cast<int>(lines.size());
    // A bitmap that did not load still gets a 32 x 32 place, so the text stays where it would be
    // beside an icon of that size.
    const QSize bitmapSize = bitmap_.isNull() ? QSize(32, 32) : bitmap_.size();
    const int blockHeight = std::max(bitmapSize.height(), textHeight);
    const int width = std::max(kMinWidth, 20 + bitmapSize.width() + 12 + textWidth + 20);
    const int height = std::max(kMinHeight, 30 + 16 + blockHeight + 16 + kButtonHeight + 6 + 10);
    resize(width, height);
    // Centres the taller of bitmap and text between the title strip and the buttons: at height 150
    // with a block of 32 the top is 30 + 50 / 2 = 55.
    const int blockTop = 30 + (height - 30 - 10 - kButtonHeight - 6 - blockHeight) / 2;
    bitmapRect_ = QRect(QPoint(20, blockTop + (blockHeight - bitmapSize.height()) / 2), bitmapSize);
    textLabel_->setText(text_);
    textLabel_->setGeometry(20 + bitmapSize.width() + 12, blockTop, textWidth + 10, blockHeight);

    // Buttons.
    for (CxTramvueButton* button : {ok_, cancel_}) {
        button->SetImages(folder + QStringLiteral("btn_common.jpg"), folder + QStringLiteral("btn_common_sel.jpg"));
        button->resize(kButtonWidth, kButtonHeight);
    }
    twoButtons_ = IsYesNo() || (flags_ & 0x0F) == 1;
    if (IsYesNo()) {
        ok_->SetText(CaptionOf(11117, "OK"));
        cancel_->SetText(CaptionOf(11118, "Cancel"));
    } else {
        ok_->SetText(CaptionOf(10001, "OK"));
        cancel_->SetText(CaptionOf(10003, "Cancel"));
    }
    const int top = height - 10 - 6 - kButtonHeight;
    if (twoButtons_) {
        const int left = (width - 2 * kButtonWidth - kButtonGap) / 2;
        ok_->move(left, top);
        cancel_->move(left + kButtonWidth + kButtonGap, top);
        cancel_->show();
    } else {
        ok_->move((width - kButtonWidth) / 2, top);
        cancel_->hide();
    }
    // Taken once the captions and twoButtons_ are settled, and kept without a number: each tick
    // adds the count to this text, not to the one on the button.
    defaultCaption_ = GetDefaultButton()->GetText();
    countdown_ = kCountdownSeconds;
    countdownTimer_.start();
    return true;
}

void CDlgMsg::UpdateDefaultCaption()
{
    GetDefaultButton()->SetText(defaultCaption_ + QStringLiteral("(%1)").arg(countdown_));
}

void CDlgMsg::OnCountdownTick()
{
    // Once the count is at zero a further tick does nothing, so the button is not pressed twice.
    if (countdown_ <= 0)
        return;
    --countdown_;
    UpdateDefaultCaption();
    if (countdown_ == 0) {
        countdownTimer_.stop();
        GetDefaultButton()->click();
    }
}

void CDlgMsg::OnDrawClient(QPainter& dc)
{
    if (!bitmap_.isNull())
        dc.drawImage(bitmapRect_, bitmap_);
}

void CDlgMsg::accept()
{
    // Closing a dialog does not destroy it, so a timer left running would go on and click the
    // default button of a closed box.
    countdownTimer_.stop();
    if (IsYesNo())
        done(IDYES);
    else
        CDlgPopupBase::accept();
}

void CDlgMsg::reject()
{
    countdownTimer_.stop();
    if (IsYesNo())
        done(IDNO);
    else
        CDlgPopupBase::reject();
}
