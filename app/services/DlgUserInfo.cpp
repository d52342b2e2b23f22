/*
 * Collects a user name and a password typed twice, and adds an account or changes its password
 * through CUserMgr. The controls are set up during construction, before the caller can choose mode
 * and user, so showEvent fills them in again. accept checks the entries, asks the manager to store
 * them and closes the dialog only on success; ShowAccountMessage turns a failure into words.
 */
#include "DlgUserInfo.h"
#include "DialogUnits.h"
#include "DlgMsgTip.h"
#include "Language.h"
#include "UIStyle.h"
#include "UserMgr.h"

// The manager is borrowed, not owned, and must outlive the dialog; null selects the process's own.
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
    // The box counts characters while the constant counts bytes: "é" is one character here but two
    // bytes in the UTF-8 that toStdString gives. The box alone therefore does not keep the byte
    // limit.
    nameEdit_->setMaxLength(static_cast<int>(CUserMgr::kMaxNameBytes));
    // The loop variable is a reference to the pointer, so the new label lands in labels_ and not
    // in a copy.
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
    // When a password is changed the name only tells whose it is. accept can still read it, as a
    // disabled box keeps its text.
    nameEdit_->setEnabled(mode_ != kModeChange);
    ok_->SetText(language->GetString(10001));
    cancel_->SetText(language->GetString(10003));
    ok_->SetImages();
    cancel_->SetImages();
    labels_[0]->setText(language->GetString(20104));
    labels_[1]->setText(language->GetString(10653));
    labels_[2]->setText(language->GetString(20115));
    QLineEdit* edits[3] = {nameEdit_, passwordEdit_, confirmEdit_};
    // The rows start at 50, 86 and 122. A dialog 300 wide gives boxes of 160, from 120 to 280,
    // which leaves 20 free at the right.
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

// Without the administrator the dialog does not appear, and the caller gets the same result as for
// a cancel.
int CDlgUserInfo::exec()
{
    if (!users_->IsCurrentUserAdmin())
        return Rejected;
    return CDlgPopupBase::exec();
}

void CDlgUserInfo::showEvent(QShowEvent* event)
{
    // Runs before the base class handles the event, so title, name and emptied password boxes are
    // ready when the dialog appears.
    OnInitDialog();
    CDlgPopupBase::showEvent(event);
}

void CDlgUserInfo::accept()
{
    // The entries are kept even if they are then refused, so the getters return the last attempt.
    // The name also fills the box at the next showing, unless SetUser replaces it.
    userName_ = nameEdit_->text();
    password_ = passwordEdit_->text();
    confirm_ = confirmEdit_->text();
    // Empty boxes are turned away before the comparison below, which two empty passwords would
    // pass.
    if (userName_.isEmpty() || password_.isEmpty() || confirm_.isEmpty() ||
        !CUserMgr::IsValidUserName(userName_.toStdString())) {
        ShowMessageBoxText(20100, MB_OK, this);
        return;
    }
    if (password_ != confirm_) {
        ShowMessageBoxText(20107, MB_OK, this);
        return;
    }
    // Both calls report through why the reason for a failure, which picks the message.
    AccountResult why = AccountResult::kDone;
    const std::string name = userName_.toStdString(), password = password_.toStdString();
    const bool stored = mode_ == kModeChange ? users_->ChangePassword(name, password, &why)
                                             : users_->AddUser(name, password, &why);
    if (!stored) {
        ShowAccountMessage(why, userName_, users_, this);
        return;     // not stored: the dialog stays open
    }
    ShowMessageBoxText(20109, MB_OK, this);
    CDlgPopupBase::accept();
}

// users must not be null for kDamaged and kWriteFailed, whose texts name the accounts file. A new
// result needs its own case here, or the box would come up with an empty text.
void ShowAccountMessage(AccountResult why, const QString& name, CUserMgr* users, QWidget* parent)
{
    CLanguage* language = CLanguage::GetInstance();
    QString text;
    switch (why) {
    case AccountResult::kExists: text = language->GetString(20122).arg(name); break;
    case AccountResult::kNoSuchUser: text = language->GetString(20125).arg(name); break;
    case AccountResult::kCurrentUser: text = language->GetString(20123); break;
    case AccountResult::kDamaged: text = TextNamingFile(20121, users->GetFilePath()); break;
    case AccountResult::kWriteFailed: text = TextNamingFile(20124, users->GetFilePath()); break;
    case AccountResult::kInvalid: text = language->GetString(20100); break;
    case AccountResult::kDone:
    case AccountResult::kNotAllowed: return;
    }
    ShowMessageBox(text, MB_OK, parent);
}
