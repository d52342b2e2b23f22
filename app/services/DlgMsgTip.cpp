/*
 * Shows a prompt with an icon and up to three buttons, and ends with a result code that depends on
 * the box type. ShowMessageBox makes the box on the stack, hands it the texts and blocks in exec
 * until one of the answers calls done. The low four bits of the type are folded into three basic
 * layouts, which choose the buttons, their places and the codes; MB_YESNO is tested separately
 * wherever it differs from its group.
 */
#include "DlgMsgTip.h"
#include <QKeyEvent>
#include <QPainter>
#include "DialogUnits.h"
#include "Language.h"
#include "UIStyle.h"

namespace {
QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }
constexpr COLORREF kTextColor = RGB(60, 60, 60);
}

CDlgMsgTip::CDlgMsgTip(int type, QWidget* parent)
    : CDlgPopupBase(kTemplateId, parent), type_(type), icon_(CreateSkinImage(1))
{
    resize(DluSize(187, 96));
    icon_->LoadFile(GetStyleFolder() + QStringLiteral("msg_tip.png"));
}

CDlgMsgTip::~CDlgMsgTip() = default;

void CDlgMsgTip::SetTexts(const QString& text, const QString& caption)
{
    text_ = text;
    caption_ = caption;
}

// Gives null for an unknown id, and also before OnCreateClient has made the buttons. A button that
// the type keeps hidden is returned all the same.
CxTextButton* CDlgMsgTip::GetButton(int id) const
{
    return id == kOkId ? ok_ : id == kCancelId ? cancel_ : id == kNoId ? no_ : nullptr;
}

// Types 3 and 4 share the yes/no group, 0 stands alone and the rest become OK/Cancel: 0x24 has
// kind 4 and gives MB_YESNOCANCEL, while 5 gives MB_OKCANCEL.
int CDlgMsgTip::BaseType() const
{
    const int kind = type_ & 0x0F;      // icon and default-button bits aside
    if (kind == MB_OK)
        return MB_OK;
    if (kind == MB_YESNOCANCEL || kind == MB_YESNO)
        return MB_YESNOCANCEL;
    return MB_OKCANCEL;
}

int CDlgMsgTip::OnCreateClient()
{
    auto make = [this](int id) {
        auto* button = new CxTextButton(this);
        button->SetControlId(id);
        button->setFocusPolicy(Qt::TabFocus);
        button->SetImages();
        // All three buttons are made hidden whatever the type; OnInitDialog shows those it needs.
        button->hide();
        // The filter sees a key before the button does. Without it, Space on a focused No or
        // Cancel would press that button instead of giving the box's OK.
        button->installEventFilter(this);
        return button;
    };
    ok_ = make(kOkId);
    cancel_ = make(kCancelId);
    no_ = make(kNoId);
    connect(ok_, &QPushButton::clicked, this, &CDlgMsgTip::accept);
    connect(cancel_, &QPushButton::clicked, this, &CDlgMsgTip::reject);
    connect(no_, &QPushButton::clicked, this, &CDlgMsgTip::OnNo);
    setWindowTitle(caption_);
    return 0;
}

bool CDlgMsgTip::OnInitDialog()
{
    setWindowTitle(caption_);
    const int base = BaseType();
    ok_->SetText(Text(base == MB_YESNOCANCEL ? 11117 : 10001));
    ok_->show();
    if (base == MB_OKCANCEL || base == MB_YESNOCANCEL) {
        cancel_->SetText(Text(10003));
        cancel_->show();
    }
    if (base == MB_YESNOCANCEL) {
        no_->SetText(Text(11118));
        no_->show();
    }
    // A yes/no box has nothing to cancel: its close answers No.
    if ((type_ & 0x0F) == MB_YESNO)
        cancel_->hide();
    LayoutButtons();
    // The box itself takes the focus, so the keys reach keyPressEvent until the user tabs to a
    // button.
    setFocus();
    return true;
}

void CDlgMsgTip::LayoutButtons()
{
    // A resize can come before OnCreateClient has made the buttons, and then there is nothing to
    // place.
    if (!ok_)
        return;
    const int base = BaseType();
    if (base == MB_OK) {
        MoveChildTo((width() - ok_->width()) / 2, height() - 12 - ok_->height(), ok_);
    } else if ((type_ & 0x0F) == MB_YESNO) {
        // Tested ahead of the group, since BaseType reports MB_YESNO as MB_YESNOCANCEL and would
        // leave room for the hidden Cancel.
        LayoutBottomButtons(this, {ok_, no_});
    } else if (base == MB_YESNOCANCEL) {
        LayoutBottomButtons(this, {ok_, no_, cancel_});
    } else {
        LayoutBottomButtons(this, {ok_, cancel_});
    }
}

void CDlgMsgTip::OnSizeClient(int, int, int)
{
    LayoutButtons();
}

void CDlgMsgTip::OnDrawClient(QPainter& dc)
{
    const QRect client = rect();
    icon_->Draw(&dc, client.left() + 50, client.top() + 70, -1, -1, nullptr);
    if (text_.isEmpty())
        return;
    // The painter belongs to the caller, so its font and pen are put back after the text.
    dc.save();
    dc.setFont(GetGlobalFont().GetNormalFont());
    dc.setPen(ToQColor(kTextColor));
    // Leaves the icon's column at the left and the button row below free: a client of 400 x 220
    // gives a box from (100, 75) to (379, 159).
    const QRect box(QPoint(client.left() + 100, client.top() + 75),
                    QPoint(client.right() - 20, client.bottom() - 60));
    dc.drawText(box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap | Qt::TextExpandTabs, text_);
    dc.restore();
}

void CDlgMsgTip::accept()
{
    done(BaseType() == MB_YESNOCANCEL ? IDYES : IDOK);
}

// Closing must still give an answer the type offers: No for a yes/no box, OK where that is the
// only button, and Cancel otherwise.
void CDlgMsgTip::reject()
{
    const int kind = type_ & 0x0F;
    if (kind == MB_YESNO)
        done(IDNO);
    else
        done(BaseType() == MB_OK ? IDOK : IDCANCEL);
}

void CDlgMsgTip::OnNo()
{
    done(IDNO);
}

// Enter and Space anywhere in the box are its OK.
bool CDlgMsgTip::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            accept();
            return true;
        }
    }
    return CDlgPopupBase::eventFilter(watched, event);
}

// Handles the keys while the box has the focus, as eventFilter does for the buttons; the two key
// lists must stay alike.
void CDlgMsgTip::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        accept();
        return;
    }
    CDlgPopupBase::keyPressEvent(event);
}

int ShowMessageBox(const QString& prompt, int type, QWidget* parent)
{
    CDlgMsgTip box(type, parent);
    // The title bar names the program, as its other windows do.
    box.SetTexts(prompt, CLanguage::GetInstance()->GetString(10005));
    return box.exec();
}

int ShowMessageBoxText(int textId, int type, QWidget* parent)
{
    return ShowMessageBox(CLanguage::GetInstance()->GetString(textId), type, parent);
}
