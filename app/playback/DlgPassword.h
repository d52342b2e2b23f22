// The prompt shown while the engine reports a protected recording: the
// typed password joins the list that the next open attempt passes, and is
// written to the saved-password file only when "Remember the password" is
// ticked and the password has opened the recording.
#pragma once
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include "RecordTypes.h"

class CDlgPassword : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 146;
    static constexpr int kNoticeId = 1102, kLabelId = 1103, kPasswordId = 1098, kSaveId = 1099;
    static constexpr int kMaxPasswordChars = 32;

    // again: the password given at the last prompt was not the right one,
    // and the notice says so.
    explicit CDlgPassword(QWidget* parent = nullptr, bool again = false);

    QLabel* GetNoticeLabel() const { return notice_; }
    QLineEdit* GetPasswordEdit() const { return edit_; }
    QCheckBox* GetSaveCheck() const { return save_; }
    QPushButton* GetOkButton() const { return ok_; }
    QPushButton* GetCancelButton() const { return cancel_; }

    // The typed text as the engine takes it: 40 zero bytes with the
    // converted text in the first 36. False when it is empty or too long.
    static bool MakeEntry(const QString& password, PasswordEntry& entry);

    // After OK: the password given, and whether the user asked to remember it.
    const PasswordEntry& GetEntry() const { return entry_; }
    bool IsRemembered() const { return remember_; }

protected:
    void OnOK();

private:
    QLabel* notice_ = nullptr;
    QLineEdit* edit_ = nullptr;
    QCheckBox* save_ = nullptr;
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    PasswordEntry entry_{};
    bool remember_ = false;
};

// The retry loop around an engine open call: open(list, count) runs with
// the saved passwords, read afresh each pass; while it answers 2 the prompt
// is shown (saying, after the first, that the last password was wrong) and,
// after OK, the open runs again with the longer list. The password of the
// last prompt becomes the saved one when that open succeeds and the user
// asked to remember it; a wrong one is never saved. Returns
// the last answer (2 when the user cancelled). The prompt is modal and only
// ever runs on the interface thread: called on any other thread, a 2 is
// returned at once without asking.
int OpenWithPasswordRetry(const std::function<int(const PasswordEntry* list, int count)>& open);

// Whether the calling thread is the interface thread.
bool IsInterfaceThread();
