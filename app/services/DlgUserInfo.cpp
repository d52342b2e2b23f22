#include "DlgUserInfo.h"
#include "DialogUnits.h"
#include "DlgMsgTip.h"
#include "Language.h"
#include "UIStyle.h"
#include "UserMgr.h"

CDlgUserInfo::CDlgUserInfo(CUserMgr* users, QWidget* parent)
    : CDlgPopupBase(kTemplateId, parent), users_(users ? users : &GetUserMgr())
{
    resize(DluSize(160, 110));
    EnsureInitialized();
}

void CDlgUserInfo::SetUser(const QString& name, const QString&)
{
    userName_ = name;
    if (nameEdit_)
        nameEdit_->setText(name);
}

int CDlgUserInfo::OnCreateClient()
{
    ok_ = new CxTextButton(this);
    ok_->SetControlId(1);
    cancel_ = new CxTextButton(this);
    cancel_->SetControlId(2);
    nameEdit_ = new QLineEdit(this);
    passwordEdit_ = new QLineEdit(this);
    confirmEdit_ = new QLineEdit(this);
    for (QLineEdit* edit : {passwordEdit_, confirmEdit_}) {
        edit->setEchoMode(QLineEdit::Password);
        edit->setMaxLength(static_cast<int>(CUserMgr::kMaxPasswordChars));
    }
    nameEdit_->setMaxLength(static_cast<int>(CUserMgr::kMaxNameBytes));
    for (QLabel*& label : labels_) {
        label = new QLabel(this);
        label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    connect(ok_, &QPushButton::clicked, this, &CDlgUserInfo::accept);
    connect(cancel_, &QPushButton::clicked, this, &CDlgUserInfo::reject);
    ok_->setDefault(true);
    return 0;
}

bool CDlgUserInfo::OnInitDialog()
{
    CLanguage* language = CLanguage::GetInstance();
    setWindowTitle(language->GetString(mode_ == kModeChange ? 20105 : 20113));
    nameEdit_->setEnabled(mode_ != kModeChange);
    ok_->SetText(language->GetString(10001));
    cancel_->SetText(language->GetString(10003));
    ok_->SetImages();
    cancel_->SetImages();
    labels_[0]->setText(language->GetString(20104));
    labels_[1]->setText(language->GetString(10653));
    labels_[2]->setText(language->GetString(20115));
    QLineEdit* edits[3] = {nameEdit_, passwordEdit_, confirmEdit_};
    for (int i = 0; i < 3; ++i) {
        labels_[i]->setGeometry(10, 50 + 36 * i, 100, 24);
        edits[i]->setGeometry(120, 50 + 36 * i, width() - 140, 24);
    }
    nameEdit_->setText(userName_);
    passwordEdit_->clear();
    confirmEdit_->clear();
    LayoutBottomButtons(this, {ok_, cancel_});
    return true;
}

int CDlgUserInfo::exec()
{
    if (!users_->IsCurrentUserAdmin())
        return Rejected;
    return CDlgPopupBase::exec();
}

void CDlgUserInfo::showEvent(QShowEvent* event)
{
    OnInitDialog();
    CDlgPopupBase::showEvent(event);
}

void CDlgUserInfo::accept()
{
    userName_ = nameEdit_->text();
    password_ = passwordEdit_->text();
    confirm_ = confirmEdit_->text();
    if (userName_.isEmpty() || password_.isEmpty() || confirm_.isEmpty() ||
        !CUserMgr::IsValidUserName(userName_.toStdString())) {
        ShowMessageBoxText(20100, MB_OK, this);
        return;
    }
    if (password_ != confirm_) {
        ShowMessageBoxText(20107, MB_OK, this);
        return;
    }
    if (!users_->AddUser(userName_.toStdString(), password_.toStdString()))
        return;     // not stored: the dialog stays open
    ShowMessageBoxText(20109, MB_OK, this);
    CDlgPopupBase::accept();
}
