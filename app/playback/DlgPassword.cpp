#include "DlgPassword.h"
#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QThread>
#include <cstring>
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
    // Remembered, the password is written to the saved-password file; else it
    // serves this run only.
    CSetting* setting = CSetting::GetInstance();
    if (!setting->AddPassword(&entry, save_->isChecked())) {
        ShowMessageBoxText(10655, MB_OK, this);
        return;
    }
    setting->SetSavePassword(save_->isChecked() ? 1 : 0);
    accept();
}

bool IsInterfaceThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

int OpenWithPasswordRetry(const std::function<int(const PasswordEntry* list, int count)>& open)
{
    for (bool again = false;; again = true) {
        const std::vector<PasswordEntry> list = CSetting::GetInstance()->GetPasswords();
        const int result = open(list.empty() ? nullptr : list.data(), int(list.size()));
        if (result != 2)
            return result;
        // A worker (the preview pass) must never open a window: it takes the
        // answer as declined, and the user is asked when the group is played.
        if (!IsInterfaceThread())
            return 2;
        CDlgPassword prompt(nullptr, again);
        if (prompt.exec() != QDialog::Accepted)
            return 2;
    }
}
