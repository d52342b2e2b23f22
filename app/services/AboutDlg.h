// The About box: the program's version and its copyright line.
#pragma once
#include <QLabel>
#include "PopupDialog.h"
#include "XButton.h"

class CAboutDlg : public CDlgPopupBase {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 176;
    static constexpr int kVersionId = 1201;
    static constexpr int kCopyrightId = 1202;

    explicit CAboutDlg(QWidget* parent = nullptr);

    QLabel* GetVersionLabel() const { return version_; }
    QLabel* GetCopyrightLabel() const { return copyright_; }
    CxTextButton* GetOkButton() const { return ok_; }

protected:
    int OnCreateClient() override;
    bool OnInitDialog() override;

private:
    // The widgets are null until OnCreateClient has run, and the getters return null until then.
    // As children of the dialog they are deleted by Qt together with it, so callers must not keep
    // or delete them.
    CxTextButton* ok_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* version_ = nullptr;
    QLabel* copyright_ = nullptr;
};
