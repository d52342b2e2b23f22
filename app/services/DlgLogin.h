// The login dialog, the first window the user sees: a user name with the
// history of recent names and a password. Only a successful login lets the
// program go on to its main window. The password box always starts empty,
// and the dialog opens in the middle of the screen. A damaged accounts file
// or settings file is named in a notice.
#pragma once
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <memory>
#include "ComboBoxes.h"
#include "SkinImage.h"
#include "XButton.h"

class CUserMgr;

// Takes a deleted user's name out of the login history (as the profile holds
// it now); false when the profile could not be written.
bool ForgetLoginName(const QString& name);

class CDlgLogin : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 171;
    static constexpr int kUserComboId = 1141;
    static constexpr int kPasswordEditId = 1098;
    static constexpr int kUserLabelId = 1191;
    static constexpr int kPasswordLabelId = 1103;
    static constexpr int kMaxPasswordChars = 128;

    // users: the accounts to check against (the process's own by default).
    explicit CDlgLogin(CUserMgr* users = nullptr, QWidget* parent = nullptr);
    ~CDlgLogin() override;

    CMRUComboBox* GetUserCombo() const { return userCombo_; }
    QLineEdit* GetPasswordEdit() const { return passwordEdit_; }
    CxTextButton* GetOkButton() const { return ok_; }
    CxTextButton* GetCancelButton() const { return cancel_; }
    QLabel* GetNoticeLabel() const { return noticeLabel_; }

    void accept() override;     // OK button and Enter
    void reject() override;     // Cancel button and Escape

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void OnInitDialog();
    // Lists the names and selects the first.
    void LoadHistory();
    // Lists the names of the history that can log in now, sorted.
    void ListNames();
    QString AccountsNotice() const;
    // Shows the notice when the accounts file, as last read, or the settings
    // file is damaged.
    void UpdateNotice();

    CUserMgr* users_;
    CxTextButton* ok_;
    CxTextButton* cancel_;
    CMRUComboBox* userCombo_;
    QLineEdit* passwordEdit_;
    QLabel* userLabel_;
    QLabel* passwordLabel_;
    QLabel* noticeLabel_;
    std::unique_ptr<CSkinImage> background_;
    QPoint dragPoint_;
    bool initialized_ = false;
};
