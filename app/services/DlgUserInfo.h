// The user dialog: asks for a user name and a password twice, to add an
// account (mode 0) or change an account's password (mode 1, name fixed).
// Only the administrator may use it.
#pragma once
#include <QLabel>
#include <QLineEdit>
#include "PopupDialog.h"
#include "XButton.h"

class CUserMgr;
enum class AccountResult;

class CDlgUserInfo : public CDlgPopupBase {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 182;
    static constexpr int kNameEditId = 1244, kPasswordEditId = 1245, kConfirmEditId = 1246;
    enum Mode { kModeAdd = 0, kModeChange = 1 };

    explicit CDlgUserInfo(CUserMgr* users = nullptr, QWidget* parent = nullptr);

    // The password argument is not kept: both password boxes start empty.
    void SetUser(const QString& name, const QString& password);
    void SetMode(int mode) { mode_ = mode; }
    int GetMode() const { return mode_; }
    QString GetUserName() const { return userName_; }
    QString GetPassword() const { return password_; }

    QLineEdit* GetNameEdit() const { return nameEdit_; }
    QLineEdit* GetPasswordEdit() const { return passwordEdit_; }
    QLineEdit* GetConfirmEdit() const { return confirmEdit_; }

    // Refuses to run unless the administrator is logged in.
    int exec() override;
    void accept() override;

protected:
    int OnCreateClient() override;
    bool OnInitDialog() override;
    // Mode and user are set after construction: each showing applies them.
    void showEvent(QShowEvent* event) override;

private:
    CUserMgr* users_;
    CxTextButton* ok_ = nullptr;
    CxTextButton* cancel_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    QLineEdit* passwordEdit_ = nullptr;
    QLineEdit* confirmEdit_ = nullptr;
    QLabel* labels_[3] = {};
    QString password_;
    QString confirm_;
    QString userName_;
    int mode_ = kModeAdd;
};

// Tells the user why a change of the accounts was not made (nothing for a
// change that was made or refused for lack of rights).
void ShowAccountMessage(AccountResult why, const QString& name, CUserMgr* users, QWidget* parent);
