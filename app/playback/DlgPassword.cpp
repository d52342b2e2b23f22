#include "DlgPassword.h"
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QThread>
#include <cstring>
#include <optional>
#include <vector>
#include "DlgMsgTip.h"
#include "Language.h"
#include "Setting.h"
#include "TextEncoding.h"

namespace {

QString Text(int id) { return CLanguage::GetInstance()->GetString(id); }

// Room the engine's entry leaves for the text; the last 4 bytes stay zero.
constexpr int kEntryTextBytes = 36;

}  // namespace

CDlgPassword::CDlgPassword(QWidget* parent, bool again) : QDialog(parent)
{
    setWindowTitle(Text(10651));
    setAttribute(Qt::WA_ShowModal);
    auto* box = new QGroupBox(this);
    notice_ = new QLabel(Text(again ? 10656 : 10652), box);
    notice_->setObjectName(QString::number(kNoticeId));
    auto* label = new QLabel(Text(10653), box);
    label->setObjectName(QString::number(kLabelId));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit_ = new QLineEdit(box);
    edit_->setObjectName(QString::number(kPasswordId));
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setMaxLength(kMaxPasswordChars);
    save_ = new QCheckBox(Text(10654), box);
    save_->setObjectName(QString::number(kSaveId));
    save_->setChecked(CSetting::GetInstance()->GetSavePassword() != 0);

    auto* grid = new QGridLayout(box);
    grid->addWidget(notice_, 0, 0, 1, 2);
    grid->addWidget(label, 1, 0);
    grid->addWidget(edit_, 1, 1);
    grid->addWidget(save_, 2, 1);

    ok_ = new QPushButton(Text(10001), this);
    ok_->setDefault(true);
    cancel_ = new QPushButton(Text(10003), this);
    auto* layout = new QGridLayout(this);
    layout->addWidget(box, 0, 0, 1, 3);
    layout->addWidget(ok_, 1, 1);
    layout->addWidget(cancel_, 1, 2);
    connect(ok_, &QPushButton::clicked, this, &CDlgPassword::OnOK);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    edit_->setFocus();
}

bool CDlgPassword::MakeEntry(const QString& password, PasswordEntry& entry)
{
    std::memset(&entry, 0, sizeof(entry));
    if (password.isEmpty())
        return false;
    // WideToAnsi gives 0 when the text with its zero does not fit the 36 bytes.
    return WideToAnsi(password, entry.text, kEntryTextBytes) > 0;
}

void CDlgPassword::OnOK()
{
    PasswordEntry entry;
    if (!MakeEntry(edit_->text(), entry)) {
        // Empty, or (in a multi-byte code) too long for the engine's entry.
        ShowMessageBoxText(10655, MB_OK, this);
        return;
    }
    // The password serves the next attempt; it reaches the saved-password
    // file only once it has opened the recording (OpenWithPasswordRetry), so
    // a typing slip never replaces the password saved before.
    CSetting* setting = CSetting::GetInstance();
    if (!setting->AddPassword(&entry, false)) {
        ShowMessageBoxText(10655, MB_OK, this);
        return;
    }
    entry_ = entry;
    remember_ = save_->isChecked();
    setting->SetSavePassword(remember_ ? 1 : 0);
    accept();
}

bool IsInterfaceThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

int OpenWithPasswordRetry(const std::function<int(const PasswordEntry* list, int count)>& open)
{
    // The password of the last prompt, when the user asked to remember it.
    std::optional<PasswordEntry> toRemember;
    for (bool again = false;; again = true) {
        const std::vector<PasswordEntry> list = CSetting::GetInstance()->GetPasswords();
        const int result = open(list.empty() ? nullptr : list.data(), int(list.size()));
        // The list without it did not open the recording: this one did.
        if (result == 0 && toRemember)
            CSetting::GetInstance()->KeepPassword(&*toRemember);   // a failed write is not reported
        if (result != 2)
            return result;
        // A worker (the preview pass) must never open a window: it takes the
        // answer as declined, and the user is asked when the group is played.
        if (!IsInterfaceThread())
            return 2;
        CDlgPassword prompt(nullptr, again);
        if (prompt.exec() != QDialog::Accepted)
            return 2;
        toRemember.reset();
        if (prompt.IsRemembered())
            toRemember = prompt.GetEntry();
    }
}
